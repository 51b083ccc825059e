// Engine state, initialisation, the frame entry and the per-line pipeline shared by every effect.
#include "engine_internal.h"

#include <algorithm>

// ---- Globals (zero at program start unless stated) ----
uint8_t dmxIn[16];
uint8_t slaveChannels[kSlaveLines * 8];
// Elapsed times are taken as unsigned 32-bit differences from this clock, so they stay right when
// it wraps to 0.
uint32_t engineClock;
uint8_t engineMode;

EngineConfig engineConfig;
uint8_t pixelBuffer[kMaxLeds * 3];
LineState lineStates[kMaxLines];
Particle particles[kMaxParticles];
// One countdown per LED, indexed from line.firstLed: 0 is dark, and a lit cell loses one level
// each time it is rendered.
uint8_t sparkleLevels[kMaxLeds];

// Channels of the line being rendered. Entry 3 holds the folded speed (0..127); rawSpeed and
// reverse keep what the folding removes.
uint8_t workCh[8];
uint8_t reverse;
uint8_t rawSpeed;
Colour fgColour;
Colour bgColour;
// Changes scale inside sequenceurLine: a percentage after the dimmer step, then 0..255 from the
// foreground step on (up to 256 in pro mode).
uint16_t brightness;
uint16_t opacity;
uint8_t headFraction = 32;
uint8_t tailFraction = 32;
uint8_t *cursor = pixelBuffer;
uint8_t *lineStart = pixelBuffer;
// Points at the line's last pixel, not past it, so clearing the line has to run to lineEnd + 3.
uint8_t *lineEnd = pixelBuffer;
uint32_t wheelWord;
Colour wheelOut;

uint8_t dimmerMix;
uint8_t lineGroup = 1;
// 0 matches no requested group, since requests are raised to at least 1, and so forces the next
// pro frame to regroup.
uint8_t proGroup;
uint16_t shownOpacity;
uint16_t fgWheelValue;
SequenceurVar sequenceurVar;

// Advance of moving effects per engine time unit, in 1/16384 of the line, by folded speed 0..127.
const uint16_t speedTable[128] = {
    0,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
    23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,
    45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,
    67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,  84,  86,  89,  91,  94,  97,
    100, 103, 106, 109, 113, 116, 120, 123, 127, 131, 135, 139, 144, 148, 152, 157, 162, 167, 172, 177, 183, 188,
    194, 200, 206, 212, 219, 225, 232, 239, 247, 254, 262, 270, 278, 287, 295, 304, 314, 323};

namespace {

uint32_t randomState = 1;

// Set by special function 249 for the line being rendered: opacity stays at this value.
bool opacityFixed = false;
uint16_t fixedOpacity = 0;

// Stops a running transition but keeps the colours: if the target is unchanged, the next applyFade
// shows it at once.
void clearFade(FadeRecord &f) { f.active = 0; }

void setFadeRecord(FadeRecord &f, const Colour &c)
{
    // Target and shown colour both become c, so turning fading on later starts no transition until
    // the colour really changes.
    f.active = 0;
    f.target[0] = f.shown[0] = c.r;
    f.target[1] = f.shown[1] = c.g;
    f.target[2] = f.shown[2] = c.b;
}

// Colour fading: a new colour starts a timed transition from the colour shown last.
Colour applyFade(FadeRecord &f, const Colour &c, const LineState &line, bool fade)
{
    if (!fade) {
        setFadeRecord(f, c);
        return c;
    }
    const uint16_t target[3] = {c.r, c.g, c.b};
    // Compared with the target, not with the shown colour: otherwise a running transition would
    // restart on every frame. It starts from the shown colour, so a change halfway through causes
    // no jump.
    if (!std::equal(target, target + 3, f.target)) {
        std::copy(f.shown, f.shown + 3, f.from);
        std::copy(target, target + 3, f.target);
        f.start = engineClock;
        f.active = 1;
    }
    if (!f.active) {
        std::copy(f.target, f.target + 3, f.shown);
        return c;
    }
    const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(engineClock - f.start));
    // The weight, 256 - v, climbs from 1 to 256. With fadeTime 550 and 275 elapsed, 275 * 255 /
    // 550 is 127, v is 128 and the weight is 128, half way. The lower bound of 1 avoids a division
    // by zero.
    const int64_t v = 255 - elapsed * 255 / std::max<int>(line.fadeTime, 1);
    int weight;
    if (v < 0) {
        weight = 256;
        f.active = 0;
    } else {
        weight = static_cast<int>(256 - v);
    }
    for (int k = 0; k < 3; ++k) {
        const int delta = (f.target[k] - f.from[k]) * weight;
        // a negative product rounds toward zero
        f.shown[k] = static_cast<uint16_t>(f.from[k] + (delta < 0 ? (delta + 255) >> 8 : delta >> 8));
    }
    return makeColour(f.shown[0], f.shown[1], f.shown[2]);
}

