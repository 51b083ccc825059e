// qtRdm over a scripted interface: the exact driver sequence, reply checks, debug lines and hostile replies.
#include "fakeport.h"
#include "qtrdm.h"
#include "waits.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Appends the 16-bit sum of the bytes, high byte first. Bytes are added as unsigned values, so
// 0xCC counts as 204.
QByteArray withChecksum(QByteArray bytes)
{
    quint16 sum = 0;
    for (char c : bytes)
        sum = quint16(sum + quint8(c));
    bytes.append(char(sum >> 8));
    bytes.append(char(sum & 0xFF));
    return bytes;
}

// The line bytes of a card's answer: the break byte, then the message.
QByteArray lineReply(quint8 responseType, quint16 pid, const QByteArray &data, quint8 cc = 0x21)
{
    // The addresses are those of a reply: the tool's UID comes first as destination, then the
    // card's UID as source.
    QByteArray b = hex("CC 01");
    b += char(24 + data.size());
    b += hex("02 07 FF 00 00 01 7A 70 00 00 00 01");
    b += char(0x42); // transaction: not the request's
    b += char(responseType);
    b += hex("00 00 00");
    b += char(cc);
    b += char(pid >> 8);
    b += char(pid & 0xFF);
    b += char(data.size());
    b += data;
    // The break byte goes in front after the checksum is computed and shifts each message offset
    // by one: PDL moves from 23 to 24. With two data bytes the line carries 29 bytes, of which 28
    // are the message.
    return QByteArray(1, '\0') + withChecksum(b);
}

// A Qt message handler is a plain function without captured state, so it finds its list through
// this pointer. While it is null, messages are discarded.
QStringList *g_lines = nullptr;
// Only debug messages are recorded. Other types are dropped, not passed on to the previous
// handler.
void captureDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (g_lines && type == QtDebugMsg)
        g_lines->append(message);
}

// Collects debug output for the lifetime of the object. Use one at a time: a nested instance would
// take over g_lines and set it to null on leaving, and the outer one would then record nothing
// more.
struct DebugCapture
{
    QStringList lines;
    QtMessageHandler previous;
    DebugCapture() : previous(qInstallMessageHandler(captureDebug)) { g_lines = &lines; }
    ~DebugCapture()
    {
        // The pointer is cleared before the list is destroyed, so the handler cannot append to a
        // dead list.
        g_lines = nullptr;
        qInstallMessageHandler(previous);
    }
};

constexpr quint64 kCard = 0x7A7000000001ULL;

} // namespace

class TestRdmTransport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void writeRdmDriverSequence();
    void replyCodes_data();
    void replyCodes();
    void getParameterCopiesOnlyAck();
    void setParameterAndIdentifyRequests();
    void transactionNumberWraps();
    void withoutHandleEverythingFails();
    void discoveryExchange_data();
    void discoveryExchange();
    void randomRepliesStayInBounds();

private:
    // Declared before m_sleep and therefore destroyed after it, so the callback installed below
    // does not outlive the list it writes to.
    QList<int> m_sleeps;
    std::unique_ptr<ScopedGlintrowSleep> m_sleep;
};

// Qt Test calls this before each test function and each data row, so recorded sleeps do not carry
// over from one to the next.
void TestRdmTransport::init()
{
    m_sleeps.clear();
    m_sleep.reset(); // restore before installing again: scoped sleeps must nest
    // make_unique builds the new object before the assignment destroys the old one. Without the
    // reset above, the old object would be destroyed last and put back its state over the new one.
    // The callback only records the requested milliseconds.
    m_sleep = std::make_unique<ScopedGlintrowSleep>([this](int ms) { m_sleeps << ms; });
}

void TestRdmTransport::writeRdmDriverSequence()
{
    FakePort port;
    port.open_ = true;
    qtRdm rdm;
    rdm.setHandle(&port);
    // 01 C8 is 1 * 256 + 200 = 456, the address expected below.
    port.rx = lineReply(0x00, 0x00F0, hex("01 C8"));
    DebugCapture debug;
    QCOMPARE(rdm.GetDmxStartAddress(kCard), 456);
    // Both purges come before the break, so old bytes cannot be taken for the reply. 26 bytes are
    // written: 24 of header and 2 of checksum. The break byte is then read by itself, and the
    // message with a limit of 200.
    QCOMPARE(port.calls, QStringList({"purge 1", "purge 2", "breakOn", "breakOff", "write 26", "read 1",
                                      "read 200"}));
    QCOMPARE(m_sleeps, QList<int>({150}));
    // The reply is 29 bytes on the line, but the reported count is 28 because the break byte is
    // not included.
    QCOMPARE(debug.lines, QStringList({"qtRdm::WriteRDM sent 26 bytes", "Received : 28"}));
    // The request on the wire: GET DMX_START_ADDRESS to the card, transaction 1.
    QCOMPARE(port.written.value(0).toHex(' '),
             hex("CC 01 18 7A 70 00 00 00 01 02 07 FF 00 00 01 01 01 00 00 00 20 00 F0 00 03 EB").toHex(' '));
}

