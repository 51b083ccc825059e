// The widget-free show document pieces: title shortening, memory rows, view keys, file bytes.
#include "showdocument.h"

#include <QJsonDocument>
#include <QtTest>

#include <cmath>
#include <limits>

// Checks the showdoc functions by plain input and output, with no window or application object.
// Most tests are tables: a _data function fills the rows and the function of the same name runs
// once for each of them. Together they pin down two things: the exact form in which a show is
// written, and what damaged or missing values turn into when one is read. Bad values give zeros,
// bounded numbers or a false result, and the rest of the data stays readable.
class TestShowDocument : public QObject
{
    Q_OBJECT

private slots:
    void shortenPath_data();
    void shortenPath();
    void titles();
    void dmxTextFromJson_data();
    void dmxTextFromJson();
    void dmxArrayFromText_data();
    void dmxArrayFromText();
    void memoryRowWrongTypes();
    void viewKeysRoundTrip();
    void viewKeysDamaged_data();
    void viewKeysDamaged();
    void windowSizeAndHelpOffset_data();
    void windowSizeAndHelpOffset();
    void fileBytesCompactAndSorted();
    void parseRootRejectsNonObjects_data();
    void parseRootRejectsNonObjects();
};

// From six slashes on, the middle is cut: the text before the second slash, " ... ", then the text
// from the last slash but one. "C:/a/b/c/d/e/f.qzr" gives "C:/a" and "/e/f.qzr".
void TestShowDocument::shortenPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("six slashes") << "C:/a/b/c/d/e/f.qzr" << "C:/a ... /e/f.qzr";
    // One slash below the limit, so the path comes back whole.
    QTest::newRow("five slashes kept") << "C:/a/b/c/d/e.qzr" << "C:/a/b/c/d/e.qzr";
    QTest::newRow("absolute unix") << "/home/op/shows/2022/club/main.qzr" << "/home ... /club/main.qzr";
    QTest::newRow("long names") << "/mnt/x/very long folder/y/z/last/show name.qzr"
                                << "/mnt ... /last/show name.qzr";
    QTest::newRow("trailing slash") << "/a/b/c/d/e/" << "/a ... /e/";
    // The rule applied to slashes alone: "/" stands before the second one, and "//" is left from
    // the last but one.
    QTest::newRow("only slashes") << "//////" << "/ ... //";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("bare name") << "memoires.qzr" << "memoires.qzr";
}

void TestShowDocument::shortenPath()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(showdoc::shortenPath(path), shown);
}

// The two titles differ on purpose of the test: after loading, the path is shortened and follows
// five spaces; after saving, it is whole and follows two.
void TestShowDocument::titles()
{
    const QString deep = QStringLiteral("C:/a/b/c/d/e/f.qzr");
    QCOMPARE(showdoc::loadedTitle(deep), QStringLiteral("Glintrow (03/01/2022)  /     C:/a ... /e/f.qzr"));
    QCOMPARE(showdoc::savedTitle(deep), QStringLiteral("Glintrow (03/01/2022)  /  C:/a/b/c/d/e/f.qzr"));
    // An empty path leaves the prefix with its trailing spaces.
    QCOMPARE(showdoc::loadedTitle(QString()), QStringLiteral("Glintrow (03/01/2022)  /     "));
}

// Whatever comes in, the text has exactly sixteen numbers: missing entries are filled with 0 and
// those after the sixteenth are dropped.
void TestShowDocument::dmxTextFromJson_data()
{
    QTest::addColumn<QByteArray>("dmx");
    QTest::addColumn<QString>("text");
    QTest::newRow("sixteen") << QByteArray("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,255]")
                             << "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,255";
    QTest::newRow("short reads zeros") << QByteArray("[7,8]") << "7,8,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    QTest::newRow("empty") << QByteArray("[]") << "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    QTest::newRow("extra entries ignored") << QByteArray("[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,99,98]")
                                           << "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
    // Text is not converted here, so "12" reads as 0. Each bad entry keeps its place, which leaves
    // the 5 in sixth position.
    QTest::newRow("non numbers read 0") << QByteArray("[\"12\",null,true,{},[],5]")
                                        << "0,0,0,0,0,5,0,0,0,0,0,0,0,0,0,0";
    QTest::newRow("fractions truncated") << QByteArray("[7.9,0.5]") << "7,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    // Values wrap to one byte instead of being limited: 300 - 256 = 44 and -1 becomes 255. Numbers
    // as large as 1e300 give 0.
    QTest::newRow("out of range wraps") << QByteArray("[256,300,-1,1e300,-1e300]")
                                        << "0,44,255,0,0,0,0,0,0,0,0,0,0,0,0,0";
    QTest::newRow("not an array") << QByteArray("{\"a\":1}") << "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
}

