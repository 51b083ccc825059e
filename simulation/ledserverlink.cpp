/*
 * Keeps a TCP connection open to an OPC LED server and sends it pixel frames. Setting the address
 * starts a connection attempt; whenever the socket falls back to unconnected, a single-shot timer
 * is armed whose timeout starts the next attempt. Frames are sent only while connected and are
 * dropped, not stored, at other times, so callers can keep sending regardless of the link state.
 */
#include "ledserverlink.h"

#include <QDebug>
#include <QTcpSocket>

#include <algorithm>

ledServerLink::ledServerLink(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
{
    m_reconnect.setSingleShot(true);
    m_reconnect.setInterval(kDefaultReconnectMs);
    connect(&m_reconnect, &QTimer::timeout, this, &ledServerLink::connectNow);
    // A refused connection, a failed lookup and a server that goes away all end with the socket back in
    // UnconnectedState: each leads to the next attempt.
    connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            scheduleReconnect();
    });
    // OPC servers do not talk back; whatever arrives is dropped so it cannot pile up.
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { m_socket->readAll(); });
}

ledServerLink::~ledServerLink()
{
    m_reconnect.stop();
    // Abort moves the socket to UnconnectedState; with the handlers still attached, that would arm
    // the timer again during destruction.
    m_socket->disconnect(this);
    m_socket->abort();
}

// Splits "host", "host:port", "[v6]" or "[v6]:port". For "[::1]:7000", close is 4, so the host is
// "::1" and the rest ":7000"; "::1" alone is taken whole with the default port. The outputs get
// the defaults first and are overwritten only once everything has parsed, so a false return still
// leaves a usable target.
bool ledServerLink::parseServer(const QString &hostPort, QString &host, quint16 &port)
{
    host = QStringLiteral("127.0.0.1");
    port = kDefaultPort;
    const QString text = hostPort.trimmed();
    if (text.isEmpty())
        return false;
    QString h = text;
    QString p;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        h = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            p = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        const int colon = text.indexOf(QLatin1Char(':'));
        h = text.left(colon);
        p = text.mid(colon + 1);
    }   // more than one colon: a bare IPv6 address without port
    if (h.isEmpty())
        return false;
    quint16 parsedPort = kDefaultPort;
    if (!p.isEmpty()) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v == 0 || v > 65535)
            return false;
        parsedPort = quint16(v);
    }
    host = h;
    port = parsedPort;
    return true;
}

void ledServerLink::setServer(const QString &hostPort)
{
    // Blank text selects the defaults silently; only non-blank text that fails to parse is
    // reported.
    if (!parseServer(hostPort, m_host, m_port) && !hostPort.trimmed().isEmpty())
        qWarning() << "ledServer: unusable address" << hostPort << "- using" << m_host << m_port;
    connectNow();
}

void ledServerLink::setReconnectInterval(int ms)
{
    m_reconnect.setInterval(std::max(1, ms));
}

void ledServerLink::connectNow()
{
    m_reconnect.stop();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // Retargeting: drop the old connection quietly, then start over.
        const QSignalBlocker blocker(m_socket);
        // Unblocked, the state change would arm the timer, and its timeout would abort the attempt
        // started below.
        m_socket->abort();
    }
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void ledServerLink::scheduleReconnect()
{
    // Restarting a running timer would push the pending attempt back.
    if (!m_reconnect.isActive())
        m_reconnect.start();
}

bool ledServerLink::isOpen() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

QByteArray ledServerLink::opcMessage(const uint8_t *rgb, int pixels)
{
    pixels = std::clamp(pixels, 0, kMaxPixels);
    const int n = pixels * 3;
    QByteArray message(4 + n, Qt::Uninitialized);
    message[0] = 0;                         // channel 0: every strip of the server
    message[1] = 0;                         // command 0: set pixel colours
    // 300 pixels make 900 bytes, 0x0384, sent as 0x03 then 0x84.
    message[2] = char((n >> 8) & 0xFF);     // data length, high byte first
    message[3] = char(n & 0xFF);
    if (n > 0)
        std::copy(rgb, rgb + n, message.data() + 4);
    return message;
}

qint64 ledServerLink::sendFrame(const uint8_t *rgb, int pixels)
{
    if (!isOpen() || rgb == nullptr)
        return 0;
    // When the server reads too slowly, whole frames are skipped, so the backlog stays bounded and
    // no message is cut.
    if (m_socket->bytesToWrite() > kMaxPending)
        return 0;
    if (pixels > kMaxPixels && !m_warnedTruncation) {
        m_warnedTruncation = true;
        qDebug().noquote() << QStringLiteral("ledServer: %1 LEDs, only the first %2 fit an OPC message")
                                  .arg(pixels).arg(kMaxPixels);
    }
    const QByteArray message = opcMessage(rgb, pixels);
    // The count includes the 4 header bytes; -1 means the write failed.
    return m_socket->write(message);
}
