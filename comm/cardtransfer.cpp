/*
 * Moves blocks of bytes between the program and a card over RDM. A write announces the size, sends
 * the pages in ascending order and then commits, and each request's reply code decides whether the
 * sequence goes on. A read runs the other way: the header in the first page gives the stored size,
 * which tells how many more pages to fetch. The JSON reader builds on that read, trims the area to
 * its text and parses it. Nothing is kept between calls; results go into the caller's report,
 * progress object or buffer.
 */
#include "cardtransfer.h"

#include "cardrecord.h"

#include "qtrdm.h"
#include "rdmcodec.h"
#include "waits.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace {

void debugLine(const QString &text)
{
    qDebug().noquote() << text;
}

// Low byte first: 0x1234 is stored as 34 12. Bits above 16 are dropped, so callers check the range
// first, and `b` must already reach offset + 1.
void putLe16(QByteArray &b, int offset, int value)
{
    b[offset] = char(value & 0xFF);
    b[offset + 1] = char((value >> 8) & 0xFF);
}

int setParameter(qtRdm &rdm, quint64 uid, int pid, const QByteArray &data)
{
    return rdm.SetParameter(uid, pid, data.size(), reinterpret_cast<const unsigned char *>(data.constData()));
}

} // namespace

namespace cardtransfer {

// Index comes before type here, the reverse of commitRequest(). Bytes 2 and 3 stay zero, and the
// marker in bytes 6 and 7 is the one readFromCard() looks for in a stored header.
QByteArray initRequest(int size, int type, int index)
{
    QByteArray b(8, '\0');
    b[0] = char(index);
    b[1] = char(type);
    putLe16(b, 4, size);
    putLe16(b, 6, rdm::kGuardMarker);
    return b;
}

QByteArray pageRequest(const QByteArray &data, int page)
{
    // The request has the same length for each page; whatever a short last page doesn't fill stays
    // zero.
    QByteArray b(kPageRequest, '\0');
    putLe16(b, 0, page);
    // Widened before multiplying, so a high page number cannot overflow int.
    const qint64 from = qint64(page) * kPageData;
    // A page outside the data goes out with zeros only. Page 0 of an empty block takes this path.
    if (from >= 0 && from < data.size()) {
        const int n = int(std::min<qint64>(kPageData, data.size() - from));
        std::copy_n(data.constData() + from, n, b.data() + 4);
    }
    return b;
}

QByteArray commitRequest(int size, int type, int index)
{
    QByteArray b(4, '\0');
    b[0] = char(type);
    b[1] = char(index);
    putLe16(b, 2, size);
    return b;
}

int pageCount(int size)
{
    // Rounds up: kPageData bytes need one page, kPageData + 1 need two. An empty block still
    // counts as one page.
    return std::max(1, (size + kPageData - 1) / kPageData);
}

} // namespace cardtransfer

QString TransferReport::text(quint64 uid) const
{
    const QString card = QStringLiteral("card %1").arg(uidText(uid));
    switch (result) {
    case TransferResult::Ok:
        return QStringLiteral("%1: %2 of %2 pages written and committed").arg(card).arg(pagesTotal);
    case TransferResult::NoAnswer:
        return QStringLiteral("%1 did not acknowledge the transfer; nothing was written").arg(card);
    case TransferResult::TooLarge:
        return QStringLiteral("%1: larger than one transfer carries (65535 bytes); nothing was written").arg(card);
    case TransferResult::PageNoAnswer:
        // pagesSent is raised before the answer is examined, so here it is the 1-based number of
        // the page that failed.
        return QStringLiteral("%1: page %2 of %3 got no answer; %4 of %3 pages acknowledged, nothing committed")
            .arg(card)
            .arg(pagesSent)
            .arg(pagesTotal)
            .arg(pagesAcked);
    case TransferResult::PagesRefused:
        return QStringLiteral("%1: only %2 of %3 pages acknowledged; what the card stored is incomplete")
            .arg(card)
            .arg(pagesAcked)
            .arg(pagesTotal);
    case TransferResult::NotCommitted:
        return QStringLiteral("%1: %2 of %3 pages acknowledged, the commit was not; the card may keep its old data")
            .arg(card)
            .arg(pagesAcked)
            .arg(pagesTotal);
    }
    return card;
}

