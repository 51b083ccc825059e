// RDM message codec: requests byte by byte, reply checks, discovery-response decoding, and hostile input.
#include "rdmcodec.h"

#include <QRandomGenerator>
#include <cstring>
#include <memory>
#include <QtTest>

namespace {

// Spaces are stripped before decoding, so a message can be laid out in groups by field: "7A 70"
// becomes the two bytes 0x7A and 0x70. An empty text gives an empty array.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Appends the 16-bit sum of all bytes, high byte first (computed here, independently of the codec).
QByteArray withChecksum(QByteArray bytes)
{
    // The cast to quint8 below matters where char is signed: 0xCC would otherwise add -52 instead
    // of 204. Being 16 bits wide, the sum wraps modulo 65536.
    quint16 sum = 0;
    for (char c : bytes)
        sum = quint16(sum + quint8(c));
    bytes.append(char(sum >> 8));
    bytes.append(char(sum & 0xFF));
    return bytes;
}

// A reply from card 7A70:00000001 to the tool: response type, command class, PID and data as given.
QByteArray reply(quint8 responseType, quint8 cc, quint16 pid, const QByteArray &data, quint8 transaction = 1)
{
    // Offsets follow from the order of the appends, and the tests below patch bytes by them:
    // length at 2, source UID at 9, transaction at 15, response type at 16, command class at 20,
    // PDL at 23, data from 24.
    QByteArray b;
    b += char(0xCC);                      // start code
    b += char(0x01);                      // sub-start code
    // The length counts the 24 header bytes and the data but not the two checksum bytes. With two
    // data bytes it holds 26, while the finished reply is 28 bytes long.
    b += char(24 + data.size());          // message length
    b += hex("02 07 FF 00 00 01");        // destination UID: the tool
    b += hex("7A 70 00 00 00 01");        // source UID: the card
    b += char(transaction);               // transaction number
    b += char(responseType);              // response type
    b += char(0);                         // message count
    b += hex("00 00");                    // sub-device
    b += char(cc);                        // command class
    b += char(pid >> 8);
    b += char(pid & 0xFF);                // PID
    b += char(data.size());               // PDL
    b += data;
    return withChecksum(b);
}

// The pointer is borrowed from the array: it stays valid only while that array lives and is not
// modified. For an empty array it is still not null, so the length passed beside it is what guards
// the read.
const uint8_t *u8(const QByteArray &b)
{
    return reinterpret_cast<const uint8_t *>(b.constData());
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row.
class TestRdmCodec : public QObject
{
    Q_OBJECT
private slots:
    void requestBytes_data();
    void requestBytes();
    void checkReply_data();
    void checkReply();
    void everyCorruptionOrTruncationIsRejected();
    void discoveryDecode_data();
    void discoveryDecode();
    void discoveryRoundTrip_data();
    void discoveryRoundTrip();
    void parseBuildRoundTrip();
    void dumpShowsEveryField();
    void fuzzDecoders();
};

void TestRdmCodec::requestBytes_data()
{
    QTest::addColumn<quint64>("destination");
    QTest::addColumn<int>("commandClass");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QByteArray>("expected");

    // The expected bytes are written out by hand rather than built with reply(), so the layout is
    // checked against fixed values. Here the 24 header bytes add up to 859, which is 0x035B.
    QTest::newRow("GET DEVICE_INFO") << quint64(0x7A7000000001ULL) << int(rdm::GetCommand)
                                     << int(rdm::PidDeviceInfo) << QByteArray() << 1
                                     << hex("CC 01 18"            // start code, sub-start, length 24
                                            " 7A 70 00 00 00 01"  // destination UID
                                            " 02 07 FF 00 00 01"  // source UID of the tool
                                            " 01 01 00 00 00"     // transaction 1, port 1, count 0, sub-device 0
                                            " 20 00 60 00"        // GET, PID 0x0060, PDL 0
                                            " 03 5B");            // checksum
    // One data byte raises the length from 0x18 to 0x19 and the PDL from 0 to 1. The 25 bytes
    // before the checksum add up to 802, or 0x0322.
    QTest::newRow("SET IDENTIFY on") << quint64(0x7A7000000001ULL) << int(rdm::SetCommand)
                                     << int(rdm::PidIdentifyDevice) << hex("01") << 5
                                     << hex("CC 01 19 7A 70 00 00 00 01 02 07 FF 00 00 01"
                                            " 05 01 00 00 00"     // transaction 5
                                            " 30 10 00 01 01"     // SET, PID 0x1000, PDL 1, data 1
                                            " 03 22");
    // The data is a UID range of two six-byte bounds, so PDL is 12 (0x0C) and the length is 24 +
    // 12 = 36 (0x24). The large bytes push the sum to 3598, or 0x0E0E, so both checksum bytes are
    // in use.
    QTest::newRow("DISC_UNIQUE_BRANCH") << quint64(rdm::kBroadcastUid) << int(rdm::DiscoveryCommand)
                                        << int(rdm::PidDiscUniqueBranch)
                                        << hex("00 00 00 00 00 00 FF FF FF FF FF FE") << 3
                                        << hex("CC 01 24 FF FF FF FF FF FF 02 07 FF 00 00 01"
                                               " 03 01 00 00 00 10 00 01 0C"
                                               " 00 00 00 00 00 00 FF FF FF FF FF FE" // lower, upper
                                               " 0E 0E");
}

void TestRdmCodec::requestBytes()
{
    QFETCH(quint64, destination);
    QFETCH(int, commandClass);
    QFETCH(int, pid);
    QFETCH(QByteArray, data);
    QFETCH(int, transaction);
    QFETCH(QByteArray, expected);

    // The buffer starts uninitialised and is filled in three ordered steps: initRequest,
    // setRequest for the addressed content, then finishRequest with the transaction number. The
    // last one returns the total size including the checksum.
    uint8_t buffer[rdm::kBufferSize];
    rdm::initRequest(buffer);
    rdm::setRequest(buffer, destination, uint8_t(commandClass), uint16_t(pid), u8(data), data.size());
    const int size = rdm::finishRequest(buffer, uint8_t(transaction));
    QCOMPARE(size, expected.size());
    // Comparing hex text rather than raw bytes makes a mismatch readable in the test log. A size
    // mismatch has already ended the row by this point.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), size).toHex(' '), expected.toHex(' '));
}

void TestRdmCodec::checkReply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");

    // The expected codes are 2 for a sound ACK, 1 for a sound reply of another response type, and
    // 0 for bytes that are not accepted as a message.
    const QByteArray ack = reply(0x00, 0x21, 0x00F0, hex("00 11"));
    QTest::newRow("ACK") << ack << 2;
    QByteArray badSum = ack;
    // Flipping one bit of the low checksum byte guarantees a different value, so the stored sum
    // can no longer match the computed one.
    badSum[badSum.size() - 1] = char(badSum.at(badSum.size() - 1) ^ 0x01);
    QTest::newRow("wrong checksum, good start code") << badSum << 0;
    QTest::newRow("NACK with good checksum") << reply(0x02, 0x21, 0x00F0, hex("00 00")) << 1;
    QTest::newRow("ACK_TIMER") << reply(0x01, 0x21, 0x00F0, hex("00 10")) << 1;
    QTest::newRow("ACK_OVERFLOW") << reply(0x03, 0x21, 0x00F0, hex("00 10")) << 1;
    QByteArray otherDevice = reply(0x00, 0x21, 0x00F0, hex("00 11"), 0x77);
    // Offset 9 is the source UID. Changing it makes the old checksum stale, so the row drops the
    // last two bytes and computes a new sum. The expected 2 shows that checkReply compares neither
    // the sender nor the transaction number with a request.
    otherDevice.replace(9, 6, hex("12 34 56 78 9A BC"));
    QTest::newRow("other device, other transaction") << withChecksum(otherDevice.left(otherDevice.size() - 2)) << 2;
    QByteArray wrongStart = ack;
    wrongStart[0] = char(0xCD);
    QTest::newRow("wrong start code") << wrongStart << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("header only") << ack.left(24) << 0;

    // Length fields pointing past the bytes received.
    QByteArray bigPdl = reply(0x00, 0x21, 0x0082, QByteArray(4, 'A'));
    // Offset 23 is the PDL. The reply holds 4 data bytes in 30 bytes overall, but the changed
    // field claims 24 + 200 + 2 = 226.
    bigPdl[23] = char(200);
    QTest::newRow("PDL past the end") << bigPdl << 0;
    QByteArray bigLength = ack;
    bigLength[2] = char(250);
    QTest::newRow("length past the end") << bigLength << 0;
    QTest::newRow("truncated by one byte") << ack.left(ack.size() - 1) << 0;
    // A 0xCC followed by noise whose message length covers less than the header: the sum over those few
    // bytes must not pass for a checksum.
    QByteArray zeros(26, '\0');
    // 26 bytes is the smallest complete message, 24 of header plus 2 of checksum, so size alone
    // does not rule this out. A sum over zero bytes is 0, which the two zero bytes at the end
    // would match.
    zeros[0] = char(0xCC);
    QTest::newRow("0xCC then zeros (length 0)") << zeros << 0;
    QByteArray shortLength = zeros;
    shortLength[1] = char(0x01);
    shortLength[2] = char(2);
    // Offsets 24 and 25 are the last two bytes, high byte first, so they read 0x00CD, which equals
    // 0xCC + 0x01.
    shortLength[25] = char(0xCD); // CC + 01, the sum of the two bytes the length claims
    QTest::newRow("length 2, its sum in place") << shortLength << 0;
}

void TestRdmCodec::checkReply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QCOMPARE(rdm::checkReply(u8(bytes), bytes.size()), expected);
}

