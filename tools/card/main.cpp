// glintrow-card: the card operations of the card page on the command line, over the same transport, scan and
// transfer code as the window.
#include "cardform.h"
#include "cardhistory.h"
#include "cardimages.h"
#include "cardrecord.h"
#include "cardscanner.h"
#include "cardtransfer.h"
#include "configwrite.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "safefile.h"
#include "virtuallineport.h"
#include "waits.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The values are ordered by severity on purpose: runRestore combines the outcomes of several cards
// with std::max, so a new code has to fit that order. The numbers are also promised to scripts in
// the usage text.
enum ExitCode { ExitOk = 0, ExitNoAnswer = 1, ExitUsage = 2 };

constexpr int kResetWaitMs = 1500; // after a configuration write, before the reset
// Used in two places: the list, CSV and image commands sleep this long after a transfer, and
// writeConfigFile passes it on as the pause before the read-back.
constexpr int kAfterTransferWaitMs = 1200;

const char kUsage[] =
    "Usage: glintrow-card [--line ftdi|tcp:HOST:PORT] [--no-waits] [--verbose] COMMAND ...\n"
    "\n"
    "Card operations over the USB DMX/RDM interface (or a virtual DMX line).\n"
    "\n"
    "Commands (UID: the card's 12 hexadecimal digits as the scan prints them, upper or lower case, plain or\n"
    "with \":\" or \"-\" between bytes, or as maker:device: 7a7000000010, 7a:70:00:00:00:10,\n"
    "7a-70-00-00-00-10, 7a70:00000010):\n"
    "  scan                        find the cards on the line; one line per card:\n"
    "                              UID model version address name\n"
    "  identify UID on|off         make the card show itself, or stop\n"
    "  read-config UID [-o FILE]   the card's whole configuration: its JSON text, or for the cards that keep\n"
    "                              the 92-byte record {\"cardRecord\": {...}}; to stdout or to FILE (exit 1\n"
    "                              and FILE untouched when it does not arrive whole)\n"
    "  write-config UID FILE       write a configuration read by read-config (possibly edited; in a\n"
    "                              cardRecord an edited field overrides recordHex) into the card, then reset\n"
    "                              it and read it back. What the card held is kept first in\n"
    "                              cards/UID/DATE-TIME.json. A file of the other form is refused (exit 2,\n"
    "                              nothing sent) unless it converts without loss\n"
    "  history UID                 the configurations kept for the card (time, name, address, total LEDs,\n"
    "                              file); restore one with write-config UID FILE\n"
    "  backup FILE                 scan, and save every card's configuration into FILE\n"
    "  restore FILE [UID...]       write back each card's configuration from a backup (only the UIDs given),\n"
    "          [--dry-run]         skipping cards that hold it already; --dry-run only says what differs\n"
    "  flash-lists UID SHOW.qzr    write every list of a show file into the card\n"
    "  send-csv UID FILE.csv       write the lines of a CSV file (fields 0..255 separated by ';'), then reset\n"
    "  send-image UID N PICTURE    store a picture (803 pixels at most) as image N (1..10), then reset\n"
    "  line-test UID LINE LENGTH   light LENGTH LEDs of output line LINE (1..8); the other lines keep the\n"
    "                              sizes the card reports\n"
    "\n"
    "Options:\n"
    "  --line ftdi|tcp:HOST:PORT   the interface: the FTDI widget (default) or a virtual line on loopback\n"
    "  --no-waits                  skip the fixed protocol pauses; only for virtual lines, real cards need them\n"
    "  -o, --output FILE           read-config: write to FILE (replaced whole, or left as it was on failure)\n"
    "  --dry-run                   restore: change nothing, print what would be written\n"
    "  -v, --verbose               print the protocol's debug lines on stderr\n"
    "  -h, --help                  this text\n"
    "\n"
    "Exit status: 0 success; 1 the interface cannot be opened, or the card does not answer or refuses the\n"
    "transfer; 2 usage error or unreadable input.\n";

// Written once in main after the options are parsed, and read by messageFilter. It is false until
// then, so debug lines from the start-up phase are dropped even with --verbose.
bool g_verbose = false;

// Installed for every Qt message of the process. Debug lines need --verbose, while the other
// message types pass through, and they go to stderr so that stdout carries just a command's
// result.
void messageFilter(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg && !g_verbose)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// Hands back the code it was given, so a caller can report and leave in one statement: return
// fail(ExitUsage, ...).
int fail(int code, const QString &text)
{
    std::fprintf(stderr, "glintrow-card: %s\n", qPrintable(text));
    return code;
}

int usageError(const QString &text)
{
    std::fprintf(stderr, "glintrow-card: %s\n(glintrow-card --help for usage)\n", qPrintable(text));
    return ExitUsage;
}

// Converts to the local 8-bit encoding for a terminal and flushes at once, so that a row shows up
// as soon as it is found and keeps its place among the unbuffered stderr lines. Raw file bytes do
// not go through here; runReadConfig writes those itself.
void printOut(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// A page bar on stderr while a transfer runs, only on a terminal.
class TerminalProgress : public TransferProgress
{
public:
    // The test is on stderr, where the bar goes, so redirecting stdout to a file keeps the bar and
    // redirecting stderr removes it.
    TerminalProgress() : m_tty(::isatty(STDERR_FILENO) == 1) {}
    ~TerminalProgress() override
    {
        // Ends the bar's line, since the bar is redrawn with a carriage return and no newline.
        // Without it the next message would start on the same line. Nothing is printed when no
        // page was ever reported.
        if (m_tty && m_drawn)
            std::fputc('\n', stderr);
    }
    void pageProgress(int done, int total) override
    {
        // A total of zero would divide by zero below.
        if (!m_tty || total <= 0)
            return;
        constexpr int width = 30;
        // Integer division rounds down, so the bar is full only when the last page is done: page 5
        // of 12 gives 5 * 30 / 12 = 12 marks and 18 spaces, page 11 gives 27, and page 12 gives
        // 30.
        const int filled = done * width / total;
        std::fprintf(stderr, "\r[%s%s] page %d/%d", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, ' ').constData(), done, total);
        std::fflush(stderr);
        m_drawn = true;
    }
private:
    bool m_tty;
    bool m_drawn = false;
};