TransferResult writeToCard(qtRdm &rdm, quint64 uid, const QByteArray &data, int type, int index,
                           TransferProgress *progress, TransferReport *report)
{
    using namespace cardtransfer;
    TransferReport localReport;
    TransferReport &rep = report ? *report : localReport;
    // Cleared first, so a report reused from an earlier transfer carries no old counts.
    rep = TransferReport();
    TransferProgress quiet;
    TransferProgress &p = progress ? *progress : quiet;
    const int size = data.size();
    debugLine(QStringLiteral("write Size : %1").arg(size));
    if (size > kMaxSize) {
        // The card learns the size as 16 bits: a larger block would arrive truncated and wrapped.
        const QString text = QStringLiteral("Taille trop grande : %1 octets (max %2)").arg(size).arg(kMaxSize);
        debugLine(text);
        p.refused(text);
        return rep.result = TransferResult::TooLarge;
    }

    p.statusMessage(QStringLiteral("Init Carte"), 100);
    const int code = setParameter(rdm, uid, rdm::PidTransferInit, initRequest(size, type, index));
    glintrowSleepMs(kInitWaitMs);
    debugLine(QStringLiteral("rep=%1").arg(code));
    // A refusal ends here too, not just silence. pagesTotal is still 0 at this point.
    if (code != rdm::ReplyAck) {
        p.noAnswer();
        debugLine(QStringLiteral("RDM Err : Abandon"));
        return rep.result = TransferResult::NoAnswer;
    }

    const int pages = pageCount(size);
    rep.pagesTotal = pages;
    for (int k = 0; k < pages; ++k) {
        p.statusMessage(QStringLiteral("page: %1").arg(k + 1), 3000);
        const int pageCode = setParameter(rdm, uid, rdm::PidTransferPage, pageRequest(data, k));
        rep.pagesSent = k + 1;
        debugLine(QStringLiteral("sent %1").arg(kPageData * (k + 1)));
        if (pageCode == rdm::ReplyAck) {
            ++rep.pagesAcked;
            glintrowSleepMs(kPageWaitMs);
        } else if (pageCode == rdm::ReplyNone) {
            // Nobody answered: the card left the line. A commit now would store a block with its tail missing.
            debugLine(QStringLiteral("No Answer : page %1").arg(k + 1));
            // Progress stays at k because this page didn't arrive: if page 3 of 5 is lost, it
            // shows 2 of 5.
            p.pageProgress(k, pages);
            return rep.result = TransferResult::PageNoAnswer;
        } else {
            debugLine(QStringLiteral("Recu NACK")); // no retry: the card keeps what it got
        }
        p.pageProgress(k + 1, pages);
    }

    p.statusMessage(QStringLiteral("Flash"), 100);
    debugLine(QStringLiteral("List Size = %1").arg(size));
    // Sent even after refused pages, with the same size, type and index as the init request.
    rep.committed = setParameter(rdm, uid, rdm::PidTransferCommit, commitRequest(size, type, index)) == rdm::ReplyAck;
    if (!rep.committed)
        return rep.result = TransferResult::NotCommitted;
    // Checked after the commit, so a missing commit takes precedence over refused pages. With 9 of
    // 10 pages acknowledged and the commit accepted, the result is PagesRefused.
    if (rep.pagesAcked < pages)
        return rep.result = TransferResult::PagesRefused;
    return rep.result = TransferResult::Ok;
}

TransferResult writeLists(qtRdm &rdm, quint64 uid, const QByteArray &image, TransferProgress *progress,
                          TransferReport *report)
{
    const unsigned char powerState = 2;
    // The reply is ignored: the transfer is tried whatever the card answers here.
    rdm.SetParameter(uid, rdm::PidPowerState, 1, &powerState);
    return writeToCard(rdm, uid, image, cardtransfer::kTypeLists, 0, progress, report);
}

