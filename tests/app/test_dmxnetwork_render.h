// What the simulation streams to an Open Pixel Control server, and what glintrow-render draws for the same 16
// channels: shared by the DMX-over-network tests that check a received universe end to end.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVector>
#include <QtTest>

#include <memory>

namespace dmxnettest {

// The pixels of frames 0..frames-1 as glintrow-render computes them from an engine reset: `channels` from frame 0,
// then each change of `at` (frame, 16 values) from its frame on, the engine clock at clock0 + 3 per frame (a 30 ms
// simulation frame). One byte array per frame, R G B per LED, lines one after another. Empty on failure, with the
// reason in `error`.
inline QList<QByteArray> renderFrames(const QVector<int> &channels, int lines, int leds, int frames, quint32 clock0,
                                      const QList<QPair<int, QVector<int>>> &at, QString *error)
{
    auto join = [](const QVector<int> &values) {
        QStringList parts;
        for (int v : values)
            parts << QString::number(v);
        return parts.join(QLatin1Char(','));
    };
    QStringList args{"--lines", QString::number(lines), "--leds", QString::number(leds), "--mode", "master",
                     "--channels", join(channels), "--frames", QString::number(frames), "--tick", "3",
                     "--clock0", QString::number(clock0), "--print", "all"};
    for (const auto &change : at)
        args << "--at" << QStringLiteral("%1:%2").arg(change.first).arg(join(change.second));
    QProcess render;
    render.start(QStringLiteral(GLINTROW_BIN_DIR "/glintrow-render"), args);
    if (!render.waitForFinished(30000) || render.exitStatus() != QProcess::NormalExit || render.exitCode() != 0) {
        *error = QStringLiteral("glintrow-render failed: ") + QString::fromLocal8Bit(render.readAllStandardError());
        return {};
    }
    QList<QByteArray> out;
    for (int f = 0; f < frames; ++f)
        out.append(QByteArray());
    static const QRegularExpression row(QStringLiteral("^frame (\\d+) line (\\d+):(.*)$"));
    for (const QByteArray &line : render.readAllStandardOutput().split('\n')) {
        const QRegularExpressionMatch m = row.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        const int f = m.captured(1).toInt();
        if (f < 0 || f >= frames)
            continue;
        out[f] += QByteArray::fromHex(m.captured(3).remove(QLatin1Char(' ')).toLatin1());
    }
    for (const QByteArray &frame : out) {
        if (frame.size() != 3 * lines * leds) {
            *error = QStringLiteral("glintrow-render printed %1 bytes for a frame").arg(frame.size());
            return {};
        }
    }
    return out;
}

// An Open Pixel Control server on 127.0.0.1: the simulation's LED server link connects to it.
class OpcServer
{
public:
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    bool accept(int timeoutMs = 5000)
    {
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(timeoutMs))
            return false;
        m_peer.reset(m_server.nextPendingConnection());
        return m_peer != nullptr;
    }
    // The pixel bytes of the next `count` messages (channel 0, command 0); fewer when they do not come.
    QList<QByteArray> take(int count, int timeoutMs = 5000)
    {
        QList<QByteArray> frames;
        QElapsedTimer clock;
        clock.start();
        // The event loop runs meanwhile: the sending side is a socket of this thread that writes from it.
        while (m_peer && frames.size() < count && clock.elapsed() < timeoutMs) {
            const QByteArray header = m_peer->peek(4);
            const int length = header.size() < 4 ? 0 : (quint8(header[2]) << 8) | quint8(header[3]);
            if (header.size() < 4 || m_peer->bytesAvailable() < 4 + length) {
                QTest::qWait(5);
                continue;
            }
            if (header[0] != 0 || header[1] != 0)
                return frames; // not a set-pixel-colours message on channel 0: the caller's count tells
            m_peer->read(4);
            frames.append(m_peer->read(length));
        }
        return frames;
    }
    qint64 pending() const { return m_peer ? m_peer->bytesAvailable() : 0; }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
};

} // namespace dmxnettest
