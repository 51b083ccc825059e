#pragma once

#include <QHostAddress>
#include <QObject>

#include <atomic>

class CardSimBus;
class QTcpServer;
class QTcpSocket;
class QThread;

// The line's side of the framing: takes the next complete message off `incoming` and sets `*out` to what the line
// sends back for it: for DATA the bus's answer as RX (when it has one), then IDLE; nothing for BREAK (it only marks
// the start of the next packet) or unknown types. False when `incoming` holds no complete message.
bool takeLineMessage(CardSimBus &bus, QByteArray &incoming, QByteArray *out);

// The virtual DMX line: a TCP server on loopback speaking the framing of the virtual-line port (see
// comm/virtuallineport.h). Packets (BREAK then DATA) go to the bus; its answer comes back as RX, and every
// DATA message is followed by IDLE. One interface is connected at a time: while it is connected, a second one
// gets a BUSY message saying the line is in use and is closed (a connection whose program went away no longer
// counts).
class CardSimLineServer : public QObject
{
    Q_OBJECT
public:
    explicit CardSimLineServer(CardSimBus *bus, QObject *parent = nullptr);
    ~CardSimLineServer() override;

    // An interface that sends requests but never reads would make the answers pile up here without end; past
    // this many unsent bytes it is disconnected.
    static constexpr qint64 kMaxPendingBytes = 1 << 20;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_address; }
    void setMaxPendingBytes(qint64 bytes) { m_maxPending = bytes; }
    int droppedClients() const { return m_dropped; } // interfaces disconnected for not reading
    int refusedClients() const { return m_refusedClients; } // newcomers refused while the line was held

public slots:
    // The line goes away: the interface is disconnected and new connections are refused.
    void dropLine();
    // The line comes back on the same address and port.
    bool restoreLine();

private:
    void onNewConnection();
    void onReadyRead();
    static bool clientAlive(QTcpSocket *client);

    CardSimBus *m_bus;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    QByteArray m_incoming;
    QHostAddress m_address;
    quint16 m_port = 0;
    qint64 m_maxPending = kMaxPendingBytes;
    std::atomic<int> m_dropped{0};
    std::atomic<int> m_refusedClients{0};
};

// Runs a line server in its own thread, so a blocking client in the calling thread can talk to it.
class CardSimThread
{
public:
    explicit CardSimThread(CardSimBus *bus);
    ~CardSimThread();
    CardSimThread(const CardSimThread &) = delete;
    CardSimThread &operator=(const CardSimThread &) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). Blocks until listening.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    void dropLine();
    bool restoreLine();
    void stop();
    CardSimLineServer *server() const { return m_server; } // lives in the worker thread

private:
    CardSimBus *m_bus;
    QThread *m_thread = nullptr;
    CardSimLineServer *m_server = nullptr;
    quint16 m_port = 0;
};

class CardSimBus;
class QSocketNotifier;

// Run-time control of the program's cards, one command per line (the --control option reads them from standard
// input): "silence UID" (the card leaves the line), "answer UID" (it comes back), "remove UID". Each command is
// answered by one line, "ok ..." or "error: ...".
class CardSimControl : public QObject
{
    Q_OBJECT
public:
    explicit CardSimControl(CardSimBus *bus, QObject *parent = nullptr);

    QString execute(const QString &command);
    // Reads commands from standard input as they arrive and prints the answers on standard output.
    void attachStdin();

private:
    void readStdin();

    CardSimBus *m_bus;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
};
