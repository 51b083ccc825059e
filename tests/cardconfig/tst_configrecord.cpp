// The configuration record rules shared by both editors: models, address <-> line, the LED budget, the card
// image framing (also read from virtual cards), record text, and the binary record seen through JSON keys.
#include "cardrecord.h"
#include "cardsimbus.h"
#include "cardsimport.h"
#include "configrecord.h"
#include "dmxoutput.h"
#include "qtrdm.h"
#include "waits.h"

#include <QJsonDocument>
#include <QtTest>

#include <climits>

using namespace configrecord;

namespace {

// Spaces only make the bytes readable in the rows and are stripped before decoding, so "05 00 5A"
// gives three bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QVector<int> ints(const QString &list)
{
    // Empty parts are skipped, so an empty list gives an empty vector. toInt() reads 0 for a part
    // that is no int, so 2147483647 is the largest size a row can state.
    QVector<int> v;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
        v << part.toInt();
    return v;
}

// A JSON object whose compact text is exactly `size` bytes: {"nomCarte":"xxx..."}.
QByteArray jsonOfSize(int size)
{
    // The head takes 13 bytes and the tail 2, so size must be at least 15. A size of 60 gives a
    // name of 45 letters.
    const QByteArray head = "{\"nomCarte\":\"";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

struct Line
{
    // bus and rdm must stay declared before out: out's initializer takes their addresses, members
    // are built in declaration order, and they are destroyed in reverse, so out goes before what
    // it points to.
    CardSimBus bus;
    qtRdm rdm;
    DmxOutput out{std::make_unique<CardSimDirectPort>(&bus), &rdm};
    ScopedGlintrowSleep noWaits{[](int) {}};
    // The constructor body runs once all members exist, so the sleep replacement in noWaits, which
    // ignores its argument, is already in place when the output opens.
    Line() { QVERIFY(out.openDmxWidget()); }
};

} // namespace

// Qt Test runs a slot with a matching _data slot once per row, and the two others,
// unknownKeysSurvive and binaryMapping, once. Column names and types are matched with QFETCH at
// run time, so rename or retype both sides together. No state is kept between tests: each one
// builds its own records, cards and line.
class TestConfigRecord : public QObject
{
    Q_OBJECT
private slots:
    void modelTable_data();
    void modelTable();
    void addressAndLine_data();
    void addressAndLine();
    void lineBudget_data();
    void lineBudget();
    void jsonLedTotal_data();
    void jsonLedTotal();
    void imageFraming_data();
    void imageFraming();
    void readFromVirtualCard_data();
    void readFromVirtualCard();
    void recordTexts_data();
    void recordTexts();
    void unknownKeysSurvive();
    void binaryNameField_data();
    void binaryNameField();
    void binaryMapping();
};

void TestConfigRecord::modelTable_data()
{
    QTest::addColumn<int>("code");
    // An empty label marks a code that must have no entry in the model table.
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("ledMax");
    // 0 here means that the panel does not handle the model, as for codes 1 and 2.
    QTest::addColumn<int>("panelLedMax");
    QTest::newRow("1") << 1 << "Carte 8 sorties (Led)" << false << 8 << 850 << 0;
    QTest::newRow("2") << 2 << "Carte 8 sorties (DMX)" << false << 8 << 340 << 0;
    // The two editors have separate limits for one model, so neither value can be derived from the
    // other. Model 30 differs the other way, 2000 against 2500.
    QTest::newRow("3: 850 here, 800 in the panel") << 3 << "Carte 8 sorties (Led)" << true << 8 << 850 << 800;
    QTest::newRow("4") << 4 << "Carte 8 sorties (DMX)" << true << 8 << 340 << 340;
    QTest::newRow("21") << 21 << "Carte Ambrel DMXIN" << true << 8 << 250 << 250;
    QTest::newRow("30: panel defaults") << 30 << "Calculateur Ethernet" << true << 32 << 2000 << 2500;
    QTest::newRow("10: nothing") << 10 << "" << false << 0 << 0 << 0;
    QTest::newRow("0: nothing") << 0 << "" << false << 0 << 0 << 0;
}

void TestConfigRecord::modelTable()
{
    QFETCH(int, code);
    QFETCH(QString, label);
    QFETCH(bool, json);
    QFETCH(int, lines);
    QFETCH(int, ledMax);
    QFETCH(int, panelLedMax);
    const ModelInfo *m = modelInfo(code);
    // Checked before the early return, so the codes without an entry must also answer false.
    QCOMPARE(isJsonModel(code), json);
    // An unknown code gives a null pointer, and the test has to stop here because the checks below
    // read through it.
    if (label.isEmpty()) {
        QVERIFY(!m);
        return;
    }
    QVERIFY(m);
    QCOMPARE(QString::fromLatin1(m->dialogLabel), label);
    QCOMPARE(m->json, json);
    QCOMPARE(m->dialogLines, lines);
    QCOMPARE(m->dialogLedMax, ledMax);
    // The panel's limit is compared only for a model the panel handles; otherwise 0 stands in, to
    // match the row.
    QCOMPARE(m->panelHandled ? m->panelLedMax : 0, panelLedMax);
}

void TestConfigRecord::addressAndLine_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("dialogAccepts");
    QTest::newRow("1 -> line 1") << 1 << "1" << true;
    QTest::newRow("9 -> line 2") << 9 << "2" << true;
    QTest::newRow("10 -> no line") << 10 << "." << true;
    QTest::newRow("497 -> line 63") << 497 << "63" << true;
    QTest::newRow("504 -> no line") << 504 << "." << true;
    QTest::newRow("505 -> line 64, refused here") << 505 << "64" << false;
    // The division alone would give 512 / 8 + 1 = 65, so the upper bound needs its own check.
    QTest::newRow("513 -> past line 64") << 513 << "." << false;
    QTest::newRow("0") << 0 << "." << false;
    QTest::newRow("-7: (a-1) divisible, still no line") << -7 << "." << false;
}

