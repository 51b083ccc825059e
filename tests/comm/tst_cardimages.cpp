// The blocks written into cards: the list image of a show, the CSV list image and the card image of a picture.
#include "cardimages.h"
#include "cardtransfer.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QtTest>

using namespace cardimages;

namespace {

// Spaces are dropped first, so expected bytes can be grouped by field in the tests.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Channel c holds seed + 10 * c, kept within a byte. Neighbouring channels and neighbouring seeds
// thus differ, and a shifted or swapped channel shows up in a comparison.
QJsonObject memory(const QString &name, const QString &tps, int seed)
{
    QJsonArray dmx;
    for (int c = 0; c < 16; ++c)
        dmx.append((seed + 10 * c) % 256);
    return QJsonObject{{"Nom", name}, {"Tps", tps}, {"DMX", dmx}};
}

// Memory i gets the duration 0:(i + 1) and the seed plus i, so each line of a short list can be
// told from the others. In the long lists of the limit tests only the number of memories matters.
QJsonObject list(const QString &name, int memories, int seed = 0)
{
    QJsonArray m;
    for (int i = 0; i < memories; ++i)
        m.append(memory(QStringLiteral("m%1").arg(i), QStringLiteral("0:%1").arg(i + 1), seed + i));
    return QJsonObject{{"Liste", name}, {"Memoires", m}};
}

// PNG stores its integers with the high byte first: the shift goes 24, 16, 8, 0.
QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (24 - 8 * i)) & 0xFF);
    return b;
}

// The CRC-32 that PNG requires, computed bit by bit with the reflected polynomial. A reader may
// reject a header chunk with a wrong checksum, and the size check would then never be reached.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would be sign-extended and
        // disturb the upper 24 bits.
        c ^= quint8(b);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the checksum covers the four type letters as well.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type) + data;
    return be32(quint32(data.size())) + typed + be32(pngCrc(typed));
}

// A PNG whose header declares width x height (8-bit grey) followed by `idatSize` bytes of image data: enough
// to tell whether a reader went past the header.
QByteArray pngWithHeader(quint32 width, quint32 height, int idatSize)
{
    QByteArray ihdr = be32(width) + be32(height);
    ihdr += hex("08 00 00 00 00"); // depth 8, grey, deflate, filter 0, no interlace
    // The image data is one repeated byte, not a real compressed picture: these files are meant to
    // be refused before anything is decoded.
    return hex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr) + pngChunk("IDAT", QByteArray(idatSize, '\x78'))
           + pngChunk("IEND", QByteArray());
}

// A BMP (BITMAPINFOHEADER, 24 bits) declaring width x height, with `pixelBytes` bytes after the headers.
QByteArray bmpWithHeader(quint32 width, quint32 height, int pixelBytes)
{
    // BMP fields have the low byte first and are 2 or 4 bytes wide, hence the width argument.
    auto le = [](quint32 v, int n) {
        QByteArray b(n, '\0');
        for (int i = 0; i < n; ++i)
            b[i] = char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // 54 is the 14-byte file header plus the 40-byte info header, which is also where the pixels
    // start.
    QByteArray b = "BM" + le(quint32(54 + pixelBytes), 4) + le(0, 4) + le(54, 4);
    b += le(40, 4) + le(width, 4) + le(height, 4) + le(1, 2) + le(24, 2) + le(0, 4) + le(quint32(pixelBytes), 4)
         + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
    return b + QByteArray(pixelBytes, '\0');
}

// Remembers how far a reader got into the bytes.
class WatchedBuffer : public QBuffer
{
public:
    qint64 furthest = 0;

protected:
    // QIODevice advances its position after this call returns, so pos() is still the start of the
    // read and adding n gives its end. A failed read returns -1 and counts as nothing. The maximum
    // is kept because image readers seek back after probing the format.
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = QBuffer::readData(data, maxSize);
        furthest = qMax(furthest, pos() + qMax<qint64>(n, 0));
        return n;
    }
};

} // namespace

