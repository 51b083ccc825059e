#include "safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace safefile {

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

bool writeAtomically(const QString &path, const QByteArray &data, QString *error)
{
    const QFileInfo info(path);
    // QSaveFile would replace a FIFO or a device node by a regular file, or write through it; neither is a save.
    if (info.exists() && !info.isFile()) {
        setError(error, QStringLiteral("%1 is not a regular file").arg(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // QSaveFile buffers: a write that fails when the buffer is flushed (full disk) is only seen by flush() and
    // error(); commit() alone would still rename the short temporary file over the target.
    if (file.write(data) != data.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

bool isReadableRegularFile(const QString &path, QString *error, qint64 maxSize)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("%1 does not exist").arg(path));
        return false;
    }
    if (!info.isFile()) {
        setError(error, QStringLiteral("%1 is not a regular file").arg(path));
        return false;
    }
    if (info.size() > maxSize) {
        setError(error, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxSize));
        return false;
    }
    return true;
}

bool readRegularFile(const QString &path, QByteArray *data, QString *error, qint64 maxSize)
{
    if (!isReadableRegularFile(path, error, maxSize))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // The file may have grown since the check; never read more than the limit.
    QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize) {
        setError(error, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxSize));
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    if (data)
        *data = std::move(bytes);
    return true;
}

} // namespace safefile