void TestConfigRecord::addressAndLine()
{
    QFETCH(int, address);
    QFETCH(QString, line);
    QFETCH(bool, dialogAccepts);
    QCOMPARE(lineText(address), line);
    QCOMPARE(dialogAddressValid(address), dialogAccepts);
    if (line != QLatin1String("."))
        QCOMPARE(addressOfLine(line.toInt()), address); // and back
}

void TestConfigRecord::lineBudget_data()
{
    QTest::addColumn<QString>("sizes");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("ledMax");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("exceeded");
    QTest::addColumn<int>("clamped");
    QTest::addColumn<int>("sliderMaximum");
    // The edited row may use what the other rows leave: 340 - 300 = 40, so its 100 is clamped to
    // 40 and the slider ends there too. The total still counts the sizes as given, 400.
    QTest::newRow("fourth row takes what is left") << "100,100,100,100" << 3 << 340 << qint64(400) << true << 40 << 40;
    QTest::newRow("exactly the maximum") << "100,100,100,40" << 3 << 340 << qint64(340) << false << 40 << 40;
    // The others use 400 of 340. The clamped size stops at 0 instead of going negative, while the
    // slider's maximum never drops below 1.
    QTest::newRow("others already over: 0 and slider 1") << "200,200,10" << 2 << 340 << qint64(410) << true << 0 << 1;
    QTest::newRow("others exactly at the maximum") << "170,170,5" << 2 << 340 << qint64(345) << true << 0 << 1;
    // The slider's maximum is the room left, 850 - 100 = 750, not the row's current size.
    QTest::newRow("within budget") << "100,250" << 1 << 850 << qint64(350) << false << 250 << 750;
    QTest::newRow("huge sizes do not wrap") << "2147483647,2147483647" << 0 << 2000 << qint64(4294967294LL) << true
                                            << 0 << 1;
}

void TestConfigRecord::lineBudget()
{
    QFETCH(QString, sizes);
    QFETCH(int, row);
    QFETCH(int, ledMax);
    QFETCH(qint64, total);
    QFETCH(bool, exceeded);
    QFETCH(int, clamped);
    QFETCH(int, sliderMaximum);
    // The namespace must be spelled out: inside this member function the plain name finds the test
    // slot, which hides the function of the same name.
    const LineBudget b = configrecord::lineBudget(ints(sizes), row, ledMax);
    QCOMPARE(b.total, total);
    QCOMPARE(b.exceeded, exceeded);
    QCOMPARE(b.clampedSize, clamped);
    QCOMPARE(b.sliderMaximum, sliderMaximum);
}

