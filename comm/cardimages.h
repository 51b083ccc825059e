#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class QImage;
class QIODevice;
class QSize;

// The blocks the card programming writes into a card: the show's lists, the lines of a CSV file and small
// pictures. Pure builders: errors come back as values, never as message boxes.
namespace cardimages {

constexpr int kListLineSize = 20;
constexpr int kListHeaderSize = 4;
// The card stores at most this many list lines; a larger show is refused rather than cut.
constexpr int kMaxListLines = 120;
// Room for the CSV lines after the header; a larger file is refused rather than cut.
constexpr int kMaxCsvBytes = 2056;
// A CSV file larger than this could never fit the card, whatever its spacing or leading zeros: refused unread.
constexpr int kMaxCsvFileBytes = 64 * 1024;
// A field quoted in an error message is cut to this many characters.
constexpr int kCsvExcerptLength = 40;
constexpr int kCardImageHeaderSize = 8;
// The card's picture area; a larger picture is refused (never scaled: what the card shows must be what was drawn).
constexpr int kMaxCardImagePixels = 803;

// Why a list, a CSV file or a picture cannot go to a card, with the values a message quotes. Each front end words
// it in its own language: the window through `frenchText` and its translation, glintrow-card in English.
struct Refusal
{
    enum Kind {
        None,
        TooManyMemories, // the show's lists hold more than `limit` (kMaxListLines) lines
        CsvFileTooLarge, // the file is larger than `limit` (kMaxCsvFileBytes) bytes
        CsvLineWidth,    // file line `line` has `fields` fields where the first line has `expectedFields`
        CsvBadValue,     // file line `line` holds `field` (cut to kCsvExcerptLength), not an integer 0..255
        CsvDataTooLarge, // more than `limit` (kMaxCsvBytes) data bytes, reached on file line `line`
        CsvEmpty,        // no line to send
        PictureEmpty,    // a picture without pixels
        PictureTooLarge, // `width` x `height` = `pixels`, over `limit` (kMaxCardImagePixels)
    };
    Kind kind = None;
    int line = 0;
    int fields = 0;
    int expectedFields = 0;
    QString field;
    qint64 limit = 0;
    int width = 0;
    int height = 0;
    qint64 pixels = 0;

    bool isNone() const { return kind == None; }
};
// The program's French text of a refusal (the window translates it), empty for None.
QString frenchText(const Refusal &refusal);

struct BuildResult
{
    QByteArray data;   // the whole image, header included; empty on error
    QString error;     // the user message (frenchText of `refusal`); empty on success
    Refusal refusal;   // what was wrong; None on success
    int lines = 0;     // list or CSV lines in the image
    int fields = 0;    // CSV: fields per line
    int errorLine = 0; // CSV: 1-based file line the error is about, 0 when none

    bool ok() const { return refusal.isNone(); }
};

// "m:ss" -> minutes and seconds, each a decimal integer (a part that is not a number reads 0; no ":" means no
// seconds).
void parseDuration(const QString &text, int *minutes, int *seconds);

// One memory of list `listIndex` (0-based) as its 20-byte line: list index, list index + 1, minutes, seconds,
// then the sixteen "DMX" values (each the low 8 bits; missing or non-numeric entries read 0).
QByteArray listLine(int listIndex, const QJsonObject &memory);
// Every memory line of one list object ({"Liste": ..., "Memoires": [...]}), in table order.
QList<QByteArray> listLines(int listIndex, const QJsonObject &list);
// The lines of the first `count` lists of the show's lists array (fewer when it holds fewer), list by list.
QList<QList<QByteArray>> listsLines(const QJsonArray &lists, int count);

// The list image of the show's lists array: the line length 20 as a 32-bit little-endian header, then the lines of
// every list in order. More than kMaxListLines lines: refused with a message naming the limit.
BuildResult buildListImage(const QJsonArray &lists);

// The image of a CSV file: fields per line (32-bit little-endian), then every line's fields as one byte each.
// Fields are separated by ";"; the first line fixes the field count; blank lines are skipped. A line with another
// field count gives "Err taille de lignes"; a field that is not an integer 0..255 gives a message naming its line.
// Files over kMaxCsvFileBytes are refused before any parsing; a bad field is quoted cut to kCsvExcerptLength.
BuildResult buildCsvListImage(const QByteArray &content);
// The size check alone, for readers that can refuse a file before loading it. Empty (None) when the size is fine.
QString csvFileSizeError(qint64 fileSize);
Refusal csvFileSizeRefusal(qint64 fileSize);

// The card image of a picture: the fixed 8-byte header, then alpha, red, green, blue of every pixel, row by row
// from the top. Pictures larger than kMaxCardImagePixels, and null pictures, are refused.
BuildResult buildCardImage(const QImage &picture);

// Empty (None) when a picture of `size` fits the card's area, else the same refusal buildCardImage gives.
QString pictureSizeError(const QSize &size);
Refusal pictureSizeRefusal(const QSize &size);
// Reads a picture for the card: the header's size is checked first, and only a picture that fits the card's area
// is decoded. On failure nothing was decoded past the header and `refusal` gets why (a picture refusal), or stays
// None when the file is no readable picture at all (the caller names the file). The QString forms give the
// refusal's frenchText.
bool loadCardPicture(QIODevice *device, QImage *picture, Refusal *refusal);
bool loadCardPicture(const QString &path, QImage *picture, Refusal *refusal);
bool loadCardPicture(QIODevice *device, QImage *picture, QString *error);
bool loadCardPicture(const QString &path, QImage *picture, QString *error);

} // namespace cardimages
