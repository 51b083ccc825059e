/*
 * Finds the card on a serial port, proves its identity with a probe exchange and then carries
 * framed commands and replies. The search exists in a blocking form, openLink(), and an
 * event-driven one, startOpenLink(); both use the same port object and end in acceptPort(), which
 * is where normal reading starts. Incoming bytes go through the Assembler, which copes with split,
 * joined and noisy data, and complete frames become signals. Outgoing commands pass through
 * writeFrame(), and several of them suspend DMX output by setting a counter that sendDmx() uses
 * up.
 */
#include "usbcomm.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>
#include <memory>

namespace serialframe {

namespace {
// The explicit length fixes the marker at four bytes; the length field at offset 4 and the command
// at offset 6 follow from it.
const QByteArray kMagic("\x02QZR", 4);

int le16(const QByteArray &b, int at)
{
    return quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8);
}

void appendLe16(QByteArray &b, int value)
{
    b.append(char(value & 0xFF));
    b.append(char((value >> 8) & 0xFF));
}
} // namespace

// Lays out the marker, the payload length in two bytes, the command, a zero byte and the payload.
// An oversized payload gives an empty array, which writeFrame() refuses, so callers can pass the
// result straight on.
QByteArray build(int command, const QByteArray &payload)
{
    if (payload.size() > kMaxPayload)
        return QByteArray();
    QByteArray frame = kMagic;
    frame.reserve(kHeaderSize + payload.size());
    appendLe16(frame, int(payload.size()));
    frame.append(char(quint8(command)));
    frame.append('\0');
    frame.append(payload);
    return frame;
}

QByteArray lineTestPayload(int line, int size, const QList<int> &sizes)
{
    QByteArray payload;
    payload.reserve(3 + 2 * sizes.size());
    payload.append(char(quint8(line)));
    appendLe16(payload, size);
    for (int entry : sizes)
        appendLe16(payload, entry);
    return payload;
}

// Clears the pending bytes but not the counters of skipped, oversized and abandoned data, so
// readers of those must compare before and after.
void Assembler::reset()
{
    m_buffer.clear();
    m_collecting = false;
}

bool Assembler::expire(qint64 nowMs)
{
    // Ages only a frame whose marker was seen. A few bytes that might begin a marker are not
    // timed, since they do not hold back any frame.
    if (!m_collecting || nowMs - m_lastBytesAt < kPartialFrameTimeoutMs)
        return false;
    m_skipped += int(m_buffer.size());
    m_buffer.clear();
    m_collecting = false;
    ++m_abandoned;
    return true;
}

QList<Frame> Assembler::feed(const QByteArray &bytes, qint64 nowMs)
{
    // Old leftovers must go before the new bytes are appended; otherwise a fresh frame would be
    // swallowed as the missing payload of a stale one.
    expire(nowMs);
    m_lastBytesAt = nowMs;
    return feed(bytes);
}

