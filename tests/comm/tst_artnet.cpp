// Art-Net 4: ArtDmx, ArtPoll and ArtPollReply byte by byte, the parsers' refusals, the sequence rule.
#include "artnet.h"

#include <QtTest>

// Lets a ParseError travel through QVariant, which addColumn and QFETCH need in dmxRejects. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(artnet::ParseError)

namespace {

// The spaces only separate the bytes for the reader: "00 50" gives two bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Fills a fixed-width text field with zeros: 15 characters in a field of 18 get 3 zeros. The text
// must not be longer than the field.
QByteArray text(const QByteArray &ascii, int field)
{
    return ascii + QByteArray(field - ascii.size(), '\0');
}

// Overwrites single bytes, given as "offset=value" pairs separated by commas. Offsets are decimal
// and must lie inside the array; values may be decimal or 0x hex, so "16=2,17=2" writes 0x0202.
// The array is taken by value, which leaves the caller's packet intact for the next row.
QByteArray patched(QByteArray b, const QString &patches)
{
    for (const QString &patch : patches.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = patch.split(QLatin1Char('='));
        b[parts.at(0).toInt()] = char(parts.at(1).toInt(nullptr, 0));
    }
    return b;
}

// Counts down from 255 and wraps after 256 bytes: index 0 holds 255, index 255 holds 0, index 256
// holds 255 again. Neighbouring bytes always differ, so levels shifted by one place do not compare
// equal.
QByteArray ramp(int size)
{
    QByteArray b(size, '\0');
    for (int k = 0; k < size; ++k)
        b[k] = char((255 - k) & 0xFF);
    return b;
}

} // namespace

// Builders are checked against bytes written out by hand, parsers against built packets that are
// then cut or patched. Qt Test runs the private slots in order, and a slot ending in _data
// supplies the rows for the slot it is named after.
class TestArtNet : public QObject
{
    Q_OBJECT
private slots:
    void dmxBytes_data();
    void dmxBytes();
    void dmxOddLengthIsPadded();
    void dmxBuildRefuses();
    void dmxRoundTrip();
    void dmxRejects_data();
    void dmxRejects();
    void pollBytes();
    void pollParse();
    void pollReplyBytes();
    void pollReplyRoundTrip();
    void pollReplyRejects();
    void pollReplyOfAnOlderNode();
    void sequenceRule_data();
    void sequenceRule();
};

// The lowest and highest Port-Address, then one whose four hex digits all differ, so that swapped
// bytes or nibbles are caught: 0x1234 must give 0x34 first, then 0x12.
void TestArtNet::dmxBytes_data()
{
    QTest::addColumn<int>("portAddress");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QByteArray>("addressBytes");
    QTest::newRow("Port-Address 0") << 0 << 1 << hex(
        "01"     // sequence
        "00"     // physical
        "00"     // SubUni: Sub-Net 0, Universe 0
        "00");   // Net 0
    QTest::newRow("Port-Address 0x7FFF") << 0x7FFF << 255 << hex(
        "ff"     // sequence
        "00"     // physical
        "ff"     // SubUni: Sub-Net 15, Universe 15
        "7f");   // Net 127
    QTest::newRow("Port-Address 0x1234") << 0x1234 << 0 << hex(
        "00"     // sequence 0: no reordering
        "00"     // physical
        "34"     // SubUni: Sub-Net 3, Universe 4
        "12");   // Net 18
}

