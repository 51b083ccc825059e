#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QStringList>

class QThread;
class QTimer;

#include <functional>

// Frames of the serial card, both directions: 0x02 "QZR", payload length (16-bit little-endian, payload only),
// command, 0, payload.
namespace serialframe {

constexpr int kHeaderSize = 8;
constexpr int kMaxPayload = 0xFFFF;       // what the length field can say
constexpr int kMaxFrameSize = 64 * 1024;  // larger announced frames are taken as line noise
// The largest answer the serial card sends (its configuration text fills at most a 1036-byte area; the version
// and the acknowledgement are short): a longer announced payload on the tool's side is line noise.
constexpr int kMaxCardPayload = 4096;
// A frame whose bytes stop coming for this long is abandoned: the card sends a frame in one go.
constexpr int kPartialFrameTimeoutMs = 200;

enum Command : quint8 {
    Probe = 0,
    Dmx = 1,
    ReadConfig = 2,
    ConfigData = 3,   // card -> tool
    WriteConfig = 4,
    AckWriteConfig = 5, // card -> tool
    WriteList = 6,
    Update = 7,
    LineTest = 8,
    Version = 9,
};

// The whole frame; empty when the payload does not fit the 16-bit length field.
QByteArray build(int command, const QByteArray &payload = QByteArray());
// Line test payload: line (8 bits), size (16 bits), then each entry as 16 bits, all little-endian.
QByteArray lineTestPayload(int line, int size, const QList<int> &sizes);

struct Frame
{
    int command = 0;
    QByteArray payload;
};

// Gathers the bytes of one direction into frames. A frame is complete once its header and the payload its
// length field announces have arrived; bytes before a header are skipped; a frame announcing more than
// kMaxFrameSize bytes drops what was gathered rather than growing the buffer.
class Assembler
{
public:
    // Appends the bytes just read and returns every frame they complete, in order.
    QList<Frame> feed(const QByteArray &bytes);
    // The same, with the time of arrival (ms): a partial frame that waited kPartialFrameTimeoutMs or longer for
    // these bytes is dropped first, so the bytes start afresh.
    QList<Frame> feed(const QByteArray &bytes, qint64 nowMs);
    // Drops a partial frame whose last bytes came kPartialFrameTimeoutMs or more before `nowMs`; true if one was.
    bool expire(qint64 nowMs);
    // Announced payloads above this are noise (default kMaxPayload: every frame the length field can say).
    void setMaxPayload(int bytes) { m_maxPayload = bytes; }
    void reset();
    // The tool's link writes its reassembly debug lines; a simulated card reading the other direction does not.
    void setDebugLines(bool on) { m_debugLines = on; }

    bool collecting() const { return m_collecting; } // a header is held, its payload not yet complete
    int pendingBytes() const { return int(m_buffer.size()); }
    int skippedBytes() const { return m_skipped; }   // bytes dropped as noise since construction
    int oversizeFrames() const { return m_oversize; }
    int abandonedFrames() const { return m_abandoned; } // partial frames dropped after a silence

private:
    QByteArray m_buffer;
    qint64 m_lastBytesAt = 0;
    int m_maxPayload = kMaxPayload;
    int m_abandoned = 0;
    bool m_collecting = false;
    int m_skipped = 0;
    int m_oversize = 0;
    bool m_debugLines = false;
};

} // namespace serialframe

// A serial port as the system lists it, reduced to what the card search needs.
struct SerialPortCandidate
{
    QString systemLocation; // e.g. /dev/ttyACM0
    bool hasIds = false;    // vendor and product ids known
    quint16 vendorId = 0;
    quint16 productId = 0;
    QString serialNumber;   // the USB serial number, when the system reports one
};