// While m_collecting is set the buffer starts with the marker, which is why the loop can skip the
// search and read the length at offset 4 directly. The flag and the buffer survive between calls,
// so a frame may arrive in any number of pieces.
QList<Frame> Assembler::feed(const QByteArray &bytes)
{
    const bool wasCollecting = m_collecting;
    m_buffer.append(bytes);
    if (m_debugLines && wasCollecting) {
        qDebug().noquote().nospace() << "sz : " << m_buffer.size();
    } else if (m_debugLines) {
        // Where the header sits, and what it announces when it starts the buffer.
        qDebug().noquote().nospace() << "header en " << m_buffer.indexOf(kMagic) << " sur " << m_buffer.size();
        if (m_buffer.size() >= 7)
            qDebug().noquote().nospace() << "Size : " << qint16(le16(m_buffer, 4)) << " cmde : "
                                         << quint8(m_buffer.at(6));
    }

    QList<Frame> frames;
    for (;;) {
        if (!m_collecting) {
            const int at = m_buffer.indexOf(kMagic);
            if (at < 0) {
                // Keep only a tail that may still grow into a header.
                int keep = 0;
                // Tries the longest tail first. If a read ends with the first two marker bytes,
                // those two are kept and the next read can complete the marker; without this, a
                // marker split across two reads would be lost.
                for (int k = int(kMagic.size()) - 1; k > 0 && keep == 0; --k) {
                    if (m_buffer.endsWith(kMagic.left(k)))
                        keep = k;
                }
                m_skipped += int(m_buffer.size()) - keep;
                m_buffer = m_buffer.right(keep);
                break;
            }
            m_skipped += at;
            m_buffer.remove(0, at);
            m_collecting = true;
        }
        if (m_buffer.size() < kHeaderSize)
            break;
        const int length = le16(m_buffer, 4);
        if (kHeaderSize + length > kMaxFrameSize || length > m_maxPayload) {
            // A length this large is noise that happened to look like a header: drop the header and look
            // again in what follows, instead of waiting for bytes that will never come.
            ++m_oversize;
            // Removes the marker alone, not the whole header, because a real frame may begin in
            // the very bytes that were taken for the length.
            m_skipped += int(kMagic.size());
            m_buffer.remove(0, kMagic.size());
            m_collecting = false;
            continue;
        }
        // Leaves m_collecting set, so the next call waits for the rest of this frame without
        // searching again.
        if (m_buffer.size() < kHeaderSize + length)
            break;
        if (m_debugLines)
            qDebug().noquote() << "Envoi signal";
        Frame frame;
        frame.command = quint8(m_buffer.at(6));
        frame.payload = m_buffer.mid(kHeaderSize, length);
        frames.append(frame);
        // Takes out exactly one frame and loops, so several frames delivered in one read are all
        // returned, in order of arrival.
        m_buffer.remove(0, kHeaderSize + length);
        m_collecting = false;
    }
    return frames;
}

} // namespace serialframe

const QByteArray usbComm::kProbeAnswer("qzrAmbrel");

namespace {
// Longest single wait inside the blocking probe; the total time is checked again after each slice.
constexpr int kProbeSliceMs = 50;

// Milliseconds since the first call, from one timer shared by all callers. Only differences
// between two values mean anything.
qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// Errors that mean the port is gone or unusable (a timed-out wait is not one of them).
bool isFatal(QSerialPort::SerialPortError error)
{
    return error != QSerialPort::NoError && error != QSerialPort::TimeoutError;
}
} // namespace

// Both timers are single-shot and are started again for each wait: one limits the silence inside a
// partial frame, the other the wait for a probe answer. The payload limit set here lets the
// assembler reject false headers early.
usbComm::usbComm(QObject *parent) : QObject(parent), m_port(this), m_clock(monotonicMs)
{
    m_assembler.setDebugLines(true);
    m_assembler.setMaxPayload(serialframe::kMaxCardPayload);
    m_partialTimer = new QTimer(this);
    m_partialTimer->setSingleShot(true);
    connect(m_partialTimer, &QTimer::timeout, this, &usbComm::checkPartialFrame);
    m_probeTimer = new QTimer(this);
    m_probeTimer->setSingleShot(true);
    connect(m_probeTimer, &QTimer::timeout, this, &usbComm::finishProbe);
}

usbComm::~usbComm()
{
    // Whoever listens may be going too (the window owns the link): closing here tells no one.
    blockSignals(true);
    cancelSearch();
    // Destroying a QThread that is still running aborts the program, so it has to finish before
    // the delete.
    if (m_listThread) {
        m_listThread->wait(); // the enumeration is short; its result is simply dropped
        delete m_listThread;
        m_listThread = nullptr;
    }
    closeLink();
}

// A missing key or a value that is not a string reads as empty text and therefore also means
// "auto".
QString usbComm::serialCardSetting(const QJsonObject &settings)
{
    const QString value = settings.value(QStringLiteral("serialCard")).toString().trimmed();
    return value.isEmpty() ? QStringLiteral("auto") : value;
}