class TestCardImages : public QObject
{
    Q_OBJECT
private slots:
    void listImageOfAShow();
    void durations_data();
    void durations();
    void memoryValues();
    void listImageLimit_data();
    void listImageLimit();
    void csv_data();
    void csv();
    void cardImageTwoPixels();
    void cardImageSizes_data();
    void cardImageSizes();
    void csvHostileFiles();
    void pictureBombs_data();
    void pictureBombs();
    void refusals_data();
    void refusals();
};

void TestCardImages::listImageOfAShow()
{
    const QJsonArray lists{list("un", 3, 1), list("deux", 2, 50)};
    const BuildResult r = buildListImage(lists);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Four bytes of line length, then five lines of 20: 4 + 5 * 20 = 104.
    QCOMPARE(r.data.size(), 104);
    QCOMPARE(r.lines, 5);
    QCOMPARE(r.data.left(4), hex("14000000")); // line length 20
    // A line opens with the list's index and that index plus one, so the lines of one list share
    // the same two bytes. Duration and channels follow.
    const QList<QByteArray> heads{hex("0001"), hex("0001"), hex("0001"), hex("0102"), hex("0102")};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(r.data.mid(4 + 20 * i, 2), heads.at(i));
    // Third memory of list 0: duration 0:03, channels seed 3.
    QCOMPARE(r.data.mid(4 + 40, 20), hex("0001 0003") + listLine(0, memory("m2", "0:03", 3)).mid(4));
    // Seed 1 plus memory index 2 gives 3, then steps of ten: 3, 13, 23 up to 153 (0x99). The
    // offset skips the length, two whole lines and the four leading bytes of the third.
    QCOMPARE(r.data.mid(4 + 40 + 4, 16), hex("03 0d 17 21 2b 35 3f 49 53 5d 67 71 7b 85 8f 99"));
    // The per-list lines the window sends on the network are the same bytes, as many lists as the card takes.
    QCOMPARE(listLines(1, lists.at(1).toObject()).join(), r.data.mid(4 + 60));
    // The second argument caps the number of lists, not of lines: 8 leaves both, 1 keeps the
    // first, 0 gives nothing.
    const QList<QList<QByteArray>> all = listsLines(lists, 8);
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.at(0).join() + all.at(1).join(), r.data.mid(4));
    QCOMPARE(listsLines(lists, 1).size(), 1);
    QVERIFY(listsLines(lists, 0).isEmpty());
}

void TestCardImages::durations_data()
{
    QTest::addColumn<QString>("tps");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::newRow("2:05") << "2:05" << 2 << 5;
    QTest::newRow("0:30") << "0:30" << 0 << 30;
    // A text without a colon is read as minutes, so "7" is seven minutes and not seven seconds.
    QTest::newRow("no separator: minutes only") << "7" << 7 << 0;
    QTest::newRow("not numbers") << "a:b" << 0 << 0;
    QTest::newRow("empty") << "" << 0 << 0;
    QTest::newRow("300 minutes: low 8 bits") << "300:00" << 300 << 0;
}

void TestCardImages::durations()
{
    QFETCH(QString, tps);
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    // Starting from -1 shows that parseDuration sets both values even when the text is empty or
    // unreadable.
    int m = -1, s = -1;
    parseDuration(tps, &m, &s);
    QCOMPARE(m, minutes);
    QCOMPARE(s, seconds);
    const QByteArray line = listLine(4, memory("x", tps, 0));
    QCOMPARE(line.size(), 20);
    // The cut to a byte happens in the line, not in the parser: "300:00" parses as 300 minutes and
    // is stored as 300 - 256 = 44.
    QCOMPARE(line.mid(0, 4), QByteArray() + char(4) + char(5) + char(minutes & 0xFF) + char(seconds & 0xFF));
}