void TestRdmCodec::everyCorruptionOrTruncationIsRejected()
{
    // Seven label bytes make a reply of 24 + 7 + 2 = 33 bytes. The intact reply must give 2 first,
    // otherwise the loops below would prove nothing.
    const QByteArray ack = reply(0x00, 0x21, 0x0082, QByteArray("Carte 1"));
    QCOMPARE(rdm::checkReply(u8(ack), ack.size()), 2);
    for (int cut = 0; cut < ack.size(); ++cut)
        QVERIFY2(rdm::checkReply(u8(ack), cut) == 0, qPrintable(QStringLiteral("prefix %1").arg(cut)));
    // Byte 0, the start code, is left out here and has its own row in checkReply_data. The loop
    // does reach the two checksum bytes.
    for (int i = 1; i < ack.size(); ++i) {
        QByteArray bad = ack;
        // Flipping bit 4 moves a single byte by 16 up or down, so the computed sum and the stored
        // one must differ, whichever byte is hit.
        bad[i] = char(bad.at(i) ^ 0x10);
        QVERIFY2(rdm::checkReply(u8(bad), bad.size()) != 2, qPrintable(QStringLiteral("byte %1").arg(i)));
    }
}

void TestRdmCodec::discoveryDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("expected");
    QTest::addColumn<quint64>("uid");

    // UID 7A70:00000001 encoded: each byte b as (b | AA, b | 55); checksum over the twelve encoded bytes.
    const QByteArray clean = hex("FE FE FE FE FE FE FE AA"   // preamble, separator at 7
                                 " FA 7F FA 75 AA 55 AA 55 AA 55 AB 55" // encoded UID
                                 " AE 57 EF F5");          // encoded checksum 0x06E5
    QTest::newRow("clean") << clean << 2 << quint64(0x7A7000000001ULL);
    // Dropping seven bytes puts the separator at index 0, the earliest place it can be.
    QTest::newRow("clean, no preamble") << clean.mid(7) << 2 << quint64(0x7A7000000001ULL);
    // Eleven extra FE bytes move the separator from 7 to 18, the last position that is accepted.
    QTest::newRow("clean, separator at 18") << QByteArray(11, char(0xFE)) + clean << 2
                                             << quint64(0x7A7000000001ULL);
    QByteArray badSum = clean;
    // The last pair becomes EF F7, which decodes to E7 instead of E5. The answer then counts as a
    // collision (1), not as silence (0).
    badSum[23] = char(0xF7);
    QTest::newRow("bad checksum") << badSum << 1 << quint64(0);
    // Beyond position 18 the separator is ignored; with that many bytes it counts as a collision.
    QTest::newRow("separator at 19") << QByteArray(12, char(0xFE)) + clean << 1 << quint64(0);
    // This row and the next pin the threshold when no separator is found: 11 bytes count as a
    // collision, 10 or fewer as no answer.
    QTest::newRow("11 garbage bytes") << QByteArray(11, char(0x5F)) << 1 << quint64(0);
    QTest::newRow("10 garbage bytes") << QByteArray(10, char(0x5F)) << 0 << quint64(0);
    QTest::newRow("nothing") << QByteArray() << 0 << quint64(0);
    // Twenty bytes end right after the encoded UID, so the checksum is missing.
    QTest::newRow("truncated answer") << clean.left(20) << 1 << quint64(0);
    // Only ten bytes here, yet the result is 1 and not 0: once a separator is found, the ten-byte
    // limit for garbage no longer applies.
    QTest::newRow("separator then 2 bytes") << clean.left(10) << 1 << quint64(0);
}

