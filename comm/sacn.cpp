/*
 * Turns packet structs into E1.31 datagrams and back, using fixed byte offsets into one flat array
 * instead of nested layer objects. A builder allocates the packet at its final size, lets
 * writeRoot() fill what both packet kinds share, then adds its own fields. A parser runs
 * checkRoot() first, which proves the header is long enough for the later reads, and copies fields
 * out only after the last check has passed. The functions keep no state between calls, so sequence
 * numbers and timeouts belong to the caller.
 */
#include "sacn.h"

#include <QUuid>

#include <algorithm>

namespace sacn {

namespace {

// "ASC-E1.17" padded with zeros to 12 bytes.
constexpr quint8 kAcnIdentifier[12] = {0x41, 0x53, 0x43, 0x2D, 0x45, 0x31, 0x2E, 0x31, 0x37, 0x00, 0x00, 0x00};
constexpr quint16 kFlags = 0x7000;

// Offsets shared by both packets.
constexpr int kRootFlagsLength = 16;
constexpr int kRootVector = 18;
constexpr int kCid = 22;
constexpr int kFramingFlagsLength = 38;
constexpr int kFramingVector = 40;
constexpr int kSourceName = 44;
// Data packet.
constexpr int kPriority = 108;
constexpr int kSyncAddress = 109;
constexpr int kSequence = 111;
constexpr int kOptions = 112;
constexpr int kUniverse = 113;
constexpr int kDmpFlagsLength = 115;
constexpr int kDmpVector = 117;
constexpr int kAddressType = 118;
constexpr int kFirstAddress = 119;
constexpr int kAddressIncrement = 121;
constexpr int kPropertyCount = 123;
constexpr int kStartCode = 125;
// Discovery packet.
constexpr int kDiscoveryFlagsLength = 112;
constexpr int kDiscoveryVector = 114;
constexpr int kPage = 118;
constexpr int kLastPage = 119;

// Overwrites two bytes in place, so the array must already reach past at + 1.
void put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xFF);
}

void put32(QByteArray &b, int at, quint32 v)
{
    for (int k = 0; k < 4; ++k)
        b[at + k] = char((v >> (24 - 8 * k)) & 0xFF);
}

// The quint8 casts matter where char is signed: a byte 0xFF would otherwise widen to -1 and set
// all the upper bits of the result.
quint16 get16(const QByteArray &b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

quint32 get32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
           | quint32(quint8(b[at + 3]));
}

// A PDU's flags (always 0x7) and length: the length counts from the field itself to the end of the datagram.
bool lengthMatches(const QByteArray &b, int at)
{
    // In a full 638-byte data packet the root field at 16 covers 622 bytes (0x26E), so it reads
    // 0x726E. Trailing bytes after the PDU make the comparison fail just as missing ones do.
    const quint16 field = get16(b, at);
    return (field & 0xF000) == kFlags && (field & 0x0FFF) == b.size() - at;
}

// Derives the length from the current array size, so the array must have its final size before
// this runs. For the framing field at 38 of a 638-byte packet it stores 0x7000 | 600 = 0x7258.
void putLength(QByteArray &b, int at)
{
    put16(b, at, quint16(kFlags | ((b.size() - at) & 0x0FFF)));
}

// The name as at most 63 bytes of UTF-8, so the 64-byte field always ends with a zero byte.
QByteArray nameBytes(const QString &name)
{
    QByteArray utf8 = name.toUtf8();
    if (utf8.size() > kSourceNameSize - 1) {
        // utf8[cut] is the first byte to be dropped. If it is a continuation byte, the cut moves
        // back to that character's lead byte: a two-byte character at 62 and 63 gives cut = 62 and
        // disappears whole.
        int cut = kSourceNameSize - 1;
        while (cut > 0 && (quint8(utf8[cut]) & 0xC0) == 0x80) // never split a character
            --cut;
        utf8.truncate(cut);
    }
    return utf8;
}

// Stops at the first zero byte. A sender that filled the field without a terminator still yields a
// name, made of all 64 bytes.
QString readName(const QByteArray &b)
{
    QByteArray field = b.mid(kSourceName, kSourceNameSize);
    const int end = field.indexOf('\0');
    if (end >= 0)
        field.truncate(end);
    return QString::fromUtf8(field);
}

// Also writes the framing length and source name, which sit at the same offsets in both packets.
// It relies on a zero-filled array at its final size: the lengths are computed from that size, and
// the rest of the name field is left as it is.
void writeRoot(QByteArray &b, quint32 vector, const Cid &cid, const QString &sourceName)
{
    put16(b, 0, 0x0010); // preamble size
    put16(b, 2, 0x0000); // post-amble size
    std::copy(std::begin(kAcnIdentifier), std::end(kAcnIdentifier), b.begin() + 4);
    putLength(b, kRootFlagsLength);
    put32(b, kRootVector, vector);
    std::copy(cid.begin(), cid.end(), b.begin() + kCid);
    putLength(b, kFramingFlagsLength);
    const QByteArray name = nameBytes(sourceName);
    std::copy(name.begin(), name.end(), b.begin() + kSourceName);
}