// Returns the size given in the card's header, or 0 when the first page is missing or has no valid
// header. `area` keeps that header in front of the data and can hold less than the returned size
// if a later page fails.
int readFromCard(qtRdm &rdm, quint64 uid, int type, int index, QByteArray *area, int areaCapacity)
{
    using namespace cardtransfer;
    QByteArray local;
    QByteArray &out = area ? *area : local;
    out.clear();
    unsigned char reply[rdm::kMaxPdl];

    // Appends one page; false when nothing came back or the page would not fit.
    auto readPage = [&](int page) {
        // The page number travels as one byte, so kMaxReadPages must not exceed 256.
        const unsigned char request[3] = {quint8(type), quint8(index), quint8(page)};
        const int n = rdm.GetParameterWithData(uid, rdm::PidReadPage, reply, 3, request);
        // A page that doesn't fit is dropped whole, so `out` never grows past areaCapacity.
        if (n <= 0 || out.size() + n > areaCapacity)
            return false;
        out.append(reinterpret_cast<const char *>(reply), n);
        return true;
    };

    // The length test must precede the marker test, which reads bytes 2 and 3.
    if (!readPage(0) || out.size() < 4 || quint8(out[2]) != (rdm::kGuardMarker & 0xFF)
        || quint8(out[3]) != (rdm::kGuardMarker >> 8))
        return 0;
    // The quint8 casts prevent sign extension where char is signed: bytes 2C 01 give 300.
    const int stored = quint8(out[0]) | (quint8(out[1]) << 8);
    const int total = stored + kReplyHeader; // no 16-bit wrap: a size near 65535 still reads its pages
    for (int page = 1; page < kMaxReadPages && out.size() < total; ++page) {
        glintrowSleepMs(kReadPageWaitMs);
        debugLine(QStringLiteral("Read Page : %1").arg(page));
        if (!readPage(page))
            break;
    }
    return stored;
}

QByteArray storedText(const QByteArray &area, int storedSize)
{
    using namespace cardtransfer;
    if (storedSize <= 0 || area.size() <= kReplyHeader)
        return QByteArray();
    // Cuts off anything the last page brought beyond the stored size; mid() returns less when the
    // area is short.
    QByteArray text = area.mid(kReplyHeader, storedSize);
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

CardJsonRead readCardJsonConfig(qtRdm &rdm, quint64 uid, int areaCapacity)
{
    CardJsonRead result;
    debugLine(QStringLiteral("Read JSon Config"));
    QByteArray area;
    result.size = readFromCard(rdm, uid, cardtransfer::kTypeConfig, 0, &area, areaCapacity);
    debugLine(QStringLiteral("fileSize = %1").arg(result.size));
    result.text = storedText(area, result.size);
    // The card's text is 8-bit in the local encoding (UTF-8 on the systems the tool runs on).
    const QString decoded = QString::fromLocal8Bit(result.text);
    debugLine(QStringLiteral("recu config : %1").arg(decoded));
    QJsonParseError error;
    // fromJson() expects UTF-8, hence the re-encoding of the decoded text.
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.toUtf8(), &error);
    if (doc.isNull()) {
        debugLine(QStringLiteral("Invalid JSON...\n"));
        // Empty text also gives a null document, so the size separates the cases: 0 means NoData,
        // while a stored block starting with NUL is Invalid.
        result.status = result.size == 0 ? CardJsonRead::NoData : CardJsonRead::Invalid;
        return result;
    }
    // Valid JSON whose top level is an array ends here. `config` is filled only on Ok, `size` and
    // `text` in every case.
    if (!doc.isObject()) {
        debugLine(QStringLiteral("Document is not an object"));
        result.status = CardJsonRead::NotObject;
        return result;
    }
    result.config = doc.object();
    result.status = CardJsonRead::Ok;
    return result;
}
