/*
 * Carries the UDP traffic between the program and its network cards: DMX frames and scans go to
 * the selected group address, the other commands to a single card. The netdatagram functions only
 * build bytes and return an empty array for values out of range; sendTo() refuses empty arrays, so
 * a bad argument reaches the caller as false. start() creates the sockets and has to run before
 * anything can be sent. Replies are accepted only in the time window opened by sendScan(), then
 * filtered, queued and emitted in slices.
 */
#include "networktransport.h"

#include "waits.h"

#include <QDebug>
#include <QTimer>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <memory>

namespace {

// A port field: a JSON number or decimal text within [minimum, 65535]; anything else keeps the default.
quint16 portField(const QJsonObject &o, const char *key, quint16 fallback, int minimum)
{
    const QJsonValue v = o.value(QLatin1String(key));
    bool ok = false;
    int port = -1;
    if (v.isDouble()) {
        // Range first: converting a number beyond the int range to int is undefined.
        const double d = v.toDouble();
        // The last comparison rejects fractions: 5000.5 becomes 5000 as an int and no longer
        // matches, so the default is kept.
        ok = d >= 0 && d <= 0xFFFF && d == double(int(d));
        port = ok ? int(d) : -1;
    } else if (v.isString()) {
        port = v.toString().trimmed().toInt(&ok);
    }
    if (!ok || port < minimum || port > 0xFFFF)
        return fallback;
    return quint16(port);
}

QByteArray command(quint8 cmd, int size)
{
    // Bytes a builder does not set afterwards go out as zero.
    QByteArray d(size, '\0');
    d[0] = char(cmd);
    return d;
}

} // namespace

NetworkSettings::NetworkSettings() : groups(defaultGroups())
{
}

std::array<QHostAddress, 3> NetworkSettings::defaultGroups()
{
    return {QHostAddress(QStringLiteral("239.255.12.21")), QHostAddress(QStringLiteral("239.255.12.22")),
            QHostAddress(QStringLiteral("239.255.12.25"))};
}

NetworkSettings NetworkSettings::fromSettings(const QJsonObject &settings)
{
    NetworkSettings s;
    const QJsonObject o = settings.value(QStringLiteral("network")).toObject();
    const QJsonArray groups = o.value(QStringLiteral("groups")).toArray();
    // Entries are replaced one by one: a missing, non-text or non-IPv4 entry leaves the default of
    // that position in place, and surplus entries are ignored.
    for (int i = 0; i < int(s.groups.size()) && i < groups.size(); ++i) {
        const QHostAddress address(groups.at(i).toString().trimmed());
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            s.groups[size_t(i)] = address;
    }
    s.groupPort = portField(o, "groupPort", kGroupPort, 1);
    s.cardPort = portField(o, "cardPort", kCardPort, 1);
    // Unlike the other ports this one may be 0, which lets the system pick a free port;
    // boundReplyPort() then tells which one.
    s.replyPort = portField(o, "replyPort", kReplyPort, 0);
    return s;
}

