// The one rule for a card's record form and editor, the one JSON <-> CardRecord mapping, the configuration files
// glintrow-card and the card history use, and the history store itself.
#include "cardform.h"
#include "cardhistory.h"
#include "cardrecord.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The texts a card table row keeps: name, address, mode, S, C, lines, eight line cells.
QStringList rowTexts(const QString &name = QStringLiteral("Scene"), const QString &address = QStringLiteral("1"),
                     const QString &line2 = QStringLiteral("120"))
{
    return {name, address, "0", "1", "0", "3", "120", line2, "60o10", "0", "0", "0", "0", "0"};
}

} // namespace

using cardform::Editor;
using cardform::Form;

class TestCardForm : public QObject
{
    Q_OBJECT
private slots:
    void recordForm_data();
    void recordForm();
    void editor_data();
    void editor();
    void fitsRecord_data();
    void fitsRecord();
    void unchangedRecordFileKeepsEveryByte();
    void editedRecordFileDerivesTotals();
    void jsonFileKeepsItsText();
    void payloadRefusesTheOtherForm();
    void historyKeepsTheLastFifty();
    void summaryOfHugeNumbers();
    void rowEditsGoOverTheCardRecord_data();
    void rowEditsGoOverTheCardRecord();
};

void TestCardForm::recordForm_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("binary");
    QTest::newRow("1") << 1 << "0.3.2.2" << true;
    QTest::newRow("2") << 2 << "0.3.0.9" << true;
    QTest::newRow("3") << 3 << "0.3.1.0" << false;
    QTest::newRow("4") << 4 << "0.3.2.2" << false;
    QTest::newRow("21") << 21 << "0.3.2.5" << false;
    QTest::newRow("30") << 30 << "0.4.0.0" << false;
    QTest::newRow("17 at 0.3.1.1 kept the record") << 17 << "0.3.1.1" << true;
    QTest::newRow("17 at 0.3.1.2 keeps JSON") << 17 << "0.3.1.2" << false;
    QTest::newRow("7 at 0.3.0.9") << 7 << "0.3.0.9" << true;
    QTest::newRow("18 at 0.4.0.0") << 18 << "0.4.0.0" << false;
    // With model 0 the version alone has to decide, so an old version gives the record and a newer
    // one gives JSON.
    QTest::newRow("no model byte (0.3.0.8)") << 0 << "0.3.0.8" << true;
    QTest::newRow("model unknown, newer firmware") << 0 << "0.3.2.0" << false;
}

void TestCardForm::recordForm()
{
    QFETCH(int, model);
    QFETCH(QString, version);
    QFETCH(bool, binary);
    QCOMPARE(cardform::recordForm(model, cardform::versionOf(version)) == Form::Binary, binary);
}

void TestCardForm::editor_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("network");
    // The enum travels as an int, which QTest can store and print without a meta-type declaration.
    QTest::addColumn<int>("editor");
    QTest::newRow("2: widget") << 2 << "0.3.0.9" << false << int(Editor::WidgetDialog);
    QTest::newRow("4 new firmware: QML") << 4 << "0.3.2.2" << false << int(Editor::QmlDialog);
    QTest::newRow("4 old firmware: widget") << 4 << "0.3.2.1" << false << int(Editor::WidgetDialog);
    QTest::newRow("21: QML") << 21 << "0.3.0.1" << false << int(Editor::QmlDialog);
    QTest::newRow("30: QML") << 30 << "0.4.0.0" << false << int(Editor::QmlDialog);
    QTest::newRow("17 JSON: widget (JSON form)") << 17 << "0.3.1.2" << false << int(Editor::WidgetDialog);
    QTest::newRow("10: none, says why") << 10 << "0.3.2.2" << false << int(Editor::None);
    // Same model and version as the first row, so the network flag alone takes the editor away.
    QTest::newRow("network row: none") << 2 << "0.3.0.9" << true << int(Editor::None);
}

void TestCardForm::editor()
{
    QFETCH(int, model);
    QFETCH(QString, version);
    QFETCH(bool, network);
    QFETCH(int, editor);
    const cardform::EditorChoice c = cardform::editorFor(model, cardform::versionOf(version), network);
    QCOMPARE(int(c.editor), editor);
    // The reason is filled exactly when there is no editor; a caller can show it without testing
    // the enum first.
    QCOMPARE(c.reason.isEmpty(), c.editor != Editor::None);
}

