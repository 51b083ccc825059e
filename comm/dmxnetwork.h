#pragma once

#include "dmxmerger.h"
#include "sacn.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QVector>

#include <array>
#include <functional>

class QUdpSocket;

// The "dmxNetwork" settings: sACN / Art-Net outputs, one input, the source name, the installation's CID and the
// interface the lighting traffic uses.
struct DmxNetworkSettings
{
    enum class Protocol { None, Sacn, ArtNet };

    struct Output
    {
        Protocol protocol = Protocol::Sacn;
        int universe = 1;             // sACN 1..63999, Art-Net Port-Address 0..32767
        QString destination;          // "multicast" (sACN), "broadcast" (Art-Net) or an IPv4 address
        int priority = sacn::kDefaultPriority; // sACN only
        bool enabled = true;
        bool operator==(const Output &o) const
        {
            return protocol == o.protocol && universe == o.universe && destination == o.destination
                   && priority == o.priority && enabled == o.enabled;
        }
    };

    struct Input
    {
        Protocol protocol = Protocol::None;
        int universe = 1;
        bool releaseAtOnce = false;   // false: the last look holds until the panel is taken back
        bool operator==(const Input &o) const
        {
            return protocol == o.protocol && universe == o.universe && releaseAtOnce == o.releaseAtOnce;
        }
    };

    static constexpr int kMaxOutputs = 32;

    QVector<Output> outputs;          // none by default
    Input input;
    QString sourceName = QStringLiteral("Glintrow Studio");
    sacn::Cid cid{};
    QString interfaceAddress = QStringLiteral("0.0.0.0");

    // Reads settings["dmxNetwork"]; unusable fields keep their defaults one by one, unusable outputs are left out.
    // `cidCreated` tells that no valid CID was stored and a new one was made (the caller writes it back).
    static DmxNetworkSettings fromSettings(const QJsonObject &settings, bool *cidCreated = nullptr);
    // Writes the fields into `object` (the stored "dmxNetwork" object), keeping keys this program does not know.
    QJsonObject toJson(QJsonObject object = QJsonObject()) const;

    static QString protocolName(Protocol protocol);
    static Protocol protocolFromName(const QString &name);
    // Check of one output: empty when usable, else why not (in English, for the log and the tests).
    static QString outputProblem(const Output &output);
    static bool validUniverse(Protocol protocol, int universe);
};

// Live figures of one output, for the dialog.
struct DmxNetworkOutputStats
{
    QString label;                    // "sACN 1 → multicast"
    double packetsPerSecond = 0;
    quint64 packets = 0;
    bool failing = false;
    bool skipped = false;             // the input's own protocol and universe: nothing is sent back
    QStringList nodes;                // Art-Net nodes that answered for this universe
};

