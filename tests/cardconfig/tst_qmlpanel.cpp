// The QML configuration panel, loaded from the program's resources inside its dialog and driven offscreen as a
// user would (focus, keys, clicks): editors built from a record's keys, the model card and its limits, master and
// output modes, the single-value editors, the line sizes with their budget and live line test, inversion boxes,
// outputs with their LED blocks, the patch and its formula test. Every load is checked for QML warnings.
#include "formula.h"
#include "qmlrig.h"

#include <QDir>
#include <QImage>
#include <QTranslator>

#include <numeric>

using namespace qmlrig;

namespace {

QJsonObject record3()
{
    return parse(QStringLiteral(
        R"({"modele":3,"nomCarte":"Orvi","DMXaddr":9,"masterMode":0,"montage":1,"cutPixel":0,"ledType":2,)"
        R"("defaultDmx":1,"periodeLed":25,"lineSizes":[100,200,0,0,0,0,0,0],"lineInvert":[0,1,0,0,0,0,0,0],)"
        R"("col253":[255,255,255,0],"col254":[255,128,24,0],"invertSens":1})"));
}

QJsonObject record4()
{
    return parse(QStringLiteral(
        R"({"modele":4,"nomCarte":"Tessa","DMXaddr":17,"masterMode":0,"montage":0,"cutPixel":170,"cutLine":2,)"
        R"("ledType":0,"defaultDmx":0,"nbrLines":8,"periodeLed":20,"lineSizes":[100,100,0,0,0,0,0,0],)"
        R"("startOffset":[0,0,0,0,0,0,0,0],"col253":[255,128,0,0],"col254":[0,0,255,0],)"
        R"("map":[{"type":0,"val":"0","desc":"R"},{"type":1,"val":"0","desc":"G"},{"type":2,"val":"0","desc":"B"}]})"));
}

// The only record here holding both outMode and map, which makes it the base for the mode switch
// tests. The ledsOnOff lists are pairs of lit and dark LEDs, and they fill their lines exactly: 10
// + 2 + 5 + 3 = 20 for the first line size, 30 + 0 = 30 for the second.
QJsonObject record21()
{
    return parse(QStringLiteral(
        R"({"modele":21,"nomCarte":"Lumo","DMXaddr":1,"masterMode":0,"outMode":0,"montage":0,"cutPixel":0,)"
        R"("ledType":0,"defaultDmx":0,"nbrLines":8,"periodeLed":25,"lineSizes":[20,30,0,0,0,0,0,0],)"
        R"("lineInvert":[1,0,0,0,0,0,0,0],"col253":[255,0,0,0],"col254":[0,255,0,0],)"
        R"("outLines":[{"ledsOnOff":[10,2,5,3]},{"ledsOnOff":[30,0]}],)"
        R"("map":[{"type":0,"val":"0","desc":"R"},{"type":1,"val":"0","desc":"G"},{"type":2,"val":"0","desc":"B"},)"
        R"({"type":3,"val":"0","desc":"W"}]})"));
}

// Its outputs differ from those of model 21: each one also names source lines in qzrLines and has
// an invert flag of its own. It has no map, montage or colours, and its ipAddr serves to check
// that a key without an editor survives changes made elsewhere.
QJsonObject record30()
{
    return parse(QStringLiteral(
        R"({"modele":30,"nomCarte":"Calc","DMXaddr":1,"masterMode":0,"ipAddr":"192.168.1.30","ledType":0,)"
        R"("lineSizes":[100,100,50,0,0,0,0,0],)"
        R"("outLines":[{"qzrLines":[1,2],"invert":0,"ledsOnOff":[100,0]},{"qzrLines":[3],"invert":1,"ledsOnOff":[40,10]}]})"));
}

// A number without its own case gets the record of model 30, so a new model in a test table needs
// a case here, or its row silently tests the wrong record.
QJsonObject recordOf(int model)
{
    switch (model) {
    case 3:
        return record3();
    case 4:
        return record4();
    case 21:
        return record21();
    default:
        return record30();
    }
}

// The object is taken by value, so the caller's record keeps its content. An existing key is
// replaced and a missing one added. Comparing a record with the result of this function therefore
// also proves that no other key has changed.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

// Turns a space separated list into editor file names, "Map OutLines" giving Map.qml and
// OutLines.qml. The order is kept and counts, because the tests compare the result with the
// panel's editors as lists.
QStringList files(const char *list)
{
    QStringList l;
    for (const QString &name : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        l << name + QStringLiteral(".qml");
    return l;
}

// Offscreen platform notices are not the panel's.
QStringList panelWarnings()
{
    QStringList found;
    for (const QString &w : warningLines()) {
        if (!w.contains(QLatin1String("propagateSizeHints")))
            found << w;
    }
    return found;
}

// A missing key, or a value that is not an array, gives an empty list, and an element that is not
// a whole number gives 0. Comparing with the full expected list thus catches a missing key, but a
// damaged element reads like a real 0.
QList<int> numbers(const QJsonValue &array)
{
    QList<int> l;
    for (const QJsonValue &v : array.toArray())
        l << v.toInt();
    return l;
}

} // namespace

// Every panel test builds its own Rig, so no panel state passes from one test or row to the next;
// only formulaEvaluator works without a panel. A slot ending in _data fills the table of the slot
// with the same name, which then runs once per row. The column names and types given there must
// match the QFETCH lines exactly.
class TestQmlPanel : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test.
    void initTestCase();
    // Qt Test calls this after every test function, and after every row of those that have a
    // table.
    void cleanup();

    void loadsEachModel_data();
    void loadsEachModel();
    void panelFollowsTheLanguage();
    void keysInDisplayOrderModelCardFirst();
    void masterMode_data();
    void masterMode();
    void unparsableRecordKeepsEditors();
    void changeOfAbsentKeyIgnored();

    void addressAndLine_data();
    void addressAndLine();
    void fieldsClampAndWrite_data();
    void fieldsClampAndWrite();
    void choicesWrite();
    void outputModeSwitch();

    void lineSizeBudget_data();
    void lineSizeBudget();
    void shortLineSizeList();
    void lineTests();
    void lineInvert();

    void ledsOnOffStaysWithinItsLine();
    void ledsOnOffBlocks();
    void computerOutputRows();
    void damagedListsAreBounded();

    void patchLineLimit_data();
    void patchLineLimit();
    void patchDelete();
    void patchFormula_data();
    void patchFormula();
    void formulaEvaluator_data();
    void formulaEvaluator();

    void screenshots_data();
    void screenshots();
};

void TestQmlPanel::initTestCase()
{
    // Registers the compiled resources by hand. When they are linked in from a static library the
    // linker may drop their automatic registration, and the qrc: files would then not be found.
    // The argument is the base name of the resource file, and the macro cannot be used inside a
    // namespace.
    Q_INIT_RESOURCE(resources);
}

// No test may leave a QML warning behind (binding loops, undefined properties, missing files, script errors).
void TestQmlPanel::cleanup()
{
    // The Rig is a local of the test function and is gone by now, so warnings raised while the
    // panel is being torn down are caught here too. The checks at the end of the tests run too
    // early to see those.
    QVERIFY2(panelWarnings().isEmpty(), qPrintable(panelWarnings().join(QLatin1Char('\n'))));
}

// ---------------------------------------------------------------- root: editors, model card, modes

