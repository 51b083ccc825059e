/*
 * Carries DMX universes between the program and the network over sACN and Art-Net. apply() takes
 * the settings, ends the streams that change and reopens the sockets. Received datagrams pass
 * through receiveDatagram() into m_merger, and step(), called on each tick, decides whether the
 * merged input or the program's own universe is shown and sent. sendOutputs() then feeds each
 * output and, at intervals, announces sACN universes and polls for Art-Net nodes, whose replies
 * fill m_nodes and so steer later sends. Timing goes through now(), so intervals and timeouts
 * follow the clock given to setClock().
 */
#include "dmxnetwork.h"
#include "waits.h"

#include "artnet.h"

#include <QJsonArray>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <algorithm>

namespace {

const QString kOutputs = QStringLiteral("outputs");
const QString kInput = QStringLiteral("input");
const QString kProtocol = QStringLiteral("protocol");
const QString kUniverse = QStringLiteral("universe");
const QString kDestination = QStringLiteral("destination");
const QString kPriority = QStringLiteral("priority");
const QString kEnabled = QStringLiteral("enabled");
const QString kReleaseAtOnce = QStringLiteral("releaseAtOnce");
const QString kSourceName = QStringLiteral("sourceName");
const QString kCid = QStringLiteral("cid");
const QString kInterface = QStringLiteral("interface");
// These two words are also stored as an output's destination. outputProblem() lets through nothing
// else but an IPv4 address, so the sending code takes a destination that fails ipv4() as the group
// one.
const QString kMulticast = QStringLiteral("multicast");
const QString kBroadcast = QStringLiteral("broadcast");

constexpr int kMaxDatagramsPerRead = 256; // a flood never keeps the window in one read

// Writes *address only on success, so callers can keep a default in it.
bool ipv4(const QString &text, QHostAddress *address = nullptr)
{
    QHostAddress parsed;
    if (!parsed.setAddress(text) || parsed.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (address)
        *address = parsed;
    return true;
}

// Takes whole numbers within ±1e9, which fit an int: 7.0 gives 7, while 3.5, a string or a missing
// key gives the fallback.
int intField(const QJsonValue &value, int fallback)
{
    if (!value.isDouble())
        return fallback;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d < -1e9 || d > 1e9)
        return fallback;
    return int(d);
}

std::array<quint8, 4> ipBytes(const QHostAddress &address)
{
    const quint32 ip = address.toIPv4Address();
    return {quint8(ip >> 24), quint8(ip >> 16), quint8(ip >> 8), quint8(ip)};
}

// Gives an invalid interface when no local interface carries the address; callers check isValid()
// or find no address entries.
QNetworkInterface interfaceOf(const QHostAddress &address)
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.ip() == address)
                return iface;
        }
    }
    return QNetworkInterface();
}

} // namespace

// ---- Settings -----------------------------------------------------------------------------------------------

QString DmxNetworkSettings::protocolName(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Sacn:
        return QStringLiteral("sacn");
    case Protocol::ArtNet:
        return QStringLiteral("artnet");
    case Protocol::None:
        break;
    }
    return QStringLiteral("none");
}

DmxNetworkSettings::Protocol DmxNetworkSettings::protocolFromName(const QString &name)
{
    if (name == QLatin1String("sacn"))
        return Protocol::Sacn;
    if (name == QLatin1String("artnet"))
        return Protocol::ArtNet;
    return Protocol::None;
}

bool DmxNetworkSettings::validUniverse(Protocol protocol, int universe)
{
    if (protocol == Protocol::Sacn)
        return sacn::validUniverse(universe);
    if (protocol == Protocol::ArtNet)
        return artnet::validPortAddress(universe);
    return false;
}

QString DmxNetworkSettings::outputProblem(const Output &output)
{
    if (output.protocol == Protocol::None)
        return QStringLiteral("unknown protocol");
    if (!validUniverse(output.protocol, output.universe))
        return QStringLiteral("universe out of range");
    if (output.protocol == Protocol::Sacn && (output.priority < 0 || output.priority > sacn::kMaxPriority))
        return QStringLiteral("priority out of range");
    const bool group = output.destination == kMulticast || output.destination == kBroadcast;
    if (group) {
        // Multicast goes with sACN and broadcast with Art-Net. The two comparisons differ exactly
        // for the crossed pairs: multicast with Art-Net is true against false, broadcast with sACN
        // false against true.
        if ((output.destination == kMulticast) != (output.protocol == Protocol::Sacn))
            return QStringLiteral("destination does not fit the protocol");
    } else if (!ipv4(output.destination)) {
        return QStringLiteral("destination is not an IPv4 address");
    }
    return QString();
}