// The header adds up to 18 bytes, so the whole packet is 530. Both sides are compared as spaced
// hex to make a mismatch readable in the test output.
void TestArtNet::dmxBytes()
{
    QFETCH(int, portAddress);
    QFETCH(int, sequence);
    QFETCH(QByteArray, addressBytes);
    QByteArray expected;
    expected += hex("41 72 74 2d 4e 65 74 00"); // "Art-Net\0"
    expected += hex("00 50");                   // OpCode 0x5000, low byte first
    expected += hex("00 0e");                   // protocol version 14, high byte first
    expected += addressBytes;                   // sequence, physical, SubUni, Net
    expected += hex("02 00");                   // length 512, high byte first
    expected += ramp(512);                      // the levels

    artnet::Dmx dmx;
    dmx.sequence = quint8(sequence);
    dmx.portAddress = portAddress;
    dmx.levels = ramp(512);
    QCOMPARE(artnet::buildDmx(dmx).toHex(' '), expected.toHex(' '));
}

void TestArtNet::dmxOddLengthIsPadded()
{
    artnet::Dmx dmx;
    dmx.levels = hex("0a 0b 0c");
    const QByteArray built = artnet::buildDmx(dmx);
    // Offset 16 is the length field. It counts the padding too: three levels are sent as four.
    QCOMPARE(built.mid(16).toHex(' '), hex("00 04 0a 0b 0c 00").toHex(' ')); // length 4, a zero added
    dmx.levels = ramp(600);
    QCOMPARE(artnet::buildDmx(dmx).size(), 18 + 512); // never more than a universe
}

// An empty array is how buildDmx reports that it cannot build a packet.
void TestArtNet::dmxBuildRefuses()
{
    artnet::Dmx dmx;
    dmx.levels = ramp(2);
    // One past 0x7FFF, the highest address that fits in 15 bits.
    dmx.portAddress = 0x8000;
    QVERIFY(artnet::buildDmx(dmx).isEmpty());
    dmx.portAddress = -1;
    QVERIFY(artnet::buildDmx(dmx).isEmpty());
    // Back to a valid address, so that the missing levels are the only reason left to refuse.
    dmx.portAddress = 0;
    dmx.levels.clear();
    QVERIFY(artnet::buildDmx(dmx).isEmpty());
}

void TestArtNet::dmxRoundTrip()
{
    // Besides the two ends, the addresses set one bit each in the universe, the sub-net and the
    // net.
    for (int portAddress : {0, 1, 0x10, 0x100, 0x7FFF}) {
        artnet::Dmx out;
        out.sequence = 77;
        out.portAddress = portAddress;
        // An even count, since an odd one would be padded and the levels would not come back
        // equal.
        out.levels = ramp(100);
        artnet::Dmx in;
        QCOMPARE(artnet::parseDmx(artnet::buildDmx(out), &in), artnet::ParseError::None);
        QCOMPARE(in.portAddress, portAddress);
        QCOMPARE(in.sequence, quint8(77));
        QCOMPARE(in.levels, out.levels);
    }
}

// Each row after the empty one starts from the same valid 530-byte packet and spoils one aspect of
// it. Where a length is changed, the datagram is often resized to match, so that the length value
// itself is what gets refused.
void TestArtNet::dmxRejects_data()
{
    artnet::Dmx good;
    good.levels = ramp(512);
    const QByteArray packet = artnet::buildDmx(good);

    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<artnet::ParseError>("error");
    using E = artnet::ParseError;
    QTest::newRow("empty") << QByteArray() << E::TooShort;
    // One byte less than the 18-byte header.
    QTest::newRow("header only, 17 bytes") << packet.left(17) << E::TooShort;
    QTest::newRow("identifier") << patched(packet, "6=0x78") << E::Identifier;
    QTest::newRow("identifier without its zero") << patched(packet, "7=0x21") << E::Identifier;
    // Byte 9 is the high byte of the OpCode, so this reads as 0x2000.
    QTest::newRow("OpCode ArtPoll") << patched(packet, "9=0x20") << E::OpCode;
    // The bytes 00 50 become 50 00, which read low byte first give 0x0050.
    QTest::newRow("OpCode high byte first") << patched(packet, "8=0x50,9=0") << E::OpCode;
    QTest::newRow("protocol version 13") << patched(packet, "11=13") << E::Version;
    // Cut to 18 + 3 bytes: the length agrees with the datagram and only its oddness is wrong.
    QTest::newRow("odd length") << patched(packet, "16=0,17=3").left(21) << E::Length;
    QTest::newRow("length 0") << patched(packet, "16=0,17=0").left(18) << E::Length;
    // 0x0202 is 514. The two extra bytes make the datagram 18 + 514 long, so only the limit of 512
    // is broken.
    QTest::newRow("length 514") << patched(packet, "16=2,17=2") + hex("00 00") << E::Length;
    // The field still says 512, but 510 levels follow the header.
    QTest::newRow("length above the datagram") << packet.left(18 + 510) << E::Length;
    // Bytes left over after the announced 512 levels are refused, not ignored.
    QTest::newRow("length below the datagram") << packet + hex("00 00") << E::Length;
}

