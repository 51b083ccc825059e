/*
 * Scans an RDM line for cards and turns what they report into table rows. start() prepares a scan
 * and each step() does one piece of it: state 1 reads the known rows again, state 2 searches the
 * UID range by halving it, and state 0 is idle. A card that has been refreshed or found is muted,
 * so the search hears the ones that are left. The outcome of a step travels in a CardScanStep,
 * while m_rows is the scanner's own copy of the table and has to match it. The free functions
 * convert between rows, binary records and JSON configurations.
 */
#include "cardscanner.h"
#include "waits.h"

#include "cardform.h"
#include "cardtransfer.h"
#include "qtrdm.h"
#include "rdmcodec.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

void debugLine(const QString &text)
{
    qDebug().noquote() << text;
}

QString jsonText(const QJsonValue &value)
{
    // A whole number is printed without a decimal part; fractions and texts go through QVariant,
    // and a missing value gives an empty text.
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    return value.toVariant().toString();
}

} // namespace

// The position of a name is the mode number a card stores, so the order must not change: "master"
// is 1, the value the mode tests below compare with.
QStringList cardModeNames()
{
    return {QStringLiteral("Slave"), QStringLiteral("master"), QStringLiteral("Mst+Slave"), QStringLiteral("MstPro")};
}

// The match is exact, case included. An unknown text gives -1, which recordFromRow refuses.
int cardModeIndex(const QString &text)
{
    return int(cardModeNames().indexOf(text));
}

bool parseIdentification(const unsigned char *data, int size, int *modelId)
{
    // The size is tested first, so a short or failed read is never compared. The nine bytes are
    // the eight letters and their NUL.
    if (!data || size != 12 || std::memcmp(data, "VARMESTO\0", 9) != 0)
        return false;
    // High byte first, unlike the numbers in a CardRecord: 01 02 gives 258.
    if (modelId)
        *modelId = (data[10] << 8) | data[11];
    return true;
}

CardRow fillRowFromRecord(const CardRecord &record)
{
    CardRow row;
    // Name is left out on purpose of the flags: the callers add it, from the record or from the
    // device label.
    row.fields = CardRow::Address | CardRow::ModeIndex | CardRow::Options | CardRow::Lines | CardRow::TotalLeds
                 | CardRow::LineLeds | CardRow::Model;
    row.uid = record.uid;
    row.addressText = QString::number(record.address);
    row.modeIndex = record.mode;
    row.optionS = record.optionS();
    row.optionC = record.optionC();
    row.optionsUserCheckable = true;
    row.linesText = QString::number(record.lines);
    row.model = record.model;
    row.modelText = QString::number(record.model);
    if (record.mode == 1) {
        // A master drives its lines from its own lists: the LED counts do not apply.
        row.totalLedsText = QStringLiteral("0");
        for (int i = 0; i < CardRecord::kLines; ++i)
            row.lineTexts << QStringLiteral("0");
    } else {
        row.totalLedsText = QString::number(record.totalLeds);
        for (int i = 0; i < CardRecord::kLines; ++i)
            row.lineTexts << lineCellText(record.lineSizes[size_t(i)], record.lineOffsets[size_t(i)]);
    }
    // The record goes along with the row, so values that have no cell, such as the period, are not
    // lost.
    row.hasRecord = true;
    row.record = record;
    return row;
}