ParseError checkRoot(const QByteArray &b, int headerSize, quint32 vector)
{
    // Has to come first: the reads below, and those the parsers make up to headerSize, use fixed
    // offsets without checking the size again.
    if (b.size() < headerSize)
        return ParseError::TooShort;
    if (get16(b, 0) != 0x0010 || get16(b, 2) != 0x0000)
        return ParseError::Preamble;
    if (!std::equal(std::begin(kAcnIdentifier), std::end(kAcnIdentifier), b.constBegin() + 4))
        return ParseError::Identifier;
    if (get32(b, kRootVector) != vector)
        return ParseError::RootVector;
    if (!lengthMatches(b, kRootFlagsLength))
        return ParseError::RootLength;
    if (!lengthMatches(b, kFramingFlagsLength))
        return ParseError::FramingLength;
    return ParseError::None;
}

Cid readCid(const QByteArray &b)
{
    Cid cid;
    std::copy(b.constBegin() + kCid, b.constBegin() + kCid + kCidSize, cid.begin());
    return cid;
}

} // namespace

quint32 multicastAddress(int universe)
{
    return (239u << 24) | (255u << 16) | (quint32(universe >> 8 & 0xFF) << 8) | quint32(universe & 0xFF);
}

bool validUniverse(int universe)
{
    return universe >= kMinUniverse && universe <= kMaxUniverse;
}

QByteArray buildData(const DataPacket &packet)
{
    // Sync address 0 is accepted although universe 0 is not, because 0 is the default that means
    // no synchronization.
    if (!validUniverse(packet.universe) || packet.priority < 0 || packet.priority > kMaxPriority
        || packet.syncAddress < 0 || packet.syncAddress > kMaxUniverse)
        return {};
    // The zero fill gives the unset slots their level 0 and pads the source name, so later code
    // writes just the bytes that differ.
    QByteArray b(kDataPacketSize, '\0');
    writeRoot(b, kVectorRootData, packet.cid, packet.sourceName);
    put32(b, kFramingVector, kVectorFramingData);
    b[kPriority] = char(packet.priority);
    put16(b, kSyncAddress, quint16(packet.syncAddress));
    b[kSequence] = char(packet.sequence);
    b[kOptions] = char(packet.options);
    put16(b, kUniverse, quint16(packet.universe));
    putLength(b, kDmpFlagsLength);
    b[kDmpVector] = char(kVectorDmpSetProperty);
    b[kAddressType] = char(0xA1);
    put16(b, kFirstAddress, 0x0000);
    put16(b, kAddressIncrement, 0x0001);
    // The start code counts as the first property, hence 513 for 512 slots.
    put16(b, kPropertyCount, quint16(1 + kSlots));
    b[kStartCode] = char(packet.startCode);
    // Levels beyond 512 are dropped without an error; a shorter array leaves the remaining slots
    // at 0.
    const int count = std::min(int(packet.levels.size()), kSlots);
    std::copy(packet.levels.constBegin(), packet.levels.constBegin() + count, b.begin() + kDataHeaderSize);
    return b;
}

quint32 rootVector(const QByteArray &datagram)
{
    // The CID begins at 22, right after the four vector bytes at 18..21, so this size is enough
    // for both the identifier and the vector. Lengths are not verified here; the parsers do that.
    if (datagram.size() < kCid || !std::equal(std::begin(kAcnIdentifier), std::end(kAcnIdentifier),
                                              datagram.constBegin() + 4))
        return 0;
    return get32(datagram, kRootVector);
}

ParseError parseData(const QByteArray &b, DataPacket *packet)
{
    const ParseError root = checkRoot(b, kDataHeaderSize, kVectorRootData);
    if (root != ParseError::None)
        return root;
    if (get32(b, kFramingVector) != kVectorFramingData)
        return ParseError::FramingVector;
    if (quint8(b[kPriority]) > kMaxPriority)
        return ParseError::Priority;
    const int universe = get16(b, kUniverse);
    if (!validUniverse(universe))
        return ParseError::Universe;
    if (!lengthMatches(b, kDmpFlagsLength))
        return ParseError::DmpLength;
    if (quint8(b[kDmpVector]) != kVectorDmpSetProperty)
        return ParseError::DmpVector;
    if (quint8(b[kAddressType]) != 0xA1 || get16(b, kFirstAddress) != 0 || get16(b, kAddressIncrement) != 1)
        return ParseError::AddressType;
    const int count = get16(b, kPropertyCount);
    // The count must also agree with the datagram size: 638 - 125 = 513. A count of 1 is valid and
    // means a start code with no levels, while 0 is refused because the start code itself is
    // missing.
    if (count < 1 || count > 1 + kSlots || count != b.size() - kStartCode)
        return ParseError::PropertyCount;
    // A null packet turns the call into a pure validity check with the same result codes.
    if (packet) {
        packet->cid = readCid(b);
        packet->sourceName = readName(b);
        packet->priority = quint8(b[kPriority]);
        packet->syncAddress = get16(b, kSyncAddress);
        packet->sequence = quint8(b[kSequence]);
        packet->options = quint8(b[kOptions]);
        packet->universe = universe;
        packet->startCode = quint8(b[kStartCode]);
        packet->levels = b.mid(kDataHeaderSize, count - 1);
    }
    return ParseError::None;
}

