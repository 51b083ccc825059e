/*
 * Keeps dated copies of each card's configuration in a folder named after its UID, and lists them
 * oldest first. The file name carries the time, so sorting by name decides both the order of the
 * list and which copies are dropped.
 */
#include "cardhistory.h"

#include "cardform.h"
#include "cardrecord.h"
#include "safefile.h"

#include <QDir>
#include <QFileInfo>

namespace cardhistory {

namespace {

// Fixed-width fields, largest unit first, make name order match time order. The format is as long
// as the text it produces, 23 characters, which versions() relies on to cut off the suffix.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");
constexpr qint64 kMaxVersionFile = 1024 * 1024;

QStringList versionFiles(const QDir &dir)
{
    // The names sort in time order; a second version in the same millisecond gets "_N" after the time.
    return dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

} // namespace

QString cardFolder(quint64 uid, const QString &root)
{
    const QDir base(root.isEmpty() ? QDir::currentPath() : root);
    return base.filePath(QStringLiteral("cards/") + uidText(uid));
}

// Older copies are removed only after the new one is written, so a failed write costs none of the
// history.
bool keep(quint64 uid, const QByteArray &fileContent, QString *path, QString *error, const QString &root,
          const QDateTime &when)
{
    const QString folder = cardFolder(uid, root);
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    const QDir dir(folder);
    const QString stem = when.toString(kTimeFormat);
    QString name = stem + QStringLiteral(".json");
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = stem + QStringLiteral("_%1.json").arg(n); // sorts after the first one
    const QString target = dir.filePath(name);
    if (!safefile::writeAtomically(target, fileContent, error))
        return false;
    if (path)
        *path = target;
    const QStringList files = versionFiles(dir);
    // Removes from the front, the oldest names: with three files over the limit, i runs from 0 to
    // 2. A failed removal does not fail the call.
    for (int i = 0; i + kKeptPerCard < files.size(); ++i)
        QFile::remove(dir.filePath(files.at(i)));
    return true;
}

QList<Version> versions(quint64 uid, const QString &root)
{
    QList<Version> out;
    const QDir dir(cardFolder(uid, root));
    for (const QString &name : versionFiles(dir)) {
        Version v;
        v.path = dir.filePath(name);
        v.time = QDateTime::fromString(name.left(kTimeFormat.size()), kTimeFormat);
        // A file whose name holds no valid time is still listed, dated by its last change.
        if (!v.time.isValid())
            v.time = QFileInfo(v.path).lastModified();
        QByteArray content;
        // A file that cannot be read stays in the list with `readable` false.
        if (safefile::readRegularFile(v.path, &content, nullptr, kMaxVersionFile)) {
            const cardform::Summary s = cardform::summarize(content);
            v.readable = s.ok;
            v.name = s.name;
            v.address = s.address;
            v.totalLeds = s.totalLeds;
        }
        out.append(v);
    }
    return out;
}

} // namespace cardhistory