void TestRdmCodec::discoveryDecode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, expected);
    QFETCH(quint64, uid);
    const rdm::DubDecode d = rdm::decodeDiscoveryResponse(u8(bytes), bytes.size());
    QCOMPARE(d.result, expected);
    // The UID is compared only for a clean answer; the zero in the other rows is a filler that is
    // not checked.
    if (expected == 2)
        QCOMPARE(d.uid, uid);
}

void TestRdmCodec::discoveryRoundTrip_data()
{
    QTest::addColumn<quint64>("uid");
    QTest::newRow("zero") << quint64(0);
    QTest::newRow("card") << quint64(0x7A7012345678ULL);
    QTest::newRow("highest") << quint64(0xFFFFFFFFFFFEULL);
    // Each byte AA encodes as AA FF, so the separator's own value recurs inside the encoded UID.
    // The decoder must stop at the first AA and not search again. UID zero, encoded as AA 55
    // pairs, tests the same.
    QTest::newRow("all 0xAA bytes") << quint64(0xAAAAAAAAAAAAULL);
}

void TestRdmCodec::discoveryRoundTrip()
{
    QFETCH(quint64, uid);
    const QByteArray line = rdm::encodeDiscoveryResponse(uid);
    // 24 is seven preamble bytes, the separator, twelve UID bytes and four checksum bytes, which
    // also puts the separator at index 7.
    QCOMPARE(line.size(), 24);
    const rdm::DubDecode d = rdm::decodeDiscoveryResponse(u8(line), line.size());
    QCOMPARE(d.result, 2);
    QCOMPARE(d.separator, 7);
    QCOMPARE(d.uid, uid);
}