// Reads the "dmxNetwork" object field by field, and a bad value never fails the whole load: an
// output with a problem is left out, a bad input leaves the input at its default, and other fields
// fall back. A missing universe becomes -1 and goes through the same range check as a stored one.
DmxNetworkSettings DmxNetworkSettings::fromSettings(const QJsonObject &settings, bool *cidCreated)
{
    DmxNetworkSettings s;
    const QJsonObject o = settings.value(QStringLiteral("dmxNetwork")).toObject();
    for (const QJsonValue &value : o.value(kOutputs).toArray()) {
        if (s.outputs.size() >= kMaxOutputs)
            break;
        const QJsonObject item = value.toObject();
        Output output;
        output.protocol = protocolFromName(item.value(kProtocol).toString());
        output.universe = intField(item.value(kUniverse), -1);
        output.destination = item.value(kDestination)
                                 .toString(output.protocol == Protocol::ArtNet ? kBroadcast : kMulticast)
                                 .trimmed();
        output.priority = intField(item.value(kPriority), sacn::kDefaultPriority);
        output.enabled = item.value(kEnabled).toBool(true);
        if (outputProblem(output).isEmpty())
            s.outputs.append(output);
    }
    const QJsonObject input = o.value(kInput).toObject();
    const Protocol inputProtocol = protocolFromName(input.value(kProtocol).toString());
    const int inputUniverse = intField(input.value(kUniverse), -1);
    if (inputProtocol != Protocol::None && validUniverse(inputProtocol, inputUniverse)) {
        s.input.protocol = inputProtocol;
        s.input.universe = inputUniverse;
    }
    s.input.releaseAtOnce = input.value(kReleaseAtOnce).toBool(false);
    const QString name = o.value(kSourceName).toString();
    if (!name.trimmed().isEmpty())
        s.sourceName = name;
    // The CID tells receivers which packets come from one source, so it should outlast a restart.
    // cidCreated reports that a new one was made and has yet to be saved.
    const bool haveCid = sacn::cidFromText(o.value(kCid).toString(), &s.cid);
    if (!haveCid)
        s.cid = sacn::makeCid();
    if (cidCreated)
        *cidCreated = !haveCid;
    const QString iface = o.value(kInterface).toString().trimmed();
    if (ipv4(iface))
        s.interfaceAddress = iface;
    return s;
}

// `object` is the content of "dmxNetwork", not the whole settings. Keys not known here survive in
// it and in its input object, but the outputs list is replaced. "enabled" is written only when
// false, since a missing key loads as true.
QJsonObject DmxNetworkSettings::toJson(QJsonObject object) const
{
    QJsonArray list;
    for (const Output &output : outputs) {
        QJsonObject item{{kProtocol, protocolName(output.protocol)},
                         {kUniverse, output.universe},
                         {kDestination, output.destination}};
        if (output.protocol == Protocol::Sacn)
            item.insert(kPriority, output.priority);
        if (!output.enabled)
            item.insert(kEnabled, false);
        list.append(item);
    }
    object.insert(kOutputs, list);
    QJsonObject in = object.value(kInput).toObject();
    in.insert(kProtocol, protocolName(input.protocol));
    in.insert(kUniverse, input.universe);
    in.insert(kReleaseAtOnce, input.releaseAtOnce);
    object.insert(kInput, in);
    object.insert(kSourceName, sourceName);
    object.insert(kCid, sacn::cidToText(cid));
    object.insert(kInterface, interfaceAddress);
    return object;
}

// ---- Sockets ------------------------------------------------------------------------------------------------

DmxNetwork::DmxNetwork(QObject *parent) : QObject(parent)
{
    m_clock = monotonicClock();
}

// The terminating packets need the sockets, which are children of this object and are deleted only
// after this body, by ~QObject.
DmxNetwork::~DmxNetwork()
{
    terminateAll();
}

void DmxNetwork::setClock(Clock clock)
{
    if (clock)
        m_clock = std::move(clock);
}