void TestArtNet::dmxRejects()
{
    QFETCH(QByteArray, datagram);
    QFETCH(artnet::ParseError, error);
    artnet::Dmx untouched;
    // A marker value: a refused datagram must leave the caller's structure as it was.
    untouched.portAddress = 99;
    QCOMPARE(artnet::parseDmx(datagram, &untouched), error);
    QCOMPARE(untouched.portAddress, 99);
}

void TestArtNet::pollBytes()
{
    QByteArray expected;
    expected += hex("41 72 74 2d 4e 65 74 00"); // "Art-Net\0"
    expected += hex("00 20");                   // OpCode 0x2000
    expected += hex("00 0e");                   // protocol version 14
    expected += hex("00");                      // flags: reply to polls only, no diagnostics
    expected += hex("00");                      // diagnostics priority
    // Top 0x7FFF with bottom 0 spans every Port-Address, while the flags leave targeting off.
    expected += hex("7f ff");                   // target Port-Address top
    expected += hex("00 00");                   // target Port-Address bottom
    expected += hex("00 00");                   // ESTA manufacturer
    expected += hex("00 00");                   // OEM
    QCOMPARE(artnet::buildPoll().toHex(' '), expected.toHex(' '));
}

// One structure receives several parses in a row, so the order of the checks matters.
void TestArtNet::pollParse()
{
    artnet::Poll in;
    artnet::Poll targeted;
    targeted.targeted = true;
    targeted.targetTop = 0x20;
    targeted.targetBottom = 0x10;
    QCOMPARE(artnet::parsePoll(artnet::buildPoll(targeted), &in), artnet::ParseError::None);
    QVERIFY(in.targeted);
    QCOMPARE(in.targetTop, 0x20);
    QCOMPARE(in.targetBottom, 0x10);
    // An Art-Net 3 controller's 14-byte poll.
    QCOMPARE(artnet::parsePoll(artnet::buildPoll().left(14), &in), artnet::ParseError::None);
    // The previous parse left this flag true, so the check also proves that a short poll resets
    // it. The first 14 bytes end with the diagnostics priority, before the target range.
    QVERIFY(!in.targeted);
    QCOMPARE(artnet::parsePoll(artnet::buildPoll().left(13), &in), artnet::ParseError::TooShort);
    QCOMPARE(artnet::parsePoll(patched(artnet::buildPoll(), "11=3"), &in), artnet::ParseError::Version);
    QCOMPARE(artnet::opCode(artnet::buildPoll()), artnet::kOpPoll);
    // Seven characters without the closing zero hold no OpCode, and the answer is 0.
    QCOMPARE(artnet::opCode(QByteArray("Art-Net")), quint16(0));
}

