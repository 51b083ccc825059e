#pragma once

#include "cardrecord.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class qtRdm;

// The cell values of one card table row, columns 1 to 18. `fields` says which of them a report sets: the window
// copies exactly those into the row and leaves the other cells as they are.
struct CardRow
{
    enum Field {
        Name = 0x001,       // column 1
        Address = 0x002,    // column 2
        ModeIndex = 0x004,  // column 3, the mode selector; a row with a text cell there ignores it
        ModeText = 0x008,   // column 3, a plain text cell with the mode name (rows filled from a JSON configuration)
        Options = 0x010,    // columns 4 and 5
        Lines = 0x020,      // column 6
        TotalLeds = 0x040,  // column 7 (read-only)
        LineLeds = 0x080,   // columns 8..15
        Version = 0x100,    // column 16 (read-only)
        Model = 0x200,      // column 18
    };
    int fields = 0;

    quint64 uid = 0;                // column 17 as 12 hex digits; the Config button's tooltip
    QString name;
    QString addressText;            // "17", or "2:17" (universe:address) on network rows
    int modeIndex = 0;              // the record's byte 46: 0..3 into cardModeNames() on a sane card
    QString modeText;
    bool optionS = false;
    bool optionC = false;
    bool optionsUserCheckable = true; // false on rows filled from a JSON configuration
    QString linesText;
    QString totalLedsText;
    QStringList lineTexts;          // columns 8.., "60" or "60o10": 8 cells from a record, as many as "lineSizes"
                                    // holds (at most 8) from a JSON configuration; cells past them stay as they are
    QString versionText;
    QString modelText;

    // What the texts were made from, for the window's own use (Config dispatch, flashing).
    int model = 0;
    quint32 version = 0;
    bool hasRecord = false;         // a CardRecord arrived (GET 0x8005 or a network reply)
    CardRecord record;
    bool fromJson = false;          // filled from the card's JSON configuration

    bool has(Field f) const { return fields & f; }
};

// "Slave", "master", "Mst+Slave", "MstPro": index = mode number.
QStringList cardModeNames();
// Index of a mode name (exact), -1 when it is none of them.
int cardModeIndex(const QString &text);

// Columns 2..15 and 18 of a row from a CardRecord (the routine the network replies also use): address, mode selector,
// user-checkable S and C, lines, model; in mode 1 ("master") "0" in columns 7..15, otherwise the total and the
// line cells. The name is not part of it.
CardRow fillRowFromRecord(const CardRecord &record);

// Columns of a row from a card's JSON configuration; only the keys present are filled: "nomCarte" (1), "DMXaddr" (2),
// "modele" (18), "masterMode" (3, as text); in master mode "nbrLines" (6), otherwise "lineSizes" (8.., their sum
// in 7 and the count above 0 in 6); "montage" bits 0 and 1 (4, 5; not user-checkable).
CardRow fillRowFromJson(const QJsonObject &config);

// A row's cells for a configuration just written into a card (`json`: its JSON text, otherwise the 92-byte record,
// whose name is filled too; a card of `version` 0.3.0.8 or older leaves the model byte undefined, so the model is
// not). False when the bytes are neither.
bool rowFromWrittenConfig(bool json, const QByteArray &data, quint32 version, CardRow *row);

// The CardRecord that "Flasher la carte" writes from a row's cells (all fields of `row` are read): address from
// "address" or "universe:address" (*universe gets the universe, 1 without one), the UID, the name cut at 35 bytes,
// the mode (selector index, or the mode name of a text cell), options from the S and C flags, lines, total,
// line cells with their "o" offsets. Bytes 47, 48, 53, 86..91 and the LED type bits come from `lastReported`, the
// record the card last sent (zeros without one). False, with a message, when the mode cannot be read.
bool recordFromRow(const CardRow &row, quint64 uid, const CardRecord *lastReported, CardRecord *record,
                   int *universe = nullptr, QString *error = nullptr);

// Reads a 12-byte identification reply (GET 0x8001): "VARMESTO", NUL, one byte, model id big-endian.
bool parseIdentification(const unsigned char *data, int size, int *modelId);

// What one scan step did, for the window to apply.
struct CardScanStep
{
    enum Action {
        NoAction,
        AddRow,     // insert a row at `row` with `content` (UID, Config button, then the fields set)
        RefreshRow, // copy the fields set in `content` into row `row`
        RemoveRow,  // remove row `row` (its card no longer answers)
    };
    enum End {
        Running,
        Finished, // both halves silent: show `statusText` (an end message), select row 0 when there is one
        GaveUp,   // persistent collisions: stop silently, the status bar keeps its text
    };