void TestRdmCodec::parseBuildRoundTrip()
{
    rdm::Message m;
    m.destination = rdm::kSourceUid;
    m.source = 0x7A7000000002ULL;
    // 200 does not fit in a signed byte, and 0x0102 below has two different bytes, so sign
    // extension or swapped byte order would show up in the comparison.
    m.transaction = 200;
    m.portOrResponseType = rdm::ResponseNackReason;
    m.subDevice = 0x0102;
    m.commandClass = rdm::SetCommandResponse;
    m.pid = rdm::PidTransferPage;
    m.data = hex("00 06");
    const QByteArray bytes = rdm::buildMessage(m);
    rdm::Message back;
    QVERIFY(rdm::parseMessage(u8(bytes), bytes.size(), &back));
    QCOMPARE(back.destination, m.destination);
    QCOMPARE(back.source, m.source);
    QCOMPARE(back.transaction, m.transaction);
    QCOMPARE(back.portOrResponseType, m.portOrResponseType);
    QCOMPARE(back.subDevice, m.subDevice);
    QCOMPARE(back.commandClass, m.commandClass);
    QCOMPARE(back.pid, m.pid);
    QCOMPARE(back.data, m.data);
    // The same bytes that parse correctly give 1 here, because the response type is a NACK:
    // parseMessage takes it, but checkReply does not count it as an ACK.
    QCOMPARE(rdm::checkReply(u8(bytes), bytes.size()), 1);
    // One byte short is enough to refuse the message, and the null output pointer must be
    // tolerated on that path.
    QVERIFY(!rdm::parseMessage(u8(bytes), bytes.size() - 1, nullptr));
}

