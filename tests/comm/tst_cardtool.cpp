// glintrow-card end to end against the glintrow-cardsim program: what each command stores in the virtual cards,
// round trips through the stored files, refused transfers, usage errors, and the simulator's --control commands.
#include "cardimages.h"
#include "cardrecord.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kBinary = QStringLiteral("7a7000000010");
const QString kJson = QStringLiteral("7a70c0ffee01");
const QString kRefusing = QStringLiteral("7a7000000099");

const QByteArray kCards = R"({"cards":[
  {"uid":"7a7000000010","model":2,"version":"0.3.0.9","label":"Scene","address":1,
   "record":{"name":"Scene gauche","mode":0,"period":20,"options":1,"lineLeds":[120,120,60],"lineOffsets":[0,0,10]}},
  {"uid":"7a70c0ffee01","model":17,"version":"0.3.1.2","label":"Arche","address":33,
   "config":{"nomCarte":"Arche","DMXaddr":33,"modele":3,"masterMode":0,"lineSizes":[300,300]}},
  {"uid":"7a7000000099","model":2,"version":"0.3.0.9","label":"Lock","acceptTransfers":false}
]})";

struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// One glintrow-cardsim with its store, in a fresh folder.
struct Sim
{
    QTemporaryDir dir;
    QProcess process;
    QString port;

    bool start()
    {
        if (!dir.isValid())
            return false;
        QFile cards(dir.filePath(QStringLiteral("cards.json")));
        if (!cards.open(QIODevice::WriteOnly) || cards.write(kCards) != kCards.size())
            return false;
        cards.close();
        process.setProgram(QStringLiteral(GLINTROW_BIN_DIR "/glintrow-cardsim"));
        process.setArguments({"--listen", "127.0.0.1:0", "--cards", cards.fileName(), "--store", store(), "--control"});
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        QByteArray banner;
        for (int i = 0; i < 100 && !banner.contains('\n'); ++i) {
            process.waitForReadyRead(100);
            banner += process.readAllStandardOutput();
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)")).match(banner);
        port = m.captured(1);
        return m.hasMatch();
    }
    ~Sim()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    QString store() const { return dir.filePath(QStringLiteral("store")); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray stored(const QString &uid, const QString &suffix) const
    {
        QFile f(QDir(store()).filePath(uid + QLatin1Char('_') + suffix));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool hasStored(const QString &uid, const QString &suffix) const
    {
        return QFile::exists(QDir(store()).filePath(uid + QLatin1Char('_') + suffix));
    }
    QJsonObject state(const QString &uid) const { return QJsonDocument::fromJson(stored(uid, "state.json")).object(); }

    void write(const QString &name, const QByteArray &content) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }

    Run tool(const QStringList &args, bool withLine = true) const
    {
        QProcess p;
        p.setProgram(QStringLiteral(GLINTROW_BIN_DIR "/glintrow-card"));
        QStringList all;
        if (withLine)
            all << "--line" << QStringLiteral("tcp:127.0.0.1:") + port << "--no-waits";
        p.setArguments(all + args);
        p.start();
        Run r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    // A --control command and its answer line.
    QByteArray control(const QByteArray &command)
    {
        process.readAllStandardOutput();
        process.write(command + '\n');
        process.waitForBytesWritten(5000);
        QByteArray answer;
        for (int i = 0; i < 100 && !answer.contains('\n'); ++i) {
            process.waitForReadyRead(100);
            answer += process.readAllStandardOutput();
        }
        return answer.trimmed();
    }
};

QJsonArray showLists()
{
    QJsonArray lists;
    for (int l = 0; l < 2; ++l) {
        QJsonArray memories;
        for (int m = 0; m < 3 - l; ++m) {
            QJsonArray dmx;
            for (int c = 0; c < 16; ++c)
                dmx.append((l * 50 + m * 16 + c) % 256);
            memories.append(QJsonObject{{"Nom", QStringLiteral("m%1").arg(m)}, {"Tps", "2:05"}, {"DMX", dmx}});
        }
        lists.append(QJsonObject{{"Liste", QStringLiteral("liste %1").arg(l + 1)}, {"Memoires", memories}});
    }
    return lists;
}

} // namespace

class TestCardTool : public QObject
{
    Q_OBJECT
private slots:
    void help();
    void scan();
    void flashLists();
    void jsonConfigRoundTrip();
    void recordRoundTrip();
    void sendImage();
    void sendCsv();
    void lineTest();
    void identifyAndControl();
    void refusedOrAbsent_data();
    void refusedOrAbsent();
    void usageErrors_data();
    void usageErrors();
    void outputFileLeftAloneOnFailure();
};

void TestCardTool::help()
{
    Sim sim;
    const Run r = sim.tool({"--help"}, false);
    QCOMPARE(r.code, 0);
    for (const char *command : {"scan", "identify", "read-config", "write-config", "flash-lists", "send-csv",
                                "send-image", "line-test", "--line", "Exit status"})
        QVERIFY2(r.out.contains(command), command);
}

void TestCardTool::scan()
{
    Sim sim;
    QVERIFY(sim.start());
    const Run r = sim.tool({"scan"});
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.contains("7a7000000010 2 0.3.0.9 1 Scene gauche"));
    QVERIFY(lines.contains("7a70c0ffee01 3 0.3.1.2 33 Arche")); // filled from its JSON configuration
    QVERIFY(lines.contains("7a7000000099 2 0.3.0.9 1 Lock"));
}