void TestCardImages::memoryValues()
{
    // Missing entries and non-numbers read 0; values keep their low 8 bits.
    const QJsonObject m{{"Tps", "1:00"}, {"DMX", QJsonArray{1, 256 + 7, "x", QJsonValue()}}};
    QCOMPARE(listLine(0, m).mid(4), hex("01 07") + QByteArray(14, '\0'));
    // A list without "Memoires" (created but never stored) has no line.
    QVERIFY(listLines(0, QJsonObject{{"Liste", "vide"}}).isEmpty());
}

void TestCardImages::listImageLimit_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("ok");
    // The limit holds for all lists together: neither 100 nor 21 is too many alone, but their sum
    // is.
    QTest::newRow("120 lines fill the card") << 100 << 20 << true;
    QTest::newRow("121 lines are refused") << 100 << 21 << false;
}

void TestCardImages::listImageLimit()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, ok);
    const BuildResult r = buildListImage(QJsonArray{list("a", first), list("b", second)});
    QCOMPARE(r.ok(), ok);
    if (ok) {
        QCOMPARE(r.data.size(), 4 + 20 * (first + second));
    } else {
        // No partial image comes back with a refusal, so a caller cannot write a cut-off list by
        // mistake.
        QVERIFY(r.data.isEmpty());
        QVERIFY2(r.error.contains(QStringLiteral("120")), qPrintable(r.error));
    }
}

void TestCardImages::csv_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("image"); // whole image, or its first bytes for the large file
    QTest::addColumn<int>("size");         // image size; 0: refused
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("errorLine");

    // The image opens with the number of fields per line, four bytes with the low one first, and
    // then has the values as single bytes without separators: 4 + 3 * 3 = 13.
    QTest::newRow("three lines of three")
        << QByteArray("1;2;3\n4;5;6\n255;0;17\n") << hex("03000000 010203 040506 ff0011") << 13 << QString() << 0;
    QTest::newRow("CR LF, spaces and blank lines")
        << QByteArray("1; 2\r\n\r\n3 ;4\r\n\n") << hex("02000000 0102 0304") << 8 << QString() << 0;
    QTest::newRow("no final newline") << QByteArray("9") << hex("01000000 09") << 5 << QString() << 0;
    // The first line sets the width; the error points at the first line that differs from it, here
    // the third.
    QTest::newRow("third line has one field more")
        << QByteArray("1;2\n3;4\n5;6;7\n8;9\n") << QByteArray() << 0 << "Err taille de lignes" << 3;
    QTest::newRow("second line one field less")
        << QByteArray("1;2\n3\n") << QByteArray() << 0 << "Err taille de lignes" << 2;
    QTest::newRow("256 is no byte") << QByteArray("1;2\n3;256\n") << QByteArray() << 0 << "ligne 2" << 2;
    QTest::newRow("negative") << QByteArray("-1;2\n") << QByteArray() << 0 << "ligne 1" << 1;
    // Blank lines are skipped as data but still counted, so the number matches what a text editor
    // shows.
    QTest::newRow("not a number") << QByteArray("1;2\n\n3;x\n") << QByteArray() << 0 << "ligne 3" << 3;
    QTest::newRow("empty field") << QByteArray("1;;2\n") << QByteArray() << 0 << "ligne 1" << 1;
    // The fault belongs to no single line, so the line number stays 0.
    QTest::newRow("empty file") << QByteArray("\n\n") << QByteArray() << 0 << "vide" << 0;
    QByteArray full;
    for (int i = 0; i < 257; ++i)
        full += "1;2;3;4;5;6;7;8\n"; // 2056 bytes of fields
    QTest::newRow("2056 bytes fit") << full << hex("08000000 0102030405060708 01") << 4 + 2056 << QString() << 0;
    // 258 lines of 8 make 2064 bytes. The error gives the line at which the limit of 2056 is
    // passed.
    QTest::newRow("one line more is refused") << full + "1;2;3;4;5;6;7;8\n" << QByteArray() << 0 << "2056" << 258;
}