void TestQmlPanel::loadsEachModel_data()
{
    // The column visible is compared in order, so the names must stand in the order in which the
    // panel lays out its editors. Titles are the texts shown without a translator. There is no
    // column for nbrLignesMax, as all four models expect 8.
    QTest::addColumn<int>("model");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("ledMax");
    QTest::addColumn<int>("dmxChannels");

    // Model 3: no pixel cut nor output choice, but the mounting box.
    QTest::newRow("3") << 3
                       << files("NomCarte DMXaddr MasterMode Montage LedType DefaultDmx PeriodeLed LineSizes "
                                "LineInvert Col253 Col254")
                       << "<b>Glintrow Orvi</b><br>max 800 Leds / 8 lines" << "qrc:/qml/qml/img/800-led.png" << 800
                       << 1024;
    // Model 4: neither output choice nor mounting; its patch of 3 channels allows (512 / 3) x 2 LEDs.
    QTest::newRow("4") << 4
                       << files("NomCarte DMXaddr MasterMode CutPixel LedType DefaultDmx PeriodeLed LineSizes Col253 "
                                "Col254 Map")
                       << "<b>Glintrow Tessa</b>" << "qrc:/qml/qml/img/800-dmx.png" << 340 << 1024;
    // Model 21 in LED output: no mounting box; the patch does not change the LED maximum.
    QTest::newRow("21") << 21
                        << files("NomCarte DMXaddr MasterMode OutMode CutPixel LedType DefaultDmx PeriodeLed "
                                 "LineSizes LineInvert Col253 Col254 OutLines Map")
                        << "<b>Glintrow Lumo</b><br>250 leds ou 256 canaux DMX<br>8 lignes"
                        << "qrc:/qml/qml/img/250-2.png" << 250 << 256;
    // Model 30: no picture, the default limits; ipAddr has no editor.
    QTest::newRow("30") << 30 << files("NomCarte DMXaddr MasterMode LedType LineSizes OutLines")
                        << "<b>Calculateur</b>" << "" << 2500 << 1024;
}

// Checks a freshly loaded panel from three sides: the editors on show, the model card with its
// title and picture, and the limits held as properties on the root item. An empty image column
// means that the card's picture has no source.
void TestQmlPanel::loadsEachModel()
{
    QFETCH(int, model);
    QFETCH(QStringList, visible);
    QFETCH(QString, title);
    QFETCH(QString, image);
    QFETCH(int, ledMax);
    QFETCH(int, dmxChannels);

    Rig rig;
    QVERIFY(rig.load(recordOf(model)));
    QCOMPARE(rig.visibleEditors(), visible);
    QQuickItem *card = Rig::child(rig.root(), QStringLiteral("modeleCard"));
    QVERIFY(card->isVisible());
    QCOMPARE(Rig::child(card, QStringLiteral("modeleTitle"))->property("text").toString(), title);
    QCOMPARE(Rig::child(card, QStringLiteral("modeleImage"))->property("source").toUrl().toString(), image);
    QCOMPARE(rig.prop("modeleValue").toInt(), model);
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), ledMax);
    QCOMPARE(rig.prop("nbrLignesMax").toInt(), 8);
    QCOMPARE(rig.prop("nbrCanauxDmxMax").toInt(), dmxChannels);
    QCOMPARE(panelWarnings(), QStringList());
    // Keys without an editor are still in the record.
    const QJsonObject shown = rig.record();
    // Only the presence of each key is checked, not its value, because the panel may rewrite a
    // list while it loads: damagedListsAreBounded expects a shortened outLines.
    for (const QString &key : recordOf(model).keys())
        QVERIFY2(shown.contains(key), qPrintable(key));
}

// Reads the same two texts before the switch, right after it and again once the original language
// is back, with the record compared as well. A retranslation that went through the editors and
// wrote their values would show up as a changed record.
void TestQmlPanel::panelFollowsTheLanguage()
{
    Rig rig;
    QVERIFY(rig.load(recordOf(21)));
    const QJsonObject before = rig.record();
    QQuickItem *card = Rig::child(rig.root(), QStringLiteral("modeleCard"));
    // The two lambdas look their item up on each call, so they read what the panel shows at that
    // moment and hold no pointer that a rebuild could leave dangling.
    auto title = [&] { return Rig::child(card, QStringLiteral("modeleTitle"))->property("text").toString(); };
    auto total = [&] { return Rig::text(rig.field("LineSizes.qml", "totalLabel")); };
    // This is 20 + 30 = 50 for this record, so the label should read "Total Leds : 50 max:250" at
    // first.
    const int leds = rig.prop("nbrLeds").toInt();
    QCOMPARE(title(), QStringLiteral("<b>Glintrow Lumo</b><br>250 leds ou 256 canaux DMX<br>8 lignes"));
    QCOMPARE(total(), QStringLiteral("Total Leds : %1 max:250").arg(leds));

    // The texts the panel set up itself (the model's title, the totals with their numbers) change with the
    // language; what the panel shows of the record does not.
    QTranslator english;
    // The translator is a local whose destructor takes it out of the application. A check that
    // fails before removeTranslator therefore does not leave the following tests running in
    // English.
    QVERIFY(english.load(QStringLiteral(":/text/Dmx2Kalto_en")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    // At once, as the main window switches every window in one go (not at the next turn of the event loop).
    rig.dialog.retranslate();
    QCOMPARE(title(), QStringLiteral("<b>Glintrow Lumo</b><br>250 leds or 256 DMX channels<br>8 lines"));
    QCOMPARE(total(), QStringLiteral("Total Leds: %1 max: 250").arg(leds));
    rig.settle();
    QCOMPARE(title(), QStringLiteral("<b>Glintrow Lumo</b><br>250 leds or 256 DMX channels<br>8 lines"));
    QCOMPARE(rig.record(), before);

    // With the translator gone, the lookups fall back to the source texts. The dialog still has to
    // be told to set its texts again, just as after the installation.
    QCoreApplication::removeTranslator(&english);
    rig.dialog.retranslate();
    rig.settle();
    QCOMPARE(title(), QStringLiteral("<b>Glintrow Lumo</b><br>250 leds ou 256 canaux DMX<br>8 lignes"));
    QCOMPARE(total(), QStringLiteral("Total Leds : %1 max:250").arg(leds));
    QCOMPARE(rig.record(), before);
    QCOMPARE(panelWarnings(), QStringList());
}

// Covers the order in which a record is taken up: the model first, for its limits, then the
// editors in the panel's own order, whatever the order of the keys in the text.
void TestQmlPanel::keysInDisplayOrderModelCardFirst()
{
    Rig rig;
    rig.addCard();
    // Given as raw bytes on purpose: a QJsonObject sorts its keys and would lose this order, in
    // which modele comes last and lineSizes first. The total is 300 + 600 = 900, above the 800 of
    // model 3, so the label can turn red only if that limit is known in time.
    QVERIFY(rig.load(QByteArray(R"({"lineSizes":[300,600],"nomCarte":"Orvi","modele":3})")));
    QCOMPARE(rig.editorFiles(), files("NomCarte LineSizes"));
    // The line sizes were built under the model's maximum, so the model card came first.
    QCOMPARE(Rig::text(rig.field("LineSizes.qml", "totalLabel")), QStringLiteral("Total Leds : 900 max:800"));
    QCOMPARE(Rig::child(rig.editor("LineSizes.qml"), "totalLabel")->property("color").value<QColor>(),
             QColor("#ff0000"));
    // indexOf on a string list matches a whole entry and returns -1 when there is none. With model
    // at 0 or more, create > model also proves that the second message was logged.
    const int model = debugLines().indexOf(QStringLiteral("Modele : 3"));
    const int create = debugLines().indexOf(QStringLiteral("create objects"));
    QVERIFY(model >= 0 && create > model);
    // Nothing was written: the record is the text given.
    QCOMPARE(rig.dialog.jsonConfig(), QStringLiteral(R"({"lineSizes":[300,600],"nomCarte":"Orvi","modele":3})"));
    // A record without a model keeps the last model's limits.
    QVERIFY(rig.load(QByteArray(R"({"nomCarte":"x"})")));
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), 800);
    QCOMPARE(rig.prop("modeleValue").toInt(), 3);
}

