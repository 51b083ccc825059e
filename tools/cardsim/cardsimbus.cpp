/*
 * Simulates RDM cards sharing one DMX line. JSON descriptions become SimCard values, and each
 * packet given to handlePacket is either kept as a DMX frame or run as an RDM request against the
 * cards, whose answers come back as bytes. handleRdm does discovery and addressing, answer carries
 * out one GET or SET on one card, and accepted SETs are written to the store directory. One mutex
 * guards cards, counters and store path: the public entry points take it, the private methods
 * expect it to be held. A transfer must arrive as init, pages, then commit, because each step
 * checks state left in the card by the one before.
 */
#include "cardsimbus.h"

#include "cardrecord.h"
#include "safefile.h"

#include "rdmcodec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QDebug>

#include <algorithm>

namespace {

// The fields written by buildCardRecord end at byte 85, so the last six bytes of a built record
// stay zero.
constexpr int kRecordSize = 92;
// Page n of a transfer lands at n * 128 in the card's buffer. With its 4-byte header a page
// message is 132 bytes long.
constexpr int kPageData = 128;
// The largest length that the 16-bit size field in front of read-back data can state.
constexpr int kMaxTransfer = 0xFFFF;

// Writes over existing bytes, so the array must already reach offset + 1. Bits above the 16th are
// lost; 300 (0x012C) is stored as 2C 01.
void putLe16(QByteArray &b, int offset, int value)
{
    b[offset] = char(value & 0xFF);
    b[offset + 1] = char((value >> 8) & 0xFF);
}

// The casts to quint8 matter where char is signed: a byte such as 0x80 would otherwise extend its
// sign and make the result negative.
int getLe16(const QByteArray &b, int offset)
{
    return quint8(b[offset]) | (quint8(b[offset + 1]) << 8);
}

// RDM parameter data is big-endian while the card record and the transfer headers are
// little-endian, so this cannot be swapped with putLe16.
QByteArray be16(int value)
{
    QByteArray out(2, '\0');
    out[0] = char((value >> 8) & 0xFF);
    out[1] = char(value & 0xFF);
    return out;
}

} // namespace

// The simulator reads UIDs and versions exactly as the program reads them.
bool parseUid(const QString &text, quint64 *uid, QString *why)
{
    return parseCardUid(text, uid, why);
}

bool parseVersion(const QString &text, quint32 *version)
{
    return parseVersionText(text, version);
}

// The card's UID, model, label and address must be set before the call. Keys missing from the
// description take defaults, such as period 20 and universe 1.
QByteArray buildCardRecord(const SimCard &card, const QJsonObject &d)
{
    QByteArray r(kRecordSize, '\0');
    putLe16(r, 0, card.dmxAddress);
    // The UID goes in with its highest byte first, unlike the 16-bit fields: i = 0 shifts by 40
    // and i = 5 by 0, so 0x7a7000000001 fills bytes 2 to 7 as 7a 70 00 00 00 01.
    for (int i = 0; i < 6; ++i)
        r[2 + i] = char(quint8(card.uid >> (8 * (5 - i))));
    // The label stands in when "name" is missing or not a string. Cutting at 35 bytes fills at
    // most bytes 10 to 44 and leaves byte 45 zero, which ends the text when a commit reads it back
    // as the label.
    const QByteArray name = d.value(QStringLiteral("name")).toString(card.label).toLatin1().left(35);
    std::copy(name.begin(), name.end(), r.begin() + 10);
    r[46] = char(d.value(QStringLiteral("mode")).toInt(0));
    // One-byte fields keep only the low 8 bits: model 258 is stored here as 2, while DEVICE_INFO
    // sends it in 16 bits.
    r[47] = char(card.model);
    r[48] = char(d.value(QStringLiteral("period")).toInt(20));
    r[49] = char(d.value(QStringLiteral("options")).toInt(0));
    const QJsonArray leds = d.value(QStringLiteral("lineLeds")).toArray();
    const QJsonArray offsets = d.value(QStringLiteral("lineOffsets")).toArray();
    // Every field is 16 bits: a description with huge counts is clamped, never summed past the int range.
    auto field16 = [](const QJsonValue &v) { return int(std::clamp<double>(v.toDouble(), 0, 0xFFFF)); };
    qint64 total = 0;
    // All eight lines are written whatever the arrays hold: missing entries become 0 and entries
    // past the eighth are ignored. Counts occupy bytes 54 to 69 and offsets bytes 70 to 85.
    for (int i = 0; i < 8; ++i) {
        const int n = i < leds.size() ? field16(leds.at(i)) : 0;
        total += n;
        putLe16(r, 54 + 2 * i, n);
        putLe16(r, 70 + 2 * i, i < offsets.size() ? field16(offsets.at(i)) : 0);
    }
    // An explicit "totalLeds" wins over the sum. A sum too large for the field is capped, so lines
    // of 40000 and 30000 give 65535, not 70000 with its upper bits cut off.
    putLe16(r, 50, d.contains(QStringLiteral("totalLeds")) ? field16(d.value(QStringLiteral("totalLeds")))
                                                          : int(std::min<qint64>(total, 0xFFFF)));
    r[52] = char(d.value(QStringLiteral("nbrLines")).toInt(std::min<int>(int(leds.size()), 8)));
    r[53] = char(d.value(QStringLiteral("universe")).toInt(1));
    return r;
}

