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
#include <QElapsedTimer>
#include <QTcpSocket>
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

    bool start(const QByteArray &cardsFile = kCards)
    {
        if (!dir.isValid())
            return false;
        QFile cards(dir.filePath(QStringLiteral("cards.json")));
        if (!cards.open(QIODevice::WriteOnly) || cards.write(cardsFile) != cardsFile.size())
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
        p.setWorkingDirectory(dir.path()); // the card history goes to cards/ there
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

// Cards of every model, each holding its configuration in the form its model keeps. The JSON texts are not in the
// order or spacing Qt would write them, so a round trip that re-serialises would show.
QJsonObject modelCard(const char *uid, int model, const char *version)
{
    return QJsonObject{{"uid", uid}, {"model", model}, {"version", version}};
}

QJsonObject withConfig(QJsonObject card, const char *config)
{
    card.insert("config", QString::fromUtf8(config));
    return card;
}

QByteArray allModels()
{
    QJsonObject one = modelCard("7a7000000001", 1, "0.3.0.9");
    one.insert("label", "Un");
    one.insert("address", 9);
    one.insert("record", QJsonObject{{"name", "Un"}, {"mode", 0}, {"period", 20}, {"options", 5},
                                     {"lineLeds", QJsonArray{100, 50}}, {"lineOffsets", QJsonArray{0, 3}}});
    QJsonObject two = modelCard("7a7000000002", 2, "0.3.1.4");
    // Consistent totals, a period, LED type, universe and bytes 8, 9, 86..91 that no editor shows.
    two.insert("recordHex", "11007a70000000025a0144657578000000000000000000000000000000000000000000000000000000000000"
                            "000002021e0e1c0007020100020003000400050006000700000000000000090000000000000000000000"
                            "deadbeef0102");
    QJsonObject cut = modelCard("7a7000000077", 2, "0.3.0.9");
    cut.insert("pagesBeforeSilence", 2);
    QJsonObject shortPages = withConfig(modelCard("7a7000000078", 4, "0.3.2.2"),
                                        "{\"nomCarte\":\"Longue\",\"modele\":4,\"lineSizes\":[1,2,3,4,5,6,7,8],"
                                        "\"col253\":[1,2,3,4],\"col254\":[5,6,7,8]}");
    shortPages.insert("readPageSize", 64);
    shortPages.insert("pagesBeforeSilence", 1);
    QJsonObject leaving = withConfig(modelCard("7a7000000080", 4, "0.3.2.2"), "{\"nomCarte\":\"Partira\",\"modele\":4}");
    leaving.insert("pagesBeforeSilence", 2);
    const QJsonArray cards{
        one,
        two,
        withConfig(modelCard("7a7000000003", 3, "0.3.2.2"), "{\"nomCarte\":\"Trois\",\"modele\":3,\"DMXaddr\":1,\"lineSizes\":[10,20]}"),
        withConfig(modelCard("7a7000000004", 4, "0.3.2.2"),
                   "{\"nomCarte\":\"Tessa\",\"DMXaddr\":65,\"modele\":4,\"lineSizes\":[80,60],\"masterMode\":0}"),
        withConfig(modelCard("7a7000000017", 17, "0.3.1.2"), "{\"modele\":3,  \"nomCarte\":\"Arche\"}"),
        withConfig(modelCard("7a7000000021", 21, "0.3.2.5"),
                   "{\"nomCarte\":\"Ambrel\",\"modele\":21,\"outMode\":1,\"lineSizes\":[50]}"),
        withConfig(modelCard("7a7000000030", 30, "0.4.0.0"),
                   "{\"nomCarte\":\"Calc\",\"modele\":30,\"ipAddr\":\"10.0.0.2\","
                   "\"outLines\":[{\"qzrLines\":[1,2],\"invert\":0}]}"),
        cut,
        shortPages,
        withConfig(modelCard("7a7000000079", 4, "0.3.2.2"), "{\"nomCarte\":\"Abim"),
        leaving,
    };
    return QJsonDocument(QJsonObject{{"cards", cards}}).toJson();
}

const QByteArray kAllModels = allModels();

// What the simulator holds for a card's configuration: the JSON text, or the record from GET 0x8005 as a
// glintrow-card file carries it.
QByteArray heldConfiguration(const QJsonObject &cardsRoot, const QString &uid)
{
    for (const QJsonValue &v : cardsRoot.value("cards").toArray()) {
        const QJsonObject card = v.toObject();
        if (card.value("uid").toString() == uid)
            return card.value("config").toString().toUtf8();
    }
    return QByteArray();
}

QJsonArray bigShow(int memories)
{
    QJsonArray lists;
    QJsonArray mems;
    for (int m = 0; m < memories; ++m) {
        QJsonArray dmx;
        for (int c = 0; c < 16; ++c)
            dmx.append((m + c) % 256);
        mems.append(QJsonObject{{"Nom", QStringLiteral("m%1").arg(m)}, {"Tps", "0:10"}, {"DMX", dmx}});
    }
    lists.append(QJsonObject{{"Liste", "une"}, {"Memoires", mems}});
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
    void configRoundTripLeavesCard_data();
    void configRoundTripLeavesCard();
    void fileOfTheOtherForm_data();
    void fileOfTheOtherForm();
    void transferCutMidway_data();
    void transferCutMidway();
    void readConfigCutOrGarbled_data();
    void readConfigCutOrGarbled();
    void historyKeepsWhatWasReplaced();
    void backupAndRestore();
    void lineInUse();
    void hostileInputRefusedEarly();
    void refusalsInEnglish_data();
    void refusalsInEnglish();
    void uidForms_data();
    void uidForms();
    void refusedUids_data();
    void refusedUids();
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
    QCOMPARE(record.value("nomCarte").toString(), QStringLiteral("Scene gauche"));
    QCOMPARE(record.value("startOffset").toArray().at(2).toInt(), 10);
    QCOMPARE(record.value("montage").toInt(), 1);
    QCOMPARE(record.value("totalLeds").toInt(), 300);

    record.insert("nomCarte", QStringLiteral("Scène renommée"));
    record.insert("DMXaddr", 40);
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
    // Totals follow the edited sizes, not the file's old "totalLeds".
    QCOMPARE(r.totalLeds, quint16(15));
    QCOMPARE(r.lines, quint8(2));
    QCOMPARE(sim.state(kBinary).value("resetCount").toInt(), 1);

    const Run again = sim.tool({"read-config", kBinary});
    QCOMPARE(again.code, 0);
    const QJsonObject reread = QJsonDocument::fromJson(again.out).object().value("cardRecord").toObject();
    QCOMPARE(reread.value("nomCarte").toString(), QStringLiteral("Scène renommée"));
    QCOMPARE(reread.value("DMXaddr").toInt(), 40);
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
    QVERIFY2(bad.err.contains("lines of unequal length: 3 fields where the first line has 2"), bad.err.constData());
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

void TestCardTool::configRoundTripLeavesCard_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("binary");
    QTest::newRow("model 1") << "7a7000000001" << true;
    QTest::newRow("model 2") << "7a7000000002" << true;
    QTest::newRow("model 3") << "7a7000000003" << false;
    QTest::newRow("model 4") << "7a7000000004" << false;
    QTest::newRow("model 17") << "7a7000000017" << false;
    QTest::newRow("model 21") << "7a7000000021" << false;
    QTest::newRow("model 30") << "7a7000000030" << false;
}

// read-config then write-config of what it printed leaves the card's stored configuration byte for byte as it was.
void TestCardTool::configRoundTripLeavesCard()
{
    QFETCH(QString, uid);
    QFETCH(bool, binary);
    Sim sim;
    QVERIFY(sim.start(kAllModels));
    const Run read = sim.tool({"read-config", uid, "-o", sim.path("c.json")});
    QCOMPARE(read.code, 0);
    QFile file(sim.path("c.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    QByteArray before;
    if (binary) {
        const QJsonObject record = QJsonDocument::fromJson(printed).object().value("cardRecord").toObject();
        before = QByteArray::fromHex(record.value("recordHex").toString().toLatin1());
        QCOMPARE(before.size(), 92);
    } else {
        before = heldConfiguration(QJsonDocument::fromJson(kAllModels).object(), uid);
        QCOMPARE(printed, before + '\n');
    }

    const Run write = sim.tool({"write-config", uid, sim.path("c.json")});
    QVERIFY2(write.code == 0, write.err.constData());
    QCOMPARE(sim.stored(uid, "t0_i0.bin"), before);
    if (binary)
        QCOMPARE(QByteArray::fromHex(sim.state(uid).value("recordHex").toString().toLatin1()), before);
    // And it reads back the same.
    QCOMPARE(sim.tool({"read-config", uid}).out, printed);
}

void TestCardTool::fileOfTheOtherForm_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("code");
    const QByteArray record = R"({"cardRecord":{"nomCarte":"Rec","DMXaddr":3}})";
    QTest::newRow("record file into a model 17 JSON card") << "7a7000000017" << record << 2;
    QTest::newRow("record file into a model 4 JSON card") << "7a7000000004" << record << 2;
    QTest::newRow("JSON with keys a record has no place for, into model 2")
        << "7a7000000002" << QByteArray(R"({"nomCarte":"J","modele":4,"outLines":[]})") << 2;
    QTest::newRow("JSON name too long for the record")
        << "7a7000000002" << QByteArray(R"({"nomCarte":"0123456789012345678901234567890123456"})") << 2;
    QTest::newRow("JSON of a JSON model into model 1")
        << "7a7000000001" << QByteArray(R"({"nomCarte":"J","modele":3})") << 2;
    QTest::newRow("JSON that fits the record, into model 2")
        << "7a7000000002" << QByteArray(R"({"nomCarte":"Converti","DMXaddr":25,"lineSizes":[5,5]})") << 0;
}

// A file whose form does not match the card is refused before anything is sent, unless it converts without loss.
void TestCardTool::fileOfTheOtherForm()
{
    QFETCH(QString, uid);
    QFETCH(QByteArray, content);
    QFETCH(int, code);
    Sim sim;
    QVERIFY(sim.start(kAllModels));
    const Run before = sim.tool({"read-config", uid});
    sim.write("f.json", content);
    const Run r = sim.tool({"write-config", uid, sim.path("f.json")});
    QCOMPARE(r.code, code);
    if (code != 0) {
        QCOMPARE(r.err.count('\n'), 1);
        QVERIFY2(r.err.contains("nothing sent"), r.err.constData());
        QVERIFY(!sim.hasStored(uid, "t0_i0.bin"));
        QCOMPARE(sim.tool({"read-config", uid}).out, before.out);
        return;
    }
    // Converted onto the record the card held: the bytes no key covers stay.
    CardRecord held, now;
    QVERIFY(CardRecord::parse(QByteArray::fromHex(QJsonDocument::fromJson(before.out).object()
                                                      .value("cardRecord").toObject().value("recordHex")
                                                      .toString().toLatin1()),
                              &held));
    QVERIFY(CardRecord::parse(sim.stored(uid, "t0_i0.bin"), &now));
    QCOMPARE(now.nameText(), QStringLiteral("Converti"));
    QCOMPARE(now.address, quint16(25));
    QCOMPARE(now.lineSizes[1], quint16(5));
    QCOMPARE(now.lineSizes[2], held.lineSizes[2]); // a shorter list in plain JSON leaves the other lines
    QCOMPARE(now.period, held.period);
    QCOMPARE(now.mode, held.mode);
    QCOMPARE(now.model, held.model);
    QCOMPARE(now.reserved86, held.reserved86);
    qint64 total = 0;
    for (quint16 size : now.lineSizes)
        total += size;
    QCOMPARE(int(now.totalLeds), int(total));
}

void TestCardTool::transferCutMidway_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("stored");
    QTest::newRow("flash-lists") << QStringList{"flash-lists", "7a7000000077", "SHOW"} << "t1_i0.bin";
    QTest::newRow("send-csv") << QStringList{"send-csv", "7a7000000077", "CSV"} << "t1_i0.bin";
    QTest::newRow("send-image") << QStringList{"send-image", "7a7000000077", "2", "PICTURE"} << "t1_i2.bin";
}

// The card answers two pages, then leaves the line: the command fails, saying how far it got, and nothing is stored.
void TestCardTool::transferCutMidway()
{
    QFETCH(QStringList, command);
    QFETCH(QString, stored);
    Sim sim;
    QVERIFY(sim.start(kAllModels));
    sim.write("show.qzr", QJsonDocument(QJsonObject{{"listes", bigShow(30)}}).toJson()); // 604 bytes, 5 pages
    QByteArray csv;
    for (int i = 0; i < 60; ++i)
        csv += QByteArray::number(i) + ";1;2;3;4;5;6;7\n";
    sim.write("lines.csv", csv);
    QImage picture(100, 2, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(sim.path("pic.png")));
    command.replaceInStrings("SHOW", sim.path("show.qzr"));
    command.replaceInStrings("CSV", sim.path("lines.csv"));
    command.replaceInStrings("PICTURE", sim.path("pic.png"));
    const Run r = sim.tool(command);
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.startsWith("glintrow-card: "), r.err.constData());
    QVERIFY2(r.err.contains("page 3 of") && r.err.contains("2 of") && r.err.contains("nothing committed"),
             r.err.constData());
    QVERIFY2(!r.err.contains("lines written"), r.err.constData());
    QVERIFY(!sim.hasStored("7a7000000077", stored));
}