void TestShowDocument::dmxTextFromJson()
{
    QFETCH(QByteArray, dmx);
    QFETCH(QString, text);
    // The fragment is wrapped in an object, so that a value of whatever JSON type can be taken out
    // as a QJsonValue.
    const QJsonValue value = QJsonDocument::fromJson("{\"v\":" + dmx + "}").object().value("v");
    QCOMPARE(showdoc::dmxText(value), text);
}

// The opposite direction, with the same fixed length of sixteen numbers.
void TestShowDocument::dmxArrayFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("sixteen") << "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255"
                             << QByteArray("[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]");
    QTest::newRow("short padded") << "9,8" << QByteArray("[9,8,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
    // An empty part holds its place; skipping it would move the 3 to the second channel.
    QTest::newRow("empty parts kept as 0") << "1,,3" << QByteArray("[1,0,3,0,0,0,0,0,0,0,0,0,0,0,0,0]");
    // Spaces around a number are accepted, so " 4 " reads as 4, while "x9" gives 0.
    QTest::newRow("garbage") << "a,b, 4 ,x9" << QByteArray("[0,0,4,0,0,0,0,0,0,0,0,0,0,0,0,0]");
    QTest::newRow("too many parts") << "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2,3"
                                    << QByteArray("[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]");
    // 256 and -1 wrap to 0 and 255 as on the JSON side; the last number does not fit into 64 bits
    // and gives 0.
    QTest::newRow("out of range") << "256,-1,99999999999999999999"
                                  << QByteArray("[0,255,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
}

void TestShowDocument::dmxArrayFromText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, json);
    // Comparing the compact text checks the count and also that the entries are numbers, not
    // quoted text.
    QCOMPARE(QJsonDocument(showdoc::dmxArray(text)).toJson(QJsonDocument::Compact), json);
}