// Owns the RDM side and the output for one run of the program. open() has to succeed before any
// method that talks to a card is used.
class CardTool
{
public:
    // Declared before output, which is given a pointer to it. Members are destroyed in reverse
    // order, so the output goes away while this object still exists; swapping the two would leave
    // that pointer dangling during destruction.
    qtRdm rdm;
    std::unique_ptr<DmxOutput> output;

    // Opens in three steps, each with its own message in *error: create the port, open the widget
    // on it, then, for a virtual line, check that the line is free. *error is written on failure
    // only.
    bool open(const QString &line, QString *error)
    {
        QString why;
        std::unique_ptr<FtdiPort> port = createFtdiPort(line, &why);
        // Failure is judged by the message and not by the pointer, so the port is not looked at
        // until this test has passed.
        if (!why.isEmpty()) {
            *error = why;
            return false;
        }
        // Taken before the move below, after which port is empty. The cast gives null for a port
        // of another class, and the line check is then skipped.
        auto *virtualLine = qobject_cast<VirtualLinePort *>(port.get());
        output = std::make_unique<DmxOutput>(std::move(port), &rdm);
        if (!output->openDmxWidget()) {
            *error = QStringLiteral("cannot open the DMX interface (%1)").arg(line);
            return false;
        }
        // A virtual line held by another program (the window) refuses this one: say so rather than "no answer".
        if (virtualLine && !virtualLine->checkLineFree()) {
            *error = virtualLine->lineInUse()
                         ? QStringLiteral("cannot use the DMX line %1: %2").arg(line.mid(4), virtualLine->busyReason())
                         : QStringLiteral("the DMX line %1 went away").arg(line.mid(4));
            return false;
        }
        return true;
    }

    QByteArray get(quint64 uid, int pid)
    {
        unsigned char data[rdm::kMaxPdl];
        const int n = rdm.GetParameter(uid, pid, data);
        return QByteArray(reinterpret_cast<const char *>(data), n);
    }

    bool readRecord(quint64 uid, CardRecord *record)
    {
        const QByteArray bytes = get(uid, rdm::PidCardRecord);
        return bytes.size() == CardRecord::kSize && CardRecord::parse(bytes, record);
    }

    // The card's model, version and the form it keeps its configuration in (the one rule of cardform).
    cardform::CardIdentity identity(quint64 uid) { return cardform::identifyCard(rdm, uid); }

    // One transfer; anything short of every page and the commit acknowledged is a failure, told in one line.
    int transfer(quint64 uid, const QByteArray &data, int type, int index)
    {
        // The report outlives the inner block because transferResult still reads it.
        TransferReport report;
        {
            // The inner block ends the progress bar, and with it its line on the terminal, before
            // transferResult prints a failure.
            TerminalProgress progress;
            writeToCard(rdm, uid, data, type, index, &progress, &report);
        }
        return transferResult(uid, report);
    }

    // The lists, as the card page writes them.
    int transferLists(quint64 uid, const QByteArray &image)
    {
        TransferReport report;
        {
            TerminalProgress progress;
            // Goes through writeLists and not writeToCard, so it takes no type or index from the
            // caller; the report is judged in the same way as for the other transfers.
            writeLists(rdm, uid, image, &progress, &report);
        }
        return transferResult(uid, report);
    }

    // Turns a report into an exit code and prints the reason on failure. Data that is too large is
    // the user's input at fault and gives 2; the other failures, including any result added later,
    // count as the card's and give 1.
    int transferResult(quint64 uid, const TransferReport &report)
    {
        switch (report.result) {
        case TransferResult::Ok:
            return ExitOk;
        case TransferResult::TooLarge:
            return fail(ExitUsage, report.text(uid));
        default:
            return fail(ExitNoAnswer, report.text(uid));
        }
    }

    void reset(quint64 uid)
    {
        // The reply is not looked at, so a reset that goes unacknowledged does not change the exit
        // status of the command that asked for it.
        rdm.SetParameter(uid, rdm::PidResetDevice, 0, nullptr);
    }
};

