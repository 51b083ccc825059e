#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

// Streaming ACN (ANSI E1.31-2018): the data packet and the universe discovery packet, built and parsed as plain
// byte arrays. Every multi-byte field is big-endian (network order).
namespace sacn {

constexpr quint16 kPort = 5568;
constexpr int kMinUniverse = 1;
constexpr int kMaxUniverse = 63999;
constexpr int kDiscoveryUniverse = 64214;
constexpr int kMaxPriority = 200;
constexpr int kDefaultPriority = 100;
constexpr int kSlots = 512;
constexpr int kCidSize = 16;
constexpr int kSourceNameSize = 64;

constexpr int kDataHeaderSize = 126;               // root + framing + DMP layers up to and with the start code
constexpr int kDataPacketSize = kDataHeaderSize + kSlots; // 638
constexpr int kDiscoveryHeaderSize = 120;
constexpr int kUniversesPerDiscoveryPage = 512;

constexpr quint32 kVectorRootData = 0x00000004;
constexpr quint32 kVectorRootExtended = 0x00000008;
constexpr quint32 kVectorFramingData = 0x00000002;
constexpr quint32 kVectorFramingDiscovery = 0x00000002;
constexpr quint8 kVectorDmpSetProperty = 0x02;
constexpr quint32 kVectorDiscoveryList = 0x00000001;

// Framing layer options.
constexpr quint8 kOptionPreviewData = 0x80;
constexpr quint8 kOptionStreamTerminated = 0x40;
constexpr quint8 kOptionForceSynchronization = 0x20;

// Sources keep a universe alive with at least this rate; receivers drop a source after the loss timeout.
constexpr int kNetworkDataLossTimeoutMs = 2500;
constexpr int kDiscoveryIntervalMs = 10000;

using Cid = std::array<quint8, kCidSize>;

// 239.255.{universe high byte}.{universe low byte}, as a host-order IPv4 address.
quint32 multicastAddress(int universe);
bool validUniverse(int universe);

struct DataPacket
{
    Cid cid{};
    QString sourceName;      // cut at 63 bytes of UTF-8 (never in the middle of a character) when built
    int priority = kDefaultPriority;
    int syncAddress = 0;
    quint8 sequence = 0;
    quint8 options = 0;
    int universe = kMinUniverse;
    quint8 startCode = 0;
    QByteArray levels;        // up to 512 values; built packets always carry 512 (missing ones are 0)

    bool preview() const { return options & kOptionPreviewData; }
    bool terminated() const { return options & kOptionStreamTerminated; }
};

// A 638-byte data packet. Empty when the universe or priority is out of range.
QByteArray buildData(const DataPacket &packet);

enum class ParseError {
    None,
    TooShort,
    Preamble,       // preamble or post-amble size
    Identifier,     // ACN packet identifier
    RootVector,
    RootLength,     // a flags-and-length field disagrees with the datagram
    FramingVector,
    FramingLength,
    Priority,
    Universe,
    DmpVector,
    DmpLength,
    AddressType,    // address and data type, first property address or increment
    PropertyCount,
};

// Parses a data packet (root vector 4). `packet` is written only on success.
ParseError parseData(const QByteArray &datagram, DataPacket *packet);

// The root vector of a datagram that carries the ACN identifier, 0 when it does not (a cheap dispatch).
quint32 rootVector(const QByteArray &datagram);

struct DiscoveryPacket
{
    Cid cid{};
    QString sourceName;
    quint8 page = 0;
    quint8 lastPage = 0;
    QVector<quint16> universes; // sorted, at most 512 per page
};

// One discovery packet per page of 512 universes (sorted, duplicates and invalid universes removed); at least
// one page, empty when there is no universe.
QList<QByteArray> buildDiscovery(const Cid &cid, const QString &sourceName, QVector<int> universes);
ParseError parseDiscovery(const QByteArray &datagram, DiscoveryPacket *packet);

// Receivers' sequence rule: a packet whose sequence is not newer than the last one taken, by less than 20
// (counted modulo 256), is a duplicate or arrived late and is dropped.
bool sequenceIsNewer(quint8 last, quint8 received);

// A random version-4 UUID; and its text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" both ways.
Cid makeCid();
QString cidToText(const Cid &cid);
bool cidFromText(const QString &text, Cid *cid);

} // namespace sacn