void TestCardImages::csv()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, image);
    QFETCH(int, size);
    QFETCH(QString, error);
    QFETCH(int, errorLine);
    const BuildResult r = buildCsvListImage(file);
    if (size > 0) {
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.data.size(), size);
        // Only as many bytes as the row supplies are compared; for the large file the size checks
        // cover the rest.
        QCOMPARE(r.data.left(image.size()), image);
        // lines * fields must account for each byte after the four-byte header, which ties the
        // counts reported to the data.
        QCOMPARE(r.lines * r.fields + 4, size);
    } else {
        QVERIFY(!r.ok());
        QVERIFY(r.data.isEmpty());
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QCOMPARE(r.errorLine, errorLine);
    }
}

void TestCardImages::cardImageTwoPixels()
{
    // Pure red beside pure blue makes the channel order visible: after the 8-byte header each
    // pixel is written as alpha, red, green, blue.
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(1, 0, qRgba(0, 0, 255, 255));
    const BuildResult r = buildCardImage(picture);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.data, hex("10 10 10 ff 10 00 00 ff  ff ff 00 00  ff 00 00 ff"));
}

void TestCardImages::cardImageSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("size"); // 0: refused
    QTest::addColumn<int>("pages");
    // 8 + 4 * 256 = 1032. A page that is only partly filled still counts, here and for the 3220
    // bytes of the next row.
    QTest::newRow("16x16: 1032 bytes in 9 pages") << 16 << 16 << 1032 << 9;
    QTest::newRow("803 pixels: the whole area") << 803 << 1 << 8 + 4 * 803 << 26;
    // 67 * 12 = 804, one too many. Both sides are far below 803, so this shows that the product is
    // limited and not the width or the height.
    QTest::newRow("804 pixels are refused") << 67 << 12 << 0 << 0;
    QTest::newRow("empty picture is refused") << 0 << 0 << 0 << 0;
}

void TestCardImages::cardImageSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, size);
    QFETCH(int, pages);
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    const BuildResult r = buildCardImage(picture);
    if (size == 0) {
        QVERIFY(!r.ok());
        QVERIFY(r.data.isEmpty());
        // An empty picture is refused for another reason, so its message need not quote the pixel
        // limit.
        if (width > 0)
            QVERIFY2(r.error.contains(QStringLiteral("803")), qPrintable(r.error));
        return;
    }
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(r.data.size(), size);
    QCOMPARE(cardtransfer::pageCount(r.data.size()), pages);
    // Offset 8 is the first pixel, just after the header; the last four bytes are the last pixel.
    QCOMPARE(r.data.mid(8, 4), hex("ff010203")); // opaque: alpha FF
    QCOMPARE(r.data.right(4), hex("ff010203"));
}

void TestCardImages::csvHostileFiles()
{
    // A huge field is quoted by its first characters only, with its line.
    const QByteArray field(60000, 'x');
    // At a little over 60000 bytes the file stays under the 65536 limit, so it gets as far as the
    // parser and fails on its value, not on its size.
    BuildResult r = buildCsvListImage("1;2\n3;" + field + "\n");
    QVERIFY(!r.ok());
    QCOMPARE(r.errorLine, 2);
    QVERIFY2(r.error.size() < 120, qPrintable(r.error.left(200)));
    QVERIFY2(r.error.contains(QStringLiteral("ligne 2 : \"") + QString(kCsvExcerptLength, QLatin1Char('x'))
                              + QChar(0x2026) + QLatin1Char('"')),
             qPrintable(r.error));

    // A file no card could hold is refused before parsing: the message is about its size, not a line.
    r = buildCsvListImage(QByteArray(10 * 1024 * 1024, '7'));
    QVERIFY(!r.ok());
    QCOMPARE(r.errorLine, 0);
    QVERIFY2(r.error.contains(QString::number(kMaxCsvFileBytes)), qPrintable(r.error));
    // The limit is inclusive. The message depends on the limit alone, so one byte too many and ten
    // megabytes give the same text.
    QVERIFY(csvFileSizeError(kMaxCsvFileBytes).isEmpty());
    QCOMPARE(csvFileSizeError(kMaxCsvFileBytes + 1), r.error);
}

