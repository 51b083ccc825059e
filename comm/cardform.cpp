/*
 * Maps card configurations between the 92-byte record, the JSON text and the configuration file,
 * and reads them from cards over RDM. A read starts with the form chosen from model and version,
 * fetches the bytes, checks that they are whole and wraps them as a file. A write goes the other
 * way: parseFile turns the file into a ConfigFile, and payloadForCard turns that into bytes for
 * the target card. Record fields pass through one pair of mapping functions, and the totals are
 * derived again after edits, so both directions must keep the same keys. No state is held between
 * calls.
 */
#include "cardform.h"

#include "cardhistory.h"
#include "cardscanner.h"
#include "cardtransfer.h"
#include "qtrdm.h"
#include "rdmcodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cardform {

namespace {

// A root object with this as its single key is a binary card's file. parseFile tells the two file
// forms apart by it.
const QString kRecordKey = QStringLiteral("cardRecord");

bool isJsonFamily(int model)
{
    return model == 7 || model == 17 || model == 18;
}

// An integer JSON value within [min, max]; false for anything else (text, fractions, out of range).
bool intIn(const QJsonValue &v, qint64 min, qint64 max, qint64 *out = nullptr)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The floor test refuses fractions: 12.5 differs from 12. The range is compared as doubles
    // before any cast, because converting an out-of-range double to an integer is undefined.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(min) || d > double(max))
        return false;
    if (out)
        *out = qint64(d);
    return true;
}

bool arrayOfInts(const QJsonValue &v, int maxEntries, qint64 max)
{
    // The length is checked before the entries. An empty array passes, as there is no entry to
    // fail.
    if (!v.isArray() || v.toArray().size() > maxEntries)
        return false;
    const QJsonArray a = v.toArray();
    return std::all_of(a.begin(), a.end(), [max](const QJsonValue &e) { return intIn(e, 0, max); });
}

bool latin1Fits(const QString &text, int maxBytes)
{
    // Code points are counted instead of UTF-16 units, so a character outside the basic plane is
    // one entry that fails the 0xFF test. Each accepted character takes one Latin-1 byte, which
    // makes the count equal to the byte length. A zero is refused along with wide characters.
    const QVector<uint> cps = text.toUcs4();
    return cps.size() <= maxBytes && std::all_of(cps.begin(), cps.end(), [](uint c) { return c != 0 && c <= 0xFF; });
}

QJsonArray numbers(const std::array<quint16, CardRecord::kLines> &values)
{
    QJsonArray a;
    for (quint16 v : values)
        a.append(int(v));
    return a;
}

// Forces a JSON value into an unsigned field without wrapping: for a quint16, 70000 gives 65535,
// -5 gives 0 and 12.9 gives 12. A value that is not a number reads as 0. Callers that must refuse
// such values use fitsRecord first.
template<class T> T clampedField(const QJsonValue &v)
{
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return T(0);
    return T(std::clamp<double>(d, 0, double(std::numeric_limits<T>::max())));
}

