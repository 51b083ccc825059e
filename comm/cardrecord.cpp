/*
 * Converts a card's 92-byte configuration to and from CardRecord, and the texts people read or
 * type (line cells, versions, UIDs) to and from numbers. parse and build use the same fixed
 * offsets, so a change in one must be mirrored in the other. The text parsers differ on failure:
 * parseLineCellText still stores the values it could read, while the version and UID parsers leave
 * their output alone. parseCardUid adds to parseUidText the rule that the UID must belong to a
 * single card.
 */
#include "cardrecord.h"

#include <QStringList>

#include <algorithm>
#include <cctype>

namespace {

// The quint8 casts prevent sign extension, which would fill the high bits for a byte from 0x80 up.
// 2C 01 gives 0x012C = 300. The caller must make sure that offset + 1 lies inside the array.
quint16 le16(const QByteArray &b, int offset)
{
    return quint16(quint8(b[offset]) | (quint8(b[offset + 1]) << 8));
}

void putLe16(QByteArray &b, int offset, quint16 value)
{
    b[offset] = char(value & 0xFF);
    b[offset + 1] = char(value >> 8);
}

} // namespace

bool CardRecord::parse(const QByteArray &bytes, CardRecord *record)
{
    if (!record || bytes.size() < kSize)
        return false;
    CardRecord r;
    r.address = le16(bytes, 0);
    r.uid = 0;
    // The first byte ends up highest, unlike the other numbers of the record: 7a 70 00 00 00 10
    // gives 0x7a7000000010.
    for (int i = 0; i < 6; ++i)
        r.uid = (r.uid << 8) | quint8(bytes[2 + i]);
    r.reserved8 = {quint8(bytes[8]), quint8(bytes[9])};
    // The name runs to its NUL; a field without one still yields at most 35 bytes.
    const QByteArray field = bytes.mid(kNameOffset, kMaxNameBytes);
    const int nul = field.indexOf('\0');
    r.name = nul >= 0 ? field.left(nul) : field;
    r.mode = quint8(bytes[46]);
    r.model = quint8(bytes[47]);
    r.period = quint8(bytes[48]);
    r.options = quint8(bytes[49]);
    r.totalLeds = le16(bytes, 50);
    r.lines = quint8(bytes[52]);
    r.universe = quint8(bytes[53]);
    // Two tables of eight 16-bit values lie one after the other: the last size is at 54 + 14 = 68,
    // the last offset at 70 + 14 = 84.
    for (int i = 0; i < kLines; ++i) {
        r.lineSizes[size_t(i)] = le16(bytes, 54 + 2 * i);
        r.lineOffsets[size_t(i)] = le16(bytes, 70 + 2 * i);
    }
    for (int i = 0; i < 6; ++i)
        r.reserved86[size_t(i)] = quint8(bytes[86 + i]);
    *record = r;
    return true;
}

QByteArray CardRecord::build() const
{
    QByteArray b(kSize, '\0');
    putLe16(b, 0, address);
    // Reverses the loop in parse: i = 0 shifts by 40 bits and i = 5 by none. Bits above the 48 of
    // a UID are dropped.
    for (int i = 0; i < 6; ++i)
        b[2 + i] = char(quint8(uid >> (8 * (5 - i))));
    b[8] = char(reserved8[0]);
    b[9] = char(reserved8[1]);
    // At most 35 bytes, so byte 45 (the NUL after a full name) always stays 0.
    const QByteArray text = name.left(kMaxNameBytes);
    for (int i = 0; i < text.size(); ++i)
        b[kNameOffset + i] = text[i];
    b[46] = char(mode);
    b[47] = char(model);
    b[48] = char(period);
    b[49] = char(options);
    putLe16(b, 50, totalLeds);
    b[52] = char(lines);
    b[53] = char(universe);
    for (int i = 0; i < kLines; ++i) {
        putLe16(b, 54 + 2 * i, lineSizes[size_t(i)]);
        putLe16(b, 70 + 2 * i, lineOffsets[size_t(i)]);
    }
    for (int i = 0; i < 6; ++i)
        b[86 + i] = char(reserved86[size_t(i)]);
    return b;
}

QString CardRecord::nameText() const
{
    // `name` can be assigned directly, without parse or setName, so a NUL in it is still possible
    // and ends the text here as it does in parse.
    const int nul = name.indexOf('\0');
    return QString::fromLatin1(nul >= 0 ? name.left(nul) : name);
}

void CardRecord::setName(const QString &text)
{
    name = latin1Truncated(text, kMaxNameBytes);
}

void CardRecord::setOptionS(bool on)
{
    // Changes one bit and keeps the LED type and the other option. The cast is needed because the
    // bit operators work on int.
    options = quint8(on ? (options | kOptionS) : (options & ~kOptionS));
}

void CardRecord::setOptionC(bool on)
{
    options = quint8(on ? (options | kOptionC) : (options & ~kOptionC));
}

void CardRecord::setLedType(int type)
{
    // Keeps the two wiring bits and replaces the six above them: type 5 with S set gives (5 << 2)
    // | 1 = 21.
    options = quint8((options & (kOptionS | kOptionC)) | ((type & 0x3F) << kLedTypeShift));
}

