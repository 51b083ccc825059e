#pragma once

#include "ftdiport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

class QTcpSocket;

// Framing of the virtual DMX line (TCP on loopback). One message = type (1 byte), payload length (2 bytes
// little-endian), payload.
namespace virtualline {
enum MessageType : unsigned char {
    Break = 0x01, // port to line: break and mark-after-break, no payload
    Data = 0x02,  // port to line: the bytes of one write
    Rx = 0x10,    // line to port: bytes the interface receives
    Idle = 0x11,  // line to port: the line went quiet after a write
    Busy = 0x12,  // line to port: the line serves another program; the payload says so (UTF-8); it then closes
};
QByteArray encodeMessage(unsigned char type, const QByteArray &payload = QByteArray());
// Takes the first complete message off `buffer`. Returns false when the buffer holds no complete message.
bool takeMessage(QByteArray &buffer, unsigned char *type, QByteArray *payload);
constexpr int kMaxPayload = 0xFFFF;
// The port's side: takes every complete message off `incoming`. RX bytes join `rx` up to `rxCapacity` bytes (the
// excess is lost, as in a widget's full receive buffer); an IDLE counts in `idles` only while it answers a write
// (`idles` < `writes`); other types are skipped, their length keeping the stream in step.
// A BUSY message puts its text in `busyReason` (when given; at most 200 characters are kept).
void receiveMessages(QByteArray &incoming, QByteArray &rx, int rxCapacity, quint64 writes, quint64 &idles,
                     QString *busyReason = nullptr);
constexpr int kMaxBusyReason = 200;
} // namespace virtualline

// Port backend talking to a virtual DMX line. The line answers every DATA message with IDLE (after the
// RX bytes of any reply), so a read returns as soon as the answer to the last write is complete. Counting
// writes and IDLE messages keeps a late IDLE of an earlier write from cutting a later read short; an IDLE
// that answers no write is ignored for the same reason.
class VirtualLinePort : public FtdiPort
{
    Q_OBJECT
public:
    VirtualLinePort(const QHostAddress &host, quint16 port, QObject *parent = nullptr);
    ~VirtualLinePort() override;

    int deviceCount(unsigned *count) override;
    int open(int index) override;
    int close() override;
    bool isOpen() const override;
    int reset() override;
    int setDivisor(int divisor) override;
    int setDataCharacteristics(int wordLength, int stopBits, int parity) override;
    int setFlowControl(int flowControl, int xon, int xoff) override;
    int clrRts() override;
    int purge(int mask) override;
    int setTimeouts(int readTimeoutMs, int writeTimeoutMs) override;
    int setBreakOn() override;
    int setBreakOff() override;
    int write(const unsigned char *data, int length, int *written) override;
    int read(unsigned char *data, int length, int *received) override;
    QString description() const override;

    // Longest the GUI thread waits for the line to accept a connection in one open attempt.
    static constexpr int kConnectWaitMs = 50;
    // The line always ends an answer with IDLE, so the read timeout only bounds a stuck line. On a loaded
    // machine a line process may be slower than a real widget's 100 ms; reads wait at least this long.
    static constexpr int kMinimumReadTimeoutMs = 2000;
    // Bytes the port keeps for reads, like a widget's receive buffer: a line that sends more than that
    // between two purges loses the excess instead of growing memory without end.
    static constexpr int kReceiveBufferSize = 65536;
    // Received bytes waiting for a read (what has been taken off the connection so far).
    int queuedBytes() const { return int(m_rx.size()); }
    // Everything the port holds from the line: read bytes, framed bytes not yet parsed and what the socket
    // buffered. The port drains the connection whenever bytes arrive, read or not (a line may send bytes nobody
    // asked for while the card page shows), so this stays bounded.
    qint64 heldBytes() const;
    // Bytes taken off the connection since it opened (framing included), for diagnostics.
    qint64 bytesFromLine() const { return m_bytesFromLine; }
    // The socket buffers at most this much before the port takes it (a second bound, when the event loop
    // did not run).
    static constexpr int kSocketBufferSize = 256 * 1024;
    // The line refused this port because another program holds it (set once its BUSY message arrived).
    bool lineInUse() const { return !m_busyReason.isEmpty(); }
    QString busyReason() const { return m_busyReason; }
    // One empty exchange: the line answers it at once, or refuses with BUSY when another program holds it.
    // False when the line refused (or went away); for the command-line tool, which should say so at once.
    bool checkLineFree();

private:
    bool connectLine();
    bool connected() const;
    // Moves whatever the socket holds into the receive buffer; false when the connection is gone.
    bool pump(int waitMs);
    // Takes what the socket holds without waiting (its readyRead).
    void drain();
    void takeFromSocket();
    int sendMessage(unsigned char type, const QByteArray &payload = QByteArray());

    QHostAddress m_host;
    quint16 m_port;
    QTcpSocket *m_socket = nullptr;
    bool m_open = false;
    QByteArray m_incoming; // raw framed bytes not yet parsed
    QByteArray m_rx;       // received line bytes not yet read
    quint64 m_writes = 0;
    quint64 m_idles = 0;
    QString m_busyReason;
    qint64 m_bytesFromLine = 0;
    int m_readTimeoutMs = 100;
    int m_writeTimeoutMs = 50;
};
