/*
 * Gathers the model limits, labels, line and address arithmetic, LED budget and text conversions
 * needed to handle a card's configuration. Reading starts in readCardImage, which fetches the
 * stored area over RDM; imageHeader checks its guard and length, imageText cuts out the text, and
 * a caller can then hand that text to parseRecordText. recordText makes the opposite step, from a
 * JSON record to bytes. The functions share no state except the constant model table, and report
 * bad input through their results (null pointer, empty string, 0 or false).
 */
#include "configrecord.h"

#include "cardform.h"
#include "cardrecord.h"
#include "cardtransfer.h"
#include "qtrdm.h"
#include "rdmcodec.h"
#include "waits.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace configrecord {

const QVector<ModelInfo> &models()
{
    // Built once and never changed, so the pointers modelInfo returns into it stay valid.
    // QT_TRANSLATE_NOOP only marks a label for the configDialog context; the stored text is
    // untranslated and must be translated when shown.
    static const QVector<ModelInfo> table = {
        {modele_8S_LED_BIN, "modele_8S_LED_BIN", QT_TRANSLATE_NOOP("configDialog", "Carte 8 sorties (Led)"), false, 8, 850, false, 0, 0, 0},
        {modele_8S_DMX_BIN, "modele_8S_DMX_BIN", QT_TRANSLATE_NOOP("configDialog", "Carte 8 sorties (DMX)"), false, 8, 340, false, 0, 0, 0},
        {modele_8S_LED_JSON, "modele_8S_LED_JSON", QT_TRANSLATE_NOOP("configDialog", "Carte 8 sorties (Led)"), true, 8, 850, true, 800, 8, 0},
        {modele_8S_DMX_JSON, "modele_8S_DMX_JSON", QT_TRANSLATE_NOOP("configDialog", "Carte 8 sorties (DMX)"), true, 8, 340, true, 340, 8, 1024},
        {modele_AMBREL_DMXIN, "modele_AMBREL_DMXIN", QT_TRANSLATE_NOOP("configDialog", "Carte Ambrel DMXIN"), true, 8, 250, true, 250, 8, 256},
        {modele_CALC_ETH, "modele_CALC_ETH", QT_TRANSLATE_NOOP("configDialog", "Calculateur Ethernet"), true, 32, 2000, true, kPanelDefaultLedMax,
         kPanelDefaultLines, kPanelDefaultDmxChannels},
    };
    return table;
}