void TestCardImages::pictureBombs_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("error"); // the refusal; empty: refused as no readable picture

    // 400 million pixels would take about 1.6 GB at four bytes each. The next row is only one
    // pixel over the limit and must be refused just as early.
    QTest::newRow("PNG 20000 x 20000") << pngWithHeader(20000, 20000, 65536) << false << "20000 x 20000";
    QTest::newRow("PNG 804 x 1") << pngWithHeader(804, 1, 65536) << false << "804 x 1";
    // Qt's BMP reader finds this header inconsistent with the file: no picture at all, nothing decoded either.
    QTest::newRow("BMP 20000 x 20000") << bmpWithHeader(20000, 20000, 65536) << false << QString();
    QTest::newRow("BMP 804 x 1") << bmpWithHeader(804, 1, 65536) << false << "804 x 1";
    // A GIF's first frame is 1 x 1, its logical screen (what the reader decodes) 11008 x 16386.
    QTest::newRow("GIF 1 x 1 frame on an 11008 x 16386 screen")
        << hex("474946383961002b024080 0000ffffff000000 2c00000000010001000401003b") << false << "11008 x 16386";
    // The file is valid, but no pixel size can be read from it, so it is refused like an
    // unreadable picture, without a message.
    QTest::newRow("SVG: no pixels to check") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='4' "
                                                           "height='4'><rect width='4' height='4'/></svg>")
                                             << false << QString();
    QBuffer small;
    small.open(QIODevice::WriteOnly);
    QImage picture(29, 27, QImage::Format_RGB32); // 783 pixels
    picture.fill(qRgb(9, 8, 7));
    picture.save(&small, "PNG");
    // The row holds its own reference to the bytes, so they outlive the local buffer.
    QTest::newRow("PNG 29 x 27 fits") << small.data() << true << QString();
}

void TestCardImages::pictureBombs()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, loads);
    QFETCH(QString, error);
    WatchedBuffer device;
    device.setData(file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QImage picture;
    QString message;
    const bool loaded = loadCardPicture(&device, &picture, &message);
    if (loads) {
        QVERIFY2(loaded, qPrintable(message));
        // The size is fixed here because a single row loads; another one would need its expected
        // size in the table.
        QCOMPARE(picture.size(), QSize(29, 27));
        QVERIFY(buildCardImage(picture).ok());
        return;
    }
    QVERIFY(!loaded);
    QVERIFY(picture.isNull());
    // Two kinds of failure reach the caller: an empty message means that no picture could be read,
    // a filled one names the size found and the limit of 803.
    if (error.isEmpty())
        QVERIFY2(message.isEmpty(), qPrintable(message));
    else
        QVERIFY2(message.contains(error) && message.contains(QStringLiteral("803")), qPrintable(message));
    // Refused from the header: the reader never got into the pixel data.
    QVERIFY2(device.furthest < 4096, qPrintable(QString::number(device.furthest)));
}