// The sockets of sACN and Art-Net: sends the outputs at the window's output tick, listens to the input and merges
// its sources, answers ArtPoll. Protocol rules live in sacn/artnet/DmxMerger; this class only moves datagrams.
class DmxNetwork : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    static constexpr int kKeepAliveMs = 800;       // an unchanged universe still goes out this often
    static constexpr int kRepeatsBeforeSlowing = 3; // identical packets sent at full rate first
    static constexpr int kTerminatePackets = 3;
    static constexpr int kMaxArtNetNodes = 64;
    static constexpr int kNodeTimeoutMs = 3 * 3000 + 1000;

    explicit DmxNetwork(QObject *parent = nullptr);
    ~DmxNetwork() override; // sends the terminate packets of every sACN output

    // Time source in milliseconds (tests step it by hand). Default: a monotonic clock.
    void setClock(Clock clock);
    qint64 now() const { return m_clock(); }

    // Applies new settings: outputs that go away or change send their terminate packets, sockets are (re)made.
    void apply(const DmxNetworkSettings &settings);
    const DmxNetworkSettings &settings() const { return m_settings; }

    // One output tick. Takes the received look into `universe` while the input drives it (saving the program's own
    // universe when it starts, giving it back at release) and returns the 512 bytes meant for the cards and every
    // output. `sendOutputs` false: the input is followed but nothing is sent on the network.
    const quint8 *step(quint8 *universe, bool sendOutputs = true);
    // Sends the outputs now with `universe` (normally called by step()).
    void sendOutputs(const quint8 *universe);
    // Sends the terminate packets of every sACN output (program close).
    void terminateAll();

    // Black-out, as a desk's: whatever the source, the universe shown and every output carry zeros while it is on.
    // The received look is still followed (inputLook()), so the panel keeps showing what the desk sends and the
    // picture comes back as it is now when black-out ends. The program's own universe kept aside while the input
    // drives is not written: while black-out is on it counts as dark (previews only, or given back under
    // black-out: zeros), and once black-out is off it holds what the panel's own black-out leaves, its own
    // channels (setOwnChannels()) over zeros, or all of it untouched when no own channels were given.
    void setBlackout(bool on);
    bool blackout() const { return m_blackout; }
    // The channels the program's panel sets in its own universe: `values` from byte `first` on. They are what a
    // black-out keeps of the own universe, as the panel's sliders keep them; the rest of it stays dark afterwards
    // (the panel's black-out clears all of its universe and gives back only its channels). Values outside the
    // universe are left out; an empty `values` keeps the whole own universe through a black-out.
    void setOwnChannels(int first, const QByteArray &values);

    // The input.
    bool inputDriving() const { return m_driving; }
    bool inputHolding() const { return m_driving && m_merger.holding(); }
    QString inputSourceName() const { return m_merger.leadingSourceName(); }
    // What the sources send (previews too), before black-out: what the panel shows while the input drives.
    const DmxMerger::Look &inputLook() const { return m_merger.look(); }
    const DmxMerger &merger() const { return m_merger; }
    // The operator takes the panel back: false while a source still sends.
    bool takeBack();
    // The program's own universe while the input drives: as it was when the input took over, under the black-out
    // rule above (what the panel gives back, and what the cards get while only previews send).
    std::array<quint8, 512> panelUniverse() const;
    bool inputBound() const;
    quint64 ignoredDatagrams() const { return m_ignoredDatagrams; }

    QVector<DmxNetworkOutputStats> outputStats() const;

    // Test hooks: handle one received datagram as if it came from `sender`:`port`.
    void receiveDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 port, bool artNetSocket);

signals:
    // The input started or stopped driving, or its leading source changed.
    void inputStateChanged();
    // A send failed for the first time since it last worked: which output ("sACN 1 -> 10.0.0.5") and why.
    void sendFailed(const QString &output, const QString &error);

private:
    struct OutputState
    {
        DmxNetworkSettings::Output config;
        quint8 sequence = 0;
        QByteArray lastData;
        int repeats = 0;
        qint64 lastSendMs = -1;
        bool failing = false;
        quint64 packets = 0;
        qint64 rateStartMs = 0;
        quint64 rateCount = 0;
        double packetsPerSecond = 0;
        bool skipped = false;
    };
    struct Node
    {
        QHostAddress address;
        QVector<int> portAddresses;
        QString name;
        qint64 lastSeenMs = 0;
    };

    void rebuildSockets();
    void closeSockets();
    void readSacn();
    void readArtNet();
    void sendOutput(OutputState &output, const QByteArray &data, qint64 now);
    void sendSacn(OutputState &output, const QByteArray &data, quint8 options);
    bool send(QUdpSocket *socket, OutputState *output, const QByteArray &datagram, const QHostAddress &to,
              quint16 port);
    void sendTerminate(OutputState &output);
    void sendDiscovery();
    void sendPoll();
    void answerPoll(const QHostAddress &to);
    QHostAddress broadcastAddress() const;
    QHostAddress interfaceAddress() const;
    bool isInputUniverse(const DmxNetworkSettings::Output &output) const;
    void fillOwnUniverse(quint8 *to) const;
    QList<QHostAddress> artNetTargets(const OutputState &output) const;

    DmxNetworkSettings m_settings;
    Clock m_clock;
    QVector<OutputState> m_outputs;
    QUdpSocket *m_sacnSender = nullptr;
    QUdpSocket *m_sacnReceiver = nullptr;
    QUdpSocket *m_artnet = nullptr;
    bool m_artnetBound = false;
    DmxMerger m_merger;
    bool m_driving = false;
    bool m_blackout = false;
    QString m_lastLeader;
    std::array<quint8, 512> m_panelUniverse{};   // the window's universe when the input took over, never darkened
    std::array<quint8, 512> m_ownLevels{};       // the own universe as the cards get it while only previews send
    bool m_ownDarkened = false;                  // a black-out was on since the input took over
    int m_ownFirst = 0;
    QByteArray m_ownChannels;
    QVector<Node> m_nodes;
    qint64 m_lastDiscoveryMs = -1;
    qint64 m_lastPollMs = -1;
    quint64 m_ignoredDatagrams = 0;
};
