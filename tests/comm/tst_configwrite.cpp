// Writing a configuration file into a card, as both the window and glintrow-card do it, against in-process virtual
// cards: what reaches the card, what is kept in its history, when it is reset, and every way it stops short.
#include "cardhistory.h"
#include "configwrite.h"
#include "tapline.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr quint64 kJsonCard = 0x7A7000000004ULL;
constexpr quint64 kRecordCard = 0x7A7000000002ULL;
constexpr quint64 kAbsent = 0x7A7000000042ULL;

const QByteArray kHeldJson = R"({"nomCarte":"Tessa","DMXaddr":65,"modele":4,"lineSizes":[80,60],"masterMode":0})";

struct Recorder : TransferProgress
{
    QStringList events;
    void statusMessage(const QString &text, int) override { events << QStringLiteral("status ") + text; }
    void pageProgress(int done, int total) override { events << QStringLiteral("page %1/%2").arg(done).arg(total); }
    void noAnswer() override { events << QStringLiteral("noAnswer"); }
};

cardform::ConfigFile configFile(const QByteArray &content)
{
    cardform::ConfigFile file;
    QString error;
    if (!cardform::parseFile(content, &file, &error))
        qWarning("%s", qPrintable(error));
    return file;
}

// A model 4 card keeping JSON and a model 2 card keeping the 92-byte record (universe 3, reserved bytes set).
struct Line : TapLine
{
    QTemporaryDir home;
    configwrite::Options options;

    Line()
    {
        SimCard json = simCard(kJsonCard, 4, QStringLiteral("0.3.2.2"), 65);
        json.jsonConfig = kHeldJson;
        bus.addCard(json);
        SimCard record = simCard(kRecordCard, 2, QStringLiteral("0.3.1.4"), 17);
        record.record = buildCardRecord(record, QJsonObject{{"name", "Deux"}, {"period", 30}, {"universe", 3},
                                                             {"lineLeds", QJsonArray{100, 50}}});
        record.record[86] = char(0xDE);
        bus.addCard(record);
        options.historyRoot = home.path();
        options.resetWaitMs = 1500;
        options.readBack = true;
        options.readBackWaitMs = 1200;
    }