void TestConfigRecord::jsonLedTotal_data()
{
    QTest::addColumn<QByteArray>("sizes");
    QTest::addColumn<qint64>("total");
    QTest::newRow("line sizes") << QByteArray("[300,300,0,12]") << qint64(612);
    // Only the number counts, cut to 10. The text "7" is not converted, and true is not taken as
    // 1.
    QTest::newRow("fractions truncated, text and null read 0") << QByteArray(R"([10.9,"7",null,true])") << qint64(10);
    // A card or a file may hold any number: beyond the int range it counts as the largest int, never overflows.
    QTest::newRow("beyond the int range") << QByteArray("[300,2.2e99]") << qint64(300) + INT_MAX;
    // Each entry is limited before the sum, which is why the 5 still shows in the total. Limiting
    // only the final sum would give INT_MIN itself.
    QTest::newRow("far below it") << QByteArray("[-1e300,5]") << qint64(INT_MIN) + 5;
}

void TestConfigRecord::jsonLedTotal()
{
    QFETCH(QByteArray, sizes);
    QFETCH(qint64, total);
    const QJsonArray array = QJsonDocument::fromJson(sizes).array();
    // Text that does not parse gives an empty array, so this stops a mistyped row from testing
    // nothing.
    QVERIFY(!array.isEmpty());
    QCOMPARE(configrecord::ledTotal(array), total);
}

void TestConfigRecord::imageFraming_data()
{
    QTest::addColumn<QByteArray>("area");
    QTest::addColumn<bool>("guardOk");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("text");
    //                                    L=5    guard  not read
    QTest::newRow("whole") << hex("05 00 5A A5 01 02 03 04") + "{\"a\":" << true << 5 << QByteArray("{\"a\":");
    // L is the first two bytes, low byte first, and counts the text without the 8 header bytes.
    // With L = 2 the text ends after the braces.
    QTest::newRow("bytes after L are not text") << hex("02 00 5A A5 00 00 00 00") + "{}junk" << true << 2
                                                << QByteArray("{}");
    // The two marker bytes are swapped. Without the marker the announced 5 is not believed either:
    // length and text both come back empty.
    QTest::newRow("no guard marker: empty") << hex("05 00 A5 5A 00 00 00 00") + "{\"a\":" << false << 0
                                            << QByteArray();
    // The bytes 00 01 announce 256, but only 5 characters follow. The length stays as announced,
    // and the text is what is there.
    QTest::newRow("cut short: what arrived") << hex("00 01 5A A5 00 00 00 00") + "{\"abc" << true << 256
                                             << QByteArray("{\"abc");
    // The explicit size 5 is needed because a QByteArray built from a plain literal would stop at
    // the zero and lose the second pair of braces.
    QTest::newRow("stops at a zero byte") << hex("06 00 5A A5 00 00 00 00") + QByteArray("{}\0{}", 5) << true << 6
                                          << QByteArray("{}");
    QTest::newRow("header only") << hex("00 00 5A A5 00 00 00 00") << true << 0 << QByteArray();
    QTest::newRow("three bytes") << hex("05 00 5A") << false << 0 << QByteArray();
    QTest::newRow("nothing") << QByteArray() << false << 0 << QByteArray();
}

void TestConfigRecord::imageFraming()
{
    QFETCH(QByteArray, area);
    QFETCH(bool, guardOk);
    QFETCH(int, length);
    QFETCH(QByteArray, text);
    const ImageHeader h = imageHeader(area);
    QCOMPARE(h.guardOk, guardOk);
    QCOMPARE(h.length, length);
    QCOMPARE(imageText(area), text);
}

void TestConfigRecord::readFromVirtualCard_data()
{
    QTest::addColumn<int>("textSize");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("capacity");
    // Bytes expected in the area: the 8 header bytes plus the text, unless whole pages run out
    // first. A text of 450 gives 458, and one of 900 is cut at 6 * 128 = 768.
    QTest::addColumn<int>("areaSize");
    QTest::addColumn<bool>("parses");
    QTest::newRow("one page") << 60 << 128 << kDialogReadArea << 68 << true;
    QTest::newRow("four pages") << 450 << 128 << kDialogReadArea << 458 << true;
    QTest::newRow("exactly six pages") << 760 << 128 << kDialogReadArea << 768 << true;
    QTest::newRow("longer than six pages: cut") << 900 << 128 << kDialogReadArea << 768 << false;
    // 174-byte pages: page 5 would end at 1044, past the 1036-byte area; it is dropped.
    QTest::newRow("page past the area dropped") << 1100 << 174 << kDialogReadArea << 870 << false;
    // The text and header need 1008 bytes, so the sixth page of 174 is needed, and here it is
    // kept.
    QTest::newRow("the panel's larger area") << 1000 << 174 << kPanelReadArea << 1008 << true;
}

