/*
 * Plays network cards on loopback UDP. Cards are gathered first with loadCards or addCard; start
 * then binds one socket per group address and one per card, and from there the sockets' readyRead
 * signals drive the work on the event loop. A group socket takes DMX frames, which are kept and
 * handed to the callback, and scans, which the cards answer with their records. A card's own
 * socket takes commands that change that card's state: a configuration replaces its record, so the
 * next scan reports the new one.
 */
#include "cardsimnet.h"
#include "safefile.h"

#include "cardsimbus.h"
#include "networktransport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace {
// A list never needs more than the 16-bit offsets plus one line of the longest length.
constexpr int kMaxListBytes = netdatagram::kMaxListOffset + 1 + netdatagram::kMaxLineLength;

QString ipText(const QHostAddress &ip)
{
    return ip.toString();
}
} // namespace

CardSimNetSettings::CardSimNetSettings()
    : groups{QHostAddress(QStringLiteral("127.0.0.21")), QHostAddress(QStringLiteral("127.0.0.22")),
             QHostAddress(QStringLiteral("127.0.0.25"))}
{
}

// Values are written into the settings as they are checked, so after a false return the object may
// hold part of the new input. Start again from a fresh object rather than using it.
bool CardSimNetSettings::parse(const QString &groupsText, const QString &groupPortText,
                               const QString &cardPortText, const QString &replyPortText, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!groupsText.trimmed().isEmpty()) {
        groups.clear();
        const QStringList parts = groupsText.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &part : parts) {
            const QHostAddress address(part.trimmed());
            // Text that is no address at all yields an object without the IPv4 protocol, so this
            // test refuses typing errors as well as IPv6 addresses such as ::1.
            if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback())
                return fail(QStringLiteral("group address \"%1\" is not a 127.x.y.z address").arg(part.trimmed()));
            groups.append(address);
        }
    }
    const struct
    {
        const QString &text;
        quint16 *port;
        const char *name;
        uint minimum; // replies need a real port; the others may ask for any free one
    } ports[] = {{groupPortText, &groupPort, "group", 0}, {cardPortText, &cardPort, "card", 0},
                 {replyPortText, &replyPort, "reply", 1}};
    // The table holds references to the texts and pointers to the members, so one loop checks and
    // fills the three ports. Blank text leaves the member as it was.
    for (const auto &p : ports) {
        if (p.text.trimmed().isEmpty())
            continue;
        bool ok = false;
        const uint value = p.text.trimmed().toUInt(&ok);
        // Parsing as uint first lets 70000 be read and then refused by the range test instead of
        // being cut to 16 bits. "0" passes for the group and card ports but fails for the reply
        // port, whose minimum is 1.
        if (!ok || value < p.minimum || value > 0xFFFF)
            return fail(QStringLiteral("%1 port \"%2\" is not a port number").arg(QLatin1String(p.name), p.text));
        *p.port = quint16(value);
    }
    return true;
}


CardSimNet::CardSimNet(QObject *parent) : QObject(parent)
{
}

CardSimNet::~CardSimNet() = default;

// The whole description goes through a temporary bus, so an error in a card without "ip" fails the
// load too. Cards added before a failing one stay in the list.
bool CardSimNet::loadCards(const QByteArray &json, QString *error)
{
    // The records come from the same description as on the DMX line, so a card reports the same record both ways.
    CardSimBus bus;
    if (!bus.loadCards(json, error))
        return false;
    const QList<SimCard> simCards = bus.cards();
    const QJsonArray list = QJsonDocument::fromJson(json).object().value(QStringLiteral("cards")).toArray();
    // The bus's cards carry the records and the JSON carries the addresses, so the two lists are
    // paired by index. This holds only while the bus keeps the cards in file order.
    for (int i = 0; i < list.size() && i < simCards.size(); ++i) {
        const QJsonValue ip = list.at(i).toObject().value(QStringLiteral("ip"));
        if (ip.isUndefined())
            continue;
        // An "ip" that is not a string turns into an empty address here, which addCard refuses
        // with a message.
        if (!addCard(QHostAddress(ip.toString()), simCards.at(i).record, error))
            return false;
    }
    return true;
}

bool CardSimNet::loadCardsFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    return loadCards(file.readAll(), error);
}

bool CardSimNet::addCard(const QHostAddress &ip, const QByteArray &record, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (ip.protocol() != QAbstractSocket::IPv4Protocol || !ip.isLoopback())
        return fail(QStringLiteral("network card \"ip\" must be a 127.x.y.z address, got \"%1\"").arg(ip.toString()));
    if (record.size() != CardRecord::kSize)
        return fail(QStringLiteral("network card %1: the record must hold 92 bytes").arg(ipText(ip)));
    // The address identifies a card: card() looks it up, the stored files are named after it, and
    // each card binds the shared card port on it. Two cards on one address would clash in all
    // three.
    for (const auto &c : m_cards) {
        if (c->state.ip == ip)
            return fail(QStringLiteral("two network cards on %1").arg(ipText(ip)));
    }
    // Each card is allocated on its own so that its address stays the same when the vector grows;
    // start hands raw pointers to the socket handlers.
    auto card = std::make_unique<Card>();
    card->state.ip = ip;
    card->state.record = record;
    m_cards.push_back(std::move(card));
    return true;
}

