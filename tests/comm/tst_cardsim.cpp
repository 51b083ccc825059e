// The virtual cards, driven in-process through qtRdm: discovery, standard and card-specific parameters,
// transfers with the guard marker, paged reads, and what the simulator stores.
#include "cardsimbus.h"
#include "cardsimport.h"
#include "dmxoutput.h"
#include "qtrdm.h"
#include "rdmdiscovery.h"
#include "waits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

QByteArray hex(const char *text)
{
    // Spaces are stripped first, so expected bytes can be written in groups: "01 F4" gives the two
    // bytes 0x01 and 0xF4.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The label carries the UID in lowercase hex without padding, for example "Carte 7a7000000042",
// which standardParameters reads back over the line.
SimCard makeCard(quint64 uid, int model = 2, quint32 version = 0x00030009, int address = 1)
{
    SimCard c;
    c.uid = uid;
    c.model = model;
    c.version = version;
    c.dmxAddress = address;
    c.label = QStringLiteral("Carte %1").arg(uid, 0, 16);
    // The record is built last because buildCardRecord takes the card itself; a field set after
    // this call would not be in the record.
    c.record = buildCardRecord(c, QJsonObject());
    return c;
}

// qtRdm on an interface wired to the simulated line, opened the way the DMX output opens it.
struct Line
{
    // Declaration order matters here: out holds pointers to bus and rdm, so both must be built
    // before it and destroyed after it.
    CardSimBus bus;
    qtRdm rdm;
    DmxOutput out{std::make_unique<CardSimDirectPort>(&bus), &rdm};
    // As a member it is in place before the constructor body runs, so openDmxWidget already works
    // with the empty sleep function.
    ScopedGlintrowSleep noWaits{[](int) {}};
    // QVERIFY in a constructor only records the failure and returns; the test that made the Line
    // still goes on to its next statement.
    Line() { QVERIFY(out.openDmxWidget()); }
};

// Low byte first, as the transfer messages and the card record want it: 300 (0x012C) becomes 2C
// 01. Only the low 16 bits of v are kept.
QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

// Returns the reply code of the request. The tests expect 2 for an acknowledged request and 1 for
// a refused one.
int setParam(qtRdm &rdm, quint64 uid, int pid, const QByteArray &data)
{
    return rdm.SetParameter(uid, pid, data.size(), reinterpret_cast<const unsigned char *>(data.constData()));
}

// Returns just the bytes of the reply. The tests read an empty array as "refused" or "nobody
// answered", so the two cases can't be told apart here.
QByteArray getParam(qtRdm &rdm, quint64 uid, int pid, const QByteArray &data = QByteArray())
{
    unsigned char out[rdm::kMaxPdl];
    // Empty data selects the plain GET; a request that needs arguments, such as the paged read
    // with type, index and page, goes through GetParameterWithData.
    const int n = data.isEmpty()
                      ? rdm.GetParameter(uid, pid, out)
                      : rdm.GetParameterWithData(uid, pid, out, data.size(),
                                                 reinterpret_cast<const unsigned char *>(data.constData()));
    return QByteArray(reinterpret_cast<const char *>(out), n);
}

// One transfer as the card programming does it: init, 128-byte pages, commit. Returns the page reply codes.
QList<int> transfer(qtRdm &rdm, quint64 uid, const QByteArray &data, int type, int index, int *initCode)
{
    // The init message is 8 bytes: index, type, two zero bytes, size and guard marker. Index comes
    // before type here, while the commit and the paged read put type first.
    QByteArray init;
    init += char(index);
    init += char(type);
    init += QByteArray(2, '\0');
    init += le16(data.size());
    init += le16(rdm::kGuardMarker);
    *initCode = setParam(rdm, uid, rdm::PidTransferInit, init);
    // Stays empty when the init is refused, so a caller that compares the page count also notices
    // a refused init.
    QList<int> pages;
    if (*initCode != rdm::ReplyAck)
        return pages;
    // The end test comes after the send, so empty data still produces one page, and an exact
    // multiple of 128 gets no extra one: 256 bytes stop after k = 1.
    for (int k = 0;; ++k) {
        QByteArray page = le16(k) + QByteArray(2, '\0') + data.mid(128 * k, 128);
        // Each page is 132 bytes: page number, two zero bytes and 128 data bytes. A short last
        // page is filled with zeros; for 700 bytes, page 5 carries 60 data bytes and 68 zeros.
        page.append(QByteArray(132 - page.size(), '\0'));
        pages << setParam(rdm, uid, rdm::PidTransferPage, page);
        if (128 * (k + 1) >= data.size())
            break;
    }
    // The commit repeats the size given in the init. Its reply code is dropped, so callers have to
    // check what the card stored.
    setParam(rdm, uid, rdm::PidTransferCommit, QByteArray(1, char(type)) + char(index) + le16(data.size()));
    return pages;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot with the _data suffix first to supply
// the rows of the test it is named after. Each test builds its own bus, so none depends on the
// state or order of another.
class TestCardSim : public QObject
{
    Q_OBJECT
private slots:
    void discovery_data();
    void discovery();
    void collisionsAreGarbage();
    void standardParameters();
    void identificationAndRecord();
    void transferAndReadBack_data();
    void transferAndReadBack();
    void transferRefusals();
    void lineTestAndStore();
    void cardsFile();
    void cardsFileErrors_data();
    void cardsFileErrors();
    void cardsFileUidForms_data();
    void cardsFileUidForms();
};

void TestCardSim::discovery_data()
{
    QTest::addColumn<QList<quint64>>("uids");
    QTest::newRow("none") << QList<quint64>();
    QTest::newRow("one") << QList<quint64>{0x7A7012345678ULL};
    // UIDs ending in 10 and 11 differ in bit 0 only, so the search has to narrow its range down to
    // a single UID to separate them.
    QTest::newRow("three, two differing in the lowest bit")
        << QList<quint64>{0x7A7000000010ULL, 0x7A7000000011ULL, 0x123456789ABCULL};
    // The highest UID here is one below the all-ones broadcast address, and is the upper bound the
    // branch requests in collisionsAreGarbage use.
    QTest::newRow("ends of the range") << QList<quint64>{0x000000000001ULL, 0x000000000002ULL, 0xFFFFFFFFFFFDULL,
                                                         0xFFFFFFFFFFFEULL};
    QTest::newRow("eight neighbours") << QList<quint64>{0x7A7000000100ULL, 0x7A7000000101ULL, 0x7A7000000102ULL,
                                                        0x7A7000000103ULL, 0x7A7000000104ULL, 0x7A7000000105ULL,
                                                        0x7A7000000106ULL, 0x7A7000000107ULL};
}

void TestCardSim::discovery()
{
    QFETCH(QList<quint64>, uids);
    Line line;
    for (quint64 uid : uids)
        line.bus.addCard(makeCard(uid));
    // A first search mutes everything; a new one must unmute and find every card again.
    for (int pass = 0; pass < 2; ++pass) {
        RdmDiscovery search(line.rdm);
        search.start();
        QList<quint64> found = search.run(5000);
        QVERIFY(!search.running());
        // The order in which cards are found is not part of the test, so both lists are sorted; a
        // card found twice would still make the lists differ.
        std::sort(found.begin(), found.end());
        QList<quint64> expected = uids;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(found, expected); // each card exactly once
        for (const SimCard &c : line.bus.cards())
            QVERIFY(c.muted);
    }
}

void TestCardSim::collisionsAreGarbage()
{
    Line line;
    line.bus.addCard(makeCard(0x7A7000000010ULL));
    line.bus.addCard(makeCard(0x7A7000000011ULL));
    quint64 uid = 0;
    // Both cards lie in the range and answer together, which gives code 1: something was received,
    // but no UID could be read from it.
    QCOMPARE(line.rdm.DiscUniqueBranch(0, 0xFFFFFFFFFFFEULL, &uid), 1);
    QVERIFY(line.rdm.replyLength() > 10);
    // Raising the lower bound to the second UID leaves one card in range, so the reply decodes and
    // fills in uid.
    QCOMPARE(line.rdm.DiscUniqueBranch(0x7A7000000011ULL, 0xFFFFFFFFFFFEULL, &uid), 2);
    QCOMPARE(uid, 0x7A7000000011ULL);
    QCOMPARE(line.rdm.DiscMute(0x7A7000000011ULL), 2);
    // The full range that collided before now gives one clean answer, because the muted card stays
    // silent.
    QCOMPARE(line.rdm.DiscUniqueBranch(0, 0xFFFFFFFFFFFEULL, &uid), 2);
    QCOMPARE(uid, 0x7A7000000010ULL);
    QCOMPARE(line.rdm.DiscUnMute(rdm::kBroadcastUid), 0); // broadcast: no answer
    QCOMPARE(line.rdm.DiscUniqueBranch(0, 0xFFFFFFFFFFFEULL, &uid), 1);
}

void TestCardSim::standardParameters()
{
    Line line;
    const quint64 uid = 0x7A7000000042ULL;
    line.bus.addCard(makeCard(uid, 3, 0x00030102, 17));

    const QByteArray info = getParam(line.rdm, uid, rdm::PidDeviceInfo);
    QCOMPARE(info.size(), 19);
    // The version sits at offset 6 of the device info, high byte first, so 0x00030102 reads 00 03
    // 01 02.
    QCOMPARE(info.mid(6, 4), hex("00 03 01 02")); // version 0.3.1.2
    QCOMPARE(line.rdm.GetDmxStartAddress(uid), 17);
    int code = 0;
    QCOMPARE(line.rdm.GetDeviceLabel(uid, &code), QStringLiteral("Carte 7a7000000042"));
    QCOMPARE(code, 2);

    // Standard parameters are big-endian, unlike the transfer messages: 01 F4 is 500.
    QCOMPARE(setParam(line.rdm, uid, rdm::PidDmxStartAddress, hex("01 F4")), 2);
    QCOMPARE(line.rdm.GetDmxStartAddress(uid), 500);
    // 02 01 is 513, one past the last DMX slot.
    QCOMPARE(setParam(line.rdm, uid, rdm::PidDmxStartAddress, hex("02 01")), 1); // 513: NACK
    QCOMPARE(line.rdm.Identify(uid, true), 2);
    QVERIFY(line.bus.card(uid).identify);
    QCOMPARE(line.rdm.Identify(uid, false), 2);
    QVERIFY(!line.bus.card(uid).identify);
    QCOMPARE(setParam(line.rdm, uid, rdm::PidPowerState, hex("02")), 2);
    QCOMPARE(line.bus.card(uid).powerState, 2);
    QCOMPARE(setParam(line.rdm, uid, rdm::PidResetDevice, QByteArray()), 2);
    QCOMPARE(line.bus.card(uid).resetCount, 1);
    QCOMPARE(setParam(line.rdm, uid, 0x8FFF, QByteArray()), 1); // unknown PID: NACK
    QCOMPARE(getParam(line.rdm, 0x7A7000000043ULL, rdm::PidDeviceInfo), QByteArray()); // nobody there
}

void TestCardSim::identificationAndRecord()
{
    Line line;
    QVERIFY(line.bus.loadCards(
        R"({"cards":[{"uid":"7a7000000007","model":4,"version":"0.3.0.8","label":"Salle","address":258,
             "record":{"name":"Salle","mode":1,"period":25,"options":3,"universe":2,
                       "lineLeds":[100,200],"lineOffsets":[0,5]}},
            {"uid":"7a7000000008","identification":false}]})"));
    const QByteArray id = getParam(line.rdm, 0x7A7000000007ULL, rdm::PidIdentification);
    QCOMPARE(id.size(), 12);
    // The explicit length of 9 keeps the closing zero byte in the comparison; without it the
    // literal would end at the zero.
    QCOMPARE(id.left(9), QByteArray("VARMESTO\0", 9));
    QCOMPARE(id.mid(10, 2), hex("00 04"));
    QCOMPARE(getParam(line.rdm, 0x7A7000000008ULL, rdm::PidIdentification), QByteArray());

    const QByteArray r = getParam(line.rdm, 0x7A7000000007ULL, rdm::PidCardRecord);
    QCOMPARE(r.size(), 92);
    // 258 is 0x0102, an address whose two bytes differ, so a swapped byte order would show.
    QCOMPARE(r.mid(0, 2), hex("02 01"));              // address 258, little-endian
    QCOMPARE(r.mid(2, 6), hex("7A 70 00 00 00 07"));  // UID, big-endian
    QCOMPARE(r.mid(10, 6), QByteArray("Salle\0", 6));
    // The LED total is the sum of lineLeds: 100 + 200 = 300, stored as 2C 01. The period 25
    // appears as 19.
    QCOMPARE(r.mid(46, 8), hex("01 04 19 03 2C 01 02 02")); // mode, model, period, options, 300 LEDs, 2 lines, universe 2
    QCOMPARE(r.mid(54, 4), hex("64 00 C8 00"));
    QCOMPARE(r.mid(70, 4), hex("00 00 05 00"));
}