// A flag is set just for the keys that are present, so a missing value can be told from an empty
// one. Nothing is required: an empty object gives a row without flags.
CardRow fillRowFromJson(const QJsonObject &config)
{
    CardRow row;
    row.fromJson = true;
    row.optionsUserCheckable = false;
    if (config.contains(QStringLiteral("nomCarte"))) {
        row.name = config.value(QStringLiteral("nomCarte")).toString();
        row.fields |= CardRow::Name;
        debugLine(QStringLiteral("Nom de la carte : %1").arg(row.name));
    }
    if (config.contains(QStringLiteral("DMXaddr"))) {
        row.addressText = jsonText(config.value(QStringLiteral("DMXaddr")));
        row.fields |= CardRow::Address;
    }
    if (config.contains(QStringLiteral("modele"))) {
        row.model = config.value(QStringLiteral("modele")).toInt();
        row.modelText = jsonText(config.value(QStringLiteral("modele")));
        row.fields |= CardRow::Model;
        debugLine(QStringLiteral("Modele : %1").arg(row.modelText));
    }
    // -1 stands for a missing or non-numeric mode; it is neither the master mode nor a valid index
    // into the names.
    const int mode = config.value(QStringLiteral("masterMode")).toInt(-1);
    if (config.contains(QStringLiteral("masterMode"))) {
        const QStringList names = cardModeNames();
        row.modeIndex = mode;
        // A mode without a name shows its raw value: 7 gives "7".
        row.modeText = mode >= 0 && mode < names.size() ? names.at(mode)
                                                        : jsonText(config.value(QStringLiteral("masterMode")));
        row.fields |= CardRow::ModeText;
    }
    // For a master the LED cells get neither text nor flag, and the line count comes from the card
    // instead of being counted from the sizes.
    if (mode == 1) {
        if (config.contains(QStringLiteral("nbrLines"))) {
            row.linesText = jsonText(config.value(QStringLiteral("nbrLines")));
            row.fields |= CardRow::Lines;
        }
    } else if (config.value(QStringLiteral("lineSizes")).isArray()) {
        const QJsonArray sizes = config.value(QStringLiteral("lineSizes")).toArray();
        qint64 total = 0; // 64 bits: a card could report absurd sizes
        int used = 0;
        // Entries past the eighth are left out of the total too. Sizes 60, 0 and 30 give three
        // line texts, a total of 90 and 2 used lines.
        for (int i = 0; i < sizes.size() && i < CardRecord::kLines; ++i) {
            const int n = sizes.at(i).toInt();
            row.lineTexts << QString::number(n);
            total += n;
            if (n > 0)
                ++used;
        }
        row.totalLedsText = QString::number(total);
        row.linesText = QString::number(used);
        row.fields |= CardRow::LineLeds | CardRow::TotalLeds | CardRow::Lines;
    }
    if (config.contains(QStringLiteral("montage"))) {
        const int montage = config.value(QStringLiteral("montage")).toInt();
        // Bits 0 and 1 have the same meaning as in the options byte of a binary record.
        row.optionS = montage & 1;
        row.optionC = montage & 2;
        row.fields |= CardRow::Options;
    }
    return row;
}

// Uses the same fill functions as the scan, so a row made from written data looks like one read
// from the card. `row` must not be null and is left alone when the data does not parse.
bool rowFromWrittenConfig(bool json, const QByteArray &data, quint32 version, CardRow *row)
{
    if (json) {
        const QJsonDocument doc = QJsonDocument::fromJson(data);
        if (!doc.isObject())
            return false;
        *row = fillRowFromJson(doc.object());
        return true;
    }
    CardRecord record;
    if (!CardRecord::parse(data, &record))
        return false;
    *row = fillRowFromRecord(record);
    row->fields |= CardRow::Name;
    row->name = record.nameText();
    // Below this version the model byte means nothing, so the row must not present it as a known
    // model.
    if (version < cardform::kModelByteMinVersion)
        row->fields &= ~CardRow::Model;
    return true;
}