void TestCardTool::flashLists()
{
    Sim sim;
    QVERIFY(sim.start());
    const QJsonObject show{{"DMX2Kalto_V", "V0.3"}, {"listes", showLists()}};
    sim.write("show.qzr", QJsonDocument(show).toJson(QJsonDocument::Compact));
    const Run r = sim.tool({"flash-lists", kBinary, sim.path("show.qzr")});
    QCOMPARE(r.code, 0);
    const QByteArray stored = sim.stored(kBinary, "t1_i0.bin");
    QCOMPARE(stored.size(), 104);
    QCOMPARE(stored, cardimages::buildListImage(showLists()).data);
    QCOMPARE(stored.mid(4 + 2, 2), QByteArray("\x02\x05"));
    QCOMPARE(sim.state(kBinary).value("powerState").toInt(), 2);
}

void TestCardTool::jsonConfigRoundTrip()
{
    Sim sim;
    QVERIFY(sim.start());
    const QByteArray config = R"({"DMXaddr":65,"lineSizes":[10,20],"modele":3,"nomCarte":"Neuve"})";
    sim.write("config.json", "{\n  \"nomCarte\": \"Neuve\", \"DMXaddr\": 65, \"modele\": 3, \"lineSizes\": [10, 20]\n}\n");
    QCOMPARE(sim.tool({"write-config", kJson, sim.path("config.json")}).code, 0);
    QCOMPARE(sim.stored(kJson, "t0_i0.bin"), config); // compact text, no terminator
    QCOMPARE(sim.state(kJson).value("resetCount").toInt(), 1);

    const Run read = sim.tool({"read-config", kJson, "-o", sim.path("back.json")});
    QCOMPARE(read.code, 0);
    QFile back(sim.path("back.json"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), config + '\n');
    // Without -o the text goes to stdout.
    QCOMPARE(sim.tool({"read-config", kJson}).out, config + '\n');
}

