// glintrow-render: runs the effects engine headless. Channel values in, the pixels of chosen frames out as text
// (one row per line), as a PNG, or a frames-per-second figure.
#include "engine.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "safefile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

// Printed only for --help. A bad argument gives its own one-line message instead.
const char *const usage =
    "usage: glintrow-render [--lines N] [--leds N] [--mode master|slave|pro] [--channels v1,...,v16]\n"
    "                       [--at F:v1,...,v16]... [--slave v1,v2,...] [--frames N] [--tick T] [--clock0 C]\n"
    "                       [--print last|all|F,F,...] [--raw] [--png FILE] [--bench]\n";

// Carries the text of a bad argument from any parsing depth up to main, which prints it and exits
// with 2. It does not derive from std::exception, so only a handler for this type catches it by
// name.
struct ArgError {
    std::string message;
};

// A full set of 16 values, not a difference: it holds from its frame until the next change takes
// over.
struct ChannelChange {
    long frame;
    uint8_t values[16];
};

struct Options {
    int lines = 8;
    int leds = 32;
    uint8_t mode = kModeMaster;
    std::vector<ChannelChange> changes;   // sorted by frame; frame 0 from --channels
    std::vector<uint8_t> slave;
    long frames = 1;
    // Tells an explicit --frames 1 from the default 1, because --bench raises the count to 2000
    // only when none was given.
    bool framesGiven = false;
    long tick = 3;
    long clock0 = 0;
    // Kept as text until printedFrames reads it: the valid frame numbers depend on --frames, which
    // may come later on the command line.
    std::string print = "last";
    bool raw = false;
    std::string png;
    bool bench = false;
};

long parseNumber(const std::string &text, const std::string &what, long lo, long hi)
{
    // Digits only, so signs, spaces and hex are refused here: "-1" is reported as not a number,
    // not as out of range. The limit of 12 characters keeps the value well inside a 64-bit long.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        throw ArgError{what + ": not a number: \"" + text + "\""};
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < lo || value > hi)
        throw ArgError{what + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", got "
                       + text};
    return value;
}

// Keeps empty parts, so that parseNumber can refuse them: "1,,2" gives "1", "" and "2", a trailing
// comma gives an empty last part, and an empty text gives one empty part.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return parts;
}

std::vector<uint8_t> parseValues(const std::string &text, const std::string &what, size_t maxCount)
{
    std::vector<uint8_t> values;
    // Without this, split would return one empty part and parseNumber would refuse it. An empty
    // list is valid: --channels "" sets all 16 channels to 0.
    if (text.empty())
        return values;
    for (const std::string &part : split(text, ',')) {
        // Tested before the part is parsed, so with a limit of 16 the 17th entry is reported as
        // one too many even if it is not a number.
        if (values.size() == maxCount)
            throw ArgError{what + ": more than " + std::to_string(maxCount) + " values"};
        values.push_back(static_cast<uint8_t>(parseNumber(part, what + " value", 0, 255)));
    }
    return values;
}

// Channels not given become 0: "255,10" sets the first two and clears the other fourteen. There
// must be at most 16 values, since nothing here stops the copy at the end of the array; callers
// ensure it through the limit they pass to parseValues.
void setChannels(ChannelChange &change, const std::vector<uint8_t> &values)
{
    std::fill(change.values, change.values + 16, 0);
    std::copy(values.begin(), values.end(), change.values);
}

