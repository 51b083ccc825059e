#pragma once

#include "cardrecord.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QSet>

#include <array>
#include <functional>

class QUdpSocket;

// Addresses and ports of the network cards. The defaults are the real network; the "network" object of the
// settings file may replace any of them (tests and demos put the cards on loopback).
struct NetworkSettings
{
    static constexpr quint16 kGroupPort = 1234; // DMX frames and scan requests
    static constexpr quint16 kCardPort = 4613;  // datagrams to one card
    static constexpr quint16 kReplyPort = 4612; // replies to the tool

    NetworkSettings();

    std::array<QHostAddress, 3> groups; // universes 1, 2 and 5
    quint16 groupPort = kGroupPort;
    quint16 cardPort = kCardPort;
    quint16 replyPort = kReplyPort;     // 0: any free port

    static std::array<QHostAddress, 3> defaultGroups();
    // Reads settings["network"]: "groups" (three IPv4 addresses), "groupPort", "cardPort", "replyPort". Missing or
    // unusable fields keep their defaults, each on its own.
    static NetworkSettings fromSettings(const QJsonObject &settings);
};

// The datagrams, byte for byte. Bytes without meaning are 0.
namespace netdatagram {

enum Command : quint8 {
    Scan = 0x10,
    Configuration = 0x11,
    ListBegin = 0x12,
    ListLine = 0x13,
    ListEnd = 0x14,
    Update = 0x15,
    Identify = 0x16,
    ProgramRequest = 0x17,
};

constexpr int kDmxSize = 513;
constexpr int kScanSize = 64;
constexpr int kConfigurationSize = 1 + CardRecord::kSize; // 93, also the scan reply
constexpr int kListBeginSize = 5;
constexpr int kListLineHeader = 5;
constexpr int kShortSize = 4; // list end, update, identify, program request
constexpr int kMaxListOffset = 0xFFFF;
constexpr int kMaxLineLength = 0xFF;

// Start code 0 then the universe; `dmxFrame` is the 513-byte frame of the output tick (cut or zero-padded).
QByteArray dmx(const QByteArray &dmxFrame);
QByteArray scan();
// The record with byte 53 = universe.
QByteArray configuration(const CardRecord &record, int universe);
// Empty when the line length does not fit its byte.
QByteArray listBegin(int lineLength);
// Offset high byte first. Empty when the offset does not fit 16 bits.
QByteArray listLine(int offset, const QByteArray &line);
QByteArray listEnd();
QByteArray update();
QByteArray identify(bool on);
QByteArray programRequest();

// Begin, each line with its offset (0, then + line length per line), end. Empty when a field does not fit.
QList<QByteArray> listTransfer(int lineLength, const QList<QByteArray> &lines);

} // namespace netdatagram

// One card's answer to a scan.
struct NetworkScanReply
{
    QString sender;          // the sender's address text, IPv4 without the IPv6-mapped prefix
    CardRecord record;       // model byte set to 10: every network card is model 10
    QString universeAddress; // "universe:address", e.g. "2:17"
};
Q_DECLARE_METATYPE(NetworkScanReply)

// The sender address as the card table keeps it: everything up to and including the last ':' removed.
QString networkSenderText(const QHostAddress &address);
// Parses a datagram received on the reply port. False for anything but a scan reply of at least 93 bytes.
bool parseScanReply(const QByteArray &datagram, const QHostAddress &sender, NetworkScanReply *reply);
// The row whose address column holds `sender`, or -1: a card already listed gets no second row.
int findNetworkCardRow(const QStringList &addressColumn, const QString &sender);