// Prints each card as the scanner reports it, without waiting for the end. Finding no card, or a
// scan that stops early, is told on stderr and still returns success.
int runScan(CardTool &tool)
{
    CardScanner scanner(tool.rdm);
    scanner.start({});
    int found = 0;
    // The scanner normally ends the loop by itself; the step count is a second bound, so the
    // program ends even if running() stays true.
    for (int steps = 0; scanner.running() && steps < 100000; ++steps) {
        const CardScanStep s = scanner.step();
        if (s.action == CardScanStep::AddRow) {
            const CardRow &c = s.content;
            // An absent or empty field becomes "-", which keeps the first four columns in place
            // for a script that splits on spaces.
            auto cell = [](bool has, const QString &text) { return has && !text.isEmpty() ? text : QStringLiteral("-"); };
            QString text = QStringLiteral("%1 %2 %3 %4")
                               .arg(uidText(c.uid), cell(c.has(CardRow::Model), c.modelText),
                                    cell(c.has(CardRow::Version), c.versionText),
                                    cell(c.has(CardRow::Address), c.addressText));
            // The name comes last and has no "-" when missing, because it may contain spaces
            // itself: whatever follows the fourth column is the name.
            if (c.has(CardRow::Name) && !c.name.isEmpty())
                text += QLatin1Char(' ') + c.name;
            printOut(text + QLatin1Char('\n'));
            ++found;
        }
        if (s.end == CardScanStep::GaveUp)
            std::fprintf(stderr, "glintrow-card: answers kept colliding; some cards may be missing\n");
        // The reason for the stop is recognised by comparing the status text with the scanner's
        // own message, so both must keep coming from the same function. The time limit below works
        // the same way.
        if (s.end != CardScanStep::Running && s.statusText == CardScanner::tooManyCardsMessage())
            std::fprintf(stderr, "glintrow-card: scan stopped after %d cards\n", CardScanner::kMaxCardsPerScan);
        if (s.end != CardScanStep::Running && s.statusText == CardScanner::timeLimitMessage())
            std::fprintf(stderr, "glintrow-card: scan stopped after %d minutes\n",
                         int(CardScanner::kScanTimeLimitMs / 60000));
    }
    if (found == 0)
        std::fprintf(stderr, "glintrow-card: no card found\n");
    return ExitOk;
}

// Reads the card's whole configuration in the form it keeps; a failure leaves `config` with its status.
cardform::CardConfig readConfig(CardTool &tool, quint64 uid, cardform::CardIdentity *identity = nullptr)
{
    const cardform::CardIdentity id = tool.identity(uid);
    // Filled in before the answer is checked, so a caller can tell a card that is absent from one
    // that answers but whose configuration does not read; runRestore depends on that.
    if (identity)
        *identity = id;
    // The form is not known without an answer, so nothing more is asked. Callers look at the
    // status alone, which means a default CardConfig must not have the status Ok.
    if (!id.answered)
        return cardform::CardConfig();
    return cardform::readCardConfig(tool.rdm, uid, id.form);
}

int runReadConfig(CardTool &tool, quint64 uid, const QString &outputPath)
{
    // The configuration is read completely before the output is touched, which is what leaves FILE
    // as it was when the card fails.
    const cardform::CardConfig config = readConfig(tool, uid);
    if (config.status != cardform::CardConfig::Ok)
        return fail(ExitNoAnswer, QStringLiteral("card %1: %2; nothing written").arg(uidText(uid), config.error()));
    if (outputPath.isEmpty()) {
        // Written by length and without conversion, so that stdout receives the same bytes that -o
        // would store; printOut would re-encode them.
        std::fwrite(config.file.constData(), 1, size_t(config.file.size()), stdout);
        std::fflush(stdout);
        return ExitOk;
    }
    QString error;
    if (!safefile::writeAtomically(outputPath, config.file, &error))
        return fail(ExitUsage, QStringLiteral("cannot write %1: %2").arg(outputPath, error));
    return ExitOk;
}

// What a command sends, read and checked before the line is opened, so bad input never reaches a card.
struct Input
{
    QByteArray data;             // the transfer's bytes (list, CSV and card images)
    cardform::ConfigFile config; // write-config
    // Number of list lines in data, used for the closing message of flash-lists and send-csv; it
    // stays 0 for the other commands.
    int lines = 0;
};

// Why a show, a CSV file or a picture cannot go to a card, in English: "FILE: why", or "FILE:LINE: why" when a
// line of the file is at fault. (The window words the same refusals in its own language.)
QString refusalText(const QString &path, const cardimages::Refusal &r)
{
    using cardimages::Refusal;
    QString why;
    // There is no default branch, so a compiler with switch warnings on can point out a new kind
    // that has no text here. Such a kind would give the path followed by an empty reason.
    switch (r.kind) {
    case Refusal::None:
        break;
    case Refusal::TooManyMemories:
        why = QStringLiteral("too many memories: a card holds %1 list lines at most").arg(r.limit);
        break;
    case Refusal::CsvFileTooLarge:
        why = QStringLiteral("file too large: %1 bytes at most").arg(r.limit);
        break;
    case Refusal::CsvLineWidth:
        why = QStringLiteral("lines of unequal length: %1 fields where the first line has %2")
                  .arg(r.fields)
                  .arg(r.expectedFields);
        break;
    case Refusal::CsvBadValue:
        why = QStringLiteral("\"%1\" is not an integer from 0 to 255").arg(r.field);
        break;
    case Refusal::CsvDataTooLarge:
        why = QStringLiteral("file too large: %1 data bytes at most").arg(r.limit);
        break;
    case Refusal::CsvEmpty:
        why = QStringLiteral("empty file: no line to send");
        break;
    case Refusal::PictureEmpty:
        why = QStringLiteral("empty picture");
        break;
    case Refusal::PictureTooLarge:
        why = QStringLiteral("picture too large: %1 x %2 = %3 pixels, %4 pixels at most")
                  .arg(r.width)
                  .arg(r.height)
                  .arg(r.pixels)
                  .arg(r.limit);
        break;
    }
    // A line number of 0 means that the file as a whole is at fault. The strings are passed in one
    // arg() call because it replaces them in a single pass: with chained calls, a path containing
    // "%2" would take the place of the reason.
    return r.line > 0 ? QStringLiteral("%1:%2: %3").arg(path, QString::number(r.line), why)
                      : QStringLiteral("%1: %2").arg(path, why);
}