void TestCardSim::transferAndReadBack_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("pages");
    QTest::newRow("92-byte record: one page") << 92 << 0 << 0 << 1;
    QTest::newRow("256 bytes: two pages") << 256 << 1 << 0 << 2;
    QTest::newRow("list of 104 bytes") << 104 << 1 << 0 << 1;
    QTest::newRow("image 3, 700 bytes") << 700 << 1 << 3 << 6;
    QTest::newRow("empty: one zero page") << 0 << 1 << 0 << 1;
}

void TestCardSim::transferAndReadBack()
{
    QFETCH(int, size);
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(int, pages);
    Line line;
    const quint64 uid = 0x7A7000000005ULL;
    line.bus.addCard(makeCard(uid));
    QByteArray data(size, '\0');
    // The pattern repeats after 256 bytes, and bytes 128 apart always differ, so swapped
    // neighbouring pages would be noticed.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 7 + 3) & 0xFF);
    if (size == 92)
        data.replace(0, 2, le16(77)); // a record carries the address first

    int initCode = 0;
    const QList<int> codes = transfer(line.rdm, uid, data, type, index, &initCode);
    QCOMPARE(initCode, 2);
    QCOMPARE(codes.toVector(), QVector<int>(pages, 2));
    const SimCard card = line.bus.card(uid);
    QCOMPARE(card.pagesReceived.size(), pages);
    // Stored data is keyed by type and index and has exactly the announced size, so the zero
    // padding of the last page must be gone.
    QCOMPARE(card.stored.value(qMakePair(type, index)), data);
    if (size == 92)
        QCOMPARE(card.dmxAddress, 77);

    // Paged read: an 8-byte header (size, guard 5A A5) then the data, as many pages as needed.
    QByteArray read;
    // The loop stops once header and data are in, without assuming a page size; the limit of 8
    // ends it if pages come back empty.
    for (int page = 0; page < 8 && read.size() < size + 8; ++page)
        read += getParam(line.rdm, uid, rdm::PidReadPage, QByteArray(1, char(type)) + char(index) + char(page));
    QCOMPARE(read.left(4), le16(size) + hex("5A A5"));
    QCOMPARE(read.mid(8), data);
}