void TestShowDocument::memoryRowWrongTypes()
{
    const QJsonObject good = QJsonDocument::fromJson(R"({"Nom":"a","Tps":"1:00","DMX":[3]})").object();
    const showdoc::MemoryRow row = showdoc::memoryToRow(good);
    QCOMPARE(row.nom, QStringLiteral("a"));
    QCOMPARE(row.tps, QStringLiteral("1:00"));
    QCOMPARE(row.dmx, QStringLiteral("3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));

    // "DMX" holds text that would be valid in a table row, but in JSON only an array counts, so
    // the row gets zeros.
    const QJsonObject bad = QJsonDocument::fromJson(R"({"Nom":5,"Tps":[1],"DMX":"1,2"})").object();
    const showdoc::MemoryRow badRow = showdoc::memoryToRow(bad);
    QCOMPARE(badRow.nom, QString());
    QCOMPARE(badRow.tps, QString());
    QCOMPARE(badRow.dmx, QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    // A memory that is not even an object gives the same row of zeros.
    QCOMPARE(showdoc::memoryToRow(QJsonValue(42)).dmx, badRow.dmx);

    // Back to JSON: the three keys, sixteen numbers.
    const QJsonObject memory = showdoc::rowToMemory(row);
    QCOMPARE(QJsonDocument(memory).toJson(QJsonDocument::Compact),
             QByteArray(R"({"DMX":[3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"Nom":"a","Tps":"1:00"})"));
}

void TestShowDocument::viewKeysRoundTrip()
{
    // The values include negative numbers and a path with a space and an accent, and hardly any
    // repeat, so two fields mixed up would be noticed.
    simParameters p;
    p.nbrPoints = 300;
    p.nbrLignes = 68;
    p.taillePoint = 12;
    p.formePoint = 1;
    p.montage = 3;
    p.espaceLigne = 40;
    p.photoPath = QStringLiteral("/tmp/fond é.png");
    p.xTrans = -20;
    p.yTrans = 365;
    p.xRot = -90;
    p.yRot = 90;
    p.zRot = 14;
    // A key foreign to the view shows that writing adds to the object and does not replace it.
    QJsonObject root{{"keep", "me"}};
    showdoc::writeViewKeys(root, p);
    QCOMPARE(root.value("DMX2Kalto_V").toString(), QStringLiteral("V0.3"));
    // Numbers are stored as text: QJsonValue("300") is not equal to QJsonValue(300).
    QCOMPARE(root.value("nbrPoints"), QJsonValue("300"));
    QCOMPARE(root.value("xTrans"), QJsonValue("-20"));
    QCOMPARE(root.value("keep"), QJsonValue("me"));

    simParameters back;
    showdoc::readViewKeys(root, back);
    QCOMPARE(back.nbrPoints, p.nbrPoints);
    QCOMPARE(back.nbrLignes, p.nbrLignes);
    QCOMPARE(back.taillePoint, p.taillePoint);
    QCOMPARE(back.formePoint, p.formePoint);
    QCOMPARE(back.montage, p.montage);
    QCOMPARE(back.espaceLigne, p.espaceLigne);
    QCOMPARE(back.photoPath, p.photoPath);
    QCOMPARE(back.xTrans, p.xTrans);
    QCOMPARE(back.yTrans, p.yTrans);
    QCOMPARE(back.xRot, p.xRot);
    QCOMPARE(back.yRot, p.yRot);
    QCOMPARE(back.zRot, p.zRot);

    // "espaceLigne" is optional: without it the spacing stays as it was.
    root.remove("espaceLigne");
    simParameters spaced;
    // 22 differs from the 40 written above, so the check shows that the value is neither read nor
    // reset to 0.
    spaced.espaceLigne = 22;
    showdoc::readViewKeys(root, spaced);
    QCOMPARE(spaced.espaceLigne, quint16(22));
}

// Each row puts one value into both keys, to show how the unsigned 16-bit and the signed 32-bit
// field treat the same input.
void TestShowDocument::viewKeysDamaged_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("points");  // as read into the u16 "nbrPoints"
    QTest::addColumn<int>("xTrans");  // as read into the i32 "xTrans"
    QTest::newRow("decimal text") << QByteArray("\"42\"") << 42 << 42;
    QTest::newRow("non numeric text") << QByteArray("\"abc\"") << 0 << 0;
    QTest::newRow("empty text") << QByteArray("\"\"") << 0 << 0;
    QTest::newRow("plain number") << QByteArray("17") << 17 << 17;
    QTest::newRow("object") << QByteArray("{}") << 0 << 0;
    QTest::newRow("null") << QByteArray("null") << 0 << 0;
    // The unsigned field stops at 0, the signed one keeps -5.
    QTest::newRow("negative") << QByteArray("\"-5\"") << 0 << -5;
    // Text beyond the range stops at the upper limit of each field, here 65535 and 2147483647.
    QTest::newRow("too large") << QByteArray("\"99999999999\"") << 65535 << std::numeric_limits<qint32>::max();
    // A JSON number this large reads as 0 and is not limited, unlike the text above.
    QTest::newRow("huge number") << QByteArray("1e300") << 0 << 0;
}

void TestShowDocument::viewKeysDamaged()
{
    QFETCH(QByteArray, value);
    QFETCH(int, points);
    QFETCH(int, xTrans);
    const QJsonObject root = QJsonDocument::fromJson("{\"nbrPoints\":" + value + ",\"xTrans\":" + value + "}").object();
    // Guards the rows that expect 0: had the assembled text not parsed, an empty root would give
    // the same zeros and they would pass for the wrong reason.
    QVERIFY(!root.isEmpty());
    simParameters p;
    showdoc::readViewKeys(root, p);
    QCOMPARE(int(p.nbrPoints), points);
    QCOMPARE(p.xTrans, xTrans);
    QCOMPARE(p.nbrLignes, quint16(0));  // missing reads as 0
}

// Size and offset follow different rules: an unusable size is refused as a whole, while an offset
// is bounded and used.
void TestShowDocument::windowSizeAndHelpOffset_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("hasSize");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("hasOffset");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("both") << QByteArray(R"({"wWidth":"700","wHeight":"500","heplToolDx":"141","heplToolDy":"559"})")
                          << true << QSize(700, 500) << true << QPoint(141, 559);
    QTest::newRow("none") << QByteArray("{}") << false << QSize() << false << QPoint();
    // A size needs both keys; one alone is refused.
    QTest::newRow("height missing") << QByteArray(R"({"wWidth":"700"})") << false << QSize() << false << QPoint();
    QTest::newRow("negative size") << QByteArray(R"({"wWidth":"-5","wHeight":"10"})") << false << QSize() << false
                                   << QPoint();
    QTest::newRow("absurd size") << QByteArray(R"({"wWidth":"2000000000","wHeight":"10"})") << false << QSize()
                                 << false << QPoint();
    // Each coordinate is limited to 32767 in either direction, so the offset still counts as
    // present.
    QTest::newRow("far offset bounded") << QByteArray(R"({"heplToolDx":"99999999999","heplToolDy":"-99999999"})")
                                        << false << QSize() << true << QPoint(32767, -32767);
    // With only the horizontal key there, the vertical one reads as 0.
    QTest::newRow("dy missing") << QByteArray(R"({"heplToolDx":"3"})") << false << QSize() << true << QPoint(3, 0);
}

void TestShowDocument::windowSizeAndHelpOffset()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, hasSize);
    QFETCH(QSize, size);
    QFETCH(bool, hasOffset);
    QFETCH(QPoint, offset);
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QSize readSize;
    // The return value tells whether a size was found; the output is compared only in that case.
    QCOMPARE(showdoc::readWindowSize(root, readSize), hasSize);
    if (hasSize)
        QCOMPARE(readSize, size);
    QPoint readOffset;
    QCOMPARE(showdoc::readHelpToolOffset(root, readOffset), hasOffset);
    if (hasOffset)
        QCOMPARE(readOffset, offset);
}