bool recordFromRow(const CardRow &row, quint64 uid, const CardRecord *lastReported, CardRecord *record, int *universe,
                   QString *error)
{
    // Cells are free text: an empty or non-numeric one reads 0 and 70000 reads 65535, so the casts
    // to 16 bits below cannot wrap.
    auto number = [](const QString &text) {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? int(std::clamp<qlonglong>(v, 0, 0xFFFF)) : 0;
    };
    // The index wins when its flag is set. A row from JSON carries the mode name instead, which is
    // looked up again here.
    int mode = row.modeIndex;
    if (row.has(CardRow::ModeText) && !row.has(CardRow::ModeIndex))
        mode = cardModeIndex(row.modeText);
    // The mode has to fit one byte. The refusal comes before `record` and `universe` are written,
    // so both keep their old values.
    if (mode < 0 || mode > 255) {
        if (error)
            *error = QStringLiteral("Mode inconnu : %1").arg(row.modeText);
        return false;
    }

    CardRecord r;
    if (lastReported) {
        // What the table does not show stays as the card last reported it.
        r.model = lastReported->model;
        r.period = lastReported->period;
        r.universe = lastReported->universe;
        r.reserved86 = lastReported->reserved86;
        // The LED type shares its byte with the S and C options. Each setter keeps the other bits,
        // so setting S and C further down does not lose the type.
        r.setLedType(lastReported->ledType());
    }
    // "2:17" gives universe 2 and address 17, while "17" alone means universe 1. The typed
    // universe goes out through `universe`; the record keeps the byte last reported.
    int u = 1;
    int address = 0;
    const int colon = row.addressText.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        address = number(row.addressText);
    } else {
        u = number(row.addressText.left(colon));
        address = number(row.addressText.mid(colon + 1));
        debugLine(QStringLiteral("Univers %1\tadresse %2").arg(u).arg(address));
    }
    if (universe)
        *universe = u;
    r.address = quint16(address);
    r.uid = uid & 0xFFFFFFFFFFFFULL;
    r.reserved8 = {0, 0};
    r.setName(row.name);
    r.mode = quint8(mode);
    r.totalLeds = quint16(number(row.totalLedsText));
    // Capped first, because 256 would wrap to 0 in the single byte.
    r.lines = quint8(std::min(number(row.linesText), 255));
    r.setOptionS(row.optionS);
    r.setOptionC(row.optionC);
    debugLine(QStringLiteral("Options : %1").arg(r.options));
    for (int i = 0; i < CardRecord::kLines; ++i) {
        const QString text = i < row.lineTexts.size() ? row.lineTexts.at(i) : QString();
        int leds = 0, offset = 0;
        // The result is ignored, so a missing or bad cell is stored as 0 instead of refusing the
        // row. "60ox" keeps its 60 LEDs with offset 0.
        parseLineCellText(text, &leds, &offset);
        const int o = text.indexOf(QLatin1Char('o'));
        if (o >= 0) {
            debugLine(QStringLiteral("trouvé o %1 %2").arg(i).arg(8 + i));
            debugLine(QStringLiteral("reste %1").arg(text.mid(o + 1)));
            debugLine(QStringLiteral("  leds : %1").arg(text.left(o)));
        }
        r.lineSizes[size_t(i)] = quint16(leds);
        r.lineOffsets[size_t(i)] = quint16(offset);
    }
    if (record)
        *record = r;
    return true;
}

// The three values belong together: the halving relies on m_middle lying between the bounds. The
// search returns to the full range after a find, where the muted card stays silent and the others
// can be heard.
void CardScanner::resetRange()
{
    m_lower = kFullLower;
    m_upper = kFullUpper;
    m_middle = kFullMiddle;
}

CardScanner::CardScanner(qtRdm &rdm) : m_rdm(rdm)
{
    setClock({});
}

void CardScanner::setClock(Clock clock)
{
    // An empty clock selects the monotonic one, so a change of the system time during a scan does
    // not move the time limit.
    if (clock) {
        m_clock = std::move(clock);
        return;
    }
    m_clock = monotonicClock();
}

void CardScanner::start(const QList<TableRow> &rows)
{
    m_added = 0;
    m_startedAt = m_clock();
    // Cards muted by an earlier scan would not answer the search and would seem absent, so they
    // are all released first.
    m_rdm.DiscUnMute(rdm::kBroadcastUid);
    resetRange();
    m_rows = rows;
    // With known rows the refresh comes first: it mutes those cards, which leaves the search to
    // the new ones.
    if (m_rows.isEmpty()) {
        debugLine(QStringLiteral("Table vide"));
        m_state = 2;
    } else {
        m_state = 1;
    }
    m_rowIndex = 0;
    m_repeatFinds = 0;
    // A broadcast gets no reply, so nothing tells whether the first one reached every card; this
    // gives a card that missed it a second chance.
    m_rdm.DiscUnMute(rdm::kBroadcastUid);
    m_counter = 0;
}