// Every group of `group` consecutive lines becomes one line drawn by its first line.
void regroupLines(int group)
{
    const int n = engineConfig.lineCount;
    // The group must be at least 1 or this loop would not advance; the callers ensure it. Five
    // lines of 100 LEDs in groups of 2 get the counts 200, 0, 200, 0, 100. A count of 0 makes
    // sequenceurLine skip the line, and the first line can draw over the others because their
    // pixels follow its own in pixelBuffer.
    for (int first = 0; first < n; first += group) {
        int sum = 0;
        for (int l = first; l < n && l < first + group; ++l) {
            sum += engineConfig.ledsPerLine[l];
            lineStates[l].count = 0;
        }
        lineStates[first].count = static_cast<uint16_t>(sum);
    }
}

// Puts back the channels of the last rendered frame, so that a special function acts while the
// previous effect goes on. The saved speed is already folded, so rawSpeed and reverse come from
// savedSpeedWord; folding again would lose the direction.
void restoreSavedChannels(const LineState &line)
{
    std::copy(line.savedChannels, line.savedChannels + 8, workCh);
    rawSpeed = static_cast<uint8_t>(line.savedSpeedWord & 0xFF);
    reverse = static_cast<uint8_t>(line.savedSpeedWord >> 8);
}

// Starts the opacity ramp when an effect below 200 differs from the last one recorded. Coming from
// effect 0 also sets jump, which makes the colours of this frame appear directly instead of fading
// from old ones.
void fadeInCheck(LineState &line, uint8_t effect, bool &jump)
{
    if (line.fading && effect < 200 && effect != line.fadeEffect) {
        jump = jump || line.fadeEffect == 0;
        line.fadeEffect = effect;
        line.fadeInStart = engineClock;
        line.fadeInState = 2;
    }
}

