#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>

// Art-Net 4: ArtDmx, ArtPoll and ArtPollReply, built and parsed as plain byte arrays. OpCodes are little-endian,
// the protocol version and the data length big-endian, as the protocol has them.
namespace artnet {

constexpr quint16 kPort = 6454; // 0x1936
constexpr int kProtocolVersion = 14;
constexpr int kMaxPortAddress = 0x7FFF;
constexpr int kSlots = 512;

constexpr quint16 kOpPoll = 0x2000;
constexpr quint16 kOpPollReply = 0x2100;
constexpr quint16 kOpDmx = 0x5000;

constexpr int kDmxHeaderSize = 18;
constexpr int kPollSize = 22;       // Art-Net 4 with the target range, ESTA and OEM codes
constexpr int kPollMinSize = 14;    // older controllers stop after the diagnostics priority
constexpr int kPollReplySize = 239;
constexpr int kPollReplyMinSize = 207; // up to and with the MAC address: older nodes send no more
constexpr int kPollIntervalMs = 3000;

// ArtPollReply PortTypes bits.
constexpr quint8 kPortOutputsFromArtNet = 0x80; // the port turns Art-Net into DMX
constexpr quint8 kPortInputsToArtNet = 0x40;

bool validPortAddress(int portAddress);

// The OpCode of a datagram that starts with "Art-Net\0", 0 when it does not.
quint16 opCode(const QByteArray &datagram);

struct Dmx
{
    quint8 sequence = 0;   // 0: the receiver does not reorder
    quint8 physical = 0;
    int portAddress = 0;   // 15 bits: Net (7) / Sub-Net (4) / Universe (4)
    QByteArray levels;      // 2..512 values, an even count (a built packet pads an odd count with a 0)
};

// Empty when the Port-Address is out of range or there are no slots.
QByteArray buildDmx(const Dmx &dmx);

enum class ParseError {
    None,
    TooShort,
    Identifier,  // "Art-Net\0"
    OpCode,
    Version,     // protocol version below 14
    Length,      // odd, 0, above 512, or disagreeing with the datagram
};

ParseError parseDmx(const QByteArray &datagram, Dmx *dmx);

struct Poll
{
    quint8 flags = 0;
    quint8 diagPriority = 0;
    bool targeted = false;     // flags bit 5: only nodes with a port between the two Port-Addresses answer
    int targetTop = kMaxPortAddress;
    int targetBottom = 0;
};

QByteArray buildPoll(const Poll &poll = Poll());
ParseError parsePoll(const QByteArray &datagram, Poll *poll);

struct PollReply
{
    std::array<quint8, 4> ip{};
    quint16 versionInfo = 0;
    quint8 netSwitch = 0;          // Port-Address bits 14..8
    quint8 subSwitch = 0;          // Port-Address bits 7..4
    quint16 oem = 0x00FF;          // OemUnknown
    quint8 status1 = 0;
    quint16 estaManufacturer = 0;
    QString shortName;             // 17 characters at most
    QString longName;              // 63 characters at most
    QString nodeReport;            // 63 characters at most
    int numPorts = 0;              // 0..4
    std::array<quint8, 4> portTypes{};
    std::array<quint8, 4> goodInput{};
    std::array<quint8, 4> goodOutputA{};
    std::array<quint8, 4> swIn{};
    std::array<quint8, 4> swOut{}; // low nibble: Port-Address bits 3..0
    quint8 style = 0;              // 0: a DMX node
    std::array<quint8, 6> mac{};
    std::array<quint8, 4> bindIp{};
    quint8 bindIndex = 1;
    quint8 status2 = 0x08;         // 15-bit Port-Addresses

    // The Port-Addresses of the ports that output DMX from Art-Net.
    QVector<int> outputPortAddresses() const;
};

// A node with one output port on `portAddress` (the reply this program gives as an Art-Net input).
PollReply nodeReply(const std::array<quint8, 4> &ip, int portAddress, const QString &shortName,
                    const QString &longName, const QString &report);

QByteArray buildPollReply(const PollReply &reply);
ParseError parsePollReply(const QByteArray &datagram, PollReply *reply);

// Art-Net's sequence runs 1..255 and wraps to 1; 0 turns the check off. A packet within the 20 before the last
// one taken (or equal to it) is late.
bool sequenceIsNewer(quint8 last, quint8 received);
quint8 nextSequence(quint8 sequence);

} // namespace artnet