// All or nothing: cards collect in a local list and join the bus only after the last one has
// parsed, so an error leaves the bus as it was. Repeated loads add to the cards already there, and
// an object without a "cards" array succeeds with nothing added.
bool CardSimBus::loadCards(const QByteArray &json, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("cards file is not a JSON object: %1").arg(parseError.errorString()));
    const QJsonArray list = doc.object().value(QStringLiteral("cards")).toArray();
    QList<SimCard> loaded;
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        SimCard card;
        QString why;
        // Earlier entries have all been appended by now, so loaded.size() + 1 is the position of
        // this card in the file, counted from 1.
        if (!o.value(QStringLiteral("uid")).isString())
            return fail(QStringLiteral("card %1 has no \"uid\" (%2)").arg(loaded.size() + 1).arg(uidFormsText()));
        if (!parseUid(o.value(QStringLiteral("uid")).toString(), &card.uid, &why))
            return fail(QStringLiteral("card %1: \"uid\" \"%2\" is not a card UID (%3); write it as %4")
                            .arg(loaded.size() + 1)
                            .arg(o.value(QStringLiteral("uid")).toString().left(40), why, uidFormsText()));
        card.model = o.value(QStringLiteral("model")).toInt(0);
        if (o.contains(QStringLiteral("version"))
            && !parseVersion(o.value(QStringLiteral("version")).toString(), &card.version))
            return fail(QStringLiteral("card %1: \"version\" must read a.b.c.d").arg(uidText(card.uid)));
        card.label = o.value(QStringLiteral("label")).toString();
        card.dmxAddress = o.value(QStringLiteral("address")).toInt(1);
        card.identification = o.value(QStringLiteral("identification")).toBool(true);
        card.deviceInfo = o.value(QStringLiteral("deviceInfo")).toBool(true);
        card.acceptTransfers = o.value(QStringLiteral("acceptTransfers")).toBool(true);
        card.silent = o.value(QStringLiteral("silent")).toBool(false);
        // A page size of at least 1 is needed because the read-page reply multiplies it by the
        // page number; with 0, each page would start at offset 0.
        card.readPageSize = std::clamp(o.value(QStringLiteral("readPageSize")).toInt(128), 1, 174);
        // Any negative number becomes -1, which means the card never drops out by itself.
        card.pagesBeforeSilence = std::max(-1, o.value(QStringLiteral("pagesBeforeSilence")).toInt(-1));
        if (o.contains(QStringLiteral("recordHex"))) {
            // fromHex skips characters that are not hex digits, so spaces between bytes are
            // accepted and the length check catches a wrong count.
            card.record = QByteArray::fromHex(o.value(QStringLiteral("recordHex")).toString().toLatin1());
            if (card.record.size() != kRecordSize)
                return fail(QStringLiteral("card %1: \"recordHex\" must hold 92 bytes").arg(uidText(card.uid)));
        } else {
            // This has to follow the assignments above, since the record copies the card's UID,
            // model, address and label.
            card.record = buildCardRecord(card, o.value(QStringLiteral("record")).toObject());
        }
        // An object is rewritten as compact JSON, a string is kept as given without being parsed.
        // Anything else leaves jsonConfig empty, and the card then serves its binary record as its
        // configuration.
        const QJsonValue config = o.value(QStringLiteral("config"));
        if (config.isObject())
            card.jsonConfig = QJsonDocument(config.toObject()).toJson(QJsonDocument::Compact);
        else if (config.isString())
            card.jsonConfig = config.toString().toLatin1();
        loaded.append(card);
    }
    // The lock is taken only for the append, so parsing a long file does not hold up the thread
    // answering the line.
    QMutexLocker lock(&m_mutex);
    m_cards += loaded;
    return true;
}

