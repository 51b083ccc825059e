#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <functional>

struct CardRecord;
class qtRdm;

// The rules of a card's configuration record that both configuration editors share: the models and their
// limits, the modes, the LED types, DMX address <-> line number, the LED budget, the framing in which a card
// hands its JSON record over, and how the editors' JSON keys map onto the 92-byte record of the two oldest
// models. Widget-free, so every rule is tested on its own.
namespace configrecord {

enum ModelCode : int {
    modele_8S_LED_BIN = 1,
    modele_8S_DMX_BIN = 2,
    modele_8S_LED_JSON = 3,
    modele_8S_DMX_JSON = 4,
    modele_AMBREL_DMXIN = 21,
    modele_CALC_ETH = 30,
};

struct ModelInfo
{
    int code;
    const char *name;        // the model's name in the program, e.g. "modele_8S_DMX_JSON"
    const char *dialogLabel; // shown by configDialog (translated there)
    bool json;               // JSON record; false: the 92-byte binary record
    int dialogLines;         // rows of configDialog's line table
    int dialogLedMax;        // LED maximum in configDialog
    bool panelHandled;       // the QML panel edits this model
    int panelLedMax;         // limits of the QML panel (model 3 has 800 there, 850 in configDialog)
    int panelLines;
    int panelDmxChannels;    // 0: the panel gives none
};

// Every known model, in code order.
const QVector<ModelInfo> &models();
// nullptr for a code without model-specific treatment (10, 0, anything unknown).
const ModelInfo *modelInfo(int code);
bool isJsonModel(int code);

// The QML panel's limits for a model it does not list.
constexpr int kPanelDefaultLedMax = 2500;
constexpr int kPanelDefaultLines = 8;
constexpr int kPanelDefaultDmxChannels = 1024;

enum MasterMode : int { CONFIG_MMODE_SLAVE = 0, CONFIG_MMODE_MASTER = 1, CONFIG_MMODE_MASTSLAVE = 2 };
enum OutMode : int { config_OUTMODE_LED = 0, config_OUTMODE_DMX = 1 };
constexpr int kMasterModeCount = 3;
// "Slave", "Master", "Master + Slave" (configDialog) or "Master+Slave" (panel); empty for other values.
QString masterModeLabel(int mode, bool panel = false);
QString outModeLabel(int mode, bool panel = false); // "Led" / "LedStrip", "DMX"

constexpr int kLedTypeCount = 8;
// "GRB (WS2812)", "BGR", ... in value order; empty for values outside 0..7.
QString ledTypeLabel(int type);

// A card occupies 8 DMX channels per line; lines are numbered 1 to 64.
constexpr int kChannelsPerLine = 8;
constexpr int kMaxLine = 64;
int addressOfLine(int line);          // (line - 1) * 8 + 1
int lineOfAddress(int address);       // the line starting at that address, 0 when none
QString lineText(int address);        // the line number, or "." when none

// Limits the editors apply before a record goes to a card.
constexpr int kDialogMinAddress = 1;
constexpr int kDialogMaxAddress = 504;
constexpr int kPanelMaxAddress = 505;
constexpr int kMinLines = 1;
constexpr int kMaxLines = 128;
constexpr int kAmbrelMaxLines = 24;
constexpr int kDialogMinPeriod = 15;
constexpr int kDialogMaxPeriod = 40;
constexpr int kDefaultPeriod = 20;
constexpr int kPanelMinPeriod = 20;
constexpr int kPanelMaxPeriod = 30;
bool dialogAddressValid(int address);
bool lineCountValid(int lines);

// LED budget: the sum of the line sizes must not exceed the model's maximum. Sums are 64-bit so that absurd
// sizes from a file cannot wrap.
qint64 ledTotal(const QVector<int> &sizes);
qint64 ledTotal(const QJsonArray &sizes);

// What configDialog does when line `row` of `sizes` was just edited.
struct LineBudget
{
    qint64 total = 0;     // all lines
    qint64 others = 0;    // all lines but the edited one
    qint64 remaining = 0; // ledMax - others (negative when the others alone exceed it)
    bool exceeded = false;
    int clampedSize = 0;  // the edited line's size once clamped (unchanged when within the budget)
    int sliderMaximum = 1; // remaining, at least 1
};
LineBudget lineBudget(const QVector<int> &sizes, int row, int ledMax);

// Card image framing: an 8-byte header (text length L little-endian, the transfer guard marker, 4 bytes not
// interpreted), then L bytes of JSON text. The pages carry the text alone when a record is written.
constexpr int kImageHeaderSize = 8;
constexpr int kMaxReadPages = 6;
constexpr int kDialogReadArea = 1036; // configDialog's receive area, header included
constexpr int kPanelReadArea = 2060;  // QmlConfig's

struct ImageHeader
{
    bool guardOk = false;
    int length = 0; // L, or 0 when the guard marker is missing (or fewer than 4 bytes arrived)
};
ImageHeader imageHeader(const QByteArray &area);

// The JSON text of an image: from offset 8, at most L bytes (fewer when the read was cut short), up to the
// first zero byte. Empty without the guard marker.
QByteArray imageText(const QByteArray &area);

struct ImageRead
{
    QByteArray area;  // what was stored, header included; never more than the capacity
    int length = 0;   // L (0: no answer, or no guard marker)
    QByteArray text;  // imageText(area)
};
// Reads a card's stored record over RDM: page 0, then further pages (10 ms apart) until L + 8 bytes have
// arrived, page 5 at most; a page that would not fit in `areaCapacity` bytes is dropped and ends the read.
ImageRead readCardImage(qtRdm &rdm, quint64 uid, int areaCapacity);
// The same read, telling `pageRead` (page number, L) after every page stored, for a progress display.
ImageRead readCardImage(qtRdm &rdm, quint64 uid, int areaCapacity,
                        const std::function<void(int page, int length)> &pageRead);

// Compact JSON text of a record, for writing (no indentation, no trailing newline); `local8Bit` false gives UTF-8.
QByteArray recordText(const QJsonObject &record, bool local8Bit = true);
// Bytes before the first zero byte: the length sent to the card.
int textLength(const QByteArray &text);

// Parses a record text: returns false (and leaves *record alone) for text that is not JSON, or, setting
// *notObject, for a document that is not an object.
bool parseRecordText(const QByteArray &text, QJsonObject *record, bool *notObject = nullptr);

// The one mapping of cardform (comm/), under the names the editors use. The 92-byte record seen through the JSON
// keys the editors use:
// DMXaddr, nomCarte, masterMode, periodeLed, montage (bits 0 and 1 of byte 49), ledType (bits 2..7),
// lineSizes and startOffset (8 entries each).
QJsonObject recordToJson(const CardRecord &record);
// Applies those keys (those present) onto a record; the total LED count and the number of non-zero lines are
// recomputed from the sizes. Bytes no key covers keep their values.
void jsonToRecord(const QJsonObject &json, CardRecord *record);

} // namespace configrecord