// The order matters: streams that stop are terminated while m_settings still holds the CID and
// source name they were sent under and the old sockets are still open. Only then are the settings
// replaced and the sockets rebuilt. A new CID, source name or interface ends every stream, since
// each of them changes what receivers see as the source.
void DmxNetwork::apply(const DmxNetworkSettings &settings)
{
    // Outputs that stop or change end their stream; those kept go on with their sequence.
    QVector<OutputState> kept;
    for (OutputState &state : m_outputs) {
        const bool stays = settings.cid == m_settings.cid && settings.sourceName == m_settings.sourceName
                           && settings.interfaceAddress == m_settings.interfaceAddress
                           && std::any_of(settings.outputs.begin(), settings.outputs.end(),
                                          [&](const DmxNetworkSettings::Output &o) {
                                              return o.enabled && o == state.config;
                                          });
        if (stays)
            kept.append(state);
        else
            sendTerminate(state);
    }
    const bool inputChanged = !(settings.input == m_settings.input);
    m_settings = settings;
    m_outputs.clear();
    for (const DmxNetworkSettings::Output &output : m_settings.outputs) {
        if (!output.enabled || !DmxNetworkSettings::outputProblem(output).isEmpty())
            continue;
        // A kept state is used up when matched, so two identical outputs get one state each and
        // don't share a sequence or counters.
        const auto found = std::find_if(kept.begin(), kept.end(),
                                        [&](const OutputState &s) { return s.config == output; });
        if (found != kept.end()) {
            m_outputs.append(*found);
            kept.erase(found);
        } else {
            OutputState state;
            state.config = output;
            state.rateStartMs = now();
            m_outputs.append(state);
        }
    }
    // A fresh merger has no sources and no hold, so if the old input was driving the universe, the
    // next step() gives it back to the program. An unchanged input keeps its sources across
    // apply().
    if (inputChanged) {
        m_merger = DmxMerger(m_settings.input.protocol == DmxNetworkSettings::Protocol::ArtNet
                                 ? DmxMerger::SequenceRule::ArtNet
                                 : DmxMerger::SequenceRule::Sacn);
    }
    m_merger.setReleaseAtOnce(m_settings.input.releaseAtOnce);
    // -1 makes the next sendOutputs() announce and poll at once where an output calls for it,
    // instead of waiting out the interval.
    m_lastDiscoveryMs = -1;
    m_lastPollMs = -1;
    rebuildSockets();
}

QHostAddress DmxNetwork::interfaceAddress() const
{
    QHostAddress address;
    if (!ipv4(m_settings.interfaceAddress, &address))
        return QHostAddress(QHostAddress::AnyIPv4);
    return address;
}

// The pointers must be null afterwards: a queued readSacn() or readArtNet() can still run once the
// sockets are gone, and it tests them.
void DmxNetwork::closeSockets()
{
    delete m_sacnSender;
    delete m_sacnReceiver;
    delete m_artnet;
    m_sacnSender = m_sacnReceiver = m_artnet = nullptr;
    m_artnetBound = false;
}

// Opens only what the outputs and the input need. sACN sends from a port of its own and receives
// on a second socket, while Art-Net uses one socket for both, because nodes answer a poll on the
// protocol's port. The chosen interface sets the source address and the multicast route.
void DmxNetwork::rebuildSockets()
{
    closeSockets();
    using P = DmxNetworkSettings::Protocol;
    const QHostAddress local = interfaceAddress();
    const bool anyInterface = local == QHostAddress(QHostAddress::AnyIPv4);
    const QNetworkInterface iface = anyInterface ? QNetworkInterface() : interfaceOf(local);
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

    bool sacnOut = false, artnetOut = false, artnetNeedsPort = false;
    for (const OutputState &output : m_outputs) {
        if (output.config.protocol == P::Sacn)
            sacnOut = true;
        if (output.config.protocol == P::ArtNet) {
            artnetOut = true;
            // Replies to our ArtPoll come to port 6454: only outputs that look for nodes need it.
            artnetNeedsPort |= output.config.destination == kBroadcast;
        }
    }
    const P input = m_settings.input.protocol;

    if (sacnOut) {
        m_sacnSender = new QUdpSocket(this);
        m_sacnSender->bind(local, 0);
        if (iface.isValid())
            m_sacnSender->setMulticastInterface(iface);
    }
    if (input == P::Sacn) {
        m_sacnReceiver = new QUdpSocket(this);
        // Bound to any address, not to the chosen interface: on some systems a socket bound to a
        // unicast address gets no multicast. The interface is applied when joining the group.
        if (m_sacnReceiver->bind(QHostAddress(QHostAddress::AnyIPv4), sacn::kPort, shared)) {
            const QHostAddress group(sacn::multicastAddress(m_settings.input.universe));
            if (iface.isValid())
                m_sacnReceiver->joinMulticastGroup(group, iface);
            else
                m_sacnReceiver->joinMulticastGroup(group);
        }
        connect(m_sacnReceiver, &QUdpSocket::readyRead, this, &DmxNetwork::readSacn);
    }
    if (artnetOut || input == P::ArtNet) {
        m_artnet = new QUdpSocket(this);
        // An Art-Net setup with unicast outputs only and no Art-Net input leaves the shared port
        // alone. m_artnetBound stays false after the fallback bind, and inputBound() reports that.
        if (input == P::ArtNet || artnetNeedsPort)
            m_artnetBound = m_artnet->bind(QHostAddress(QHostAddress::AnyIPv4), artnet::kPort, shared);
        if (!m_artnetBound)
            m_artnet->bind(local, 0); // sending still works from any port
        connect(m_artnet, &QUdpSocket::readyRead, this, &DmxNetwork::readArtNet);
    }
}