// Refreshes at most one row or makes one round of the search, so the caller has to keep calling
// until the step reports an end. When idle it returns a default step.
CardScanStep CardScanner::step()
{
    CardScanStep s;
    if (m_state == 0)
        return s;
    s.active = true;
    ++m_counter;
    s.statusText = QStringLiteral("Scan ") + QString(m_counter, QLatin1Char('.'));
    s.statusStyle = statusStyle();
    // Reset after the text is built, so the row of dots grows to kMaxDots + 1 and then starts
    // again at one.
    if (m_counter > kMaxDots)
        m_counter = 0;
    if (!m_rdm.handle()) {
        stopWithMessage(s, noLineMessage());
        return s;
    }
    if (m_state == 2)
        searchStep(s);
    else
        refreshStep(s);
    // Asked after the work, because the line can drop between two requests of the same step.
    if (m_rdm.lineDown()) {
        // What this step read came from a dead line, not from the cards: nothing of it reaches the table.
        if (s.action == CardScanStep::RefreshRow)
            s.action = CardScanStep::NoAction;
        stopWithMessage(s, noLineMessage());
    }
    return s;
}

void CardScanner::finish(CardScanStep &s, CardScanStep::End end)
{
    m_state = 0;
    s.end = end;
    // Giving up leaves the progress text and style from step() in place; the closing message and
    // the selection are for a finished scan.
    if (end != CardScanStep::Finished)
        return;
    s.statusStyle.clear();
    // m_rows holds the old rows that remained and the cards just added, so the message depends on
    // the whole table, not on what this scan found.
    if (m_rows.isEmpty()) {
        s.statusText = emptyTableMessage();
    } else {
        s.statusText = finishedMessage();
        s.selectFirstRow = true;
        s.setCurrentCard = true;
        s.currentCard = m_rows.first().uid;
    }
}

bool CardScanner::plausibleUid(quint64 uid, quint64 lower, quint64 upper) const
{
    // Line noise can decode with a matching checksum; a real card only answers inside the range it was asked
    // about, and never with the null or a broadcast UID.
    if (uid == 0 || uid >= rdm::kBroadcastUid || (uid & 0xFFFFFFFFULL) == 0xFFFFFFFFULL)
        return false;
    // Both ends belong to the range, as in an RDM discovery request, so the two halves can share
    // m_middle.
    return uid >= lower && uid <= upper;
}

void CardScanner::stopWithMessage(CardScanStep &s, const QString &text)
{
    // finish() has to come first, as it sets its own text and clears the style; the lines after it
    // put this message in their place.
    finish(s, CardScanStep::Finished);
    s.statusText = text;
    s.statusStyle = statusStyle();
}

// A clean branch answer counts only when the card then answers its own mute with the same UID: line noise that
// decodes, or a responder that makes up a UID for every branch, does not.
bool CardScanner::confirmByMute(quint64 uid)
{
    // 15 is the offset 9 of the source UID plus its six bytes, so a shorter reply is never read
    // past its end. A success also leaves the card muted, which is what lets the search move on to
    // the others.
    if (m_rdm.DiscMute(uid) != rdm::ReplyAck || m_rdm.replyLength() < 15)
        return false;
    return rdm::getUid(m_rdm.replyBuffer() + 9) == uid; // the reply's source UID
}

