#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// ANSI E1.20 RDM messages as the tool and the cards exchange them: request building, reply checking and
// discovery-response decoding. Widget-free; every function works on plain byte buffers with explicit sizes.
namespace rdm {

constexpr int kBufferSize = 512;
constexpr int kHeaderSize = 24;   // start code .. PDL
constexpr int kMaxPdl = 231;      // largest parameter data of one message
constexpr int kMaxReplyRead = 200;
constexpr int kDubReplyRead = 50;
constexpr int kDubFill = 30;

constexpr uint8_t kStartCode = 0xCC;
constexpr uint8_t kSubStartCode = 0x01;
constexpr uint64_t kBroadcastUid = 0xFFFFFFFFFFFFULL;
constexpr uint64_t kSourceUid = 0x0207FF000001ULL; // 02 07 FF, then 00 00 01
constexpr uint16_t kGuardMarker = 0xA55A;          // sent little-endian: 5A A5

enum CommandClass : uint8_t {
    DiscoveryCommand = 0x10,
    DiscoveryCommandResponse = 0x11,
    GetCommand = 0x20,
    GetCommandResponse = 0x21,
    SetCommand = 0x30,
    SetCommandResponse = 0x31,
};

enum ResponseType : uint8_t {
    ResponseAck = 0x00,
    ResponseAckTimer = 0x01,
    ResponseNackReason = 0x02,
    ResponseAckOverflow = 0x03,
};

enum NackReason : uint16_t {
    NackUnknownPid = 0x0000,
    NackFormatError = 0x0001,
    NackHardwareFault = 0x0002,
    NackUnsupportedCommandClass = 0x0005,
    NackDataOutOfRange = 0x0006,
};

enum Pid : uint16_t {
    PidDiscUniqueBranch = 0x0001,
    PidDiscMute = 0x0002,
    PidDiscUnMute = 0x0003,
    PidDeviceInfo = 0x0060,
    PidDeviceLabel = 0x0082,
    PidDmxStartAddress = 0x00F0,
    PidIdentifyDevice = 0x1000,
    PidResetDevice = 0x1001,
    PidPowerState = 0x1010,
    PidIdentification = 0x8001,
    PidCardRecord = 0x8005,
    PidTransferInit = 0x8007,
    PidTransferPage = 0x800B,
    PidTransferCommit = 0x800C,
    PidLineTest = 0x800D,
    PidReadPage = 0x8010,
};

// Reply codes of an exchange.
enum ReplyCode : int {
    ReplyNone = 0,   // no usable reply
    ReplyNotAck = 1, // valid, but NACK, ACK_TIMER or ACK_OVERFLOW
    ReplyAck = 2,
};

uint16_t checksum(const uint8_t *data, int length);

void putUid(uint8_t *dest, uint64_t uid);   // 6 bytes, big-endian
uint64_t getUid(const uint8_t *src);

// Sets the fields that never change in a request (start codes, source UID, port 1, message count 0,
// sub-device 0, transaction number 0). `buffer` holds kBufferSize bytes.
void initRequest(uint8_t *buffer);

// Fills destination, command class, PID, PDL and data. `pdl` is clamped to 0..kMaxPdl.
void setRequest(uint8_t *buffer, uint64_t destination, uint8_t commandClass, uint16_t pid,
                const uint8_t *data, int pdl);

// Stores the transaction number, message length (24 + PDL) and checksum. Returns the bytes to send (PDL + 26).
int finishRequest(uint8_t *buffer, uint8_t transaction);

// Checks a reply of `received` bytes (already stripped of the break byte). Returns a ReplyCode. A reply whose
// message length or PDL points past the bytes received, or whose message length is shorter than the 24-byte
// header, is rejected (ReplyNone).
int checkReply(const uint8_t *reply, int received);

// Parameter data of a reply accepted by checkReply (PDL at offset 23, data at offset 24).
int replyPdl(const uint8_t *reply);

// Decoding of a discovery (DISC_UNIQUE_BRANCH) answer.
struct DubDecode
{
    int result = ReplyNone;
    int separator = -1;        // position of the 0xAA separator, -1 when none was usable
    bool truncated = false;    // separator found but the 16 encoded bytes did not all arrive
    uint16_t computed = 0;     // checksum computed over the encoded UID bytes
    uint16_t received = 0;     // checksum carried by the answer
    uint64_t uid = 0;
};
DubDecode decodeDiscoveryResponse(const uint8_t *reply, int received);

// The line bytes of one responder's answer to DISC_UNIQUE_BRANCH: 7 × 0xFE, 0xAA, 12 encoded UID bytes,
// 4 encoded checksum bytes.
QByteArray encodeDiscoveryResponse(uint64_t uid, int preambleBytes = 7);

// A parsed message (request or reply).
struct Message
{
    uint8_t length = 0;
    uint64_t destination = 0;
    uint64_t source = 0;
    uint8_t transaction = 0;
    uint8_t portOrResponseType = 0;
    uint8_t messageCount = 0;
    uint16_t subDevice = 0;
    uint8_t commandClass = 0;
    uint16_t pid = 0;
    QByteArray data;
};

// Parses a complete message with a correct checksum; false for anything malformed or truncated.
bool parseMessage(const uint8_t *bytes, int size, Message *message);
QByteArray buildMessage(const Message &message); // length and checksum computed

// "Request: CC 01 " then the message length and every further field in hexadecimal.
QString dumpRequest(const uint8_t *buffer);

} // namespace rdm