QString linesText(const QJsonArray &sizes)
{
    QStringList parts;
    for (const QJsonValue &v : sizes) {
        // A file may hold any number: only one an integer can hold is shown as an integer.
        const double d = v.toDouble();
        // The 1e15 bound keeps the cast to qint64 defined. Anything larger is printed with six
        // significant digits.
        parts << (std::isfinite(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d, 'g', 6));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The tests depend on version as well as model: model 17 at 0x030101 is Binary and at 0x030102 is
// Json. An unknown version arrives as 0, which is below both limits, so the 7/17/18 families and
// model 0 then count as Binary.
Form recordForm(int model, quint32 version)
{
    if (model == 1 || model == 2)
        return Form::Binary;
    if (isJsonFamily(model) && version < kJsonFamilyMinVersion)
        return Form::Binary;
    if (model == 0 && version < kModelByteMinVersion)
        return Form::Binary;
    return Form::Json;
}

QString formName(Form form)
{
    return form == Form::Binary ? QStringLiteral("CardRecord") : QStringLiteral("JSON");
}

EditorChoice editorFor(int model, quint32 version, bool network)
{
    EditorChoice c;
    c.model = model;
    // The form is filled in before any return, so the caller gets it even when no editor is
    // offered.
    c.form = recordForm(model, version);
    if (network || model == 10) {
        // A network card takes its configuration as a datagram built from its table row.
        c.reason = QStringLiteral("Carte réseau : modifier la ligne du tableau puis « Flasher la carte »");
        return c;
    }
    // Tested before the QML models, so a card that keeps a record gets the widget dialog whatever
    // its version.
    if (c.form == Form::Binary) {
        c.editor = Editor::WidgetDialog;
        return c;
    }
    if (model == 21 || model == 30 || ((model == 3 || model == 4) && version >= kQmlMinVersion)) {
        c.editor = Editor::QmlDialog;
        return c;
    }
    // Models 3 and 4 with older firmware, and the JSON cards of other models: the widget dialog's JSON form.
    c.editor = Editor::WidgetDialog;
    return c;
}

// The 0 for unreadable text is below every minimum version, so recordForm and editorFor then treat
// the card as having the oldest firmware.
quint32 versionOf(const QString &text)
{
    quint32 v = 0;
    return parseVersionText(text, &v) ? v : 0;
}

// ---- mapping ----------------------------------------------------------------------------------------------------

QJsonObject recordToJson(const CardRecord &record, bool full)
{
    QJsonObject o;
    o.insert(QStringLiteral("DMXaddr"), int(record.address));
    o.insert(QStringLiteral("nomCarte"), record.nameText());
    o.insert(QStringLiteral("masterMode"), int(record.mode));
    o.insert(QStringLiteral("periodeLed"), int(record.period));
    // The options byte is split over two keys: the two option bits go here as a number from 0 to
    // 3, and the remaining six bits go out as ledType.
    o.insert(QStringLiteral("montage"), int(record.options & (CardRecord::kOptionS | CardRecord::kOptionC)));
    o.insert(QStringLiteral("ledType"), record.ledType());
    o.insert(QStringLiteral("lineSizes"), numbers(record.lineSizes));
    o.insert(QStringLiteral("startOffset"), numbers(record.lineOffsets));
    if (full) {
        o.insert(QStringLiteral("modele"), int(record.model));
        o.insert(QStringLiteral("universe"), int(record.universe));
        o.insert(QStringLiteral("nbrLines"), int(record.lines));
    }
    return o;
}

// Counts the lines with a nonzero size, wherever they stand: sizes 120, 0, 60 and then zeros give
// a total of 180 and 2 lines. In mode 1 both fields stay as they are, because the line count there
// is a setting of its own.
void deriveTotals(CardRecord *record)
{
    if (!record || record->mode == 1)
        return;
    // Summed in 64 bits so that eight full lines, 8 x 65535 = 524280, can be compared with the
    // limit before narrowing.
    qint64 total = 0;
    int lines = 0;
    for (quint16 s : record->lineSizes) {
        total += s;
        lines += s != 0 ? 1 : 0;
    }
    // Eight 16-bit sizes can add up past the 16-bit total: the card gets the largest total it can hold.
    record->totalLeds = quint16(std::min<qint64>(total, 0xFFFF));
    record->lines = quint8(lines);
}

// Overlays the keys onto an existing record and clamps instead of refusing, so a strict caller
// checks with fitsRecord beforehand. The mode is applied ahead of the line count, because the last
// step chooses between the given count and a derived one by the new mode.
void jsonToRecord(const QJsonObject &json, CardRecord *record)
{
    if (!record)
        return;
    CardRecord &r = *record;
    if (json.contains(QStringLiteral("DMXaddr")))
        r.address = clampedField<quint16>(json.value(QStringLiteral("DMXaddr")));
    // setName is called only when the text differs, so an unchanged name leaves the stored name
    // bytes alone.
    if (json.contains(QStringLiteral("nomCarte")) && json.value(QStringLiteral("nomCarte")).toString() != r.nameText())
        r.setName(json.value(QStringLiteral("nomCarte")).toString());
    if (json.contains(QStringLiteral("masterMode")))
        r.mode = quint8(json.value(QStringLiteral("masterMode")).toInt() & 0xFF);
    if (json.contains(QStringLiteral("periodeLed")))
        r.period = clampedField<quint8>(json.value(QStringLiteral("periodeLed")));
    // Each option bit is set through its own setter, so the LED type sharing that byte is not
    // overwritten. A montage of 3 turns both options on and 0 turns both off.
    if (json.contains(QStringLiteral("montage"))) {
        const int montage = json.value(QStringLiteral("montage")).toInt();
        r.setOptionS(montage & CardRecord::kOptionS);
        r.setOptionC(montage & CardRecord::kOptionC);
    }
    if (json.contains(QStringLiteral("ledType")))
        r.setLedType(json.value(QStringLiteral("ledType")).toInt());
    if (json.contains(QStringLiteral("modele")))
        r.model = clampedField<quint8>(json.value(QStringLiteral("modele")));
    if (json.contains(QStringLiteral("universe")))
        r.universe = clampedField<quint8>(json.value(QStringLiteral("universe")));
    // A missing key yields an empty array and the loop does nothing. A short array changes just
    // its leading entries, and entries past the eighth are ignored.
    const QJsonArray offsets = json.value(QStringLiteral("startOffset")).toArray();
    for (int i = 0; i < std::min<int>(offsets.size(), CardRecord::kLines); ++i)
        r.lineOffsets[size_t(i)] = clampedField<quint16>(offsets.at(i));
    const QJsonArray sizes = json.value(QStringLiteral("lineSizes")).toArray();
    for (int i = 0; i < std::min<int>(sizes.size(), CardRecord::kLines); ++i)
        r.lineSizes[size_t(i)] = clampedField<quint16>(sizes.at(i));
    // In mode 1 the given count is taken and the LED total is left alone. In other modes
    // "nbrLines" is ignored, because the count comes from the line sizes just applied.
    if (r.mode == 1) {
        if (json.contains(QStringLiteral("nbrLines")))
            r.lines = clampedField<quint8>(json.value(QStringLiteral("nbrLines")));
    } else {
        deriveTotals(&r);
    }
}

// Stops at the first key that fails and names it in the reason. The ranges follow the field
// widths: 16 bits for addresses and line values, six bits for ledType (63), two for montage (3).
// An empty object fits, since it changes nothing.
bool fitsRecord(const QJsonObject &json, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        bool ok = true;
        if (key == QLatin1String("DMXaddr"))
            ok = intIn(v, 0, 0xFFFF);
        else if (key == QLatin1String("nomCarte"))
            ok = v.isString() && latin1Fits(v.toString(), CardRecord::kMaxNameBytes);
        else if (key == QLatin1String("masterMode") || key == QLatin1String("periodeLed")
                 || key == QLatin1String("universe") || key == QLatin1String("nbrLines"))
            ok = intIn(v, 0, 255);
        else if (key == QLatin1String("montage"))
            ok = intIn(v, 0, 3);
        else if (key == QLatin1String("ledType"))
            ok = intIn(v, 0, 63);
        else if (key == QLatin1String("modele"))
            ok = intIn(v, 1, 2); // a record of another model is no record of these cards
        else if (key == QLatin1String("lineSizes") || key == QLatin1String("startOffset"))
            ok = arrayOfInts(v, CardRecord::kLines, 0xFFFF);
        else
            return refuse(QStringLiteral("\"%1\" has no place in a 92-byte record").arg(key));
        if (!ok)
            return refuse(QStringLiteral("\"%1\" does not fit the 92-byte record").arg(key));
    }
    return true;
}

// ---- files ------------------------------------------------------------------------------------------------------

QByteArray fileFromJsonText(const QByteArray &text)
{
    // Text that already ends in a newline is returned as it is, so wrapping twice adds nothing.
    return text.endsWith('\n') ? text : text + '\n';
}

QByteArray fileFromRecord(const CardRecord &record)
{
    // The full mapping is needed here, because model, universe and line count would otherwise be
    // readable only inside the hex.
    QJsonObject fields = recordToJson(record, true);
    // The UID and the total are there for the reader: parseFile skips both when it looks for
    // edits, so changing them by hand has no effect on what is written.
    fields.insert(QStringLiteral("uid"), uidText(record.uid));
    fields.insert(QStringLiteral("totalLeds"), int(record.totalLeds));
    fields.insert(QStringLiteral("recordHex"), QString::fromLatin1(record.build().toHex()));
    return QJsonDocument(QJsonObject{{kRecordKey, fields}}).toJson(QJsonDocument::Indented);
}

// Works on a local ConfigFile and copies it out only on success, so a failed parse leaves the
// caller's object untouched. For a record file the bytes are loaded first, then the fields are
// compared with them and the differences applied on top.
bool parseFile(const QByteArray &content, ConfigFile *file, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(content, &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object (%1)").arg(parseError.errorString()));
    ConfigFile f;
    const QJsonObject root = doc.object();
    if (root.size() == 1 && root.value(kRecordKey).isObject()) {
        f.form = Form::Binary;
        f.recordFields = root.value(kRecordKey).toObject();
        const QJsonObject &o = f.recordFields;
        // Without hex the record stays at its defaults and hasRecordHex stays false, which later
        // makes payloadForCard start from the card's own record.
        if (o.contains(QStringLiteral("recordHex"))) {
            const QByteArray bytes = QByteArray::fromHex(o.value(QStringLiteral("recordHex")).toString().toLatin1());
            if (bytes.size() != CardRecord::kSize || !CardRecord::parse(bytes, &f.record))
                return fail(QStringLiteral("\"recordHex\" must hold 92 bytes"));
            f.hasRecordHex = true;
        }
        QJsonObject edits;
        // The reference for finding edits: the loaded bytes seen through the same mapping that
        // wrote the file. If the file says DMXaddr 10 and the bytes hold 1, only DMXaddr becomes
        // an edit.
        const QJsonObject held = recordToJson(f.record, true);
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString key = it.key();
            if (key == QLatin1String("recordHex") || key == QLatin1String("uid") || key == QLatin1String("totalLeds"))
                continue; // the UID is the target card's, the total follows the sizes
            // Checked apart from fitsRecord, which accepts only models 1 and 2. Cards of other
            // models can keep a record too, and their files must load.
            if (key == QLatin1String("modele") && !intIn(it.value(), 0, 255))
                return fail(QStringLiteral("\"modele\" must be an integer from 0 to 255"));
            // Wrapped as a one-key object so that fitsRecord applies the same ranges and wording
            // as for a whole JSON file.
            QJsonObject one{{key, it.value()}};
            if (key != QLatin1String("modele") && !fitsRecord(one, error))
                return false;
            if (!held.contains(key))
                return fail(QStringLiteral("\"%1\" has no place in a 92-byte record").arg(key));
            QJsonValue value = it.value();
            // The padding serves two ends. It lets a short list compare equal to the eight entries
            // in the reference, and it makes jsonToRecord clear the later lines, which it would
            // otherwise leave at their old sizes: [100] becomes 100 and seven zeros.
            if (value.isArray()) {
                // A shorter list of line sizes or offsets leaves the lines after it at 0.
                QJsonArray padded = value.toArray();
                while (padded.size() < CardRecord::kLines)
                    padded.append(0);
                value = padded;
            }
            // Only a changed field is applied, so an unedited file keeps every byte of recordHex.
            if (held.value(key) != value)
                edits.insert(key, value);
        }
        // Applying any edit also derives the totals again outside mode 1, so even a changed name
        // can alter a stored total that did not match its sizes.
        f.edited = !edits.isEmpty();
        if (f.edited)
            jsonToRecord(edits, &f.record);
        *file = f;
        return true;
    }
    // Reached when "cardRecord" stands beside other keys or is not an object. Without this test
    // such a file would be taken for a JSON card's configuration and sent as text.
    if (root.contains(kRecordKey))
        return fail(QStringLiteral("a \"cardRecord\" file holds nothing else"));
    f.form = Form::Json;
    f.json = root;
    // The text as the card gave it (one line): written back byte for byte. Text over several lines was edited by
    // hand: it goes compact, as the editors write it.
    QByteArray text = content;
    // Removes the newline that fileFromJsonText added, so it is not sent to the card.
    while (!text.isEmpty() && (text.endsWith('\n') || text.endsWith('\r') || text.endsWith(' ')))
        text.chop(1);
    if (text.contains('\n') || text.contains('\r') || text.contains('\0'))
        text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    f.jsonText = text;
    *file = f;
    return true;
}

// Handles the four pairings of file form and card form. JSON to JSON sends the text, a record into
// a JSON card is refused, and the two remaining cases build a record that gets the target's UID. A
// null `current` means that the fields go over a default record.
bool payloadForCard(const ConfigFile &file, Form cardForm, const CardRecord *current, quint64 uid,
                    QByteArray *payload, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (cardForm == Form::Json) {
        if (file.form == Form::Binary)
            return refuse(QStringLiteral("the card keeps a JSON configuration and the file holds a 92-byte record"));
        // Refused as a whole, since cutting the text to the limit would leave JSON that no longer
        // parses.
        if (file.jsonText.size() > cardtransfer::kMaxSize)
            return refuse(QStringLiteral("the configuration is larger than one transfer carries (65535 bytes)"));
        *payload = file.jsonText;
        return true;
    }
    CardRecord record;
    // With hex, parseFile has already merged the edits into file.record. Without it, that record
    // was built over defaults, so the raw fields are applied again, this time over the card's own
    // bytes.
    if (file.form == Form::Binary) {
        if (file.hasRecordHex) {
            record = file.record;
        } else {
            // Fields only: over what the card holds.
            if (current)
                record = *current;
            jsonToRecord(file.recordFields, &record);
        }
    } else {
        QString reason;
        // The check must come before jsonToRecord, which would clamp a value such as DMXaddr 70000
        // to 65535 without reporting it.
        if (!fitsRecord(file.json, &reason))
            return refuse(QStringLiteral("the card keeps a 92-byte record and the JSON file does not convert "
                                         "without loss: %1")
                              .arg(reason));
        if (current)
            record = *current;
        jsonToRecord(file.json, &record);
    }
    // An RDM UID has 48 bits, so the upper 16 are masked off. Replacing the UID in the file lets a
    // configuration kept from one card go into another.
    record.uid = uid & 0xFFFFFFFFFFFFULL;
    // A kept record written back unedited goes byte for byte; anything edited gets totals that add up.
    if (!(file.form == Form::Binary && file.hasRecordHex && !file.edited))
        deriveTotals(&record);
    *payload = record.build();
    return true;
}

// Reads both file forms through the same keys, so lists and comparisons need not know the form. An
// unreadable file gives the default Summary with `ok` false.
Summary summarize(const QByteArray &fileContent)
{
    Summary s;
    ConfigFile f;
    if (!parseFile(fileContent, &f, nullptr))
        return s;
    s.ok = true;
    QJsonObject o = f.form == Form::Binary ? recordToJson(f.record) : f.json;
    s.name = o.value(QStringLiteral("nomCarte")).toString();
    s.address = o.value(QStringLiteral("DMXaddr")).toInt();
    const QJsonArray sizes = o.value(QStringLiteral("lineSizes")).toArray();
    // The total is added up from the sizes for both forms, not taken from the record's own field.
    // Capping each entry at 1e9 keeps the cast defined when a file holds a huge number.
    for (const QJsonValue &v : sizes)
        s.totalLeds += qint64(std::clamp<double>(v.toDouble(), 0, 1e9));
    s.lineSizes = linesText(sizes);
    return s;
}

// Compares the summaries, not the whole files. An unreadable file counts as an empty name, address
// 0 and no lines.
QStringList differences(const QByteArray &from, const QByteArray &to)
{
    QStringList out;
    const Summary a = summarize(from), b = summarize(to);
    if (a.name != b.name)
        out << QStringLiteral("nomCarte: \"%1\" -> \"%2\"").arg(a.name, b.name);
    if (a.address != b.address)
        out << QStringLiteral("DMXaddr: %1 -> %2").arg(a.address).arg(b.address);
    if (a.lineSizes != b.lineSizes)
        out << QStringLiteral("lineSizes: [%1] -> [%2]").arg(a.lineSizes, b.lineSizes);
    // The bytes differ but none of the compared fields do, for example after a change of LED type.
    // Without this entry the result would look like two equal files.
    if (out.isEmpty() && from != to)
        out << QStringLiteral("other fields");
    return out;
}

// ---- reading a card --------------------------------------------------------------------------------------------

CardIdentity identifyCard(qtRdm &rdm, quint64 uid)
{
    CardIdentity id;
    unsigned char data[rdm::kMaxPdl];
    const int infoSize = rdm.GetParameter(uid, rdm::PidDeviceInfo, data);
    if (infoSize >= 10) {
        // Bytes 6 to 9 hold the version, highest byte first: 00 03 01 02 gives 0x030102, the
        // layout of the minimum-version constants. The test for 10 bytes covers the last of them.
        id.answered = true;
        id.version = (quint32(data[6]) << 24) | (quint32(data[7]) << 16) | (quint32(data[8]) << 8) | data[9];
    }
    int model = 0;
    if (parseIdentification(data, rdm.GetParameter(uid, rdm::PidIdentification, data), &model)) {
        id.answered = true;
        // Tried only when the identification fails, and only for firmware that has a model byte.
        // Below that version the model stays 0, which recordForm maps to Binary.
        id.model = model;
    } else if (id.version >= kModelByteMinVersion) {
        const int n = rdm.GetParameter(uid, rdm::PidCardRecord, data);
        if (n == CardRecord::kSize) {
            id.answered = true;
            id.model = data[47];
        }
    }
    id.form = recordForm(id.model, id.version);
    return id;
}

// Texts for Incomplete depend on the form: a record is measured against its fixed size, a JSON
// text against the length the card announced.
QString CardConfig::error() const
{
    switch (status) {
    case Ok:
        return QString();
    case NoAnswer:
        return QStringLiteral("no configuration came back");
    case Incomplete:
        return form == Form::Binary
                   ? QStringLiteral("the record is %1 bytes, not 92").arg(received)
                   : QStringLiteral("the configuration stopped after %1 of %2 bytes").arg(received).arg(expected);
    case Invalid:
        return QStringLiteral("the configuration (%1 bytes) is not a JSON object").arg(received);
    }
    return QString();
}

// Copies single fields so that a stale row cannot undo what the card reported for the others.
// Whatever the table does not show, such as period, universe and reserved bytes, comes from
// `base`.
CardRecord mergeRowEdits(const CardRecord &base, const CardRecord &wanted, const QStringList &before,
                         const QStringList &now)
{
    CardRecord record = base;
    const bool comparable = before.size() == kRowFields && now.size() == kRowFields;
    // The index follows the order of the row texts, so line cell i is text 6 + i. Reordering the
    // table's texts requires the same change here.
    auto changed = [&](int i) { return !comparable || before.at(i) != now.at(i); };
    if (changed(0))
        record.name = wanted.name;
    if (changed(1))
        record.address = wanted.address;
    if (changed(2))
        record.mode = wanted.mode;
    if (changed(3))
        record.setOptionS(wanted.optionS());
    if (changed(4))
        record.setOptionC(wanted.optionC());
    // Lasts only in mode 1, as deriveTotals recounts the lines in other modes.
    if (changed(5))
        record.lines = wanted.lines;
    for (int i = 0; i < CardRecord::kLines; ++i) {
        if (changed(6 + i)) {
            record.lineSizes[size_t(i)] = wanted.lineSizes[size_t(i)];
            record.lineOffsets[size_t(i)] = wanted.lineOffsets[size_t(i)];
        }
    }
    deriveTotals(&record);
    return record;
}

// `now` is filled before the status is looked at, so the caller can see why nothing was kept. On a
// failed read the result is still true, and `error` and `keptPath` are left as they were.
bool keepCurrentConfig(qtRdm &rdm, quint64 uid, Form form, CardConfig *now, QString *error, const QString &root,
                       QString *keptPath)
{
    const CardConfig read = readCardConfig(rdm, uid, form);
    if (now)
        *now = read;
    if (read.status != CardConfig::Ok)
        return true;
    return cardhistory::keep(uid, read.file, keptPath, error, root);
}

// The status starts as NoAnswer, so the early returns that leave it alone report exactly that.
// `file` is filled only when the read is Ok.
CardConfig readCardConfig(qtRdm &rdm, quint64 uid, Form form)
{
    CardConfig c;
    c.form = form;
    if (form == Form::Binary) {
        unsigned char data[rdm::kMaxPdl];
        const int n = rdm.GetParameter(uid, rdm::PidCardRecord, data);
        // A negative result counts as zero bytes received.
        c.received = std::max(0, n);
        c.expected = CardRecord::kSize;
        if (n <= 0)
            return c;
        c.payload = QByteArray(reinterpret_cast<const char *>(data), n);
        if (n != CardRecord::kSize || !CardRecord::parse(c.payload, &c.record)) {
            c.status = CardConfig::Incomplete;
            return c;
        }
        c.file = fileFromRecord(c.record);
        c.status = CardConfig::Ok;
        return c;
    }
    QByteArray area;
    // Room for the largest number of pages at full size, so the page count bounds the read.
    const int capacity = cardtransfer::kMaxReadPages * rdm::kMaxPdl;
    const int stored = readFromCard(rdm, uid, cardtransfer::kTypeConfig, 0, &area, capacity);
    c.expected = stored;
    if (area.isEmpty())
        return c;
    // The reply begins with a header that is not part of the text, so it is taken off before
    // comparing with the announced length.
    c.received = std::max(0, int(area.size()) - cardtransfer::kReplyHeader);
    if (stored <= 0) {
        // Something answered, without the guard marker or with nothing stored.
        c.status = CardConfig::Invalid;
        return c;
    }
    // With 300 bytes announced and 290 received, the read is Incomplete and error() reports "290
    // of 300". This is checked before parsing, so a cut-off text is not reported as Invalid.
    if (c.received < stored) {
        c.status = CardConfig::Incomplete;
        return c;
    }
    // More bytes may arrive than the card has stored, so the count is brought down to the stored
    // length that the payload is taken from.
    c.received = stored;
    c.payload = storedText(area, stored);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(c.payload, &error);
    if (!doc.isObject()) {
        c.status = CardConfig::Invalid;
        return c;
    }
    c.json = doc.object();
    c.file = fileFromJsonText(c.payload);
    c.status = CardConfig::Ok;
    return c;
}

} // namespace cardform