void TestQmlPanel::masterMode_data()
{
    // Both rows must end in the same state. The first loads a record that is already a master
    // while its outMode is still 0; the second starts as a slave with DMX output and picks the
    // entry by keyboard.
    QTest::addColumn<bool>("choose");
    QTest::newRow("from the record") << false;
    QTest::newRow("chosen in the panel") << true;
}

// Runs the change to master through one of two ways, then checks the record, the root property,
// the output combo and the visible editors against one common result, and finally goes back to
// slave.
void TestQmlPanel::masterMode()
{
    QFETCH(bool, choose);
    Rig rig;
    QJsonObject record = record21();
    if (choose) {
        // A DMX output offers the master entry.
        record.insert("outMode", 1);
        // In LED output the combo has only two entries and no master to choose, as
        // outputModeSwitch shows, so outMode has to be 1 before the panel is loaded.
        QVERIFY(rig.load(record));
        QQuickItem *combo = rig.field("MasterMode.qml", "masterModeCombo");
        QCOMPARE(combo->property("count").toInt(), 3);
        // The view needs the focus before the combo can have active focus inside it; without both,
        // the key press would not reach the combo. Down then moves from entry 0 to entry 1.
        rig.view()->setFocus();
        combo->forceActiveFocus();
        QTest::keyClick(rig.view(), Qt::Key_Down);
        rig.settle();
        QCOMPARE(combo->property("currentText").toString(), QStringLiteral("Master"));
    } else {
        record.insert("masterMode", 1);
        QVERIFY(rig.load(record));
        QCOMPARE(rig.field("MasterMode.qml", "masterModeCombo")->property("currentText").toString(),
                 QStringLiteral("Master"));
    }
    QCOMPARE(rig.record().value("masterMode").toInt(), 1);
    // A master card outputs DMX: the record and the output editor say so.
    QCOMPARE(rig.record().value("outMode").toInt(), 1);
    QCOMPARE(rig.prop("outmode").toInt(), 1);
    QCOMPARE(rig.field("OutMode.qml", "outModeCombo")->property("currentIndex").toInt(), 1);
    // Of the editors for this record, only these five remain in master mode. NbrLines appears only
    // now, and is gone again from the list expected after the return to slave.
    QCOMPARE(rig.visibleEditors(), files("NomCarte DMXaddr MasterMode DefaultDmx NbrLines"));
    QVERIFY(!rig.field("DMXaddr.qml", "lineField")->isVisible());
    QCOMPARE(panelWarnings(), QStringList());

    // Back to slave: the other editors return, the line number too; the output stays DMX.
    QMetaObject::invokeMethod(rig.root(), "configUpdate", Q_ARG(QVariant, QStringLiteral(R"({"masterMode":0})")));
    rig.settle();
    // Compared with the list for model 21 in loadsEachModel, PeriodeLed and LineInvert are
    // missing. The output is still DMX at this point, and those two belong to LED output.
    QCOMPARE(rig.visibleEditors(), files("NomCarte DMXaddr MasterMode OutMode CutPixel LedType DefaultDmx LineSizes "
                                         "Col253 Col254 OutLines Map"));
    QVERIFY(rig.field("DMXaddr.qml", "lineField")->isVisible());
}

// A record that cannot be read must leave the panel as it was, whether the dialog refuses it or
// the text is put straight into the root item. The item pointer kept in name is what shows that
// the editors were not rebuilt.
void TestQmlPanel::unparsableRecordKeepsEditors()
{
    Rig rig;
    QVERIFY(rig.load(record4()));
    QQuickItem *name = rig.field("NomCarte.qml", "nomCarteField");
    const QString before = rig.dialog.jsonConfig();
    // The two refusals differ: the first text is cut off and is not JSON at all, while the second
    // is valid JSON but an array, where a record has to be an object.
    QVERIFY(!rig.load(QByteArray(R"({"modele":3,"nomCarte":)")));
    QVERIFY(!rig.load(QByteArray("[1,2]")));
    // Even given to the panel directly, a broken text destroys nothing.
    rig.root()->setProperty("jsonConfig", QStringLiteral("{broken"));
    QMetaObject::invokeMethod(rig.root(), "setConfig");
    rig.settle();
    // Same pointer, hence the same item: the editor was neither destroyed nor created again.
    // Comparing only its text would not tell a rebuilt editor from a kept one.
    QCOMPARE(rig.field("NomCarte.qml", "nomCarteField"), name);
    QCOMPARE(Rig::text(name), QStringLiteral("Tessa"));
    QCOMPARE(rig.prop("modeleValue").toInt(), 4);
    rig.root()->setProperty("jsonConfig", before);
    QCOMPARE(panelWarnings(), QStringList());
}

void TestQmlPanel::changeOfAbsentKeyIgnored()
{
    Rig rig;
    QVERIFY(rig.load(record3()));
    const QString before = rig.dialog.jsonConfig();
    // Two keys that record3 lacks, a text that is not JSON, and JSON that is not an object. The
    // comparison is on the text of the record, so even a rewrite with equal values but another
    // layout would be noticed.
    for (const char *change : {R"({"ipAddr":"10.0.0.1"})", R"({"outLines":[]})", "not json", "[1]"}) {
        QMetaObject::invokeMethod(rig.root(), "configUpdate", Q_ARG(QVariant, QString::fromLatin1(change)));
        QCOMPARE(rig.dialog.jsonConfig(), before);
    }
    QVERIFY(Rig::logged(QStringLiteral("Err conf")));
    // A key the record has is changed in place, the others kept.
    QMetaObject::invokeMethod(rig.root(), "configUpdate", Q_ARG(QVariant, QStringLiteral(R"({"ledType":5})")));
    QCOMPARE(rig.record(), with(record3(), "ledType", 5));
}

// ---------------------------------------------------------------- single-value editors

void TestQmlPanel::addressAndLine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("written"); // DMXaddr after finishing; 0: the field does not accept it, nothing written

    QTest::newRow("address 17 is line 3") << "addressField" << "17" << "17" << "3" << 17;
    QTest::newRow("address 10 is no line") << "addressField" << "10" << "10" << "." << 10;
    QTest::newRow("address 505 is line 64") << "addressField" << "505" << "505" << "64" << 505;
    QTest::newRow("address above 505") << "addressField" << "999" << "505" << "64" << 505;
    QTest::newRow("address 0 refused") << "addressField" << "0" << "0" << "." << 0;
    QTest::newRow("line 64 is address 505") << "lineField" << "64" << "505" << "64" << 505;
    QTest::newRow("line 2 is address 9") << "lineField" << "2" << "9" << "2" << 9;
    QTest::newRow("line above 64") << "lineField" << "70" << "505" << "64" << 505;
    QTest::newRow("line 0 refused") << "lineField" << "0" << "1" << "0" << 0;
}

// Types into one of the two fields and expects the other to follow at once. The record is checked
// only after the field is finished.
void TestQmlPanel::addressAndLine()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, address);
    QFETCH(QString, line);
    QFETCH(int, written);

    Rig rig;
    QVERIFY(rig.load(record4()));
    QQuickItem *addressField = rig.field("DMXaddr.qml", "addressField");
    QQuickItem *lineField = rig.field("DMXaddr.qml", "lineField");
    QCOMPARE(Rig::text(lineField), QStringLiteral("3")); // 17 on loading
    QQuickItem *target = field == QLatin1String("addressField") ? addressField : lineField;
    rig.type(target, typed);
    QCOMPARE(Rig::text(addressField), address);
    QCOMPARE(Rig::text(lineField), line);
    rig.finish(target);
    QCOMPARE(rig.record().value("DMXaddr").toInt(), written ? written : 17);
}

