// The simulator's additions for card-page tests: cards leaving and rejoining the line, a card without DEVICE_INFO, a
// card refusing transfers, card files with absurd line sizes, and an interface that never reads its answers.
#include "cardsimbus.h"
#include "cardsimline.h"
#include "rdmcodec.h"
#include "tapline.h"
#include "virtuallineport.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

namespace {

constexpr quint64 kA = 0x7A7000000010ULL;
constexpr quint64 kB = 0x7A7000000011ULL;

QByteArray cardsFile(const QByteArray &extra)
{
    return R"({"cards":[{"uid":"7a7000000010","model":2,"version":"0.3.0.9","address":5)" + extra
           + R"(},{"uid":"7a7000000011","model":2}]})";
}

int address(TapLine &line, quint64 uid)
{
    return line.rdm.GetDmxStartAddress(uid);
}

} // namespace

class TestCardSimControl : public QObject
{
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void silentCardIsOffTheLine();
    void cardOptions_data();
    void cardOptions();
    void hugeLineSizes();
    void clientThatNeverReads();
};

void TestCardSimControl::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("aAnswers");
    QTest::addColumn<bool>("aPresent");
    QTest::newRow("silence") << "silence 7a7000000010" << "ok silence 7a7000000010" << false << true;
    QTest::newRow("answer") << "answer 7a7000000010" << "ok answer 7a7000000010" << true << true;
    QTest::newRow("remove") << "  remove   7A7000000010 " << "ok remove 7A7000000010" << false << false;
    QTest::newRow("unknown card") << "silence 000000000001" << "error: no card 000000000001" << true << true;
    QTest::newRow("unknown verb") << "mute 7a7000000010" << "error: unknown command mute" << true << true;
    QTest::newRow("missing UID") << "silence" << "error:" << true << true;
    QTest::newRow("bad UID") << "silence xyz" << "error:" << true << true;
    QTest::newRow("blank line") << "   " << "" << true << true;
}

void TestCardSimControl::commands()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(bool, aAnswers);
    QFETCH(bool, aPresent);
    TapLine line;
    QVERIFY(line.bus.loadCards(cardsFile("")));
    QVERIFY(line.bus.setSilent(kA, true)); // "answer" must bring it back; the others start from silence too
    if (!command.startsWith(QLatin1String("answer")))
        QVERIFY(line.bus.setSilent(kA, false));
    CardSimControl control(&line.bus);
    const QString got = control.execute(command);
    if (answer.isEmpty())
        QVERIFY(got.isEmpty());
    else
        QVERIFY2(got.startsWith(answer), qPrintable(got));
    QCOMPARE(line.bus.hasCard(kA), aPresent);
    QCOMPARE(address(line, kA), aAnswers ? 5 : 0);
    QCOMPARE(address(line, kB), 1); // the other card is untouched
}

void TestCardSimControl::silentCardIsOffTheLine()
{
    TapLine line;
    QVERIFY(line.bus.loadCards(cardsFile("")));
    QVERIFY(line.bus.setSilent(kA, true));
    // No discovery answer: only B answers the whole range, cleanly.
    quint64 found = 0;
    QCOMPARE(line.rdm.DiscUniqueBranch(0, 0xFFFFFFFFFFFEULL, &found), 2);
    QCOMPARE(found, kB);
    // Not even a mute or a transfer reaches it.
    QCOMPARE(line.rdm.DiscMute(kA), 0);
    const unsigned char init[8] = {0, 1, 0, 0, 4, 0, 0x5A, 0xA5};
    QCOMPARE(line.rdm.SetParameter(kA, rdm::PidTransferInit, 8, init), 0);
    QVERIFY(!line.bus.card(kA).transferActive);
    QVERIFY(!line.bus.setSilent(0x123, true));
    QVERIFY(!line.bus.removeCard(0x123));
}

void TestCardSimControl::cardOptions_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<int>("deviceInfoBytes");
    QTest::addColumn<int>("initCode");
    QTest::newRow("defaults") << QByteArray() << 19 << 2;
    QTest::newRow("no DEVICE_INFO") << QByteArray(R"(,"deviceInfo":false)") << 0 << 2;
    QTest::newRow("refuses transfers") << QByteArray(R"(,"acceptTransfers":false)") << 19 << 1;
}

