/*
 * Converts between the show file's JSON and the values the program works with, in both directions.
 * Reading is lenient: a missing or wrongly typed value becomes 0 or an empty text, channel values
 * wrap into 0..255, and view numbers are clamped to their field's range. Writing normalises, with
 * sixteen numbers per memory and view numbers as decimal text. The functions keep no state, so a
 * caller parses the root first, passes it to the readers, and fills one root through the writers
 * before taking its bytes.
 */
#include "showdocument.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <limits>

namespace showdoc {

QString shortenPath(const QString &path)
{
    // More than five slashes also guarantees that the second one comes before the second to last,
    // so the two kept pieces cannot overlap.
    if (path.count(QLatin1Char('/')) <= 5)
        return path;
    // In "C:/a/b/c/d/e/f.qzr" the slashes stand at 2, 4, 6, 8, 10 and 12: the left piece ends
    // before 4 and the right one starts at 10.
    const int second = path.indexOf(QLatin1Char('/'), path.indexOf(QLatin1Char('/')) + 1);
    const int secondToLast = path.lastIndexOf(QLatin1Char('/'), path.lastIndexOf(QLatin1Char('/')) - 1);
    return path.left(second) + QStringLiteral(" ... ") + path.mid(secondToLast);
}

QString loadedTitle(const QString &path)
{
    return kTitlePrefix + QStringLiteral("   ") + shortenPath(path);
}

QString savedTitle(const QString &path)
{
    return kTitlePrefix + path;
}

static int wrapChannel(qint64 v)
{
    // The % operator keeps the sign of v, hence the added 256: -1 gives -1, then 255, and stays
    // 255; 300 gives 44.
    return static_cast<int>(((v % 256) + 256) % 256);
}

int dmxValue(const QJsonValue &value)
{
    // A number stored as a string is not accepted here, unlike in viewInt().
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // Outside this range the value is garbage anyway; converting it would be undefined.
    if (!std::isfinite(d) || std::fabs(d) > 1e15)
        return 0;
    return wrapChannel(static_cast<qint64>(d));
}

// Takes whole decimal numbers, with spaces around them allowed: "300" gives 44, while an empty
// text or "12.5" fails to parse and gives 0.
int dmxValue(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? wrapChannel(v) : 0;
}

QString dmxText(const QJsonValue &dmx)
{
    const QJsonArray values = dmx.toArray();
    QStringList parts;
    // at() past the end of a QJsonArray yields an undefined value, which dmxValue() turns into 0,
    // so a short or absent array needs no check. Entries beyond the sixteenth are dropped.
    for (int i = 0; i < kChannels; ++i)
        parts.append(QString::number(dmxValue(values.at(i))));
    return parts.join(QLatin1Char(','));
}

QJsonArray dmxArray(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    QJsonArray values;
    // QStringList::at() must not be called past the end, so the size is tested first: "1,2" gives
    // 1, 2 and fourteen zeros.
    for (int i = 0; i < kChannels; ++i)
        values.append(i < parts.size() ? dmxValue(parts.at(i)) : 0);
    return values;
}

// A name or duration that is not a JSON string comes out empty, even if it is a number.
MemoryRow memoryToRow(const QJsonValue &memory)
{
    const QJsonObject m = memory.toObject();
    return {m.value(QStringLiteral("Nom")).toString(), m.value(QStringLiteral("Tps")).toString(),
            dmxText(m.value(QStringLiteral("DMX")))};
}

// The values are parsed again from the row's text, so what is stored is in range whatever was
// typed in the cell.
QJsonObject rowToMemory(const MemoryRow &row)
{
    QJsonObject m;
    m.insert(QStringLiteral("DMX"), dmxArray(row.dmx));
    m.insert(QStringLiteral("Nom"), row.nom);
    m.insert(QStringLiteral("Tps"), row.tps);
    return m;
}

qint64 viewInt(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        // NaN fails the first test, and the limit keeps the cast within what qint64 can hold.
        if (std::isfinite(d) && std::fabs(d) < 1e15)
            return static_cast<qint64>(d);
    }
    return 0;
}

// Clamps instead of wrapping as channels do: "70000" gives 65535 and "-3" gives 0.
static quint16 viewU16(const QJsonValue &value)
{
    const qint64 v = viewInt(value);
    return static_cast<quint16>(qBound<qint64>(0, v, std::numeric_limits<quint16>::max()));
}

static qint32 viewI32(const QJsonValue &value)
{
    const qint64 v = viewInt(value);
    return static_cast<qint32>(
        qBound<qint64>(std::numeric_limits<qint32>::min(), v, std::numeric_limits<qint32>::max()));
}