    QStringList kept(quint64 uid) const
    {
        return QDir(cardhistory::cardFolder(uid, home.path())).entryList({"*.json"}, QDir::Files);
    }
    int initRequests() const { return port->withPid(rdm::PidTransferInit).size(); }
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestConfigWrite : public QObject
{
    Q_OBJECT
private slots:
    void writesWhatTheFileHolds_data();
    void writesWhatTheFileHolds();
    void nothingSent_data();
    void nothingSent();
    void unreadableCardRepairedByAWholeRecord();
    void cutTransfer();
    void refusedTransfer();
    void readBack();
    void knownCardNotReadAgain();
    void rowEdits_data();
    void rowEdits();
};

void TestConfigWrite::writesWhatTheFileHolds_data()
{
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("payload"); // exact bytes; empty: a record checked below

    QTest::newRow("JSON file into a JSON card: its text, byte for byte")
        << kJsonCard << QByteArray(R"({"nomCarte":"Scene G2","DMXaddr":9,"modele":4,"lineSizes":[10]})")
        << QByteArray(R"({"nomCarte":"Scene G2","DMXaddr":9,"modele":4,"lineSizes":[10]})");
    QTest::newRow("JSON file that fits the record, over the card's own record")
        << kRecordCard << QByteArray(R"({"nomCarte":"Scene G2","DMXaddr":9,"lineSizes":[10,20]})") << QByteArray();
    QTest::newRow("cardRecord fields only, over the card's own record")
        << kRecordCard << QByteArray(R"({"cardRecord":{"nomCarte":"Scene G2","DMXaddr":9,"lineSizes":[10,20]}})")
        << QByteArray();
}

// The card's configuration is kept first (in the file format read-config prints), then the payload goes in whole,
// the card is reset after its wait and read back after the next one.
void TestConfigWrite::writesWhatTheFileHolds()
{
    QFETCH(quint64, uid);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, payload);
    Line line;
    const cardform::CardConfig held = cardform::readCardConfig(line.rdm, uid, cardform::recordForm(
                                                                                   line.bus.card(uid).model, line.bus.card(uid).version));
    QVERIFY(held.status == cardform::CardConfig::Ok);
    // The waits just before the reset and just before the first read after it.
    QList<int> waitsAtReset, waitsAtReadBack;
    line.port->intercept = [&](const rdm::Message &request, QByteArray *) {
        if (request.pid == rdm::PidResetDevice)
            waitsAtReset = line.waits;
        else if (!waitsAtReset.isEmpty() && waitsAtReadBack.isEmpty()
                 && (request.pid == rdm::PidReadPage || request.pid == rdm::PidCardRecord))
            waitsAtReadBack = line.waits;
        return false;
    };
    Recorder progress;
    const configwrite::Result r = configwrite::writeConfiguration(line.rdm, uid, configFile(file), line.options,
                                                                  &progress);
    QCOMPARE(int(r.status), int(configwrite::Result::Ok));
    QVERIFY(r.ok() && r.sent() && r.reset);
    QCOMPARE(r.transfer.result, TransferResult::Ok);
    QCOMPARE(r.before.file, held.file);
    const SimCard card = line.bus.card(uid);
    QCOMPARE(card.stored.value({0, 0}), r.payload);
    QCOMPARE(card.resetCount, 1);
    if (!payload.isEmpty()) {
        QCOMPARE(r.payload, payload);
        QCOMPARE(card.jsonConfig, payload);
    } else {
        CardRecord written, before;
        QVERIFY(CardRecord::parse(r.payload, &written));
        QVERIFY(CardRecord::parse(held.payload, &before));
        QCOMPARE(written.nameText(), QStringLiteral("Scene G2"));
        QCOMPARE(written.address, quint16(9));
        QCOMPARE(written.totalLeds, quint16(30)); // totals follow the sizes
        QCOMPARE(written.uid, kRecordCard);
        QCOMPARE(written.universe, before.universe); // bytes no key covers come from the card
        QCOMPARE(written.period, before.period);
        QCOMPARE(written.reserved86, before.reserved86);
        QCOMPARE(card.record, r.payload);
    }
    // Kept before the write: exactly what read-config would have printed.
    const QStringList kept = line.kept(uid);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(QFileInfo(r.keptPath).fileName(), kept.first());
    QCOMPARE(readFile(r.keptPath), held.file);
    // The reset after its wait, the read-back after the next; the reset is said on the progress.
    QVERIFY(!waitsAtReset.isEmpty() && !waitsAtReadBack.isEmpty());
    QCOMPARE(waitsAtReset.last(), 1500);
    QCOMPARE(waitsAtReadBack.last(), 1200);
    QVERIFY(progress.events.contains(QStringLiteral("status ... RESET ...")));
    QCOMPARE(r.after.payload, r.payload);
    const QList<rdm::Message> resets = line.port->withPid(rdm::PidResetDevice);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(resets.first().destination, uid);
}

void TestConfigWrite::nothingSent_data()
{
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("damage"); // "record unreadable", "history blocked" or none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("why");

    const QByteArray fields = R"({"nomCarte":"Autre","DMXaddr":200})";
    QTest::newRow("card not on the line") << kAbsent << fields << QString() << int(configwrite::Result::NoAnswer)
                                          << QString();
    QTest::newRow("cardRecord file into a JSON card")
        << kJsonCard << QByteArray(R"({"cardRecord":{"nomCarte":"Rec"}})") << QString()
        << int(configwrite::Result::FormMismatch) << "92-byte record";
    QTest::newRow("JSON that does not fit a record")
        << kRecordCard << QByteArray(R"({"nomCarte":"J","outLines":[]})") << QString()
        << int(configwrite::Result::FormMismatch) << "outLines";
    QTest::newRow("fields over a record that does not read")
        << kRecordCard << fields << "record unreadable" << int(configwrite::Result::ReadFailed) << QString();
    QTest::newRow("cardRecord fields over a record that does not read")
        << kRecordCard << QByteArray(R"({"cardRecord":{"nomCarte":"Rec"}})") << "record unreadable"
        << int(configwrite::Result::ReadFailed) << QString();
    QTest::newRow("history cannot be written")
        << kJsonCard << fields << "history blocked" << int(configwrite::Result::NotKept) << "cards";
}

