/*
 * Emulates an FTDI-style serial port over a TCP connection to a virtual DMX line, turning breaks
 * and writes into framed messages. Incoming bytes go from the socket to m_incoming, where whole
 * messages are split off, and received line bytes then wait in m_rx until a read takes them.
 * Counts of writes and of the line's IDLE answers tell a read when nothing more is due. A port
 * must be opened before it carries traffic, and closing it discards the socket and both buffers.
 */
#include "virtuallineport.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <algorithm>
#include <cstring>

namespace virtualline {

QByteArray encodeMessage(unsigned char type, const QByteArray &payload)
{
    // A longer payload is cut to 65535 bytes, so the length field and the bytes that follow agree.
    const int length = std::min(payload.size(), kMaxPayload);
    QByteArray message;
    message.reserve(3 + length);
    message.append(char(type));
    // Low byte first: a length of 513 (0x0201) goes out as 0x01, 0x02, and takeMessage rebuilds it
    // as 1 | (2 << 8).
    message.append(char(length & 0xFF));
    message.append(char((length >> 8) & 0xFF));
    message.append(payload.constData(), length);
    return message;
}

bool takeMessage(QByteArray &buffer, unsigned char *type, QByteArray *payload)
{
    if (buffer.size() < 3)
        return false;
    // Read as unsigned: with a signed char, a length byte of 0x80 or more would turn negative and
    // spoil the sum.
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.constData());
    const int length = bytes[1] | (bytes[2] << 8);
    // A message still missing bytes stays in the buffer untouched, so the next call can retry once
    // more have arrived.
    if (buffer.size() < 3 + length)
        return false;
    *type = bytes[0];
    *payload = buffer.mid(3, length);
    buffer.remove(0, 3 + length);
    return true;
}

void receiveMessages(QByteArray &incoming, QByteArray &rx, int rxCapacity, quint64 writes, quint64 &idles,
                     QString *busyReason)
{
    unsigned char type = 0;
    QByteArray payload;
    while (takeMessage(incoming, &type, &payload)) {
        if (type == Rx) {
            // With 65530 bytes queued and a capacity of 65536, a 10-byte payload keeps its first 6
            // bytes and loses 4.
            const int room = rxCapacity - int(rx.size());
            if (room > 0)
                rx.append(payload.constData(), std::min(room, int(payload.size())));
        } else if (type == Idle && idles < writes) {
            ++idles;
        } else if (type == Busy && busyReason) {
            *busyReason = QString::fromUtf8(payload).left(kMaxBusyReason).simplified();
            if (busyReason->isEmpty())
                *busyReason = QStringLiteral("line in use");
        }
    }
}

} // namespace virtualline

VirtualLinePort::VirtualLinePort(const QHostAddress &host, quint16 port, QObject *parent)
    : FtdiPort(parent), m_host(host), m_port(port)
{
}

VirtualLinePort::~VirtualLinePort()
{
    close();
}

QString VirtualLinePort::description() const
{
    return QStringLiteral("virtual DMX line %1:%2").arg(m_host.toString()).arg(m_port);
}

bool VirtualLinePort::connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool VirtualLinePort::connectLine()
{
    if (connected())
        return true;
    if (!m_socket || m_socket->state() == QAbstractSocket::UnconnectedState) {
        delete m_socket;
        m_socket = new QTcpSocket(this);
        m_socket->setReadBufferSize(kSocketBufferSize);
        connect(m_socket, &QTcpSocket::readyRead, this, &VirtualLinePort::drain);
        // Buffers, counts and refusal text belong to one connection; a leftover partial message or
        // unanswered write would upset the new stream.
        m_incoming.clear();
        m_rx.clear();
        m_busyReason.clear();
        m_bytesFromLine = 0;
        m_writes = m_idles = 0;
        m_socket->connectToHost(m_host, m_port);
    }
    // The GUI thread waits only briefly: a line that neither accepts nor refuses keeps its attempt pending, and
    // the next open retry looks at it again instead of freezing the window for a whole connect timeout.
    if (!m_socket->waitForConnected(kConnectWaitMs)) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            delete m_socket;
            m_socket = nullptr;
        }
        return false;
    }
    // Small messages must not wait for delayed ACKs: every exchange is a BREAK, a DATA and an answer.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