// Fills the part of Input that the command needs: data for the image, CSV and list commands,
// config for write-config. Each failure prints its own message and returns 2. restore does not
// come this way; its entries are parsed by readBackup.
int readInput(const QString &command, const QString &path, Input *input)
{
    QString error;
    if (command == QLatin1String("send-image")) {
        if (!safefile::isReadableRegularFile(path, &error))
            return fail(ExitUsage, QStringLiteral("cannot read %1: %2").arg(path, error));
        // The header's size is checked before any pixel is decoded.
        QImage picture;
        cardimages::Refusal refusal;
        // Two kinds of failure come back here: with a refusal the picture breaks a limit and the
        // reason is printed, without one it could not be loaded and the message is general.
        if (!cardimages::loadCardPicture(path, &picture, &refusal))
            return fail(ExitUsage, refusal.isNone() ? QStringLiteral("Cannot load %1.").arg(path)
                                                    : refusalText(path, refusal));
        const cardimages::BuildResult image = cardimages::buildCardImage(picture);
        if (!image.ok())
            return fail(ExitUsage, refusalText(path, image.refusal));
        input->data = image.data;
        return ExitOk;
    }

    if (command == QLatin1String("send-csv")) {
        // Refused before it is read: no card could hold it.
        const cardimages::Refusal tooLarge = cardimages::csvFileSizeRefusal(QFileInfo(path).size());
        if (!tooLarge.isNone())
            return fail(ExitUsage, refusalText(path, tooLarge));
    }
    QByteArray content;
    // Shared by the CSV, show and configuration commands. For send-csv it comes after the size
    // check, so an oversized file is not brought into memory.
    if (!safefile::readRegularFile(path, &content, &error))
        return fail(ExitUsage, QStringLiteral("cannot read %1: %2").arg(path, error));
    if (command == QLatin1String("send-csv")) {
        const cardimages::BuildResult image = cardimages::buildCsvListImage(content);
        if (!image.ok())
            return fail(ExitUsage, refusalText(path, image.refusal));
        input->data = image.data;
        input->lines = image.lines;
        return ExitOk;
    }

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    // Also false when parsing failed, since the document is then null, so this one test covers
    // broken JSON as well as a top-level array.
    if (!doc.isObject())
        return fail(ExitUsage, QStringLiteral("%1 is not a JSON object (%2)").arg(path, parseError.errorString()));
    const QJsonObject root = doc.object();
    if (command == QLatin1String("flash-lists")) {
        // Just this one array of the show file is used; the rest of the show is ignored.
        const QJsonValue lists = root.value(QStringLiteral("listes"));
        if (!lists.isArray())
            return fail(ExitUsage, QStringLiteral("%1 is not a show file (no \"listes\")").arg(path));
        const cardimages::BuildResult image = cardimages::buildListImage(lists.toArray());
        if (!image.ok())
            return fail(ExitUsage, refusalText(path, image.refusal));
        input->data = image.data;
        input->lines = image.lines;
        return ExitOk;
    }

    // write-config, restore
    if (!cardform::parseFile(content, &input->config, &error))
        return fail(ExitUsage, QStringLiteral("%1: %2").arg(path, error));
    // Checked here so that an oversized file is refused before the line is opened.
    if (input->config.jsonText.size() > cardtransfer::kMaxSize)
        return fail(ExitUsage, QStringLiteral("%1 is larger than one transfer carries (65535 bytes)").arg(path));
    return ExitOk;
}

// Writes one configuration file into a card: what the card holds is kept in its history first, a file of the
// other form is refused unless it converts without loss, and the card is read back after the reset.
// `current` is what was read just before (read here when null).
int writeConfigFile(CardTool &tool, quint64 uid, const cardform::ConfigFile &file, const QString &fileName,
                    const cardform::CardConfig *current = nullptr, const cardform::CardIdentity *knownIdentity = nullptr)
{
    // The waits are handed over as options because the reset and the read-back happen inside
    // writeConfiguration, not here.
    configwrite::Options options;
    options.resetWaitMs = kResetWaitMs;
    options.readBack = true;
    options.readBackWaitMs = kAfterTransferWaitMs;
    configwrite::Result r;
    {
        TerminalProgress progress;
        // The shorter path needs both what was read and the identity that goes with it; with one
        // of them missing the card is read again. runRestore passes both, because it has just
        // compared them, and write-config passes neither.
        r = current && knownIdentity
                ? configwrite::writeConfiguration(tool.rdm, uid, file, *knownIdentity, *current, options, &progress)
                : configwrite::writeConfiguration(tool.rdm, uid, file, options, &progress);
    }
    const QString card = uidText(uid);
    // Told before the result, so the user learns where the old configuration is even when the
    // write then fails, and can put it back with write-config.
    if (!r.keptPath.isEmpty())
        printOut(QStringLiteral("previous configuration kept in %1\n").arg(QDir::current().relativeFilePath(r.keptPath)));
    else if (r.sent())
        // A configuration that does not read cannot be kept; writing a good one over it is how it gets repaired.
        std::fprintf(stderr, "glintrow-card: card %s: the current configuration could not be kept (%s)\n",
                     qPrintable(card), qPrintable(r.before.error()));

    // The cases follow the order of the work. NoAnswer, ReadFailed, FormMismatch and NotKept stop
    // before anything is sent; WriteIncomplete and ReadBackDiffers come after sending, when the
    // card may no longer hold what it did.
    switch (r.status) {
    case configwrite::Result::Ok:
        return ExitOk;
    case configwrite::Result::NoAnswer:
        return fail(ExitNoAnswer, QStringLiteral("card %1 does not answer; nothing written").arg(card));
    case configwrite::Result::ReadFailed:
        return fail(ExitNoAnswer, QStringLiteral("card %1: %2, and %3 sets only some fields of its record; "
                                                 "nothing sent")
                                      .arg(card, r.before.error(), fileName));
    case configwrite::Result::FormMismatch:
        return fail(ExitUsage, QStringLiteral("%1 does not fit card %2 (model %3): %4; nothing sent")
                                   .arg(fileName, card, QString::number(r.identity.model), r.why));
    case configwrite::Result::NotKept:
        return fail(ExitUsage,
                    QStringLiteral("cannot keep the card's configuration before writing (%1); nothing sent").arg(r.why));
    case configwrite::Result::WriteIncomplete:
        // Follows the rule of transferResult: too large is the input's fault and gives 2, any
        // other incomplete transfer gives 1.
        return fail(r.transfer.result == TransferResult::TooLarge ? ExitUsage : ExitNoAnswer, r.transfer.text(uid));
    case configwrite::Result::ReadBackDiffers:
        return fail(ExitNoAnswer, QStringLiteral("card %1: the configuration was written but does not read back (%2)")
                                      .arg(card, r.after.status == cardform::CardConfig::Ok ? QStringLiteral("it differs")
                                                                                             : r.after.error()));
    }
    // Reached only by a status without a case above, which is treated as a failure.
    return ExitNoAnswer;
}