void TestRdmTransport::replyCodes_data()
{
    QTest::addColumn<QByteArray>("rx");
    QTest::addColumn<QString>("failOp");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("lines");

    // 19 data bytes make 46 bytes on the line, hence "Received : 45" without the break byte.
    const QByteArray ack = lineReply(0x00, 0x0060, QByteArray(19, '\x01'));
    QTest::newRow("ACK") << ack << QString() << 2
                         << QStringList({"qtRdm::WriteRDM sent 26 bytes", "Received : 45"});
    QByteArray bad = ack;
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) + 1);
    QTest::newRow("wrong checksum") << bad << QString() << 0
                                    << QStringList({"qtRdm::WriteRDM sent 26 bytes", "Received : 45"});
    QTest::newRow("NACK") << lineReply(0x02, 0x0060, hex("00 00")) << QString() << 1
                          << QStringList({"qtRdm::WriteRDM sent 26 bytes", "Received : 28"});
    // Silence and a failing read both return 0; only the debug lines tell them apart.
    QTest::newRow("silence") << QByteArray() << QString() << 0
                             << QStringList({"qtRdm::WriteRDM sent 26 bytes", "Received : 0", "no response"});
    QTest::newRow("read fails") << ack << QStringLiteral("read") << 0
                                << QStringList({"qtRdm::WriteRDM sent 26 bytes", "no OpenRDM widget found"});
    // A failed write does not end the exchange: the reply is still read and judged, so the result
    // is 2 although 0 bytes were sent.
    QTest::newRow("write fails, reply still read")
        << ack << QStringLiteral("write") << 2
        << QStringList({"message cannot be sent", "qtRdm::WriteRDM sent 0 bytes", "Received : 45"});
    QByteArray past = ack;
    past[24] = char(150); // PDL (after the break byte) far past the bytes received
    QTest::newRow("PDL past received") << past << QString() << 0
                                       << QStringList({"qtRdm::WriteRDM sent 26 bytes", "Received : 45"});
}

void TestRdmTransport::replyCodes()
{
    QFETCH(QByteArray, rx);
    QFETCH(QString, failOp);
    QFETCH(int, expected);
    QFETCH(QStringList, lines);
    FakePort port;
    port.open_ = true;
    // The failure is registered under the operation's name, so only that driver call fails and the
    // others behave normally.
    if (!failOp.isEmpty())
        port.failures.insert(failOp, FtIoError);
    port.rx = rx;
    qtRdm rdm;
    rdm.setHandle(&port);
    // WriteRDM is called directly here, so the request has to be placed in the object's own buffer
    // first. requestBuffer returns a const pointer, hence the cast.
    rdm::setRequest(const_cast<unsigned char *>(rdm.requestBuffer()), kCard, rdm::GetCommand, rdm::PidDeviceInfo,
                    nullptr, 0);
    DebugCapture debug;
    QCOMPARE(rdm.WriteRDM(), expected);
    QCOMPARE(debug.lines, lines);
}

void TestRdmTransport::getParameterCopiesOnlyAck()
{
    FakePort port;
    port.open_ = true;
    qtRdm rdm;
    rdm.setHandle(&port);
    // GetParameter is not told the size of the output, so the caller must provide room for the
    // largest PDL.
    unsigned char out[rdm::kMaxPdl];

    // The marker 0x5A differs from the NACK's data 00 06, so a copy made by mistake would show.
    std::memset(out, 0x5A, sizeof out);
    port.rx = lineReply(0x02, 0x8005, hex("00 06"));
    QCOMPARE(rdm.GetParameter(kCard, 0x8005, out), 0);
    QCOMPARE(out[0], quint8(0x5A));
    QCOMPARE(out[1], quint8(0x5A));

    port.rx = lineReply(0x00, 0x0082, QByteArray("Carte A"));
    // Starting at -1, a value that is no reply code, proves that GetDeviceLabel writes the code.
    // The code also separates a refused request from a card whose label is empty.
    int code = -1;
    QCOMPARE(rdm.GetDeviceLabel(kCard, &code), QStringLiteral("Carte A"));
    QCOMPARE(code, 2);
    port.rx = lineReply(0x02, 0x0082, hex("00 00"));
    QCOMPARE(rdm.GetDeviceLabel(kCard, &code), QString());
    QCOMPARE(code, 1);

    port.rx = lineReply(0x00, 0x8010, hex("AA BB CC"));
    const unsigned char page[3] = {0, 0, 2};
    // The return value is the number of data bytes copied, not the reply code: 3 here, where the
    // reply code would be 2.
    QCOMPARE(rdm.GetParameterWithData(kCard, 0x8010, out, 3, page), 3);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 3), hex("AA BB CC"));
    // The request carried the three bytes.
    QCOMPARE(port.written.last().mid(20, 7), hex("20 80 10 03 00 00 02"));
}