// Refusals come before anything reaches the card: no transfer, no reset, no history file.
void TestConfigWrite::nothingSent()
{
    QFETCH(quint64, uid);
    QFETCH(QByteArray, file);
    QFETCH(QString, damage);
    QFETCH(int, status);
    QFETCH(QString, why);
    Line line;
    if (damage == QLatin1String("record unreadable")) {
        // The card answers its identification, but its record comes back cut.
        line.port->intercept = [](const rdm::Message &request, QByteArray *answer) {
            if (request.pid != rdm::PidCardRecord)
                return false;
            *answer = cardReply(request, request.destination, rdm::ResponseAck, QByteArray(40, '\x01'));
            return true;
        };
    } else if (damage == QLatin1String("history blocked")) {
        // A file where the cards folder should be.
        QFile blocker(line.home.filePath(QStringLiteral("cards")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    const QByteArray recordBefore = line.bus.hasCard(uid) ? line.bus.card(uid).record : QByteArray();
    const configwrite::Result r = configwrite::writeConfiguration(line.rdm, uid, configFile(file), line.options);
    QCOMPARE(int(r.status), status);
    QVERIFY(!r.ok() && !r.sent() && !r.reset);
    QVERIFY2(r.why.contains(why), qPrintable(r.why));
    QCOMPARE(line.initRequests(), 0);
    QVERIFY(line.port->withPid(rdm::PidResetDevice).isEmpty());
    QVERIFY(r.keptPath.isEmpty());
    QVERIFY(line.kept(uid).isEmpty());
    if (line.bus.hasCard(uid)) {
        QCOMPARE(line.bus.card(uid).record, recordBefore);
        QVERIFY(line.bus.card(uid).stored.isEmpty());
    }
    if (status == configwrite::Result::ReadFailed)
        QCOMPARE(int(r.before.status), int(cardform::CardConfig::Incomplete));
}

// A whole recordHex needs nothing of what the card holds: a card whose record does not read gets it (that is how it
// is repaired), with nothing kept since nothing whole could be read.
void TestConfigWrite::unreadableCardRepairedByAWholeRecord()
{
    Line line;
    CardRecord good;
    QVERIFY(CardRecord::parse(line.bus.card(kRecordCard).record, &good));
    const QByteArray file = cardform::fileFromRecord(good);
    bool cut = true;
    line.port->intercept = [&cut](const rdm::Message &request, QByteArray *answer) {
        if (!cut || request.pid != rdm::PidCardRecord)
            return false;
        *answer = cardReply(request, request.destination, rdm::ResponseAck, QByteArray(40, '\x01'));
        return true;
    };
    line.options.readBack = false;
    const configwrite::Result r = configwrite::writeConfiguration(line.rdm, kRecordCard, configFile(file), line.options);
    QCOMPARE(int(r.status), int(configwrite::Result::Ok));
    QVERIFY(r.keptPath.isEmpty());
    QVERIFY(line.kept(kRecordCard).isEmpty());
    QCOMPARE(line.bus.card(kRecordCard).stored.value({0, 0}), good.build());
    QCOMPARE(line.bus.card(kRecordCard).resetCount, 1);
}

// The card leaves the line after the first page: no commit, the result says how far it got, the card is reset so it
// restarts from what it stored, and its previous configuration is kept.
void TestConfigWrite::cutTransfer()
{
    Line line;
    QByteArray big = R"({"nomCarte":"Longue","modele":4,"lineSizes":[1,2,3,4,5,6,7,8],"note":")";
    big += QByteArray(300, 'x') + "\"}";
    line.port->intercept = [](const rdm::Message &request, QByteArray *answer) {
        if (request.pid != rdm::PidTransferPage || quint8(request.data.at(0)) == 0)
            return false;
        answer->clear(); // silence from page 1 on
        return true;
    };
    const configwrite::Result r = configwrite::writeConfiguration(line.rdm, kJsonCard, configFile(big), line.options);
    QCOMPARE(int(r.status), int(configwrite::Result::WriteIncomplete));
    QCOMPARE(r.transfer.result, TransferResult::PageNoAnswer);
    QCOMPARE(r.transfer.pagesAcked, 1);
    QCOMPARE(r.transfer.pagesTotal, 3);
    QVERIFY(!r.transfer.committed);
    QVERIFY(r.reset && r.sent());
    QVERIFY(line.port->withPid(rdm::PidTransferCommit).isEmpty());
    QCOMPARE(line.bus.card(kJsonCard).jsonConfig, kHeldJson);
    QCOMPARE(line.kept(kJsonCard).size(), 1);
    QCOMPARE(readFile(r.keptPath), kHeldJson + '\n');
}

// A card that refuses the transfer got nothing: no reset either.
void TestConfigWrite::refusedTransfer()
{
    Line line;
    line.bus.removeCard(kJsonCard);
    SimCard locked = simCard(kJsonCard, 4, QStringLiteral("0.3.2.2"));
    locked.jsonConfig = kHeldJson;
    locked.acceptTransfers = false;
    line.bus.addCard(locked);
    Recorder progress;
    const configwrite::Result r = configwrite::writeConfiguration(
        line.rdm, kJsonCard, configFile(R"({"nomCarte":"Non"})"), line.options, &progress);
    QCOMPARE(int(r.status), int(configwrite::Result::WriteIncomplete));
    QCOMPARE(r.transfer.result, TransferResult::NoAnswer);
    QVERIFY(!r.reset && !r.sent());
    QVERIFY(progress.events.contains(QStringLiteral("noAnswer")));
    QCOMPARE(line.bus.card(kJsonCard).resetCount, 0);
    QCOMPARE(line.bus.card(kJsonCard).jsonConfig, kHeldJson);
}

// Read back after the reset when asked: a card that says nothing then is a failure; without the read-back the same
// write is fine.
void TestConfigWrite::readBack()
{
    for (const bool readBack : {true, false}) {
        Line line;
        line.options.readBack = readBack;
        bool afterReset = false;
        int waitsAtReset = 0;
        line.port->intercept = [&](const rdm::Message &request, QByteArray *answer) {
            if (request.pid == rdm::PidResetDevice) {
                afterReset = true;
                waitsAtReset = line.waits.size();
            }
            if (!afterReset || request.pid != rdm::PidReadPage)
                return false;
            answer->clear();
            return true;
        };
        const QByteArray text = R"({"nomCarte":"Lue"})";
        const configwrite::Result r =
            configwrite::writeConfiguration(line.rdm, kJsonCard, configFile(text), line.options);
        QCOMPARE(line.bus.card(kJsonCard).jsonConfig, text);
        if (readBack) {
            QCOMPARE(int(r.status), int(configwrite::Result::ReadBackDiffers));
            QCOMPARE(int(r.after.status), int(cardform::CardConfig::NoAnswer));
            QVERIFY(r.sent());
        } else {
            QCOMPARE(int(r.status), int(configwrite::Result::Ok));
            // The reset is the last word to the card; nothing waited for after it but its own answer.
            QCOMPARE(int(line.port->requests.last().pid), int(rdm::PidResetDevice));
            QVERIFY(!line.waits.mid(waitsAtReset).contains(1200));
        }
    }
}

// Given the card's identity and what it holds (read just before, as a restore does), nothing is asked again.
void TestConfigWrite::knownCardNotReadAgain()
{
    Line line;
    const cardform::CardIdentity id = cardform::identifyCard(line.rdm, kJsonCard);
    const cardform::CardConfig now = cardform::readCardConfig(line.rdm, kJsonCard, id.form);
    line.port->requests.clear();
    line.options.readBack = false;
    const configwrite::Result r =
        configwrite::writeConfiguration(line.rdm, kJsonCard, configFile(R"({"nomCarte":"Vite"})"), id, now, line.options);
    QCOMPARE(int(r.status), int(configwrite::Result::Ok));
    QCOMPARE(int(line.port->requests.first().pid), int(rdm::PidTransferInit));
    QVERIFY(line.port->withPid(rdm::PidDeviceInfo).isEmpty());
    QVERIFY(line.port->withPid(rdm::PidReadPage).isEmpty());
    QCOMPARE(readFile(r.keptPath), kHeldJson + '\n');
}

// "Flasher la carte": the address edited in a stale row goes on top of what the card holds (its name, universe and
// reserved byte survive), or of the row's last reported record when the card's does not read; with neither nothing
// is sent.
void TestConfigWrite::rowEdits_data()
{
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<bool>("recordReads");
    QTest::addColumn<bool>("rowHasRecord");
    QTest::addColumn<bool>("initAnswered");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name"); // the name written ("" = nothing written)
    QTest::newRow("over the card's record") << kRecordCard << true << true << true << int(configwrite::Result::Ok)
                                            << "Deux";
    QTest::newRow("card's record unreadable: over the row's")
        << kRecordCard << false << true << true << int(configwrite::Result::Ok) << "Stale";
    QTest::newRow("neither: nothing sent") << kRecordCard << false << false << true
                                           << int(configwrite::Result::ReadFailed) << "";
    // 92 bytes into a card that keeps JSON would replace its whole configuration.
    QTest::newRow("a JSON card: nothing sent") << kJsonCard << true << true << true
                                               << int(configwrite::Result::FormMismatch) << "";
    // Nothing reached the card: it is not reset.
    QTest::newRow("init unanswered: no reset") << kRecordCard << true << true << false
                                               << int(configwrite::Result::WriteIncomplete) << "";
}

void TestConfigWrite::rowEdits()
{
    QFETCH(quint64, uid);
    QFETCH(bool, recordReads);
    QFETCH(bool, rowHasRecord);
    QFETCH(bool, initAnswered);
    QFETCH(int, status);
    QFETCH(QString, name);
    Line line;
    CardRecord held;
    QVERIFY(CardRecord::parse(line.bus.card(kRecordCard).record, &held));
    line.port->intercept = [recordReads, initAnswered](const rdm::Message &request, QByteArray *answer) {
        if (!initAnswered && request.pid == rdm::PidTransferInit) {
            answer->clear(); // no answer at all
            return true;
        }
        if (recordReads || request.pid != rdm::PidCardRecord)
            return false;
        *answer = cardReply(request, request.destination, rdm::ResponseAck, QByteArray(40, '\x01'));
        return true;
    };
    CardRecord reported = held; // what the row was filled from, before a write made elsewhere renamed the card
    reported.setName(QStringLiteral("Stale"));
    CardRecord wanted = reported;
    wanted.address = 40;
    QStringList filled{QStringLiteral("Stale"), QStringLiteral("17"), QStringLiteral("Slave"), QString(), QString(),
                       QStringLiteral("2")};
    for (int i = 0; i < CardRecord::kLines; ++i)
        filled << QStringLiteral("0");
    QStringList now = filled;
    now[1] = QStringLiteral("40");
    const configwrite::Result r = configwrite::writeRowEdits(
        line.rdm, uid, {wanted, rowHasRecord ? &reported : nullptr, filled, now}, line.options);
    QCOMPARE(int(r.status), status);
    QCOMPARE(r.reset, !name.isEmpty());
    const QByteArray stored = line.bus.card(uid).stored.value({0, 0});
    if (name.isEmpty()) {
        QVERIFY(stored.isEmpty());
        QCOMPARE(line.bus.card(uid).resetCount, 0);
        return;
    }
    QCOMPARE(stored, r.payload);
    CardRecord written;
    QVERIFY(CardRecord::parse(stored, &written));
    QCOMPARE(int(written.address), 40);
    QCOMPARE(written.nameText(), name);
    QCOMPARE(int(written.universe), 3);
    QCOMPARE(quint8(stored.at(86)), quint8(0xDE));
    QCOMPARE(written.uid, kRecordCard);
    QCOMPARE(line.bus.card(kRecordCard).resetCount, 1);
    // what the card held, kept before the write
    QCOMPARE(line.kept(kRecordCard).size(), recordReads ? 1 : 0);
    QCOMPARE(r.keptPath.isEmpty(), !recordReads);
    if (recordReads)
        QCOMPARE(QFileInfo(r.keptPath).fileName(), line.kept(kRecordCard).first());
}

QTEST_GUILESS_MAIN(TestConfigWrite)
#include "tst_configwrite.moc"