int runWriteConfig(CardTool &tool, quint64 uid, const Input &input, const QString &fileName)
{
    return writeConfigFile(tool, uid, input.config, fileName);
}

// ---- history, backup, restore --------------------------------------------------------------------------------

int runHistory(quint64 uid)
{
    const QList<cardhistory::Version> versions = cardhistory::versions(uid);
    // An empty history is a normal answer and not an error, so the status stays 0 and stdout stays
    // empty.
    if (versions.isEmpty()) {
        std::fprintf(stderr, "glintrow-card: no kept configuration for card %s\n", qPrintable(uidText(uid)));
        return ExitOk;
    }
    for (const cardhistory::Version &v : versions) {
        const QString file = QDir::current().relativeFilePath(v.path);
        // A kept file that does not parse is still listed with its time and path, so the user can
        // find it; its name, address and LED count mean nothing and are left out.
        if (!v.readable) {
            printOut(QStringLiteral("%1  (not a configuration file)  %2\n").arg(v.time.toString(Qt::ISODate), file));
            continue;
        }
        printOut(QStringLiteral("%1  \"%2\"  address %3  %4 LEDs  %5\n")
                     .arg(v.time.toString(Qt::ISODate), v.name)
                     .arg(v.address)
                     .arg(v.totalLeds)
                     .arg(file));
    }
    return ExitOk;
}

// Runs the scan to its end and collects the UIDs first, so that runBackup's configuration reads do
// not fall between the steps of the scan.
QList<quint64> scanUids(CardTool &tool)
{
    QList<quint64> uids;
    CardScanner scanner(tool.rdm);
    scanner.start({});
    for (int steps = 0; scanner.running() && steps < 100000; ++steps) {
        const CardScanStep s = scanner.step();
        if (s.action == CardScanStep::AddRow)
            uids << s.content.uid;
    }
    return uids;
}

// One card that cannot be read does not stop the backup: it is named on stderr and left out, the
// others are still saved, and the exit status is 1 so that a script notices the gap.
int runBackup(CardTool &tool, const QString &path)
{
    QJsonArray cards;
    int failures = 0;
    for (quint64 uid : scanUids(tool)) {
        cardform::CardIdentity id;
        const cardform::CardConfig config = readConfig(tool, uid, &id);
        if (config.status != cardform::CardConfig::Ok) {
            std::fprintf(stderr, "glintrow-card: card %s: %s; not in the backup\n", qPrintable(uidText(uid)),
                         qPrintable(config.error()));
            ++failures;
            continue;
        }
        // The configuration is stored as text inside the JSON, and readBackup turns it back into
        // UTF-8 bytes. Of these fields, readBackup uses uid and configuration; model, version and
        // form are there for the reader of the file.
        cards.append(QJsonObject{{"uid", uidText(uid)},
                                 {"model", id.model},
                                 {"version", versionText(id.version)},
                                 {"form", cardform::formName(id.form)},
                                 {"configuration", QString::fromUtf8(config.file)}});
        std::fprintf(stderr, "%s saved\n", qPrintable(uidText(uid)));
    }
    const QJsonObject root{{"glintrowCardBackup", 1}, {"cards", cards}};
    QString error;
    // Written once, after the last card, so an interrupted run leaves an earlier backup under the
    // same name in place.
    if (!safefile::writeAtomically(path, QJsonDocument(root).toJson(QJsonDocument::Indented), &error))
        return fail(ExitUsage, QStringLiteral("cannot write %1: %2").arg(path, error));
    if (cards.isEmpty() && failures == 0)
        std::fprintf(stderr, "glintrow-card: no card found\n");
    return failures ? ExitNoAnswer : ExitOk;
}

// One card of a backup, kept in two shapes: runRestore needs the file's bytes to list the
// differences and the parsed configuration to build and write the payload.
struct BackupEntry
{
    quint64 uid = 0;
    QByteArray file;
    cardform::ConfigFile config;
};