// Special functions 240..255. Returns false when the line must not go on to the fade-in check.
bool specialFunctions(LineState &line, int l, bool &jump)
{
    const uint8_t fx = workCh[0];
    // Channel 8 at 255 confirms a command; most functions below change nothing without it.
    const bool validated = workCh[7] == 255;
    switch (fx) {
    case 255:
        if (validated) {
            dimmerMix = 0;
            lineGroup = 1;
            line.sparkles = 0;
            line.fading = 0;
            // The pixel counts of all lines are restored, because a line merged into another has
            // count 0 and would return before reaching this code itself.
            for (int k = 0; k < engineConfig.lineCount; ++k)
                lineStates[k].count = engineConfig.ledsPerLine[k];
            line.groupSize = 0;
        }
        return true;
    case 245:
        if (validated) {
            const int group = std::max<int>(workCh[1], 1);
            // Regroups on a change only, since the command arrives on every frame while it is
            // held. A value of 0 counts as 1, single lines; one above the line count is ignored.
            if (group != lineGroup && workCh[1] <= engineConfig.lineCount) {
                lineGroup = static_cast<uint8_t>(group);
                regroupLines(group);
            }
        }
        return true;
    case 244:
        if (validated && workCh[1] != line.groupSize) {
            const int n = engineConfig.ledsPerLine[l];
            const int g = workCh[1];
            // A group as large as the line would leave a single pixel, which is never rendered.
            if (g == 0) {
                line.groupSize = 0;
                line.count = static_cast<uint16_t>(n);
            } else if (g < n) {
                line.groupSize = static_cast<uint16_t>(g);
                // Rounded up so that the leftover LEDs get a pixel too: 100 LEDs in groups of 8
                // give 107 / 8 = 13 pixels, the last covering 4 LEDs. expandPixelGroup tests for
                // this same formula.
                line.count = static_cast<uint16_t>((n + g - 1) / g);
            }
        }
        return true;
    case 246:
        if (validated) {
            dimmerMix = workCh[1] >= 128;
            return false;
        }
        return true;
    case 250:
        if (validated) {
            if (workCh[1] != 0) {
                line.fading = 1;
                // Channel values 1..255 give fade times of 60 to 2600 clock units.
                line.fadeTime = static_cast<uint16_t>(workCh[1] * 10 + 50);
                clearFade(line.fgFade);
                clearFade(line.bgFade);
                line.fadeInState = 0;
            } else {
                line.fading = 0;
            }
            // From here the line renders with its previous channels, so the command itself never
            // replaces the running effect.
            restoreSavedChannels(line);
        }
        return true;
    case 249: {
        // Must be read before restoreSavedChannels overwrites workCh; the copy of the incoming
        // channels below is taken early for the same reason.
        fixedOpacity = workCh[1];
        opacityFixed = true;
        const uint8_t incoming[8] = {workCh[0], workCh[1], workCh[2], workCh[3],
                                     workCh[4], workCh[5], workCh[6], workCh[7]};
        // master mode: the effect the transition leads to; otherwise the line's own channel (dmxIn is not the
        // line's input in slave mode)
        const uint8_t incomingEffect = engineMode == kModeMaster ? frameCh[0] : incoming[0];
        restoreSavedChannels(line);
        if (fixedOpacity <= 49 && line.fading) {
            // the end of a transition: the new background and the new effect's fade-in take over
            workCh[6] = incoming[6];
            workCh[7] = incoming[7];
            // The fade-in is recorded for the incoming effect although workCh[0] still holds the
            // previous one.
            fadeInCheck(line, incomingEffect, jump);
        }
        // The general fade-in check is skipped: it would see the restored effect, take it for a
        // new one and restart the ramp.
        return false;
    }
    case 248:
        if (validated) {
            // Values 1..254 leave the overlay as it is. Unlike 247 and 250, the saved channels are
            // restored even without confirmation.
            if (workCh[1] == 0)
                line.sparkles = 0;
            else if (workCh[1] == 255)
                line.sparkles = 1;
        }
        restoreSavedChannels(line);
        return true;
    case 247:
        if (validated) {
            if (l == 0) {
                uint8_t *target = workCh[1] == 253 ? engineConfig.col253
                                  : workCh[1] == 254 ? engineConfig.col254 : nullptr;
                if (target) {
                    // The first component travels on the speed channel, so it is taken unfolded: a
                    // 200 there would read 55 in workCh[3].
                    target[0] = rawSpeed;
                    target[1] = workCh[4];
                    target[2] = workCh[5];
                }
            }
            restoreSavedChannels(line);
        }
        return true;
    default:
        return true;
    }
}

void renderSparkleOverlay(LineState &line, bool effectChanged, bool rainbow)
{
    const int count = line.count;
    uint8_t *cells = sparkleLevels + line.firstLed;
    if (effectChanged)
        std::fill(cells, cells + count, 0);
    const uint32_t r = engineRandom();
    // Drawing from 64 times the pixel count gives about one chance in 64 per frame to light a
    // cell, whatever the line's length: with 100 pixels, slots 0..99 out of 6400 hit. The count is
    // at least 2 here, so the modulus is not 0.
    const uint32_t slot = r % (static_cast<uint32_t>(count) * 64);
    // A cell that is still lit finishes its countdown instead of flashing again.
    if (slot < static_cast<uint32_t>(count) && cells[slot] == 0)
        cells[slot] = 60;
    renderSparkleCells(line, 60, rainbow);
}

} // namespace

uint32_t engineRandom()
{
    // 31-bit linear congruential generator (the classic C library constants)
    randomState = randomState * 1103515245u + 12345u;
    // Multiplier and increment are odd, so the lowest state bit merely alternates; the shift drops
    // it.
    return (randomState >> 1) & 0x7FFFFFFF;
}

// The same seed repeats the same sequence, and engineReset always seeds 1, so runs after a reset
// are reproducible.
void engineRandomSeed(uint32_t seed) { randomState = seed; }

void freeLineParticles(const LineState &line)
{
    // Kind 0 marks a free slot. Each line owns the slots from firstParticle on; the upper bound
    // keeps the loop inside the array.
    const int first = line.firstParticle;
    const int last = std::min<int>(first + line.particleCount, kMaxParticles);
    for (int i = first; i < last; ++i)
        particles[i].kind = 0;
}

