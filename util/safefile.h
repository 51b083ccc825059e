#pragma once

#include <QByteArray>
#include <QString>

// Files the programs write are replaced whole or not at all: the bytes go to a temporary file beside the target,
// are flushed and synced, and only then renamed over it. Any failure (full disk, no permission, a target that is
// not a regular file) leaves the old file byte for byte and returns false with a readable reason.
namespace safefile {

bool writeAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

// Files the programs read from outside: only regular files (a FIFO would block, a device could be endless), at most
// `maxSize` bytes. Returns false with a reason for anything else.
constexpr qint64 kDefaultMaxSize = 64 * 1024 * 1024;
bool readRegularFile(const QString &path, QByteArray *data, QString *error = nullptr,
                     qint64 maxSize = kDefaultMaxSize);

// The same check alone, for readers that hand the path to a Qt loader (QImage, QImageReader).
bool isReadableRegularFile(const QString &path, QString *error = nullptr, qint64 maxSize = kDefaultMaxSize);

} // namespace safefile