// Options may come in any order. A repeated one replaces the earlier value, except --at, which
// adds a change each time.
Options parseArgs(int argc, char **argv)
{
    Options o;
    ChannelChange first{0, {}};
    std::vector<ChannelChange> later;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Moves i past the value it returns, so the loop does not read it again as an option. It
        // takes the next argument whatever it looks like: "--png --raw" names a file "--raw".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw ArgError{flag + " needs a value"};
            return argv[++i];
        };
        if (flag == "--lines") {
            o.lines = static_cast<int>(parseNumber(value(), "--lines", 1, kMaxLines));
        } else if (flag == "--leds") {
            o.leds = static_cast<int>(parseNumber(value(), "--leds", 1, kMaxLeds));
        } else if (flag == "--mode") {
            const std::string m = value();
            if (m == "master")
                o.mode = kModeMaster;
            else if (m == "slave")
                o.mode = kModeSlave;
            else if (m == "pro")
                o.mode = kModePro;
            else
                throw ArgError{"--mode must be master, slave or pro, got \"" + m + "\""};
        } else if (flag == "--channels") {
            setChannels(first, parseValues(value(), "--channels", 16));
        } else if (flag == "--at") {
            const std::string text = value();
            const size_t colon = text.find(':');
            if (colon == std::string::npos)
                throw ArgError{"--at expects F:v1,...,v16, got \"" + text + "\""};
            // An example: "40:255,10" gives frame 40, then two values and fourteen zeros. Nothing
            // after the colon clears all channels from that frame on.
            ChannelChange change{parseNumber(text.substr(0, colon), "--at frame", 0, 100000000), {}};
            setChannels(change, parseValues(text.substr(colon + 1), "--at", 16));
            later.push_back(change);
        } else if (flag == "--slave") {
            o.slave = parseValues(value(), "--slave", kSlaveLines * 8);
        } else if (flag == "--frames") {
            o.frames = parseNumber(value(), "--frames", 1, 100000000);
            o.framesGiven = true;
        } else if (flag == "--tick") {
            o.tick = parseNumber(value(), "--tick", 0, 1000000);
        } else if (flag == "--clock0") {
            // The upper limit is the largest 32-bit value, matching the uint32_t cast of
            // engineClock in loadInputs.
            o.clock0 = parseNumber(value(), "--clock0", 0, 4294967295L);
        } else if (flag == "--print") {
            o.print = value();
        } else if (flag == "--raw") {
            o.raw = true;
        } else if (flag == "--png") {
            o.png = value();
            if (o.png.empty())
                throw ArgError{"--png needs a file name"};
        } else if (flag == "--bench") {
            o.bench = true;
        } else if (flag == "--help" || flag == "-h") {
            // Acts as soon as it is reached: arguments after it are not looked at, but a bad one
            // before it has already thrown.
            std::fputs(usage, stdout);
            std::exit(0);
        } else {
            throw ArgError{"unknown option \"" + flag + "\""};
        }
    }
    // The separate limits on lines and LEDs do not bound their product. It is checked after the
    // loop because either option may come last or keep its default.
    if (static_cast<long>(o.lines) * o.leds > kMaxLeds)
        throw ArgError{"--lines x --leds must be at most " + std::to_string(kMaxLeds) + " LEDs, got "
                       + std::to_string(static_cast<long>(o.lines) * o.leds)};
    if (o.bench && !o.framesGiven)
        o.frames = 2000;
    // Stable, so changes for the same frame keep their command-line order and the last one wins in
    // loadInputs. With "--at 5:20 --at 5:30", channel 1 is 30 from frame 5 on.
    std::stable_sort(later.begin(), later.end(),
                     [](const ChannelChange &a, const ChannelChange &b) { return a.frame < b.frame; });
    // Put in front of the sorted changes, so an --at for frame 0 overrides --channels. The list is
    // therefore never empty and always starts with a change for frame 0.
    o.changes.push_back(first);
    o.changes.insert(o.changes.end(), later.begin(), later.end());
    return o;
}

// Frames to print, in ascending order.
std::vector<long> printedFrames(const Options &o)
{
    std::vector<long> frames;
    if (o.print == "last") {
        // Frames count from 0: with --frames 10 the last is 9.
        frames.push_back(o.frames - 1);
    } else if (o.print == "all") {
        if (o.frames > 100000)
            throw ArgError{"--print all is limited to 100000 frames"};
        for (long f = 0; f < o.frames; ++f)
            frames.push_back(f);
    } else {
        for (const std::string &part : split(o.print, ','))
            frames.push_back(parseNumber(part, "--print frame", 0, o.frames - 1));
        // run() waits for one frame number at a time while its own counter only goes up, so the
        // list must be ascending without repeats. "5,2,5" becomes 2, 5; a second 5 would never be
        // matched and would block the frames after it.
        std::sort(frames.begin(), frames.end());
        frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    }
    return frames;
}

// Sets the engine's global inputs for one frame. nextChange is the caller's cursor into the sorted
// changes: it starts at 0 and only moves forward, so frames must be asked for in ascending order.
void loadInputs(const Options &o, long frame, size_t &nextChange)
{
    // A loop, not a single test, because several changes may be due at the same frame. Afterwards
    // the change in force is the one just before nextChange.
    while (nextChange < o.changes.size() && o.changes[nextChange].frame <= frame) {
        std::copy(o.changes[nextChange].values, o.changes[nextChange].values + 16, dmxIn);
        ++nextChange;
    }
    // the line stage may write clamped window bounds back: every frame starts from the given values
    if (nextChange > 0)
        std::copy(o.changes[nextChange - 1].values, o.changes[nextChange - 1].values + 16, dmxIn);
    engineMode = o.mode;
    // The clock is computed from the frame number, not accumulated: clock0 100 and tick 3 give 112
    // at frame 4. The cast wraps past 32 bits: clock0 4294967295 and tick 3 give 2 at frame 1.
    engineClock = static_cast<uint32_t>(o.clock0 + frame * o.tick);
}

// Must run before the first loadInputs. The slave channels are set once here and not reloaded per
// frame; those not given are 0.
void setup(const Options &o)
{
    engineReset(o.leds, o.lines);
    std::fill(std::begin(slaveChannels), std::end(slaveChannels), 0);
    std::copy(o.slave.begin(), o.slave.end(), slaveChannels);
}