void TestConfigRecord::readFromVirtualCard()
{
    QFETCH(int, textSize);
    QFETCH(int, pageSize);
    QFETCH(int, capacity);
    QFETCH(int, areaSize);
    QFETCH(bool, parses);
    Line line;
    SimCard card;
    card.uid = 0x7A7000000004ULL;
    card.model = 4;
    card.jsonConfig = jsonOfSize(textSize);
    card.readPageSize = pageSize;
    line.bus.addCard(card);

    const ImageRead read = readCardImage(line.rdm, card.uid, capacity);
    // The length comes from the header, so it is the full text size even when the read was cut,
    // for example 900 with 768 bytes in the area.
    QCOMPARE(read.length, textSize);
    QCOMPARE(read.area.size(), areaSize);
    QVERIFY(read.area.size() <= capacity);
    QCOMPARE(read.text, card.jsonConfig.left(areaSize - kImageHeaderSize));
    // The record starts with a key of its own so that a failed parse can be shown to leave it
    // untouched. A cut text has lost its closing quote and brace, so it cannot parse.
    QJsonObject record{{"kept", 1}};
    QCOMPARE(parseRecordText(read.text, &record), parses);
    if (!parses)
        QCOMPARE(record, (QJsonObject{{"kept", 1}}));
}

void TestConfigRecord::recordTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("notObject");
    QTest::newRow("object") << QByteArray("{\"DMXaddr\":9}") << true << false;
    QTest::newRow("empty text") << QByteArray() << false << false;
    QTest::newRow("cut text") << QByteArray("{\"DMXaddr\":") << false << false;
    // Valid JSON of the wrong kind is refused and flagged; empty or cut text is refused without
    // the flag, so a caller can tell the two apart.
    QTest::newRow("array") << QByteArray("[1,2]") << false << true;
}

void TestConfigRecord::recordTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(bool, notObject);
    QJsonObject record{{"before", true}};
    bool isNotObject = false;
    QCOMPARE(parseRecordText(text, &record, &isNotObject), ok);
    QCOMPARE(isNotObject, notObject);
    if (ok)
        QCOMPARE(recordText(record), text); // compact, no trailing newline
    else
        QCOMPARE(record, (QJsonObject{{"before", true}}));
}

void TestConfigRecord::unknownKeysSurvive()
{
    const QByteArray card = R"({"modele":4,"nomCarte":"A","outLines":[{"qzrLines":[1,2],"invert":0,)"
                            R"("ledsOnOff":[10,2]}],"map":[{"type":4,"val":"3*m+15","desc":"x"}],"lineInvert":[0,1]})";
    QJsonObject record;
    QVERIFY(parseRecordText(card, &record));
    record.insert(QStringLiteral("nomCarte"), QStringLiteral("B"));
    QJsonObject back;
    QVERIFY(parseRecordText(recordText(record), &back));
    // The expected object is read with QJsonDocument directly, so it does not depend on the
    // functions under test. Objects are compared, not texts, because key order may change on the
    // way.
    QJsonObject expected = QJsonDocument::fromJson(card).object();
    expected.insert(QStringLiteral("nomCarte"), QStringLiteral("B"));
    QCOMPARE(back, expected);
    QCOMPARE(textLength(recordText(back)), recordText(back).size());
}

void TestConfigRecord::binaryNameField_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("field"); // bytes 10..45
    const QString n35 = QString(35, QLatin1Char('n'));
    // The field has 36 bytes, and the last one stays zero even when the name fills the rest.
    QTest::newRow("35 characters fill it, then the zero") << n35 << QByteArray(35, 'n') + QByteArray(1, '\0');
    QTest::newRow("40 characters cut to 35") << QString(40, QLatin1Char('m')) << QByteArray(35, 'm') + '\0';
    // Nine characters take nine bytes, and 27 zeros fill the 36. In UTF-8 the accented letters
    // would take two bytes each.
    QTest::newRow("accents: one byte each") << QStringLiteral("Scène été") << QByteArray("Sc\xE8ne \xE9t\xE9")
                                                                            + QByteArray(27, '\0');
    // The name has 36 characters. The cut leaves one euro sign, which becomes a single question
    // mark: 34 + 1 + 1 zero = 36 bytes.
    QTest::newRow("outside Latin-1, cut after the 35th character")
        << QString(34, QLatin1Char('a')) + QStringLiteral("\u20AC\u20AC") << QByteArray(34, 'a') + "?" + '\0';
    QTest::newRow("empty") << QString() << QByteArray(36, '\0');
}