void TestRdmTransport::setParameterAndIdentifyRequests()
{
    FakePort port;
    port.open_ = true;
    qtRdm rdm;
    rdm.setHandle(&port);
    port.rx = lineReply(0x00, 0x1000, QByteArray(), 0x31);
    DebugCapture debug;
    // Unlike GetParameter, Identify and SetParameter return the reply code itself: 2 for the ACK
    // here, 1 for the NACK below.
    QCOMPARE(rdm.Identify(kCard, true), 2);
    QCOMPARE(port.written.last().mid(20, 5), hex("30 10 00 01 01"));
    port.rx = lineReply(0x02, 0x1001, hex("00 00"), 0x31);
    // A null data pointer goes with length 0; the request then ends its header with PDL 0.
    QCOMPARE(rdm.SetParameter(kCard, 0x1001, 0, nullptr), 1);
    QCOMPARE(port.written.last().mid(20, 4), hex("30 10 01 00"));
    QCOMPARE(debug.lines.last(), QStringLiteral("Return writeRDM : 1"));
    // No new reply is set for the mute calls, so they return 0. What matters is the request that
    // was written.
    QCOMPARE(rdm.DiscMute(kCard), 0);
    QCOMPARE(port.written.last().mid(20, 4), hex("10 00 02 00"));
    QCOMPARE(rdm.DiscUnMute(rdm::kBroadcastUid), 0);
    QCOMPARE(port.written.last().mid(3, 6), hex("FF FF FF FF FF FF"));
    QCOMPARE(port.written.last().mid(20, 4), hex("10 00 03 00"));
}

void TestRdmTransport::transactionNumberWraps()
{
    FakePort port;
    port.open_ = true;
    qtRdm rdm;
    rdm.setHandle(&port);
    // The number is one byte and starts at 1. Calls 1 to 255 send 1 to 255, call 256 sends 0 and
    // call 257 sends 1 again, so 257 is the smallest count that shows the restart. It advances
    // although no card answers.
    for (int i = 0; i < 257; ++i)
        rdm.DiscMute(kCard);
    QCOMPARE(port.written.size(), 257);
    QCOMPARE(quint8(port.written.at(0).at(15)), quint8(1));
    QCOMPARE(quint8(port.written.at(254).at(15)), quint8(255));
    QCOMPARE(quint8(port.written.at(255).at(15)), quint8(0));
    QCOMPARE(quint8(port.written.at(256).at(15)), quint8(1));
}

void TestRdmTransport::withoutHandleEverythingFails()
{
    qtRdm rdm;
    unsigned char out[rdm::kMaxPdl];
    quint64 uid = 0;
    QCOMPARE(rdm.GetParameter(kCard, 0x0060, out), 0);
    QCOMPARE(rdm.SetParameter(kCard, 0x1001, 0, nullptr), 0);
    QCOMPARE(rdm.GetDmxStartAddress(kCard), 0);
    QCOMPARE(rdm.DiscUniqueBranch(0, 0xFFFFFFFFFFFEULL, &uid), 0);
    {
        // A handle whose interface went away (closed port) fails the same way.
        FakePort port;
        port.failures.insert(QStringLiteral("write"), FtIoError);
        port.failures.insert(QStringLiteral("read"), FtIoError);
        // The port lives only in this inner block while rdm lives on, so its destruction must
        // reset the handle; the calls after the block depend on that.
        rdm.setHandle(&port);
        QCOMPARE(rdm.Identify(kCard, true), 0);
    }
    QCOMPARE(rdm.handle(), nullptr); // the destroyed port is not left dangling
    QCOMPARE(rdm.Identify(kCard, false), 0);
}

