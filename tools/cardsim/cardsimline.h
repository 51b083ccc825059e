#pragma once

#include <QHostAddress>
#include <QObject>

class CardSimBus;
class QTcpServer;
class QTcpSocket;
class QThread;

// The virtual DMX line: a TCP server on loopback speaking the framing of the virtual-line port (see
// comm/virtuallineport.h). Packets (BREAK then DATA) go to the bus; its answer comes back as RX, and every
// DATA message is followed by IDLE. One interface is connected at a time; a new connection replaces the old.
class CardSimLineServer : public QObject
{
    Q_OBJECT
public:
    explicit CardSimLineServer(CardSimBus *bus, QObject *parent = nullptr);
    ~CardSimLineServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_port; }
    QHostAddress address() const { return m_address; }

public slots:
    // The line goes away: the interface is disconnected and new connections are refused.
    void dropLine();
    // The line comes back on the same address and port.
    bool restoreLine();

private:
    void onNewConnection();
    void onReadyRead();

    CardSimBus *m_bus;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    QByteArray m_incoming;
    QHostAddress m_address;
    quint16 m_port = 0;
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

private:
    CardSimBus *m_bus;
    QThread *m_thread = nullptr;
    CardSimLineServer *m_server = nullptr;
    quint16 m_port = 0;
};