bool usbComm::hasCardIds(const SerialPortCandidate &port)
{
    return port.hasIds && port.vendorId == kVendorId && port.productId == kProductId;
}

// A named port is returned as it stands, without looking for it in the list or checking its ids;
// the probe decides whether it is the card. In automatic mode the matching ports keep the order of
// the enumeration.
QStringList usbComm::portsToTry(const QString &serialCard, const QList<SerialPortCandidate> &ports)
{
    const QString selection = serialCard.trimmed();
    if (selection == QLatin1String("none"))
        return {};
    if (!selection.isEmpty() && selection != QLatin1String("auto"))
        return {selection};
    QStringList names;
    for (const SerialPortCandidate &port : ports) {
        if (hasCardIds(port))
            names.append(port.systemLocation);
    }
    return names;
}

// An empty function restores the built-in clock, so m_clock can be called without a check.
void usbComm::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(monotonicMs);
}

void usbComm::setDmxPause(int frames)
{
    m_dmxPause = quint16(std::clamp(frames, 0, 0xFFFF));
}

// Touches no member, which lets startOpenLink() run it on a worker thread.
QList<SerialPortCandidate> usbComm::listPorts()
{
    QList<SerialPortCandidate> candidates;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        SerialPortCandidate c;
        c.systemLocation = info.systemLocation();
        c.hasIds = info.hasVendorIdentifier() && info.hasProductIdentifier();
        c.vendorId = info.vendorIdentifier();
        c.productId = info.productIdentifier();
        c.serialNumber = info.serialNumber();
        candidates.append(c);
    }
    return candidates;
}

// Puts a fixed manufacturer value in the upper 32 bits and a checksum of the serial number in the
// lower 32. Cards that report no serial number all hash the probe answer and so share one key.
quint64 usbComm::serialCardKey(const QString &usbSerialNumber)
{
    const QByteArray source = usbSerialNumber.trimmed().isEmpty() ? kProbeAnswer : usbSerialNumber.trimmed().toUtf8();
    // CRC-32 (IEEE, reflected): the same key on every machine and every run.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : source) {
        crc ^= quint8(byte);
        // 0u - (crc & 1u) is a mask: all ones when the low bit is set, so the polynomial is
        // applied, and zero otherwise. This replaces a branch per bit.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return (quint64(kSerialKeyManufacturer) << 32) | quint64(~crc);
}

// Blocks the caller while each port is probed in turn. A running background search is cancelled
// first because both use m_port. Success is reported by the return value alone; linkOpened is not
// emitted on this path.
bool usbComm::openLink()
{
    cancelSearch();
    if (m_open || m_port.isOpen())
        dropLink();

    // Stays empty for a named port, so the enumeration is skipped and the serial number of such a
    // card remains unknown.
    QList<SerialPortCandidate> candidates;
    const QString selection = m_selection.trimmed();
    if (selection.isEmpty() || selection == QLatin1String("auto"))
        candidates = listPorts();
    m_serials.clear();
    for (const SerialPortCandidate &c : candidates)
        m_serials.insert(c.systemLocation, c.serialNumber);
    const QStringList ports = portsToTry(m_selection, candidates);
    for (const QString &location : ports) {
        if (tryPort(location))
            return true;
    }
    return false;
}

// On success the port is left open and the caller must either accept or close it. On failure the
// error is cleared so that it cannot be mistaken for one of the next port.
bool usbComm::openAndConfigure(const QString &location)
{
    qDebug().noquote().nospace() << "Ids OK. Open : " << location;
    m_port.setPortName(location);
    if (!m_port.open(QIODevice::ReadWrite)) {
        qDebug().noquote() << "Err Open";
        m_port.clearError();
        return false;
    }
    m_port.setBaudRate(QSerialPort::Baud115200);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    qDebug().noquote() << "Open OK ";
    // Whatever waited in the port from before would spoil the comparison with the card's answer.
    m_port.clear();
    return true;
}