// Only the keys present are judged: an object holding nothing but "modele":2 fits, so a partial
// file is not refused for what it leaves out.
void TestCardForm::fitsRecord_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("fits");
    QTest::newRow("editor keys") << QByteArray(R"({"nomCarte":"A","DMXaddr":9,"masterMode":2,"periodeLed":20,)"
                                               R"("montage":3,"ledType":7,"lineSizes":[1,2],"startOffset":[0,4]})")
                                 << true;
    // Each é takes two bytes in the UTF-8 text, so this row shows that the limit of 35 counts
    // Latin-1 characters and not the bytes of the file.
    QTest::newRow("35 Latin-1 characters") << QByteArray(R"({"nomCarte":"éééééééééééééééééééééééééééééééééé1"})") << true;
    QTest::newRow("36 characters") << QByteArray(R"({"nomCarte":"012345678901234567890123456789012345"})") << false;
    QTest::newRow("outside Latin-1") << QByteArray(R"({"nomCarte":"Ω"})") << false;
    QTest::newRow("nine lines") << QByteArray(R"({"lineSizes":[1,1,1,1,1,1,1,1,1]})") << false;
    // 65536 is one more than a 16-bit field can hold.
    QTest::newRow("size past 16 bits") << QByteArray(R"({"lineSizes":[65536]})") << false;
    QTest::newRow("fraction") << QByteArray(R"({"DMXaddr":1.5})") << false;
    QTest::newRow("a JSON-only key") << QByteArray(R"({"map":[]})") << false;
    QTest::newRow("model of a JSON card") << QByteArray(R"({"modele":4})") << false;
    QTest::newRow("model 2") << QByteArray(R"({"modele":2})") << true;
}

void TestCardForm::fitsRecord()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, fits);
    QString why;
    QCOMPARE(cardform::fitsRecord(QJsonDocument::fromJson(json).object(), &why), fits);
    // An explanation comes with each refusal and is left empty on success.
    QCOMPARE(why.isEmpty(), fits);
}

namespace {

// The totals agree with the sizes (1 + 2 + 3 = 6 LEDs on 3 lines), and the reserved bytes are not
// zero, so a conversion that drops or clears them makes a comparison fail.
CardRecord sampleRecord()
{
    CardRecord r;
    r.address = 17;
    r.uid = 0x7A7000000002ULL;
    r.reserved8 = {0x5A, 0x01};
    r.setName(QStringLiteral("Deux"));
    r.mode = 2;
    r.model = 2;
    r.period = 30;
    r.options = 0x0E;
    r.universe = 2;
    r.lineSizes = {1, 2, 3, 0, 0, 0, 0, 0};
    r.lineOffsets = {0, 9, 0, 0, 0, 0, 0, 0};
    r.totalLeds = 6;
    r.lines = 3;
    r.reserved86 = {0xDE, 0xAD, 0xBE, 0xEF, 1, 2};
    return r;
}

} // namespace

void TestCardForm::unchangedRecordFileKeepsEveryByte()
{
    CardRecord r = sampleRecord();
    r.totalLeds = 999; // even a total that does not add up: an unedited record goes back as it was
    cardform::ConfigFile f;
    QString error;
    QVERIFY2(cardform::parseFile(cardform::fileFromRecord(r), &f, &error), qPrintable(error));
    QCOMPARE(f.form, Form::Binary);
    QByteArray payload;
    // No current record is passed: a file made from a record carries all that is needed to rebuild
    // it, including the total of 999, which the sizes (sum 6) would not give.
    QVERIFY(cardform::payloadForCard(f, Form::Binary, nullptr, r.uid, &payload, &error));
    QCOMPARE(payload, r.build());
}

void TestCardForm::editedRecordFileDerivesTotals()
{
    QJsonObject root = QJsonDocument::fromJson(cardform::fileFromRecord(sampleRecord())).object();
    QJsonObject fields = root.value("cardRecord").toObject();
    fields.insert("lineSizes", QJsonArray{300, 300});
    fields.insert("totalLeds", 650); // stale: the sizes decide
    // toObject() returned a copy, so the edited fields have to be put back into the root before it
    // is written out.
    root.insert("cardRecord", fields);
    cardform::ConfigFile f;
    QVERIFY(cardform::parseFile(QJsonDocument(root).toJson(), &f, nullptr));
    // 300 + 300 = 600 on two lines: neither the 650 typed in the file nor the 6 of the original
    // record survives.
    QCOMPARE(int(f.record.totalLeds), 600);
    QCOMPARE(int(f.record.lines), 2);
    QCOMPARE(int(f.record.lineSizes[2]), 0);
    QCOMPARE(int(f.record.lineOffsets[1]), 9);
    QCOMPARE(f.record.reserved86, sampleRecord().reserved86);
}

