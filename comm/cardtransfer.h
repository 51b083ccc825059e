#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class qtRdm;

// How a transfer talks back to its front end. The main window maps statusMessage to its status bar, pageProgress
// to its progress bar, noAnswer to the "No Answer" message box and refused to a message box; glintrow-card prints;
// tests record. Every member has a do-nothing default.
class TransferProgress
{
public:
    virtual ~TransferProgress() = default;
    virtual void statusMessage(const QString &text, int timeoutMs) { Q_UNUSED(text) Q_UNUSED(timeoutMs) }
    virtual void pageProgress(int pagesDone, int pagesTotal) { Q_UNUSED(pagesDone) Q_UNUSED(pagesTotal) }
    // The card did not acknowledge the init request; nothing more was sent.
    virtual void noAnswer() {}
    // The data cannot be transferred at all (nothing was sent); `text` says why.
    virtual void refused(const QString &text) { Q_UNUSED(text) }
};

enum class TransferResult {
    Ok,           // init, every page and the commit acknowledged: the card stored the data
    NoAnswer,     // init not acknowledged: no page, no commit
    TooLarge,     // more than 65535 bytes: the 16-bit size would wrap, nothing sent
    PageNoAnswer, // a page got no answer at all (the card left the line): nothing more sent, no commit
    PagesRefused, // some pages were NACKed; the others and the commit went out, but the card holds gaps
    NotCommitted, // every page went out, the commit was not acknowledged: the card may not have stored anything
};

// How far a transfer got, for a one-line report.
struct TransferReport
{
    TransferResult result = TransferResult::NoAnswer;
    int pagesTotal = 0;
    int pagesSent = 0;   // pages sent (answered or not)
    int pagesAcked = 0;
    bool committed = false; // the commit was acknowledged
    // "card 7a70...: page 3 of 16 got no answer; 2 of 16 pages acknowledged, nothing committed" (English).
    QString text(quint64 uid) const;
};

namespace cardtransfer {

constexpr int kPageData = 128;
constexpr int kPageRequest = 132;        // page number (2), two zero bytes, 128 data bytes
constexpr int kMaxSize = 0xFFFF;         // sizes travel as 16 bits
constexpr int kReplyHeader = 8;          // stored size, guard marker, 4 bytes not interpreted
constexpr int kMaxReadPages = 6;         // page 0 and at most five more
constexpr int kJsonReadArea = 1036;      // work area of a JSON configuration read, header included
constexpr int kInitWaitMs = 1200;
constexpr int kPageWaitMs = 200;
constexpr int kReadPageWaitMs = 10;

// Transfer types and indexes.
constexpr int kTypeConfig = 0;
constexpr int kTypeLists = 1;

// Parameter data of the three transfer requests.
QByteArray initRequest(int size, int type, int index);
QByteArray pageRequest(const QByteArray &data, int page);
QByteArray commitRequest(int size, int type, int index);
int pageCount(int size); // at least 1

} // namespace cardtransfer

// One complete transfer to card `uid`: init (0x8007), 128-byte pages (0x800B), commit (0x800C).
// A page that gets no answer at all ends the transfer (nothing more is sent, no commit): the card has left the line.
// A NACKed page is not retried and the transfer goes on to the commit, but the result says so.
TransferResult writeToCard(qtRdm &rdm, quint64 uid, const QByteArray &data, int type, int index,
                           TransferProgress *progress = nullptr, TransferReport *report = nullptr);

// "Flasher Listes" over RDM: the card is woken (POWER_STATE 2), then the list image goes in as transfer type 1,
// index 0.
TransferResult writeLists(qtRdm &rdm, quint64 uid, const QByteArray &image, TransferProgress *progress = nullptr,
                          TransferReport *report = nullptr);

// Paged read (0x8010) of what the card stores under (type, index). `area` is cleared, then receives the reply
// data (8-byte header first) and never grows past `areaCapacity`: a page that would not fit is dropped and ends
// the read. Returns the stored size S from the header, 0 when the first page is missing or lacks the guard marker.
int readFromCard(qtRdm &rdm, quint64 uid, int type, int index, QByteArray *area,
                 int areaCapacity = cardtransfer::kJsonReadArea);

// The stored bytes of a read area: after the 8-byte header, cut at `storedSize`, at the end of what arrived and at
// the first NUL.
QByteArray storedText(const QByteArray &area, int storedSize);

// A card's JSON configuration read over RDM (transfer type 0, index 0).
struct CardJsonRead
{
    enum Status {
        Ok,
        NoData,    // nothing valid came back (stored size 0)
        Invalid,   // the text does not parse as JSON (a read cut short ends here too)
        NotObject, // JSON, but not an object
    };
    Status status = NoData;
    int size = 0;      // stored size S the card reported
    QByteArray text;   // the text as received
    QJsonObject config;
};
CardJsonRead readCardJsonConfig(qtRdm &rdm, quint64 uid, int areaCapacity = cardtransfer::kJsonReadArea);