bool DmxNetwork::inputBound() const
{
    using P = DmxNetworkSettings::Protocol;
    if (m_settings.input.protocol == P::Sacn)
        return m_sacnReceiver && m_sacnReceiver->state() == QAbstractSocket::BoundState;
    if (m_settings.input.protocol == P::ArtNet)
        return m_artnetBound;
    return false;
}

QHostAddress DmxNetwork::broadcastAddress() const
{
    const QHostAddress local = interfaceAddress();
    if (local == QHostAddress(QHostAddress::AnyIPv4))
        return QHostAddress(QHostAddress::Broadcast);
    for (const QNetworkAddressEntry &entry : interfaceOf(local).addressEntries()) {
        if (entry.ip() == local && !entry.broadcast().isNull())
            return entry.broadcast();
    }
    // The loopback interface has no broadcast: its own address reaches every listener on this machine.
    return local;
}

bool DmxNetwork::isInputUniverse(const DmxNetworkSettings::Output &output) const
{
    // The destination plays no part: a unicast output on the input's universe number counts too.
    // With no input both protocols could be None, so sendOutputs() checks for that first.
    return output.protocol == m_settings.input.protocol && output.universe == m_settings.input.universe;
}

// ---- Output -------------------------------------------------------------------------------------------------

const quint8 *DmxNetwork::step(quint8 *universe, bool sendOutputsNow)
{
    // `universe` holds 512 bytes and is both input and output: it comes in with the window's
    // levels and leaves with what the screen shows. The returned pointer is what the cards get and
    // may point into `universe`, the merger or m_ownLevels, so it has to be used before the next
    // step(). Updating the merger first lets a source that has just timed out count in this tick.
    const qint64 t = now();
    m_merger.update(t);
    // Silent Art-Net nodes are forgotten.
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                                 [t](const Node &n) { return t - n.lastSeenMs > kNodeTimeoutMs; }),
                  m_nodes.end());

    const quint8 *forOutputs = universe;
    bool changed = false;
    if (m_merger.active()) {
        if (!m_driving) {
            // Saved before the look overwrites `universe`; later ticks of the same take-over no
            // longer see the program's own levels there.
            std::copy(universe, universe + 512, m_panelUniverse.begin());
            // Taken over under black-out: the window's universe is dark already, its own channels wait aside.
            m_ownDarkened = m_blackout;
            m_driving = true;
            changed = true;
        }
        if (m_blackout) {
            // The simulation shows what the cards get: nothing.
            std::fill(universe, universe + 512, quint8(0));
            forOutputs = universe;
        } else {
            const DmxMerger::Look &look = m_merger.look();
            std::copy(look.begin(), look.end(), universe);
            // Previews are shown, never sent: the cards keep the program's own universe until a real source sends.
            if (m_merger.outputValid()) {
                forOutputs = m_merger.output().data();
            } else {
                // A separate buffer is needed because `universe` already holds the preview look
                // for the screen.
                fillOwnUniverse(m_ownLevels.data());
                forOutputs = m_ownLevels.data();
            }
        }
    } else if (m_driving) {
        // The input has ended or its hold was released, so the program's own levels go back into
        // `universe`, and forOutputs, which still points there, sends them in this same tick.
        fillOwnUniverse(universe);
        m_driving = false;
        changed = true;
    }
    const QString leader = m_merger.leadingSourceName();
    if (leader != m_lastLeader) {
        m_lastLeader = leader;
        changed = true;
    }
    // Raised once the driving flag and leader are updated, so a directly connected slot reads the
    // new state, and at most once per step() even if both changed.
    if (changed)
        emit inputStateChanged();
    if (sendOutputsNow)
        sendOutputs(forOutputs);
    return forOutputs;
}

