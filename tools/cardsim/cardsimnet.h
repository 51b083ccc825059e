#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QUdpSocket;

// One network card: it listens on its own loopback address and answers scans with its CardRecord.
struct NetSimCard
{
    QHostAddress ip;
    QByteArray record; // the 92-byte CardRecord it reports

    // What it was sent.
    QByteArray lastConfiguration;  // the 92 bytes of the last configuration datagram (universe in byte 53)
    int configurations = 0;
    int listLineLength = 0;        // from the last list begin
    QByteArray listData;           // the list being received, placed at the lines' offsets
    QList<int> listOffsets;        // offsets of the lines received since the last begin
    QByteArray lastList;           // what the last list end completed
    int lists = 0;
    bool identify = false;
    int identifyRequests = 0;
    int updateRequests = 0;
    int programRequests = 0;
    int scansAnswered = 0;
    QStringList events;            // one line per datagram handled
};

// Where the virtual network lives. Every address must be a loopback address: the simulator never sends to a
// real network.
struct CardSimNetSettings
{
    QList<QHostAddress> groups;  // group addresses to listen on (default 127.0.0.21, .22, .25)
    quint16 groupPort = 1234;    // 0: any free port
    quint16 cardPort = 4613;     // 0: any free port, the same for every card
    quint16 replyPort = 4612;    // where scan replies go, at the scan's sender address

    CardSimNetSettings();

    // From the program's options: groups as "A,B,C", ports as decimal text (empty text keeps the default).
    bool parse(const QString &groupsText, const QString &groupPortText, const QString &cardPortText,
               const QString &replyPortText, QString *error);
};

// The network cards of a cards file (those with "ip"), on loopback UDP. Runs on the thread of its event loop.
class CardSimNet : public QObject
{
    Q_OBJECT
public:
    explicit CardSimNet(QObject *parent = nullptr);
    ~CardSimNet() override;

    // Takes the cards that have an "ip" from a cards file; their records are built as for the DMX line.
    bool loadCards(const QByteArray &json, QString *error = nullptr);
    bool loadCardsFile(const QString &path, QString *error = nullptr);
    bool addCard(const QHostAddress &ip, const QByteArray &record, QString *error = nullptr);

    // Binds the group and card sockets. False with a message when an address is not loopback or taken.
    bool start(const CardSimNetSettings &settings, QString *error = nullptr);
    quint16 groupPort() const { return m_groupPort; } // bound ports (useful when 0 was asked)
    quint16 cardPort() const { return m_cardPort; }
    void setReplyPort(quint16 port) { m_settings.replyPort = port; }
    const CardSimNetSettings &settings() const { return m_settings; }
    QString describe() const; // groups and bound ports, for the program's start-up output

    // Folder for <ip>_config.bin, <ip>_list.bin and <ip>_events.log ("" = none).
    void setStoreDirectory(const QString &dir) { m_storeDir = dir; }
    void setLogCallback(std::function<void(const QString &)> callback) { m_log = std::move(callback); }
    void setDmxFrameCallback(std::function<void(const QByteArray &)> callback) { m_dmxCallback = std::move(callback); }

    QList<NetSimCard> cards() const;
    NetSimCard card(const QString &ip) const; // empty card when unknown
    int scanCount() const { return m_scans; }
    int dmxFrameCount() const { return m_dmxFrames; }
    QByteArray lastDmxFrame() const { return m_lastDmx; }
    QHostAddress lastDmxGroup() const { return m_lastDmxGroup; }

private:
    struct Card
    {
        NetSimCard state;
        QUdpSocket *socket = nullptr;
    };
    void readGroup(QUdpSocket *socket);
    void readCard(Card &card);
    void handleCardDatagram(Card &card, const QByteArray &data);
    void event(Card &card, const QString &line);
    void store(const Card &card, const QString &suffix, const QByteArray &bytes) const;

    CardSimNetSettings m_settings;
    std::vector<std::unique_ptr<Card>> m_cards;
    QList<QUdpSocket *> m_groupSockets;
    quint16 m_groupPort = 0;
    quint16 m_cardPort = 0;
    QString m_storeDir;
    std::function<void(const QString &)> m_log;
    std::function<void(const QByteArray &)> m_dmxCallback;
    int m_scans = 0;
    int m_dmxFrames = 0;
    QByteArray m_lastDmx;
    QHostAddress m_lastDmxGroup;
};