// One round asks the lower half, then the upper one if the lower is silent; silence in both ends
// the scan. An unclear answer, as when several cards reply at once, narrows the range to the half
// it came from. A clean answer is confirmed by a mute, then read and added, and the search starts
// again on the full range.
void CardScanner::searchStep(CardScanStep &s)
{
    // The limit is tested between rounds, so a card that is being read is not cut off halfway.
    if (m_clock() - m_startedAt > kScanTimeLimitMs) {
        debugLine(QStringLiteral("Scan : temps dépassé"));
        stopWithMessage(s, timeLimitMessage());
        return;
    }
    quint64 uid = 0;
    bool upperHalf = false;
    int r = m_rdm.DiscUniqueBranch(m_lower, m_middle, &uid);
    // Treated as a collision and not as silence, so the half is searched further instead of being
    // skipped.
    if (r == rdm::ReplyAck && !plausibleUid(uid, m_lower, m_middle))
        r = rdm::ReplyNotAck;
    if (r == rdm::ReplyNone) {
        debugLine(QStringLiteral("bas : Rien trouvé"));
        // Remembers which half answered, because the narrowing code below serves both.
        upperHalf = true;
        r = m_rdm.DiscUniqueBranch(m_middle, m_upper, &uid);
        if (r == rdm::ReplyAck && !plausibleUid(uid, m_middle, m_upper))
            r = rdm::ReplyNotAck;
        if (r == rdm::ReplyNone) {
            debugLine(QStringLiteral("haut : Rien trouvé"));
            finish(s, CardScanStep::Finished);
            return;
        }
    }
    if (r == rdm::ReplyNotAck) {
        debugLine(QStringLiteral("trouvé quelque chose"));
        // Keeps the half that answered: in a range 0 to 100 split at 50, a collision in the upper
        // half leaves 50 to 100 with a new middle of 75.
        if (upperHalf)
            m_lower = m_middle;
        else
            m_upper = m_middle;
        m_middle = (m_lower + m_upper) / 2;
        // With neighbouring bounds the range cannot be split any more: (10 + 11) / 2 is 10 again.
        // Without this end the same question would be repeated until the time limit.
        if (m_upper - m_lower <= 1)
            finish(s, CardScanStep::GaveUp);
        return;
    }

    if (!confirmByMute(uid)) {
        // Nobody owns that UID: a made-up answer, taken like a collision so the range narrows (and ends).
        debugLine(QStringLiteral("Mute sans réponse : %1").arg(uidText(uid)));
        if (upperHalf)
            m_lower = m_middle;
        else
            m_upper = m_middle;
        m_middle = (m_lower + m_upper) / 2;
        if (m_upper - m_lower <= 1)
            finish(s, CardScanStep::GaveUp);
        return;
    }

    // m_rows covers the rows the scan began with as well as the cards it has added since.
    const bool known = std::any_of(m_rows.begin(), m_rows.end(), [uid](const TableRow &t) { return t.uid == uid; });
    if (known) {
        // Muted already, yet it answered: never a second row. A card that ignores the mute would make the search
        // find it forever, so it ends the search after a few rounds.
        resetRange();
        // kMaxRepeatFinds repeats are tolerated and the next one ends the scan. The count runs
        // over the whole scan, not per card.
        if (++m_repeatFinds > kMaxRepeatFinds)
            finish(s, CardScanStep::Finished);
        return;
    }

    bool jsonCard = false;
    // The card is already muted at this point; a mute silences answers to discovery, not to
    // ordinary requests.
    s.content = readNewCard(uid, &jsonCard);
    s.action = CardScanStep::AddRow;
    s.row = m_rowIndex;
    if (jsonCard) {
        s.setCurrentCard = true;
        s.currentCard = uid;
    }
    TableRow added;
    added.uid = uid;
    // Model and version are kept because cardform::recordForm picks the form of the configuration
    // from this pair.
    added.model = s.content.has(CardRow::Model) ? s.content.model : 0;
    added.version = s.content.version;
    // The search begins once m_rowIndex has reached the end of m_rows, so the new card is appended
    // and beforeUid is 0, meaning no row follows.
    m_rows.insert(m_rowIndex, added);
    s.beforeUid = m_rowIndex + 1 < m_rows.size() ? m_rows.at(m_rowIndex + 1).uid : 0;
    ++m_rowIndex;
    resetRange();
    // Counts the cards added by this scan, not the rows it started with. The card that reaches the
    // limit still gets its row.
    if (++m_added >= kMaxCardsPerScan) {
        debugLine(QStringLiteral("Scan : %1 cartes").arg(m_added));
        const CardRow content = s.content;
        stopWithMessage(s, tooManyCardsMessage());
        s.action = CardScanStep::AddRow;
        s.content = content;
    }
}