namespace netdatagram {

QByteArray dmx(const QByteArray &dmxFrame)
{
    // Longer frames are cut and shorter ones padded with zeros, so the datagram has the same size
    // whatever comes in.
    QByteArray d = dmxFrame.left(kDmxSize);
    if (d.size() < kDmxSize)
        d.append(QByteArray(kDmxSize - d.size(), '\0'));
    return d;
}

QByteArray scan()
{
    return command(Scan, kScanSize);
}

QByteArray configuration(const CardRecord &record, int universe)
{
    // Works on a copy, so the universe put into the datagram does not change the caller's record.
    CardRecord r = record;
    r.universe = quint8(universe);
    return QByteArray(1, char(Configuration)) + r.build();
}

QByteArray listBegin(int lineLength)
{
    if (lineLength < 0 || lineLength > kMaxLineLength)
        return QByteArray();
    QByteArray d = command(ListBegin, kListBeginSize);
    d[1] = char(lineLength);
    return d;
}

QByteArray listLine(int offset, const QByteArray &line)
{
    if (offset < 0 || offset > kMaxListOffset)
        return QByteArray();
    QByteArray d = command(ListLine, kListLineHeader);
    // High byte first: offset 300 is sent as 1, 44.
    d[3] = char((offset >> 8) & 0xFF);
    d[4] = char(offset & 0xFF);
    return d + line;
}

QByteArray listEnd()
{
    return command(ListEnd, kShortSize);
}

QByteArray update()
{
    return command(Update, kShortSize);
}

QByteArray identify(bool on)
{
    QByteArray d = command(Identify, kShortSize);
    d[1] = on ? 1 : 0;
    return d;
}

QByteArray programRequest()
{
    return command(ProgramRequest, kShortSize);
}

// All or nothing: one line whose offset cannot be addressed empties the whole result. Offsets add
// up the line sizes, so three lines of 20 bytes start at 0, 20 and 40.
QList<QByteArray> listTransfer(int lineLength, const QList<QByteArray> &lines)
{
    QList<QByteArray> out;
    const QByteArray begin = listBegin(lineLength);
    if (begin.isEmpty())
        return {};
    out.append(begin);
    int offset = 0;
    for (const QByteArray &line : lines) {
        const QByteArray d = listLine(offset, line);
        if (d.isEmpty())
            return {};
        out.append(d);
        offset += int(line.size());
    }
    out.append(listEnd());
    return out;
}

} // namespace netdatagram

QString networkSenderText(const QHostAddress &address)
{
    // Cuts the prefix of an IPv4-mapped address, so "::ffff:a.b.c.d" becomes "a.b.c.d". Without a
    // colon lastIndexOf() gives -1 and the text is kept whole.
    const QString text = address.toString();
    return text.mid(text.lastIndexOf(QLatin1Char(':')) + 1);
}

bool parseScanReply(const QByteArray &datagram, const QHostAddress &sender, NetworkScanReply *reply)
{
    // The size is tested first, so at(0) is not reached on an empty datagram.
    if (datagram.size() < netdatagram::kConfigurationSize || quint8(datagram.at(0)) != netdatagram::Scan)
        return false;
    CardRecord record;
    if (!CardRecord::parse(datagram.mid(1, CardRecord::kSize), &record))
        return false;
    // Set here whatever model byte the card sent.
    record.model = NetworkTransport::kNetworkCardModel;
    reply->sender = networkSenderText(sender);
    reply->record = record;
    reply->universeAddress = QStringLiteral("%1:%2").arg(record.universe).arg(record.address);
    return true;
}

int findNetworkCardRow(const QStringList &addressColumn, const QString &sender)
{
    // Exact text comparison; -1 when the sender has no row yet.
    return int(addressColumn.indexOf(sender));
}