void DmxNetwork::setBlackout(bool on)
{
    // Switching the black-out off does not clear m_ownDarkened; the next take-over sets it afresh.
    // Until then the saved panel universe counts as outdated.
    m_blackout = on;
    if (on && m_driving)
        m_ownDarkened = true;
}

// `first` is a zero-based offset into the universe. It is stored unchecked, and fillOwnUniverse()
// drops whatever falls outside.
void DmxNetwork::setOwnChannels(int first, const QByteArray &values)
{
    m_ownFirst = first;
    m_ownChannels = values.left(512);
}

// Rebuilds the levels the program would show without the input, into a buffer of 512 bytes.
// Black-out gives zeros; a take-over without black-out gives the universe saved at its start; one
// that met a black-out gives the panel's channels over zeros, or the saved universe when no
// channels were set.
void DmxNetwork::fillOwnUniverse(quint8 *to) const
{
    if (m_blackout) {
        std::fill(to, to + 512, quint8(0));
        return;
    }
    if (!m_ownDarkened || m_ownChannels.isEmpty()) {
        std::copy(m_panelUniverse.begin(), m_panelUniverse.end(), to);
        return;
    }
    // After a black-out the own universe holds what the panel's black-out leaves: its channels over zeros.
    std::fill(to, to + 512, quint8(0));
    for (int k = 0; k < m_ownChannels.size(); ++k) {
        // With m_ownFirst 510 and four values, bytes 510 and 511 are written and the other two
        // dropped. The sum is 64-bit so that a large offset cannot overflow.
        const qint64 byte = qint64(m_ownFirst) + k;
        if (byte >= 0 && byte < 512)
            to[byte] = quint8(m_ownChannels.at(k));
    }
}

std::array<quint8, 512> DmxNetwork::panelUniverse() const
{
    std::array<quint8, 512> levels;
    fillOwnUniverse(levels.data());
    return levels;
}

// Only ends the hold; `universe` itself is restored by the next step(). False while a source is
// still followed.
bool DmxNetwork::takeBack()
{
    return m_merger.release();
}

void DmxNetwork::sendOutputs(const quint8 *universe)
{
    const qint64 t = now();
    // This constructor copies the 512 bytes. The outputs keep the array in lastData for the next
    // comparison, when the caller's buffer will have changed.
    const QByteArray data(reinterpret_cast<const char *>(universe), 512);
    bool anySacn = false;
    for (OutputState &output : m_outputs) {
        // An output on the universe the input listens to stays silent, or the program would put
        // the levels it receives back onto that same universe.
        const bool skip = m_settings.input.protocol != DmxNetworkSettings::Protocol::None
                          && isInputUniverse(output.config);
        // A stream that gives way to the input's own universe ends as any stream does.
        if (skip && !output.skipped)
            sendTerminate(output);
        // Set after sendTerminate(), which does nothing for an output already marked as skipped.
        output.skipped = skip;
        if (t - output.rateStartMs >= 1000) {
            output.packetsPerSecond = double(output.rateCount) * 1000.0 / double(t - output.rateStartMs);
            output.rateCount = 0;
            output.rateStartMs = t;
        }
        if (output.skipped)
            continue;
        anySacn |= output.config.protocol == DmxNetworkSettings::Protocol::Sacn;
        sendOutput(output, data, t);
    }
    // Runs after the loop so that it reflects this tick's skipped flags; sendDiscovery() lists
    // only the outputs that still send.
    if (anySacn && (m_lastDiscoveryMs < 0 || t - m_lastDiscoveryMs >= sacn::kDiscoveryIntervalMs)) {
        m_lastDiscoveryMs = t;
        sendDiscovery();
    }
    const bool looksForNodes = std::any_of(m_outputs.begin(), m_outputs.end(), [](const OutputState &o) {
        return o.config.protocol == DmxNetworkSettings::Protocol::ArtNet && o.config.destination == kBroadcast;
    });
    if (looksForNodes && (m_lastPollMs < 0 || t - m_lastPollMs >= artnet::kPollIntervalMs)) {
        m_lastPollMs = t;
        sendPoll();
    }
}