void TestQmlPanel::fieldsClampAndWrite_data()
{
    // Two kinds of limit appear here. A value that is capped changes while it is typed, 45
    // becoming 30 for the period. A refused one stays visible as typed and is never written, such
    // as 15 for the period: a lower bound cannot be forced during typing, because 25 starts with a
    // 2.
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("written"); // JSON of the key's value after finishing; "" when nothing is written

    QTest::newRow("name") << 4 << "NomCarte.qml" << "nomCarteField" << "Salle 2" << "Salle 2" << "nomCarte"
                          << R"("Salle 2")";
    QTest::newRow("line count, model 21: 24 at most") << 21 << "NbrLines.qml" << "nbrLinesField" << "30" << "24"
                                                      << "nbrLines" << "24";
    QTest::newRow("line count, model 4: 128 at most") << 4 << "NbrLines.qml" << "nbrLinesField" << "200" << "128"
                                                      << "nbrLines" << "128";
    QTest::newRow("line count 0 refused") << 4 << "NbrLines.qml" << "nbrLinesField" << "0" << "0" << "nbrLines" << "";
    QTest::newRow("period above 30") << 4 << "PeriodeLed.qml" << "periodeLedField" << "45" << "30" << "periodeLed"
                                     << "30";
    QTest::newRow("period below 20 refused") << 4 << "PeriodeLed.qml" << "periodeLedField" << "15" << "15"
                                             << "periodeLed" << "";
    QTest::newRow("cut line above 65") << 4 << "CutLine.qml" << "cutLineField" << "99" << "65" << "cutLine" << "65";
    QTest::newRow("cut pixel") << 4 << "CutPixel.qml" << "cutPixelField" << "256" << "256" << "cutPixel" << "256";
    QTest::newRow("cut pixel above 512 refused") << 4 << "CutPixel.qml" << "cutPixelField" << "600" << "600"
                                                 << "cutPixel" << "";
    QTest::newRow("colour above 255") << 4 << "Col253.qml" << "col253Green" << "300" << "255" << "col253"
                                      << "[255,255,0,0]";
    QTest::newRow("colour white") << 4 << "Col254.qml" << "col254White" << "77" << "77" << "col254"
                                  << "[0,0,255,77]";
}

// One body for all the text editors: load, type, check the shown text, finish, check the record.
// The last comparison covers the whole record, so an editor that writes a second key fails as
// well.
void TestQmlPanel::fieldsClampAndWrite()
{
    QFETCH(int, model);
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, key);
    QFETCH(QString, written);

    Rig rig;
    QJsonObject record = recordOf(model);
    if (file == QLatin1String("NbrLines.qml") || file == QLatin1String("CutLine.qml"))
        record.insert("masterMode", 1); // shown in master mode
    QVERIFY(rig.load(record));
    // Taken from the panel after loading, not from the record passed in, because loading can
    // change it: a model 21 record in master mode gets its outMode set from 0 to 1.
    const QJsonObject before = rig.record();
    QQuickItem *item = rig.field(file, field);
    QVERIFY2(item && item->isVisible(), qPrintable(field));
    rig.type(item, typed);
    QCOMPARE(Rig::text(item), shown);
    QCOMPARE(rig.record(), before); // typing alone writes nothing
    rig.finish(item);
    if (written.isEmpty()) {
        QCOMPARE(rig.record(), before);
    } else {
        // The JSON parser takes only an array or an object at the top level, so a bare value such
        // as 24 or "Salle 2" is wrapped in brackets and then taken out again as element 0.
        const QJsonValue expected = QJsonDocument::fromJson("[" + written.toUtf8() + "]").array().at(0);
        QCOMPARE(rig.record(), with(before, key, expected));
    }
}

// Covers the editors that are chosen rather than typed: a combo box, a check box and a pair of
// radio-like buttons. Each choice is expected in the record straight away, with no finishing step
// as in the text fields.
void TestQmlPanel::choicesWrite()
{
    Rig rig;
    QVERIFY(rig.load(record3()));
    const QJsonObject before = rig.record();
    QQuickItem *ledType = rig.field("LedType.qml", "ledTypeCombo");
    QCOMPARE(ledType->property("currentText").toString(), QStringLiteral("RGB (UCS2903)"));
    QCOMPARE(ledType->property("count").toInt(), 8);
    rig.view()->setFocus();
    ledType->forceActiveFocus();
    // The stored ledType is the index in the combo. The record starts at 2, so one step down
    // writes 3.
    QTest::keyClick(rig.view(), Qt::Key_Down);
    rig.settle();
    QCOMPARE(rig.record(), with(before, "ledType", 3));

    // Mounting: grouped outputs are written as 2, or 0.
    QQuickItem *montage = rig.field("Montage.qml", "montageBox");
    // The box counts any stored 1 as checked but does not write it back: clicking it off and on
    // again turns the original 1 into a 2.
    QVERIFY(montage->property("checked").toBool()); // 1 on loading
    rig.click(montage);
    QCOMPARE(rig.record().value("montage").toInt(), 0);
    rig.click(montage);
    QCOMPARE(rig.record().value("montage").toInt(), 2);

    // Behaviour without DMX: 1 shows "Play List".
    QQuickItem *play = rig.field("DefaultDmx.qml", "playListButton");
    QQuickItem *cont = rig.field("DefaultDmx.qml", "continueButton");
    QVERIFY(play->property("checked").toBool());
    rig.click(cont);
    QCOMPARE(rig.record().value("defaultDmx").toInt(), 0);
    rig.click(play);
    QCOMPARE(rig.record().value("defaultDmx").toInt(), 1);
    QVERIFY(Rig::logged(QStringLiteral("check Continue :")));
    QCOMPARE(panelWarnings(), QStringList());
}

// Goes from DMX output to LED output and back, checking each time what depends on the mode: the
// number of channel types, the master entry, the hidden editors and the LED maximum.
void TestQmlPanel::outputModeSwitch()
{
    Rig rig;
    QJsonObject record = record21();
    record.insert("outMode", 1);
    QVERIFY(rig.load(record));
    // This pointer is used again after each switch, so the test relies on the patch rows staying
    // in place while their list of types grows and shrinks.
    QQuickItem *typeCombo = Rig::child(rig.field("Map.qml", "mapLine0"), "typeCombo");
    QCOMPARE(typeCombo->property("count").toInt(), 6);
    QCOMPARE(rig.field("MasterMode.qml", "masterModeCombo")->property("count").toInt(), 3);
    // The editors exist in this mode and are merely hidden, so looking them up succeeds and only
    // their visibility is tested.
    QVERIFY(!rig.editor("PeriodeLed.qml")->isVisible());
    QVERIFY(!rig.editor("LineInvert.qml")->isVisible());
    // DMX output: 256 channels over 4 channels per pixel.
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), 64);

    // To LED strips: the DMX-only entries go, the LED period and inversion come back, 250 LEDs at most.
    QQuickItem *out = rig.field("OutMode.qml", "outModeCombo");
    rig.view()->setFocus();
    out->forceActiveFocus();
    QTest::keyClick(rig.view(), Qt::Key_Up);
    rig.settle();
    QCOMPARE(rig.record().value("outMode").toInt(), 0);
    QCOMPARE(typeCombo->property("count").toInt(), 4);
    QCOMPARE(rig.field("MasterMode.qml", "masterModeCombo")->property("count").toInt(), 2);
    QCOMPARE(rig.field("MasterMode.qml", "masterModeCombo")->property("currentText").toString(),
             QStringLiteral("Slave"));
    QVERIFY(rig.editor("PeriodeLed.qml")->isVisible());
    QVERIFY(rig.editor("LineInvert.qml")->isVisible());
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), 250);
    QCOMPARE(Rig::text(rig.field("LineSizes.qml", "totalLabel")), QStringLiteral("Total Leds : 50 max:250"));

    // And back.
    QTest::keyClick(rig.view(), Qt::Key_Down);
    rig.settle();
    QCOMPARE(rig.record().value("outMode").toInt(), 1);
    QCOMPARE(typeCombo->property("count").toInt(), 6);
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), 64);
    QVERIFY(!rig.editor("PeriodeLed.qml")->isVisible());
    QCOMPARE(panelWarnings(), QStringList());
}