NetworkTransport::NetworkTransport(const NetworkSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_group(settings.groups[0])
{
    // Needed for the reply type to travel through queued signal connections.
    qRegisterMetaType<NetworkScanReply>();
    setClock({});
}

void NetworkTransport::setClock(Clock clock)
{
    // An empty clock selects the monotonic one, which is how the constructor gets its default.
    if (clock) {
        m_clock = std::move(clock);
        return;
    }
    m_clock = monotonicClock();
}

bool NetworkTransport::scanWindowOpen() const
{
    if (!m_scanSent)
        return false;
    const qint64 age = m_clock() - m_scanSentAt;
    // A negative age, possible when the clock was exchanged after the scan, counts as closed. The
    // end of the window is inclusive.
    return age >= 0 && age <= kScanReplyWindowMs;
}

NetworkTransport::~NetworkTransport() = default;

bool NetworkTransport::start()
{
    // A repeated call creates no new sockets and only reports whether the receiver is bound.
    if (m_sender)
        return m_receiver->state() == QAbstractSocket::BoundState;
    m_sender = new QUdpSocket(this);
    m_receiver = new QUdpSocket(this);
    // A failed bind leaves the sender usable: frames and commands still go out, but the result is
    // false and no replies arrive.
    const bool bound = m_receiver->bind(QHostAddress::Any, m_settings.replyPort);
    if (!bound)
        qWarning().noquote() << QStringLiteral("UDP bind %1: %2").arg(m_settings.replyPort).arg(m_receiver->errorString());
    connect(m_receiver, &QUdpSocket::readyRead, this, &NetworkTransport::udpReceiverPendingDatagrams);
    return bound;
}

quint16 NetworkTransport::boundReplyPort() const
{
    return m_receiver && m_receiver->state() == QAbstractSocket::BoundState ? m_receiver->localPort() : 0;
}

bool NetworkTransport::selectUniverse(int universe)
{
    int slot = -1;
    // Universe 5 uses the third group. Any other number is refused and leaves the current group
    // selected.
    switch (universe) {
    case 1: slot = 0; break;
    case 2: slot = 1; break;
    case 5: slot = 2; break;
    default: return false;
    }
    m_group = m_settings.groups[size_t(slot)];
    return true;
}

bool NetworkTransport::sendTo(const QByteArray &datagram, const QHostAddress &address, quint16 port)
{
    if (!m_sender || datagram.isEmpty() || address.isNull() || port == 0)
        return false;
    // True means the datagram was handed to the network stack in full, not that a card received
    // it.
    return m_sender->writeDatagram(datagram, address, port) == datagram.size();
}

bool NetworkTransport::sendToCard(const QByteArray &datagram, const QString &cardAddress)
{
    return sendTo(datagram, QHostAddress(cardAddress.trimmed()), m_settings.cardPort);
}

bool NetworkTransport::sendDmxFrame(const QByteArray &dmxFrame)
{
    return sendTo(netdatagram::dmx(dmxFrame), m_group, m_settings.groupPort);
}

bool NetworkTransport::sendScan()
{
    // The window opens before the datagram leaves, so a fast answer is not turned away. Clearing
    // the senders lets each card answer again for the new scan.
    m_scanSent = true;
    m_scanSentAt = m_clock();
    m_scanSenders.clear();
    m_limitReported = false;
    return sendTo(netdatagram::scan(), m_group, m_settings.groupPort);
}

bool NetworkTransport::sendConfiguration(const QString &cardAddress, const CardRecord &record, int universe)
{
    return sendToCard(netdatagram::configuration(record, universe), cardAddress);
}

bool NetworkTransport::sendUpdateRequest(const QString &cardAddress)
{
    return sendToCard(netdatagram::update(), cardAddress);
}

bool NetworkTransport::sendIdentify(const QString &cardAddress, bool on)
{
    return sendToCard(netdatagram::identify(on), cardAddress);
}

bool NetworkTransport::sendProgramRequest(const QString &cardAddress)
{
    return sendToCard(netdatagram::programRequest(), cardAddress);
}

bool NetworkTransport::sendListBegin(const QString &cardAddress, int lineLength)
{
    // Every transfer counts its offsets from 0; sendListLine() relies on this having run first.
    m_listOffset = 0;
    return sendToCard(netdatagram::listBegin(lineLength), cardAddress);
}

bool NetworkTransport::sendListLine(const QString &cardAddress, const QByteArray &line)
{
    const QByteArray d = netdatagram::listLine(m_listOffset, line);
    if (d.isEmpty())
        return false; // past what the card can address: nothing more of this list goes out
    // Advances even if the send below fails, so the following lines still land at their own
    // positions.
    m_listOffset += int(line.size());
    return sendToCard(d, cardAddress);
}

bool NetworkTransport::sendListEnd(const QString &cardAddress)
{
    return sendToCard(netdatagram::listEnd(), cardAddress);
}

// All lists share one begin and one end, and the offset runs on from list to list: with lines of
// 10 bytes, a list of two followed by a list of one gives offsets 0, 10 and 20.
bool NetworkTransport::sendLists(const QString &cardAddress, int lineLength, const QList<QList<QByteArray>> &lists,
                                 const ListSteps &steps)
{
    bool ok = sendListBegin(cardAddress, lineLength);
    for (int i = 0; i < lists.size(); ++i) {
        const QList<QByteArray> &lines = lists.at(i);
        if (steps.listStarts)
            steps.listStarts(i, int(lines.size()));
        for (int k = 0; k < lines.size(); ++k) {
            // The send stands left of && so that it still runs after an earlier failure; `ok` only
            // collects the result.
            ok = sendListLine(cardAddress, lines.at(k)) && ok;
            if (steps.lineSent)
                steps.lineSent(k, int(lines.size()));
        }
    }
    return sendListEnd(cardAddress) && ok;
}

bool NetworkTransport::sendListPaced(const QString &cardAddress, int lineLength, const QList<QByteArray> &lines,
                                     const std::function<void(int)> &beforeLine)
{
    // Built only to check the transfer before anything is sent: a bad line length or an offset out
    // of range stops it here, not halfway through. The datagrams themselves are built again by the
    // calls below.
    const QList<QByteArray> datagrams = netdatagram::listTransfer(lineLength, lines);
    if (datagrams.isEmpty())
        return false;
    bool ok = sendListBegin(cardAddress, lineLength);
    glintrowSleepMs(kListBeginPauseMs);
    for (int i = 0; i < lines.size(); ++i) {
        if (beforeLine)
            beforeLine(i);
        // As in sendLists(), a failed line does not stop the remaining ones.
        ok = sendListLine(cardAddress, lines.at(i)) && ok;
        glintrowSleepMs(kListLinePauseMs);
    }
    return sendListEnd(cardAddress) && ok;
}

void NetworkTransport::udpReceiverPendingDatagrams()
{
    if (!m_receiver)
        return;
    // Reads until the socket is empty, because QUdpSocket does not signal readyRead again while a
    // datagram is left unread. Each rejected datagram has already been taken off the socket, so
    // `continue` cannot loop on it.
    while (m_receiver->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_receiver->receiveDatagram();
        const QByteArray data = datagram.data();
        if (data.isEmpty() || quint8(data.at(0)) != netdatagram::Scan)
            continue;
        if (!scanWindowOpen())
            continue; // nobody asked
        NetworkScanReply reply;
        if (!parseScanReply(data, datagram.senderAddress(), &reply))
            continue; // too short to hold a record
        if (m_scanSenders.contains(reply.sender))
            continue; // one answer per card and scan
        // Comes after the duplicate test, so a card that already answered does not trigger the
        // limit signal. That signal is sent once per scan; sendScan() resets its flag.
        if (m_scanSenders.size() >= kMaxScanReplies) {
            if (!m_limitReported) {
                m_limitReported = true;
                emit scanReplyLimitReached(kMaxScanReplies);
            }
            continue;
        }
        m_scanSenders.insert(reply.sender);
        qDebug().noquote().nospace() << "Recu " << data.size() << " octets";
        m_waitingReplies.append(reply);
    }
    // Emitted after the loop, so the receiving slots run once the socket has been drained.
    emitWaitingReplies();
}

void NetworkTransport::emitWaitingReplies()
{
    // Cleared first, so this slice can schedule the next one. takeFirst() removes a reply before
    // its signal goes out, so a slot that leads back here does not deliver it twice.
    m_emitScheduled = false;
    for (int n = 0; n < kMaxRepliesPerEvent && !m_waitingReplies.isEmpty(); ++n)
        emit scanReplyReceived(m_waitingReplies.takeFirst());
    if (!m_waitingReplies.isEmpty() && !m_emitScheduled) {
        // A flood is handed on a slice at a time, so timers (the DMX output) run between the slices.
        m_emitScheduled = true;
        QTimer::singleShot(0, this, &NetworkTransport::emitWaitingReplies);
    }
}