// Does not look at the version key; the caller has to check it first. Apart from espaceLigne, an
// absent key overwrites the field with 0 or an empty path, so nothing of the previous show's view
// lingers.
void readViewKeys(const QJsonObject &root, simParameters &params)
{
    params.nbrLignes = viewU16(root.value(QStringLiteral("nbrLignes")));
    params.nbrPoints = viewU16(root.value(QStringLiteral("nbrPoints")));
    params.taillePoint = viewU16(root.value(QStringLiteral("taillePoint")));
    params.montage = viewU16(root.value(QStringLiteral("montage")));
    params.formePoint = viewU16(root.value(QStringLiteral("formePoint")));
    // Keeps the value already in params when the key is absent, where viewU16() would set 0.
    if (root.contains(QStringLiteral("espaceLigne")))
        params.espaceLigne = viewU16(root.value(QStringLiteral("espaceLigne")));
    params.photoPath = root.value(QStringLiteral("photoPath")).toString();
    params.xTrans = viewI32(root.value(QStringLiteral("xTrans")));
    params.yTrans = viewI32(root.value(QStringLiteral("yTrans")));
    params.xRot = viewI32(root.value(QStringLiteral("xRot")));
    params.yRot = viewI32(root.value(QStringLiteral("yRot")));
    params.zRot = viewI32(root.value(QStringLiteral("zRot")));
}

// Adds to root or replaces these keys, and leaves the others alone, so it can be combined with
// writeWindowSizeAndHelpOffset() on one object.
void writeViewKeys(QJsonObject &root, const simParameters &params)
{
    root.insert(kVersionKey, kVersion);
    root.insert(QStringLiteral("nbrLignes"), QString::number(params.nbrLignes));
    root.insert(QStringLiteral("nbrPoints"), QString::number(params.nbrPoints));
    root.insert(QStringLiteral("taillePoint"), QString::number(params.taillePoint));
    root.insert(QStringLiteral("montage"), QString::number(params.montage));
    root.insert(QStringLiteral("formePoint"), QString::number(params.formePoint));
    root.insert(QStringLiteral("espaceLigne"), QString::number(params.espaceLigne));
    root.insert(QStringLiteral("photoPath"), params.photoPath);
    root.insert(QStringLiteral("xTrans"), QString::number(params.xTrans));
    root.insert(QStringLiteral("yTrans"), QString::number(params.yTrans));
    root.insert(QStringLiteral("xRot"), QString::number(params.xRot));
    root.insert(QStringLiteral("yRot"), QString::number(params.yRot));
    root.insert(QStringLiteral("zRot"), QString::number(params.zRot));
}

// On false, size is untouched. Only the width key is looked for: a missing height reads as 0 and
// is refused by the range test.
bool readWindowSize(const QJsonObject &root, QSize &size)
{
    if (!root.contains(QStringLiteral("wWidth")))
        return false;
    const qint64 w = viewInt(root.value(QStringLiteral("wWidth")));
    const qint64 h = viewInt(root.value(QStringLiteral("wHeight")));
    // A size no screen could show is a damaged file: keep the window as it is.
    constexpr qint64 kLargest = 16384;
    if (w < 1 || h < 1 || w > kLargest || h > kLargest)
        return false;
    size = QSize(static_cast<int>(w), static_cast<int>(h));
    return true;
}

// A distance that is too large is clamped, not refused, and a missing "heplToolDy" counts as 0.
// The key spelling must stay the same as in the writer.
bool readHelpToolOffset(const QJsonObject &root, QPoint &offset)
{
    if (!root.contains(QStringLiteral("heplToolDx")))
        return false;
    // Kept within screen-like distances so that placing the tool never overflows.
    constexpr qint64 kFarthest = 32767;
    offset = QPoint(static_cast<int>(qBound(-kFarthest, viewInt(root.value(QStringLiteral("heplToolDx"))), kFarthest)),
                    static_cast<int>(qBound(-kFarthest, viewInt(root.value(QStringLiteral("heplToolDy"))), kFarthest)));
    return true;
}

void writeWindowSizeAndHelpOffset(QJsonObject &root, const QSize &size, const QPoint &offset)
{
    root.insert(QStringLiteral("wWidth"), QString::number(size.width()));
    root.insert(QStringLiteral("wHeight"), QString::number(size.height()));
    root.insert(QStringLiteral("heplToolDx"), QString::number(offset.x()));
    root.insert(QStringLiteral("heplToolDy"), QString::number(offset.y()));
}

// QJsonObject sorts its keys itself, so the order in which the writers insert them does not affect
// the bytes.
QByteArray fileBytes(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// An empty result can mean "{}" or damaged content; use parseObject() where that matters.
QJsonObject parseRoot(const QByteArray &content)
{
    return QJsonDocument::fromJson(content).object();
}

bool parseObject(const QByteArray &content, QJsonObject *root)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    // root may be null when only the verdict is wanted, and it keeps its old content on failure.
    if (root)
        *root = document.object();
    return true;
}

QString withDefaultSuffix(const QString &fileName, const QString &suffix)
{
    // Any text after the last dot of the file name counts as an extension: "show.v2" is kept,
    // "show" becomes "show.qzr" with suffix "qzr". Pass the suffix without its dot.
    if (fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + suffix;
}

} // namespace showdoc