// Parses every entry before main opens the line. A single bad entry refuses the whole file, even
// when it belongs to a card the user did not ask for, so a restore does not stop halfway over bad
// input.
int readBackup(const QString &path, QList<BackupEntry> *entries)
{
    QByteArray content;
    QString error;
    if (!safefile::readRegularFile(path, &content, &error))
        return fail(ExitUsage, QStringLiteral("cannot read %1: %2").arg(path, error));
    const QJsonDocument doc = QJsonDocument::fromJson(content);
    if (!doc.isObject() || !doc.object().value(QStringLiteral("cards")).isArray())
        return fail(ExitUsage, QStringLiteral("%1 is not a card backup (no \"cards\")").arg(path));
    for (const QJsonValue &v : doc.object().value(QStringLiteral("cards")).toArray()) {
        BackupEntry e;
        const QJsonObject o = v.toObject();
        const QString uid = o.value(QStringLiteral("uid")).toString();
        QString why;
        // An entry that is not an object gives an empty object and so an empty UID text, which
        // ends up here too. The text is cut to 40 characters to keep the message to a readable
        // length.
        if (!parseCardUid(uid, &e.uid, &why))
            return fail(ExitUsage, QStringLiteral("%1: an entry without a card UID (\"%2\": %3)")
                                       .arg(path, uid.left(40), why));
        e.file = o.value(QStringLiteral("configuration")).toString().toUtf8();
        if (!cardform::parseFile(e.file, &e.config, &error))
            return fail(ExitUsage, QStringLiteral("%1: card %2: %3").arg(path, uid, error));
        entries->append(e);
    }
    return ExitOk;
}

// Goes through the entries in the order of the file and carries on after a failed card. The result
// is the worst outcome: a card that is absent (1) followed by one whose file does not fit (2)
// gives 2, and a later success leaves it at 2. An empty `only` means every entry.
int runRestore(CardTool &tool, const QList<BackupEntry> &entries, const QList<quint64> &only, bool dryRun)
{
    int result = ExitOk;
    for (quint64 wanted : only) {
        // A UID missing from the backup is reported, but the other cards asked for are still
        // restored.
        if (std::none_of(entries.begin(), entries.end(), [wanted](const BackupEntry &e) { return e.uid == wanted; })) {
            std::fprintf(stderr, "glintrow-card: card %s is not in the backup\n", qPrintable(uidText(wanted)));
            result = ExitUsage;
        }
    }
    for (const BackupEntry &e : entries) {
        if (!only.isEmpty() && !only.contains(e.uid))
            continue;
        const QString card = uidText(e.uid);
        cardform::CardIdentity id;
        const cardform::CardConfig now = readConfig(tool, e.uid, &id);
        if (!id.answered) {
            printOut(QStringLiteral("%1: not on the line\n").arg(card));
            // The type is spelled out because the arguments are an int and an ExitCode, from which
            // std::max cannot deduce one type.
            result = std::max<int>(result, ExitNoAnswer);
            continue;
        }
        QByteArray payload;
        QString why;
        // The current record is offered only when it was read and is in the binary form; in any
        // other case payloadForCard gets null and decides whether the file is enough by itself.
        const bool haveRecord = now.status == cardform::CardConfig::Ok && now.form == cardform::Form::Binary;
        if (!cardform::payloadForCard(e.config, id.form, haveRecord ? &now.record : nullptr, e.uid, &payload, &why)) {
            printOut(QStringLiteral("%1: not restored: %2\n").arg(card, why));
            result = std::max<int>(result, ExitUsage);
            continue;
        }
        // Compares the bytes that would be sent, not the file texts, so a backup with other
        // formatting but the same content counts as unchanged and the card is spared a write and a
        // reset.
        if (now.status == cardform::CardConfig::Ok && now.payload == payload) {
            printOut(QStringLiteral("%1: unchanged\n").arg(card));
            continue;
        }
        // When the current configuration could not be read there is nothing to compare with, so
        // the read error stands in for the list of differences and the restore still goes on.
        const QStringList diff = now.status == cardform::CardConfig::Ok ? cardform::differences(now.file, e.file)
                                                                         : QStringList{now.error()};
        printOut(QStringLiteral("%1: %2%3\n").arg(card, dryRun ? QStringLiteral("would restore: ") : QStringLiteral("restoring: "),
                                                 diff.join(QStringLiteral("; "))));
        // Everything up to here only reads the card, so a dry run goes through the same checks as
        // a real one and reports the same refusals. A pending difference alone leaves the exit
        // status at 0.
        if (dryRun)
            continue;
        // Hands over what was just read, so the card is not read a second time before the write.
        const int code = writeConfigFile(tool, e.uid, e.config, QStringLiteral("the backup"), &now, &id);
        if (code != ExitOk)
            result = std::max(result, code);
        else
            printOut(QStringLiteral("%1: restored\n").arg(card));
    }
    return result;
}

int runFlashLists(CardTool &tool, quint64 uid, const Input &input)
{
    const int code = tool.transferLists(uid, input.data);
    if (code != ExitOk)
        return code;
    // Gives the card time after the last page before the program ends and closes the line. Unlike
    // send-csv, no reset follows here.
    glintrowSleepMs(kAfterTransferWaitMs);
    std::fprintf(stderr, "%d lines written\n", input.lines);
    return ExitOk;
}