void TestRdmCodec::dumpShowsEveryField()
{
    uint8_t buffer[rdm::kBufferSize];
    rdm::initRequest(buffer);
    const QByteArray bounds = hex("00 00 00 00 00 00 FF FF FF FF FF FE");
    rdm::setRequest(buffer, rdm::kBroadcastUid, rdm::DiscoveryCommand, rdm::PidDiscUniqueBranch, u8(bounds), 12);
    // finishRequest has to come before the dump, as it supplies the transaction number 03 and the
    // checksum 0E0E that the expected text contains.
    rdm::finishRequest(buffer, 3);
    QCOMPARE(rdm::dumpRequest(buffer),
             QStringLiteral("Request: CC 01 24 FFFFFFFFFFFF 0207FF000001 03 01 00 0000 10 0001 0C "
                            "000000000000FFFFFFFFFFFE 0E0E"));
}

void TestRdmCodec::fuzzDecoders()
{
    // A fixed seed repeats the same inputs on each run, so a failing round can be reproduced.
    QRandomGenerator rng(20240611);
    const QByteArray valid = reply(0x00, 0x21, 0x8005, QByteArray(92, '\x11'));
    const QByteArray dub = rdm::encodeDiscoveryResponse(0x7A70DEADBEEFULL);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        switch (round % 4) {
        case 0: // pure noise
            bytes.resize(int(rng.bounded(300)));
            for (char &c : bytes)
                c = char(rng.bounded(256));
            break;
        case 1: // a valid reply, truncated and with a few bytes changed
            // The + 1 lets the full length of 118 bytes occur too. The changes below may hit one
            // byte twice or write the value it already had, so some inputs stay valid and reach
            // the accepting path.
            bytes = valid.left(int(rng.bounded(valid.size() + 1)));
            for (int k = 0; k < 3 && !bytes.isEmpty(); ++k)
                bytes[int(rng.bounded(bytes.size()))] = char(rng.bounded(256));
            break;
        case 2: // a header with random length fields
            bytes = valid.left(int(rng.bounded(40)));
            // The prefix may be shorter than the header; index 23 exists only from 24 bytes on.
            if (bytes.size() > 23) {
                bytes[2] = char(rng.bounded(256));
                bytes[23] = char(rng.bounded(256));
            }
            break;
        default: // discovery answers, truncated or garbled
            // Zero to 19 extra FE bytes put the separator between 7 and 26, on both sides of the
            // limit of 18.
            bytes = QByteArray(int(rng.bounded(20)), char(0xFE)) + dub;
            bytes = bytes.left(int(rng.bounded(bytes.size() + 1)));
            if (!bytes.isEmpty() && rng.bounded(2))
                bytes[int(rng.bounded(bytes.size()))] = char(rng.bounded(256));
            break;
        }
        // Heap copies of the exact size, so the sanitizer sees any read past the bytes received.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size_t(std::max(1, int(bytes.size())))]);
        // At least one byte is allocated above, so an empty input still has a real pointer to
        // pass, and this copies nothing.
        std::memcpy(exact.get(), bytes.constData(), size_t(bytes.size()));
        const int code = rdm::checkReply(exact.get(), bytes.size());
        QVERIFY(code >= 0 && code <= 2);
        // replyPdl is asked only after checkReply has accepted the bytes, because a shorter input
        // may have no PDL byte. Header, data and checksum must then fit within what was received.
        if (code != 0)
            QVERIFY(24 + rdm::replyPdl(exact.get()) + 2 <= bytes.size());
        rdm::Message m;
        if (rdm::parseMessage(exact.get(), bytes.size(), &m))
            QVERIFY(24 + m.data.size() + 2 <= bytes.size());
        const rdm::DubDecode d = rdm::decodeDiscoveryResponse(exact.get(), std::min(int(bytes.size()), 50));
        QVERIFY(d.result >= 0 && d.result <= 2);
        // Twelve UID bytes and four checksum bytes follow the separator, so the last byte used is
        // at separator + 16. For a clean answer that is 7 + 16 = 23, within 24 bytes.
        if (d.result == 2)
            QVERIFY(d.separator >= 0 && d.separator + 16 < bytes.size());
    }
}

// This main needs no display. The moc file included after it is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRdmCodec)
#include "tst_rdmcodec.moc"