void TestCardSimControl::cardOptions()
{
    QFETCH(QByteArray, extra);
    QFETCH(int, deviceInfoBytes);
    QFETCH(int, initCode);
    TapLine line;
    QString error;
    QVERIFY2(line.bus.loadCards(cardsFile(extra), &error), qPrintable(error));
    unsigned char data[rdm::kMaxPdl];
    QCOMPARE(line.rdm.GetParameter(kA, rdm::PidDeviceInfo, data), deviceInfoBytes);
    const unsigned char init[8] = {0, 1, 0, 0, 4, 0, 0x5A, 0xA5};
    QCOMPARE(line.rdm.SetParameter(kA, rdm::PidTransferInit, 8, init), initCode);
    QCOMPARE(line.bus.card(kA).transferActive, initCode == 2);
    // The other card keeps the defaults.
    QCOMPARE(line.rdm.GetParameter(kB, rdm::PidDeviceInfo, data), 19);
    QCOMPARE(line.rdm.SetParameter(kB, rdm::PidTransferInit, 8, init), 2);
}

void TestCardSimControl::hugeLineSizes()
{
    TapLine line;
    QVERIFY(line.bus.loadCards(cardsFile(
        R"(,"record":{"lineLeds":[2000000000,2000000000,2000000000,70000,-5,1.5e300],"lineOffsets":[99999999]})")));
    const QByteArray r = line.bus.card(kA).record;
    QCOMPARE(r.size(), 92);
    auto le16 = [&r](int offset) { return quint8(r[offset]) | (quint8(r[offset + 1]) << 8); };
    QCOMPARE(le16(50), 65535); // total: the sum does not fit, it is clamped
    QCOMPARE(le16(54), 65535);
    QCOMPARE(le16(60), 65535);
    QCOMPARE(le16(62), 0);     // negative
    QCOMPARE(le16(64), 65535); // 1.5e300
    QCOMPARE(le16(70), 65535);
    QCOMPARE(int(quint8(r[52])), 6);
}

void TestCardSimControl::clientThatNeverReads()
{
    CardSimBus bus;
    SimCard card = simCard(kA, 17, QStringLiteral("0.3.1.2"));
    card.jsonConfig = QByteArray(4000, 'j');
    card.readPageSize = 174;
    bus.addCard(card);
    CardSimThread thread(&bus);
    QVERIFY(thread.start());

    // One read-page request as the interface frames it: BREAK, then DATA.
    unsigned char request[rdm::kBufferSize];
    rdm::initRequest(request);
    const unsigned char page[3] = {0, 0, 0};
    rdm::setRequest(request, kA, rdm::GetCommand, rdm::PidReadPage, page, 3);
    const int size = rdm::finishRequest(request, 1);
    const QByteArray one = virtualline::encodeMessage(virtualline::Break)
                           + virtualline::encodeMessage(virtualline::Data,
                                                        QByteArray(reinterpret_cast<const char *>(request), size));
    QByteArray burst;
    for (int i = 0; i < 1000; ++i)
        burst += one;

    QTcpSocket client;
    client.setReadBufferSize(1024); // the socket's own waits would otherwise read everything into memory
    client.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    client.connectToHost(QHostAddress::LocalHost, thread.port());
    QVERIFY(client.waitForConnected(5000));
    // Each request brings back about 200 bytes; the client never reads them. Bounded by bytes sent, not time.
    qint64 sent = 0;
    const qint64 limit = qint64(32) << 20;
    while (thread.server()->droppedClients() == 0 && sent < limit
           && client.state() == QAbstractSocket::ConnectedState) {
        client.write(burst);
        client.waitForBytesWritten(1000);
        sent += burst.size();
    }
    QTRY_COMPARE_WITH_TIMEOUT(thread.server()->droppedClients(), 1, 10000);
    QVERIFY2(sent < limit, "the line server kept answering a client that never reads");
    client.abort();

    // The line still serves the next interface.
    VirtualLinePort port(QHostAddress(QHostAddress::LocalHost), thread.port());
    QCOMPARE(port.open(0), int(FtOk));
    int written = 0;
    QCOMPARE(port.write(request, size, &written), int(FtOk));
    unsigned char reply[300];
    int got = 0;
    QCOMPARE(port.read(reply, 300, &got), int(FtOk));
    QVERIFY(got > 100);
}

QTEST_GUILESS_MAIN(TestCardSimControl)
#include "tst_cardsimcontrol.moc"