void TestCardSim::transferRefusals()
{
    Line line;
    const quint64 uid = 0x7A7000000005ULL;
    line.bus.addCard(makeCard(uid));
    // Wrong guard marker: the card refuses the init.
    QCOMPARE(setParam(line.rdm, uid, rdm::PidTransferInit, hex("00 01 00 00 10 00 A5 5A")), 1);
    // A page without an init is refused too.
    QCOMPARE(setParam(line.rdm, uid, rdm::PidTransferPage, QByteArray(132, '\0')), 1);
    // A commit whose size differs from the init stores nothing.
    QCOMPARE(setParam(line.rdm, uid, rdm::PidTransferInit, hex("00 01 00 00 10 00 5A A5")), 2);
    // Type 1, index 0, size 0x11 = 17, against the 16 announced by the init.
    QCOMPARE(setParam(line.rdm, uid, rdm::PidTransferCommit, hex("01 00 11 00")), 1);
    QVERIFY(line.bus.card(uid).stored.isEmpty());
    // Nothing stored under (1, 4): the read is refused.
    QCOMPARE(getParam(line.rdm, uid, rdm::PidReadPage, hex("01 04 00")), QByteArray());
}

void TestCardSim::lineTestAndStore()
{
    // Declared before line, so the directory is removed only after the bus that writes into it is
    // gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Line line;
    line.bus.setStoreDirectory(dir.path());
    const quint64 uid = 0x7A7000000009ULL;
    line.bus.addCard(makeCard(uid));
    const QByteArray test = hex("02 00 2C 01 0A 00 14 00 1E 00") + QByteArray(10, '\0');
    QCOMPARE(setParam(line.rdm, uid, rdm::PidLineTest, test), 2);
    QCOMPARE(line.bus.card(uid).lastLineTest, test);
    int initCode = 0;
    transfer(line.rdm, uid, QByteArray("{\"nomCarte\":\"X\"}"), 0, 0, &initCode);
    QCOMPARE(initCode, 2);

    QFile lineTest(QDir(dir.path()).filePath(QStringLiteral("7a7000000009_linetest.bin")));
    QVERIFY(lineTest.open(QIODevice::ReadOnly));
    QCOMPARE(lineTest.readAll(), test);
    // File names are built from the UID in lowercase hex, then t with the type and i with the
    // index, here both 0.
    QFile config(QDir(dir.path()).filePath(QStringLiteral("7a7000000009_t0_i0.bin")));
    QVERIFY(config.open(QIODevice::ReadOnly));
    QCOMPARE(config.readAll(), QByteArray("{\"nomCarte\":\"X\"}"));
    QVERIFY(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("7a7000000009_state.json"))));

    // DMX frames on the same line are kept, not answered.
    const unsigned char universe[512] = {1, 2, 3};
    QVERIFY(line.out.tick(universe, false).frameWritten);
    // The kept frame starts with the zero start code, so channel 1 is at offset 1.
    QCOMPARE(line.bus.lastDmxFrame().left(4), hex("00 01 02 03"));
    // The RDM requests sent earlier on this line must not count as DMX frames.
    QCOMPARE(line.bus.dmxFrameCount(), 1);
}

