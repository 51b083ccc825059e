/*
 * Turns show lists, CSV text and pictures into the byte images a card takes, and refuses input
 * that does not fit. Each check yields a Refusal, which failure() wraps into a BuildResult without
 * data, so ok() must be tested before the bytes are used. List and CSV images start with the
 * length of one line, picture images with a fixed header. loadCardPicture and buildCardImage share
 * pictureSizeRefusal, so a picture that loads also builds. Nothing is kept between calls.
 */
#include "cardimages.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>

namespace cardimages {

namespace {

// Shifts instead of copying memory, so the low byte comes first on every host: 20 gives 14 00 00
// 00.
QByteArray le32(quint32 value)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((value >> (8 * i)) & 0xFF);
    return b;
}

// Takes the text and the line from the refusal so the three agree. The result is a fresh one,
// which drops the bytes a builder had gathered before it failed.
BuildResult failure(const Refusal &refusal)
{
    BuildResult r;
    r.refusal = refusal;
    r.error = frenchText(refusal);
    r.errorLine = refusal.line;
    return r;
}

// Sets the common values; a caller adds sizes, field counts or the quoted field to the returned
// copy.
Refusal refusal(Refusal::Kind kind, qint64 limit = 0, int line = 0)
{
    Refusal r;
    r.kind = kind;
    r.limit = limit;
    r.line = line;
    return r;
}

} // namespace

QString frenchText(const Refusal &r)
{
    // There is no default case, so a compiler can warn when a new Kind has no text; the return
    // after the switch catches a value outside the enum.
    switch (r.kind) {
    case Refusal::None:
        return QString();
    case Refusal::TooManyMemories:
        return QStringLiteral("Trop de mémoires : %1 lignes au plus").arg(r.limit);
    case Refusal::CsvFileTooLarge:
        return QStringLiteral("Fichier trop grand : %1 octets au plus").arg(r.limit);
    case Refusal::CsvLineWidth:
        return QStringLiteral("Err taille de lignes");
    case Refusal::CsvBadValue:
        // The field is substituted last, so a "%1" inside the quoted text is not taken for a
        // placeholder.
        return QStringLiteral("Err valeur ligne %1 : \"%2\" (entier de 0 à 255)").arg(r.line).arg(r.field);
    case Refusal::CsvDataTooLarge:
        return QStringLiteral("Fichier trop grand : %1 octets de données au plus").arg(r.limit);
    case Refusal::CsvEmpty:
        return QStringLiteral("Fichier vide");
    case Refusal::PictureEmpty:
        return QStringLiteral("Image vide");
    case Refusal::PictureTooLarge:
        return QStringLiteral("Image trop grande : %1 x %2 = %3 pixels, %4 pixels au plus")
            .arg(r.width)
            .arg(r.height)
            .arg(r.pixels)
            .arg(r.limit);
    }
    return QString();
}

void parseDuration(const QString &text, int *minutes, int *seconds)
{
    // The first colon splits: "1:30" gives 1 and 30, "5" gives 5 and 0, and "1:30:10" gives 1 and
    // 0 because "30:10" is not a number.
    const int colon = text.indexOf(QLatin1Char(':'));
    const QString m = colon >= 0 ? text.left(colon) : text;
    const QString s = colon >= 0 ? text.mid(colon + 1) : QString();
    if (minutes)
        *minutes = m.trimmed().toInt(); // 0 when not a number
    if (seconds)
        *seconds = s.trimmed().toInt();
}

QByteArray listLine(int listIndex, const QJsonObject &memory)
{
    // Filled with zeros first, so DMX values missing from a short array read 0.
    QByteArray line(kListLineSize, '\0');
    // A first list (index 0) with "Tps" at "2:05" starts its lines with 00 01 02 05.
    line[0] = char(listIndex & 0xFF);
    line[1] = char((listIndex + 1) & 0xFF);
    int minutes = 0, seconds = 0;
    parseDuration(memory.value(QStringLiteral("Tps")).toString(), &minutes, &seconds);
    line[2] = char(minutes & 0xFF);
    line[3] = char(seconds & 0xFF);
    const QJsonArray dmx = memory.value(QStringLiteral("DMX")).toArray();
    // Sixteen values fill bytes 4 to 19; a further one would fall past the end of the line, so
    // extras are ignored. A value over 255 wraps: 300 is stored as 44.
    for (int c = 0; c < 16 && c < dmx.size(); ++c)
        line[4 + c] = char(dmx.at(c).toInt() & 0xFF);
    return line;
}

// A list without a "Memoires" array gives no lines. An entry that is not an object still gives
// one, with its index bytes set and zeros after them.
QList<QByteArray> listLines(int listIndex, const QJsonObject &list)
{
    QList<QByteArray> lines;
    const QJsonArray memories = list.value(QStringLiteral("Memoires")).toArray();
    for (const QJsonValue &memory : memories)
        lines.append(listLine(listIndex, memory.toObject()));
    return lines;
}