    bool active = false;        // false: no scan running, nothing was done
    QString statusText;         // for the status bar, no timeout
    QString statusStyle;        // its style sheet ("" resets it)
    Action action = NoAction;
    int row = -1;
    // AddRow: the card of the line the new row goes before, in the scanner's order (0: after all of them). A table
    // that also holds other rows (the serial card, network cards) finds its place by this UID, not by `row`.
    quint64 beforeUid = 0;
    CardRow content;
    End end = Running;
    bool setCurrentCard = false;
    quint64 currentCard = 0;
    bool selectFirstRow = false; // at the end, when the table has rows
};

// The card table's RDM scan, one step per output tick while the card page shows (the window blocks the table's
// signals and disables its sorting from start() until a step reports an end). First every row already in the
// table is refreshed (one row per step; a card that does not answer loses its row), then the binary search adds
// the cards it finds, each muted once found so the next steps look for the others.
class CardScanner
{
public:
    static constexpr quint64 kFullLower = 0;
    static constexpr quint64 kFullUpper = 0xFFFFFFFFFFFEULL;
    static constexpr quint64 kFullMiddle = 0x7FFFFFFFFFFFULL;
    static constexpr int kMaxDots = 10;
    // A card found again although it was muted is not added twice; one that keeps answering ends the search.
    static constexpr int kMaxRepeatFinds = 3;
    // A responder that makes up UIDs could keep a scan going for ever: a scan adds at most this many cards and
    // ends after this long (from start()), with a message saying why.
    static constexpr int kMaxCardsPerScan = 512;
    static constexpr qint64 kScanTimeLimitMs = 10 * 60 * 1000;
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    struct TableRow
    {
        quint64 uid = 0; // the row's UID (0 for rows without one, which then disappear)
        int model = 0;   // column 18
        quint32 version = 0; // column 16, as read by cardform::versionOf (0: unknown)
    };

    explicit CardScanner(qtRdm &rdm);

    // Starts (or restarts) a scan over a table holding `rows`, in table order.
    void start(const QList<TableRow> &rows);
    CardScanStep step();
    void stop() { m_state = 0; }

    int scanState() const { return m_state; } // 0 idle, 1 refreshing rows, 2 searching
    bool running() const { return m_state != 0; }
    const QList<TableRow> &rows() const { return m_rows; }
    quint64 lower() const { return m_lower; }
    quint64 upper() const { return m_upper; }
    quint64 middle() const { return m_middle; }

    static QString statusStyle() { return QStringLiteral("color: rgb(255, 0, 0); font: 75 12pt MS Shell Dlg 2;"); }
    static QString emptyTableMessage() { return QStringLiteral("Scan Terminé : Rien trouvé"); }
    static QString finishedMessage() { return QStringLiteral("Scan Terminé"); }
    // The line is down (no interface, or it failed during the scan): the scan stops, the table keeps its rows.
    static QString noLineMessage() { return QStringLiteral("Pas d'interface DMX"); }
    static QString tooManyCardsMessage() { return QStringLiteral("Scan arrêté : %1 cartes au plus").arg(kMaxCardsPerScan); }
    static QString timeLimitMessage() { return QStringLiteral("Scan arrêté : plus de %1 minutes").arg(kScanTimeLimitMs / 60000); }

    // Replaces the clock of the time limit (tests); an empty function restores the monotonic clock.
    void setClock(Clock clock);
    int cardsAdded() const { return m_added; } // by the running or last scan

    // The row of a newly found card (DEVICE_INFO, identification, then the JSON configuration or the CardRecord).
    CardRow readNewCard(quint64 uid, bool *jsonCard = nullptr);

private:
    void refreshStep(CardScanStep &s);
    void searchStep(CardScanStep &s);
    void resetRange();
    void finish(CardScanStep &s, CardScanStep::End end);
    bool plausibleUid(quint64 uid, quint64 lower, quint64 upper) const;
    bool confirmByMute(quint64 uid);
    void stopWithMessage(CardScanStep &s, const QString &text);

    qtRdm &m_rdm;
    int m_state = 0;
    int m_rowIndex = 0;
    int m_counter = 0;
    int m_repeatFinds = 0;
    int m_added = 0;
    qint64 m_startedAt = 0;
    Clock m_clock;
    QList<TableRow> m_rows;
    quint64 m_lower = kFullLower;
    quint64 m_upper = kFullUpper;
    quint64 m_middle = kFullMiddle;
};