void TestCardForm::jsonFileKeepsItsText()
{
    cardform::ConfigFile f;
    // The double space is deliberate: parsing and rewriting the JSON would lose it, so an equal
    // text proves that a one-line file is passed on byte for byte.
    const QByteArray text = R"({"nomCarte":"A",  "modele":4})";
    QVERIFY(cardform::parseFile(cardform::fileFromJsonText(text), &f, nullptr));
    QCOMPARE(f.jsonText, text);
    // Edited over several lines: sent compact.
    QVERIFY(cardform::parseFile("{\n  \"nomCarte\": \"A\"\n}\n", &f, nullptr));
    QCOMPARE(f.jsonText, QByteArray(R"({"nomCarte":"A"})"));
    QVERIFY(!cardform::parseFile("[1]", &f, nullptr));
    // Having the right key is not enough: a one-byte record is refused. The error pointer is null
    // here, so parseFile has to accept that on its failure paths too.
    QVERIFY(!cardform::parseFile(R"({"cardRecord":{"recordHex":"00"}})", &f, nullptr));
}

void TestCardForm::payloadRefusesTheOtherForm()
{
    // One file holds a full record, one has a key that the record has no place for, and one uses
    // only keys that a record can store. The last can therefore be converted, but it needs the
    // card's current record as a base.
    cardform::ConfigFile record, json, plain;
    QVERIFY(cardform::parseFile(cardform::fileFromRecord(sampleRecord()), &record, nullptr));
    QVERIFY(cardform::parseFile(R"({"nomCarte":"J","outLines":[]})", &json, nullptr));
    QVERIFY(cardform::parseFile(R"({"nomCarte":"Converti","lineSizes":[5]})", &plain, nullptr));
    QByteArray payload;
    QString why;
    QVERIFY(!cardform::payloadForCard(record, Form::Json, nullptr, 1, &payload, &why));
    // A refusal must leave the payload empty, so that nothing half built can be sent.
    QVERIFY(payload.isEmpty());
    QVERIFY(!cardform::payloadForCard(json, Form::Binary, nullptr, 1, &payload, &why));
    // The message names the key that stands in the way.
    QVERIFY(why.contains("outLines"));
    const CardRecord current = sampleRecord();
    QVERIFY(cardform::payloadForCard(plain, Form::Binary, &current, current.uid, &payload, &why));
    CardRecord out;
    QVERIFY(CardRecord::parse(payload, &out));
    QCOMPARE(out.nameText(), QStringLiteral("Converti"));
    QCOMPARE(int(out.lineSizes[0]), 5);
    QCOMPARE(int(out.lineSizes[1]), 2); // not in the file: as the card had it
    // The total is derived after the merge: 5 from the file, then 2 and 3 from the card, makes 10.
    QCOMPARE(int(out.totalLeds), 10);
    QCOMPARE(out.reserved86, current.reserved86);
}

void TestCardForm::historyKeepsTheLastFifty()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const quint64 uid = 0x7A7000000004ULL;
    // Times are passed in from a fixed start, so the order and the tie below do not depend on the
    // clock.
    const QDateTime start(QDate(2026, 12, 15), QTime(20, 0));
    // Versions 50 and 51 both get start + 50 s. If the time alone named the file, the second would
    // overwrite the first and v50 would be missing below.
    for (int i = 0; i < 52; ++i) {
        const QByteArray file = QStringLiteral("{\"nomCarte\":\"v%1\",\"DMXaddr\":%2,\"lineSizes\":[%3,10]}\n")
                                    .arg(i)
                                    .arg(i + 1)
                                    .arg(i)
                                    .toUtf8();
        // Two versions in the same millisecond get two files.
        QVERIFY(cardhistory::keep(uid, file, nullptr, nullptr, root.path(), start.addSecs(i == 51 ? 50 : i)));
    }
    // The list runs from oldest to newest. Of 52 kept versions the first two are dropped, so index
    // 0 is v2, and the two with equal times stay in the order they were kept.
    const QList<cardhistory::Version> versions = cardhistory::versions(uid, root.path());
    QCOMPARE(versions.size(), 50);
    QCOMPARE(versions.first().name, QStringLiteral("v2")); // v0 and v1 went
    QCOMPARE(versions.at(48).name, QStringLiteral("v50"));
    QCOMPARE(versions.last().name, QStringLiteral("v51"));
    // Version 51 was written with address 51 + 1 and sizes 51 and 10, hence 52 and 61: the summary
    // is read from the file's own content.
    QCOMPARE(versions.last().address, 52);
    QCOMPARE(versions.last().totalLeds, qint64(61));
    // The folder is the uid in lower-case hex.
    QVERIFY(versions.last().path.startsWith(root.path() + "/cards/7a7000000004/"));
}

