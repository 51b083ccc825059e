// glintrow-card: the card operations of the card page on the command line, over the same transport, scan and
// transfer code as the window.
#include "cardimages.h"
#include "cardrecord.h"
#include "cardscanner.h"
#include "cardtransfer.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "safefile.h"
#include "waits.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

enum ExitCode { ExitOk = 0, ExitNoAnswer = 1, ExitUsage = 2 };

constexpr int kResetWaitMs = 1500; // after a configuration write, before the reset
constexpr int kAfterTransferWaitMs = 1200;

const char kUsage[] =
    "Usage: glintrow-card [--line ftdi|tcp:HOST:PORT] [--no-waits] [--verbose] COMMAND ...\n"
    "\n"
    "Card operations over the USB DMX/RDM interface (or a virtual DMX line).\n"
    "\n"
    "Commands (UID: the card's 12 hexadecimal digits, as the scan prints them):\n"
    "  scan                        find the cards on the line; one line per card:\n"
    "                              UID model version address name\n"
    "  identify UID on|off         make the card show itself, or stop\n"
    "  read-config UID [-o FILE]   the card's configuration: its JSON text, or for the two oldest models\n"
    "                              the 92-byte record as {\"cardRecord\": {...}}; to stdout or to FILE\n"
    "  write-config UID FILE       write a configuration read by read-config (possibly edited; in a\n"
    "                              cardRecord the fields override recordHex) into the\n"
    "                              card, then reset it\n"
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
    "  -v, --verbose               print the protocol's debug lines on stderr\n"
    "  -h, --help                  this text\n"
    "\n"
    "Exit status: 0 success; 1 the interface cannot be opened, or the card does not answer or refuses the\n"
    "transfer; 2 usage error or unreadable input.\n";

bool g_verbose = false;

void messageFilter(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg && !g_verbose)
        return;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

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