// Draws and ages the cells by level. With peak 60, levels 60..45 flash toward white, 44..17 show
// the foreground and 16..1 blend it ever more weakly over what the line already holds. The
// background must therefore be drawn first. The cell is then lowered by one, so a call is also a
// time step.
void renderSparkleCells(const LineState &line, int peak, bool rainbow)
{
    uint8_t *cells = sparkleLevels + line.firstLed;
    const int count = line.count;
    const int drawn = std::clamp(lineLength(), 0, count);   // cells beyond the rendered line age without drawing
    const int young = peak - 16;
    const Colour lit = scaleColour(fgColour, opacity);
    // A local copy: the hues start from the line's counter on each call and move 10 on per lit
    // cell, without advancing the counter.
    uint16_t hue = line.hueCounter;
    for (int i = 0; i < count; ++i) {
        const int level = cells[i];
        if (level == 0)
            continue;
        if (level >= 17) {
            Colour c = lit;
            if (rainbow) {
                // every lit cell takes the next hue of the wheel
                hue = static_cast<uint16_t>(hue + 10 > 252 ? 0 : hue + 10);
                c = scaleColour(colourWheel((wheelWord & 0xFF000000u) | hue), opacity);
            }
            if (level > young) {
                // The white part shrinks with age. At peak 60, with opacity and brightness 255,
                // level 52 gives 8 * 255 / 16 = 127, then 255 * 127 / 256 = 126. Taking the
                // maximum means it can only lighten the colour.
                const int white = opacity * ((level - young) * brightness / 16) / 256;
                c.r = static_cast<uint16_t>(std::max<int>(c.r, white));
                c.g = static_cast<uint16_t>(std::max<int>(c.g, white));
                c.b = static_cast<uint16_t>(std::max<int>(c.b, white));
            }
            if (i < drawn) {
                uint8_t *px = lineStart + 3 * i;
                px[0] = static_cast<uint8_t>(std::min<int>(c.r, 255));
                px[1] = static_cast<uint8_t>(std::min<int>(c.g, 255));
                px[2] = static_cast<uint8_t>(std::min<int>(c.b, 255));
            }
        } else if (i < drawn) {
            uint8_t *px = lineStart + 3 * i;
            // Level 16 blends with the full opacity and level 8 with half of it, so the cell fades
            // out smoothly.
            const int w = opacity * level / 16;
            px[0] = blendComponent(px[0], fgColour.r, w);
            px[1] = blendComponent(px[1], fgColour.g, w);
            px[2] = blendComponent(px[2], fgColour.b, w);
        }
        cells[i] = static_cast<uint8_t>(level - 1);
    }
}