// Reading is connected only now, so the probe answer never reaches the assembler. m_open must be
// set before requestVersion(), which does nothing on a closed link.
void usbComm::acceptPort()
{
    qDebug().noquote() << "Carte qzr Ambrel";
    m_open = true;
    m_assembler.reset();
    m_port.clearError();
    m_readConnection = connect(&m_port, &QSerialPort::readyRead, this, &usbComm::readData);
    m_serialNumber = m_serials.value(m_port.portName());
    // The map is keyed by full location while portName() may come back without its directory: a
    // port opened as /dev/ttyACM0 reports ttyACM0. The second lookup puts the prefix back.
    if (m_serialNumber.isEmpty())
        m_serialNumber = m_serials.value(QStringLiteral("/dev/") + m_port.portName());
    requestVersion();
}

bool usbComm::tryPort(const QString &location)
{
    if (!openAndConfigure(location))
        return false;
    const QByteArray answer = readProbeAnswer();
    if (answer == kProbeAnswer) {
        acceptPort();
        return true;
    }
    qDebug().noquote().nospace() << "reçu : " << answer;
    m_port.close();
    m_port.clearError();
    m_open = false;
    return false;
}

// Starts the search and leaves the outcome to the searchFinished signal. Nothing is emitted when a
// search is already running, a link is open or the setting is "none". With a named port that
// cannot be opened, the signal fires before this function returns.
void usbComm::startOpenLink()
{
    if (m_searching || m_open)
        return;
    const QString selection = m_selection.trimmed();
    if (selection == QLatin1String("none"))
        return;
    if (m_port.isOpen())
        dropLink();
    m_searching = true;
    if (!selection.isEmpty() && selection != QLatin1String("auto")) {
        portsListed({});
        return;
    }
    if (m_listThread)
        return; // the previous enumeration is still under way; its result starts this search
    // The list is shared by the worker and the handler, so it outlives whichever ends first. The
    // handler reads it after the thread has finished, so no lock is needed.
    auto result = std::make_shared<QList<SerialPortCandidate>>();
    m_listThread = QThread::create([result] { *result = listPorts(); });
    connect(m_listThread, &QThread::finished, this, [this, result] {
        m_listThread->deleteLater();
        m_listThread = nullptr;
        // A search cancelled during the enumeration has cleared this flag, and the result is then
        // ignored.
        if (m_searching)
            portsListed(*result);
    });
    m_listThread->start();
}

void usbComm::portsListed(const QList<SerialPortCandidate> &candidates)
{
    m_serials.clear();
    for (const SerialPortCandidate &c : candidates)
        m_serials.insert(c.systemLocation, c.serialNumber);
    m_portsLeft = portsToTry(m_selection, candidates);
    probeNextPort();
}

// Ports that do not open are skipped at once. The first that does gets the probe, and the function
// returns; probeData() or the timer continues from there.
void usbComm::probeNextPort()
{
    while (m_searching && !m_portsLeft.isEmpty()) {
        const QString location = m_portsLeft.takeFirst();
        if (!openAndConfigure(location))
            continue;
        m_probeAnswer.clear();
        m_probeConnection = connect(&m_port, &QSerialPort::readyRead, this, &usbComm::probeData);
        m_port.write(serialframe::build(serialframe::Probe));
        m_port.flush();
        m_probeTimer->start(std::max(m_probeTimeoutMs, 1));
        return;
    }
    // A call still queued when the search was cancelled finds the flag already cleared and must
    // not report a result.
    const bool wasSearching = m_searching;
    m_searching = false;
    if (wasSearching)
        emit searchFinished(false);
}

void usbComm::probeData()
{
    m_probeAnswer += m_port.readAll();
    // Decided as soon as the answer is complete or can no longer become the expected one.
    if (m_probeAnswer.size() >= kProbeAnswer.size() || !kProbeAnswer.startsWith(m_probeAnswer))
        finishProbe();
}