// The keys go in unsorted and come out sorted at both levels. Capitals precede small letters, so
// "DMX2Kalto_V" stands before "a", and "é" is written as UTF-8, not as an escape.
void TestShowDocument::fileBytesCompactAndSorted()
{
    QJsonObject root;
    root.insert("zRot", "0");
    root.insert("listes", QJsonArray{QJsonObject{{"Memoires", QJsonArray{}}, {"Liste", "é"}}});
    root.insert("DMX2Kalto_V", "V0.3");
    root.insert("a", QJsonArray{1, 255});
    QCOMPARE(showdoc::fileBytes(root),
             QByteArray(R"({"DMX2Kalto_V":"V0.3","a":[1,255],"listes":[{"Liste":"é","Memoires":[]}],"zRot":"0"})"));
}

// Refused content gives an empty object, so callers have one case to handle for text, arrays and
// broken files.
void TestShowDocument::parseRootRejectsNonObjects_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("empty");
    QTest::newRow("object") << QByteArray(R"({"a":1})") << false;
    QTest::newRow("array") << QByteArray("[1,2]") << true;
    QTest::newRow("not json") << QByteArray("hello") << true;
    // A file cut off in the middle gives nothing at all, not the part before the cut.
    QTest::newRow("truncated") << QByteArray(R"({"listes":[{"Liste":"a","Mem)") << true;
    QTest::newRow("empty") << QByteArray() << true;
    // The length is given because the first byte is zero, which would otherwise end the string at
    // once.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5) << true;
    // Far deeper than the nesting limit of Qt's JSON parser, which reports an error here.
    QTest::newRow("deep nesting") << QByteArray(100000, '[') << true;
}

void TestShowDocument::parseRootRejectsNonObjects()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, empty);
    QCOMPARE(showdoc::parseRoot(content).isEmpty(), empty);
}

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(TestShowDocument)
#include "test_showdocument.moc"