namespace {

// What renderSparkleCells (without rainbow) leaves in a pixel of colour `under`, by cell level: level 0 keeps
// `under`, the fading levels 1..16 blend the foreground over it, the young and lit levels write their colour.
struct SparkleOverTable {
    uint8_t rgb[256][3];
    bool valid = false;
    Colour under, fg;
    int opacity = -1, brightness = -1, peak = -1;
};

// A single table serves all lines and is rebuilt whenever a colour, the opacity, the brightness or
// the peak differs from the last call.
SparkleOverTable sparkleOverTable;

const SparkleOverTable &sparkleOverTableFor(int peak, const Colour &under)
{
    SparkleOverTable &t = sparkleOverTable;
    const auto same = [](const Colour &a, const Colour &b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    if (t.valid && same(t.under, under) && same(t.fg, fgColour) && t.opacity == opacity
        && t.brightness == brightness && t.peak == peak)
        return t;
    t.valid = true;
    t.under = under;
    t.fg = fgColour;
    t.opacity = opacity;
    t.brightness = brightness;
    t.peak = peak;
    const uint8_t u[3] = {static_cast<uint8_t>(under.r), static_cast<uint8_t>(under.g),
                          static_cast<uint8_t>(under.b)};
    const int fg[3] = {fgColour.r, fgColour.g, fgColour.b};
    const Colour lit = scaleColour(fgColour, opacity);
    const int young = peak - 16;
    for (int level = 0; level < 256; ++level) {
        // These ranges and formulas repeat those of renderSparkleCells and must change together
        // with them, or long lines would look different from short ones. Level 0 gets weight 0,
        // which leaves the background.
        if (level < 17) {
            const int w = opacity * level / 16;
            for (int k = 0; k < 3; ++k)
                t.rgb[level][k] = blendComponent(u[k], fg[k], w);
            continue;
        }
        int c[3] = {lit.r, lit.g, lit.b};
        if (level > young) {
            const int white = opacity * ((level - young) * brightness / 16) / 256;
            for (int &v : c)
                v = std::max(v, white);
        }
        for (int k = 0; k < 3; ++k)
            t.rgb[level][k] = static_cast<uint8_t>(std::min(c[k], 255));
    }
    return t;
}

} // namespace

// Fills the line with one colour and draws the cells over it in a single pass, ageing them as
// renderSparkleCells does. Whatever the line held before is overwritten, and there is no rainbow
// variant.
void renderSparkleCellsOver(const LineState &line, int peak, const Colour &under)
{
    uint8_t *cells = sparkleLevels + line.firstLed;
    const int count = line.count;
    const int drawn = std::clamp(lineLength(), 0, count);
    const uint8_t u[3] = {static_cast<uint8_t>(under.r), static_cast<uint8_t>(under.g),
                          static_cast<uint8_t>(under.b)};
    if (drawn < 256) {
        // too short to pay for a table: the background, then the cells
        for (int i = 0; i < drawn; ++i)
            std::copy(u, u + 3, lineStart + 3 * i);
        renderSparkleCells(line, peak, false);
        return;
    }
    // Dense skies light half the cells in random places: one table look-up per cell instead of branches.
    const SparkleOverTable &t = sparkleOverTableFor(peak, under);
    uint8_t *px = lineStart;
    for (int i = 0; i < drawn; ++i, px += 3) {
        const int level = cells[i];
        px[0] = t.rgb[level][0];
        px[1] = t.rgb[level][1];
        px[2] = t.rgb[level][2];
        // Subtracts 1 except at 0, without a branch; a plain decrement would wrap a dark cell to
        // 255 and light it.
        cells[i] = static_cast<uint8_t>(level - (level != 0));
    }
    for (int i = drawn; i < count; ++i)
        cells[i] = static_cast<uint8_t>(cells[i] - (cells[i] != 0));
}

// Sets master mode, lays the lines out one after another and resets their running state. With
// lines at 0 or below, the layout already in engineConfig is kept and only the state is rebuilt.
void sequenceurInit(int n, int lines)
{
    engineMode = kModeMaster;
    engineConfig.col253[0] = 255, engineConfig.col253[1] = 255, engineConfig.col253[2] = 255;
    engineConfig.col254[0] = 255, engineConfig.col254[1] = 128, engineConfig.col254[2] = 24;
    if (lines > 0) {
        // The layout must fit the fixed buffers whatever the caller asks for.
        lines = std::min(lines, kMaxLines);
        // Limits the length per line so that n * lines cannot exceed kMaxLeds; lines is positive
        // here, so the division is defined.
        n = std::clamp(n, 0, kMaxLeds / lines);
        engineConfig.lineCount = static_cast<uint8_t>(lines);
        engineConfig.totalLeds = static_cast<uint16_t>(n * lines);
        for (int l = 0; l < kMaxLines; ++l)
            engineConfig.ledsPerLine[l] = static_cast<uint16_t>(l < lines ? n : 0);
    }
    int ledSum = 0;
    int halfSum = 0;
    for (int l = 0; l < engineConfig.lineCount; ++l) {
        LineState &line = lineStates[l];
        const int leds = engineConfig.ledsPerLine[l];
        // Lines lie back to back in pixelBuffer. regroupLines relies on this when one line draws
        // across its neighbours.
        line.pixels = pixelBuffer + 3 * ledSum;
        line.index = static_cast<uint16_t>(l);
        line.count = static_cast<uint16_t>(leds);
        line.firstLed = static_cast<uint16_t>(ledSum);
        line.firstParticle = static_cast<uint16_t>(halfSum);
        line.particleCount = static_cast<uint16_t>(leds / 2);
        line.hueCounter = 0;
        // With the counter at 1 and the strobe off, the first strobe frame lights up immediately.
        line.strobeCounter = 1;
        line.strobeOn = 0;
        line.lastEffect = 0;
        line.sparkles = 0;
        line.fading = 0;
        line.groupSize = 0;   // the counts were just reset: keep the grouping consistent with them
        clearFade(line.fgFade);
        clearFade(line.bgFade);
        ledSum += leds;
        halfSum += leds / 2;
    }
    proGroup = 0;   // the next pro frame regroups from channel 16 again
    for (Particle &p : particles)
        p.kind = 0;
}

// Returns the engine to its starting state. sequenceurInit must come last, because the clearing
// above it wipes the line table and the configuration that it fills in.
void engineReset(int n, int lines)
{
    std::fill(std::begin(dmxIn), std::end(dmxIn), 0);
    std::fill(std::begin(slaveChannels), std::end(slaveChannels), 0);
    engineClock = 0;
    engineConfig = EngineConfig();
    std::fill(std::begin(pixelBuffer), std::end(pixelBuffer), 0);
    std::fill(std::begin(lineStates), std::end(lineStates), LineState());
    std::fill(std::begin(particles), std::end(particles), Particle());
    std::fill(std::begin(sparkleLevels), std::end(sparkleLevels), 0);
    std::fill(std::begin(workCh), std::end(workCh), 0);
    reverse = rawSpeed = 0;
    fgColour = bgColour = wheelOut = Colour();
    brightness = opacity = shownOpacity = 0;
    wheelWord = 0;
    dimmerMix = 0;
    lineGroup = 1;
    proGroup = 0;
    opacityFixed = false;
    resetLineStage();
    resetFireFlicker();
    engineRandomSeed(1);
    sequenceurInit(n, lines);
}

// Renders one frame, loading workCh afresh for each line since sequenceurLine may overwrite it.
// Pro mode gives all lines the first eight input channels, master mode gives them the line stage's
// frame channels, and the remaining modes read eight channels per line.
void sequenceurFrame()
{
    const int lines = engineConfig.lineCount;
    // Splits the speed channel into a direction and a value that indexes speedTable: 100 stays 100
    // forward, 200 becomes 55 in reverse, and 128 and 255 become 127 and 0.
    auto foldSpeed = [] {
        rawSpeed = workCh[3];
        reverse = workCh[3] >= 128;
        if (reverse)
            workCh[3] = static_cast<uint8_t>(255 - workCh[3]);
    };
    if (engineMode == kModePro) {
        for (int l = 0; l < lines; ++l) {
            std::copy(dmxIn, dmxIn + 8, workCh);
            foldSpeed();
            sequenceurLine(l);
        }
        return;
    }
    if (engineMode == kModeMaster) {
        lineStageFrame();
        for (int l = 0; l < lines; ++l) {
            std::copy(frameCh, frameCh + 8, workCh);
            lineStageLine(l);
            fireFlicker();
            foldSpeed();
            sequenceurLine(l);
        }
        lineStageFrameEnd();
        return;
    }
    // slave (and any other value): eight channels per line
    for (int l = 0; l < lines; ++l) {
        // Lines without slave channels get zeros, which means effect 0, so they stay dark.
        if (l < kSlaveLines)
            std::copy(slaveChannels + 8 * l, slaveChannels + 8 * l + 8, workCh);
        else
            std::fill(workCh, workCh + 8, 0);
        fireFlicker();
        foldSpeed();
        sequenceurLine(l);
    }
}

// Renders one line from workCh. The order matters: special functions may replace the channels or
// the pixel count, so they run before colours, clearing and effect. The channels are saved just
// before the effect for the next special function to continue from.
void sequenceurLine(int l)
{
    if (l < 0 || l >= engineConfig.lineCount)
        return;
    LineState &line = lineStates[l];
    // Function 249 holds the opacity for one line of one frame, so the flag must not carry over to
    // the next line.
    opacityFixed = false;

    // 1. the line's extent; lines of fewer than 2 pixels are never rendered
    if (line.count < 2)
        return;
    lineStart = line.pixels;
    lineEnd = line.pixels + 3 * (line.count - 1);
    cursor = lineStart;

    // 2. pro mode line grouping from channel 16
    if (engineMode == kModePro && dmxIn[15] <= engineConfig.lineCount) {
        const int group = std::max<int>(dmxIn[15], 1);
        if (group != proGroup) {
            proGroup = static_cast<uint8_t>(group);
            regroupLines(group);
            // The regrouping may just have merged this line into an earlier one.
            if (line.count < 2)
                return;
            lineEnd = line.pixels + 3 * (line.count - 1);
        }
    }

    // 3. special functions
    bool jump = false;
    bool checkFadeIn = true;
    if (workCh[0] >= 240)
        checkFadeIn = specialFunctions(line, l, jump);
    if (line.count < 2)
        return;   // regrouped away by 245 or 255 on this very line
    lineEnd = line.pixels + 3 * (line.count - 1);
    const bool pro = engineMode == kModePro;

    // 4. effect fade-in bookkeeping
    if (checkFadeIn)
        fadeInCheck(line, workCh[0], jump);
    // Colours fade only with fading on and a recorded effect other than 0, and not on the frame
    // that starts from dark.
    const bool fadeColours = line.fading && line.fadeEffect != 0 && !jump;

    // 5. background colour
    if (pro) {
        // Adding 1 lets the top value reach 256, while 0 stays fully dark.
        const int proBrightness = dmxIn[14] == 0 ? 0 : dmxIn[14] + 1;
        bgColour = scaleColour(makeColour(dmxIn[11], dmxIn[12], dmxIn[13]), proBrightness);
    } else {
        bgColour = applyFade(line.bgFade, wheelColour(workCh[6], workCh[7]), line, fadeColours);
    }

    // 6. clear the line
    std::fill(lineStart, lineEnd + 3, 0);
    headFraction = tailFraction = 32;
    cursor = lineStart;

    // 7. effect 0: off
    if (workCh[0] == 0) {
        // Cancels the fade-in that the check above may just have started for effect 0. With fading
        // on, effect 0 stays recorded, so the next effect appears with its colours at once.
        clearFade(line.fgFade);
        clearFade(line.bgFade);
        line.fadeInState = 0;
        if (line.lastEffect != 0) {
            freeLineParticles(line);
            line.lastEffect = 0;
            line.hueCounter = 0;
        }
        return;
    }

    // 8. rainbow foreground
    const bool rainbow = workCh[1] == 255;

    // 9. effect change
    const bool restart = workCh[0] != line.lastEffect;
    if (restart) {
        // Particles survive a change to or from effect 255; other changes free them so that the
        // new effect starts with none.
        if (workCh[0] != 255 && line.lastEffect != 255)
            freeLineParticles(line);
        line.lastEffect = workCh[0];
        line.strobeOn = 0;
        line.hueCounter = 0;
    }

    // 10. dimmer and strobe
    const int dim = workCh[2];
    // The channel has three ranges: 0..100 lowers the brightness from 100 to 0, 101..200 lowers
    // the opacity, and above 200 strobes.
    if (dim <= 100) {
        brightness = static_cast<uint16_t>(100 - dim);
        opacity = opacityFixed ? fixedOpacity : 255;
    } else if (dim <= 200) {
        brightness = 100;
        // 150 gives 50 * 255 / 100 = 127, and 200 gives 0.
        opacity = static_cast<uint16_t>((200 - dim) * 255 / 100);
        if (opacityFixed)
            opacity = static_cast<uint16_t>(opacity * fixedOpacity / 256);
    } else {
        opacity = opacityFixed ? fixedOpacity : 255;
        // A flash lasts two frames: one that sets the counter to 2 and one that counts it down to
        // 1. The dark phase lasts as many frames as the value stored below: 201 gives 259 % 256 =
        // 3, and 255 gives 57.
        if (line.strobeCounter <= 1) {
            if (!line.strobeOn) {
                line.strobeCounter = 2;
                line.strobeOn = 1;
            } else {
                line.strobeOn = 0;
                line.strobeCounter = static_cast<uint8_t>((dim + 58) % 256);
            }
        } else {
            --line.strobeCounter;
        }
        brightness = line.strobeOn ? 99 : 0;
    }

    // 11. effect fade-in
    if (line.fadeInState == 2) {
        const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(engineClock - line.fadeInStart));
        // The same ramp as in applyFade: the weight rises from 1 to 256 over fadeTime and then the
        // state returns to 0.
        const int64_t v = 255 - elapsed * 255 / std::max<int>(line.fadeTime, 1);
        int weight;
        if (v < 0) {
            weight = 256;
            line.fadeInState = 0;
        } else {
            weight = static_cast<int>(256 - v);
        }
        opacity = static_cast<uint16_t>(opacity * weight / 256);
    }