QByteArray latin1Truncated(const QString &text, int maxBytes)
{
    QByteArray out;
    // Works on code points, not QChars: a character outside the basic plane takes two QChars but
    // must give a single '?'.
    const QVector<uint> codePoints = text.toUcs4();
    for (uint cp : codePoints) {
        if (out.size() >= maxBytes)
            break;
        if (cp == 0)
            break; // a NUL would end the text on the card anyway
        out.append(cp <= 0xFF ? char(cp) : '?');
    }
    return out;
}

QString lineCellText(int leds, int offset)
{
    if (offset != 0)
        return QStringLiteral("%1o%2").arg(leds).arg(offset);
    return QString::number(leds);
}

bool parseLineCellText(const QString &text, int *leds, int *offset)
{
    // Out-of-range numbers are clamped and still count as read: 70000 gives 65535 and -5 gives 0,
    // both with ok true. Text that is no number gives 0 with ok false.
    auto number = [](const QString &part, bool *ok) {
        const qlonglong v = part.trimmed().toLongLong(ok);
        return int(std::clamp<qlonglong>(*ok ? v : 0, 0, 0xFFFF));
    };
    // okOffset starts true because a cell without "o" has no offset that could fail. "60o" does
    // fail, as the part after the "o" is empty, yet it stores 60 and 0.
    bool okLeds = false, okOffset = true;
    const int o = text.indexOf(QLatin1Char('o'));
    int l = 0, off = 0;
    if (o >= 0) {
        l = number(text.left(o), &okLeds);
        off = number(text.mid(o + 1), &okOffset);
    } else {
        l = number(text, &okLeds);
    }
    if (leds)
        *leds = l;
    if (offset)
        *offset = off;
    return okLeds && okOffset;
}

QString versionText(quint32 version)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((version >> 24) & 0xFF)
        .arg((version >> 16) & 0xFF)
        .arg((version >> 8) & 0xFF)
        .arg(version & 0xFF);
}

bool parseVersionText(const QString &text, quint32 *version)
{
    // Empty parts are kept, so "1..2.3" has four parts and fails below at the empty one.
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString &part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok);
        if (!ok || n > 255)
            return false;
        value = (value << 8) | n;
    }
    if (version)
        *version = value;
    return true;
}

QString uidText(quint64 uid)
{
    // The mask keeps 48 bits, so the text cannot be longer than 12 digits: 0x10 gives
    // "000000000010".
    return QStringLiteral("%1").arg(uid & 0xFFFFFFFFFFFFULL, 12, 16, QLatin1Char('0'));
}

bool parseUidText(const QString &text, quint64 *uid, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString t = text.trimmed();
    if (t.isEmpty())
        return refuse(QStringLiteral("empty"));
    // Where the separators stand tells the form: none, between every byte, or between maker and device.
    QString digits;
    QList<int> separatorAt;
    QChar separator;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c == QLatin1Char(':') || c == QLatin1Char('-')) {
            // A null QChar means that no separator has been met yet.
            if (!separator.isNull() && c != separator)
                return refuse(QStringLiteral("\":\" and \"-\" mixed"));
            separator = c;
            // The position is the number of digits read so far: "7a70:00000010" records 4. A
            // doubled separator records the same position twice and so matches none of the
            // accepted forms.
            separatorAt.append(digits.size());
            continue;
        }
        // The range is tested first, since isxdigit must get a value that fits an unsigned char.
        if (c.unicode() > 0x7F || !std::isxdigit(static_cast<unsigned char>(c.toLatin1())))
            return refuse(QStringLiteral("\"%1\" is not a hexadecimal digit").arg(c));
        digits += c;
    }
    if (digits.size() != 12)
        return refuse(QStringLiteral("%1 hexadecimal digits, not 12").arg(digits.size()));
    const bool plain = separatorAt.isEmpty();
    const bool everyByte = separatorAt == QList<int>{2, 4, 6, 8, 10};
    // Here ":" is the one separator allowed, so "7a70-00000010" is refused.
    const bool makerAndDevice = separatorAt == QList<int>{4} && separator == QLatin1Char(':');
    if (!plain && !everyByte && !makerAndDevice)
        return refuse(QStringLiteral("separators out of place"));
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    if (!ok)
        return refuse(QStringLiteral("not a number"));
    if (uid)
        *uid = value;
    return true;
}

bool parseCardUid(const QString &text, quint64 *uid, QString *why)
{
    // Parsed into a local, so *uid stays unchanged when a well-formed UID is refused below.
    quint64 value = 0;
    if (!parseUidText(text, &value, why))
        return false;
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (value == 0)
        return refuse(QStringLiteral("no card has UID 0"));
    // Tested before the maker rule, which this value also matches and which would give a narrower
    // reason.
    if (value == 0xFFFFFFFFFFFFULL)
        return refuse(QStringLiteral("the broadcast address of every card"));
    // The low 32 bits are the device and the 16 above them the maker: 7a70ffffffff is refused with
    // maker 7a70 in the reason.
    if ((value & 0xFFFFFFFFULL) == 0xFFFFFFFFULL)
        return refuse(QStringLiteral("the broadcast address of every card of maker %1")
                          .arg(value >> 32, 4, 16, QLatin1Char('0')));
    if (uid)
        *uid = value;
    return true;
}

// Gives one example for each form parseUidText accepts, so the two must change together.
QString uidFormsText()
{
    return QStringLiteral("7a7000000010, 7a:70:00:00:00:10, 7a-70-00-00-00-10 or 7a70:00000010");
}