void TestCardTool::readConfigCutOrGarbled_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QByteArray>("why");
    QTest::newRow("stops answering after one page") << "7a7000000078" << QByteArray("stopped after 56 of");
    QTest::newRow("cut-off JSON") << "7a7000000079" << QByteArray("not a JSON object");
    QTest::newRow("no such card") << "000000000042" << QByteArray("no configuration");
}

// A configuration that does not arrive whole or does not parse is a failure, and a good file stays as it was.
void TestCardTool::readConfigCutOrGarbled()
{
    QFETCH(QString, uid);
    QFETCH(QByteArray, why);
    Sim sim;
    QVERIFY(sim.start(kAllModels));
    const QByteArray good = "{\"nomCarte\":\"sauvegarde\"}\n";
    sim.write("backup.json", good);
    const Run r = sim.tool({"read-config", uid, "-o", sim.path("backup.json")});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(why), r.err.constData());
    QFile f(sim.path("backup.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), good);
    // Nor is anything printed without -o.
    const Run toStdout = sim.tool({"read-config", uid});
    QCOMPARE(toStdout.code, 1);
    QVERIFY(toStdout.out.isEmpty());
}

// Every configuration write first keeps what the card held; write-config of that file puts it back byte for byte.
void TestCardTool::historyKeepsWhatWasReplaced()
{
    Sim sim;
    QVERIFY(sim.start(kAllModels));
    const QString json = "7a7000000004", binary = "7a7000000002";
    const QByteArray jsonBefore = sim.tool({"read-config", json}).out;
    const QByteArray binaryBefore = sim.tool({"read-config", binary}).out;
    sim.write("new.json", R"({"nomCarte":"Scene G2","DMXaddr":9,"modele":4,"lineSizes":[10]})");
    sim.write("new-record.json", R"({"cardRecord":{"nomCarte":"Scene G2","lineSizes":[30,30]}})");
    const Run w1 = sim.tool({"write-config", json, sim.path("new.json")});
    QCOMPARE(w1.code, 0);
    QVERIFY(w1.out.startsWith("previous configuration kept in cards/7a7000000004/"));
    QCOMPARE(sim.tool({"write-config", binary, sim.path("new-record.json")}).code, 0);

    for (const auto &[uid, before] : {std::pair<QString, QByteArray>{json, jsonBefore}, {binary, binaryBefore}}) {
        const QStringList kept = QDir(sim.path("cards/" + uid)).entryList({"*.json"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QFile file(sim.path("cards/" + uid + "/" + kept.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        const Run history = sim.tool({"history", uid}, false);
        QCOMPARE(history.code, 0);
        QVERIFY2(history.out.contains("cards/" + uid.toLatin1() + "/" + kept.first().toLatin1()), history.out.constData());
        QVERIFY(sim.tool({"read-config", uid}).out != before);
        // Restoring that version.
        QCOMPARE(sim.tool({"write-config", uid, file.fileName()}).code, 0);
        QCOMPARE(sim.tool({"read-config", uid}).out, before);
    }
    const Run history = sim.tool({"history", json}, false);
    QVERIFY2(history.out.contains("\"Tessa\"  address 65  140 LEDs"), history.out.constData());
    QVERIFY2(history.out.contains("\"Scene G2\"  address 9  10 LEDs"), history.out.constData());

    // A card that leaves the line before its write is read back still leaves what it held.
    const Run gone = sim.tool({"write-config", "7a7000000080", sim.path("new.json")});
    QCOMPARE(gone.code, 1);
    QVERIFY2(gone.err.contains("does not read back"), gone.err.constData());
    const QStringList kept = QDir(sim.path("cards/7a7000000080")).entryList({"*.json"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile previous(sim.path("cards/7a7000000080/" + kept.first()));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("{\"nomCarte\":\"Partira\",\"modele\":4}\n"));
}

// backup, change three cards, restore --dry-run (nothing changes), restore (all five as they were).
void TestCardTool::backupAndRestore()
{
    Sim sim;
    QByteArray five = kAllModels;
    // Only the first seven cards are whole; five of them take part.
    QJsonObject root = QJsonDocument::fromJson(five).object();
    QJsonArray cards;
    for (const QJsonValue &v : root.value("cards").toArray()) {
        const QString uid = v.toObject().value("uid").toString();
        if (uid.endsWith("01") || uid.endsWith("02") || uid.endsWith("04") || uid.endsWith("17") || uid.endsWith("21"))
            cards.append(v);
    }
    root.insert("cards", cards);
    QVERIFY(sim.start(QJsonDocument(root).toJson()));
    const QStringList uids{"7a7000000001", "7a7000000002", "7a7000000004", "7a7000000017", "7a7000000021"};
    QMap<QString, QByteArray> original;
    for (const QString &uid : uids)
        original[uid] = sim.tool({"read-config", uid}).out;

    const Run backup = sim.tool({"backup", sim.path("all.json")});
    QCOMPARE(backup.code, 0);
    sim.write("r.json", R"({"cardRecord":{"nomCarte":"Autre","DMXaddr":200}})");
    sim.write("j.json", R"({"nomCarte":"Autre","modele":4,"DMXaddr":200})");
    sim.write("k.json", R"({"nomCarte":"Autre","modele":21})");
    QCOMPARE(sim.tool({"write-config", "7a7000000002", sim.path("r.json")}).code, 0);
    QCOMPARE(sim.tool({"write-config", "7a7000000004", sim.path("j.json")}).code, 0);
    QCOMPARE(sim.tool({"write-config", "7a7000000021", sim.path("k.json")}).code, 0);
    QMap<QString, QByteArray> changed;
    for (const QString &uid : uids)
        changed[uid] = sim.tool({"read-config", uid}).out;

    const Run dry = sim.tool({"restore", sim.path("all.json"), "--dry-run"});
    QCOMPARE(dry.code, 0);
    QCOMPARE(dry.out.count("would restore"), 3);
    QCOMPARE(dry.out.count("unchanged"), 2);
    QVERIFY2(dry.out.contains("7a7000000004: would restore: nomCarte: \"Autre\" -> \"Tessa\"; DMXaddr: 200 -> 65"),
             dry.out.constData());
    for (const QString &uid : uids)
        QCOMPARE(sim.tool({"read-config", uid}).out, changed[uid]);

    // Only the UIDs named; then a card that left the line is reported and the others are restored.
    QCOMPARE(sim.tool({"restore", sim.path("all.json"), "7a7000000002"}).code, 0);
    QCOMPARE(sim.tool({"read-config", "7a7000000002"}).out, original["7a7000000002"]);
    QCOMPARE(sim.control("silence 7a7000000017"), QByteArray("ok silence 7a7000000017"));
    const Run restore = sim.tool({"restore", sim.path("all.json")});
    QCOMPARE(restore.code, 1);
    QVERIFY2(restore.out.contains("7a7000000017: not on the line"), restore.out.constData());
    QCOMPARE(restore.out.count(": restored"), 2);
    QCOMPARE(sim.control("answer 7a7000000017"), QByteArray("ok answer 7a7000000017"));
    for (const QString &uid : uids)
        QCOMPARE(sim.tool({"read-config", uid}).out, original[uid]);
}

void TestCardTool::lineInUse()
{
    Sim sim;
    QVERIFY(sim.start());
    // Another program (the window) holds the line: the tool is refused and says so, the holder keeps its line.
    QTcpSocket holder;
    holder.connectToHost(QHostAddress::LocalHost, quint16(sim.port.toUInt()));
    QVERIFY(holder.waitForConnected(5000));
    QTest::qWait(100); // the simulator has taken it
    const Run r = sim.tool({"scan"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("in use"), r.err.constData());
    QVERIFY(r.out.isEmpty());
    QCOMPARE(holder.state(), QAbstractSocket::ConnectedState);
    holder.abort();
    QTest::qWait(100);
    const Run after = sim.tool({"scan"});
    QCOMPARE(after.code, 0);
    QVERIFY2(after.out.contains("7a7000000010"), after.out.constData());
}

void TestCardTool::hostileInputRefusedEarly()
{
    Sim sim;
    QVERIFY(sim.start());
    // A PNG whose header declares 20000 x 20000: refused from the header, nothing sent.
    QByteArray ihdr = QByteArray::fromHex("00004e2000004e200800000000");
    auto crc = [](const QByteArray &bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char b : bytes) {
            c ^= quint8(b);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        c ^= 0xFFFFFFFFu;
        return QByteArray::fromHex(QByteArray::number(c, 16).rightJustified(8, '0'));
    };
    auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return QByteArray::fromHex(QByteArray::number(data.size(), 16).rightJustified(8, '0')) + type + data
               + crc(type + data);
    };
    sim.write("bomb.png", QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr)
                              + chunk("IDAT", QByteArray(4096, 'x')) + chunk("IEND", QByteArray()));
    QElapsedTimer clock;
    clock.start();
    Run r = sim.tool({"send-image", "7a7000000010", "1", sim.path("bomb.png")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("20000 x 20000") && r.err.contains("803"), r.err.constData());
    QVERIFY(!sim.hasStored("7a7000000010", "t1_i1.bin"));

    // A CSV larger than any card holds: refused by its size; a huge field: quoted by its start.
    sim.write("huge.csv", QByteArray(2 * 1024 * 1024, '7'));
    r = sim.tool({"send-csv", "7a7000000010", sim.path("huge.csv")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("65536"), r.err.constData());
    sim.write("field.csv", "1;2\n3;" + QByteArray(60000, 'y') + "\n");
    r = sim.tool({"send-csv", "7a7000000010", sim.path("field.csv")});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.size() < 300 && r.err.contains(":2:"), r.err.left(400).constData());
}

void TestCardTool::refusalsInEnglish_data()
{
    QTest::addColumn<QStringList>("command"); // FILE: the file below
    QTest::addColumn<QByteArray>("content");  // empty: a picture of 30 x 30
    QTest::addColumn<QByteArray>("message");
    QByteArray full;
    for (int i = 0; i < 258; ++i)
        full += "1;2;3;4;5;6;7;8\n";
    QTest::newRow("CSV lines of unequal length")
        << QStringList{"send-csv", kBinary, "FILE"} << QByteArray("1;2\n3;4;5\n")
        << QByteArray("input:2: lines of unequal length: 3 fields where the first line has 2");
    QTest::newRow("CSV value out of range") << QStringList{"send-csv", kBinary, "FILE"} << QByteArray("1;2\n3;300\n")
                                            << QByteArray("input:2: \"300\" is not an integer from 0 to 255");
    QTest::newRow("CSV without a line") << QStringList{"send-csv", kBinary, "FILE"} << QByteArray("\n\n")
                                        << QByteArray("input: empty file: no line to send");
    QTest::newRow("CSV data over the card's room")
        << QStringList{"send-csv", kBinary, "FILE"} << full
        << QByteArray("input:258: file too large: 2056 data bytes at most");
    QTest::newRow("CSV file over any card's room")
        << QStringList{"send-csv", kBinary, "FILE"} << QByteArray(70000, '1')
        << QByteArray("input: file too large: 65536 bytes at most");
    QTest::newRow("show over 120 memories")
        << QStringList{"flash-lists", kBinary, "FILE"}
        << QJsonDocument(QJsonObject{{"listes", bigShow(121)}}).toJson(QJsonDocument::Compact)
        << QByteArray("input: too many memories: a card holds 120 list lines at most");
    QTest::newRow("picture over 803 pixels")
        << QStringList{"send-image", kBinary, "1", "FILE"} << QByteArray()
        << QByteArray("input: picture too large: 30 x 30 = 900 pixels, 803 pixels at most");
}

// The tool speaks English only: the refusals that the window shows in its own language come out in English here.
void TestCardTool::refusalsInEnglish()
{
    QFETCH(QStringList, command);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, message);
    Sim sim;
    QVERIFY(sim.start());
    if (content.isEmpty()) {
        QImage big(30, 30, QImage::Format_RGB32);
        big.fill(Qt::white);
        QVERIFY(big.save(sim.path("input"), "PNG"));
    } else {
        sim.write("input", content);
    }
    command.replaceInStrings("FILE", sim.path("input"));
    const Run r = sim.tool(command);
    QCOMPARE(r.code, 2);
    QCOMPARE(r.err.count('\n'), 1);
    QVERIFY2(r.err.contains(message), r.err.constData());
    static const QRegularExpression french(QStringLiteral("[éèàçù]|\\b(Err|Fichier|ligne|lignes|Trop|Image|mémoires|"
                                                          "octets|entier|vide|au plus)\\b"));
    QVERIFY2(!QString::fromUtf8(r.err).contains(french), r.err.constData());
    QVERIFY(QDir(sim.store()).entryList({"*.bin"}, QDir::Files).isEmpty());
}

void TestCardTool::uidForms_data()
{
    QTest::addColumn<QString>("uid");
    QTest::newRow("as the scan prints it") << "7a70c0ffee01";
    QTest::newRow("upper case") << "7A70C0FFEE01";
    QTest::newRow("colons") << "7a:70:c0:ff:ee:01";
    QTest::newRow("dashes, upper case") << "7A-70-C0-FF-EE-01";
    QTest::newRow("maker:device") << "7a70:c0ffee01";
}

// Every command that takes a UID takes it in the forms people paste.
void TestCardTool::uidForms()
{
    QFETCH(QString, uid);
    Sim sim;
    QVERIFY(sim.start());
    QCOMPARE(sim.tool({"identify", uid, "on"}).code, 0);
    QCOMPARE(sim.state(kJson).value("identify").toBool(), true);
    const Run read = sim.tool({"read-config", uid, "-o", sim.path("c.json")});
    QVERIFY2(read.code == 0, read.err.constData());
    const Run write = sim.tool({"write-config", uid, sim.path("c.json")});
    QVERIFY2(write.code == 0, write.err.constData());
    // The history is kept under the UID as the scan prints it, whatever form it was given in.
    QVERIFY2(write.out.startsWith("previous configuration kept in cards/7a70c0ffee01/"), write.out.constData());
    const Run history = sim.tool({"history", uid}, false);
    QCOMPARE(history.code, 0);
    QVERIFY2(history.out.contains("\"Arche\"  address 33"), history.out.constData());
    QFile printed(sim.path("c.json"));
    QVERIFY(printed.open(QIODevice::ReadOnly));
    const QJsonObject entry{{"uid", uid}, {"configuration", QString::fromUtf8(printed.readAll())}};
    sim.write("all.json", QJsonDocument(QJsonObject{{"cards", QJsonArray{entry}}}).toJson());
    const Run restore = sim.tool({"restore", sim.path("all.json"), uid, "--dry-run"});
    QVERIFY2(restore.code == 0 && restore.out.contains("7a70c0ffee01: unchanged"), restore.out.constData());
}

void TestCardTool::refusedUids_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QByteArray>("why");
    QTest::newRow("11 digits") << "7a70c0ffee0" << QByteArray("11 hexadecimal digits, not 12");
    QTest::newRow("13 digits") << "7a70c0ffee011" << QByteArray("13 hexadecimal digits, not 12");
    QTest::newRow("colons and dashes mixed") << "7a:70-c0:ff:ee:01" << QByteArray("mixed");
    QTest::newRow("separator out of place") << "7a7:0c0ffee01" << QByteArray("out of place");
    QTest::newRow("dash between maker and device") << "7a70-c0ffee01" << QByteArray("out of place");
    QTest::newRow("not hexadecimal") << "7a70c0ffee0z" << QByteArray("\"z\" is not a hexadecimal digit");
    QTest::newRow("an IP address") << "127.0.0.1" << QByteArray("\".\" is not a hexadecimal digit");
    QTest::newRow("zero") << "00:00:00:00:00:00" << QByteArray("no card has UID 0");
    QTest::newRow("broadcast") << "FFFFFFFFFFFF" << QByteArray("broadcast");
    QTest::newRow("broadcast to one maker") << "7a70:ffffffff" << QByteArray("broadcast");
}

// Anything else is refused before the line is opened (exit 2), saying what is wrong and which forms are taken.
void TestCardTool::refusedUids()
{
    QFETCH(QString, uid);
    QFETCH(QByteArray, why);
    Sim sim; // no line: the UID is refused before one is opened
    sim.write("c.json", R"({"nomCarte":"x"})");
    // The commands' UID and restore's list of UIDs.
    const QList<QStringList> commands{{"identify", uid, "on"}, {"restore", sim.path("c.json"), uid}};
    for (const QStringList &command : commands) {
        const Run r = sim.tool(command, false);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith("glintrow-card: \"" + uid.toLatin1() + "\" is not a card UID"), r.err.constData());
        QVERIFY2(r.err.contains(why), r.err.constData());
        QVERIFY2(r.err.contains("7a7000000010, 7a:70:00:00:00:10, 7a-70-00-00-00-10 or 7a70:00000010"),
                 r.err.constData());
        QVERIFY(r.out.isEmpty());
    }
    QVERIFY(!QDir(sim.path("cards")).exists());
}

QTEST_GUILESS_MAIN(TestCardTool)
#include "tst_cardtool.moc"