bool CardSimBus::loadCardsFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    return loadCards(file.readAll(), error);
}

void CardSimBus::addCard(const SimCard &card)
{
    QMutexLocker lock(&m_mutex);
    m_cards.append(card);
}

// Going silent drops an unfinished transfer, so after coming back the card refuses pages until a
// new init. Its settings, stored blocks and muted flag are kept.
bool CardSimBus::setSilent(quint64 uid, bool silent)
{
    QMutexLocker lock(&m_mutex);
    for (SimCard &c : m_cards) {
        if (c.uid == uid) {
            c.silent = silent;
            if (silent)
                c.transferActive = false; // a card back on the line starts afresh
            return true;
        }
    }
    return false;
}

bool CardSimBus::removeCard(quint64 uid)
{
    QMutexLocker lock(&m_mutex);
    const auto before = m_cards.size();
    // Erases every card with this UID, not just the first; the change in size tells whether there
    // was one.
    m_cards.erase(std::remove_if(m_cards.begin(), m_cards.end(), [uid](const SimCard &c) { return c.uid == uid; }),
                  m_cards.end());
    return m_cards.size() != before;
}

// mkpath also creates missing parent directories. An empty path turns all writing off.
void CardSimBus::setStoreDirectory(const QString &dir)
{
    QMutexLocker lock(&m_mutex);
    m_storeDir = dir;
    if (!dir.isEmpty())
        QDir().mkpath(dir);
}

void CardSimBus::setDmxFrameCallback(std::function<void(const QByteArray &)> callback)
{
    QMutexLocker lock(&m_mutex);
    m_frameCallback = std::move(callback);
}

// Returns a snapshot: what the line does to the cards afterwards does not show in it.
QList<SimCard> CardSimBus::cards() const
{
    QMutexLocker lock(&m_mutex);
    return m_cards;
}

// An unknown UID gives a default SimCard with uid 0; hasCard tells the two cases apart.
SimCard CardSimBus::card(quint64 uid) const
{
    QMutexLocker lock(&m_mutex);
    for (const SimCard &c : m_cards)
        if (c.uid == uid)
            return c;
    return SimCard();
}

bool CardSimBus::hasCard(quint64 uid) const
{
    QMutexLocker lock(&m_mutex);
    return std::any_of(m_cards.begin(), m_cards.end(), [&](const SimCard &c) { return c.uid == uid; });
}

QByteArray CardSimBus::lastDmxFrame() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastFrame;
}

int CardSimBus::dmxFrameCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_frames;
}

int CardSimBus::discoveryRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_discoveryRequests;
}

int CardSimBus::rdmRequests() const
{
    QMutexLocker lock(&m_mutex);
    return m_rdmRequests;
}