// The serial card link: finds the card's virtual serial port, checks that the card answers, carries DMX
// frames and the configuration, list, update, line test and version commands, and reassembles the card's
// answers. Everything but the port enumeration of startOpenLink runs on the GUI thread.
class usbComm : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kVendorId = 0x0483;
    static constexpr quint16 kProductId = 0x5740;
    static constexpr int kProbeTimeoutMs = 1000;
    static constexpr int kVersionPause = 10;   // DMX frames held back after the version request
    static constexpr int kLineTestPause = 200; // and after a line test
    static constexpr int kUniverseSize = 512;
    static const QByteArray kProbeAnswer;       // "qzrAmbrel"

    // Milliseconds from any fixed origin; the probe's 1000 ms are measured with it.
    using Clock = std::function<qint64()>;

    explicit usbComm(QObject *parent = nullptr);
    ~usbComm() override;

    // The "serialCard" setting: "auto" (default: ports with the card's USB ids), "none", or a device path.
    static QString serialCardSetting(const QJsonObject &settings);
    void setPortSelection(const QString &serialCard) { m_selection = serialCard; }
    QString portSelection() const { return m_selection; }
    // The ports openLink tries for a setting, in the system's order.
    static QStringList portsToTry(const QString &serialCard, const QList<SerialPortCandidate> &ports);
    static bool hasCardIds(const SerialPortCandidate &port);

    // Tries the ports of the selection in turn; true once one of them answers the probe. Blocks for the probe
    // (up to kProbeTimeoutMs per port): for the command line and tests. The window uses startOpenLink.
    bool openLink();
    // The same search without blocking: the ports are listed on a worker thread (the system's enumeration takes
    // tens of milliseconds), each probe waits for the card's answer from the event loop. Ends with linkOpened()
    // or searchFinished(false); does nothing while a search runs or the link is open.
    void startOpenLink();
    bool searching() const { return m_searching; }
    // The asynchronous probe's wait (tests shorten it); default kProbeTimeoutMs.
    void setProbeTimeoutMs(int ms) { m_probeTimeoutMs = ms; }
    void closeLink();

    bool isOpen() const { return m_open; }
    bool portOpen() const { return m_port.isOpen(); }
    QString portName() const { return m_open ? m_port.portName() : QString(); }
    QString version() const { return m_version; }
    // The key the card's configuration history is kept under while it is on the link (see serialCardKey).
    quint64 cardKey() const { return serialCardKey(m_serialNumber); }
    // The serial card has no RDM UID. Its key has the UID's form, in the manufacturer range reserved for
    // prototypes (0x7FF0), so it never meets a card of the DMX line: the low 32 bits are the CRC-32 of the USB serial
    // number the card reports (one key per card, whichever port it is on), or of the probe answer "qzrAmbrel" when
    // the port reports none (a device path given in the settings).
    static constexpr quint16 kSerialKeyManufacturer = 0x7FF0;
    static quint64 serialCardKey(const QString &usbSerialNumber);

    // DMX frames still to drop. QmlConfig holds DMX back with it while the card writes its flash.
    int dmxPause() const { return m_dmxPause; }
    void setDmxPause(int frames);

    // Each returns true when the frame was handed to the port (false when closed, paused or too large).
    bool sendDmx(const QByteArray &universe); // 512 bytes, no start code (shorter is padded with zeros)
    bool requestConfig();
    bool writeConfig(const QByteArray &data);
    bool writeList(const QByteArray &image);
    bool requestUpdate();
    bool requestVersion();
    bool lineTest(int line, int size, const QList<int> &sizes);

    // Reassembly state, for diagnostics.
    int pendingBytes() const { return m_assembler.pendingBytes(); }
    const serialframe::Assembler &assembler() const { return m_assembler; }

    void setClock(Clock clock); // an empty clock restores the monotonic one

signals:
    void configReceived(QByteArray data);
    void ackWriteConfig();
    // A frame from the card stopped half-way (silence) or announced more than the card can send: what it held
    // was dropped and the next answer is read afresh.
    void readFailed();
    // The asynchronous search: the link opened on a port that answered the probe, or no port did.
    void linkOpened();
    // The link closed (closeLink, or the port failed under a write).
    void linkClosed();
    // The card answered the version request (version()).
    void versionReceived(const QString &version);
    void searchFinished(bool opened);

public slots:
    void readData();
    // Ends a partial frame that stopped coming (the silence timer calls it; tests call it with their clock).
    void checkPartialFrame();

private:
    bool tryPort(const QString &location);
    bool openAndConfigure(const QString &location);
    void acceptPort();
    static QList<SerialPortCandidate> listPorts();
    void portsListed(const QList<SerialPortCandidate> &candidates);
    void probeNextPort();
    void probeData();
    void finishProbe();
    void cancelSearch();
    QByteArray readProbeAnswer();
    bool writeFrame(const QByteArray &frame);
    void handleFrame(const serialframe::Frame &frame);
    void dropLink();

    QSerialPort m_port;
    QString m_selection = QStringLiteral("auto");
    bool m_open = false;
    quint16 m_dmxPause = 0;
    QString m_version;
    QString m_serialNumber;            // of the port the link is open on
    QHash<QString, QString> m_serials; // port location -> USB serial number, from the last enumeration
    serialframe::Assembler m_assembler;
    Clock m_clock;
    QMetaObject::Connection m_readConnection;
    QTimer *m_partialTimer = nullptr;
    // Asynchronous search.
    bool m_searching = false;
    int m_probeTimeoutMs = kProbeTimeoutMs;
    QStringList m_portsLeft;
    QByteArray m_probeAnswer;
    QTimer *m_probeTimer = nullptr;
    QMetaObject::Connection m_probeConnection;
    QThread *m_listThread = nullptr;
};