// Returns null for a code that is not in the table, so callers must test the result as isJsonModel
// does.
const ModelInfo *modelInfo(int code)
{
    for (const ModelInfo &m : models()) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

bool isJsonModel(int code)
{
    const ModelInfo *m = modelInfo(code);
    return m && m->json;
}

// The panel flag only selects the spelling of the combined mode; an unknown mode gives an empty
// string.
QString masterModeLabel(int mode, bool panel)
{
    switch (mode) {
    case CONFIG_MMODE_SLAVE:
        return QStringLiteral("Slave");
    case CONFIG_MMODE_MASTER:
        return QStringLiteral("Master");
    case CONFIG_MMODE_MASTSLAVE:
        return panel ? QStringLiteral("Master+Slave") : QStringLiteral("Master + Slave");
    default:
        return QString();
    }
}

QString outModeLabel(int mode, bool panel)
{
    switch (mode) {
    case config_OUTMODE_LED:
        return panel ? QStringLiteral("LedStrip") : QStringLiteral("Led");
    case config_OUTMODE_DMX:
        return QStringLiteral("DMX");
    default:
        return QString();
    }
}

QString ledTypeLabel(int type)
{
    // The type code is the index, so the order matters: type 2 gives "RGB (UCS2903)".
    static const char *const labels[kLedTypeCount] = {"GRB (WS2812)", "BGR", "RGB (UCS2903)", "RBG",
                                                      "GBR",          "BRG", "RGBW",          "GRBW"};
    if (type < 0 || type >= kLedTypeCount)
        return QString();
    return QString::fromLatin1(labels[type]);
}

int addressOfLine(int line)
{
    return (line - 1) * kChannelsPerLine + 1;
}

// Inverse of addressOfLine, for exact line starts only: an address inside a line, below 1 or past
// kMaxLine gives 0, which lineText shows as a dot.
int lineOfAddress(int address)
{
    if (address < 1 || (address - 1) % kChannelsPerLine != 0)
        return 0;
    const int line = (address - 1) / kChannelsPerLine + 1;
    return line <= kMaxLine ? line : 0;
}

QString lineText(int address)
{
    const int line = lineOfAddress(address);
    return line > 0 ? QString::number(line) : QStringLiteral(".");
}

bool dialogAddressValid(int address)
{
    return address >= kDialogMinAddress && address <= kDialogMaxAddress;
}

bool lineCountValid(int lines)
{
    return lines >= kMinLines && lines <= kMaxLines;
}

qint64 ledTotal(const QVector<int> &sizes)
{
    // Summed in 64 bits so that several large int sizes cannot overflow.
    qint64 total = 0;
    for (int s : sizes)
        total += s;
    return total;
}

// An entry that is not a number counts as 0, and a fraction is cut towards zero.
qint64 ledTotal(const QJsonArray &sizes)
{
    qint64 total = 0;
    for (const QJsonValue &v : sizes) {
        // A size from a card or a file may be any number: one beyond the int range counts as the largest int (so
        // the budget check still refuses it) instead of overflowing the conversion.
        const double d = v.toDouble();
        if (std::isfinite(d))
            total += qint64(std::clamp<double>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return total;
}

// Works out what the edited row may still take once the other rows are served. With sizes 300,
// 400, 250, row 2 and ledMax 850, the total is 950, the others use 700, 150 remain, and the edited
// 250 is clamped to 150.
LineBudget lineBudget(const QVector<int> &sizes, int row, int ledMax)
{
    LineBudget b;
    b.total = ledTotal(sizes);
    // A row outside the list counts as size 0, so the whole total belongs to the others.
    const qint64 edited = (row >= 0 && row < sizes.size()) ? sizes.at(row) : 0;
    b.others = b.total - edited;
    b.remaining = qint64(ledMax) - b.others;
    b.exceeded = b.total > ledMax;
    // When the budget is exceeded, remaining is smaller than the edited size, so it fits an int;
    // it is negative if the other rows alone pass ledMax, hence the floor of 0.
    b.clampedSize = int(b.exceeded ? std::max<qint64>(b.remaining, 0) : edited);
    // Never below 1, even when nothing remains and clampedSize is 0.
    b.sliderMaximum = int(std::clamp<qint64>(b.remaining, 1, INT_MAX));
    return b;
}

ImageHeader imageHeader(const QByteArray &area)
{
    ImageHeader h;
    if (area.size() < 4)
        return h;
    // Both header fields are stored low byte first: length bytes 0x2C 0x01 mean 300. The length is
    // taken only when the guard matches, so an area without it is not read as a configuration.
    h.guardOk = quint8(area[2]) == (rdm::kGuardMarker & 0xFF) && quint8(area[3]) == (rdm::kGuardMarker >> 8);
    if (h.guardOk)
        h.length = quint8(area[0]) | (quint8(area[1]) << 8);
    return h;
}

QByteArray imageText(const QByteArray &area)
{
    const ImageHeader h = imageHeader(area);
    if (h.length <= 0 || area.size() <= kImageHeaderSize)
        return QByteArray();
    // mid() stops at the end of the area, so a partly read image yields the text that did arrive;
    // the text also ends at the first NUL, even if the header announces more.
    QByteArray text = area.mid(kImageHeaderSize, h.length);
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

ImageRead readCardImage(qtRdm &rdm, quint64 uid, int areaCapacity)
{
    ImageRead r;
    // readFromCard already refuses an area without the guard marker (length 0) and never stores past the
    // capacity; the text is cut out the same way whatever came back.
    r.length = readFromCard(rdm, uid, cardtransfer::kTypeConfig, 0, &r.area, areaCapacity);
    r.text = imageText(r.area);
    return r;
}

// Reads page by page so that pageRead can follow the progress. It is called after each stored page
// with the announced length, and not at all if page 0 fails.
ImageRead readCardImage(qtRdm &rdm, quint64 uid, int areaCapacity,
                        const std::function<void(int page, int length)> &pageRead)
{
    ImageRead r;
    unsigned char reply[rdm::kMaxPdl];
    // Stores one page; false when nothing came back or the page would not fit.
    auto readPage = [&](int page) {
        const unsigned char request[3] = {quint8(cardtransfer::kTypeConfig), 0, quint8(page)};
        const int n = rdm.GetParameterWithData(uid, rdm::PidReadPage, reply, 3, request);
        // The capacity is checked before appending, so an oversized page is dropped whole and ends
        // the read like a failed request.
        if (n <= 0 || r.area.size() + n > areaCapacity)
            return false;
        r.area.append(reinterpret_cast<const char *>(reply), n);
        return true;
    };
    if (!readPage(0))
        return r;
    // Page 0 carries the header, so the length that decides how many more pages to request is
    // known only now.
    r.length = imageHeader(r.area).length;
    if (pageRead)
        pageRead(0, r.length);
    if (r.length > 0) {
        const int total = r.length + kImageHeaderSize;
        // Stops once header and text are complete, with kMaxReadPages as the upper bound. After a
        // failed page, length keeps the announced value although text may be shorter.
        for (int page = 1; page < kMaxReadPages && r.area.size() < total; ++page) {
            glintrowSleepMs(cardtransfer::kReadPageWaitMs);
            qDebug().noquote() << QStringLiteral("Read Page : %1").arg(page);
            if (!readPage(page))
                break;
            if (pageRead)
                pageRead(page, r.length);
        }
    }
    r.text = imageText(r.area);
    return r;
}

QByteArray recordText(const QJsonObject &record, bool local8Bit)
{
    const QByteArray utf8 = QJsonDocument(record).toJson(QJsonDocument::Compact);
    // Qt writes JSON as UTF-8; the local form goes through QString, and characters the local
    // encoding lacks do not survive.
    return local8Bit ? QString::fromUtf8(utf8).toLocal8Bit() : utf8;
}

int textLength(const QByteArray &text)
{
    const int nul = text.indexOf('\0');
    return nul >= 0 ? nul : text.size();
}

// Tells unparsable text (notObject false) from valid JSON of another kind, such as an array
// (notObject true). The record is written only on success, and both pointers may be null.
bool parseRecordText(const QByteArray &text, QJsonObject *record, bool *notObject)
{
    if (notObject)
        *notObject = false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (doc.isNull())
        return false;
    if (!doc.isObject()) {
        if (notObject)
            *notObject = true;
        return false;
    }
    if (record)
        *record = doc.object();
    return true;
}

QJsonObject recordToJson(const CardRecord &record)
{
    return cardform::recordToJson(record);
}

void jsonToRecord(const QJsonObject &json, CardRecord *record)
{
    cardform::jsonToRecord(json, record);
}

} // namespace configrecord