// Covers nodeReply and buildPollReply together. The address 0x1234 is split over three fields:
// 0x12 in NetSwitch, 3 in SubSwitch and 4 in the first SwOut.
void TestArtNet::pollReplyBytes()
{
    const artnet::PollReply reply = artnet::nodeReply({127, 0, 0, 1}, 0x1234, QStringLiteral("Glintrow Studio"),
                                                      QStringLiteral("Glintrow Studio"),
                                                      QStringLiteral("#0001 [0000] Ready"));
    QByteArray expected;
    expected += hex("41 72 74 2d 4e 65 74 00");         // "Art-Net\0"
    expected += hex("00 21");                           // OpCode 0x2100
    expected += hex("7f 00 00 01");                     // IP address
    expected += hex("36 19");                           // port 6454, low byte first
    expected += hex("00 00");                           // firmware version
    expected += hex("12");                              // NetSwitch: Port-Address bits 14..8
    expected += hex("03");                              // SubSwitch: Port-Address bits 7..4
    expected += hex("00 ff");                           // OEM: unknown
    expected += hex("00");                              // UBEA version
    expected += hex("d0");                              // Status1: indicators normal, addresses set locally
    expected += hex("00 00");                           // ESTA manufacturer, low byte first
    expected += text("Glintrow Studio", 18);            // short name
    expected += text("Glintrow Studio", 64);            // long name
    expected += text("#0001 [0000] Ready", 64);         // node report
    expected += hex("00 01");                           // number of ports
    expected += hex("80 00 00 00");                     // port types: port 1 outputs DMX512 from Art-Net
    expected += hex("00 00 00 00");                     // GoodInput
    expected += hex("80 00 00 00");                     // GoodOutputA: port 1 outputs data
    expected += hex("00 00 00 00");                     // SwIn
    expected += hex("04 00 00 00");                     // SwOut: Port-Address bits 3..0
    expected += hex("00");                              // AcnPriority
    expected += hex("00");                              // SwMacro
    expected += hex("00");                              // SwRemote
    expected += hex("00 00 00");                        // spare
    expected += hex("00");                              // style: a DMX node
    expected += hex("00 00 00 00 00 00");               // MAC address
    expected += hex("7f 00 00 01");                     // BindIp
    expected += hex("01");                              // BindIndex
    expected += hex("08");                              // Status2: 15-bit Port-Addresses
    expected += hex("00 00 00 00");                     // GoodOutputB
    expected += hex("00");                              // Status3
    expected += hex("00 00 00 00 00 00");               // default RDM responder UID
    expected += hex("00 00");                           // user
    expected += hex("00 00");                           // refresh rate
    expected += QByteArray(11, '\0');                   // filler
    // Checks the hand-written bytes first, so that a slip in the expected layout is not taken for
    // a builder error.
    QCOMPARE(expected.size(), 239);
    QCOMPARE(artnet::buildPollReply(reply).toHex(' '), expected.toHex(' '));
}

void TestArtNet::pollReplyRoundTrip()
{
    artnet::PollReply out;
    out.ip = {10, 1, 2, 3};
    // With SubSwitch 0x0F this gives the base address 0x7F << 8 | 0x0F << 4 = 0x7FF0, to which
    // each port adds its SwOut value.
    out.netSwitch = 0x7F;
    out.subSwitch = 0x0F;
    out.numPorts = 4;
    // Bit 0x80 marks an output and 0x40 an input; the third port has both and still counts as an
    // output.
    out.portTypes = {0x80, 0x40, 0xC0, 0x80};
    out.swOut = {0, 1, 2, 15};
    out.shortName = QStringLiteral("Node");
    out.longName = QString(80, QLatin1Char('L')); // cut at 63 characters
    out.estaManufacturer = 0x7FF0;
    artnet::PollReply in;
    QCOMPARE(artnet::parsePollReply(artnet::buildPollReply(out), &in), artnet::ParseError::None);
    QCOMPARE(in.ip, out.ip);
    QCOMPARE(in.shortName, QStringLiteral("Node"));
    // The field is 64 bytes wide and keeps its last one for the closing zero.
    QCOMPARE(in.longName, QString(63, QLatin1Char('L')));
    QCOMPARE(in.estaManufacturer, quint16(0x7FF0));
    // Port 2 would have been 0x7FF1. Port 4 gives 0x7FF0 | 15 = 0x7FFF.
    QCOMPARE(in.numPorts, 4);
    // Ports 1, 3 and 4 output from Art-Net; port 2 is an input.
    QCOMPARE(in.outputPortAddresses(), (QVector<int>{0x7FF0, 0x7FF2, 0x7FFF}));
}