void TestCardSim::cardsFile()
{
    CardSimBus bus;
    QString error;
    QVERIFY2(bus.loadCardsFile(QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json"), &error),
             qPrintable(error));
    const QList<SimCard> cards = bus.cards();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards.at(0).uid, 0x7A7000000010ULL);
    QCOMPARE(cards.at(0).version, quint32(0x00030009));
    QCOMPARE(cards.at(1).dmxAddress, 17);
    // Offset 46 is the mode byte, as in identificationAndRecord.
    QCOMPARE(quint8(cards.at(1).record.at(46)), quint8(1));
    QVERIFY(cards.at(0).jsonConfig.isEmpty());
    QVERIFY(cards.at(2).jsonConfig.contains("\"nomCarte\":\"Arche\""));
}

void TestCardSim::cardsFileErrors_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not JSON") << QByteArray("{cards");
    QTest::newRow("bad uid") << QByteArray(R"({"cards":[{"uid":"xyz"}]})");
    QTest::newRow("uid too long") << QByteArray(R"({"cards":[{"uid":"1234567890abc"}]})");
    QTest::newRow("uid too short") << QByteArray(R"({"cards":[{"uid":"01"}]})");
    QTest::newRow("uid separators mixed") << QByteArray(R"({"cards":[{"uid":"7a:70-00:00:00:01"}]})");
    QTest::newRow("uid with a space") << QByteArray(R"({"cards":[{"uid":"7a70 00000001"}]})");
    QTest::newRow("broadcast uid") << QByteArray(R"({"cards":[{"uid":"ffffffffffff"}]})");
    QTest::newRow("uid not a string") << QByteArray(R"({"cards":[{"uid":8}]})");
    // Each version part has to fit in one byte, and 300 does not.
    QTest::newRow("bad version") << QByteArray(R"({"cards":[{"uid":"7a7000000001","version":"1.2.300.4"}]})");
    // Two bytes, where a card record has 92.
    QTest::newRow("short record") << QByteArray(R"({"cards":[{"uid":"7a7000000001","recordHex":"0011"}]})");
}