// Call it once the cards are in place: only cards present now get a socket, and one added later
// does not answer scans.
bool CardSimNet::start(const CardSimNetSettings &settings, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    m_settings = settings;
    QList<QHostAddress> groups;
    for (const QHostAddress &group : settings.groups) {
        // Checked again although parse does it, because the settings' fields are public and can be
        // filled in directly.
        if (group.protocol() != QAbstractSocket::IPv4Protocol || !group.isLoopback())
            return fail(QStringLiteral("group address %1 is not a loopback address").arg(group.toString()));
        // A repeated group would make the second bind on the same address and port fail.
        if (!groups.contains(group))
            groups.append(group);
    }

    // With port 0 the first bind picks a free port, say 50000, and the next groups then ask for
    // 50000 on their own addresses. If it is taken on one of those, start fails.
    quint16 groupPort = settings.groupPort;
    for (const QHostAddress &group : groups) {
        auto *socket = new QUdpSocket(this);
        if (!socket->bind(group, groupPort))
            return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(group.toString()).arg(groupPort)
                            .arg(socket->errorString()));
        groupPort = socket->localPort(); // a free port asked once is shared by every group
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readGroup(socket); });
        m_groupSockets.append(socket);
    }
    m_groupPort = groupPort;

    // Works as for the groups: the first card settles a free port and the others must get the same
    // one. Without cards, the requested value is kept unchanged.
    quint16 cardPort = settings.cardPort;
    for (const auto &card : m_cards) {
        card->socket = new QUdpSocket(this);
        if (!card->socket->bind(card->state.ip, cardPort))
            return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(ipText(card->state.ip)).arg(cardPort)
                            .arg(card->socket->errorString()));
        cardPort = card->socket->localPort();
        Card *raw = card.get();
        connect(card->socket, &QUdpSocket::readyRead, this, [this, raw] { readCard(*raw); });
    }
    m_cardPort = cardPort;
    return true;
}

void CardSimNet::readGroup(QUdpSocket *socket)
{
    // Empty the queue completely: Qt does not signal readyRead again while an earlier datagram is
    // still unread.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray data = datagram.data();
        if (data.isEmpty())
            continue;
        // A DMX frame needs both the zero first byte and the exact size. A zero byte with another
        // length is not counted as a frame.
        if (quint8(data.at(0)) == 0x00 && data.size() == netdatagram::kDmxSize) {
            ++m_dmxFrames;
            m_lastDmx = data;
            // Each group socket is bound to a single address, so the local address tells which
            // group the frame was sent to.
            m_lastDmxGroup = socket->localAddress();
            if (m_dmxCallback)
                m_dmxCallback(data);
            continue;
        }
        if (quint8(data.at(0)) != netdatagram::Scan)
            continue;
        // Counted before the sender is checked, so scanCount also includes scans that get no
        // answer.
        ++m_scans;
        const QHostAddress sender = datagram.senderAddress();
        if (!sender.isLoopback())
            continue; // answers stay on this machine
        for (const auto &card : m_cards) {
            if (!card->socket)
                continue;
            // The reply is the command byte followed by the record, 1 + 92 = 93 bytes. It leaves
            // from the card's own socket, so the receiver sees the card's address as the sender.
            const QByteArray reply = QByteArray(1, char(netdatagram::Scan)) + card->state.record;
            // Replies go to the configured port at the scan's sender address, not to the port the
            // scan came from.
            card->socket->writeDatagram(reply, sender, m_settings.replyPort);
            ++card->state.scansAnswered;
            event(*card, QStringLiteral("scan from %1, answered to port %2").arg(sender.toString()).arg(m_settings.replyPort));
        }
    }
}

void CardSimNet::readCard(Card &card)
{
    while (card.socket->hasPendingDatagrams())
        handleCardDatagram(card, card.socket->receiveDatagram().data());
}

