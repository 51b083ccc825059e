/*
 * Builds, checks and decodes RDM packets in plain byte buffers, without touching a port. A request
 * is made in three steps: initRequest once, setRequest for each command, then finishRequest, which
 * adds the length and checksum and must come last. Replies pass through checkReply, while
 * discovery answers have their own encoding and their own pair of functions. parseMessage and
 * buildMessage convert whole packets to and from a Message.
 */
#include "rdmcodec.h"

#include <algorithm>
#include <cstring>

namespace rdm {

// Plain sum modulo 65536; for example 0xCC + 0x01 + 0x18 = 0xE5.
uint16_t checksum(const uint8_t *data, int length)
{
    uint16_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum = uint16_t(sum + data[i]);
    return sum;
}

// Writes the low 48 bits, highest byte first: 0x010203040506 becomes 01 02 03 04 05 06. The top 16
// bits of the argument are dropped.
void putUid(uint8_t *dest, uint64_t uid)
{
    for (int i = 0; i < 6; ++i)
        dest[i] = uint8_t(uid >> (8 * (5 - i)));
}

uint64_t getUid(const uint8_t *src)
{
    uint64_t uid = 0;
    for (int i = 0; i < 6; ++i)
        uid = (uid << 8) | src[i];
    return uid;
}

// The buffer must hold kBufferSize bytes. The start codes, source UID, port id, message count and
// sub-device set here are not touched by setRequest or finishRequest.
void initRequest(uint8_t *buffer)
{
    std::memset(buffer, 0, kBufferSize);
    buffer[0] = kStartCode;
    buffer[1] = kSubStartCode;
    putUid(buffer + 9, kSourceUid);
    buffer[15] = 0; // transaction number
    buffer[16] = 1; // port id
    buffer[17] = 0; // message count
    buffer[18] = 0; // sub-device
    buffer[19] = 0;
}

void setRequest(uint8_t *buffer, uint64_t destination, uint8_t commandClass, uint16_t pid, const uint8_t *data,
                int pdl)
{
    // Longer data is cut to kMaxPdl, so it cannot run past the room kept for it.
    pdl = std::clamp(pdl, 0, kMaxPdl);
    putUid(buffer + 3, destination);
    buffer[20] = commandClass;
    buffer[21] = uint8_t(pid >> 8);
    buffer[22] = uint8_t(pid);
    buffer[23] = uint8_t(pdl);
    if (pdl > 0) {
        if (data)
            std::memmove(buffer + kHeaderSize, data, size_t(pdl));
        else
            std::memset(buffer + kHeaderSize, 0, size_t(pdl));
    }
}

int finishRequest(uint8_t *buffer, uint8_t transaction)
{
    const int pdl = std::min<int>(buffer[23], kMaxPdl);
    buffer[15] = transaction;
    // The transaction number and length are written before summing because the checksum covers
    // both. The length byte excludes the two checksum bytes, while the returned size includes
    // them: with a 24-byte header and 2 data bytes, byte 2 is 26, the checksum sits at 26 and 27,
    // and 28 is returned.
    buffer[2] = uint8_t(kHeaderSize + pdl);
    const uint16_t sum = checksum(buffer, kHeaderSize + pdl);
    buffer[kHeaderSize + pdl] = uint8_t(sum >> 8);
    buffer[kHeaderSize + pdl + 1] = uint8_t(sum);
    return kHeaderSize + pdl + 2;
}

// The raw field, meaningful only once checkReply has accepted the packet; qtRdm still caps it at
// kMaxPdl before copying.
int replyPdl(const uint8_t *reply)
{
    return reply[23];
}

int checkReply(const uint8_t *reply, int received)
{
    if (!reply || received < kHeaderSize + 2 || reply[0] != kStartCode)
        return ReplyNone;
    const int length = reply[2];
    const int pdl = reply[23];
    // Never trust the length fields beyond what actually arrived. A message length shorter than the header
    // itself is line noise after a 0xCC: its "checksum" would cover almost nothing (a 0xCC followed by zero
    // bytes would pass as an ACK).
    if (length < kHeaderSize || length > received || kHeaderSize + pdl + 2 > received)
        return ReplyNone;
    const uint16_t sum = checksum(reply, length);
    const uint16_t carried = uint16_t((reply[kHeaderSize + pdl] << 8) | reply[kHeaderSize + pdl + 1]);
    if (sum != carried)
        return ReplyNone;
    // In a reply, byte 16 holds the response type rather than the port id. An intact packet of
    // another type gives ReplyNotAck, whereas a damaged one has already given ReplyNone.
    return reply[16] == ResponseAck ? ReplyAck : ReplyNotAck;
}

DubDecode decodeDiscoveryResponse(const uint8_t *reply, int received)
{
    DubDecode out;
    received = std::clamp(received, 0, kDubReplyRead);
    // Work on a copy where everything that did not arrive reads as 0xFF (an idle line).
    uint8_t buf[kDubReplyRead];
    std::memset(buf, 0xFF, sizeof buf);
    if (reply && received > 0)
        std::memcpy(buf, reply, size_t(received));

    // The separator 0xAA ends a preamble of varying length, so its position has to be searched
    // for.
    int p = -1;
    for (int i = 0; i <= 25 && i < received; ++i) {
        if (buf[i] == 0xAA) {
            p = i;
            break;
        }
    }
    // Without a usable separator, the amount received decides: 11 bytes count as an unreadable
    // answer, 10 or fewer as none.
    if (p < 0 || p > 18) {
        out.result = received > 10 ? ReplyNotAck : ReplyNone;
        return out;
    }
    out.separator = p;
    uint16_t sum = 0;
    // The sum runs over the 12 encoded bytes as sent, not over the 6 decoded ones.
    for (int i = p + 1; i <= p + 12; ++i)
        sum = uint16_t(sum + buf[i]);
    out.computed = sum;
    // Each byte travels twice, once ORed with 0xAA and once with 0x55, and ANDing the pair
    // restores it: 0x12 is sent as 0xBA 0x57, and 0xBA & 0x57 = 0x12.
    out.received = uint16_t(((buf[p + 13] & buf[p + 14]) << 8) | (buf[p + 15] & buf[p + 16]));
    // The last checksum byte is at p + 16, so a separator at index 7 needs at least 24 bytes. The
    // missing ones read as 0xFF and must not take part in a match.
    out.truncated = p + 16 >= received;
    if (out.truncated || out.computed != out.received) {
        out.result = ReplyNotAck;
        return out;
    }
    uint64_t uid = 0;
    for (int k = 0; k < 6; ++k)
        uid = (uid << 8) | uint8_t(buf[p + 1 + 2 * k] & buf[p + 2 + 2 * k]);
    out.uid = uid;
    out.result = ReplyAck;
    return out;
}

// Mirror of decodeDiscoveryResponse; the result is the preamble plus 17 bytes.
QByteArray encodeDiscoveryResponse(uint64_t uid, int preambleBytes)
{
    QByteArray out;
    preambleBytes = std::clamp(preambleBytes, 0, 7);
    out.fill(char(0xFE), preambleBytes);
    out.append(char(0xAA));
    uint16_t sum = 0;
    for (int i = 0; i < 6; ++i) {
        const uint8_t b = uint8_t(uid >> (8 * (5 - i)));
        const uint8_t hi = b | 0xAA, lo = b | 0x55;
        out.append(char(hi));
        out.append(char(lo));
        // Each pair adds its byte plus 255. UID bytes 1 to 6 give 6 * 255 + 21 = 1551 = 0x060F,
        // sent as AE 57 AF 5F.
        sum = uint16_t(sum + hi + lo);
    }
    const uint8_t csHi = uint8_t(sum >> 8), csLo = uint8_t(sum);
    out.append(char(csHi | 0xAA));
    out.append(char(csHi | 0x55));
    out.append(char(csLo | 0xAA));
    out.append(char(csLo | 0x55));
    return out;
}

// Stricter than checkReply: the second start code must match and the length byte must equal header
// plus data. Bytes after the checksum are tolerated. A null message only validates, and on failure
// *message is left unchanged.
bool parseMessage(const uint8_t *bytes, int size, Message *message)
{
    if (!bytes || size < kHeaderSize + 2 || bytes[0] != kStartCode || bytes[1] != kSubStartCode)
        return false;
    const int pdl = bytes[23];
    if (bytes[2] != kHeaderSize + pdl || kHeaderSize + pdl + 2 > size)
        return false;
    const uint16_t carried = uint16_t((bytes[kHeaderSize + pdl] << 8) | bytes[kHeaderSize + pdl + 1]);
    if (checksum(bytes, kHeaderSize + pdl) != carried)
        return false;
    if (message) {
        message->length = bytes[2];
        message->destination = getUid(bytes + 3);
        message->source = getUid(bytes + 9);
        message->transaction = bytes[15];
        message->portOrResponseType = bytes[16];
        message->messageCount = bytes[17];
        message->subDevice = uint16_t((bytes[18] << 8) | bytes[19]);
        message->commandClass = bytes[20];
        message->pid = uint16_t((bytes[21] << 8) | bytes[22]);
        message->data = QByteArray(reinterpret_cast<const char *>(bytes + kHeaderSize), pdl);
    }
    return true;
}

QByteArray buildMessage(const Message &message)
{
    // Data is cut so that header plus data still fits the one-byte length field. message.length is
    // ignored and the field is computed from the data.
    const int pdl = std::min<int>(message.data.size(), 255 - kHeaderSize);
    QByteArray out(kHeaderSize + pdl + 2, '\0');
    auto *b = reinterpret_cast<uint8_t *>(out.data());
    b[0] = kStartCode;
    b[1] = kSubStartCode;
    b[2] = uint8_t(kHeaderSize + pdl);
    putUid(b + 3, message.destination);
    putUid(b + 9, message.source);
    b[15] = message.transaction;
    b[16] = message.portOrResponseType;
    b[17] = message.messageCount;
    b[18] = uint8_t(message.subDevice >> 8);
    b[19] = uint8_t(message.subDevice);
    b[20] = message.commandClass;
    b[21] = uint8_t(message.pid >> 8);
    b[22] = uint8_t(message.pid);
    b[23] = uint8_t(pdl);
    if (pdl > 0)
        std::memcpy(b + kHeaderSize, message.data.constData(), size_t(pdl));
    const uint16_t sum = checksum(b, kHeaderSize + pdl);
    b[kHeaderSize + pdl] = uint8_t(sum >> 8);
    b[kHeaderSize + pdl + 1] = uint8_t(sum);
    return out;
}

// Expects a buffer already completed by finishRequest; before that, the length and checksum shown
// are stale. The leading CC 01 is fixed text, not read from the buffer.
QString dumpRequest(const uint8_t *buffer)
{
    auto hex = [](const uint8_t *p, int n) {
        return QByteArray(reinterpret_cast<const char *>(p), n).toHex().toUpper();
    };
    const int pdl = std::min<int>(buffer[23], kMaxPdl);
    QByteArray line("Request: CC 01 ");
    line += hex(buffer + 2, 1);             // message length
    line += ' ' + hex(buffer + 3, 6);       // destination UID
    line += ' ' + hex(buffer + 9, 6);       // source UID
    line += ' ' + hex(buffer + 15, 1);      // transaction number
    line += ' ' + hex(buffer + 16, 1);      // port
    line += ' ' + hex(buffer + 17, 1);      // message count
    line += ' ' + hex(buffer + 18, 2);      // sub-device
    line += ' ' + hex(buffer + 20, 1);      // command class
    line += ' ' + hex(buffer + 21, 2);      // PID
    line += ' ' + hex(buffer + 23, 1);      // PDL
    if (pdl > 0)
        line += ' ' + hex(buffer + kHeaderSize, pdl);
    line += ' ' + hex(buffer + kHeaderSize + pdl, 2); // checksum
    return QString::fromLatin1(line);
}

} // namespace rdm