void TestArtNet::pollReplyRejects()
{
    const QByteArray reply = artnet::buildPollReply(artnet::PollReply());
    // One byte under the shortest reply accepted, the 207 bytes used in pollReplyOfAnOlderNode.
    // These refusals must not write to the result, as the pointer is null.
    QCOMPARE(artnet::parsePollReply(reply.left(206), nullptr), artnet::ParseError::TooShort);
    QCOMPARE(artnet::parsePollReply(patched(reply, "9=0x50"), nullptr), artnet::ParseError::OpCode);
    QCOMPARE(artnet::parsePollReply(patched(reply, "0=0x61"), nullptr), artnet::ParseError::Identifier);
    // More than four ports claimed: only four are read.
    artnet::PollReply in;
    // Byte 173 is the low byte of the port count, which is sent high byte first.
    QCOMPARE(artnet::parsePollReply(patched(reply, "173=200"), &in), artnet::ParseError::None);
    QCOMPARE(in.numPorts, 4);
}

void TestArtNet::pollReplyOfAnOlderNode()
{
    // Nodes of older protocol versions stop after the MAC address.
    artnet::PollReply out = artnet::nodeReply({192, 168, 0, 9}, 5, QStringLiteral("Old"), QStringLiteral("Old node"),
                                              QString());
    artnet::PollReply in;
    // Offset 207 is where the MAC address ends and BindIp would begin.
    QCOMPARE(artnet::parsePollReply(artnet::buildPollReply(out).left(207), &in), artnet::ParseError::None);
    QCOMPARE(in.outputPortAddresses(), QVector<int>{5});
    // nodeReply sets Status2 to 0x08, but that byte lies beyond the cut, so the field must read as
    // 0.
    QCOMPARE(in.status2, quint8(0));
}

// The rows treat the numbers as a circle of 256: 1 to 255 is two steps back, not 254 forward. A
// packet 0 to 19 steps back is dropped as a duplicate or late; from 20 back the sender is taken to
// have restarted. A 0 on either side lets the packet through.
void TestArtNet::sequenceRule_data()
{
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("taken");
    QTest::newRow("next") << 1 << 2 << true;
    QTest::newRow("duplicate") << 9 << 9 << false;
    QTest::newRow("late") << 9 << 8 << false;
    QTest::newRow("255 then 1") << 255 << 1 << true;
    QTest::newRow("254 then 1: two on") << 254 << 1 << true;
    QTest::newRow("late across the wrap") << 1 << 255 << false;
    QTest::newRow("19 late") << 30 << 11 << false;
    QTest::newRow("20 back: restarted") << 30 << 10 << true;
    QTest::newRow("0 turns the check off") << 9 << 0 << true;
    QTest::newRow("after 0") << 0 << 5 << true;
}

void TestArtNet::sequenceRule()
{
    QFETCH(int, last);
    QFETCH(int, received);
    QFETCH(bool, taken);
    QCOMPARE(artnet::sequenceIsNewer(quint8(last), quint8(received)), taken);
    // The wrap skips 0, because 0 tells the receiver not to check the order. These two checks do
    // not depend on the row and simply repeat with each one.
    QCOMPARE(artnet::nextSequence(255), quint8(1));
    QCOMPARE(artnet::nextSequence(0), quint8(1));
}

// No application object is created: the tests only build and parse byte arrays and need no event
// loop. The moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_APPLESS_MAIN(TestArtNet)
#include "tst_artnet.moc"