QByteArray CardSimBus::handlePacket(const QByteArray &packet)
{
    if (packet.isEmpty())
        return QByteArray();
    const quint8 startCode = quint8(packet[0]);
    if (startCode == 0x00) {
        std::function<void(const QByteArray &)> callback;
        // A stored frame is one start code plus 512 slots. A 25-byte packet gets 488 zeros added
        // and a longer one is cut, so readers can index any slot.
        QByteArray frame = packet.left(513);
        frame.append(QByteArray(513 - frame.size(), '\0'));
        {
            QMutexLocker lock(&m_mutex);
            m_lastFrame = frame;
            ++m_frames;
            // The callback is copied under the lock and called after its release. m_mutex is not
            // recursive, so a callback that asks the bus for its cards would deadlock if it ran
            // inside the block.
            callback = m_frameCallback;
        }
        if (callback)
            callback(frame);
        return QByteArray();
    }
    if (startCode == rdm::kStartCode) {
        // The lock is held for the whole request, including files written by a SET, so other
        // threads see the state before or after a request and never halfway.
        QMutexLocker lock(&m_mutex);
        return handleRdm(packet);
    }
    return QByteArray(); // other alternate start codes: nobody listens
}

QByteArray CardSimBus::handleRdm(const QByteArray &packet)
{
    rdm::Message request;
    // A responder ignores anything it cannot parse or whose checksum is wrong.
    if (!rdm::parseMessage(reinterpret_cast<const uint8_t *>(packet.constData()), packet.size(), &request))
        return QByteArray();
    // Counts each request that parses, discovery included, even if no card answers it.
    ++m_rdmRequests;
    // The low 32 bits all set address every device of one manufacturer, as in 0x7A70FFFFFFFF; the
    // upper 16 bits then say which one.
    const bool broadcast = request.destination == rdm::kBroadcastUid
                           || (request.destination & 0xFFFFFFFFULL) == 0xFFFFFFFFULL;

    if (request.commandClass == rdm::DiscoveryCommand && request.pid == rdm::PidDiscUniqueBranch) {
        ++m_discoveryRequests;
        // The data must be two 6-byte UIDs, the lower bound and then the upper, both inclusive.
        if (request.data.size() != 12)
            return QByteArray();
        const auto *bounds = reinterpret_cast<const uint8_t *>(request.data.constData());
        const quint64 lower = rdm::getUid(bounds), upper = rdm::getUid(bounds + 6);
        QList<QByteArray> answers;
        // Muted cards keep quiet here, which lets a controller mute each card it finds and search
        // on for the rest.
        for (const SimCard &c : m_cards)
            if (!c.muted && !c.silent && c.uid >= lower && c.uid <= upper)
                answers.append(rdm::encodeDiscoveryResponse(c.uid));
        if (answers.isEmpty())
            return QByteArray();
        if (answers.size() == 1)
            return answers.first();
        // Several responders drive the line at once: the receiver sees the bits OR-ed together with framing
        // errors, never a clean separator. Modelled as the OR of the answers with no 0xAA left.
        QByteArray garbage = answers.first();
        // garbage starts as the first answer, so OR-ing that one in again changes nothing.
        for (const QByteArray &a : answers)
            for (int i = 0; i < garbage.size() && i < a.size(); ++i)
                garbage[i] = char(quint8(garbage[i]) | quint8(a[i]));
        // A byte on which all answers agree, as they do on the separator, passes through the OR
        // unchanged. Setting one more bit turns 0xAA into 0xEA.
        for (char &b : garbage)
            if (quint8(b) == 0xAA)
                b = char(0xEA);
        return garbage;
    }

    QByteArray reply;
    for (SimCard &c : m_cards) {
        // The last case compares the upper 16 bits of the UIDs: a request to 0x7A70FFFFFFFF
        // reaches 0x7A7000000001 but not a card of another manufacturer.
        const bool addressed = c.uid == request.destination || request.destination == rdm::kBroadcastUid
                               || (broadcast && (request.destination >> 32) == (c.uid >> 32));
        if (!addressed || c.silent)
            continue;
        // Only page requests sent to this very card count, and they count before they are
        // examined, so a refused page uses one up too. With a value of 2, two requests pass and
        // the third silences the card.
        if (c.pagesBeforeSilence >= 0 && request.destination == c.uid
            && (request.pid == rdm::PidTransferPage || request.pid == rdm::PidReadPage)) {
            // The counter stays at 0, so a card brought back with setSilent falls silent again at
            // its next page request.
            if (c.pagesBeforeSilence == 0) {
                c.silent = true;
                c.transferActive = false;
                continue;
            }
            --c.pagesBeforeSilence;
        }
        bool respond = true;
        int responseType = rdm::ResponseAck;
        QByteArray data;
        // Mute and unmute take effect on a broadcast as well, although nothing is sent back then.
        // Other discovery parameters get no answer.
        if (request.commandClass == rdm::DiscoveryCommand) {
            if (request.pid == rdm::PidDiscMute)
                c.muted = true;
            else if (request.pid == rdm::PidDiscUnMute)
                c.muted = false;
            else
                respond = false;
            data = QByteArray(2, '\0'); // control field
        } else {
            data = answer(c, request.commandClass, request.pid, request.data, &respond, &responseType);
        }
        // Tested only after answer has run: a broadcast SET changes each card it addresses, and
        // only the reply is dropped.
        if (broadcast || !respond)
            continue;
        // The reply mirrors the request: the addresses swap, the transaction number is kept so
        // that the controller can match them, and the command class goes up by one, as from GET
        // 0x20 to its response 0x21.
        rdm::Message m;
        m.destination = request.source;
        m.source = c.uid;
        m.transaction = request.transaction;
        m.portOrResponseType = quint8(responseType);
        m.messageCount = 0;
        m.subDevice = request.subDevice;
        m.commandClass = quint8(request.commandClass + 1);
        m.pid = request.pid;
        m.data = data;
        reply = QByteArray(1, '\0') + rdm::buildMessage(m);
    }
    return reply;
}

