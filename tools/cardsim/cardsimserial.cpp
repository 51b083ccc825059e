/*
 * Plays a card on a serial port by means of a pseudo-terminal: start opens both ends and a thread
 * that reads the master end, while a tool opens the path of the other end. Incoming bytes are
 * assembled into frames, and each frame updates the card's state, may be stored, and may get an
 * answer. One mutex guards the state shared with the calling threads, and a second one guards
 * writes and the closing of the descriptors.
 */
#include "cardsimserial.h"
#include "safefile.h"

#include "usbcomm.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
// Also bounds how long an idle card thread takes to notice that it should stop.
constexpr int kPollMs = 20;
constexpr int kWriteGiveUpMs = 1000; // a tool that stopped reading must not hold the card's thread forever
} // namespace

CardSimSerial::CardSimSerial() = default;

CardSimSerial::~CardSimSerial()
{
    stop();
}

bool CardSimSerial::start(QString *error)
{
    // Calls stop so that a start that fails halfway closes whichever ends it had opened. The
    // message is built before that, while errno still belongs to the failed call.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    if (m_master >= 0)
        return true;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0)
        return fail(QStringLiteral("posix_openpt failed: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return fail(QStringLiteral("cannot unlock the pseudo-terminal"));
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return fail(QStringLiteral("ptsname failed"));
    m_path = QString::fromLocal8Bit(name);
    // The simulator keeps this end open itself. Otherwise the master would report a hang-up
    // whenever no tool has the port open.
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
        return fail(QStringLiteral("cannot open %1").arg(m_path));
    // Raw from the start: no echo of the card's answers back to the card, no line editing.
    termios tio {};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // An earlier stop leaves this flag set, so it must be cleared before the thread starts or run
    // would end at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// The thread is joined before the descriptors are closed, so run never polls a closed one.
// Callbacks run on that same thread, so they must not call this. Calling it twice is harmless.
void CardSimSerial::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    QMutexLocker lock(&m_writeMutex);
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
}

void CardSimSerial::run()
{
    // One assembler serves the whole loop, so the parts of a frame split over two reads go to the
    // same object.
    serialframe::Assembler assembler;
    char buffer[4096];
    while (!m_stop) {
        pollfd p {m_master, POLLIN, 0};
        // A timeout (0) and an interrupted call (-1) both go back to the loop condition, where the
        // stop flag is checked.
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        if (!(p.revents & POLLIN)) {
            // Hang-up or error without data: wait for the terminal to settle instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        const QList<serialframe::Frame> frames = assembler.feed(QByteArray(buffer, int(n)));
        for (const serialframe::Frame &frame : frames)
            handle(frame.command, frame.payload);
    }
}

// Works in two stages: the state changes under the lock, then files, answer and callbacks follow
// without it. store, log and lastDmxFrame take the same mutex themselves, so calling them inside
// the locked block would deadlock.
void CardSimSerial::handle(int command, const QByteArray &payload)
{
    std::function<void(const QByteArray &)> dmxCallback;
    QByteArray answer;
    QString line;
    {
        QMutexLocker lock(&m_mutex);
        m_commands.append(command);
        switch (command) {
        case serialframe::Probe:
            ++m_probes;
            answer = m_probeAnswer; // raw, not framed
            line = QStringLiteral("probe");
            break;
        case serialframe::Dmx:
            // The frame is kept with a leading zero and a fixed length of kUniverseSize + 1:
            // longer payloads are cut, and a 3-byte one becomes the zero, its 3 bytes and zeros to
            // the end. The log line stays empty, so DMX frames are not logged.
            m_lastDmx = QByteArray(1, '\0') + payload.left(usbComm::kUniverseSize);
            if (m_lastDmx.size() < usbComm::kUniverseSize + 1)
                m_lastDmx.append(QByteArray(usbComm::kUniverseSize + 1 - m_lastDmx.size(), '\0'));
            ++m_dmxFrames;
            dmxCallback = m_dmxCallback;
            break;
        case serialframe::ReadConfig:
            answer = serialframe::build(serialframe::ConfigData, m_config);
            line = QStringLiteral("read configuration (%1 bytes)").arg(m_config.size());
            break;
        case serialframe::WriteConfig:
            // What is written here is what the next read configuration returns.
            m_config = payload;
            answer = serialframe::build(serialframe::AckWriteConfig);
            line = QStringLiteral("write configuration (%1 bytes)").arg(payload.size());
            break;
        case serialframe::WriteList:
            m_lastList = payload;
            // A list is acknowledged with the same command as a configuration.
            answer = serialframe::build(serialframe::AckWriteConfig);
            line = QStringLiteral("write list (%1 bytes)").arg(payload.size());
            break;
        case serialframe::Update:
            ++m_updates;
            line = QStringLiteral("update request");
            break;
        case serialframe::LineTest:
            m_lastLineTest = payload;
            line = QStringLiteral("line test %1").arg(QString::fromLatin1(payload.toHex(' ')));
            break;
        case serialframe::Version:
            // The version text is sent with a closing zero byte.
            answer = serialframe::build(serialframe::Version, m_version + QByteArray(1, '\0'));
            line = QStringLiteral("version request");
            break;
        default:
            line = QStringLiteral("unknown command %1 (%2 bytes)").arg(command).arg(payload.size());
            break;
        }
    }
    // Stored before the answer goes out, so a tool that has seen the acknowledgement does not look
    // for the file too early.
    if (command == serialframe::WriteConfig)
        store(QStringLiteral("serial_config.json"), payload);
    else if (command == serialframe::WriteList)
        store(QStringLiteral("serial_list.bin"), payload);
    else if (command == serialframe::LineTest)
        store(QStringLiteral("serial_linetest.bin"), payload);
    // A failed write is not reported: the answer is lost and the card goes on with the next frame.
    if (!answer.isEmpty())
        writeAll(answer);
    if (dmxCallback)
        dmxCallback(lastDmxFrame());
    if (!line.isEmpty())
        log(line);
}

bool CardSimSerial::writeAll(const QByteArray &bytes)
{
    // Held for the whole message, so an answer and bytes from sendRaw on another thread cannot
    // mix.
    QMutexLocker lock(&m_writeMutex);
    if (m_master < 0)
        return false;
    qint64 done = 0;
    int waited = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // EAGAIN and EWOULDBLOCK mean the terminal's buffer is full, and EINTR that a signal came
        // in; these are retried, other errors end the write.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        // The wait is counted in rounds of 20 ms, so 50 rounds reach the limit. Progress does not
        // reset it, and part of the message may already be sent when this returns false.
        if (waited >= kWriteGiveUpMs || m_stop)
            return false;
        pollfd p {m_master, POLLOUT, 0};
        ::poll(&p, 1, kPollMs);
        waited += kPollMs;
    }
    return true;
}

bool CardSimSerial::sendRaw(const QByteArray &bytes)
{
    return writeAll(bytes);
}

void CardSimSerial::store(const QString &name, const QByteArray &bytes) const
{
    QString dir;
    {
        // The folder is copied under the lock and the file written without it, so a slow disk does
        // not hold up the other threads.
        QMutexLocker lock(&m_mutex);
        dir = m_storeDir;
    }
    if (dir.isEmpty())
        return;
    safefile::writeAtomically(QDir(dir).filePath(name), bytes);
}

void CardSimSerial::log(const QString &line)
{
    std::function<void(const QString &)> callback;
    QString dir;
    {
        QMutexLocker lock(&m_mutex);
        callback = m_logCallback;
        dir = m_storeDir;
    }
    if (!dir.isEmpty()) {
        QFile file(QDir(dir).filePath(QStringLiteral("serial_events.log")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    }
    if (callback)
        callback(line);
}

// The bytes go out without framing. An empty answer makes the card silent to probes.
void CardSimSerial::setProbeAnswer(const QByteArray &answer)
{
    QMutexLocker lock(&m_mutex);
    m_probeAnswer = answer;
}

void CardSimSerial::setVersion(const QByteArray &text)
{
    QMutexLocker lock(&m_mutex);
    m_version = text;
}

void CardSimSerial::setConfig(const QByteArray &config)
{
    QMutexLocker lock(&m_mutex);
    m_config = config;
}

void CardSimSerial::setStoreDirectory(const QString &dir)
{
    QMutexLocker lock(&m_mutex);
    m_storeDir = dir;
}

// The callback runs on the card's thread. A frame already being handled may still call the
// previous one after this returns.
void CardSimSerial::setDmxFrameCallback(std::function<void(const QByteArray &)> callback)
{
    QMutexLocker lock(&m_mutex);
    m_dmxCallback = std::move(callback);
}

void CardSimSerial::setLogCallback(std::function<void(const QString &)> callback)
{
    QMutexLocker lock(&m_mutex);
    m_logCallback = std::move(callback);
}

QByteArray CardSimSerial::config() const
{
    QMutexLocker lock(&m_mutex);
    return m_config;
}

QByteArray CardSimSerial::lastList() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastList;
}

QByteArray CardSimSerial::lastLineTest() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastLineTest;
}

QByteArray CardSimSerial::lastDmxFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastDmx;
}

int CardSimSerial::dmxFrameCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_dmxFrames;
}

int CardSimSerial::probeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_probes;
}

int CardSimSerial::updateCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_updates;
}

// Command numbers in order of arrival, with DMX frames and unknown commands included.
QList<int> CardSimSerial::commands() const
{
    QMutexLocker lock(&m_mutex);
    return m_commands;
}