void TestCardImages::refusals_data()
{
    QTest::addColumn<QString>("source");   // "csv": buildCsvListImage; "list": that many memories; "picture": a size
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariantList>("values"); // line, fields, expectedFields, field, limit, width, height, pixels
    QTest::addColumn<QString>("french");      // the window's text, as before

    // The order of this list is the one in which refusals() reads it back by index; a new value
    // has to be added in both places. Values that a refusal does not use are expected to be 0 or
    // empty.
    auto values = [](int line, int fields, int expected, const QString &field, qint64 limit, int width = 0,
                     int height = 0, qint64 pixels = 0) {
        return QVariantList{line, fields, expected, field, limit, width, height, pixels};
    };
    QTest::newRow("CSV line with a field more")
        << "csv" << QByteArray("1;2\n3;4\n5;6;7\n") << QSize() << int(Refusal::CsvLineWidth)
        << values(3, 3, 2, QString(), 0) << "Err taille de lignes";
    QTest::newRow("CSV value out of range")
        << "csv" << QByteArray("1;2\n\n3;256\n") << QSize() << int(Refusal::CsvBadValue)
        << values(3, 0, 0, "256", 0) << "Err valeur ligne 3 : \"256\" (entier de 0 à 255)";
    QTest::newRow("CSV without a line") << "csv" << QByteArray(" \n") << QSize() << int(Refusal::CsvEmpty)
                                        << values(0, 0, 0, QString(), 0) << "Fichier vide";
    QTest::newRow("CSV file too large") << "csv" << QByteArray(kMaxCsvFileBytes + 1, '1') << QSize()
                                        << int(Refusal::CsvFileTooLarge) << values(0, 0, 0, QString(), kMaxCsvFileBytes)
                                        << "Fichier trop grand : 65536 octets au plus";
    // For this source the input is the number of memories to build, not the content of a file.
    QTest::newRow("121 memories") << "list" << QByteArray("121") << QSize() << int(Refusal::TooManyMemories)
                                  << values(0, 0, 0, QString(), kMaxListLines) << "Trop de mémoires : 120 lignes au plus";
    // The height of 3 is not reported: a refusal for an empty picture leaves width, height and
    // pixels at 0.
    QTest::newRow("picture of 0 x 3") << "picture" << QByteArray() << QSize(0, 3) << int(Refusal::PictureEmpty)
                                      << values(0, 0, 0, QString(), 0) << "Image vide";
    QTest::newRow("picture of 40 x 21")
        << "picture" << QByteArray() << QSize(40, 21) << int(Refusal::PictureTooLarge)
        << values(0, 0, 0, QString(), kMaxCardImagePixels, 40, 21, 840)
        << "Image trop grande : 40 x 21 = 840 pixels, 803 pixels au plus";
}

// A refusal carries its kind and the values a message quotes, so each front end words it in its own language;
// the text the window translates stays the program's French text.
void TestCardImages::refusals()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, input);
    QFETCH(QSize, size);
    QFETCH(int, kind);
    QFETCH(QVariantList, values);
    QFETCH(QString, french);
    Refusal r;
    QString error;
    if (source == QLatin1String("csv")) {
        const BuildResult b = buildCsvListImage(input);
        QVERIFY(!b.ok());
        // The line is available both on the result and inside the refusal, and the two must agree.
        QCOMPARE(b.errorLine, b.refusal.line);
        r = b.refusal;
        error = b.error;
    } else if (source == QLatin1String("list")) {
        const BuildResult b = buildListImage(QJsonArray{list("a", input.toInt())});
        QVERIFY(!b.ok());
        r = b.refusal;
        error = b.error;
    } else {
        r = pictureSizeRefusal(size);
        error = pictureSizeError(size);
        // A size can be checked before a picture exists. Where one can be created, building from
        // it must give the same kind and text as the check by size alone.
        if (size.width() > 0) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::black);
            const BuildResult b = buildCardImage(picture);
            QCOMPARE(int(b.refusal.kind), kind);
            QCOMPARE(b.error, french);
        }
    }
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.line, values.at(0).toInt());
    QCOMPARE(r.fields, values.at(1).toInt());
    QCOMPARE(r.expectedFields, values.at(2).toInt());
    QCOMPARE(r.field, values.at(3).toString());
    QCOMPARE(r.limit, values.at(4).toLongLong());
    QCOMPARE(r.width, values.at(5).toInt());
    QCOMPARE(r.height, values.at(6).toInt());
    QCOMPARE(r.pixels, values.at(7).toLongLong());
    QCOMPARE(error, french);
    // The text is rebuilt from the refusal's values only, so they have to be complete: nothing
    // else from the failed build is at hand.
    QCOMPARE(frenchText(r), french);
    // The size of a file is enough to get the same refusal, without its content having been read.
    if (source == QLatin1String("csv") && kind == Refusal::CsvFileTooLarge)
        QCOMPARE(int(csvFileSizeRefusal(input.size()).kind), kind);
}

// QImage and its format readers work without a GUI application object, so a core application is
// enough here.
QTEST_GUILESS_MAIN(TestCardImages)
#include "tst_cardimages.moc"