// The two UDP sockets of the network option: an unbound one that sends, and one bound to the reply port that
// receives the cards' scan replies. Send results are not checked: a lost datagram is lost silently.
// The reply port listens on every interface of a shared network, so what it takes is bounded: replies only during
// a short window after a scan, each sender once per scan, at most kMaxScanReplies per scan, and never more than
// kMaxRepliesPerEvent replies handed on (each makes a table row) before the event loop runs again, so the output
// tick keeps its pace. Datagrams are always read as they come: a socket left holding some would stop notifying.
class NetworkTransport : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    static constexpr int kNetworkCardModel = 10;
    static constexpr int kScanReplyWindowMs = 3000;
    static constexpr int kMaxScanReplies = 256;
    static constexpr int kMaxRepliesPerEvent = 8; // each makes a row with its widgets: a few ms apiece
    static constexpr int kListBeginPauseMs = 500; // "Envoi Liste": after the begin datagram
    static constexpr int kListLinePauseMs = 100;  // and after each line

    explicit NetworkTransport(const NetworkSettings &settings = NetworkSettings(), QObject *parent = nullptr);
    ~NetworkTransport() override;

    // Creates both sockets and binds the receiving one (IPv4 and IPv6) to the reply port. False when the bind
    // failed; sending works either way.
    bool start();
    bool isStarted() const { return m_sender != nullptr; }
    quint16 boundReplyPort() const; // 0 when not bound
    const NetworkSettings &settings() const { return m_settings; }

    // The group that DMX frames and scans go to: universes 1, 2 and 5 choose theirs, others change nothing.
    QHostAddress groupAddress() const { return m_group; }
    bool selectUniverse(int universe);

    bool sendDmxFrame(const QByteArray &dmxFrame);
    // Sends the scan and opens its reply window (also when the send failed: a card may still hear it).
    bool sendScan();
    // Replaces the clock of the reply window (tests); an empty function restores the monotonic clock.
    void setClock(Clock clock);
    bool scanWindowOpen() const;
    int scanRepliesTaken() const { return int(m_scanSenders.size()); }
    bool sendConfiguration(const QString &cardAddress, const CardRecord &record, int universe);
    bool sendUpdateRequest(const QString &cardAddress);
    bool sendIdentify(const QString &cardAddress, bool on);
    bool sendProgramRequest(const QString &cardAddress);

    // List transfer: begin resets the offset, each line goes out at the current offset which then grows by the
    // line's length, end closes it.
    bool sendListBegin(const QString &cardAddress, int lineLength);
    bool sendListLine(const QString &cardAddress, const QByteArray &line);
    bool sendListEnd(const QString &cardAddress);
    int listOffset() const { return m_listOffset; }
    // "Flasher Listes" to a network card: one begin, the lines of every list in order, one end. `listStarts` (list
    // index, its line count) is called before a list's lines and `lineSent` (line index, line count) after each
    // line; either may be empty. False when a datagram could not go out.
    struct ListSteps {
        std::function<void(int list, int lines)> listStarts;
        std::function<void(int line, int lines)> lineSent;
    };
    bool sendLists(const QString &cardAddress, int lineLength, const QList<QList<QByteArray>> &lists,
                   const ListSteps &steps = {});
    // "Envoi Liste" to a network card: begin, 500 ms, each line followed by 100 ms, end. `beforeLine` (may be
    // empty) is called with the line index before each line is sent, for the status bar.
    bool sendListPaced(const QString &cardAddress, int lineLength, const QList<QByteArray> &lines,
                       const std::function<void(int)> &beforeLine = {});

public slots:
    // Reads every pending datagram, keeps the replies it takes, and hands on at most kMaxRepliesPerEvent of them;
    // the rest follow from a zero timer.
    void udpReceiverPendingDatagrams();

signals:
    void scanReplyReceived(const NetworkScanReply &reply);
    // Once per scan, when more than kMaxScanReplies cards answered: the others were left out.
    void scanReplyLimitReached(int limit);

private:
    bool sendTo(const QByteArray &datagram, const QHostAddress &address, quint16 port);
    bool sendToCard(const QByteArray &datagram, const QString &cardAddress);

    NetworkSettings m_settings;
    QHostAddress m_group;
    QUdpSocket *m_sender = nullptr;
    QUdpSocket *m_receiver = nullptr;
    int m_listOffset = 0;
    Clock m_clock;
    qint64 m_scanSentAt = 0;
    bool m_scanSent = false;
    bool m_limitReported = false;
    bool m_emitScheduled = false;
    QList<NetworkScanReply> m_waitingReplies; // taken, not yet handed on (at most kMaxScanReplies)
    void emitWaitingReplies();
    QSet<QString> m_scanSenders; // who answered the current scan
};