int runSendCsv(CardTool &tool, quint64 uid, const Input &input)
{
    // The CSV lines go out with the list type and index 0; send-image uses the same type, and its
    // index of 1 to 10 is what tells an image apart.
    const int code = tool.transfer(uid, input.data, cardtransfer::kTypeLists, 0);
    // A failed CSV transfer returns at once without a reset, unlike send-image below.
    if (code != ExitOk)
        return code;
    glintrowSleepMs(kAfterTransferWaitMs);
    tool.reset(uid);
    std::fprintf(stderr, "%d lines written\n", input.lines);
    return ExitOk;
}

int runSendImage(CardTool &tool, quint64 uid, int number, const Input &input)
{
    // The code is kept and returned only after the wait and the reset, which have to run in either
    // case.
    const int code = tool.transfer(uid, input.data, cardtransfer::kTypeLists, number);
    glintrowSleepMs(kAfterTransferWaitMs);
    tool.reset(uid); // also after a refused transfer: the card restarts from what it had
    if (code != ExitOk)
        return code;
    return ExitOk;
}

// Expects line from 1 to kLines and length from 0 to 65535, as main checks: line is used as an
// array index, and length has to fit in two bytes.
int runLineTest(CardTool &tool, quint64 uid, int line, int length)
{
    // The card takes every line's size with the test; the tested line's is the length under test.
    std::array<int, CardRecord::kLines> sizes{};
    // The sizes of the other lines come from the card's configuration, in whichever form it keeps.
    // If it cannot be read, the test is still sent with 0 for those lines.
    const cardform::CardConfig config = readConfig(tool, uid);
    if (config.status == cardform::CardConfig::Ok && config.form == cardform::Form::Json) {
        const QJsonArray a = config.json.value(QStringLiteral("lineSizes")).toArray();
        // Stops at the shorter of the two, so a list with fewer entries leaves the rest at 0 and
        // extra entries are ignored. A value that is not a number reads as 0, and 70000 is cut to
        // 65535 to fit its two bytes.
        for (int i = 0; i < CardRecord::kLines && i < a.size(); ++i)
            sizes[size_t(i)] = std::clamp(a.at(i).toInt(), 0, 0xFFFF);
    } else if (config.status == cardform::CardConfig::Ok) {
        for (int i = 0; i < CardRecord::kLines; ++i)
            sizes[size_t(i)] = config.record.lineSizes[size_t(i)];
    }
    // Has to come after the sizes are loaded, or the card's own value would replace the length
    // under test.
    sizes[size_t(line - 1)] = length;
    // Layout: byte 0 is the line counted from 0, byte 1 stays 0, bytes 2 and 3 are the length with
    // the low byte first, and bytes 4 to 19 are the line sizes, two bytes each. The 20 is 4 + 2 *
    // 8, so it has to change with kLines.
    QByteArray data(20, '\0');
    data[0] = char(line - 1);
    data[2] = char(length & 0xFF);
    data[3] = char(length >> 8);
    for (int i = 0; i < CardRecord::kLines; ++i) {
        data[4 + 2 * i] = char(sizes[size_t(i)] & 0xFF);
        data[5 + 2 * i] = char(sizes[size_t(i)] >> 8);
    }
    const int code = tool.rdm.SetParameter(uid, rdm::PidLineTest, data.size(),
                                           reinterpret_cast<const unsigned char *>(data.constData()));
    if (code != rdm::ReplyAck)
        return fail(ExitNoAnswer, QStringLiteral("card %1 did not acknowledge the line test").arg(uidText(uid)));
    return ExitOk;
}

// A UID on the command line, in any form parseCardUid takes; anything else is said on stderr.
bool parseUidArgument(const QString &text, quint64 *uid)
{
    QString why;
    if (parseCardUid(text, uid, &why))
        return true;
    // The text is shortened to 40 characters for the message. The code usageError returns is
    // dropped, since callers return ExitUsage themselves when they get false.
    usageError(QStringLiteral("\"%1\" is not a card UID (%2); write it as %3")
                   .arg(text.left(40), why, uidFormsText()));
    return false;
}