void DmxNetwork::sendOutput(OutputState &output, const QByteArray &data, qint64 t)
{
    // An unchanged universe is repeated a few times, then only kept alive.
    if (data == output.lastData) {
        // The first send of new data sets repeats to 1, so a look goes out on
        // kRepeatsBeforeSlowing ticks in all, then once per kKeepAliveMs until it changes. A
        // lastSendMs of -1, as after a termination, bypasses the wait so that a resumed stream
        // starts at once.
        if (output.repeats >= kRepeatsBeforeSlowing && output.lastSendMs >= 0 && t - output.lastSendMs < kKeepAliveMs)
            return;
        ++output.repeats;
    } else {
        output.lastData = data;
        output.repeats = 1;
    }
    output.lastSendMs = t;
    if (output.config.protocol == DmxNetworkSettings::Protocol::Sacn) {
        sendSacn(output, data, 0);
        return;
    }
    // One number per frame, not per target: each node gets the same datagram and sees an unbroken
    // count.
    output.sequence = artnet::nextSequence(output.sequence);
    artnet::Dmx dmx;
    dmx.sequence = output.sequence;
    dmx.portAddress = output.config.universe;
    dmx.levels = data;
    const QByteArray datagram = artnet::buildDmx(dmx);
    for (const QHostAddress &to : artNetTargets(output))
        send(m_artnet, &output, datagram, to, artnet::kPort);
}

// A fixed address is used as it is. Otherwise the frame goes by unicast to the nodes that reported
// this universe, and by broadcast only while none is known, so traffic narrows once poll replies
// arrive.
QList<QHostAddress> DmxNetwork::artNetTargets(const OutputState &output) const
{
    QHostAddress address;
    if (ipv4(output.config.destination, &address))
        return {address};
    QList<QHostAddress> nodes;
    for (const Node &node : m_nodes) {
        if (node.portAddresses.contains(output.config.universe) && !nodes.contains(node.address))
            nodes.append(node.address);
    }
    if (nodes.isEmpty())
        nodes.append(broadcastAddress());
    return nodes;
}

void DmxNetwork::sendSacn(OutputState &output, const QByteArray &data, quint8 options)
{
    sacn::DataPacket packet;
    packet.cid = m_settings.cid;
    packet.sourceName = m_settings.sourceName;
    packet.priority = output.config.priority;
    // The quint8 wraps from 255 to 0. Terminating packets pass through here too and take the next
    // numbers, so a receiver doesn't drop them as late.
    packet.sequence = output.sequence++;
    packet.options = options;
    packet.universe = output.config.universe;
    packet.levels = data;
    QHostAddress to;
    if (!ipv4(output.config.destination, &to))
        to = QHostAddress(sacn::multicastAddress(output.config.universe));
    send(m_sacnSender, &output, sacn::buildData(packet), to, sacn::kPort);
}

void DmxNetwork::sendTerminate(OutputState &output)
{
    // Art-Net has no such packet, and a stream that never sent or has already ended has nothing to
    // end. The packet is repeated because UDP may lose one; setting lastSendMs to -1 afterwards
    // keeps a second call from ending the stream again.
    if (output.config.protocol != DmxNetworkSettings::Protocol::Sacn || output.lastSendMs < 0 || !m_sacnSender
        || output.skipped)
        return;
    for (int k = 0; k < kTerminatePackets; ++k)
        sendSacn(output, output.lastData, sacn::kOptionStreamTerminated);
    output.lastSendMs = -1;
}

void DmxNetwork::terminateAll()
{
    for (OutputState &output : m_outputs)
        sendTerminate(output);
    if (m_sacnSender)
        m_sacnSender->waitForBytesWritten(0);
}

// `output` is null for discovery, polls and poll replies, whose failures are neither counted nor
// signalled. For an output, `failing` latches the first error and the next success clears it, so a
// later failure is signalled again. A missing socket or empty datagram returns false without
// touching that state.
bool DmxNetwork::send(QUdpSocket *socket, OutputState *output, const QByteArray &datagram, const QHostAddress &to,
                      quint16 port)
{
    if (!socket || datagram.isEmpty())
        return false;
    const bool ok = socket->writeDatagram(datagram, to, port) == datagram.size();
    if (!output)
        return ok;
    if (ok) {
        output->failing = false;
        ++output->packets;
        ++output->rateCount;
    } else if (!output->failing) {
        // Said once; the output keeps trying at every tick.
        output->failing = true;
        emit sendFailed(QStringLiteral("%1 %2 -> %3")
                            .arg(output->config.protocol == DmxNetworkSettings::Protocol::Sacn
                                     ? QStringLiteral("sACN")
                                     : QStringLiteral("Art-Net"))
                            .arg(output->config.universe)
                            .arg(to.toString()),
                        socket->errorString());
    }
    return ok;
}