// Asks in stages: device info for the version, identification for the model, then the
// configuration in the form these two call for. A request that fails leaves its cells unset and
// the reading goes on, so each path returns a row, at worst one with little more than the UID.
CardRow CardScanner::readNewCard(quint64 uid, bool *jsonCard)
{
    CardRow row;
    row.uid = uid;
    if (jsonCard)
        *jsonCard = false;
    // This buffer serves one request after another, so each reply must be decoded before the next
    // request overwrites it.
    unsigned char data[rdm::kMaxPdl];

    quint32 version = 0;
    const int infoSize = m_rdm.GetParameter(uid, rdm::PidDeviceInfo, data);
    if (infoSize < 10) {
        debugLine(QStringLiteral("Err DEVINFO"));
    } else {
        version = (quint32(data[6]) << 24) | (quint32(data[7]) << 16) | (quint32(data[8]) << 8) | data[9];
        row.versionText = versionText(version);
        row.fields |= CardRow::Version;
    }
    row.version = version;

    int modelId = 0;
    const int idSize = m_rdm.GetParameter(uid, rdm::PidIdentification, data);
    const bool identified = parseIdentification(data, idSize, &modelId);
    if (identified)
        debugLine(QStringLiteral("Varmesto ID : %1").arg(modelId));

    CardRecord record;
    bool hasRecord = false;
    auto readRecord = [&] {
        const int recordSize = m_rdm.GetParameter(uid, rdm::PidCardRecord, data);
        // The size must match exactly, because parse alone would accept a longer reply and ignore
        // the rest.
        hasRecord = recordSize == CardRecord::kSize
                    && CardRecord::parse(QByteArray(reinterpret_cast<const char *>(data), recordSize), &record);
    };
    int model = modelId;
    if (!identified) {
        // Without an identification the record's model byte tells the model (when the firmware has one).
        readRecord();
        model = hasRecord && version >= cardform::kModelByteMinVersion ? record.model : 0;
    }
    const cardform::Form form = cardform::recordForm(model, version);
    // A card without identification has had its record read above, so this does not ask twice, and
    // an identified JSON card is not asked for a record at all.
    if (identified && form == cardform::Form::Binary)
        readRecord();
    if (form == cardform::Form::Json) {
        if (jsonCard)
            *jsonCard = true;
        const CardJsonRead read = readCardJsonConfig(m_rdm, uid);
        if (read.status == CardJsonRead::Ok) {
            CardRow json = fillRowFromJson(read.config);
            json.uid = uid;
            // Adds the Version flag set above, since the configuration itself says nothing about
            // the firmware version.
            json.fields |= row.fields;
            json.versionText = row.versionText;
            json.version = version;
            if (!json.has(CardRow::Model) && model > 0) {
                // The configuration does not name its model: the card's own model stands in the row.
                json.model = model;
                json.modelText = QString::number(model);
                json.fields |= CardRow::Model;
            }
            return json;
        }
        row.fromJson = true; // a JSON card whose configuration did not read: the record cells stay empty
        if (model > 0) {
            // The model still tells which editor the card needs and that its configuration did not read.
            row.model = model;
            row.modelText = QString::number(model);
            row.fields |= CardRow::Model;
        }
        return row;
    }
    if (hasRecord) {
        CardRow filled = fillRowFromRecord(record);
        filled.uid = uid;
        // fillRowFromRecord leaves the Name flag to its caller; here the name comes from the
        // record, without a label request.
        filled.fields |= row.fields | CardRow::Name;
        filled.name = record.nameText();
        filled.versionText = row.versionText;
        filled.version = version;
        if (version < cardform::kModelByteMinVersion) {
            // Older firmware leaves byte 47 undefined.
            filled.model = 0;
            filled.modelText = QStringLiteral("0");
        }
        debugLine(QStringLiteral("Options : %1").arg(record.options));
        return filled;
    }

    // No record: the row shows what the standard parameters tell, the record cells stay empty.
    const int address = m_rdm.GetDmxStartAddress(uid);
    // DMX addresses start at 1, so 0 or less means that no address was obtained and the cell stays
    // empty.
    if (address > 0) {
        row.addressText = QString::number(address);
        row.fields |= CardRow::Address;
    }
    int code = 0;
    const QString label = m_rdm.GetDeviceLabel(uid, &code);
    // The code tells an empty label from a failed request: an acknowledged empty name still counts
    // as known.
    if (code == rdm::ReplyAck) {
        row.name = label;
        row.fields |= CardRow::Name;
    }
    return row;
}