QList<QByteArray> buildDiscovery(const Cid &cid, const QString &sourceName, QVector<int> universes)
{
    universes.erase(std::remove_if(universes.begin(), universes.end(), [](int u) { return !validUniverse(u); }),
                    universes.end());
    // std::unique removes adjacent duplicates only, so the sort has to come before it.
    std::sort(universes.begin(), universes.end());
    universes.erase(std::unique(universes.begin(), universes.end()), universes.end());
    QList<QByteArray> pages;
    if (universes.isEmpty())
        return pages;
    // Rounds up: 513 universes give (513 + 511) / 512 = 2 pages, the second holding a single
    // universe in 122 bytes. All 63999 valid universes fit in 125 pages, so the page numbers stay
    // within their one byte.
    const int pageCount = (universes.size() + kUniversesPerDiscoveryPage - 1) / kUniversesPerDiscoveryPage;
    for (int page = 0; page < pageCount; ++page) {
        const int first = page * kUniversesPerDiscoveryPage;
        const int count = std::min(kUniversesPerDiscoveryPage, int(universes.size()) - first);
        QByteArray b(kDiscoveryHeaderSize + 2 * count, '\0');
        writeRoot(b, kVectorRootExtended, cid, sourceName);
        put32(b, kFramingVector, kVectorFramingDiscovery);
        // bytes 108..111 are reserved
        putLength(b, kDiscoveryFlagsLength);
        put32(b, kDiscoveryVector, kVectorDiscoveryList);
        b[kPage] = char(page);
        b[kLastPage] = char(pageCount - 1);
        for (int k = 0; k < count; ++k)
            put16(b, kDiscoveryHeaderSize + 2 * k, quint16(universes.at(first + k)));
        pages.append(b);
    }
    return pages;
}

ParseError parseDiscovery(const QByteArray &b, DiscoveryPacket *packet)
{
    const ParseError root = checkRoot(b, kDiscoveryHeaderSize, kVectorRootExtended);
    if (root != ParseError::None)
        return root;
    if (get32(b, kFramingVector) != kVectorFramingDiscovery)
        return ParseError::FramingVector;
    if (!lengthMatches(b, kDiscoveryFlagsLength))
        return ParseError::DmpLength;
    if (get32(b, kDiscoveryVector) != kVectorDiscoveryList)
        return ParseError::DmpVector;
    // An odd remainder would leave half a universe number at the end. A page with no universes is
    // accepted. The numbers themselves are copied as received, without a check of their range or
    // order.
    const int bytes = b.size() - kDiscoveryHeaderSize;
    if (bytes % 2 != 0 || bytes / 2 > kUniversesPerDiscoveryPage || quint8(b[kPage]) > quint8(b[kLastPage]))
        return ParseError::PropertyCount;
    if (packet) {
        packet->cid = readCid(b);
        packet->sourceName = readName(b);
        packet->page = quint8(b[kPage]);
        packet->lastPage = quint8(b[kLastPage]);
        packet->universes.clear();
        for (int at = kDiscoveryHeaderSize; at < b.size(); at += 2)
            packet->universes.append(get16(b, at));
    }
    return ParseError::None;
}

bool sequenceIsNewer(quint8 last, quint8 received)
{
    // The difference is taken modulo 256 and read as signed, so wrapping is no special case: last
    // 250 and received 3 give 9, which is newer. Last 10 and received 5 give -5 and the packet is
    // dropped. Last 100 and received 80 give -20, which is accepted, so a source that restarted
    // its count is picked up again.
    const qint8 difference = qint8(quint8(received - last));
    return !(difference <= 0 && difference > -20);
}

Cid makeCid()
{
    // toRfc4122() yields the 16 bytes in network order, the same order cidToText() and
    // cidFromText() use, so a CID survives the trip through text unchanged.
    const QByteArray bytes = QUuid::createUuid().toRfc4122();
    Cid cid;
    std::copy(bytes.constBegin(), bytes.constBegin() + kCidSize, cid.begin());
    return cid;
}

QString cidToText(const Cid &cid)
{
    return QUuid::fromRfc4122(QByteArray(reinterpret_cast<const char *>(cid.data()), kCidSize))
        .toString(QUuid::WithoutBraces);
}

bool cidFromText(const QString &text, Cid *cid)
{
    const QUuid uuid(text);
    // QUuid reports text it cannot read as a null UUID, so the null UUID itself is refused as
    // well. On failure *cid keeps its old value.
    if (uuid.isNull() || text.trimmed().size() < 36)
        return false;
    const QByteArray bytes = uuid.toRfc4122();
    std::copy(bytes.constBegin(), bytes.constBegin() + kCidSize, cid->begin());
    return true;
}

} // namespace sacn