void DmxNetwork::sendDiscovery()
{
    QVector<int> universes;
    QList<QHostAddress> unicast;
    bool multicast = false;
    // Lists the universes of all outputs that send, whatever their destination, and gathers each
    // unicast address once, so a receiver with several universes gets one announcement.
    for (const OutputState &output : m_outputs) {
        if (output.config.protocol != DmxNetworkSettings::Protocol::Sacn || output.skipped)
            continue;
        universes.append(output.config.universe);
        QHostAddress address;
        if (ipv4(output.config.destination, &address)) {
            if (!unicast.contains(address))
                unicast.append(address);
        } else {
            multicast = true;
        }
    }
    // A setup of unicast outputs only stays unicast: discovery goes where the data goes.
    if (multicast)
        unicast.prepend(QHostAddress(sacn::multicastAddress(sacn::kDiscoveryUniverse)));
    for (const QByteArray &page : sacn::buildDiscovery(m_settings.cid, m_settings.sourceName, universes)) {
        for (const QHostAddress &to : unicast)
            send(m_sacnSender, nullptr, page, to, sacn::kPort);
    }
}

void DmxNetwork::sendPoll()
{
    send(m_artnet, nullptr, artnet::buildPoll(), broadcastAddress(), artnet::kPort);
}

void DmxNetwork::answerPoll(const QHostAddress &to)
{
    QHostAddress self = interfaceAddress();
    if (self == QHostAddress(QHostAddress::AnyIPv4)) {
        // The address the poller can reach us at: the first IPv4 address of a running interface that is not
        // loopback, or loopback when there is none.
        self = QHostAddress(QHostAddress::LocalHost);
        for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
                self = a;
                break;
            }
        }
    }
    // With three sources the text reads "#0001 [0003] Receiving".
    const QString report = QStringLiteral("#0001 [%1] %2")
                               .arg(m_merger.sources().size(), 4, 10, QLatin1Char('0'))
                               .arg(m_merger.receiving() ? QStringLiteral("Receiving") : QStringLiteral("Ready"));
    const artnet::PollReply reply = artnet::nodeReply(ipBytes(self), m_settings.input.universe,
                                                      m_settings.sourceName.left(17), m_settings.sourceName, report);
    send(m_artnet, nullptr, artnet::buildPollReply(reply), to, artnet::kPort);
}

// ---- Input --------------------------------------------------------------------------------------------------

void DmxNetwork::readSacn()
{
    // The cap leaves datagrams waiting, and readyRead is not emitted again until the waiting ones
    // are read, hence the queued call below. The pointer is tested because apply() may have closed
    // the socket before that call runs.
    for (int k = 0; k < kMaxDatagramsPerRead && m_sacnReceiver && m_sacnReceiver->hasPendingDatagrams(); ++k) {
        const QNetworkDatagram d = m_sacnReceiver->receiveDatagram(1500);
        receiveDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()), false);
    }
    // What is left after a flood is read at the next event-loop turn.
    if (m_sacnReceiver && m_sacnReceiver->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &DmxNetwork::readSacn, Qt::QueuedConnection);
}

void DmxNetwork::readArtNet()
{
    for (int k = 0; k < kMaxDatagramsPerRead && m_artnet && m_artnet->hasPendingDatagrams(); ++k) {
        const QNetworkDatagram d = m_artnet->receiveDatagram(1500);
        receiveDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()), true);
    }
    if (m_artnet && m_artnet->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &DmxNetwork::readArtNet, Qt::QueuedConnection);
}