    // 12. foreground colour
    if (pro) {
        // Pro mode replaces the brightness and opacity worked out above with its own channels.
        brightness = dmxIn[14] == 0 ? 0 : dmxIn[14] + 1;
        fgColour = scaleColour(makeColour(dmxIn[8], dmxIn[9], dmxIn[10]), brightness);
        opacity = opacityFixed ? fixedOpacity : static_cast<uint16_t>(255 - dmxIn[2]);
        fgWheelValue = workCh[1];
        // The brightness can be 256 here, which would overflow the top byte of the word, hence the
        // limit of 255.
        wheelWord = fgWheelValue | (static_cast<uint32_t>(std::min<int>(brightness, 255)) << 24);
    } else {
        // Turns the percentage into 0..255: 100 becomes 255 and the strobe's 99 becomes 252.
        brightness = static_cast<uint16_t>(brightness * 255 / 100);
        fgWheelValue = workCh[1];
        if (rainbow) {
            fgWheelValue = line.hueCounter;
            // One hue step per rendered frame, so a full turn through 0..252 takes 253 frames.
            line.hueCounter = static_cast<uint16_t>(line.hueCounter >= 252 ? 0 : line.hueCounter + 1);
        }
        wheelWord = fgWheelValue | (static_cast<uint32_t>(brightness) << 24);
        fgColour = applyFade(line.fgFade, colourWheel(wheelWord), line, fadeColours);
    }
    // Gives nextRainbowColour its starting hue for this line; without it, hues would run on from
    // the previous line.
    rainbowHue = fgWheelValue;