// ---------------------------------------------------------------- line sizes and inversion

void TestQmlPanel::lineSizeBudget_data()
{
    // A cell may hold what the other cells leave of the 250 LEDs, and never less than 0. With 100,
    // 100 and 0, the third cell gets 250 - 200 = 50 and the first 250 - 100 = 150. With 200, 100
    // and 0 the third has 250 - 300, hence 0, while the first may still go down to 120, for a
    // total of 220.
    QTest::addColumn<QJsonArray>("sizes");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("total");

    // Model 21 in LED output: 250 LEDs.
    QTest::newRow("third cell gets the 50 still free") << ints({100, 100, 0}) << 2 << "80" << "50"
                                                       << "Total Leds : 250 max:250";
    QTest::newRow("a cell keeps its own LEDs") << ints({100, 100, 0}) << 0 << "300" << "150"
                                               << "Total Leds : 250 max:250";
    QTest::newRow("within the budget") << ints({100, 100, 0}) << 1 << "120" << "120" << "Total Leds : 220 max:250";
    QTest::newRow("over budget from the card: no room") << ints({200, 100, 0}) << 2 << "9" << "0"
                                                        << "Total Leds : 300 max:250";
    QTest::newRow("over budget: lowering is allowed") << ints({200, 100, 0}) << 0 << "120" << "120"
                                                      << "Total Leds : 220 max:250";
    QTest::newRow("emptied cell") << ints({100, 100, 0}) << 1 << "" << "0" << "Total Leds : 100 max:250";
}

void TestQmlPanel::lineSizeBudget()
{
    QFETCH(QJsonArray, sizes);
    QFETCH(int, cell);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, total);

    Rig rig;
    QVERIFY(rig.load(with(record21(), "lineSizes", sizes)));
    QQuickItem *item = rig.field("LineSizes.qml", QStringLiteral("lineSizeCell%1").arg(cell));
    // Typing an empty text would press no key and leave the cell alone. One digit replaces the old
    // content and is then erased, so that the cell really passes through the empty state.
    if (typed.isEmpty()) {
        rig.type(item, QStringLiteral("1"));
        QTest::keyClick(rig.view(), Qt::Key_Backspace);
        rig.settle();
    } else {
        rig.type(item, typed);
    }
    QCOMPARE(Rig::text(item), shown);
    rig.finish(item);
    QList<int> expected = numbers(sizes);
    // The record was loaded with three sizes, but finishing a cell writes all 8, the unnamed lines
    // as 0.
    while (expected.size() < 8)
        expected << 0;
    expected[cell] = shown.toInt();
    QCOMPARE(numbers(rig.record().value("lineSizes")), expected);
    QQuickItem *label = rig.field("LineSizes.qml", "totalLabel");
    QCOMPARE(Rig::text(label), total);
    const int sum = std::accumulate(expected.begin(), expected.end(), 0);
    // The label is red only above the maximum. A total of exactly 250 is still black, which the
    // rows ending at 250 check.
    QCOMPARE(label->property("color").value<QColor>(), sum > 250 ? QColor("#ff0000") : QColor("black"));
    QCOMPARE(rig.prop("nbrLeds").toInt(), sum);
}

// A list shorter than 8 is shown with zeros but stored as it came until a cell is edited. Loading
// alone must not lengthen it; the first finished cell then writes all 8 sizes.
void TestQmlPanel::shortLineSizeList()
{
    Rig rig;
    QVERIFY(rig.load(with(record4(), "lineSizes", ints({10, 20, 30}))));
    QStringList cells;
    for (int i = 0; i < 8; ++i)
        cells << Rig::text(rig.field("LineSizes.qml", QStringLiteral("lineSizeCell%1").arg(i)));
    QCOMPARE(cells, QString("10 20 30 0 0 0 0 0").split(' '));
    QCOMPARE(numbers(rig.record().value("lineSizes")), QList<int>({10, 20, 30}));
    QQuickItem *cell = rig.field("LineSizes.qml", "lineSizeCell1");
    rig.type(cell, QStringLiteral("25"));
    rig.finish(cell);
    QCOMPARE(numbers(rig.record().value("lineSizes")), QList<int>({10, 25, 30, 0, 0, 0, 0, 0}));
}

// Follows the frames sent to the card: one on loading, one on selecting a cell, one on moving the
// slider. Lines count from 0 here, so lineSizeCell1 is the second line.
void TestQmlPanel::lineTests()
{
    Rig rig;
    // The card has to be there before the record is loaded, since loading itself already sends the
    // first line test.
    rig.addCard();
    QVERIFY(rig.load(record4()));
    // Loading selects line 1 and lights it at its size.
    QCOMPARE(rig.card().lastLineTest, lineTestBytes(0, 100, {100, 100}));
    QVERIFY(Rig::logged(QStringLiteral(" Ligne :  0  /  100  tbl :  (100, 100, 0, 0, 0, 0, 0, 0)")));

    // Selecting a cell moves the frame to it and lights that line.
    QQuickItem *cell = rig.field("LineSizes.qml", "lineSizeCell1");
    rig.click(cell);
    // Polls until the frame has arrived, as it need not be in place when the click returns. The
    // expected place is 1 pixel left of the cell, with the parent's offset added to the cell's own
    // x.
    QTRY_COMPARE(rig.field("LineSizes.qml", "lineSizeFrame")->x(), cell->x() + cell->parentItem()->x() - 1);
    QCOMPARE(rig.card().lastLineTest, lineTestBytes(1, 100, {100, 100}));
    QQuickItem *slider = rig.field("LineSizes.qml", "testSlider");
    // The slider ends at the size of the selected line, 100 here, and starts at that end, so the
    // whole line is lit first.
    QCOMPARE(slider->property("to").toInt(), 100);
    QCOMPARE(slider->property("value").toInt(), 100);

    // The slider lights a shorter length and changes no cell.
    const QString before = rig.dialog.jsonConfig();
    // Clicks at 5 percent of the slider's width. The exact value depends on the handle's size, so
    // the test demands only less than 50 and then takes the value the slider reports to build the
    // expected frame.
    const QPointF left = slider->mapToScene(QPointF(slider->width() * 0.05, slider->height() / 2));
    QTest::mouseClick(rig.view(), Qt::LeftButton, Qt::NoModifier, left.toPoint());
    rig.settle();
    const int length = slider->property("value").toInt();
    QVERIFY2(length < 50, qPrintable(QString::number(length)));
    QCOMPARE(rig.card().lastLineTest, lineTestBytes(1, length, {100, 100}));
    QCOMPARE(Rig::text(cell), QStringLiteral("100"));
    QCOMPARE(rig.dialog.jsonConfig(), before);
    QVERIFY(Rig::logged(QStringLiteral("Slider ")));
}

