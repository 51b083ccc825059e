/*
 * Sends a block of bytes to a card as an init, numbered pages and a commit, each request waiting
 * for its reply code, while a progress bar and a status bar follow. setParameter() turns a missing
 * transport into "no answer", so writePages() then fails at the init like with a silent card. Its
 * return value only says whether the init was acknowledged: a transfer broken off later still
 * returns true, and only `complete` tells full success. The bar and status bar are used unchecked,
 * so both must exist.
 */
#include "pagewriter.h"

#include "cardtransfer.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "waits.h"

#include <QDebug>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>

namespace pagewriter {

namespace {

const QString kChunkGreen = QStringLiteral("QProgressBar::chunk{background-color:green}");
const QString kChunkRed = QStringLiteral("QProgressBar::chunk{background-color:red}");

void debugLine(const QString &text)
{
    qDebug().noquote() << text;
}

} // namespace

int setParameter(qtRdm *rdm, quint64 uid, int pid, const QByteArray &data)
{
    if (!rdm)
        return rdm::ReplyNone;
    return rdm->SetParameter(uid, pid, data.size(), reinterpret_cast<const unsigned char *>(data.constData()));
}

bool writePages(const Target &target, const QByteArray &data, int length, int type, int index, const Texts &texts,
                bool *complete)
{
    if (complete)
        *complete = false;
    using namespace cardtransfer;
    // A negative length becomes 0 and one past the data shrinks to it; cutting the payload keeps
    // bytes beyond `length` out of the last page.
    length = std::clamp(length, 0, int(data.size()));
    const QByteArray payload = data.left(length);
    // 300 bytes give 300 / 128 + 3 = 5: the init, three pages and the commit. 256 bytes give 5
    // too, and the commit then moves the bar from 3 to 5.
    const int steps = quint8(length / kPageData + 3);
    debugLine(QStringLiteral("MAX %1").arg(steps));
    QProgressBar *bar = target.bar;
    bar->setMaximum(steps);
    target.statusBar->showMessage(texts.init, 100);
    bar->setStyleSheet(kChunkGreen);

    // A size past 16 bits would reach the card wrapped: such a transfer is never started.
    int init = rdm::ReplyNone;
    if (length <= kMaxSize) {
        init = setParameter(target.rdm, target.uid, rdm::PidTransferInit, initRequest(length, type, index));
        if (target.logInitReply)
            debugLine(QStringLiteral("Rep Init :%1").arg(init));
        glintrowSleepMs(kInitWaitMs);
    }
    if (init != rdm::ReplyAck) {
        bar->setStyleSheet(kChunkRed);
        bar->setValue(steps);
        target.statusBar->showMessage(texts.initError, 3000);
        return false;
    }

    int progress = 1;
    int acked = 0;
    bar->setValue(progress);
    for (int page = 0;; ++page) {
        target.statusBar->showMessage(texts.page.arg(page + 1), 3000);
        const int code = setParameter(target.rdm, target.uid, rdm::PidTransferPage, pageRequest(payload, page));
        debugLine(QStringLiteral("sent %1").arg((page + 1) * kPageData));
        if (code == rdm::ReplyAck) {
            bar->setValue(++progress);
            ++acked;
        } else if (code == rdm::ReplyNone) {
            // The card went away: committing now would store a cut configuration, so nothing is committed.
            debugLine(QStringLiteral("page %1: no answer").arg(page + 1));
            bar->setStyleSheet(kChunkRed);
            target.statusBar->showMessage(texts.error, 3000);
            return true;
        } else {
            debugLine(QStringLiteral("Recu NACK")); // the card keeps what it got; the transfer goes on
        }
        glintrowSleepMs(kPageWaitMs);
        // Tested after sending, so an empty payload still sends page 0, while exactly 128 bytes
        // take one page.
        if ((page + 1) * kPageData >= length)
            break;
    }

    glintrowSleepMs(kPageWaitMs);
    target.statusBar->showMessage(texts.flash, 100);
    if (setParameter(target.rdm, target.uid, rdm::PidTransferCommit, commitRequest(length, type, index))
        == rdm::ReplyAck) {
        progress = steps;
        bar->setValue(progress);
        // A refused page does not prevent the commit, but it leaves `acked` short, so `complete`
        // stays false.
        if (complete)
            *complete = acked == pageCount(length);
    } else {
        target.statusBar->showMessage(texts.error, 500);
    }
    debugLine(QStringLiteral("Steps = %1").arg(progress));
    return true;
}

} // namespace pagewriter