void TestCardTool::recordRoundTrip()
{
    Sim sim;
    QVERIFY(sim.start());
    const Run read = sim.tool({"read-config", kBinary, "-o", sim.path("record.json")});
    QCOMPARE(read.code, 0);
    QFile file(sim.path("record.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject record = root.value("cardRecord").toObject();
    QCOMPARE(record.value("name").toString(), QStringLiteral("Scene gauche"));
    QCOMPARE(record.value("lineOffsets").toArray().at(2).toInt(), 10);
    QCOMPARE(record.value("optionS").toBool(), true);

    record.insert("name", QStringLiteral("Scène renommée"));
    record.insert("address", 40);
    record.insert("lineSizes", QJsonArray{7, 8});
    root.insert("cardRecord", record);
    sim.write("edited.json", QJsonDocument(root).toJson());
    QCOMPARE(sim.tool({"write-config", kBinary, sim.path("edited.json")}).code, 0);

    const QByteArray stored = sim.stored(kBinary, "t0_i0.bin");
    QCOMPARE(stored.size(), 92);
    CardRecord r;
    QVERIFY(CardRecord::parse(stored, &r));
    QCOMPARE(r.nameText(), QStringLiteral("Scène renommée"));
    QCOMPARE(r.name, QByteArray("Sc\xe8ne renomm\xe9" "e"));
    QCOMPARE(r.address, quint16(40));
    QCOMPARE(r.uid, 0x7A7000000010ULL);
    QCOMPARE(r.lineSizes[0], quint16(7));
    QCOMPARE(r.lineSizes[2], quint16(0));
    QCOMPARE(r.lineOffsets[2], quint16(10)); // not in the edit: kept from recordHex
    QCOMPARE(r.period, quint8(20));
    QCOMPARE(sim.state(kBinary).value("resetCount").toInt(), 1);

    const Run again = sim.tool({"read-config", kBinary});
    QCOMPARE(again.code, 0);
    const QJsonObject reread = QJsonDocument::fromJson(again.out).object().value("cardRecord").toObject();
    QCOMPARE(reread.value("name").toString(), QStringLiteral("Scène renommée"));
    QCOMPARE(reread.value("address").toInt(), 40);
}

void TestCardTool::sendImage()
{
    Sim sim;
    QVERIFY(sim.start());
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 255, 255));
    QVERIFY(picture.save(sim.path("pic.png")));
    QCOMPARE(sim.tool({"send-image", kBinary, "3", sim.path("pic.png")}).code, 0);
    QCOMPARE(sim.stored(kBinary, "t1_i3.bin").toHex(' '),
             QByteArray("10 10 10 ff 10 00 00 ff ff ff 00 00 ff 00 00 ff"));
    QCOMPARE(sim.state(kBinary).value("resetCount").toInt(), 1);

    QImage big(30, 30, QImage::Format_RGB32);
    big.fill(Qt::white);
    QVERIFY(big.save(sim.path("big.png")));
    const Run refused = sim.tool({"send-image", kBinary, "4", sim.path("big.png")});
    QCOMPARE(refused.code, 2);
    QVERIFY(refused.err.contains("803"));
    QVERIFY(!sim.hasStored(kBinary, "t1_i4.bin"));
}

void TestCardTool::sendCsv()
{
    Sim sim;
    QVERIFY(sim.start());
    sim.write("lines.csv", "1;2;3\n4;5;6\n");
    QCOMPARE(sim.tool({"send-csv", kBinary, sim.path("lines.csv")}).code, 0);
    QCOMPARE(sim.stored(kBinary, "t1_i0.bin").toHex(' '), QByteArray("03 00 00 00 01 02 03 04 05 06"));
    QCOMPARE(sim.state(kBinary).value("resetCount").toInt(), 1);

    sim.write("bad.csv", "1;2\n3;4\n5;6;7\n");
    const Run bad = sim.tool({"send-csv", kJson, sim.path("bad.csv")});
    QCOMPARE(bad.code, 2);
    QVERIFY(bad.err.contains("Err taille de lignes"));
    QVERIFY(bad.err.contains(":3:"));
    QVERIFY(!sim.hasStored(kJson, "t1_i0.bin"));
}

void TestCardTool::lineTest()
{
    Sim sim;
    QVERIFY(sim.start());
    QCOMPARE(sim.tool({"line-test", kBinary, "2", "77"}).code, 0);
    // Line index 1, 0, length 77, then the card's sizes with line 2 at the tested length.
    QCOMPARE(sim.stored(kBinary, "linetest.bin").toHex(' '),
             QByteArray("01 00 4d 00 78 00 4d 00 3c 00 00 00 00 00 00 00 00 00 00 00"));
    QCOMPARE(sim.tool({"line-test", kJson, "8", "300"}).code, 0);
    QCOMPARE(sim.stored(kJson, "linetest.bin").toHex(' '),
             QByteArray("07 00 2c 01 2c 01 2c 01 00 00 00 00 00 00 00 00 00 00 2c 01"));
}

void TestCardTool::identifyAndControl()
{
    Sim sim;
    QVERIFY(sim.start());
    QCOMPARE(sim.tool({"identify", kJson, "on"}).code, 0);
    QCOMPARE(sim.state(kJson).value("identify").toBool(), true);

    QCOMPARE(sim.control("silence 7a70c0ffee01"), QByteArray("ok silence 7a70c0ffee01"));
    const Run gone = sim.tool({"identify", kJson, "off"});
    QCOMPARE(gone.code, 1);
    QCOMPARE(gone.err.count('\n'), 1);
    QVERIFY(!sim.tool({"scan"}).out.contains(kJson.toLatin1()));

    QCOMPARE(sim.control("answer 7a70c0ffee01"), QByteArray("ok answer 7a70c0ffee01"));
    QCOMPARE(sim.tool({"identify", kJson, "off"}).code, 0);
    QCOMPARE(sim.state(kJson).value("identify").toBool(), false);
    QVERIFY(sim.control("remove 000000000042").startsWith("error:"));
}