// An empty list keeps its place as an empty entry, so position i in the result still means list i.
QList<QList<QByteArray>> listsLines(const QJsonArray &lists, int count)
{
    QList<QList<QByteArray>> all;
    for (int i = 0; i < count && i < lists.size(); ++i)
        all.append(listLines(i, lists.at(i).toObject()));
    return all;
}

BuildResult buildListImage(const QJsonArray &lists)
{
    BuildResult r;
    // A show without memories is no error here: it gives the four header bytes alone, with `lines`
    // at 0.
    r.data = le32(kListLineSize);
    for (int i = 0; i < lists.size(); ++i) {
        for (const QByteArray &line : listLines(i, lists.at(i).toObject())) {
            // Tested before the append, so 120 lines pass and one more refuses the whole show. The
            // largest image is 4 + 120 * 20 = 2404 bytes.
            if (r.lines == kMaxListLines)
                return failure(refusal(Refusal::TooManyMemories, kMaxListLines));
            r.data += line;
            ++r.lines;
        }
    }
    return r;
}

// The limit itself is accepted: 65536 bytes pass, 65537 do not.
Refusal csvFileSizeRefusal(qint64 fileSize)
{
    if (fileSize <= kMaxCsvFileBytes)
        return Refusal();
    return refusal(Refusal::CsvFileTooLarge, kMaxCsvFileBytes);
}

QString csvFileSizeError(qint64 fileSize)
{
    return frenchText(csvFileSizeRefusal(fileSize));
}

BuildResult buildCsvListImage(const QByteArray &content)
{
    const Refusal tooLarge = csvFileSizeRefusal(content.size());
    if (!tooLarge.isNone())
        return failure(tooLarge);
    BuildResult r;
    // The values gather apart from the header, which is put in front once the whole content has
    // passed.
    QByteArray body;
    int fileLine = 0;
    const QList<QByteArray> rows = content.split('\n');
    for (const QByteArray &raw : rows) {
        // Counts blank lines too, so an error names the line as a text editor numbers it, while
        // r.lines counts the lines that go into the image.
        ++fileLine;
        const QString row = QString::fromLocal8Bit(raw).trimmed(); // also drops a CR of CR LF files
        if (row.isEmpty())
            continue;
        const QStringList fields = row.split(QLatin1Char(';'));
        // r.lines stays 0 until a first row with content is complete, which marks that row as the
        // one that fixes the width.
        if (r.lines == 0)
            r.fields = fields.size();
        else if (fields.size() != r.fields) {
            Refusal width = refusal(Refusal::CsvLineWidth, 0, fileLine);
            width.fields = fields.size();
            width.expectedFields = r.fields;
            return failure(width);
        }
        for (const QString &field : fields) {
            bool ok = false;
            // An empty field fails the conversion as well, so a trailing ";" refuses the file:
            // "1;2;" splits into three fields, the last one empty.
            const int value = field.trimmed().toInt(&ok);
            if (!ok || value < 0 || value > 255) {
                // A hostile field may be huge: the message quotes only its start.
                QString excerpt = field.trimmed();
                if (excerpt.size() > kCsvExcerptLength)
                    excerpt = excerpt.left(kCsvExcerptLength) + QChar(0x2026);
                Refusal bad = refusal(Refusal::CsvBadValue, 0, fileLine);
                bad.field = excerpt;
                return failure(bad);
            }
            // Tested before the append, so 2056 values pass and the next one refuses the file. The
            // four header bytes are not counted.
            if (body.size() == kMaxCsvBytes)
                return failure(refusal(Refusal::CsvDataTooLarge, kMaxCsvBytes, fileLine));
            body.append(char(value));
        }
        ++r.lines;
    }
    // Empty content, or content made of blank lines, leaves the loop without an error and is
    // caught here, before a header with width 0 is built.
    if (r.lines == 0)
        return failure(refusal(Refusal::CsvEmpty));
    r.data = le32(quint32(r.fields)) + body;
    return r;
}

Refusal pictureSizeRefusal(const QSize &size)
{
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return refusal(Refusal::PictureEmpty);
    // Widened before the multiplication, as the product of two int sides can overflow 32 bits. The
    // area decides, not the shape: 803 x 1 and 28 x 28 = 784 pass, 29 x 28 = 812 does not.
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxCardImagePixels) {
        Refusal r = refusal(Refusal::PictureTooLarge, kMaxCardImagePixels);
        r.width = size.width();
        r.height = size.height();
        r.pixels = pixels;
        return r;
    }
    return Refusal();
}