void TestRdmTransport::discoveryExchange_data()
{
    QTest::addColumn<QByteArray>("rx");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("lines");

    const QByteArray clean = rdm::encodeDiscoveryResponse(kCard);
    // The range covers one manufacturer, 7A70:00000000 to 7A70:FFFFFFFF. The 36 bytes before the
    // checksum add up to 3555, or 0x0DE3.
    const QStringList sent = {"Request: CC 01 24 FFFFFFFFFFFF 0207FF000001 01 01 00 0000 10 0001 0C "
                              "7A70000000007A70FFFFFFFF 0DE3"};
    QTest::newRow("clean") << clean << 2 << (sent + QStringList{"recu 24", "Discovery Response received", "Addr OK"});
    QByteArray bad = clean;
    // Index 21 is the second half of the checksum's high byte. AE & FF gives AE instead of 06, so
    // the received sum is 0xAEE5 = 44773 against the computed 0x06E5 = 1765.
    bad[21] = char(0xFF);
    QTest::newRow("bad checksum") << bad << 1
                                  << (sent + QStringList{"recu 24", "Discovery Response received",
                                                         "CRC Err  Calc=1765    cs=44773"});
    // 24 bytes without an 0xAA separator are taken as several cards answering at once. The ten
    // bytes in the next row are too few for that and count as no answer.
    QTest::newRow("collision") << QByteArray(24, char(0xEE)) << 1
                               << (sent + QStringList{"recu 24", "No Header but ... continue"});
    QTest::newRow("few bytes") << QByteArray(10, char(0xEE)) << 0 << (sent + QStringList{"recu 10"});
    QTest::newRow("silence") << QByteArray() << 0 << sent;
}

void TestRdmTransport::discoveryExchange()
{
    QFETCH(QByteArray, rx);
    QFETCH(int, expected);
    QFETCH(QStringList, lines);
    FakePort port;
    port.open_ = true;
    port.rx = rx;
    qtRdm rdm;
    rdm.setHandle(&port);
    DebugCapture debug;
    quint64 uid = 0;
    QCOMPARE(rdm.DiscUniqueBranch(0x7A7000000000ULL, 0x7A70FFFFFFFFULL, &uid), expected);
    // 38 bytes are written: 24 of header, 12 of bounds and 2 of checksum. A single read of 50
    // follows, with no separate read for a break byte, so the scripted answers have none.
    QCOMPARE(port.calls, QStringList({"purge 1", "purge 2", "breakOn", "breakOff", "write 38", "read 50"}));
    QVERIFY(m_sleeps.isEmpty()); // discovery answers are read at once
    QCOMPARE(debug.lines, lines);
    // The output stays at its initial 0 unless the answer was clean; a collision must not leave a
    // half-decoded UID behind.
    QCOMPARE(uid, expected == 2 ? kCard : quint64(0));
}

void TestRdmTransport::randomRepliesStayInBounds()
{
    QRandomGenerator rng(7);
    FakePort port;
    port.open_ = true;
    qtRdm rdm;
    rdm.setHandle(&port);
    const QByteArray valid = lineReply(0x00, 0x8005, QByteArray(92, '\x33'));
    // Keeps the debug output of 1500 rounds out of the test log.
    DebugCapture quiet;
    for (int round = 0; round < 1500; ++round) {
        port.clearLog();
        // Odd rounds cut a valid 119-byte line reply at a random point; even rounds start from up
        // to 259 zero bytes.
        QByteArray rx = round % 2 ? valid.left(int(rng.bounded(valid.size() + 1)))
                                  : QByteArray(int(rng.bounded(260)), '\0');
        // Odd rounds get two random bytes, so some replies stay almost valid. Even rounds get as
        // many writes as there are bytes, at random places, so some bytes may remain zero.
        for (int k = 0; k < (round % 2 ? 2 : rx.size()); ++k)
            if (!rx.isEmpty())
                rx[int(rng.bounded(rx.size()))] = char(rng.bounded(256));
        port.rx = rx;
        unsigned char out[rdm::kMaxPdl];
        const int n = rdm.GetParameter(kCard, 0x8005, out);
        // An accepted reply needs n data bytes plus 24 of header and 2 of checksum, all within
        // what followed the break byte.
        QVERIFY(n == 0 || (n > 0 && n + 26 <= int(rx.size()) - 1));
        // The first byte is dropped because the discovery exchange does not read a break byte
        // separately. If rx is empty, it stays empty.
        port.rx = rx.mid(1);
        quint64 uid = 0;
        const int r = rdm.DiscUniqueBranch(0, 0xFFFFFFFFFFFEULL, &uid);
        QVERIFY(r >= 0 && r <= 2);
    }
}

QTEST_GUILESS_MAIN(TestRdmTransport)
#include "tst_rdmtransport.moc"