// Reads one known row again and then mutes its card. A JSON card keeps its row even when its
// configuration does not read, while another card is removed when it gives no DMX address.
void CardScanner::refreshStep(CardScanStep &s)
{
    if (m_rowIndex >= m_rows.size()) {
        m_state = 2;
        return;
    }
    const int r = m_rowIndex;
    const quint64 uid = m_rows.at(r).uid;
    s.setCurrentCard = true;
    s.currentCard = uid;
    s.row = r;

    unsigned char data[rdm::kMaxPdl];
    int modelId = 0;
    // GetParameter runs while the arguments are evaluated, so `data` is filled before it is
    // examined. The model is just logged; the form of the card comes from m_rows.
    if (parseIdentification(data, m_rdm.GetParameter(uid, rdm::PidIdentification, data), &modelId))
        debugLine(QStringLiteral("Varmesto ID : %1").arg(modelId));

    // The row is read back in the form the card keeps, by the same rule as when it was added.
    const TableRow &known = m_rows.at(r);
    // `known` refers into m_rows, so it must not be used after the removeAt below.
    if (cardform::recordForm(known.model, known.version) == cardform::Form::Json) {
        s.action = CardScanStep::RefreshRow;
        const CardJsonRead read = readCardJsonConfig(m_rdm, uid);
        if (read.status == CardJsonRead::Ok) {
            s.content = fillRowFromJson(read.config);
            if (s.content.has(CardRow::Model))
                m_rows[r].model = s.content.model;
        }
        s.content.uid = uid;
    } else {
        const int address = m_rdm.GetDmxStartAddress(uid);
        // A dead line gives no address either, and without this test it would remove a card that
        // may still be there.
        if (address <= 0 && m_rdm.lineDown())
            return; // the line, not the card: the row stays (step() ends the scan)
        if (address <= 0) {
            s.action = CardScanStep::RemoveRow;
            s.content.uid = uid;
            // m_rowIndex stays, as the next row moves into this place: when B goes from A, B, C,
            // index 1 is C. The removed card is not muted, so the search can still find it.
            m_rows.removeAt(r);
            if (m_rowIndex >= m_rows.size())
                m_state = 2;
            return;
        }
        s.action = CardScanStep::RefreshRow;
        CardRow &c = s.content;
        c.uid = uid;
        c.addressText = QString::number(address);
        c.name = m_rdm.GetDeviceLabel(uid);
        c.fields = CardRow::Address | CardRow::Name;
        const int recordSize = m_rdm.GetParameter(uid, rdm::PidCardRecord, data);
        CardRecord record;
        if (recordSize == CardRecord::kSize
            && CardRecord::parse(QByteArray(reinterpret_cast<const char *>(data), recordSize), &record)) {
            const CardRow filled = fillRowFromRecord(record);
            c.modeIndex = filled.modeIndex;
            c.linesText = filled.linesText;
            c.fields |= CardRow::ModeIndex | CardRow::Lines;
            // A master's LED cells get no flag, so the zeros fillRowFromRecord puts there are not
            // passed on as values to refresh.
            if (record.mode != 1) {
                c.totalLedsText = filled.totalLedsText;
                c.lineTexts = filled.lineTexts;
                c.fields |= CardRow::TotalLeds | CardRow::LineLeds;
            }
            c.hasRecord = true;
            c.record = record;
            // The label is the record's name cut to 32 bytes: a longer name shows whole.
            const QString recordName = record.nameText();
            // Both tests are needed: the record's name replaces the label just when it continues
            // it, so a label that differs is kept.
            if (recordName.size() > c.name.size() && recordName.startsWith(c.name))
                c.name = recordName;
        }
    }
    debugLine(QStringLiteral("List OK: %1").arg(uidText(uid)));
    // Muted after the read, so the search that follows does not find this card again as a new one.
    m_rdm.DiscMute(uid);
    ++m_rowIndex;
    // Changes state at once, so the next step already searches instead of being spent on noticing
    // that no row is left.
    if (m_rowIndex >= m_rows.size())
        m_state = 2;
}