// Checks that showing the boxes leaves the text of the record alone, that one click changes one
// entry, and that a list of two entries reads as eight boxes.
void TestQmlPanel::lineInvert()
{
    Rig rig;
    QJsonObject record = record3();
    record.insert("lineInvert", ints({1, 0, 0, 0, 0, 0, 0, 0}));
    // Kept as text so that the comparison after loading is on the characters: any rewrite of the
    // record while the boxes are being built would have to reproduce it exactly to go unnoticed.
    const QByteArray text = compact(record);
    QVERIFY(rig.load(text));
    // Building the boxes writes nothing.
    QCOMPARE(rig.dialog.jsonConfig().toUtf8(), text);
    QStringList checked;
    // The eight states are gathered in one string, so a failure shows them all at once instead of
    // only the first wrong box.
    for (int i = 0; i < 8; ++i)
        checked << (rig.field("LineInvert.qml", QStringLiteral("invertBox%1").arg(i))->property("checked").toBool()
                        ? "1" : "0");
    QCOMPARE(checked.join(""), QStringLiteral("10000000"));
    rig.click(rig.field("LineInvert.qml", "invertBox2"));
    QCOMPARE(numbers(rig.record().value("lineInvert")), QList<int>({1, 0, 1, 0, 0, 0, 0, 0}));
    QCOMPARE(rig.record(), with(record, "lineInvert", ints({1, 0, 1, 0, 0, 0, 0, 0})));

    // A short list: the lines it does not name are not inverted.
    QVERIFY(rig.load(with(record3(), "lineInvert", ints({0, 1}))));
    checked.clear();
    for (int i = 0; i < 8; ++i)
        checked << (rig.field("LineInvert.qml", QStringLiteral("invertBox%1").arg(i))->property("checked").toBool()
                        ? "1" : "0");
    QCOMPARE(checked.join(""), QStringLiteral("01000000"));
}

// ---------------------------------------------------------------- outputs

void TestQmlPanel::ledsOnOffStaysWithinItsLine()
{
    Rig rig;
    QJsonObject record = record21();
    record.insert("outLines", QJsonDocument::fromJson(R"([{"ledsOnOff":[0,0]}])").array());
    QVERIFY(rig.load(with(record, "lineSizes", ints({20, 30}))));
    QQuickItem *bloc = Rig::child(rig.field("OutLines.qml", "outLine0"), "bloc0");
    QQuickItem *on = Rig::child(bloc, "onField");
    QQuickItem *off = Rig::child(bloc, "offField");
    rig.type(on, QStringLiteral("15"));
    rig.finish(on);
    rig.type(off, QStringLiteral("10"));
    QCOMPARE(Rig::text(off), QStringLiteral("5"));
    rig.finish(off);
    // With a single output in the record there is only one item of this name to find. Tests with
    // several outputs search inside the row instead.
    QQuickItem *onOff = rig.field("OutLines.qml", "ledsOnOff");
    QCOMPARE(onOff->property("totalsText").toString(), QStringLiteral("15+5=20"));
    const QJsonArray outLines = rig.record().value("outLines").toArray();
    QCOMPARE(numbers(outLines.at(0).toObject().value("ledsOnOff")), QList<int>({15, 5}));
    QVERIFY(Rig::logged(QStringLiteral("Conf ligne Out: ")));
    QCOMPARE(panelWarnings(), QStringList());
}

// Adds and deletes blocks on two outputs. An added block goes right after the one whose button was
// pressed, and the blocks are numbered by position, so bloc1 means another block after each
// change.
void TestQmlPanel::ledsOnOffBlocks()
{
    Rig rig;
    QJsonObject record = record21();
    // Output 1 on a line of 20 LEDs: a first block above it is cut; output 2 on 30.
    record.insert("outLines", QJsonDocument::fromJson(R"([{"ledsOnOff":[25,0]},{"ledsOnOff":[10,2,5,3]}])").array());
    QVERIFY(rig.load(with(record, "lineSizes", ints({20, 30}))));
    QQuickItem *row0 = rig.field("OutLines.qml", "outLine0");
    QQuickItem *row1 = rig.field("OutLines.qml", "outLine1");
    QCOMPARE(Rig::text(Rig::child(Rig::child(row0, "bloc0"), "onField")), QStringLiteral("20"));
    // The text adds up all blocks as lit + dark = total: 10 + 5 lit and 2 + 3 dark make 15+5=20,
    // which leaves 10 of the 30 LEDs free.
    QCOMPARE(Rig::child(row1, "ledsOnOff")->property("totalsText").toString(), QStringLiteral("15+5=20"));
    // Loading writes the list once, as the rows hold it.
    QCOMPARE(rig.record().value("outLines"), record.value("outLines"));

    // Adding after the first block of output 2: the new block takes the 10 LEDs still free.
    rig.click(Rig::child(Rig::child(row1, "bloc0"), "addButton"));
    // The new pair 10, 0 stands between 10, 2 and 5, 3. It takes all the free LEDs as lit ones,
    // hence 25+5=30 for the full line.
    QCOMPARE(numbers(rig.record().value("outLines").toArray().at(1).toObject().value("ledsOnOff")),
             QList<int>({10, 2, 10, 0, 5, 3}));
    QCOMPARE(Rig::child(row1, "ledsOnOff")->property("totalsText").toString(), QStringLiteral("25+5=30"));
    // Deleting the middle block.
    rig.click(Rig::child(Rig::child(row1, "bloc1"), "deleteButton"));
    QCOMPARE(numbers(rig.record().value("outLines").toArray().at(1).toObject().value("ledsOnOff")),
             QList<int>({10, 2, 5, 3}));
    QVERIFY(Rig::logged(QStringLiteral("deleted ")));
    // The last block stays.
    rig.click(Rig::child(Rig::child(row0, "bloc0"), "deleteButton"));
    QVERIFY(Rig::child(row0, "bloc0"));
    QCOMPARE(panelWarnings(), QStringList());
}

// The rows of model 30 have a field for the source lines and an inversion box of their own. Each
// edit must change its own part of the output and leave the others, ledsOnOff included, as they
// were.
void TestQmlPanel::computerOutputRows()
{
    Rig rig;
    QVERIFY(rig.load(record30()));
    QQuickItem *row0 = rig.field("OutLines.qml", "outLine0");
    QQuickItem *row1 = rig.field("OutLines.qml", "outLine1");
    QQuickItem *lines = Rig::child(row0, "qzrLinesField");
    QVERIFY(lines);
    QCOMPARE(Rig::text(lines), QStringLiteral("1,2"));
    QVERIFY(!Rig::child(row0, "invertBox")->property("checked").toBool());
    QVERIFY(Rig::child(row1, "invertBox")->property("checked").toBool());

    rig.type(lines, QStringLiteral("4,5,6"));
    rig.finish(lines);
    QJsonObject first = rig.record().value("outLines").toArray().at(0).toObject();
    QCOMPARE(numbers(first.value("qzrLines")), QList<int>({4, 5, 6}));
    // A list that does not read as numbers stores nothing.
    rig.type(lines, QStringLiteral("7,,8"));
    rig.finish(lines);
    first = rig.record().value("outLines").toArray().at(0).toObject();
    QCOMPARE(numbers(first.value("qzrLines")), QList<int>({4, 5, 6}));

    rig.click(Rig::child(row0, "invertBox"));
    first = rig.record().value("outLines").toArray().at(0).toObject();
    QCOMPARE(first.value("invert").toInt(), 1);
    QCOMPARE(numbers(first.value("ledsOnOff")), QList<int>({100, 0}));
    QCOMPARE(rig.record().value("ipAddr").toString(), QStringLiteral("192.168.1.30"));
    QCOMPARE(panelWarnings(), QStringList());
}