// Both limits are included. The whole text has to be a decimal number, so "12x" and "0x10" are
// refused, and *value is left alone on failure.
bool parseInt(const QString &text, int min, int max, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("glintrow-card"));
    // Installed before the options are parsed, so that Qt messages from then on already take this
    // program's form.
    qInstallMessageHandler(messageFilter);

    QCommandLineParser parser;
    const QCommandLineOption lineOption(QStringLiteral("line"), QString(), QStringLiteral("LINE"),
                                        QStringLiteral("ftdi"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                          QStringLiteral("FILE"));
    const QCommandLineOption noWaitsOption(QStringLiteral("no-waits"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    const QCommandLineOption verboseOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")});
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({lineOption, outputOption, noWaitsOption, dryRunOption, verboseOption, helpOption});
    // parse() is used and not process(), which would print its own message and exit, so errors get
    // the form and the exit code of usageError.
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    // Handled before the command is looked at, so --help works alone as well as after an
    // unfinished command.
    if (parser.isSet(helpOption)) {
        printOut(QString::fromLatin1(kUsage));
        return ExitOk;
    }
    g_verbose = parser.isSet(verboseOption);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = args.first();
    // Number of positional arguments including the command itself: identify is 3 for the command,
    // the UID and on or off. For restore it is a minimum, because UIDs may follow the file.
    static const QHash<QString, int> arity = {
        {QStringLiteral("scan"), 1},         {QStringLiteral("identify"), 3},   {QStringLiteral("read-config"), 2},
        {QStringLiteral("write-config"), 3}, {QStringLiteral("flash-lists"), 3}, {QStringLiteral("send-csv"), 3},
        {QStringLiteral("send-image"), 4},   {QStringLiteral("line-test"), 4},  {QStringLiteral("history"), 2},
        {QStringLiteral("backup"), 2},       {QStringLiteral("restore"), 2},
    };
    if (!arity.contains(command))
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    const bool restore = command == QLatin1String("restore");
    // The message takes 1 off because the user does not count the command as an argument.
    if (restore ? args.size() < 2 : args.size() != arity.value(command))
        return usageError(QStringLiteral("%1 takes %2 argument(s)").arg(command).arg(arity.value(command) - 1));
    if (parser.isSet(outputOption) && command != QLatin1String("read-config"))
        return usageError(QStringLiteral("-o only goes with read-config"));
    if (parser.isSet(dryRunOption) && !restore)
        return usageError(QStringLiteral("--dry-run only goes with restore"));

    // From here to the opening of the line the arguments and files are checked, so a mistake in
    // them ends the program before the interface is touched.
    quint64 uid = 0;
    QList<quint64> restoreUids;
    QList<BackupEntry> backupEntries;
    // The UIDs start at index 2, after the command and the file. They are checked before the
    // backup is read, so a mistyped UID is reported first.
    if (restore) {
        for (int i = 2; i < args.size(); ++i) {
            quint64 u = 0;
            if (!parseUidArgument(args.at(i), &u))
                return ExitUsage;
            restoreUids << u;
        }
        const int code = readBackup(args.at(1), &backupEntries);
        if (code != ExitOk)
            return code;
    } else if (command != QLatin1String("scan") && command != QLatin1String("backup")) {
        if (!parseUidArgument(args.at(1), &uid))
            return ExitUsage;
    }
    bool identifyOn = false;
    int number = 0, line = 0, length = 0;
    if (command == QLatin1String("identify")) {
        if (args.at(2) != QLatin1String("on") && args.at(2) != QLatin1String("off"))
            return usageError(QStringLiteral("identify takes on or off"));
        identifyOn = args.at(2) == QLatin1String("on");
    } else if (command == QLatin1String("send-image")) {
        if (!parseInt(args.at(2), 1, 10, &number))
            return usageError(QStringLiteral("the image number must be 1 to 10"));
    } else if (command == QLatin1String("line-test")) {
        if (!parseInt(args.at(2), 1, CardRecord::kLines, &line))
            return usageError(QStringLiteral("the line must be 1 to 8"));
        if (!parseInt(args.at(3), 0, 0xFFFF, &length))
            return usageError(QStringLiteral("the length must be 0 to 65535"));
    }

    // Returns before --line is examined, so the history can be listed with no interface connected.
    if (command == QLatin1String("history"))
        return runHistory(uid); // the kept files only: no card, no line

    Input input;
    if (command == QLatin1String("write-config") || command == QLatin1String("flash-lists")
        || command == QLatin1String("send-csv") || command == QLatin1String("send-image")) {
        // In these four commands the file is the last argument, though its position differs: index
        // 2 for write-config, index 3 for send-image, which has the image number before it.
        const int code = readInput(command, args.last(), &input);
        if (code != ExitOk)
            return code;
    }

    const QString lineSetting = parser.value(lineOption);
    if (lineSetting != QLatin1String("ftdi") && !lineSetting.startsWith(QLatin1String("tcp:")))
        return usageError(QStringLiteral("--line takes ftdi or tcp:HOST:PORT"));
    // Declared outside the if and before the tool, so the replacement lasts until main returns and
    // still holds while the tool is being destroyed.
    std::unique_ptr<ScopedGlintrowSleep> noWaits;
    if (parser.isSet(noWaitsOption))
        noWaits = std::make_unique<ScopedGlintrowSleep>([](int) {});

    CardTool tool;
    QString error;
    if (!tool.open(lineSetting, &error)) {
        // A malformed virtual line address is a usage error; a missing interface is not.
        const bool badAddress = lineSetting.startsWith(QLatin1String("tcp:")) && error.contains(QLatin1String("refused"));
        return fail(badAddress ? ExitUsage : ExitNoAnswer, error);
    }

    if (command == QLatin1String("scan"))
        return runScan(tool);
    if (command == QLatin1String("identify")) {
        // Anything but an acknowledgement, a refusal included, is reported as no answer.
        if (tool.rdm.Identify(uid, identifyOn) != rdm::ReplyAck)
            return fail(ExitNoAnswer, QStringLiteral("card %1 does not answer").arg(uidText(uid)));
        return ExitOk;
    }
    if (command == QLatin1String("read-config"))
        return runReadConfig(tool, uid, parser.value(outputOption));
    if (command == QLatin1String("write-config"))
        return runWriteConfig(tool, uid, input, args.last());
    if (command == QLatin1String("backup"))
        return runBackup(tool, args.at(1));
    if (restore)
        return runRestore(tool, backupEntries, restoreUids, parser.isSet(dryRunOption));
    if (command == QLatin1String("flash-lists"))
        return runFlashLists(tool, uid, input);
    if (command == QLatin1String("send-csv"))
        return runSendCsv(tool, uid, input);
    if (command == QLatin1String("send-image"))
        return runSendImage(tool, uid, number, input);
    // line-test is what remains, since the arity table has turned unknown names away. A new
    // command therefore needs both an entry in that table and a branch above, or it would end up
    // here.
    return runLineTest(tool, uid, line, length);
}