// Does the same work per frame as run() but prints no pixels, and ignores --print and --png. The
// setup stays outside the timed part, while loading the inputs is inside it.
int runBench(const Options &o)
{
    setup(o);
    size_t nextChange = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long f = 0; f < o.frames; ++f) {
        loadInputs(o, f, nextChange);
        sequenceurFrame();
        if (!o.raw)
            expandPixelGroups();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 2000 frames in 0.5 s give 0.00025 s each, printed as 4000.0 frames per second and 0.2500 ms.
    // The test below avoids dividing by zero when no time was measured.
    const double perFrame = seconds / static_cast<double>(o.frames);
    std::printf("%d lines x %d LEDs, %ld frames: %.1f frames per second, %.4f ms per frame\n", o.lines, o.leds,
                o.frames, perFrame > 0 ? 1.0 / perFrame : 0.0, perFrame * 1000.0);
    return 0;
}

// A PNG file is replaced whole or not at all. A pipe or device (/dev/stdout) is written directly, and a write that
// fails there (a full device) is still reported.
bool writePng(const QImage &image, const QString &path)
{
    // Encoded in memory first, so a failed encoding leaves the target untouched and the full size
    // is known when the write is checked.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    const QFileInfo info(path);
    if (!info.exists() || info.isFile())
        return safefile::writeAtomically(path, bytes);
    QFile file(path);
    // write() may only fill QFile's buffer and still report every byte as written; the flush
    // passes them to the system, where a full device shows its error.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
           && file.error() == QFileDevice::NoError;
}

int run(const Options &o)
{
    // Comes first because it throws on a bad --print, before anything is set up or printed.
    const std::vector<long> frames = printedFrames(o);
    setup(o);
    QImage image;
    if (!o.png.empty()) {
        // one block of rows per printed frame; refused up front when it cannot reasonably be held in memory
        constexpr long long kMaxImageBytes = 1LL << 29;
        // 100 frames of 8 lines make 800 rows; at 32 LEDs that is 76800 bytes, far below the limit
        // of 536870912. The long long arithmetic keeps the products from overflowing before they
        // are compared.
        const long long rows = static_cast<long long>(o.lines) * static_cast<long long>(frames.size());
        if (rows > std::numeric_limits<int>::max() || 3LL * o.leds * rows > kMaxImageBytes) {
            std::fprintf(stderr, "glintrow-render: %d x %lld pixels is too large for %s\n", o.leds, rows,
                         o.png.c_str());
            return 1;
        }
        image = QImage(o.leds, static_cast<int>(rows), QImage::Format_RGB888);
        if (image.isNull()) {
            std::fprintf(stderr, "glintrow-render: cannot allocate the image for %s\n", o.png.c_str());
            return 1;
        }
        // QImage leaves new pixels uninitialised. Lines with fewer LEDs than the image is wide
        // stay black on the right.
        image.fill(Qt::black);
    }
    size_t nextChange = 0;
    size_t nextPrint = 0;
    std::string row;
    // Stops after the last frame asked for: --frames 1000 --print 5 renders frames 0 to 5. Earlier
    // frames are still rendered, in order, without being printed.
    for (long f = 0; f < o.frames && nextPrint < frames.size(); ++f) {
        loadInputs(o, f, nextChange);
        sequenceurFrame();
        if (!o.raw)
            expandPixelGroups();
        if (frames[nextPrint] != f)
            continue;
        for (int l = 0; l < o.lines; ++l) {
            // firstLed counts LEDs and the buffer has three bytes for each, hence the factor 3.
            const uint8_t *px = pixelBuffer + 3 * lineStates[l].firstLed;
            const int leds = engineConfig.ledsPerLine[l];
            row = "frame " + std::to_string(f) + " line " + std::to_string(l) + ":";
            // Exactly one LED: a space, six hex digits and the terminating NUL.
            char hex[8];
            for (int i = 0; i < leds; ++i) {
                std::snprintf(hex, sizeof hex, " %02x%02x%02x", px[3 * i], px[3 * i + 1], px[3 * i + 2]);
                row += hex;
            }
            row += '\n';
            std::fputs(row.c_str(), stdout);
            if (!image.isNull()) {
                uchar *dest = image.scanLine(static_cast<int>(nextPrint) * o.lines + l);
                std::copy(px, px + 3 * leds, dest);
            }
        }
        ++nextPrint;
    }
    // The image is null when --png was not given. The text is already on stdout at this point, so
    // a failed PNG loses only the image and the exit status becomes 1.
    if (!image.isNull() && !writePng(image, QString::fromStdString(o.png))) {
        std::fprintf(stderr, "glintrow-render: cannot write %s\n", o.png.c_str());
        return 1;
    }
    return 0;
}

} // namespace

// Bad arguments end with 2, including a bad --print found inside run(). Failures with the image
// end with 1.
int main(int argc, char **argv)
{
    try {
        const Options o = parseArgs(argc, argv);
        if (o.bench)
            return runBench(o);
        return run(o);
    } catch (const ArgError &e) {
        std::fprintf(stderr, "glintrow-render: %s\n", e.message.c_str());
        return 2;
    }
}