void TestConfigRecord::binaryNameField()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, field);
    CardRecord r;
    jsonToRecord(QJsonObject{{"nomCarte", name}}, &r);
    QCOMPARE(r.build().mid(10, 36), field);
}

void TestConfigRecord::binaryMapping()
{
    // A record as a card reports it, with the bytes no key covers set.
    QByteArray bytes(92, '\0');
    // Numbers of two bytes are stored low byte first: 11 00 is 0x0011 = 17. Every replacement
    // below has the length it replaces, which keeps the record at 92 bytes.
    bytes.replace(0, 2, hex("11 00"));                       // address 17
    bytes.replace(2, 6, hex("7A 70 00 00 00 02"));           // UID
    // Values other than zero, here and at the end, make a lost or moved byte visible when the
    // whole record is compared.
    bytes.replace(8, 2, hex("C1 C2"));                       // not edited
    bytes.replace(10, 5, "Salle");
    // In 0B the low two bits are the mounting, 3, and the bits above them the LED type: 2 * 4 + 3
    // = 11. The total of 100 matches the sizes 60 and 40 below.
    bytes.replace(46, 8, hex("00 02 19 0B 64 00 02 03"));    // slave, model 2, 25 ms, S+C+type 2, 100 LEDs, 2 lines, univ 3
    bytes.replace(54, 4, hex("3C 00 28 00"));                // 60, 40
    bytes.replace(70, 4, hex("00 00 05 00"));                // offsets 0, 5
    bytes.replace(86, 6, hex("D1 D2 D3 D4 D5 D6"));          // not edited
    CardRecord r;
    QVERIFY(CardRecord::parse(bytes, &r));

    const QJsonObject json = recordToJson(r);
    QCOMPARE(json.value("DMXaddr").toInt(), 17);
    QCOMPARE(json.value("nomCarte").toString(), QStringLiteral("Salle"));
    QCOMPARE(json.value("masterMode").toInt(), 0);
    QCOMPARE(json.value("periodeLed").toInt(), 25);
    QCOMPARE(json.value("montage").toInt(), 3);
    QCOMPARE(json.value("ledType").toInt(), 2);
    // All eight entries are listed, although the record counts two lines.
    QCOMPARE(json.value("lineSizes").toArray(), (QJsonArray{60, 40, 0, 0, 0, 0, 0, 0}));
    QCOMPARE(json.value("startOffset").toArray(), (QJsonArray{0, 5, 0, 0, 0, 0, 0, 0}));

    // Mapping back changes nothing.
    CardRecord same = r;
    // The mapping writes onto a copy of the record because the JSON lacks some bytes; a fresh
    // record would not have them.
    jsonToRecord(json, &same);
    QCOMPARE(same.build(), bytes);

    // An edit: sizes recompute the total and the line count; every byte no key covers stays.
    CardRecord edited = r;
    jsonToRecord(QJsonObject{{"lineSizes", QJsonArray{60, 0, 77}}, {"ledType", 5}, {"montage", 0}}, &edited);
    QByteArray expected = bytes;
    // Type 5 with mounting 0 is 5 * 4 = 0x14, and 60 + 0 + 77 = 137 = 0x89. The count is 2 because
    // the zero size in the middle is not a used line.
    expected.replace(49, 5, hex("14 89 00 02 03"));          // type 5, no S/C; 137 LEDs; 2 lines; universe kept
    expected.replace(54, 6, hex("3C 00 00 00 4D 00"));
    QCOMPARE(edited.build(), expected);

    // Sizes that add up past 16 bits give the largest total the field holds.
    CardRecord big = r;
    jsonToRecord(QJsonObject{{"lineSizes", QJsonArray{60000, 60000}}}, &big);
    // 120000 does not fit in 16 bits. Wrapping would store 54464, which looks like a plausible
    // total, so the field must hold 65535 instead. The third byte is the line count.
    QCOMPARE(big.build().mid(50, 3), hex("FF FF 02"));
}

// The guiless main creates no GUI application, as nothing here shows a window. The moc output is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestConfigRecord)
#include "tst_configrecord.moc"
