#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The history of every card's configuration: before any configuration write, what the card held (read just before,
// in the configuration file format of cardform) is kept under <root>/cards/<UID>/<date-time>.json, the last 50 per
// card. Both front ends (the window and glintrow-card) keep and list versions through here.
namespace cardhistory {

constexpr int kKeptPerCard = 50;

// "<root>/cards/<12 hex digits>"; `root` is the working folder ("" = the current directory).
QString cardFolder(quint64 uid, const QString &root = QString());

// Keeps `fileContent` as a new version of card `uid` (atomically; never replaces an older version), then removes
// the oldest beyond 50. The new file's path goes to `path`. False with `error` when it cannot be written.
bool keep(quint64 uid, const QByteArray &fileContent, QString *path = nullptr, QString *error = nullptr,
          const QString &root = QString(), const QDateTime &when = QDateTime::currentDateTime());

struct Version
{
    QString path;
    QDateTime time;
    QString name;
    int address = 0;
    qint64 totalLeds = 0;
    bool readable = false; // false: the file is not a configuration file (shown, never written back)
};
// The kept versions of a card, oldest first.
QList<Version> versions(quint64 uid, const QString &root = QString());

} // namespace cardhistory
