/*
 * Converts ArtDmx, ArtPoll and ArtPollReply between structs and datagrams by writing and reading
 * bytes at fixed offsets. Each builder starts from a zeroed buffer that already carries the
 * identifier and OpCode, then fills in its own fields. Each parser passes a common header check
 * first and touches the caller's struct only once the whole datagram is accepted. No state is kept
 * here: the caller holds the last sequence number and passes it to the two sequence functions.
 */
#include "artnet.h"

#include <algorithm>

namespace artnet {

namespace {

// The terminating zero is spelled out because it is part of the identifier: sizeof kId is 8, which
// puts the OpCode at offset 8.
constexpr char kId[8] = {'A', 'r', 't', '-', 'N', 'e', 't', '\0'};

// ArtDmx
constexpr int kOpCode = 8;
constexpr int kVersion = 10;
constexpr int kSequence = 12;
constexpr int kPhysical = 13;
constexpr int kSubUni = 14;
constexpr int kNet = 15;
constexpr int kLength = 16;
// ArtPoll
constexpr int kPollFlags = 12;
constexpr int kPollDiagPriority = 13;
constexpr int kPollTargetTop = 14;
constexpr int kPollTargetBottom = 16;
constexpr quint8 kPollTargetedMode = 0x20;
// ArtPollReply
constexpr int kReplyIp = 10;
constexpr int kReplyPort = 14;
constexpr int kReplyVersionInfo = 16;
constexpr int kReplyNetSwitch = 18;
constexpr int kReplySubSwitch = 19;
constexpr int kReplyOem = 20;
constexpr int kReplyUbea = 22;
constexpr int kReplyStatus1 = 23;
constexpr int kReplyEsta = 24;
// The three text fields touch: 26 + 18 = 44, 44 + 64 = 108, 108 + 64 = 172. A text longer than its
// field would overwrite the next one.
constexpr int kReplyShortName = 26;
constexpr int kReplyLongName = 44;
constexpr int kReplyNodeReport = 108;
constexpr int kReplyNumPorts = 172;
constexpr int kReplyPortTypes = 174;
constexpr int kReplyGoodInput = 178;
constexpr int kReplyGoodOutputA = 182;
constexpr int kReplySwIn = 186;
constexpr int kReplySwOut = 190;
constexpr int kReplyStyle = 200;
// The address ends at 201 + 6 = 207, which is kPollReplyMinSize; the fields from here on may be
// absent from a received reply.
constexpr int kReplyMac = 201;
constexpr int kReplyBindIp = 207;
constexpr int kReplyBindIndex = 211;
constexpr int kReplyStatus2 = 212;

// The zero fill matters: builders leave out reserved bytes and the high byte of the version, and
// putText relies on it for its terminator.
QByteArray header(quint16 op, int size)
{
    QByteArray b(size, '\0');
    std::copy(std::begin(kId), std::end(kId), b.begin());
    b[kOpCode] = char(op & 0xFF);
    b[kOpCode + 1] = char(op >> 8);
    return b;
}

// `minSize` must cover the version bytes when `versioned` is set, since they are read without a
// further size check.
ParseError checkHeader(const QByteArray &b, quint16 op, int minSize, bool versioned)
{
    if (b.size() < int(sizeof kId) + 2)
        return ParseError::TooShort;
    if (!std::equal(std::begin(kId), std::end(kId), b.constBegin()))
        return ParseError::Identifier;
    if (opCode(b) != op)
        return ParseError::OpCode;
    // Tested after the identifier and OpCode, so a short datagram of another kind is reported as
    // what it is rather than as TooShort.
    if (b.size() < minSize)
        return ParseError::TooShort;
    // The quint8 casts stop a byte of 0x80 or more from being sign-extended where char is signed.
    // Versions above 14 are accepted.
    if (versioned && ((quint8(b[kVersion]) << 8) | quint8(b[kVersion + 1])) < kProtocolVersion)
        return ParseError::Version;
    return ParseError::None;
}

void putText(QByteArray &b, int at, int fieldSize, const QString &text)
{
    // ASCII, zero-terminated inside its field.
    const QByteArray bytes = text.toLatin1().left(fieldSize - 1);
    // At most fieldSize - 1 bytes are copied, so the last byte of the field stays zero; an 18-byte
    // field holds 17 characters.
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
}

QString readText(const QByteArray &b, int at, int fieldSize)
{
    QByteArray field = b.mid(at, fieldSize);
    const int end = field.indexOf('\0');
    // A field filled to its end without a zero is returned whole.
    if (end >= 0)
        field.truncate(end);
    return QString::fromLatin1(field);
}

template <size_t N> void putArray(QByteArray &b, int at, const std::array<quint8, N> &a)
{
    std::copy(a.begin(), a.end(), b.begin() + at);
}

// Does no bounds check: the caller must have made sure that `b` holds N bytes from `at`.
template <size_t N> void readArray(const QByteArray &b, int at, std::array<quint8, N> *a)
{
    std::copy(b.constBegin() + at, b.constBegin() + at + int(N), a->begin());
}

} // namespace

bool validPortAddress(int portAddress)
{
    return portAddress >= 0 && portAddress <= kMaxPortAddress;
}

quint16 opCode(const QByteArray &datagram)
{
    if (datagram.size() < int(sizeof kId) + 2 || !std::equal(std::begin(kId), std::end(kId), datagram.constBegin()))
        return 0;
    return quint16(quint8(datagram[kOpCode]) | (quint8(datagram[kOpCode + 1]) << 8));
}

QByteArray buildDmx(const Dmx &dmx)
{
    if (!validPortAddress(dmx.portAddress) || dmx.levels.isEmpty())
        return {};
    // Cut to 512 before padding, so the padding can't exceed the limit: 600 levels become 512, and
    // 3 become 4.
    QByteArray data = dmx.levels.left(kSlots);
    if (data.size() % 2)
        data.append('\0');
    QByteArray b = header(kOpDmx, kDmxHeaderSize);
    b[kVersion + 1] = char(kProtocolVersion);
    b[kSequence] = char(dmx.sequence);
    b[kPhysical] = char(dmx.physical);
    // Port-Address 0x1234 goes out as 0x34 here and 0x12 in the Net byte.
    b[kSubUni] = char(dmx.portAddress & 0xFF);
    b[kNet] = char(dmx.portAddress >> 8);
    b[kLength] = char(data.size() >> 8);
    b[kLength + 1] = char(data.size() & 0xFF);
    return b + data;
}

ParseError parseDmx(const QByteArray &b, Dmx *dmx)
{
    const ParseError head = checkHeader(b, kOpDmx, kDmxHeaderSize, true);
    if (head != ParseError::None)
        return head;
    const int length = (quint8(b[kLength]) << 8) | quint8(b[kLength + 1]);
    // The size must match exactly, so trailing bytes are refused as well as missing ones.
    if (length < 2 || length > kSlots || length % 2 || b.size() != kDmxHeaderSize + length)
        return ParseError::Length;
    // A null `dmx` only validates the datagram.
    if (dmx) {
        dmx->sequence = quint8(b[kSequence]);
        dmx->physical = quint8(b[kPhysical]);
        dmx->portAddress = ((quint8(b[kNet]) & 0x7F) << 8) | quint8(b[kSubUni]);
        dmx->levels = b.mid(kDmxHeaderSize, length);
    }
    return ParseError::None;
}

QByteArray buildPoll(const Poll &poll)
{
    QByteArray b = header(kOpPoll, kPollSize);
    b[kVersion + 1] = char(kProtocolVersion);
    // `targeted` decides the bit, whatever `flags` holds for it.
    b[kPollFlags] = char(poll.targeted ? (poll.flags | kPollTargetedMode) : (poll.flags & ~kPollTargetedMode));
    b[kPollDiagPriority] = char(poll.diagPriority);
    b[kPollTargetTop] = char((poll.targetTop >> 8) & 0x7F);
    b[kPollTargetTop + 1] = char(poll.targetTop & 0xFF);
    b[kPollTargetBottom] = char((poll.targetBottom >> 8) & 0x7F);
    b[kPollTargetBottom + 1] = char(poll.targetBottom & 0xFF);
    return b;
}

ParseError parsePoll(const QByteArray &b, Poll *poll)
{
    const ParseError head = checkHeader(b, kOpPoll, kPollMinSize, true);
    if (head != ParseError::None)
        return head;
    if (poll) {
        *poll = Poll();
        poll->flags = quint8(b[kPollFlags]);
        poll->diagPriority = quint8(b[kPollDiagPriority]);
        // A poll of 14 to 17 bytes lacks the full range: it stays untargeted over 0 to 0x7FFF,
        // even if its flags have the targeted bit set.
        if (b.size() >= kPollTargetBottom + 2) {
            poll->targeted = poll->flags & kPollTargetedMode;
            poll->targetTop = ((quint8(b[kPollTargetTop]) & 0x7F) << 8) | quint8(b[kPollTargetTop + 1]);
            poll->targetBottom = ((quint8(b[kPollTargetBottom]) & 0x7F) << 8) | quint8(b[kPollTargetBottom + 1]);
        }
    }
    return ParseError::None;
}

QVector<int> PollReply::outputPortAddresses() const
{
    QVector<int> addresses;
    // Bounded by the four array entries, since a caller may set numPorts higher; a negative count
    // gives an empty list.
    for (int port = 0; port < std::min(numPorts, 4); ++port) {
        if (portTypes[port] & kPortOutputsFromArtNet)
            addresses.append(((netSwitch & 0x7F) << 8) | ((subSwitch & 0x0F) << 4) | (swOut[port] & 0x0F));
    }
    return addresses;
}

// Splits the Port-Address the way outputPortAddresses joins it: 0x1234 gives Net 0x12, Sub-Net 3
// and Universe 4. The range isn't checked; bits above the 15th are dropped.
PollReply nodeReply(const std::array<quint8, 4> &ip, int portAddress, const QString &shortName,
                    const QString &longName, const QString &report)
{
    PollReply reply;
    reply.ip = ip;
    reply.bindIp = ip;
    reply.netSwitch = quint8((portAddress >> 8) & 0x7F);
    reply.subSwitch = quint8((portAddress >> 4) & 0x0F);
    reply.swOut[0] = quint8(portAddress & 0x0F);
    reply.numPorts = 1;
    reply.portTypes[0] = kPortOutputsFromArtNet; // DMX512 data
    reply.goodOutputA[0] = 0x80;                 // data is being output
    reply.status1 = 0xD0;                        // indicators normal, Port-Address set locally
    reply.shortName = shortName;
    reply.longName = longName;
    reply.nodeReport = report;
    return reply;
}

QByteArray buildPollReply(const PollReply &reply)
{
    QByteArray b = header(kOpPollReply, kPollReplySize);
    putArray(b, kReplyIp, reply.ip);
    b[kReplyPort] = char(kPort & 0xFF); // the only field of the protocol sent low byte first
    b[kReplyPort + 1] = char(kPort >> 8);
    b[kReplyVersionInfo] = char(reply.versionInfo >> 8);
    b[kReplyVersionInfo + 1] = char(reply.versionInfo & 0xFF);
    b[kReplyNetSwitch] = char(reply.netSwitch & 0x7F);
    b[kReplySubSwitch] = char(reply.subSwitch & 0x0F);
    b[kReplyOem] = char(reply.oem >> 8);
    b[kReplyOem + 1] = char(reply.oem & 0xFF);
    b[kReplyUbea] = 0;
    b[kReplyStatus1] = char(reply.status1);
    b[kReplyEsta] = char(reply.estaManufacturer & 0xFF); // EstaManLo first
    b[kReplyEsta + 1] = char(reply.estaManufacturer >> 8);
    putText(b, kReplyShortName, 18, reply.shortName);
    putText(b, kReplyLongName, 64, reply.longName);
    putText(b, kReplyNodeReport, 64, reply.nodeReport);
    const int ports = std::clamp(reply.numPorts, 0, 4);
    b[kReplyNumPorts] = 0;
    b[kReplyNumPorts + 1] = char(ports);
    // The four entries of each port array are written whatever the port count.
    putArray(b, kReplyPortTypes, reply.portTypes);
    putArray(b, kReplyGoodInput, reply.goodInput);
    putArray(b, kReplyGoodOutputA, reply.goodOutputA);
    putArray(b, kReplySwIn, reply.swIn);
    putArray(b, kReplySwOut, reply.swOut);
    b[kReplyStyle] = char(reply.style);
    putArray(b, kReplyMac, reply.mac);
    putArray(b, kReplyBindIp, reply.bindIp);
    b[kReplyBindIndex] = char(reply.bindIndex);
    b[kReplyStatus2] = char(reply.status2);
    return b;
}

ParseError parsePollReply(const QByteArray &b, PollReply *reply)
{
    // ArtPollReply carries no protocol version.
    const ParseError head = checkHeader(b, kOpPollReply, kPollReplyMinSize, false);
    if (head != ParseError::None)
        return head;
    if (reply) {
        *reply = PollReply();
        readArray(b, kReplyIp, &reply->ip);
        reply->versionInfo = quint16((quint8(b[kReplyVersionInfo]) << 8) | quint8(b[kReplyVersionInfo + 1]));
        reply->netSwitch = quint8(b[kReplyNetSwitch]) & 0x7F;
        reply->subSwitch = quint8(b[kReplySubSwitch]) & 0x0F;
        reply->oem = quint16((quint8(b[kReplyOem]) << 8) | quint8(b[kReplyOem + 1]));
        reply->status1 = quint8(b[kReplyStatus1]);
        reply->estaManufacturer = quint16(quint8(b[kReplyEsta]) | (quint8(b[kReplyEsta + 1]) << 8));
        reply->shortName = readText(b, kReplyShortName, 18);
        reply->longName = readText(b, kReplyLongName, 64);
        reply->nodeReport = readText(b, kReplyNodeReport, 64);
        // Only the low byte of the count is read, and it is capped so that it can index the port
        // arrays.
        reply->numPorts = std::min(int(quint8(b[kReplyNumPorts + 1])), 4);
        readArray(b, kReplyPortTypes, &reply->portTypes);
        readArray(b, kReplyGoodInput, &reply->goodInput);
        readArray(b, kReplyGoodOutputA, &reply->goodOutputA);
        readArray(b, kReplySwIn, &reply->swIn);
        readArray(b, kReplySwOut, &reply->swOut);
        reply->style = quint8(b[kReplyStyle]);
        readArray(b, kReplyMac, &reply->mac);
        if (b.size() >= kReplyStatus2 + 1) {
            readArray(b, kReplyBindIp, &reply->bindIp);
            reply->bindIndex = quint8(b[kReplyBindIndex]);
            reply->status2 = quint8(b[kReplyStatus2]);
        } else {
            // A reply of 207 to 212 bytes says nothing of these, so they are zeroed; the struct's
            // defaults (bind index 1, status2 0x08) would claim what the node didn't send.
            reply->bindIp = {};
            reply->bindIndex = 0;
            reply->status2 = 0;
        }
    }
    return ParseError::None;
}

bool sequenceIsNewer(quint8 last, quint8 received)
{
    // A zero on either side accepts the packet, which also lets the first one through when the
    // caller starts `last` at 0.
    if (last == 0 || received == 0)
        return true;
    // Distance forward on the ring 1..255.
    const int forward = (int(received) - int(last) + 255) % 255;
    // From 250 to 5 is 10 forward, so newer across the wrap; from 5 to 250 is 245, a small step
    // back, so late. A large step back, 200 to 100, gives 155 and is accepted, so a restarted
    // sender isn't shut out for long.
    return !(forward == 0 || forward > 255 - 20);
}

quint8 nextSequence(quint8 sequence)
{
    // Never returns 0, which would turn the receiver's check off: 255 gives 1, and so does a
    // starting value of 0.
    return sequence >= 255 ? 1 : quint8(sequence + 1);
}

} // namespace artnet