int VirtualLinePort::deviceCount(unsigned *count)
{
    if (!count)
        return FtInvalidHandle;
    // The interface is "present" when the line accepts a connection; an open port keeps its connection.
    if (m_open) {
        if (pump(0)) {
            *count = 1;
            return FtOk;
        }
        // close() also drops the dead socket, so connectLine() below starts a new one.
        close(); // the line went away under an open port: look for it afresh
    }
    *count = connectLine() ? 1 : 0;
    return FtOk;
}

int VirtualLinePort::open(int index)
{
    if (m_open)
        close();
    if (index != 0)
        return FtDeviceNotFound;
    // A connection made by deviceCount() is reused here, so counting and then opening connects
    // only once.
    if (!connectLine())
        return FtDeviceNotFound;
    m_open = true;
    return FtOk;
}

int VirtualLinePort::close()
{
    m_open = false;
    if (m_socket) {
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    // m_busyReason is left alone, so the refusal can still be read after closing; the next new
    // connection clears it.
    m_incoming.clear();
    m_rx.clear();
    return FtOk;
}

bool VirtualLinePort::isOpen() const
{
    return m_open;
}

bool VirtualLinePort::pump(int waitMs)
{
    if (!m_socket)
        return false;
    if (m_socket->bytesAvailable() == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->waitForReadyRead(waitMs);
    // Runs even when the connection has ended, so bytes that arrived before the close are still
    // collected.
    takeFromSocket();
    return connected();
}

void VirtualLinePort::takeFromSocket()
{
    // Needs a socket; pump() and drain() check for one first. An incomplete message at the end
    // stays in m_incoming for the next call.
    const QByteArray bytes = m_socket->readAll();
    m_bytesFromLine += bytes.size();
    m_incoming.append(bytes);
    virtualline::receiveMessages(m_incoming, m_rx, kReceiveBufferSize, m_writes, m_idles, &m_busyReason);
}

void VirtualLinePort::drain()
{
    if (!m_socket || m_socket->bytesAvailable() == 0)
        return;
    takeFromSocket();
}

bool VirtualLinePort::checkLineFree()
{
    if (!m_open)
        return false;
    // write() rejects a null pointer, so even an empty write needs a real address.
    static const unsigned char nothing = 0;
    int written = 0;
    // A failed write ends the check only when no BUSY has been seen; both cases finally give
    // false.
    if (write(&nothing, 0, &written) != FtOk && !lineInUse())
        return false;
    unsigned char byte = 0;
    int got = 0;
    read(&byte, 1, &got); // returns at the line's IDLE, or when it closed after BUSY
    pump(0);
    return !lineInUse() && connected();
}

qint64 VirtualLinePort::heldBytes() const
{
    return m_rx.size() + m_incoming.size() + (m_socket ? m_socket->bytesAvailable() : 0);
}

int VirtualLinePort::sendMessage(unsigned char type, const QByteArray &payload)
{
    if (!m_open)
        return FtInvalidHandle;
    // Polling first notices a line that went away, so the write fails like one to an unplugged widget.
    if (!pump(0))
        return FtIoError;
    const QByteArray message = virtualline::encodeMessage(type, payload);
    if (m_socket->write(message) != message.size())
        return FtIoError;
    // The wait also returns false when nothing is left to send, so only bytes still queued count
    // as a failure.
    if (!m_socket->waitForBytesWritten(std::max(m_writeTimeoutMs, 1)) && m_socket->bytesToWrite() > 0)
        return FtIoError;
    return connected() ? FtOk : FtIoError;
}

int VirtualLinePort::reset()
{
    if (!m_open)
        return FtInvalidHandle;
    return pump(0) ? FtOk : FtIoError;
}

int VirtualLinePort::setDivisor(int)
{
    // The line has no such settings: this call and the next three ignore their arguments and
    // report only whether the port is open.
    return m_open ? FtOk : FtInvalidHandle;
}

int VirtualLinePort::setDataCharacteristics(int, int, int)
{
    return m_open ? FtOk : FtInvalidHandle;
}

int VirtualLinePort::setFlowControl(int, int, int)
{
    return m_open ? FtOk : FtInvalidHandle;
}

int VirtualLinePort::clrRts()
{
    return m_open ? FtOk : FtInvalidHandle;
}

int VirtualLinePort::purge(int mask)
{
    if (!m_open)
        return FtInvalidHandle;
    // Bytes that have already arrived are taken in first, so the purge covers them too.
    if (!pump(0))
        return FtIoError;
    if (mask & FtPurgeRx)
        m_rx.clear();
    return FtOk;
}

int VirtualLinePort::setTimeouts(int readTimeoutMs, int writeTimeoutMs)
{
    if (!m_open)
        return FtInvalidHandle;
    m_readTimeoutMs = std::max(readTimeoutMs, 0);
    m_writeTimeoutMs = std::max(writeTimeoutMs, 0);
    return FtOk;
}

int VirtualLinePort::setBreakOn()
{
    return sendMessage(virtualline::Break);
}

int VirtualLinePort::setBreakOff()
{
    // The BREAK message already stands for break plus mark-after-break.
    if (!m_open)
        return FtInvalidHandle;
    return connected() ? FtOk : FtIoError;
}

int VirtualLinePort::write(const unsigned char *data, int length, int *written)
{
    if (written)
        *written = 0;
    // An oversized write is refused here, before encodeMessage() could shorten it unnoticed; a
    // length of zero is allowed.
    if (!data || length < 0 || length > virtualline::kMaxPayload)
        return FtInvalidHandle;
    const int status =
        sendMessage(virtualline::Data, QByteArray(reinterpret_cast<const char *>(data), length));
    if (status != FtOk)
        return status;
    ++m_writes;
    if (written)
        *written = length;
    return FtOk;
}

int VirtualLinePort::read(unsigned char *data, int length, int *received)
{
    if (received)
        *received = 0;
    if (!m_open)
        return FtInvalidHandle;
    if (!data || length < 0)
        return FtInvalidHandle;
    int got = 0;
    // The larger value wins: the default 100 ms setting still gives a wait of up to 2000 ms.
    QDeadlineTimer deadline(std::max(m_readTimeoutMs, kMinimumReadTimeoutMs));
    for (;;) {
        const bool alive = pump(0);
        const int take = std::min(length - got, int(m_rx.size()));
        if (take > 0) {
            std::memcpy(data + got, m_rx.constData(), size_t(take));
            m_rx.remove(0, take);
            got += take;
        }
        if (received)
            *received = got;
        if (got == length)
            return FtOk;
        // Before any write both counts are 0, so a read with nothing queued returns at once with
        // zero bytes.
        if (m_idles >= m_writes && m_rx.isEmpty())
            return FtOk; // the line is quiet: return what we have
        // Checked after copying, so bytes received before a disconnect are delivered as success
        // and only an empty result is an error.
        if (!alive)
            return got > 0 ? FtOk : FtIoError;
        const qint64 left = deadline.remainingTime();
        // A timeout also returns FtOk, so callers must look at the received count to spot a short
        // read.
        if (left <= 0)
            return FtOk;
        // Waits in slices of at most 50 ms, after which the loop checks the queue, the counts and
        // the connection again.
        m_socket->waitForReadyRead(int(std::min<qint64>(left, 50)));
    }
}