// A handled command returns from its case. One that is too short breaks out of the switch and
// shares the "ignored" event at the end with unknown commands; short configurations have their own
// message.
void CardSimNet::handleCardDatagram(Card &card, const QByteArray &data)
{
    NetSimCard &s = card.state;
    // An empty datagram becomes -1, which no byte value can equal, so it reaches the default case
    // without reading a first byte.
    const int command = data.isEmpty() ? -1 : quint8(data.at(0));
    switch (command) {
    case netdatagram::Configuration:
        if (data.size() < netdatagram::kConfigurationSize) {
            event(card, QStringLiteral("configuration too short (%1 bytes)").arg(data.size()));
            return;
        }
        s.lastConfiguration = data.mid(1, CardRecord::kSize);
        ++s.configurations;
        // The card keeps what it was sent and reports it at the next scan.
        s.record = s.lastConfiguration;
        store(card, QStringLiteral("config.bin"), s.lastConfiguration);
        // Byte 53 of the record is byte 54 of the datagram, because the command byte comes first.
        event(card, QStringLiteral("configuration, universe %1").arg(quint8(data.at(53 + 1))));
        return;
    case netdatagram::ListBegin:
        if (data.size() < 2)
            break;
        s.listLineLength = quint8(data.at(1));
        // Only the list in progress is reset; lastList keeps the previous complete list until the
        // next list end.
        s.listData.clear();
        s.listOffsets.clear();
        event(card, QStringLiteral("list begin, lines of %1 bytes").arg(s.listLineLength));
        return;
    case netdatagram::ListLine: {
        if (data.size() < netdatagram::kListLineHeader)
            break;
        // The offset is sent high byte first: 0x01 0x2C gives 256 + 44 = 300.
        const int offset = (quint8(data.at(3)) << 8) | quint8(data.at(4));
        const QByteArray line = data.mid(netdatagram::kListLineHeader);
        if (offset + line.size() > kMaxListBytes) {
            event(card, QStringLiteral("list line at %1 ignored: too long").arg(offset));
            return;
        }
        // Lines may arrive in any order, so the buffer is first padded with zeros up to the line's
        // end. With 10 bytes held, a 5-byte line at offset 20 adds 15 zeros to reach 25, then
        // overwrites bytes 20 to 24. Gaps stay zero, and a repeated offset takes the later line.
        if (s.listData.size() < offset + line.size())
            s.listData.append(QByteArray(offset + int(line.size()) - int(s.listData.size()), '\0'));
        s.listData.replace(offset, int(line.size()), line);
        s.listOffsets.append(offset);
        return; // one event per line would flood the log; the end reports the count
    }
    case netdatagram::ListEnd:
        // The received data is copied, not cleared, so a second list end without a new begin
        // completes the same list again.
        s.lastList = s.listData;
        ++s.lists;
        store(card, QStringLiteral("list.bin"), s.lastList);
        event(card, QStringLiteral("list end, %1 line(s), %2 bytes").arg(s.listOffsets.size()).arg(s.lastList.size()));
        return;
    case netdatagram::Update:
        ++s.updateRequests;
        event(card, QStringLiteral("update request"));
        return;
    case netdatagram::Identify:
        if (data.size() < 2)
            break;
        s.identify = data.at(1) != 0;
        ++s.identifyRequests;
        event(card, QStringLiteral("identify %1").arg(s.identify ? QStringLiteral("on") : QStringLiteral("off")));
        return;
    case netdatagram::ProgramRequest:
        ++s.programRequests;
        event(card, QStringLiteral("program request"));
        return;
    default:
        break;
    }
    event(card, QStringLiteral("ignored datagram of %1 bytes").arg(data.size()));
}

void CardSimNet::event(Card &card, const QString &line)
{
    card.state.events.append(line);
    // The log is opened in append mode for each line, so lines from earlier runs remain. If it
    // cannot be opened, the line still reaches the event list and the callback.
    if (!m_storeDir.isEmpty()) {
        QFile file(QDir(m_storeDir).filePath(ipText(card.state.ip) + QStringLiteral("_events.log")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    }
    if (m_log)
        m_log(ipText(card.state.ip) + QStringLiteral(": ") + line);
}

void CardSimNet::store(const Card &card, const QString &suffix, const QByteArray &bytes) const
{
    if (m_storeDir.isEmpty())
        return;
    safefile::writeAtomically(QDir(m_storeDir).filePath(ipText(card.state.ip) + QLatin1Char('_') + suffix), bytes);
}

// The ports are known only after a successful start, so call it after that.
QString CardSimNet::describe() const
{
    QStringList names;
    for (const QHostAddress &g : m_settings.groups)
        names.append(g.toString());
    return QStringLiteral("groups %1 port %2, cards on port %3, replies to port %4")
        .arg(names.join(QLatin1Char(',')))
        .arg(m_groupPort)
        .arg(m_cardPort)
        .arg(m_settings.replyPort);
}

// Returns copies: they do not follow datagrams handled later.
QList<NetSimCard> CardSimNet::cards() const
{
    QList<NetSimCard> out;
    for (const auto &c : m_cards)
        out.append(c->state);
    return out;
}

NetSimCard CardSimNet::card(const QString &ip) const
{
    const QHostAddress address(ip);
    for (const auto &c : m_cards) {
        if (c->state.ip == address)
            return c->state;
    }
    return NetSimCard();
}