// Reached either from the timer or from incoming data. Stopping the one and disconnecting the
// other ensures that a port is judged once.
void usbComm::finishProbe()
{
    m_probeTimer->stop();
    if (m_probeConnection)
        disconnect(m_probeConnection);
    m_probeConnection = {};
    if (!m_searching)
        return;
    m_probeAnswer += m_port.readAll();
    if (m_probeAnswer == kProbeAnswer) {
        // The state is complete before any signal goes out, so a slot of linkOpened already sees
        // an open link and no search in progress.
        m_searching = false;
        m_portsLeft.clear();
        acceptPort();
        emit linkOpened();
        emit searchFinished(true);
        return;
    }
    qDebug().noquote().nospace() << "reçu : " << m_probeAnswer;
    m_port.close();
    m_port.clearError();
    // The next port from the event loop, so a row of silent ports never holds the window.
    QTimer::singleShot(0, this, &usbComm::probeNextPort);
}

// Ends the search without a signal. An accepted link is left alone, and a running enumeration is
// not interrupted; its result is dropped when it arrives.
void usbComm::cancelSearch()
{
    if (!m_searching)
        return;
    m_searching = false;
    m_portsLeft.clear();
    m_probeTimer->stop();
    if (m_probeConnection)
        disconnect(m_probeConnection);
    m_probeConnection = {};
    if (!m_open && m_port.isOpen()) {
        m_port.close();
        m_port.clearError();
    }
}

// Blocking counterpart of probeNextPort() and probeData(). An empty result means the port stayed
// silent, and whatever is returned must equal the expected answer exactly to count.
QByteArray usbComm::readProbeAnswer()
{
    m_port.write(serialframe::build(serialframe::Probe));
    m_port.flush();
    QByteArray answer;
    const qint64 start = m_clock();
    for (;;) {
        answer += m_port.readAll();
        // Decided as soon as the answer is complete or can no longer become the expected one.
        if (answer.size() >= kProbeAnswer.size() || !kProbeAnswer.startsWith(answer))
            break;
        const qint64 left = kProbeTimeoutMs - (m_clock() - start);
        if (left <= 0)
            break;
        // A slice that passes without data also returns false, with a timeout error; that must not
        // end the loop before the full time is used up.
        if (!m_port.waitForReadyRead(int(std::min<qint64>(left, kProbeSliceMs))) && isFatal(m_port.error()))
            break;
    }
    // A card that sent its answer in several pieces may still have bytes under way: take them too, so that
    // anything longer than the expected answer is seen as a different answer.
    answer += m_port.readAll();
    return answer;
}

// Disconnects before closing so that no late read reaches the assembler, and discards any partial
// frame. m_open is cleared before linkClosed is emitted, so a slot sees the final state. Calling
// it on a closed link emits nothing.
void usbComm::dropLink()
{
    if (m_readConnection)
        disconnect(m_readConnection);
    m_readConnection = {};
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
    const bool wasOpen = m_open;
    m_open = false;
    m_assembler.reset();
    m_partialTimer->stop();
    if (wasOpen)
        emit linkClosed();
}

void usbComm::closeLink()
{
    cancelSearch();
    dropLink();
}

// A false result means that the link is closed, the frame was refused by build() or the port did
// not take all the bytes. The link itself is not dropped here; sendDmx() is the sender that does
// so.
bool usbComm::writeFrame(const QByteArray &frame)
{
    if (!m_open || frame.isEmpty())
        return false;
    if (m_port.write(frame) != frame.size())
        return false;
    // Hand the bytes to the system now, so that a failing port reports it to the caller.
    m_port.flush();
    return true;
}

// Sends one full universe, cut or padded with zeros to kUniverseSize. False does not always mean a
// failure: it is also the answer while a pause is running.
bool usbComm::sendDmx(const QByteArray &universe)
{
    if (!m_open)
        return false;
    if (m_dmxPause > 0) {
        // The pause is counted in calls, not in time: a value of 3 suppresses the next three
        // universes and lets the fourth through.
        --m_dmxPause;
        return false;
    }
    QByteArray payload = universe.left(kUniverseSize);
    if (payload.size() < kUniverseSize)
        payload.append(QByteArray(kUniverseSize - payload.size(), '\0'));
    if (isFatal(m_port.error()))
        m_port.clearError(); // an error already reported on a read is judged by this write
    const bool written = writeFrame(serialframe::build(serialframe::Dmx, payload));
    if (!written || isFatal(m_port.error())) {
        qDebug().noquote().nospace() << " Serial port Err " << m_port.errorString();
        dropLink();
        return false;
    }
    return true;
}

