#pragma once

// Widget-free pieces of the show document: the show file's JSON shapes, the memory <-> table row texts, the view
// keys and the window title.

#include "simparameters.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QSize>
#include <QString>

namespace showdoc {

// Format version written into every saved show; the view keys are read only from files of this version.
inline const QString kVersion = QStringLiteral("V0.3");
inline const QString kVersionKey = QStringLiteral("DMX2Kalto_V");
// Window title prefix of a loaded or saved show.
inline const QString kTitlePrefix = QStringLiteral("Glintrow (03/01/2022)  /  ");
inline const QString kFileFilter = QStringLiteral("QZR Files (*.qzr)");
inline const QString kDefaultShow = QStringLiteral(":/text/init.qzr");
constexpr int kMaxLists = 8;
constexpr int kChannels = 16;

// One memory as the memory table shows it: name, duration, sixteen values joined by ",".
struct MemoryRow
{
    QString nom;
    QString tps;
    QString dmx;
};

// A path with more than five "/" loses its middle: "C:/a/b/c/d/e/f.qzr" -> "C:/a ... /e/f.qzr".
QString shortenPath(const QString &path);
// Title after loading a show (shortened path) and after saving one (full path).
QString loadedTitle(const QString &path);
QString savedTitle(const QString &path);

// A JSON number as a channel value: missing, non-numeric or non-finite reads as 0, fractions are truncated,
// values outside 0..255 are taken modulo 256 (as the channel panel does).
int dmxValue(const QJsonValue &value);
// A channel value typed or stored as text, same rules.
int dmxValue(const QString &text);
// Sixteen values of a memory's "DMX" array joined by "," (missing entries read as 0).
QString dmxText(const QJsonValue &dmx);
// The "DMX" array of a row's value text: always sixteen numbers, missing parts are 0.
QJsonArray dmxArray(const QString &text);

MemoryRow memoryToRow(const QJsonValue &memory);
QJsonObject rowToMemory(const MemoryRow &row);

// A view key as an integer: decimal text (or a plain number); anything else reads as 0.
qint64 viewInt(const QJsonValue &value);
// Reads the view keys of a "V0.3" root into the parameter block ("espaceLigne" only when present).
void readViewKeys(const QJsonObject &root, simParameters &params);
// Writes the version and the parameter block's view keys as decimal strings.
void writeViewKeys(QJsonObject &root, const simParameters &params);
// "wWidth"/"wHeight" when both are usable window sizes; "heplToolDx"/"heplToolDy" when present.
bool readWindowSize(const QJsonObject &root, QSize &size);
bool readHelpToolOffset(const QJsonObject &root, QPoint &offset);
void writeWindowSizeAndHelpOffset(QJsonObject &root, const QSize &size, const QPoint &offset);

// The bytes written to a show or settings file: compact JSON, keys sorted.
QByteArray fileBytes(const QJsonObject &root);
// The root object of a file's content; anything that is not a JSON object gives an empty object.
QJsonObject parseRoot(const QByteArray &content);
// The same, telling whether the content was a JSON object at all (a damaged file is not one).
bool parseObject(const QByteArray &content, QJsonObject *root);

// A file name typed without an extension gets `suffix` (so the file shows up under the dialog's filter); a name
// with one, or an empty name, is kept.
QString withDefaultSuffix(const QString &fileName, const QString &suffix);

} // namespace showdoc