QString pictureSizeError(const QSize &size)
{
    return frenchText(pictureSizeRefusal(size));
}

bool loadCardPicture(QIODevice *device, QImage *picture, Refusal *why)
{
    // Gives the reason and the false result in one step. The paths that return false directly
    // leave `why` at the None set below.
    auto refuse = [why](const Refusal &r) {
        if (why)
            *why = r;
        return false;
    };
    if (why)
        *why = Refusal();
    // A GIF decodes to its whole logical screen, which the reader's size (the first frame's) does not tell:
    // that screen is checked from the header's bytes first.
    const QByteArray head = device->peek(10);
    if (head.size() == 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a"))) {
        // Width is in bytes 6 and 7, height in 8 and 9, low byte first: 40 01 reads 0x40 | (0x01
        // << 8) = 320. The quint8 casts keep bytes from 0x80 up from turning negative.
        const QSize screen(quint8(head[6]) | (quint8(head[7]) << 8), quint8(head[8]) | (quint8(head[9]) << 8));
        const Refusal tooLarge = pictureSizeRefusal(screen);
        // A screen with a zero side is not refused here; the reader's own size decides about it
        // further down.
        if (!tooLarge.isNone() && screen.width() > 0 && screen.height() > 0)
            return refuse(tooLarge);
    }
    QImageReader reader(device);
    // Only pixel formats: a vector drawing (SVG) has no pixels to check before it is rendered.
    static const QList<QByteArray> kPixelFormats = {"png", "bmp", "gif", "jpeg", "jpg", "pbm", "pgm",
                                                    "ppm", "xbm", "xpm", "ico", "cur"};
    // The format is empty when no handler recognises the data, so such input leaves here too.
    if (!kPixelFormats.contains(reader.format().toLower()))
        return false;
    const QSize declared = reader.size(); // from the header only: no pixel is decoded
    // Without a size in the header the limit cannot be checked before decoding, so the picture is
    // not decoded at all.
    if (!declared.isValid())
        return false;
    const Refusal tooLarge = pictureSizeRefusal(declared);
    if (!tooLarge.isNone())
        return refuse(tooLarge);
    QImage read = reader.read();
    // The header may lie: what was decoded is checked again.
    if (read.isNull())
        return false;
    const Refusal decodedError = pictureSizeRefusal(read.size());
    if (!decodedError.isNone())
        return refuse(decodedError);
    // Assigned after the last check, so a failure leaves the caller's image as it was. A null
    // `picture` turns the call into a pure test.
    if (picture)
        *picture = read;
    return true;
}

bool loadCardPicture(const QString &path, QImage *picture, Refusal *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The device form, which otherwise resets `why`, is not reached when the file does not
        // open, so the reset is done here.
        if (why)
            *why = Refusal();
        return false;
    }
    return loadCardPicture(&file, picture, why);
}

bool loadCardPicture(QIODevice *device, QImage *picture, QString *error)
{
    // Shares the Refusal form's checks. Success and an unreadable picture both leave None, hence
    // an empty text, so the return value must tell them apart.
    Refusal why;
    const bool ok = loadCardPicture(device, picture, &why);
    if (error)
        *error = frenchText(why);
    return ok;
}

bool loadCardPicture(const QString &path, QImage *picture, QString *error)
{
    Refusal why;
    const bool ok = loadCardPicture(path, picture, &why);
    if (error)
        *error = frenchText(why);
    return ok;
}

BuildResult buildCardImage(const QImage &picture)
{
    if (picture.isNull())
        return failure(refusal(Refusal::PictureEmpty));
    const Refusal sizeError = pictureSizeRefusal(picture.size());
    if (!sizeError.isNone())
        return failure(sizeError);
    const qint64 pixels = qint64(picture.width()) * picture.height();
    BuildResult r;
    // The casts are needed because 0xFF does not fit a signed char and a braced list refuses the
    // narrowing.
    static const char header[kCardImageHeaderSize] = {0x10, 0x10, 0x10, char(0xFF), 0x10, 0x00, 0x00, char(0xFF)};
    // The size check above bounds this at 8 + 4 * 803 = 3220 bytes, so the cast to int loses
    // nothing.
    r.data.reserve(int(kCardImageHeaderSize + 4 * pixels));
    r.data.append(header, kCardImageHeaderSize);
    // ARGB32 is not premultiplied, so a half-transparent pixel keeps its full colour values next
    // to its alpha.
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            r.data.append(char(qAlpha(p)));
            r.data.append(char(qRed(p)));
            r.data.append(char(qGreen(p)));
            r.data.append(char(qBlue(p)));
        }
    }
    // For a picture, `lines` counts pixel rows.
    r.lines = argb.height();
    return r;
}

} // namespace cardimages