// Returns the parameter data of the reply. The caller must preset *responseType to ACK, because
// only nack changes it. GETs return from their case; accepted SETs break to the common end, where
// the state is saved, while a refused SET returns earlier with the card unchanged.
QByteArray CardSimBus::answer(SimCard &c, int commandClass, int pid, const QByteArray &data, bool *respond,
                              int *responseType)
{
    auto nack = [&](quint16 reason) {
        *responseType = rdm::ResponseNackReason;
        return be16(reason);
    };
    // No bounds check here: each case tests data.size() before it reads a byte.
    const auto u8 = [&](int i) { return quint8(data[i]); };

    if (commandClass == rdm::GetCommand) {
        switch (pid) {
        case rdm::PidDeviceInfo: {
            if (!c.deviceInfo)
                return nack(rdm::NackUnknownPid);
            QByteArray info;
            // The order and widths are fixed by RDM and add up to 19 bytes, so a field cannot be
            // dropped or widened.
            info += be16(0x0100);                 // RDM protocol 1.0
            info += be16(c.model);                // device model id
            info += be16(0x0101);                 // product category: fixture
            for (int i = 3; i >= 0; --i)          // software version, bytes 6..9
                info += char(quint8(c.version >> (8 * i)));
            info += be16(16);                     // DMX footprint
            info += be16(0x0101);                 // personality 1 of 1
            info += be16(c.dmxAddress);
            info += be16(0);                      // sub-devices
            info += char(0);                      // sensors
            return info;
        }
        case rdm::PidDeviceLabel:
            // A label from the cards file may be longer than the 32 bytes RDM allows; a SET
            // refuses such a length instead of cutting it.
            return c.label.toLatin1().left(32);
        case rdm::PidDmxStartAddress:
            return be16(c.dmxAddress);
        case rdm::PidIdentifyDevice:
            return QByteArray(1, char(c.identify ? 1 : 0));
        case rdm::PidPowerState:
            return QByteArray(1, char(c.powerState));
        case rdm::PidIdentification:
            if (!c.identification)
                return nack(rdm::NackUnknownPid);
            return QByteArray("VARMESTO", 8) + QByteArray(1, '\0') + QByteArray(1, '\0') + be16(c.model);
        case rdm::PidCardRecord:
            return c.record;
        // The reply is one slice of a stream made of an 8-byte header and the content. With a
        // 92-byte record and readPageSize 64 the stream has 100 bytes: page 0 returns 64, page 1
        // returns 36, and page 2 would start at 128 and is refused.
        case rdm::PidReadPage: {
            if (data.size() != 3)
                return nack(rdm::NackFormatError);
            const int type = u8(0), index = u8(1), page = u8(2);
            QByteArray content;
            // Type 0, index 0 is the live configuration and is read from the card's own fields, so
            // it includes a start address set since the last commit.
            if (type == 0 && index == 0)
                content = c.jsonConfig.isEmpty() ? c.record : c.jsonConfig;
            else if (c.stored.contains(qMakePair(type, index)))
                content = c.stored.value(qMakePair(type, index));
            else
                return nack(rdm::NackDataOutOfRange);
            content = content.left(kMaxTransfer);
            QByteArray stream(8, '\0');
            putLe16(stream, 0, content.size());
            putLe16(stream, 2, rdm::kGuardMarker);
            stream += content;
            const int from = page * c.readPageSize;
            // The header makes the stream at least 8 bytes long, so page 0 gets an answer even for
            // empty content.
            if (from >= stream.size())
                return nack(rdm::NackDataOutOfRange);
            return stream.mid(from, c.readPageSize);
        }
        default:
            return nack(rdm::NackUnknownPid);
        }
    }

    if (commandClass != rdm::SetCommand)
        return nack(rdm::NackUnsupportedCommandClass);

    switch (pid) {
    case rdm::PidDeviceLabel:
        if (data.size() > 32)
            return nack(rdm::NackFormatError);
        c.label = QString::fromLatin1(data);
        break;
    case rdm::PidDmxStartAddress: {
        if (data.size() != 2)
            return nack(rdm::NackFormatError);
        // The address arrives big-endian: 01 2C is 300.
        const int address = (u8(0) << 8) | u8(1);
        if (address < 1 || address > 512)
            return nack(rdm::NackDataOutOfRange);
        c.dmxAddress = address;
        // The record holds its own copy of the address; without this a read of the record would
        // still show the old one.
        putLe16(c.record, 0, address);
        break;
    }
    case rdm::PidIdentifyDevice:
        // A wrong length is a format error; a single byte above 1 is well formed but out of range.
        if (data.size() != 1 || u8(0) > 1)
            return nack(data.size() != 1 ? rdm::NackFormatError : rdm::NackDataOutOfRange);
        c.identify = u8(0) == 1;
        break;
    case rdm::PidResetDevice:
        // The optional byte is accepted but not looked at. A reset ends an unfinished transfer and
        // keeps the settings.
        if (data.size() > 1)
            return nack(rdm::NackFormatError);
        ++c.resetCount;
        c.transferActive = false;
        break;
    case rdm::PidPowerState:
        if (data.size() != 1)
            return nack(rdm::NackFormatError);
        c.powerState = u8(0);
        break;
    case rdm::PidTransferInit:
        // Byte 0 is the index and byte 1 the type, the reverse of the commit and read-page
        // requests. Bytes 4 and 5 hold the size, 6 and 7 the guard marker.
        if (data.size() != 8 || getLe16(data, 6) != rdm::kGuardMarker)
            return nack(rdm::NackFormatError);
        if (!c.acceptTransfers)
            return nack(rdm::NackHardwareFault);
        c.transferActive = true;
        c.transferIndex = u8(0);
        c.transferType = u8(1);
        c.transferSize = getLe16(data, 4);
        // A new init throws away whatever an unfinished transfer had collected.
        c.transferData.clear();
        c.pagesReceived.clear();
        break;
    case rdm::PidTransferPage: {
        // Each page carries the full 128 bytes, the last one too; the commit cuts off the surplus.
        if (data.size() != 4 + kPageData)
            return nack(rdm::NackFormatError);
        if (!c.transferActive)
            return nack(rdm::NackDataOutOfRange);
        const int page = getLe16(data, 0);
        const int offset = page * kPageData;
        // A size of 200 admits pages 0 and 1 and refuses page 2, which would start at 256. Using
        // at least 1 lets page 0 through for a transfer of size 0.
        if (offset >= std::max(c.transferSize, 1))
            return nack(rdm::NackDataOutOfRange);
        // Pages may come in any order: if page 1 comes first the buffer grows to 256 bytes with
        // zeros in place of page 0. A repeated page overwrites its earlier copy.
        if (c.transferData.size() < offset + kPageData)
            c.transferData.append(QByteArray(offset + kPageData - c.transferData.size(), '\0'));
        std::copy(data.begin() + 4, data.end(), c.transferData.begin() + offset);
        c.pagesReceived.append(page);
        break;
    }
    case rdm::PidTransferCommit: {
        if (data.size() != 4)
            return nack(rdm::NackFormatError);
        const int type = u8(0), index = u8(1), size = getLe16(data, 2);
        // The commit must repeat the values of the init. A mismatch leaves the transfer active, so
        // a correct commit can still follow.
        if (!c.transferActive || type != c.transferType || index != c.transferIndex || size != c.transferSize)
            return nack(rdm::NackDataOutOfRange);
        // The content gets exactly the announced size: for 200 bytes, two pages (256) are cut to
        // 200, while page 0 alone is filled up with 72 zeros.
        QByteArray content = c.transferData.left(size);
        content.append(QByteArray(size - content.size(), '\0'));
        c.transferActive = false;
        c.stored.insert(qMakePair(type, index), content);
        // This block replaces the live configuration. A JSON card takes any content as its new
        // text; a record card takes only exactly 92 bytes and otherwise keeps its record, with the
        // block still in stored.
        if (type == 0 && index == 0) {
            if (!c.jsonConfig.isEmpty()) {
                c.jsonConfig = content;
            } else if (content.size() == kRecordSize) {
                c.record = content;
                // Address and label are also kept outside the record and must follow it; the
                // card's UID and model stay as they were.
                c.dmxAddress = getLe16(content, 0);
                c.label = QString::fromLatin1(content.mid(10, 36).constData()); // up to the NUL
            }
        }
        persist(c, QStringLiteral("t%1_i%2.bin").arg(type).arg(index), content);
        break;
    }
    case rdm::PidLineTest:
        if (data.size() != 20)
            return nack(rdm::NackFormatError);
        c.lastLineTest = data;
        persist(c, QStringLiteral("linetest.bin"), data);
        break;
    default:
        return nack(rdm::NackUnknownPid);
    }
    *respond = true;
    persistState(c);
    return QByteArray();
}