void TestCardTool::refusedOrAbsent_data()
{
    QTest::addColumn<QString>("uid");
    QTest::newRow("card refuses the init") << kRefusing;
    QTest::newRow("no such card") << "000000000042";
}

void TestCardTool::refusedOrAbsent()
{
    QFETCH(QString, uid);
    Sim sim;
    QVERIFY(sim.start());
    sim.write("config.json", R"({"nomCarte":"x"})");
    sim.write("show.qzr", QJsonDocument(QJsonObject{{"listes", showLists()}}).toJson());
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(sim.path("pic.png")));
    const QList<QStringList> commands{{"write-config", uid, sim.path("config.json")},
                                      {"flash-lists", uid, sim.path("show.qzr")},
                                      {"send-image", uid, "1", sim.path("pic.png")}};
    for (const QStringList &command : commands) {
        const Run r = sim.tool(command);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.startsWith("glintrow-card: "), r.err.constData());
    }
    QDir store(sim.store());
    QCOMPARE(store.entryList({uid + "_t*"}, QDir::Files), QStringList());
}

void TestCardTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList() << QByteArray("no command");
    QTest::newRow("unknown command") << QStringList{"flash"} << QByteArray("unknown command");
    QTest::newRow("missing argument") << QStringList{"read-config"} << QByteArray("argument");
    QTest::newRow("UID too short") << QStringList{"identify", "7a70", "on"} << QByteArray("UID");
    QTest::newRow("UID not hex") << QStringList{"identify", "7a70c0ffeexx", "on"} << QByteArray("UID");
    QTest::newRow("broadcast UID") << QStringList{"identify", "ffffffffffff", "on"} << QByteArray("UID");
    QTest::newRow("identify maybe") << QStringList{"identify", kJson, "maybe"} << QByteArray("on or off");
    QTest::newRow("image 11") << QStringList{"send-image", kJson, "11", "x.png"} << QByteArray("1 to 10");
    QTest::newRow("line 9") << QStringList{"line-test", kJson, "9", "10"} << QByteArray("1 to 8");
    QTest::newRow("length 70000") << QStringList{"line-test", kJson, "1", "70000"} << QByteArray("65535");
    QTest::newRow("-o elsewhere") << QStringList{"scan", "-o", "x"} << QByteArray("-o");
    QTest::newRow("unknown option") << QStringList{"--bogus", "scan"} << QByteArray("bogus");
    QTest::newRow("missing show file") << QStringList{"flash-lists", kJson, "/nonexistent/show.qzr"}
                                       << QByteArray("cannot read");
    QTest::newRow("show file is a folder") << QStringList{"flash-lists", kJson, "/"} << QByteArray("cannot read");
    QTest::newRow("not a picture") << QStringList{"send-image", kJson, "1", "CARDS"} << QByteArray("Cannot load");
    QTest::newRow("not a show") << QStringList{"flash-lists", kJson, "CARDS"} << QByteArray("not a show file");
    QTest::newRow("bad line") << QStringList{"--line", "serial", "scan"} << QByteArray("--line");
    QTest::newRow("line not on loopback") << QStringList{"--line", "tcp:192.0.2.1:7300", "scan"}
                                          << QByteArray("loopback");
}

void TestCardTool::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    Sim sim;
    QVERIFY(sim.start());
    args.replaceInStrings("CARDS", sim.path("cards.json"));
    const bool ownLine = args.contains("--line");
    const Run r = sim.tool(args, !ownLine);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.startsWith("glintrow-card: "), r.err.constData());
    QVERIFY2(r.err.contains(message), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QDir(sim.store()).exists() || QDir(sim.store()).entryList({"*.bin"}, QDir::Files).isEmpty());
}

void TestCardTool::outputFileLeftAloneOnFailure()
{
    Sim sim;
    QVERIFY(sim.start());
    sim.write("keep.json", "old content");
    // The card does not answer: nothing is written.
    QCOMPARE(sim.tool({"read-config", "000000000042", "-o", sim.path("keep.json")}).code, 1);
    // The output cannot be written (a folder): error, and no stray file beside it.
    QVERIFY(QDir(sim.dir.path()).mkdir("folder"));
    const Run r = sim.tool({"read-config", kJson, "-o", sim.path("folder")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains("cannot write"));
    QFile keep(sim.path("keep.json"));
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("old content"));
}

QTEST_GUILESS_MAIN(TestCardTool)
#include "tst_cardtool.moc"