// Sorts one datagram by the socket it came from. sACN carries only input levels here; Art-Net
// brings levels, polls from others and replies to our own polls, told apart by the op code. What
// doesn't parse or isn't meant for the input is counted in m_ignoredDatagrams and dropped.
void DmxNetwork::receiveDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 port,
                                 bool artNetSocket)
{
    using P = DmxNetworkSettings::Protocol;
    const qint64 t = now();
    if (!artNetSocket) {
        sacn::DataPacket packet;
        // Packets with our own CID are dropped, or the program would take its own sending for a
        // source.
        if (m_settings.input.protocol != P::Sacn || sacn::parseData(datagram, &packet) != sacn::ParseError::None
            || packet.universe != m_settings.input.universe || packet.cid == m_settings.cid) {
            ++m_ignoredDatagrams;
            return;
        }
        if (packet.startCode != 0) // alternate start codes carry no levels
            return;
        DmxMerger::Packet in;
        in.id = QByteArray(reinterpret_cast<const char *>(packet.cid.data()), sacn::kCidSize);
        in.name = packet.sourceName;
        in.priority = packet.priority;
        in.sequence = packet.sequence;
        in.preview = packet.preview();
        in.terminated = packet.terminated();
        in.levels = packet.levels;
        m_merger.offer(in, t);
        return;
    }
    switch (artnet::opCode(datagram)) {
    case artnet::kOpDmx: {
        artnet::Dmx dmx;
        if (m_settings.input.protocol != P::ArtNet || artnet::parseDmx(datagram, &dmx) != artnet::ParseError::None
            || dmx.portAddress != m_settings.input.universe) {
            ++m_ignoredDatagrams;
            return;
        }
        DmxMerger::Packet in;
        // The port is part of the id so that two programs on one machine count as two sources,
        // each with its own sequence. The priority stays at the packet's default, so all Art-Net
        // sources merge as equals.
        const QString id = sender.toString() + QLatin1Char(':') + QString::number(port);
        in.id = id.toLatin1();
        in.name = id;
        in.sequence = dmx.sequence;
        in.levels = dmx.levels;
        m_merger.offer(in, t);
        return;
    }
    case artnet::kOpPoll: {
        artnet::Poll poll;
        if (m_settings.input.protocol != P::ArtNet || artnet::parsePoll(datagram, &poll) != artnet::ParseError::None) {
            ++m_ignoredDatagrams;
            return;
        }
        // A targeted poll is answered only by the nodes with a port inside its range.
        const int port = m_settings.input.universe;
        // With the input on 16, a poll for 10 to 20 is answered and one for 17 to 20 is not.
        if (!poll.targeted || (port >= poll.targetBottom && port <= poll.targetTop))
            answerPoll(sender);
        return;
    }
    case artnet::kOpPollReply: {
        artnet::PollReply reply;
        if (artnet::parsePollReply(datagram, &reply) != artnet::ParseError::None) {
            ++m_ignoredDatagrams;
            return;
        }
        // Replies are taken whatever the input protocol is, since the outputs need the nodes.
        auto node = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const Node &n) { return n.address == sender; });
        if (node == m_nodes.end()) {
            if (m_nodes.size() >= kMaxArtNetNodes)
                return;
            m_nodes.append(Node{sender, {}, {}, 0});
            // append() may move the list's storage, so the iterator is taken again.
            node = m_nodes.end() - 1;
        }
        // A node with several reply packets (one per bind index) lists the ports of each.
        for (int address : reply.outputPortAddresses()) {
            // Addresses add up over replies and go when step() forgets the silent node. The limit
            // bounds what one sender can make the list hold.
            if (!node->portAddresses.contains(address) && node->portAddresses.size() < 256)
                node->portAddresses.append(address);
        }
        node->name = reply.shortName;
        node->lastSeenMs = t;
        return;
    }
    default:
        ++m_ignoredDatagrams;
        return;
    }
}

// A snapshot for display. The rate is that of the last finished span of at least one second, so it
// stays at its first value until sendOutputs() has closed one. The label shows the destination as
// configured, while sendFailed names the address actually used.
QVector<DmxNetworkOutputStats> DmxNetwork::outputStats() const
{
    QVector<DmxNetworkOutputStats> list;
    for (const OutputState &output : m_outputs) {
        DmxNetworkOutputStats stats;
        stats.label = QStringLiteral("%1 %2 -> %3")
                          .arg(output.config.protocol == DmxNetworkSettings::Protocol::Sacn ? QStringLiteral("sACN")
                                                                                          : QStringLiteral("Art-Net"))
                          .arg(output.config.universe)
                          .arg(output.config.destination);
        stats.packetsPerSecond = output.packetsPerSecond;
        stats.packets = output.packets;
        stats.failing = output.failing;
        stats.skipped = output.skipped;
        for (const Node &node : m_nodes) {
            if (output.config.protocol == DmxNetworkSettings::Protocol::ArtNet
                && node.portAddresses.contains(output.config.universe))
                stats.nodes.append(node.address.toString() + QLatin1Char(' ') + node.name);
        }
        list.append(stats);
    }
    return list;
}
