#pragma once

#include "cardrecord.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class qtRdm;

// Which form a card keeps its configuration in, which editor opens it, the one mapping between the JSON keys of
// the editors and the 92-byte CardRecord, and the configuration file that glintrow-card prints and takes and that
// the card history keeps. The scanner, the card table, both configuration dialogs and glintrow-card all ask here;
// nothing decides it a second time.
namespace cardform {

enum class Form {
    Binary, // the 92-byte CardRecord (GET 0x8005, written as a 92-byte transfer)
    Json,   // JSON text (paged read, written as the text)
};

// Models 1 and 2 keep the 92-byte record. The 7/17/18 families kept it too with firmware up to 0.3.1.1 (their JSON
// store came with 0.3.1.2), and so does a card whose firmware is older than the model byte (0.3.0.8 and below: it
// reports no usable model). Every other model keeps JSON.
constexpr quint32 kJsonFamilyMinVersion = 0x030102;
constexpr quint32 kModelByteMinVersion = 0x030009;
constexpr quint32 kQmlMinVersion = 0x030202; // models 3 and 4 use the QML editor from this version
Form recordForm(int model, quint32 version);
QString formName(Form form); // "JSON", "CardRecord"

enum class Editor {
    None,         // the card is not edited from its Config button (see `reason`)
    WidgetDialog, // configDialog
    QmlDialog,    // QmlConfig
};
struct EditorChoice
{
    Editor editor = Editor::None;
    Form form = Form::Json;
    int model = 0;      // the model code the editor is given
    QString reason;     // Editor::None: why, for the status bar (untranslated; the window translates it)
};
// `model` 10 is a network card; `network` rows (cards found by the network scan) are edited in the table.
EditorChoice editorFor(int model, quint32 version, bool network = false);

// The card table's model cell and version cell read back ("0.3.1.2"); a missing or unreadable version reads 0.
quint32 versionOf(const QString &text);

// ---- The one JSON <-> CardRecord mapping ----------------------------------------------------------------------
// The record through the editors' keys: DMXaddr, nomCarte, masterMode, periodeLed, montage (bits 0 and 1 of byte
// 49), ledType (bits 2..7), lineSizes and startOffset (8 entries each); with `full` also what only the record holds:
// modele (byte 47), universe (byte 53), nbrLines (byte 52, meaningful in master mode).
QJsonObject recordToJson(const CardRecord &record, bool full = false);
// Applies the keys present onto a record. Unless the mode is master, the total and the count of used lines are
// derived from the line sizes; in master mode "nbrLines" (when present) is the line count. Bytes no key covers keep
// their values.
void jsonToRecord(const QJsonObject &json, CardRecord *record);
// The total and the used-line count from the line sizes (not in master mode, where byte 52 is the lines driven).
void deriveTotals(CardRecord *record);
// The editable fields of a card table row, in the order of the texts the table keeps for a row: name, address,
// mode, option S, option C, line count, then the eight line cells.
constexpr int kRowFields = 6 + CardRecord::kLines;
// "Flasher la carte": the record to write is `base` (what the card last reported) with only the fields whose row text
// changed between `before` (when the row was filled) and `now` taken from `wanted` (the record the row describes).
// Row texts of another length than kRowFields count as changed everywhere. A line cell carries its size and its
// offset. The totals are derived from the line sizes afterwards; the UID stays `base`'s.
CardRecord mergeRowEdits(const CardRecord &base, const CardRecord &wanted, const QStringList &before,
                         const QStringList &now);

// True when every key of `json` has a place in the record and every value fits it (a name of at most 35 Latin-1
// characters, at most 8 lines, numbers in their field's range): such a JSON record can go into a binary card
// without losing anything. `why` says what does not fit.
bool fitsRecord(const QJsonObject &json, QString *why = nullptr);

// ---- Configuration files -------------------------------------------------------------------------------------
// A JSON card's file is its text followed by a newline; a binary card's is {"cardRecord": {...}} with the record's
// keys (full mapping) and "recordHex", the 92 bytes. Editing a key of a cardRecord file changes that field; a key
// whose value is the one recordHex already holds changes nothing, so an unedited file writes back byte for byte.
QByteArray fileFromJsonText(const QByteArray &text);
QByteArray fileFromRecord(const CardRecord &record);

struct ConfigFile
{
    Form form = Form::Json;
    QByteArray jsonText;      // Form::Json: the text to send (as in the file, or compacted when it spans lines)
    QJsonObject json;         // Form::Json: the parsed record
    QJsonObject recordFields; // Form::Binary: the "cardRecord" object
    CardRecord record;        // Form::Binary: recordHex with the edited fields applied (zeros without recordHex)
    bool hasRecordHex = false;
    bool edited = false;      // Form::Binary: a field differs from recordHex (the totals then follow the sizes)
};
// False with `error` for content that is neither form (not a JSON object, a bad cardRecord field).
bool parseFile(const QByteArray &content, ConfigFile *file, QString *error);

// The bytes to write into a card keeping `cardForm`, from a file. A file of the other form is refused (false with
// `why`) unless the mapping converts it without loss: a JSON record whose keys all fit the record goes over
// `current` (the record the card holds; its untouched bytes stay). A CardRecord file never goes into a JSON card
// (its model, universe and reserved bytes have no JSON key). `uid` is written into a record.
bool payloadForCard(const ConfigFile &file, Form cardForm, const CardRecord *current, quint64 uid,
                    QByteArray *payload, QString *why);

// What a configuration file says about the card: name, address and total LEDs (for lists of kept versions) and
// the fields an operator recognises a configuration by, for "what differs" messages.
struct Summary
{
    bool ok = false;
    QString name;
    int address = 0;
    qint64 totalLeds = 0;
    QString lineSizes; // "120, 120, 60"
};
Summary summarize(const QByteArray &fileContent);
// The fields that differ between two files, "name: A -> B" one per entry (name, address, line sizes, total).
QStringList differences(const QByteArray &from, const QByteArray &to);

// ---- Reading a card --------------------------------------------------------------------------------------------
struct CardIdentity
{
    bool answered = false; // DEVICE_INFO or the identification answered
    int model = 0;         // identification model id (0x8001), else the record's byte 47
    quint32 version = 0;
    Form form = Form::Json;
};
// DEVICE_INFO, the identification, and (without an identification) the record's model byte; then the form rule.
CardIdentity identifyCard(qtRdm &rdm, quint64 uid);

struct CardConfig
{
    enum Status {
        Ok,
        NoAnswer,   // nothing came back
        Incomplete, // fewer bytes than the card announced (it stopped answering), or a record shorter than 92 bytes
        Invalid,    // the text does not parse as a JSON object
    };
    Status status = NoAnswer;
    Form form = Form::Json;
    QByteArray payload;  // what the card holds: its JSON text, or the 92 bytes
    QByteArray file;     // the configuration file (fileFromJsonText / fileFromRecord)
    QJsonObject json;    // Form::Json
    CardRecord record;   // Form::Binary
    int expected = 0;    // bytes the card announced (JSON)
    int received = 0;    // bytes that arrived (JSON text, or the record reply)
    QString error() const; // one line for the operator (English, for glintrow-card and logs)
};
// The whole configuration or a failure: a JSON read must bring every announced byte and parse as an object; a
// record must be 92 bytes.
CardConfig readCardConfig(qtRdm &rdm, quint64 uid, Form form);

// Before a configuration write: reads what the card holds now and keeps it in the card's history (under `root`, the
// working folder). True when the write may go on: the configuration was kept, or the card holds nothing whole to keep
// (writing a good one over it is how it gets repaired). False with `error` when it could not be kept. `now` gets the
// read and `keptPath` the history file written (both optional; the path stays empty when nothing was kept).
bool keepCurrentConfig(qtRdm &rdm, quint64 uid, Form form, CardConfig *now, QString *error,
                       const QString &root = QString(), QString *keptPath = nullptr);

} // namespace cardform
