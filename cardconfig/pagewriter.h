#pragma once

#include <QByteArray>
#include <QString>

class QProgressBar;
class QStatusBar;
class qtRdm;

// The configuration editors write a configuration or list image themselves, with their own progress bar: it counts
// the init, every acknowledged page and the commit, green while working, red after a refused init. Both editors
// share this one loop; each gives its texts, translated in its own context.
namespace pagewriter {

struct Texts
{
    QString init;      // "Init Carte"
    QString initError; // "Init Carte : Err"
    QString page;      // "page: %1"
    QString flash;     // "Flash"
    QString error;     // "Err", when the commit is not acknowledged
};

struct Target
{
    qtRdm *rdm = nullptr;
    quint64 uid = 0;
    QProgressBar *bar = nullptr;
    QStatusBar *statusBar = nullptr;
    bool logInitReply = false; // the debug line "Rep Init :" with the init's reply code
};

// SET with the given parameter data; the reply code, 0 without a transport.
int setParameter(qtRdm *rdm, quint64 uid, int pid, const QByteArray &data);

// Init (type, index, size), 128-byte pages, commit. The first `length` bytes of `data` are sent. False when the init
// was not acknowledged (or the size does not fit 16 bits): nothing else was sent and the bar shows red.
// A page without any answer ends the transfer there, uncommitted, with the bar red and the error text.
// `complete` (optional) tells whether every page and the commit were acknowledged: only then did the card store it.
bool writePages(const Target &target, const QByteArray &data, int length, int type, int index, const Texts &texts,
                bool *complete = nullptr);

} // namespace pagewriter
