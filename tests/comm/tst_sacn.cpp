// sACN (E1.31-2018): data and universe discovery packets byte by byte, the parser's refusals, the sequence rule.
#include "sacn.h"

#include <QtTest>

// Checks the sacn functions on byte arrays and plain values, with no socket or event loop.
// Expected packets are written out field by field and compared with what buildData and
// buildDiscovery return; the parsers are then fed built packets, intact or with a few bytes
// changed. The helpers keep no state, so a row depends on nothing that ran before it. Two of them
// combine: patched spoils chosen offsets, and withLengths then makes the length fields agree with
// the new size, which decides whether a length check or a later check answers. ParseError is
// declared as a metatype so that it can be a column of the row tables.
Q_DECLARE_METATYPE(sacn::ParseError)

namespace {

// The spaces that group the bytes are removed before decoding, so adjacent literals, one per
// field, join into a single run of digits.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Sixteen bytes, the same value as the UUID text in cidText(). The seventh byte, 47, carries the
// version 4 in its high half.
const char *const kCidHex = "a1 b2 c3 d4 e5 f6 47 08 89 9a ab bc cd de ef f0";

// std::copy does not check the size of its target, so kCidHex must not decode to more bytes than a
// Cid holds.
sacn::Cid testCid()
{
    sacn::Cid cid;
    const QByteArray b = hex(kCidHex);
    std::copy(b.begin(), b.end(), cid.begin());
    return cid;
}

// A 64-byte source name field: the text then zeros.
QByteArray nameField(const QByteArray &utf8)
{
    // The text must be at most 64 bytes long. A longer one would get no padding and come back
    // longer than the field, shifting what follows it.
    QByteArray b = utf8;
    b.append(QByteArray(64 - b.size(), '\0'));
    return b;
}

// Slot k holds 7k + 3 modulo 256: 3, 10, 17 and so on. Because 7 is odd, 256 neighbouring slots
// have different values, so a shift by one slot shows up in a comparison. The second half repeats
// the first.
QByteArray levels512()
{
    QByteArray b(512, '\0');
    for (int k = 0; k < 512; ++k)
        b[k] = char((k * 7 + 3) & 0xFF);
    return b;
}

// Applies "offset=value,offset=value" to a copy of `b` (values in decimal or 0x hex).
QByteArray patched(QByteArray b, const QString &patches)
{
    // Offsets are decimal, while values go through base 0, which accepts both "201" and "0x11" but
    // would read a leading 0 as octal. Offsets must lie inside the packet, since a patch replaces
    // bytes and is not meant to lengthen it.
    for (const QString &patch : patches.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = patch.split(QLatin1Char('='));
        b[parts.at(0).toInt()] = char(parts.at(1).toInt(nullptr, 0));
    }
    return b;
}

// Rewrites the three flags-and-length fields of a data packet for its size.
QByteArray withLengths(QByteArray b)
{
    // The three nested blocks start at 16, 38 and 115, and each length runs from its own field to
    // the end of the packet. For 150 bytes the first is 150 - 16 = 134 = 0x086, written 70 86. The
    // size must stay below 4096 or so, because a longer length would run into the flag bits. The
    // property count at 123 is left alone; callers set it themselves.
    for (int at : {16, 38, 115}) {
        const int length = b.size() - at;
        b[at] = char(0x70 | (length >> 8));
        b[at + 1] = char(length & 0xFF);
    }
    return b;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row and reads its values with
// QFETCH.
class TestSacn : public QObject
{
    Q_OBJECT
private slots:
    void dataPacketBytes_data();
    void dataPacketBytes();
    void dataRoundTrip_data();
    void dataRoundTrip();
    void sourceNameIsCutOnACharacter();
    void buildRefusesOutOfRange_data();
    void buildRefusesOutOfRange();
    void parseRejects_data();
    void parseRejects();
    void parseTakesShortUniverse();
    void discoveryBytes();
    void discoveryPages();
    void discoveryRejects();
    void sequenceRule_data();
    void sequenceRule();
    void multicastAddress();
    void cidText();
};

// The rows differ in the seven bytes from 108 to 114: priority at 108, synchronization address at
// 109, sequence at 111, options at 112 and universe at 113, high byte first.
void TestSacn::dataPacketBytes_data()
{
    QTest::addColumn<int>("universe");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<int>("options");
    QTest::addColumn<QByteArray>("framingTail"); // priority .. universe, as the standard lays them out

    QTest::newRow("universe 1, priority 100") << 1 << 100 << 0 << 0 << hex(
        "64"     // priority 100
        "00 00"  // synchronization address: none
        "00"     // sequence number
        "00"     // options
        "00 01"); // universe 1
    // The upper ends of the ranges together: 63999 is 0xF9FF, 200 is the highest priority
    // accepted, and 255 is the last sequence number before the wrap.
    QTest::newRow("universe 63999, priority 200, sequence 255") << 63999 << 200 << 255 << 0 << hex(
        "c8"      // priority 200
        "00 00"   // synchronization address
        "ff"      // sequence number
        "00"      // options
        "f9 ff"); // universe 63999
    // Priority 0 is a valid value, not a missing one. The options byte is 0x80 | 0x40.
    QTest::newRow("preview and terminated") << 7 << 0 << 17 << 0xC0 << hex(
        "00"      // priority 0
        "00 00"   // synchronization address
        "11"      // sequence number 17
        "c0"      // options: Preview_Data (bit 7), Stream_Terminated (bit 6)
        "00 07"); // universe 7
}

// The expected packet is assembled without calling sacn, so a mistake made alike in the builder
// and the parser, which a round trip would miss, is caught here.
void TestSacn::dataPacketBytes()
{
    QFETCH(int, universe);
    QFETCH(int, priority);
    QFETCH(int, sequence);
    QFETCH(int, options);
    QFETCH(QByteArray, framingTail);

    QByteArray expected;
    expected += hex("00 10");                               // preamble size
    expected += hex("00 00");                               // post-amble size
    expected += hex("41 53 43 2d 45 31 2e 31 37 00 00 00"); // ACN packet identifier "ASC-E1.17"
    // 622 is 0x26E; with 0x7 in the top four bits the field becomes 0x726E.
    expected += hex("72 6e");                               // root flags 0x7, length 622 (638 - 16)
    expected += hex("00 00 00 04");                         // VECTOR_ROOT_E131_DATA
    expected += hex(kCidHex);                               // CID
    expected += hex("72 58");                               // framing flags 0x7, length 600 (638 - 38)
    expected += hex("00 00 00 02");                         // VECTOR_E131_DATA_PACKET
    expected += nameField("Glintrow Studio");               // source name, 64 bytes, zero-padded
    expected += framingTail;                                // priority, sync address, sequence, options, universe
    expected += hex("72 0b");                               // DMP flags 0x7, length 523 (638 - 115)
    expected += hex("02");                                  // VECTOR_DMP_SET_PROPERTY
    expected += hex("a1");                                  // address type and data type
    expected += hex("00 00");                               // first property address
    expected += hex("00 01");                               // address increment
    // 513 is 0x0201, high byte first.
    expected += hex("02 01");                               // property value count: start code + 512
    expected += hex("00");                                  // DMX start code
    expected += levels512();                                // slots 1..512
    // Checks the handwritten packet itself: 126 bytes up to and including the start code, then 512
    // slots. The three lengths above rest on this total.
    QCOMPARE(expected.size(), 638);

    sacn::DataPacket packet;
    packet.cid = testCid();
    packet.sourceName = QStringLiteral("Glintrow Studio");
    packet.priority = priority;
    packet.sequence = quint8(sequence);
    packet.options = quint8(options);
    packet.universe = universe;
    packet.levels = levels512();
    const QByteArray built = sacn::buildData(packet);
    // Compared as hex text, so a failure prints readable bytes.
    QCOMPARE(built.toHex(' '), expected.toHex(' '));
}

void TestSacn::dataRoundTrip_data()
{
    QTest::addColumn<int>("universe");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("levels");
    QTest::newRow("full universe") << 1 << 100 << 0 << 512;
    QTest::newRow("last universe, preview") << 63999 << 200 << 0x80 << 512;
    // Tells padding from truncation: the packet still carries 512 slots, and the 502 that were not
    // given must read back as 0.
    QTest::newRow("10 levels: the rest goes out as 0") << 300 << 50 << 0 << 10;
}

// A refused build would return an empty array, which the parser answers with TooShort, so the None
// below also proves that the packet was built.
void TestSacn::dataRoundTrip()
{
    QFETCH(int, universe);
    QFETCH(int, priority);
    QFETCH(int, options);
    QFETCH(int, levels);
    sacn::DataPacket out;
    out.cid = testCid();
    // Three of the eight characters take two bytes in UTF-8, so the field holds 11 bytes and a
    // one-byte encoding would not survive the trip.
    out.sourceName = QStringLiteral("Désk «A»");
    out.priority = priority;
    out.sequence = 42;
    out.options = quint8(options);
    out.universe = universe;
    out.levels = levels512().left(levels);

    sacn::DataPacket in;
    QCOMPARE(sacn::parseData(sacn::buildData(out), &in), sacn::ParseError::None);
    QCOMPARE(in.cid, out.cid);
    QCOMPARE(in.sourceName, out.sourceName);
    QCOMPARE(in.priority, priority);
    QCOMPARE(in.sequence, quint8(42));
    QCOMPARE(in.options, quint8(options));
    QCOMPARE(in.preview(), bool(options & 0x80));
    QCOMPARE(in.universe, universe);
    QCOMPARE(in.startCode, quint8(0));
    // The size is 512 for the short row too, since the builder fills up the slots.
    QCOMPARE(in.levels.size(), 512);
    QCOMPARE(in.levels.left(levels), out.levels);
    QCOMPARE(in.levels.mid(levels), QByteArray(512 - levels, '\0'));
}

void TestSacn::sourceNameIsCutOnACharacter()
{
    // 62 ASCII bytes then a two-byte character: it would end at byte 64, past the terminating zero.
    sacn::DataPacket packet;
    packet.sourceName = QString(62, QLatin1Char('x')) + QStringLiteral("é");
    const QByteArray built = sacn::buildData(packet);
    // The name field covers bytes 44 to 107. With 63 bytes usable before the zero, one byte of the
    // last character would still fit; the whole character is dropped instead, leaving 62 letters
    // and two zeros.
    QCOMPARE(built.mid(44, 64), nameField(QByteArray(62, 'x')));
    sacn::DataPacket in;
    QCOMPARE(sacn::parseData(built, &in), sacn::ParseError::None);
    QCOMPARE(in.sourceName, QString(62, QLatin1Char('x')));

    // A received name that fills all 64 bytes without a zero is read up to its end.
    QByteArray full = built;
    // The overwrite keeps the packet size, so the length fields stay right and parsing gets as far
    // as the name.
    for (int k = 44; k < 108; ++k)
        full[k] = 'y';
    QCOMPARE(sacn::parseData(full, &in), sacn::ParseError::None);
    QCOMPARE(in.sourceName, QString(64, QLatin1Char('y')));
}

// Values just outside the accepted ranges, 1 to 63999 for the universe and 0 to 200 for the
// priority, plus the universe reserved for discovery.
void TestSacn::buildRefusesOutOfRange_data()
{
    QTest::addColumn<int>("universe");
    QTest::addColumn<int>("priority");
    QTest::newRow("universe 0") << 0 << 100;
    QTest::newRow("universe 64000") << 64000 << 100;
    QTest::newRow("discovery universe") << 64214 << 100;
    QTest::newRow("priority 201") << 1 << 201;
    QTest::newRow("priority -1") << 1 << -1;
}

// Refusal is reported by an empty array, so a caller has to test for that before sending. The
// other fields keep their defaults, with which packets are built elsewhere in these tests.
void TestSacn::buildRefusesOutOfRange()
{
    QFETCH(int, universe);
    QFETCH(int, priority);
    sacn::DataPacket packet;
    packet.universe = universe;
    packet.priority = priority;
    QVERIFY(sacn::buildData(packet).isEmpty());
}

// Each row damages one valid packet and names the error expected. Where several things are wrong
// at once, the row also fixes which check answers first, so reordering the parser's checks can
// fail rows.
void TestSacn::parseRejects_data()
{
    sacn::DataPacket good;
    good.cid = testCid();
    good.sourceName = QStringLiteral("Desk");
    good.universe = 1;
    good.levels = levels512();
    const QByteArray packet = sacn::buildData(good);

    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<sacn::ParseError>("error");
    using E = sacn::ParseError;
    QTest::newRow("empty") << QByteArray() << E::TooShort;
    // The fixed part takes 126 bytes, so 125 lose the start code. The length fields no longer
    // match either, but the size is judged first.
    QTest::newRow("header cut before the start code") << packet.left(125) << E::TooShort;
    QTest::newRow("preamble size") << patched(packet, "1=0x11") << E::Preamble;
    QTest::newRow("post-amble size") << patched(packet, "3=1") << E::Preamble;
    QTest::newRow("ACN identifier") << patched(packet, "4=0x42") << E::Identifier;
    // The identifier fills bytes 4 to 15; its trailing zeros count as part of it.
    QTest::newRow("identifier padding") << patched(packet, "15=1") << E::Identifier;
    QTest::newRow("root vector: extended") << patched(packet, "21=8") << E::RootVector;
    // Changes the highest byte of the vector at 18 to 21, so comparing the low byte alone would
    // let it pass.
    QTest::newRow("root vector: unknown") << patched(packet, "18=1") << E::RootVector;
    // 0x26F announces 623 bytes where 622 follow.
    QTest::newRow("root length off by one") << patched(packet, "17=0x6f") << E::RootLength;
    // The length is still 0x26E and the flags are 3 instead of 7; wrong flags are reported as a
    // length error.
    QTest::newRow("root flags") << patched(packet, "16=0x32") << E::RootLength;
    // Byte 16 still announces 622 bytes but 584 remain. The next row is the opposite case, so the
    // length must match exactly.
    QTest::newRow("datagram cut, lengths unchanged") << packet.left(600) << E::RootLength;
    QTest::newRow("byte appended, lengths unchanged") << packet + QByteArray(1, '\0') << E::RootLength;
    QTest::newRow("framing length") << patched(packet, "39=0x57") << E::FramingLength;
    QTest::newRow("framing vector: discovery") << patched(packet, "43=1") << E::FramingVector;
    QTest::newRow("priority 201") << patched(packet, "108=201") << E::Priority;
    QTest::newRow("priority 255") << patched(packet, "108=255") << E::Priority;
    QTest::newRow("universe 0") << patched(packet, "113=0,114=0") << E::Universe;
    // 0xFA00 is 64000, one past the last data universe.
    QTest::newRow("universe 64000") << patched(packet, "113=0xfa,114=0") << E::Universe;
    QTest::newRow("universe 65535") << patched(packet, "113=0xff,114=0xff") << E::Universe;
    QTest::newRow("DMP length") << patched(packet, "116=0x0c") << E::DmpLength;
    QTest::newRow("DMP vector") << patched(packet, "117=1") << E::DmpVector;
    QTest::newRow("address and data type") << patched(packet, "118=0xa0") << E::AddressType;
    QTest::newRow("first property address") << patched(packet, "120=1") << E::AddressType;
    QTest::newRow("address increment") << patched(packet, "122=2") << E::AddressType;
    // 0x0202 announces 514 values, while 638 - 125 = 513 are there.
    QTest::newRow("property count above the datagram") << patched(packet, "124=2") << E::PropertyCount;
    // The count includes the start code, so the smallest valid one is 1.
    QTest::newRow("property count 0") << patched(packet, "123=0,124=0") << E::PropertyCount;
    // The extra byte makes 514 values real and withLengths makes the lengths agree, so the limit
    // of start code plus 512 slots is what refuses the packet.
    QTest::newRow("514 values, lengths agreeing")
        << withLengths(patched(packet, "124=2") + QByteArray(1, '\0')) << E::PropertyCount;
}

// A refused datagram must leave the output as it was, so a caller may parse into a packet it still
// needs.
void TestSacn::parseRejects()
{
    QFETCH(QByteArray, datagram);
    QFETCH(sacn::ParseError, error);
    sacn::DataPacket untouched;
    untouched.sourceName = QStringLiteral("untouched");
    QCOMPARE(sacn::parseData(datagram, &untouched), error);
    QCOMPARE(untouched.sourceName, QStringLiteral("untouched"));
}

void TestSacn::parseTakesShortUniverse()
{
    // Sources may send fewer than 512 slots; the lengths and the property count then agree on the shorter size.
    sacn::DataPacket good;
    good.universe = 9;
    // Keeps the 126 fixed bytes and 24 slots, 150 bytes in total. The lengths become 134, 112 and
    // 35.
    QByteArray packet = sacn::buildData(good).left(126 + 24);
    packet = withLengths(packet);
    // Both count bytes have to be rewritten: the full packet had 02 01, and changing the low byte
    // alone would announce 512 + 25 values.
    packet[123] = 0;
    packet[124] = char(25); // start code + 24 slots
    sacn::DataPacket in;
    QCOMPARE(sacn::parseData(packet, &in), sacn::ParseError::None);
    QCOMPARE(in.levels.size(), 24);
    QCOMPARE(in.universe, 9);

    // A synchronization address past the last universe is read as it is (the program never synchronises).
    QByteArray sync = sacn::buildData(good);
    sync[109] = char(0xFF);
    sync[110] = char(0xFF);
    QCOMPARE(sacn::parseData(sync, &in), sacn::ParseError::None);
    QCOMPARE(in.syncAddress, 0xFFFF);

    // Start code only.
    QByteArray empty = withLengths(sacn::buildData(good).left(126));
    empty[123] = 0;
    empty[124] = 1;
    QCOMPARE(sacn::parseData(empty, &in), sacn::ParseError::None);
    QCOMPARE(in.levels.size(), 0);
}

// The input list is unsorted, repeats 5 and holds two values out of range. Three universes remain,
// so the page is 120 fixed bytes plus 2 for each, 126.
void TestSacn::discoveryBytes()
{
    const QList<QByteArray> pages = sacn::buildDiscovery(testCid(), QStringLiteral("Glintrow Studio"),
                                                         {63999, 5, 1, 5, 0, 64000});
    QCOMPARE(pages.size(), 1);
    QByteArray expected;
    expected += hex("00 10");                               // preamble size
    expected += hex("00 00");                               // post-amble size
    expected += hex("41 53 43 2d 45 31 2e 31 37 00 00 00"); // ACN packet identifier
    expected += hex("70 6e");                               // root flags 0x7, length 110 (126 - 16)
    expected += hex("00 00 00 08");                         // VECTOR_ROOT_E131_EXTENDED
    expected += hex(kCidHex);                               // CID
    expected += hex("70 58");                               // framing flags 0x7, length 88 (126 - 38)
    expected += hex("00 00 00 02");                         // VECTOR_E131_EXTENDED_DISCOVERY
    expected += nameField("Glintrow Studio");               // source name
    expected += hex("00 00 00 00");                         // reserved
    expected += hex("70 0e");                               // discovery flags 0x7, length 14 (126 - 112)
    expected += hex("00 00 00 01");                         // VECTOR_UNIVERSE_DISCOVERY_UNIVERSE_LIST
    expected += hex("00");                                  // page
    expected += hex("00");                                  // last page
    expected += hex("00 01 00 05 f9 ff");                   // universes 1, 5, 63999: sorted, once, valid ones only
    QCOMPARE(pages.first().toHex(' '), expected.toHex(' '));

    sacn::DiscoveryPacket in;
    QCOMPARE(sacn::parseDiscovery(pages.first(), &in), sacn::ParseError::None);
    QCOMPARE(in.universes, (QVector<quint16>{1, 5, 63999}));
    QCOMPARE(in.sourceName, QStringLiteral("Glintrow Studio"));
    QCOMPARE(sacn::rootVector(pages.first()), sacn::kVectorRootExtended);

    // With no valid universe there is no page at all, rather than one page with an empty list.
    QVERIFY(sacn::buildDiscovery(testCid(), QStringLiteral("x"), {0, 64000}).isEmpty());
}

// The descending input shows that sorting comes before the split: page 0 starts at 1 and page 1
// ends at 600. A page holds 512 universes, which leaves 88 for the second.
void TestSacn::discoveryPages()
{
    QVector<int> universes;
    for (int u = 600; u >= 1; --u)
        universes.append(u);
    const QList<QByteArray> pages = sacn::buildDiscovery(testCid(), QStringLiteral("x"), universes);
    QCOMPARE(pages.size(), 2);
    sacn::DiscoveryPacket first, second;
    QCOMPARE(sacn::parseDiscovery(pages.at(0), &first), sacn::ParseError::None);
    QCOMPARE(sacn::parseDiscovery(pages.at(1), &second), sacn::ParseError::None);
    QCOMPARE(first.page, quint8(0));
    // The last page is a zero-based index, so two pages give 1.
    QCOMPARE(first.lastPage, quint8(1));
    QCOMPARE(first.universes.size(), 512);
    QCOMPARE(first.universes.first(), quint16(1));
    QCOMPARE(second.page, quint8(1));
    QCOMPARE(second.universes.size(), 88);
    QCOMPARE(second.universes.last(), quint16(600));
}

// Null is passed for the output because these datagrams are refused before anything is stored.
void TestSacn::discoveryRejects()
{
    const QByteArray page = sacn::buildDiscovery(testCid(), QStringLiteral("x"), {1, 2}).first();
    // The fixed part of a page is 120 bytes, one more than given here.
    QCOMPARE(sacn::parseDiscovery(page.left(119), nullptr), sacn::ParseError::TooShort);
    QCOMPARE(sacn::parseDiscovery(patched(page, "21=4"), nullptr), sacn::ParseError::RootVector);
    QCOMPARE(sacn::parseDiscovery(patched(page, "43=1"), nullptr), sacn::ParseError::FramingVector);
    // Discovery shares the ParseError values of data packets: a wrong vector at 114 to 117 is
    // reported as DmpVector.
    QCOMPARE(sacn::parseDiscovery(patched(page, "117=2"), nullptr), sacn::ParseError::DmpVector);
    // Makes the page number 2 while the last page stays 0; a page past the last is reported as
    // PropertyCount.
    QCOMPARE(sacn::parseDiscovery(patched(page, "118=2"), nullptr), sacn::ParseError::PropertyCount);
    QCOMPARE(sacn::parseDiscovery(page + QByteArray(1, '\0'), nullptr), sacn::ParseError::RootLength);
    // A data packet is not a discovery packet, and the other way round.
    QCOMPARE(sacn::parseData(page, nullptr), sacn::ParseError::TooShort);
    sacn::DataPacket data;
    QCOMPARE(sacn::parseDiscovery(sacn::buildData(data), nullptr), sacn::ParseError::RootVector);
}

// The rows follow the difference received - last taken as a signed byte: from -19 to 0 the packet
// is refused, otherwise it is taken. Across the wrap, 247 after 10 gives 237, which is -19, and
// 246 gives -20.
void TestSacn::sequenceRule_data()
{
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("received");
    QTest::addColumn<bool>("taken");
    QTest::newRow("next") << 10 << 11 << true;
    QTest::newRow("duplicate") << 10 << 10 << false;
    QTest::newRow("one late") << 10 << 9 << false;
    QTest::newRow("19 late") << 100 << 81 << false;
    QTest::newRow("20 back: a restarted source") << 100 << 80 << true;
    QTest::newRow("wraps forward") << 255 << 0 << true;
    QTest::newRow("late across the wrap") << 0 << 255 << false;
    QTest::newRow("19 late across the wrap") << 10 << 247 << false;
    QTest::newRow("20 back across the wrap") << 10 << 246 << true;
    QTest::newRow("big jump forward") << 0 << 127 << true;
}

void TestSacn::sequenceRule()
{
    QFETCH(int, last);
    QFETCH(int, received);
    QFETCH(bool, taken);
    QCOMPARE(sacn::sequenceIsNewer(quint8(last), quint8(received)), taken);
}

// The address is a number with the first octet in the top byte; the universe fills the two lowest.
// 63999 = 249 * 256 + 255. The unsigned suffixes matter, because 239 << 24 does not fit a signed
// int.
void TestSacn::multicastAddress()
{
    QCOMPARE(sacn::multicastAddress(1), (239u << 24) | (255u << 16) | 1u);
    QCOMPARE(sacn::multicastAddress(63999), (239u << 24) | (255u << 16) | (249u << 8) | 255u);
    QCOMPARE(sacn::multicastAddress(sacn::kDiscoveryUniverse), (239u << 24) | (255u << 16) | (250u << 8) | 214u);
}

// The text form is lower case with hyphens and no braces, and must convert both ways without
// change.
void TestSacn::cidText()
{
    sacn::Cid cid;
    QVERIFY(sacn::cidFromText(QStringLiteral("a1b2c3d4-e5f6-4708-899a-abbccddeeff0"), &cid));
    QCOMPARE(cid, testCid());
    QCOMPARE(sacn::cidToText(cid), QStringLiteral("a1b2c3d4-e5f6-4708-899a-abbccddeeff0"));
    QVERIFY(!sacn::cidFromText(QStringLiteral("not a uuid"), &cid));
    QVERIFY(!sacn::cidFromText(QString(), &cid));
    QVERIFY(!sacn::cidFromText(QStringLiteral("00000000-0000-0000-0000-000000000000"), &cid));
    const sacn::Cid made = sacn::makeCid();
    // Two calls must give different identifiers, so a fixed or cached value fails here.
    QVERIFY(made != sacn::makeCid());
    QCOMPARE(made[6] >> 4, 4); // version 4: random
}

// No application object is created, which suffices while nothing tested needs an event loop.
QTEST_APPLESS_MAIN(TestSacn)
#include "tst_sacn.moc"