void TestCardSim::cardsFileErrors()
{
    QFETCH(QByteArray, json);
    CardSimBus bus;
    QString error;
    QVERIFY(!bus.loadCards(json, &error));
    QVERIFY(!error.isEmpty());
    // A refused file must leave the bus without cards.
    QVERIFY(bus.cards().isEmpty());
    // A refused UID says which forms are taken.
    if (QByteArray(QTest::currentDataTag()).contains("uid"))
        QVERIFY2(error.contains(QStringLiteral("7a:70:00:00:00:10")), qPrintable(error));
}

// The card file takes a UID in the forms glintrow-card takes.
void TestCardSim::cardsFileUidForms_data()
{
    QTest::addColumn<QString>("uid");
    // Each row spells the same UID, so the test compares against one constant.
    QTest::newRow("plain") << "7a7000000020";
    QTest::newRow("upper case") << "7A7000000020";
    QTest::newRow("colons") << "7a:70:00:00:00:20";
    QTest::newRow("dashes") << "7A-70-00-00-00-20";
    QTest::newRow("maker:device") << "7a70:00000020";
}

void TestCardSim::cardsFileUidForms()
{
    QFETCH(QString, uid);
    CardSimBus bus;
    QString error;
    const QByteArray json = QJsonDocument(QJsonObject{{"cards", QJsonArray{QJsonObject{{"uid", uid}}}}}).toJson();
    QVERIFY2(bus.loadCards(json, &error), qPrintable(error));
    QCOMPARE(bus.cards().size(), 1);
    QCOMPARE(bus.cards().first().uid, 0x7A7000000020ULL);
}

// Supplies a main() with a QCoreApplication and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestCardSim)
#include "tst_cardsim.moc"
