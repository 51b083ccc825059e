#pragma once

#include "cardform.h"
#include "cardtransfer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class qtRdm;

// Writing a configuration file into a card, the same way from the window (a kept version written back) and from
// glintrow-card (write-config, restore): identify the card and the form it keeps, read what it holds, map the file
// onto that form (cardform::payloadForCard), keep what it held in its history, transfer, reset, and optionally read
// it back. The front ends only word the result.
namespace configwrite {

struct Options
{
    QString historyRoot;       // the working folder that holds cards/<UID>/ ("" = the current directory)
    int resetWaitMs = 1500;    // between the acknowledged transfer and the reset
    bool readBack = false;     // read the configuration back after the reset and compare it with what was sent
    int readBackWaitMs = 1200; // between the reset and the read-back
};

struct Result
{
    enum Status {
        Ok,              // written, every page and the commit acknowledged, reset (and read back the same if asked)
        NoAnswer,        // the card answered neither DEVICE_INFO nor its identification: nothing sent
        ReadFailed,      // the file sets some fields of a 92-byte record over the card's own, and that record did
                         // not read whole (`before` says how): nothing sent
        FormMismatch,    // the file's form does not fit the card and does not convert without loss (`why`):
                         // nothing sent
        NotKept,         // what the card holds could not be kept in its history (`why`): nothing sent
        WriteIncomplete, // the transfer did not end well; `transfer` says how far it got. The card was reset when
                         // anything had reached it, so it restarts from what it stored
        ReadBackDiffers, // written and reset, but the read-back failed or differs from what was sent (`after`)
    };
    Status status = NoAnswer;
    cardform::CardIdentity identity; // the card's model, version and form
    cardform::CardConfig before;     // what the card held (its status says whether it read whole)
    QString keptPath;                // the history file of `before`; empty when nothing whole could be kept
    QString why;                     // FormMismatch, NotKept: one English clause
    QByteArray payload;              // what was (or would have been) sent: JSON text or the 92 bytes
    TransferReport transfer;         // how far the transfer got (WriteIncomplete, ReadBackDiffers, Ok)
    bool reset = false;              // the reset was sent
    cardform::CardConfig after;      // Options::readBack: what read back

    bool ok() const { return status == Ok; }
    // Something reached the card (the transfer was acknowledged at least at its init).
    bool sent() const { return status == Ok || status == ReadBackDiffers || reset; }
};

// Identifies the card, reads what it holds, then writes.
Result writeConfiguration(qtRdm &rdm, quint64 uid, const cardform::ConfigFile &file,
                          const Options &options = Options(), TransferProgress *progress = nullptr);

// For a card already identified and read just before (a restore compares first): the same, without reading again.
Result writeConfiguration(qtRdm &rdm, quint64 uid, const cardform::ConfigFile &file,
                          const cardform::CardIdentity &identity, const cardform::CardConfig &current,
                          const Options &options = Options(), TransferProgress *progress = nullptr);

// "Flasher la carte" over RDM: only the fields the operator changed in the card's table row since it was filled go
// into the card, on top of the record the card holds now (read just before and kept in its history; the row's last
// reported record when the card's does not read), so that a write made elsewhere is never undone by a stale row.
struct RowEdits
{
    CardRecord wanted;                     // the record the row describes
    const CardRecord *reported = nullptr;  // the record the row was last filled from, if any
    QStringList filled;                    // the row's texts when it was filled (cardform::mergeRowEdits)
    QStringList now;                       // the row's texts now
};

// The record the row's edits make: the changed fields over `current` (the card's record as read) or, without it,
// over the row's last reported record. False when there is neither (the fields the row does not show would be
// zeros). A network card, which answers no read, takes this over its reported record.
bool recordFromRowEdits(const CardRecord *current, const RowEdits &edits, CardRecord *record);
// Statuses: Ok; NoAnswer (the card answered neither DEVICE_INFO nor its identification); FormMismatch (the card
// keeps JSON: a 92-byte record would replace its whole configuration; `why`); NotKept (`why`); ReadFailed (see
// recordFromRowEdits: nothing sent); WriteIncomplete. `payload` holds the 92 bytes sent, `before` the card's record as
// read, `keptPath` where it was kept. The card is reset once the transfer reached it, as after every configuration
// write.
Result writeRowEdits(qtRdm &rdm, quint64 uid, const RowEdits &edits, const Options &options = Options(),
                     TransferProgress *progress = nullptr);

} // namespace configwrite
