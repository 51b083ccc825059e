#pragma once

// The simulation's stream to an LED server: one Open Pixel Control message per frame over TCP
// (channel 0, command 0 "set pixel colours", 16-bit big-endian length, then R G B per pixel).
// The link keeps trying: when the server is not up yet or goes away, it reconnects on its own.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class QTcpSocket;

class ledServerLink : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kDefaultPort = 7890;
    static constexpr int kDefaultReconnectMs = 2000;
    static constexpr int kMaxPixels = 65535 / 3;   // 21845: the most the 16-bit length can carry
    // A server that reads slower than we send must not make the send buffer grow without bound: frames are
    // skipped while more than this many bytes wait.
    static constexpr qint64 kMaxPending = 4 * (4 + 65535);

    explicit ledServerLink(QObject *parent = nullptr);
    ~ledServerLink() override;

    // "HOST[:PORT]" (IPv6 hosts as "[addr]:PORT"); an empty text or a bad port gives the defaults. (Re)connects.
    void setServer(const QString &hostPort);
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    void setReconnectInterval(int ms);
    int reconnectInterval() const { return m_reconnect.interval(); }

    bool isOpen() const;
    // Sends one frame of `pixels` LEDs (3 bytes each) if the link is open. Returns the bytes queued (header
    // included), 0 when nothing was sent. Layouts above kMaxPixels send their first kMaxPixels LEDs.
    qint64 sendFrame(const uint8_t *rgb, int pixels);

    // The message for `pixels` LEDs of `rgb`, as sent.
    static QByteArray opcMessage(const uint8_t *rgb, int pixels);
    // Splits "HOST[:PORT]"; false (and the defaults) for an unusable text.
    static bool parseServer(const QString &hostPort, QString &host, quint16 &port);

private:
    void connectNow();
    void scheduleReconnect();

    QTcpSocket *m_socket = nullptr;
    QTimer m_reconnect;
    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = kDefaultPort;
    bool m_warnedTruncation = false;
};