// A failed write is only logged: the card has already changed in memory and the controller still
// gets its ACK.
void CardSimBus::persist(const SimCard &card, const QString &suffix, const QByteArray &bytes) const
{
    if (m_storeDir.isEmpty())
        return;
    // What tests read back is either the whole block or the previous one, never a short file.
    const QString path = QDir(m_storeDir).filePath(uidText(card.uid) + QLatin1Char('_') + suffix);
    QString error;
    if (!safefile::writeAtomically(path, bytes, &error))
        qWarning().noquote() << "glintrow-cardsim: cannot store" << path << error;
}

// Rewrites the whole state file after each accepted SET. Muting, silence and transfer progress are
// not part of it.
void CardSimBus::persistState(const SimCard &c) const
{
    if (m_storeDir.isEmpty())
        return;
    QJsonObject o;
    o.insert(QStringLiteral("uid"), uidText(c.uid));
    o.insert(QStringLiteral("label"), c.label);
    o.insert(QStringLiteral("address"), c.dmxAddress);
    o.insert(QStringLiteral("identify"), c.identify);
    o.insert(QStringLiteral("powerState"), c.powerState);
    o.insert(QStringLiteral("resetCount"), c.resetCount);
    o.insert(QStringLiteral("recordHex"), QString::fromLatin1(c.record.toHex()));
    persist(c, QStringLiteral("state.json"), QJsonDocument(o).toJson());
}