    // 13. dimmer mix
    if (dimmerMix == 1)
        bgColour = scaleColour(bgColour, brightness);

    // 14. remember this frame's channels for the special functions that continue the previous effect
    std::copy(workCh, workCh + 8, line.savedChannels);
    // Raw speed in the low byte, direction in the high byte: a raw 200 in reverse is stored as
    // 456. Channels restored by a special function are saved again here, so holding the function
    // keeps the effect going.
    line.savedSpeedWord = static_cast<uint16_t>(rawSpeed | (reverse << 8));
    shownOpacity = opacity;

    // 15. the effect
    if (const EffectFn fn = effectTable[workCh[0]]) {
        cursor = lineStart;
        fn(line, restart);
    }

    // 16. sparkle overlay
    if (line.sparkles && workCh[0] != 32) {
        // Set again so that the overlay covers the whole line, wherever the effect left these
        // shared pointers.
        lineEnd = line.pixels + 3 * (line.count - 1);
        lineStart = line.pixels;
        renderSparkleOverlay(line, restart, rainbow);
    }
}

// Spreads each rendered pixel over its group of LEDs, in place. It works from the end backward,
// since a pixel's LEDs never lie before the pixel itself and the sources still to be read stay
// intact. Call it once per rendered frame: a second pass would spread the already spread pixels
// again.
void expandPixelGroup(int l)
{
    if (l < 0 || l >= engineConfig.lineCount)
        return;
    const LineState &line = lineStates[l];
    const int g = line.groupSize;
    const int total = engineConfig.ledsPerLine[l];
    const int n = line.count;
    // Only a line whose pixel count still matches its grouping is expanded (line grouping may have merged it).
    if (g <= 1 || total <= 0 || n != (total + g - 1) / g)
        return;
    uint8_t *px = line.pixels;
    int led = total - 1;
    int src = n - 1;
    // The last pixel covers just the leftover LEDs. With 10 LEDs in groups of 4 there are 3
    // pixels: pixel 2 fills LEDs 9 and 8, pixel 1 fills 7..4 and pixel 0 fills 3..0.
    const int r = total % g;
    if (r != 0) {
        for (int k = 0; k < r; ++k, --led)
            std::copy(px + 3 * src, px + 3 * src + 3, px + 3 * led);
        --src;
    }
    for (; src >= 0; --src) {
        for (int k = 0; k < g && led >= 0; ++k, --led)
            std::copy(px + 3 * src, px + 3 * src + 3, px + 3 * led);
    }
}

void expandPixelGroups()
{
    for (int l = 0; l < engineConfig.lineCount; ++l)
        expandPixelGroup(l);
}
