/*
 * Converts channel values, memories and lists to and from plain text, without keeping state.
 * Building is a plain join; the parsers differ in strictness. Channel pastes check the number of
 * fields, a single memory needs at least three, a list line exactly three, and dropped text is
 * judged on its total.
 */
#include "clipboardformats.h"

#include <QRegularExpression>
#include <QStringList>

namespace clipfmt {

namespace {

constexpr int kMaxChannels = 16;
// Lower limit of parsePasteValues() only; parseKeyPasteValues() applies just the upper one.
constexpr int kMinPasteValues = 8;

const QChar kTab = QLatin1Char('\t');
const QChar kLineFeed = QLatin1Char('\n');
const QChar kReturn = QLatin1Char('\r');

// A pasted field as a channel value; anything that is not a whole number gives 0. Spreadsheets often pad fields or
// end the last one with a line end, so surrounding white space is ignored.
int fieldValue(const QString &field)
{
    bool ok = false;
    // A number too large for an int also fails here and so gives 0.
    const int value = field.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QVector<int> fieldValues(const QStringList &fields)
{
    QVector<int> values;
    values.reserve(fields.size());
    for (const QString &field : fields)
        values.append(fieldValue(field));
    return values;
}

bool isPasteCount(int count)
{
    return count >= kMinPasteValues && count <= kMaxChannels;
}

QString withoutLineEnds(QString text)
{
    text.remove(kReturn);
    text.remove(kLineFeed);
    return text;
}

} // namespace

QString channelsText(const QVector<int> &values, int count)
{
    QStringList parts;
    // Missing values are written as 0: five values with a count of 8 end in three zeros.
    for (int i = 0; i < count; ++i)
        parts.append(QString::number(i < values.size() ? values.at(i) : 0));
    return parts.join(kTab);
}

QVector<int> parsePasteValues(const QString &text)
{
    // Empty fields are kept so that an empty cell still takes up its channel, as 0.
    QStringList fields = text.split(kTab, Qt::KeepEmptyParts);
    if (!isPasteCount(fields.size())) {
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
        // "1 2 3 4 5 6 7 8" is one field at tabs but eight at white space.
        fields = text.split(whiteSpace, Qt::SkipEmptyParts);
        if (!isPasteCount(fields.size()))
            return {};
    }
    return fieldValues(fields);
}

QVector<int> parseKeyPasteValues(const QString &text)
{
    // There is no minimum and no second try at white space: three fields give channels 1 to 3.
    const QStringList fields = text.split(kTab, Qt::KeepEmptyParts);
    if (fields.size() > kMaxChannels)
        return {};
    return fieldValues(fields);
}

QString memoryText(const Memory &memory)
{
    return memory.nom + kTab + memory.tps + kTab + memory.dmx;
}

bool parseMemoryText(const QString &text, Memory &memory)
{
    const QString firstLine = withoutLineEnds(text.section(kLineFeed, 0, 0));
    const QStringList fields = firstLine.split(kTab, Qt::KeepEmptyParts);
    // Further fields are ignored, and on failure `memory` is left untouched.
    if (fields.size() < 3)
        return false;
    memory = {fields.at(0), fields.at(1), fields.at(2)};
    return true;
}

QString listText(const QVector<Memory> &memories)
{
    QString text;
    for (const Memory &memory : memories)
        text += memoryText(memory) + kLineFeed;
    return text;
}

QVector<ListLine> parseListText(const QString &text)
{
    QVector<ListLine> result;
    const QStringList lines = text.split(kLineFeed, Qt::KeepEmptyParts);
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = withoutLineEnds(lines.at(i));
        // This also drops the empty piece that follows the final line feed written by listText().
        if (line.size() < 2)
            continue;
        const QStringList fields = line.split(kTab, Qt::KeepEmptyParts);
        if (fields.size() != 3)
            continue;
        // The index counts skipped lines too: memories on the first and third lines get 0 and 2.
        result.append({i, {fields.at(0), fields.at(1), fields.at(2)}});
    }
    return result;
}

QVector<Memory> parseDroppedText(const QString &text, int *fieldCount)
{
    static const QRegularExpression separators(QStringLiteral("\t|\a|\n"));
    QStringList fields = text.split(separators, Qt::SkipEmptyParts);
    // Text from Windows programs ends its lines with CR LF; the CR is no part of the last field of a line.
    for (QString &field : fields)
        field.remove(kReturn);
    // A field that held only a CR has just become empty and must not count.
    fields.removeAll(QString());
    // Set before the check below, so the caller learns the count even when nothing is returned.
    if (fieldCount)
        *fieldCount = fields.size();
    QVector<Memory> memories;
    if (fields.size() % 3 != 0)
        return memories;
    for (int i = 0; i + 2 < fields.size(); i += 3)
        memories.append({fields.at(i), fields.at(i + 1), fields.at(i + 2)});
    return memories;
}

} // namespace clipfmt