void printOut(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// A page bar on stderr while a transfer runs, only on a terminal.
class TerminalProgress : public TransferProgress
{
public:
    TerminalProgress() : m_tty(::isatty(STDERR_FILENO) == 1) {}
    ~TerminalProgress() override
    {
        if (m_tty && m_drawn)
            std::fputc('\n', stderr);
    }
    void pageProgress(int done, int total) override
    {
        if (!m_tty || total <= 0)
            return;
        constexpr int width = 30;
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

QJsonObject recordToJson(const CardRecord &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("address"), r.address);
    o.insert(QStringLiteral("uid"), uidText(r.uid));
    o.insert(QStringLiteral("name"), r.nameText());
    o.insert(QStringLiteral("mode"), r.mode);
    o.insert(QStringLiteral("model"), r.model);
    o.insert(QStringLiteral("period"), r.period);
    o.insert(QStringLiteral("optionS"), r.optionS());
    o.insert(QStringLiteral("optionC"), r.optionC());
    o.insert(QStringLiteral("ledType"), r.ledType());
    o.insert(QStringLiteral("totalLeds"), r.totalLeds);
    o.insert(QStringLiteral("lines"), r.lines);
    o.insert(QStringLiteral("universe"), r.universe);
    QJsonArray sizes, offsets;
    for (int i = 0; i < CardRecord::kLines; ++i) {
        sizes.append(r.lineSizes[size_t(i)]);
        offsets.append(r.lineOffsets[size_t(i)]);
    }
    o.insert(QStringLiteral("lineSizes"), sizes);
    o.insert(QStringLiteral("lineOffsets"), offsets);
    o.insert(QStringLiteral("recordHex"), QString::fromLatin1(r.build().toHex()));
    return o;
}

// Applies the fields present in `o` over `r` (which holds "recordHex" or what the card last reported).
bool recordFromJson(const QJsonObject &o, CardRecord *r, QString *error)
{
    if (o.contains(QStringLiteral("recordHex"))) {
        const QByteArray bytes = QByteArray::fromHex(o.value(QStringLiteral("recordHex")).toString().toLatin1());
        if (!CardRecord::parse(bytes, r) || bytes.size() != CardRecord::kSize) {
            *error = QStringLiteral("\"recordHex\" must hold 92 bytes");
            return false;
        }
    }
    auto number = [&](const char *key, int max, auto setter) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        const double d = v.toDouble(-1);
        if (!v.isDouble() || d < 0 || d > max || d != double(int(d))) {
            *error = QStringLiteral("\"%1\" must be an integer from 0 to %2").arg(QLatin1String(key)).arg(max);
            return false;
        }
        setter(int(d));
        return true;
    };
    auto lineArray = [&](const char *key, std::array<quint16, CardRecord::kLines> &dest) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        const QJsonArray a = v.toArray();
        if (!v.isArray() || a.size() > CardRecord::kLines) {
            *error = QStringLiteral("\"%1\" must be an array of at most 8 integers").arg(QLatin1String(key));
            return false;
        }
        for (int i = 0; i < CardRecord::kLines; ++i) {
            const double d = i < a.size() ? a.at(i).toDouble(-1) : 0;
            if (d < 0 || d > 0xFFFF || d != double(int(d))) {
                *error = QStringLiteral("\"%1\" entries must be integers from 0 to 65535").arg(QLatin1String(key));
                return false;
            }
            dest[size_t(i)] = quint16(d);
        }
        return true;
    };
    if (o.contains(QStringLiteral("name")))
        r->setName(o.value(QStringLiteral("name")).toString());
    const bool ok = number("address", 0xFFFF, [&](int v) { r->address = quint16(v); })
                    && number("mode", 255, [&](int v) { r->mode = quint8(v); })
                    && number("model", 255, [&](int v) { r->model = quint8(v); })
                    && number("period", 255, [&](int v) { r->period = quint8(v); })
                    && number("ledType", 63, [&](int v) { r->setLedType(v); })
                    && number("totalLeds", 0xFFFF, [&](int v) { r->totalLeds = quint16(v); })
                    && number("lines", 255, [&](int v) { r->lines = quint8(v); })
                    && number("universe", 255, [&](int v) { r->universe = quint8(v); })
                    && lineArray("lineSizes", r->lineSizes) && lineArray("lineOffsets", r->lineOffsets);
    if (!ok)
        return false;
    if (o.contains(QStringLiteral("optionS")))
        r->setOptionS(o.value(QStringLiteral("optionS")).toBool());
    if (o.contains(QStringLiteral("optionC")))
        r->setOptionC(o.value(QStringLiteral("optionC")).toBool());
    return true;
}

class CardTool
{
public:
    qtRdm rdm;
    std::unique_ptr<DmxOutput> output;