// A damaged file with absurd lists loads in bounded time: at most 128 outputs and 256 blocks per output.
void TestQmlPanel::damagedListsAreBounded()
{
    Rig rig;
    QJsonArray outLines;
    QJsonArray manyPairs;
    // 2000 numbers make 1000 blocks for the first output, and with the 999 outputs added below
    // there are 1000 outputs, both far above what the panel builds.
    for (int i = 0; i < 2000; ++i)
        manyPairs.append(0);
    outLines.append(QJsonObject{{"ledsOnOff", manyPairs}});
    for (int i = 1; i < 1000; ++i)
        outLines.append(QJsonObject{{"ledsOnOff", ints({1, 1})}});
    QVERIFY(rig.load(with(record21(), "outLines", outLines)));
    const QJsonArray shown = rig.record().value("outLines").toArray();
    // The outputs above the limit are dropped from the record too, not just from the display. Rows
    // and blocks count from 0, so outLine127 and bloc255 are the last ones to exist.
    QCOMPARE(shown.size(), 128);
    QVERIFY(rig.field("OutLines.qml", "outLine127"));
    QVERIFY(!rig.field("OutLines.qml", "outLine128"));
    QQuickItem *first = rig.field("OutLines.qml", "outLine0");
    QVERIFY(Rig::child(first, "bloc255"));
    QVERIFY(!Rig::child(first, "bloc256"));
}

// ---------------------------------------------------------------- patch

void TestQmlPanel::patchLineLimit_data()
{
    // Each row starts with 4 channels and presses an add button once, so a lines value of 4 means
    // that the addition is refused and 5 that it is accepted.
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("outMode"); // -1: the record has none
    QTest::addColumn<int>("lines");    // after the add
    QTest::addColumn<int>("ledMax");

    // Model 21 in LED output: 4 channels at most, the maximum stays 250.
    QTest::newRow("LED output") << 21 << 0 << 4 << 250;
    // Model 4 outputs DMX: a fifth channel, (512 / 5) x 2 LEDs.
    QTest::newRow("model 4") << 4 << -1 << 5 << 204;
    // Model 21 in DMX output: 256 channels over 5.
    QTest::newRow("model 21, DMX output") << 21 << 1 << 5 << 51;
}

// Presses the add button of the second channel and follows the result through the record, the
// bytes per pixel and the LED maximum, which must all agree.
void TestQmlPanel::patchLineLimit()
{
    QFETCH(int, model);
    QFETCH(int, outMode);
    QFETCH(int, lines);
    QFETCH(int, ledMax);

    Rig rig;
    QJsonObject record = recordOf(model);
    // Gives every row the same four channels, as record4 has only three of its own and could
    // otherwise take one more without reaching the limit.
    record.insert("map", QJsonDocument::fromJson(R"([{"type":0,"val":"0","desc":"R"},{"type":1,"val":"0","desc":"G"},)"
                                                 R"({"type":2,"val":"0","desc":"B"},{"type":3,"val":"0","desc":"W"}])")
                             .array());
    // With -1 the key stays out of the record, as in model 4, which has no output choice.
    if (outMode >= 0)
        record.insert("outMode", outMode);
    QVERIFY(rig.load(record));
    QCOMPARE(rig.prop("bytesPerPixel").toInt(), 4);
    rig.click(Rig::child(rig.field("Map.qml", "mapLine1"), "addButton"));
    const QJsonArray map = rig.record().value("map").toArray();
    QCOMPARE(map.size(), lines);
    QCOMPARE(rig.prop("bytesPerPixel").toInt(), lines);
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), ledMax);
    if (lines == 4) {
        QVERIFY(Rig::logged(QStringLiteral("Mode Leds : Pas plus de 4")));
        // A refused addition leaves the channels exactly as they were, not only their number.
        QCOMPARE(map, record.value("map").toArray());
    } else {
        // The new channel comes after the one whose button was pressed.
        QCOMPARE(map.at(2).toObject().value("desc").toString(), QStringLiteral("..."));
        QCOMPARE(map.at(2).toObject().value("type").toInt(), 0);
        QCOMPARE(map.at(3).toObject().value("desc").toString(), QStringLiteral("B"));
        QCOMPARE(Rig::text(Rig::child(rig.field("Map.qml", "mapLine4"), "descField")), QStringLiteral("W"));
    }
    QCOMPARE(panelWarnings(), QStringList());
}

// Deletes from the top until one channel is left. The maximum grows as pixels need fewer channels:
// (512 / 2) x 2 = 512 with two, (512 / 1) x 2 = 1024 with one.
void TestQmlPanel::patchDelete()
{
    Rig rig;
    QVERIFY(rig.load(record4()));
    rig.click(Rig::child(rig.field("Map.qml", "mapLine0"), "deleteButton"));
    QJsonArray map = rig.record().value("map").toArray();
    QCOMPARE(map.size(), 2);
    QCOMPARE(map.at(0).toObject().value("desc").toString(), QStringLiteral("G"));
    QCOMPARE(rig.prop("bytesPerPixel").toInt(), 2);
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), 512);
    // The row is looked up again before each click, because the remaining channels move up:
    // mapLine0 is now G, and B once G is gone.
    rig.click(Rig::child(rig.field("Map.qml", "mapLine0"), "deleteButton"));
    // The last channel stays.
    rig.click(Rig::child(rig.field("Map.qml", "mapLine0"), "deleteButton"));
    map = rig.record().value("map").toArray();
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.at(0).toObject().value("desc").toString(), QStringLiteral("B"));
    QCOMPARE(rig.prop("nbrLedsMax").toInt(), 1024);
}

void TestQmlPanel::patchFormula_data()
{
    // The test values are m = 2 and l = 3, so 3*m+15 gives 21 and (l+1)*m gives 8. A plain number
    // is capped while it is typed, at 512 for type 4 and at 255 for type 5. The field drops the
    // division sign, which turns 6/2 into 62.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("log");

    QTest::newRow("formula") << 4 << "3*m+15" << "3*m+15" << true << "Eval OK : 21";
    QTest::newRow("unfinished formula") << 4 << "3*m+" << "3*m+" << false << "Eval error : ";
    QTest::newRow("division is not offered") << 4 << "6/2" << "62" << true << "Eval OK : 62";
    QTest::newRow("with l") << 4 << "(l+1)*m" << "(l+1)*m" << true << "Eval OK : 8";
    QTest::newRow("channel above 512") << 4 << "600" << "512" << true << "Eval OK : 512";
    QTest::newRow("fixed value above 255") << 5 << "300" << "255" << true << "Eval OK : 255";
    QTest::newRow("emptied") << 5 << "" << "0" << true << "Eval OK : 0";
}