bool usbComm::requestConfig()
{
    return writeFrame(serialframe::build(serialframe::ReadConfig));
}

bool usbComm::writeConfig(const QByteArray &data)
{
    return writeFrame(serialframe::build(serialframe::WriteConfig, data));
}

bool usbComm::writeList(const QByteArray &image)
{
    return writeFrame(serialframe::build(serialframe::WriteList, image));
}

bool usbComm::requestUpdate()
{
    return writeFrame(serialframe::build(serialframe::Update));
}

bool usbComm::requestVersion()
{
    if (!m_open)
        return false;
    // Set before the request is written, so no universe follows it directly while the card
    // prepares its answer.
    m_dmxPause = kVersionPause;
    return writeFrame(serialframe::build(serialframe::Version));
}

bool usbComm::lineTest(int line, int size, const QList<int> &sizes)
{
    if (!m_open)
        return false;
    const QByteArray frame = serialframe::build(serialframe::LineTest, serialframe::lineTestPayload(line, size, sizes));
    // Checked before the pause is set, so a size list too long for one frame does not interrupt
    // DMX output.
    if (frame.isEmpty())
        return false;
    m_dmxPause = kLineTestPause;
    const bool written = writeFrame(frame);
    qDebug().noquote().nospace() << "USB sent " << frame.size() << " bytes for linetest";
    return written;
}

void usbComm::readData()
{
    // The counters only grow, so comparing them around feed() shows whether this read discarded a
    // frame. However many were lost, readFailed is emitted once, and the good frames of the same
    // read are still delivered.
    const int oversize = m_assembler.oversizeFrames();
    const int abandoned = m_assembler.abandonedFrames();
    const QList<serialframe::Frame> frames = m_assembler.feed(m_port.readAll(), m_clock());
    if (m_assembler.oversizeFrames() != oversize || m_assembler.abandonedFrames() != abandoned) {
        qDebug().noquote() << "Trame série abandonnée";
        emit readFailed();
    }
    for (const serialframe::Frame &frame : frames)
        handleFrame(frame);
    // Checked after the handlers have run: if one of them closed the link, the assembler is empty
    // by now and the timer is stopped.
    if (m_assembler.collecting())
        m_partialTimer->start(serialframe::kPartialFrameTimeoutMs);
    else
        m_partialTimer->stop();
}

void usbComm::checkPartialFrame()
{
    if (m_assembler.expire(m_clock())) {
        qDebug().noquote() << "Trame série incomplète abandonnée";
        emit readFailed();
    } else if (m_assembler.collecting()) {
        // The timer may fire slightly before the clock reaches the limit, so an unexpired frame
        // gets another wait.
        m_partialTimer->start(serialframe::kPartialFrameTimeoutMs);
    }
}

void usbComm::handleFrame(const serialframe::Frame &frame)
{
    switch (frame.command) {
    case serialframe::ConfigData:
        emit configReceived(frame.payload);
        break;
    case serialframe::AckWriteConfig:
        emit ackWriteConfig();
        break;
    case serialframe::Version: {
        // The version text ends at the first zero byte; without one the whole payload is used.
        const int nul = frame.payload.indexOf('\0');
        m_version = QString::fromLatin1(nul < 0 ? frame.payload : frame.payload.left(nul));
        qDebug().noquote().nospace() << "Version = " << m_version;
        emit versionReceived(m_version);
        break;
    }
    // Replies with other commands are not an error; they appear in the log below and nowhere else.
    default:
        break;
    }
    qDebug().noquote() << frame.payload;
}