    bool open(const QString &line, QString *error)
    {
        QString why;
        std::unique_ptr<FtdiPort> port = createFtdiPort(line, &why);
        if (!why.isEmpty()) {
            *error = why;
            return false;
        }
        output = std::make_unique<DmxOutput>(std::move(port), &rdm);
        if (!output->openDmxWidget()) {
            *error = QStringLiteral("cannot open the DMX interface (%1)").arg(line);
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

    // The card keeps its configuration as JSON (the scan's rule: identification model 7, 17 or 18 above 0.3.1.1).
    bool keepsJson(quint64 uid)
    {
        const QByteArray info = get(uid, rdm::PidDeviceInfo);
        if (info.size() < 10)
            return false;
        const quint32 version = (quint32(quint8(info[6])) << 24) | (quint8(info[7]) << 16) | (quint8(info[8]) << 8)
                                | quint8(info[9]);
        const QByteArray id = get(uid, rdm::PidIdentification);
        int model = 0;
        if (!parseIdentification(reinterpret_cast<const unsigned char *>(id.constData()), id.size(), &model))
            return false;
        return (model == 7 || model == 17 || model == 18) && version > CardScanner::kJsonMinVersion;
    }

    int transfer(quint64 uid, const QByteArray &data, int type, int index)
    {
        TerminalProgress progress;
        const TransferResult result = writeToCard(rdm, uid, data, type, index, &progress);
        switch (result) {
        case TransferResult::Ok:
            return ExitOk;
        case TransferResult::TooLarge:
            return ExitUsage;
        case TransferResult::NoAnswer:
            break;
        }
        return ExitNoAnswer;
    }

    void reset(quint64 uid)
    {
        rdm.SetParameter(uid, rdm::PidResetDevice, 0, nullptr);
    }
};

int transferFailure(int code, quint64 uid, const QString &what)
{
    if (code == ExitUsage)
        return fail(code, QStringLiteral("%1 is larger than one transfer carries (65535 bytes)").arg(what));
    return fail(code, QStringLiteral("card %1 did not acknowledge the transfer; nothing was written").arg(uidText(uid)));
}

int runScan(CardTool &tool)
{
    CardScanner scanner(tool.rdm);
    scanner.start({});
    int found = 0;
    for (int steps = 0; scanner.running() && steps < 100000; ++steps) {
        const CardScanStep s = scanner.step();
        if (s.action == CardScanStep::AddRow) {
            const CardRow &c = s.content;
            auto cell = [](bool has, const QString &text) { return has && !text.isEmpty() ? text : QStringLiteral("-"); };
            QString text = QStringLiteral("%1 %2 %3 %4")
                               .arg(uidText(c.uid), cell(c.has(CardRow::Model), c.modelText),
                                    cell(c.has(CardRow::Version), c.versionText),
                                    cell(c.has(CardRow::Address), c.addressText));
            if (c.has(CardRow::Name) && !c.name.isEmpty())
                text += QLatin1Char(' ') + c.name;
            printOut(text + QLatin1Char('\n'));
            ++found;
        }
        if (s.end == CardScanStep::GaveUp)
            std::fprintf(stderr, "glintrow-card: answers kept colliding; some cards may be missing\n");
    }
    if (found == 0)
        std::fprintf(stderr, "glintrow-card: no card found\n");
    return ExitOk;
}

int runReadConfig(CardTool &tool, quint64 uid, const QString &outputPath)
{
    QByteArray text;
    CardRecord record;
    if (tool.keepsJson(uid)) {
        const CardJsonRead read = readCardJsonConfig(tool.rdm, uid);
        if (read.size == 0)
            return fail(ExitNoAnswer, QStringLiteral("card %1 returned no configuration").arg(uidText(uid)));
        text = read.text;
        if (!text.endsWith('\n'))
            text += '\n';
    } else if (tool.readRecord(uid, &record)) {
        QJsonObject o;
        o.insert(QStringLiteral("cardRecord"), recordToJson(record));
        text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else {
        // Neither identified as a JSON card nor holding a record: try the stored configuration anyway.
        const CardJsonRead read = readCardJsonConfig(tool.rdm, uid);
        if (read.size == 0)
            return fail(ExitNoAnswer, QStringLiteral("card %1 does not answer").arg(uidText(uid)));
        text = read.text + '\n';
    }
    if (outputPath.isEmpty()) {
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fflush(stdout);
        return ExitOk;
    }
    QString error;
    if (!safefile::writeAtomically(outputPath, text, &error))
        return fail(ExitUsage, QStringLiteral("cannot write %1: %2").arg(outputPath, error));
    return ExitOk;
}

// What a command sends, read and checked before the line is opened, so bad input never reaches a card.
struct Input
{
    QByteArray data;          // the transfer's bytes (list, CSV and card images, JSON configuration text)
    QJsonObject recordFields; // write-config of a {"cardRecord": {...}} file
    bool isRecord = false;
    int lines = 0;
};

int readInput(const QString &command, const QString &path, Input *input)
{
    QString error;
    if (command == QLatin1String("send-image")) {
        if (!safefile::isReadableRegularFile(path, &error))
            return fail(ExitUsage, QStringLiteral("cannot read %1: %2").arg(path, error));
        QImage picture;
        if (!picture.load(path))
            return fail(ExitUsage, QStringLiteral("Cannot load %1.").arg(path));
        const cardimages::BuildResult image = cardimages::buildCardImage(picture);
        if (!image.ok())
            return fail(ExitUsage, QStringLiteral("%1: %2").arg(path, image.error));
        input->data = image.data;
        return ExitOk;
    }

    QByteArray content;
    if (!safefile::readRegularFile(path, &content, &error))
        return fail(ExitUsage, QStringLiteral("cannot read %1: %2").arg(path, error));
    if (command == QLatin1String("send-csv")) {
        const cardimages::BuildResult image = cardimages::buildCsvListImage(content);
        if (!image.ok())
            return fail(ExitUsage, image.errorLine > 0
                                       ? QStringLiteral("%1:%2: %3").arg(path).arg(image.errorLine).arg(image.error)
                                       : QStringLiteral("%1: %2").arg(path, image.error));
        input->data = image.data;
        input->lines = image.lines;
        return ExitOk;
    }

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    if (!doc.isObject())
        return fail(ExitUsage, QStringLiteral("%1 is not a JSON object (%2)").arg(path, parseError.errorString()));
    const QJsonObject root = doc.object();
    if (command == QLatin1String("flash-lists")) {
        const QJsonValue lists = root.value(QStringLiteral("listes"));
        if (!lists.isArray())
            return fail(ExitUsage, QStringLiteral("%1 is not a show file (no \"listes\")").arg(path));
        const cardimages::BuildResult image = cardimages::buildListImage(lists.toArray());
        if (!image.ok())
            return fail(ExitUsage, QStringLiteral("%1: %2").arg(path, image.error));
        input->data = image.data;
        input->lines = image.lines;
        return ExitOk;
    }

    // write-config
    if (root.value(QStringLiteral("cardRecord")).isObject()) {
        input->isRecord = true;
        input->recordFields = root.value(QStringLiteral("cardRecord")).toObject();
        CardRecord check;
        if (!recordFromJson(input->recordFields, &check, &error))
            return fail(ExitUsage, QStringLiteral("%1: %2").arg(path, error));
    } else {
        input->data = QJsonDocument(root).toJson(QJsonDocument::Compact);
    }
    if (input->data.size() > cardtransfer::kMaxSize)
        return fail(ExitUsage, QStringLiteral("%1 is larger than one transfer carries (65535 bytes)").arg(path));
    return ExitOk;
}

int runWriteConfig(CardTool &tool, quint64 uid, Input input)
{
    if (input.isRecord) {
        CardRecord record;
        tool.readRecord(uid, &record); // what the file does not set stays as the card has it
        QString error;
        recordFromJson(input.recordFields, &record, &error); // checked before the line opened
        record.uid = uid;
        input.data = record.build();
    }
    const int code = tool.transfer(uid, input.data, cardtransfer::kTypeConfig, 0);
    if (code != ExitOk)
        return transferFailure(code, uid, QStringLiteral("the configuration"));
    glintrowSleepMs(kResetWaitMs);
    tool.reset(uid);
    return ExitOk;
}

int runFlashLists(CardTool &tool, quint64 uid, const Input &input)
{
    const unsigned char powerState = 2;
    tool.rdm.SetParameter(uid, rdm::PidPowerState, 1, &powerState);
    const int code = tool.transfer(uid, input.data, cardtransfer::kTypeLists, 0);
    if (code != ExitOk)
        return transferFailure(code, uid, QStringLiteral("the list image"));
    glintrowSleepMs(kAfterTransferWaitMs);
    std::fprintf(stderr, "%d lines written\n", input.lines);
    return ExitOk;
}

int runSendCsv(CardTool &tool, quint64 uid, const Input &input)
{
    const int code = tool.transfer(uid, input.data, cardtransfer::kTypeLists, 0);
    if (code != ExitOk)
        return transferFailure(code, uid, QStringLiteral("the CSV image"));
    glintrowSleepMs(kAfterTransferWaitMs);
    tool.reset(uid);
    std::fprintf(stderr, "%d lines written\n", input.lines);
    return ExitOk;
}

int runSendImage(CardTool &tool, quint64 uid, int number, const Input &input)
{
    const int code = tool.transfer(uid, input.data, cardtransfer::kTypeLists, number);
    glintrowSleepMs(kAfterTransferWaitMs);
    tool.reset(uid); // also after a refused transfer: the card restarts from what it had
    if (code != ExitOk)
        return transferFailure(code, uid, QStringLiteral("the picture"));
    return ExitOk;
}

int runLineTest(CardTool &tool, quint64 uid, int line, int length)
{
    // The card takes every line's size with the test; the tested line's is the length under test.
    std::array<int, CardRecord::kLines> sizes{};
    CardRecord record;
    if (tool.keepsJson(uid)) {
        const CardJsonRead read = readCardJsonConfig(tool.rdm, uid);
        const QJsonArray a = read.config.value(QStringLiteral("lineSizes")).toArray();
        for (int i = 0; i < CardRecord::kLines && i < a.size(); ++i)
            sizes[size_t(i)] = std::clamp(a.at(i).toInt(), 0, 0xFFFF);
    } else if (tool.readRecord(uid, &record)) {
        for (int i = 0; i < CardRecord::kLines; ++i)
            sizes[size_t(i)] = record.lineSizes[size_t(i)];
    }
    sizes[size_t(line - 1)] = length;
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
    qInstallMessageHandler(messageFilter);

    QCommandLineParser parser;
    const QCommandLineOption lineOption(QStringLiteral("line"), QString(), QStringLiteral("LINE"),
                                        QStringLiteral("ftdi"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                          QStringLiteral("FILE"));
    const QCommandLineOption noWaitsOption(QStringLiteral("no-waits"));
    const QCommandLineOption verboseOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")});
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({lineOption, outputOption, noWaitsOption, verboseOption, helpOption});
    if (!parser.parse(app.arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        printOut(QString::fromLatin1(kUsage));
        return ExitOk;
    }
    g_verbose = parser.isSet(verboseOption);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = args.first();
    static const QHash<QString, int> arity = {
        {QStringLiteral("scan"), 1},         {QStringLiteral("identify"), 3},   {QStringLiteral("read-config"), 2},
        {QStringLiteral("write-config"), 3}, {QStringLiteral("flash-lists"), 3}, {QStringLiteral("send-csv"), 3},
        {QStringLiteral("send-image"), 4},   {QStringLiteral("line-test"), 4},
    };
    if (!arity.contains(command))
        return usageError(QStringLiteral("unknown command \"%1\"").arg(command));
    if (args.size() != arity.value(command))
        return usageError(QStringLiteral("%1 takes %2 argument(s)").arg(command).arg(arity.value(command) - 1));
    if (parser.isSet(outputOption) && command != QLatin1String("read-config"))
        return usageError(QStringLiteral("-o only goes with read-config"));

    quint64 uid = 0;
    if (command != QLatin1String("scan")) {
        const QString uidArg = args.at(1);
        if (uidArg.size() != 12 || !parseUidText(uidArg, &uid) || uid == 0 || uid >= rdm::kBroadcastUid)
            return usageError(QStringLiteral("\"%1\" is not a card UID (12 hexadecimal digits)").arg(uidArg));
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

    Input input;
    if (command == QLatin1String("write-config") || command == QLatin1String("flash-lists")
        || command == QLatin1String("send-csv") || command == QLatin1String("send-image")) {
        const int code = readInput(command, args.last(), &input);
        if (code != ExitOk)
            return code;
    }

    const QString lineSetting = parser.value(lineOption);
    if (lineSetting != QLatin1String("ftdi") && !lineSetting.startsWith(QLatin1String("tcp:")))
        return usageError(QStringLiteral("--line takes ftdi or tcp:HOST:PORT"));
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
        if (tool.rdm.Identify(uid, identifyOn) != rdm::ReplyAck)
            return fail(ExitNoAnswer, QStringLiteral("card %1 does not answer").arg(uidText(uid)));
        return ExitOk;
    }
    if (command == QLatin1String("read-config"))
        return runReadConfig(tool, uid, parser.value(outputOption));
    if (command == QLatin1String("write-config"))
        return runWriteConfig(tool, uid, input);
    if (command == QLatin1String("flash-lists"))
        return runFlashLists(tool, uid, input);
    if (command == QLatin1String("send-csv"))
        return runSendCsv(tool, uid, input);
    if (command == QLatin1String("send-image"))
        return runSendImage(tool, uid, number, input);
    return runLineTest(tool, uid, line, length);
}