// Types a formula, finishes the field and expects either a stored value with a plain white border,
// or a thick red border with the record unchanged.
void TestQmlPanel::patchFormula()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, ok);
    QFETCH(QString, log);

    Rig rig;
    QJsonObject record = record4();
    // The starting value 7 occurs in no row, so finding it afterwards proves that a faulty formula
    // was not stored.
    record.insert("map", QJsonDocument::fromJson(QStringLiteral(R"([{"type":%1,"val":"7","desc":"in"}])")
                                                     .arg(type).toUtf8()).array());
    QVERIFY(rig.load(record));
    QQuickItem *param = Rig::child(rig.field("Map.qml", "mapLine0"), "paramField");
    QVERIFY(!param->property("readOnly").toBool());
    if (typed.isEmpty()) {
        rig.type(param, QStringLiteral("1"));
        QTest::keyClick(rig.view(), Qt::Key_Backspace);
        rig.settle();
    } else {
        rig.type(param, typed);
    }
    QCOMPARE(Rig::text(param), shown);
    rig.finish(param);
    QVERIFY2(Rig::logged(log), qPrintable(debugLines().join('\n')));
    const QJsonObject element = rig.record().value("map").toArray().at(0).toObject();
    if (ok) {
        QCOMPARE(param->property("borderColor").value<QColor>(), QColor("white"));
        QCOMPARE(param->property("borderWidth").toInt(), 1);
        // What is stored is the text of the formula, not its result, and it stays a string even
        // for a plain number.
        QCOMPARE(element.value("val").toString(), shown);
        QCOMPARE(element.value("type").toInt(), type);
        QCOMPARE(element.value("desc").toString(), QStringLiteral("in"));
    } else {
        QCOMPARE(param->property("borderColor").value<QColor>(), QColor("#ff0000"));
        QCOMPARE(param->property("borderWidth").toInt(), 2);
        QCOMPARE(element.value("val").toString(), QStringLiteral("7"));
    }
}

void TestQmlPanel::formulaEvaluator_data()
{
    // Unlike the panel's field, the evaluator takes divisions and spaces. It is called with m = 2
    // and l = 3, so -(m+l)*2 is -(2 + 3) x 2 = -10, and m-2 makes a divisor of 0.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("value");

    // The errors go through the table as int, which Qt Test can store, compare and print without
    // knowing the enum.
    const int ok = int(formula::Error::None);
    QTest::newRow("3*m+15") << "3*m+15" << ok << qint64(21);
    QTest::newRow("m*l") << "m*l" << ok << qint64(6);
    QTest::newRow("precedence") << "1+2*3-4" << ok << qint64(3);
    QTest::newRow("parentheses and unary minus") << "-(m+l)*2" << ok << qint64(-10);
    QTest::newRow("double minus") << "--3" << ok << qint64(3);
    QTest::newRow("spaces") << " 2 * ( 3 + 4 ) " << ok << qint64(14);
    QTest::newRow("integer division") << "10/3" << ok << qint64(3);
    // Reaches the lowest 32 bit value by a subtraction that still fits. The rows for negation and
    // quotient start from the same value: both would give 2147483648, one more than the largest 32
    // bit number.
    QTest::newRow("smallest") << "-2147483647-1" << ok << qint64(INT32_MIN);
    QTest::newRow("nested within the limit") << "((((((((((m))))))))))" << ok << qint64(2);
    QTest::newRow("division by zero") << "7/(m-2)" << int(formula::Error::DivisionByZero) << qint64(0);
    QTest::newRow("sum overflows") << "2147483647+1" << int(formula::Error::Overflow) << qint64(0);
    QTest::newRow("number overflows") << "99999999999999999999" << int(formula::Error::Overflow) << qint64(0);
    QTest::newRow("product overflows") << "65536*65536" << int(formula::Error::Overflow) << qint64(0);
    QTest::newRow("negation overflows") << "-(-2147483647-1)" << int(formula::Error::Overflow) << qint64(0);
    QTest::newRow("quotient overflows") << "(-2147483647-1)/-1" << int(formula::Error::Overflow) << qint64(0);
    QTest::newRow("unfinished") << "3*m+" << int(formula::Error::Syntax) << qint64(0);
    QTest::newRow("implicit product") << "3m" << int(formula::Error::Syntax) << qint64(0);
    QTest::newRow("unknown name") << "x+1" << int(formula::Error::Syntax) << qint64(0);
    QTest::newRow("unbalanced") << "(1+2" << int(formula::Error::Syntax) << qint64(0);
    QTest::newRow("extra parenthesis") << "1+2)" << int(formula::Error::Syntax) << qint64(0);
    // U+0663 is the Arabic-Indic digit three, which Unicode also classes as a decimal digit. A
    // check by QChar::isDigit would let it through; the formula language accepts only 0 to 9.
    QTest::newRow("other digits") << QString::fromUtf8("\u0663+1") << int(formula::Error::Syntax) << qint64(0);
    QTest::newRow("empty") << "" << int(formula::Error::Empty) << qint64(0);
    QTest::newRow("blank") << "   " << int(formula::Error::Empty) << qint64(0);
    // 20 nested parentheses are refused, where the row with 10 passes. The row with 40 signs shows
    // that a chain of minus signs counts as nesting too, although --3 is allowed.
    QTest::newRow("too deep") << QString(20, '(') + "1" + QString(20, ')') << int(formula::Error::TooDeep)
                              << qint64(0);
    QTest::newRow("signs too deep") << QString(40, '-') + "1" << int(formula::Error::TooDeep) << qint64(0);
    // Flat and correct in syntax, so only its length of 40 x 2 + 1 = 81 characters can make it
    // fail.
    QTest::newRow("too long") << QString("1+").repeated(40) + "1" << int(formula::Error::TooLong) << qint64(0);
}

// Calls the evaluator directly, with the same two values that the panel's formula test uses. On a
// failure the value column is not looked at, but the error must have a text to show.
void TestQmlPanel::formulaEvaluator()
{
    QFETCH(QString, text);
    QFETCH(int, error);
    QFETCH(qint64, value);
    const formula::Result r = formula::evaluate(text, 2, 3);
    QCOMPARE(int(r.error), error);
    QCOMPARE(r.ok, error == int(formula::Error::None));
    if (r.ok)
        QCOMPARE(r.value, value);
    else
        QVERIFY(!formula::errorText(r.error).isEmpty());
}

// ---------------------------------------------------------------- look

void TestQmlPanel::screenshots_data()
{
    QTest::addColumn<int>("model");
    QTest::newRow("3") << 3;
    QTest::newRow("4") << 4;
    QTest::newRow("21") << 21;
    QTest::newRow("30") << 30;
}

// The panel as the dialog shows it. The pictures go to $GLINTROW_PANEL_SHOTS when set, for looking at them.
void TestQmlPanel::screenshots()
{
    QFETCH(int, model);
    Rig rig(1300);
    QVERIFY(rig.load(recordOf(model)));
    QTest::qWait(300); // the combo boxes' chevrons are canvases, painted over the next frames
    const QImage shot = rig.dialog.grab().toImage();
    // The grabbed picture is measured in device pixels and the dialog in logical ones, so this
    // equality holds only at a scale factor of 1.
    QCOMPARE(shot.size(), rig.dialog.size());
    // The panel is drawn: its gradient, not an empty view.
    const QPoint inside = rig.view()->mapTo(&rig.dialog, QPoint(rig.view()->width() / 2, 6));
    const QColor top = shot.pixelColor(inside);
    // Red must lie within 165 to 187 and blue within 153 to 175; green is not compared. The margin
    // allows for the gradient's change over the first few pixels.
    QVERIFY2(qAbs(top.red() - 0xb0) < 12 && qAbs(top.blue() - 0xa4) < 12, qPrintable(top.name()));
    const QString dir = qEnvironmentVariable("GLINTROW_PANEL_SHOTS");
    // Without the variable the test writes no file. With it, missing folders are created and a
    // picture that cannot be saved fails the test.
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("panel-model%1.png").arg(model))));
    }
    QCOMPARE(panelWarnings(), QStringList());
}

// Supplies main(), which creates the application object before running the class. The .moc include
// below is needed because a class with Q_OBJECT is declared in a source file, not in a header;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(TestQmlPanel)
#include "tst_qmlpanel.moc"