void TestCardForm::summaryOfHugeNumbers()
{
    // A file's line size far beyond any integer (a fuzzing find) is summarised without an undefined conversion.
    const cardform::Summary s = cardform::summarize(
        R"({"nomCarte":"Tessa","DMXaddr":65,"modele":4,"lineSizes":[80,6.1e95,-7e30]})");
    QVERIFY(s.ok);
    QCOMPARE(s.lineSizes, QStringLiteral("80, 6.1e+95, -7e+30"));
    // For the total, a size is held between 0 and 1000000000: 6.1e95 counts as the upper bound and
    // -7e30 as nothing. The text above still shows the numbers as the file has them.
    QCOMPARE(s.totalLeds, qint64(80 + 1000000000));
}

// "Flasher la carte": what the card reported stays except the fields the operator changed in the row, and the
// totals follow the line sizes whatever changed.
void TestCardForm::rowEditsGoOverTheCardRecord_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("line2");
    QTest::addColumn<int>("offset2");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("lines");
    QTest::newRow("nothing changed: the card's record, totals derived")
        << rowTexts() << rowTexts() << "Card" << 5 << 100 << 3 << 300 << 3;
    QTest::newRow("name only") << rowTexts() << rowTexts("Renamed") << "Row" << 5 << 100 << 3 << 300 << 3;
    QTest::newRow("address only") << rowTexts() << rowTexts("Scene", "9") << "Card" << 9 << 100 << 3 << 300 << 3;
    // A cell holds size and offset together, so a change to it takes both from the row: 90 and 5
    // replace 100 and 3.
    QTest::newRow("one line cell: size and offset")
        << rowTexts() << rowTexts("Scene", "1", "90o5") << "Card" << 5 << 90 << 5 << 290 << 3;
    // Without a snapshot no cell can be shown to be unchanged, so the row wins wherever it has a
    // cell.
    QTest::newRow("no snapshot: every field from the row")
        << QStringList() << rowTexts() << "Row" << 9 << 90 << 5 << 290 << 3;
    QTest::newRow("snapshot of another shape counts as all changed")
        << QStringList{"x"} << rowTexts() << "Row" << 9 << 90 << 5 << 290 << 3;
}

void TestCardForm::rowEditsGoOverTheCardRecord()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, now);
    QFETCH(QString, name);
    QFETCH(int, address);
    QFETCH(int, line2);
    QFETCH(int, offset2);
    QFETCH(int, total);
    QFETCH(int, lines);
    // Card and row differ in each value that the table compares, so a result tells which of the
    // two it came from.
    CardRecord card; // what the card reported
    card.uid = 0x7a7000000010;
    card.setName(QStringLiteral("Card"));
    card.address = 5;
    card.period = 30;
    card.model = 2;
    // The LED type shares the options field with the S flag. The row's options carry no type, so
    // copying the field whole would clear the 7 that is checked below.
    card.options = CardRecord::kOptionS | (7 << CardRecord::kLedTypeShift);
    card.lineSizes = {100, 100, 100, 0, 0, 0, 0, 0};
    card.lineOffsets = {0, 3, 0, 0, 0, 0, 0, 0};
    card.totalLeds = 999; // a stale total is never written back
    // Eight does not match the three sizes in use; the merged count must come from the sizes, as
    // the total does.
    card.lines = 8;
    card.reserved86 = {1, 2, 3, 4, 5, 6};
    CardRecord row; // what the row describes
    row.setName(QStringLiteral("Row"));
    row.address = 9;
    row.options = CardRecord::kOptionS;
    row.lineSizes = {100, 90, 100, 0, 0, 0, 0, 0};
    row.lineOffsets = {0, 5, 0, 0, 0, 0, 0, 0};
    // A different uid, to show that the row's never replaces the card's, even when all its cells
    // count as changed.
    row.uid = 0x123;

    const CardRecord merged = cardform::mergeRowEdits(card, row, before, now);
    QCOMPARE(merged.nameText(), name);
    QCOMPARE(int(merged.address), address);
    QCOMPARE(int(merged.lineSizes[1]), line2);
    QCOMPARE(int(merged.lineOffsets[1]), offset2);
    QCOMPARE(int(merged.totalLeds), total);
    QCOMPARE(int(merged.lines), lines);
    // What the row has no cell for is the card's.
    QCOMPARE(merged.uid, card.uid);
    QCOMPARE(int(merged.period), 30);
    QCOMPARE(int(merged.model), 2);
    QCOMPARE(merged.ledType(), 7);
    QCOMPARE(merged.reserved86, card.reserved86);
}

// The main function made here starts a QCoreApplication, so the test runs without a display. The
// moc output follows because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCardForm)
#include "tst_cardform.moc"
