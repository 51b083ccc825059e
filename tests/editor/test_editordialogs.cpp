// The editor's secondary windows on their own: the modulation dialog, the documentation window, the memory
// table's drag handling and the library object.
#include "graphicdialog.h"
#include "helpdialog.h"
#include "kaltotablewidget.h"
#include "librairies.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// Global because a Qt message handler is a plain function and cannot carry an object to write
// into. dragMoveLogsEachRowOnce clears it before use.
QStringList g_messages;

// While installed it takes the place of the normal output, so messages are only stored and not
// printed. The message type is dropped.
void collectMessages(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// Searches all descendants by object name and type, so a widget of another class under the same
// name also counts as missing. A miss ends the whole program through qFatal, since a null pointer
// would crash the caller anyway. The widget stays owned by its parent.
template<class T> T *find(QWidget *w, const char *name)
{
    T *found = w->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("missing widget %s", name);
    return found;
}

} // namespace

// Each test builds its own widgets, but some state belongs to the whole process: installed
// translators, the message handler, the drag target kept by the application and the row returned
// by kaltoTableWidget::lastDragRow(). A test that changes one of the first three must put it back
// before it ends, or later tests see other texts or lose their messages.
class TestEditorDialogs : public QObject
{
    Q_OBJECT

private slots:
    void channel9_data();
    void channel9();
    void channel14_data();
    void channel14();
    void sendOrder_data();
    void sendOrder();
    void foldAndUnfold();
    void modulationDialogInEnglish();
    void documentationPage();
    void tableSetUp();
    void dragEnter_data();
    void dragEnter();
    void dragMoveLogsEachRowOnce();
    void libraryLoadResults();
    void shippedExampleLibrary();
};

void TestEditorDialogs::channel9_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<int>("expected");

    // The value is channel * 10 + type index * 2 + opening index. Sinus is type 2 and Rideau is
    // opening 1, so channel 3 gives 30 + 4 + 1 = 35. Aléatoire is type 3 and Traversant is opening
    // 0, so channel 8 gives 80 + 6 + 0 = 86.
    QTest::newRow("3 Sinus Rideau") << 3 << "Sinus" << "Rideau" << 35;
    QTest::newRow("8 Aléatoire Traversant") << 8 << "Aléatoire" << "Traversant" << 86;
    QTest::newRow("1 Carré Traversant") << 1 << "Carré" << "Traversant" << 10;
    QTest::newRow("2 Triangle Rideau") << 2 << "Triangle" << "Rideau" << 23;
    QTest::newRow("8 Aléatoire Rideau") << 8 << "Aléatoire" << "Rideau" << 87;
}

void TestEditorDialogs::channel9()
{
    QFETCH(int, channel);
    QFETCH(QString, type);
    QFETCH(QString, opening);
    QFETCH(int, expected);
    graphicDialog dialog;
    auto *types = find<QComboBox>(&dialog, "typeComboBox");
    auto *openings = find<QComboBox>(&dialog, "OuvertureComboBox");
    QCOMPARE(types->count(), 4);
    QCOMPARE(openings->count(), 2);
    // The field starts empty although the controls already show a choice; sendOrder relies on this
    // for its row of zeros.
    QVERIFY(find<QLineEdit>(&dialog, "c9LineEdit")->text().isEmpty());
    // The value follows changes only; the channel changes last, so every row ends with a real change.
    types->setCurrentIndex(types->findText(type));
    openings->setCurrentIndex(openings->findText(opening));
    // This gives another channel that is still within 1 to 8: 3 becomes 4 and 8 becomes 1. Without
    // the detour, the row for channel 1 could set a value the box already has, and a spin box
    // signals nothing then.
    find<QSpinBox>(&dialog, "DecCanalSpinBox")->setValue(channel % 8 + 1);
    find<QSpinBox>(&dialog, "DecCanalSpinBox")->setValue(channel);
    QCOMPARE(find<QLineEdit>(&dialog, "c9LineEdit")->text(), QString::number(expected));
    QVERIFY(find<QLineEdit>(&dialog, "c9LineEdit")->isReadOnly());
    // The static function takes list indexes and must agree with what the dialog showed for the
    // same choice.
    QCOMPARE(graphicDialog::channel9Value(channel, types->findText(type), openings->findText(opening)), expected);
}

void TestEditorDialogs::channel14_data()
{
    QTest::addColumn<bool>("direction1");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("expected");

    // Direction 1 gives the slider's value and direction 2 gives 255 minus it: 0 becomes 255 and
    // 127 becomes 128. The two directions together cover 0 to 255 with a slider that ends at 127.
    QTest::newRow("sens 2 at 0") << false << 0 << 255;
    QTest::newRow("sens 1 at 127") << true << 127 << 127;
    QTest::newRow("sens 2 at 127") << false << 127 << 128;
    QTest::newRow("sens 1 at 1") << true << 1 << 1;
}

void TestEditorDialogs::channel14()
{
    QFETCH(bool, direction1);
    QFETCH(int, slider);
    QFETCH(int, expected);
    graphicDialog dialog;
    auto *sens1 = find<QRadioButton>(&dialog, "C14RadioButton1");
    auto *sens2 = find<QRadioButton>(&dialog, "C14RadioButton2");
    // The first direction is the starting choice, so in its rows the radio button does not change
    // and the slider alone must update the value.
    QVERIFY(sens1->isChecked());
    auto *bar = find<QSlider>(&dialog, "C14HorizontalSlider");
    QCOMPARE(bar->maximum(), 127);
    // Whichever changes last must bring the value up to date.
    bar->setValue(slider == 64 ? 65 : 64);
    (direction1 ? sens1 : sens2)->setChecked(true);
    // The slider was moved to 64 first, so even 0 is a real change here and gives a signal.
    bar->setValue(slider);
    QCOMPARE(find<QLineEdit>(&dialog, "c14LineEdit")->text(), QString::number(expected));
    // The direction now goes over to the other side and back while the slider stays. At slider 0
    // in direction 2 the value goes from 255 to 0 and must return to 255.
    sens1->setChecked(!direction1);
    sens2->setChecked(direction1);
    sens1->setChecked(direction1);
    sens2->setChecked(!direction1);
    QCOMPARE(find<QLineEdit>(&dialog, "c14LineEdit")->text(), QString::number(expected));
}

void TestEditorDialogs::sendOrder_data()
{
    QTest::addColumn<bool>("touched");
    QTest::addColumn<QString>("sent");

    // The numbers sent are one below the channel names: 8 is channel 9, 9 is channel 10 and 13 is
    // channel 14. Channel 9 is first set to 0 and gets its value last. That value is 3 * 10 + 2 *
    // 2 + 1 = 35, and channel 14 in direction 2 gets 255 - 5 = 250.
    QTest::newRow("after choices") << true << "8=0;9=200;13=250;8=35";
    // Controls nobody moved leave their value fields empty, and these are sent as 0, not as the
    // value of the choice on display.
    QTest::newRow("untouched dialog sends zeros") << false << "8=0;9=0;13=0;8=0";
}

void TestEditorDialogs::sendOrder()
{
    QFETCH(bool, touched);
    QFETCH(QString, sent);
    graphicDialog dialog;
    // The spy is connected before the first control changes, so the check for no signals covers
    // all of them.
    QSignalSpy spy(&dialog, &graphicDialog::sendPotar);
    if (touched) {
        find<QSpinBox>(&dialog, "DecCanalSpinBox")->setValue(3);
        find<QComboBox>(&dialog, "typeComboBox")->setCurrentIndex(2);
        find<QComboBox>(&dialog, "OuvertureComboBox")->setCurrentIndex(1);
        find<QSlider>(&dialog, "C10HorizontalSlider")->setValue(200);
        find<QRadioButton>(&dialog, "C14RadioButton2")->setChecked(true);
        find<QSlider>(&dialog, "C14HorizontalSlider")->setValue(5);
    }
    // Changing the controls sends nothing.
    QCOMPARE(spy.size(), 0);

    // The expected message must really arrive: Qt Test fails the test if it is never logged.
    QTest::ignoreMessage(QtDebugMsg, "emit :");
    find<QPushButton>(&dialog, "pushButton")->click();
    // The click sends only the first 0 for channel 9 and starts the timer; the other three signals
    // come when the timer fires.
    QCOMPARE(spy.size(), 1);
    QVERIFY(dialog.sendTimer()->isActive());
    QCOMPARE(dialog.sendTimer()->interval(), 300);
    // Called directly, so the test does not wait 300 ms. It must stop the timer itself, or the
    // last three values would be sent again and again.
    dialog.timerfunc();
    QVERIFY(!dialog.sendTimer()->isActive());

    QStringList got;
    for (const QList<QVariant> &call : qAsConst(spy))
        got << call.at(0).toString() + '=' + call.at(1).toString();
    QCOMPARE(got.join(';'), sent);
}

void TestEditorDialogs::foldAndUnfold()
{
    graphicDialog dialog;
    dialog.show();
    // The box heights compared below come from the layout, so the dialog has to be on screen
    // before the first one is read.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (const char *name : {"C9GroupBox", "c14GroupBox"}) {
        auto *box = find<QGroupBox>(&dialog, name);
        QVERIFY(box->isCheckable());
        QVERIFY(box->isChecked());
        const int height = box->height();
        box->setChecked(false);
        // Equal minimum and maximum heights pin the folded box at 20 pixels, whatever room the
        // layout has.
        QCOMPARE(box->minimumHeight(), 20);
        QCOMPARE(box->maximumHeight(), 20);
        box->setChecked(true);
        QCOMPARE(box->maximumHeight(), 1000);
        // The old height comes back as the minimum, so the layout cannot leave the box squeezed
        // after it unfolds.
        QCOMPARE(box->minimumHeight(), height);
        // The height remembered at the first toggle stays.
        box->setChecked(false);
        box->setChecked(true);
        QCOMPARE(box->minimumHeight(), height);
    }
    // This box can be toggled too, but it does not fold: its size must be the same afterwards.
    auto *c10 = find<QGroupBox>(&dialog, "C10groupBox");
    const QSize before = c10->size();
    c10->setChecked(false);
    c10->setChecked(true);
    QCOMPARE(c10->size(), before);
}

void TestEditorDialogs::modulationDialogInEnglish()
{
    graphicDialog dialog;
    auto *types = find<QComboBox>(&dialog, "typeComboBox");
    // With channel 1 and the first opening, type 2 makes the channel 9 value 10 + 4 + 0 = 14,
    // which is checked again after the language change.
    types->setCurrentIndex(2);
    QCOMPARE(types->itemText(0), QStringLiteral("Carré"));
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/text/Dmx2Kalto_en")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    // QApplication posts the language change to its windows instead of delivering it at once.
    // Without this call the old texts would still be there.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(types->itemText(0), QStringLiteral("Square"));
    QCOMPARE(types->itemText(2), QStringLiteral("Sine"));
    QCOMPARE(types->itemText(3), QStringLiteral("Random"));
    QCOMPARE(find<QPushButton>(&dialog, "pushButton")->text(), QStringLiteral("Restart"));
    QCOMPARE(find<QGroupBox>(&dialog, "C9GroupBox")->title(), QStringLiteral("Channel 9:"));
    // New item texts must not reset the selection; a list that is cleared and refilled would lose
    // index 2 and change the value 14.
    QCOMPARE(types->currentIndex(), 2);
    QCOMPARE(find<QLineEdit>(&dialog, "c9LineEdit")->text(), QStringLiteral("14"));
    // Later tests compare French texts, so the translator has to go, and its removal is posted to
    // the windows in the same way.
    QCoreApplication::removeTranslator(&english);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(types->itemText(0), QStringLiteral("Carré"));
    QCOMPARE(find<QPushButton>(&dialog, "pushButton")->text(), QStringLiteral("Re-Lancer"));
}

void TestEditorDialogs::documentationPage()
{
    helpDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("helpDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Documentation"));
    auto *browser = find<QTextBrowser>(&dialog, "textBrowser");
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/text/doc.html")));
    QCOMPARE(browser->documentTitle(), QStringLiteral("Documentation Dmx2Kalto"));
    // The anchors exist only in the HTML form and the headings are easier to find in the plain
    // text, so both are taken from the French page before anything else is loaded.
    const QString html = browser->toHtml();
    const QString text = browser->toPlainText();
    QVERIFY(text.contains(QStringLiteral("DEFINITION DES FONCTIONS")));
    for (int channel = 1; channel <= 8; ++channel)
        QVERIFY2(text.contains(QStringLiteral("Canal %1").arg(channel)), qPrintable(QString::number(channel)));
    for (const char *anchor : {"chenillards", "empilements"})
        QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(QLatin1String(anchor))), anchor);

    // A link is logged and followed inside the page.
    QTest::ignoreMessage(QtDebugMsg, "lien #chenillards");
    // Emitting the browser's own signal stands in for a mouse click on the link, so no position on
    // the page is needed.
    emit browser->anchorClicked(QUrl(QStringLiteral("#chenillards")));

    // The English page while English is in use, the French one back after.
    dialog.setEnglish(true);
    // setEnglish alone must load the other page: no translator is installed in this test.
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/text/doc_en.html")));
    QCOMPARE(browser->documentTitle(), QStringLiteral("Documentation Dmx2Kalto"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("FUNCTION DEFINITIONS")));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("Channel 8")));
    dialog.setEnglish(false);
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/text/doc.html")));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("DEFINITION DES FONCTIONS")));
}

void TestEditorDialogs::tableSetUp()
{
    kaltoTableWidget table;
    QCOMPARE(table.rowCount(), 0);
    QCOMPARE(table.columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << table.horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"Nom", "Tps", "Dmx", "..."}));
    {
        // The translator lives only in this block. Its destructor takes it out of the application,
        // so the retranslate() after the block finds the French headers again.
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(":/text/Dmx2Kalto_en")));
        QVERIFY(QCoreApplication::installTranslator(&english));
        table.retranslate();
        QCOMPARE(table.horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
        QCOMPARE(table.horizontalHeaderItem(1)->text(), QStringLiteral("Time"));
    }
    table.retranslate();
    QCOMPARE(table.horizontalHeaderItem(0)->text(), QStringLiteral("Nom"));
    QVERIFY(table.acceptDrops());
    QVERIFY(table.dragEnabled());
    // With overwrite mode off, a drop goes in between rows instead of replacing the content of the
    // one under the pointer.
    QVERIFY(!table.dragDropOverwriteMode());
    QCOMPARE(table.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table.dragDropMode(), QAbstractItemView::DragDrop);
}

void TestEditorDialogs::dragEnter_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("action");

    // The event starts with the copy action, and only the table's own row format is turned into a
    // move. A refused format leaves the action untouched, so the last row still expects a copy.
    QTest::newRow("item view rows move") << kaltoTableWidget::kItemViewFormat << true << int(Qt::MoveAction);
    QTest::newRow("plain text keeps the proposed action") << "text/plain" << true << int(Qt::CopyAction);
    QTest::newRow("image refused") << "image/png" << false << int(Qt::CopyAction);
}

void TestEditorDialogs::dragEnter()
{
    QFETCH(QString, format);
    QFETCH(bool, accepted);
    QFETCH(int, action);
    kaltoTableWidget table;
    table.insertMemory(0, "a", "0:01", "1");
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QMimeData data;
    data.setData(format, "a\t0:01\t1");
    // Both actions are offered, so the table is free to choose the move; with no modifier key
    // held, copy is the one proposed.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A scroll area gets its drag events through the viewport, so they are sent there and not to
    // the table.
    QApplication::sendEvent(table.viewport(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    QCOMPARE(int(enter.dropAction()), action);
    // The application remembers an accepting widget as the drag's target until the drag leaves.
    QDragLeaveEvent leave;
    QApplication::sendEvent(table.viewport(), &leave);
}

void TestEditorDialogs::dragMoveLogsEachRowOnce()
{
    kaltoTableWidget table;
    for (int r = 0; r < 3; ++r)
        table.insertMemory(r, QString::number(r), "0:01", "1");
    table.resize(400, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QMimeData data;
    data.setText("x");
    // Row rectangles are taken after the table is resized and shown, since the path below is built
    // from their final places.
    const QRect row1 = table.visualItemRect(table.item(1, 0));
    // One point lies in row 0, three lie in row 1 and two lie in the empty space below the rows,
    // which counts as row -1. Six moves may therefore log row 1 once and row -1 once.
    const QList<QPoint> path{table.visualItemRect(table.item(0, 0)).center(), row1.topLeft() + QPoint(2, 2),
                             row1.center(), row1.bottomRight() - QPoint(2, 2), QPoint(5, 280), QPoint(6, 281)};
    // Moves go to the widget that accepted the drag's entry.
    QDragEnterEvent enter(path.first(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    g_messages.clear();
    // The handler goes in after the drag's entry, so only messages from the moves are collected.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    for (const QPoint &p : path) {
        QDragMoveEvent move(p, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &move);
        if (!move.isAccepted())
            g_messages << "refused";
    }
    // The old handler returns before any check, because a failed QCOMPARE leaves the function at
    // once and would keep later output hidden.
    qInstallMessageHandler(previous);
    QDragLeaveEvent leave;
    QApplication::sendEvent(table.viewport(), &leave);
    const QStringList rows = g_messages.filter(QStringLiteral("row = "));
    QCOMPARE(g_messages.filter("refused").size(), 0);
    // Row 0 may already have been the remembered row; rows 1 and the empty space come once each.
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("row =\\s+1$"))).size(), 1);
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral("row =\\s+-1$"))).size(), 1);
    // The last point was below the rows, so the remembered row ends at -1. It is read through the
    // class and not through this table, which is why an earlier drag can influence whether row 0
    // is logged.
    QCOMPARE(kaltoTableWidget::lastDragRow(), -1);
}

void TestEditorDialogs::libraryLoadResults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath("lib.json");
    {
        // The inner block destroys the file object, which closes it and writes its content to disk
        // before loadLibraries() opens it.
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"QZRLib_V":"2","listes":[{"Liste":"a","Memoires":[{"Nom":"m","Tps":"0:01","DMX":[4]}]}]})");
    }
    // Both widgets are declared before the library object that receives their addresses, so they
    // are destroyed after it.
    QComboBox names;
    QTableWidget table(0, 3);
    Librairies libraries;
    libraries.setWidgets(&names, &table);   // no "internalLib.json" in the test's folder
    QCOMPARE(libraries.libraryCount(), 0);
    // setWidgets() also prepares the table: memories can be dragged out as copies, but nothing can
    // be dropped in.
    QCOMPARE(table.dragDropMode(), QAbstractItemView::DragOnly);
    QVERIFY(!table.acceptDrops());
    QCOMPARE(table.defaultDropAction(), Qt::CopyAction);

    QVERIFY(libraries.loadLibraries(good));
    QCOMPARE(names.count(), 1);
    QCOMPARE(table.rowCount(), 1);
    // The file gives a single DMX value, and the table shows it filled up with zeros to 16.
    QCOMPARE(table.item(0, 2)->text(), QStringLiteral("4,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    QCOMPARE(libraries.currentLibrary().value("Liste").toString(), QStringLiteral("a"));
    // Indexes that name no library leave the table alone.
    libraries.showLibrary(5);
    libraries.showLibrary(-1);
    QCOMPARE(table.rowCount(), 1);
    QVERIFY(!libraries.loadLibraries(dir.filePath("none.json")));
}

void TestEditorDialogs::shippedExampleLibrary()
{
    QComboBox names;
    QTableWidget table(0, 3);
    Librairies libraries(&names, &table);
    QVERIFY(libraries.loadLibraries(QStringLiteral(GLINTROW_TEST_DATA "/../../examples/internalLib.json")));
    QVERIFY(names.count() >= 2);
    for (int i = 0; i < names.count(); ++i) {
        names.setCurrentIndex(i);
        // The explicit call fills the table for the first library too, where setCurrentIndex(0)
        // signals nothing if 0 is already current.
        libraries.showLibrary(i);
        QVERIFY2(!names.itemText(i).isEmpty(), qPrintable(QString::number(i)));
        QVERIFY2(table.rowCount() > 0, qPrintable(names.itemText(i)));
        for (int r = 0; r < table.rowCount(); ++r) {
            QVERIFY(!table.item(r, 0)->text().isEmpty());
            // Every memory must show 16 comma-separated values, the length to which
            // libraryLoadResults sees short ones filled up.
            QCOMPARE(table.item(r, 2)->text().split(',').size(), 16);
        }
    }
}

// Written out instead of using a Qt Test macro, so that the resources are registered first. The
// tests read their translation and help pages from there, and the widgets need the QApplication to
// exist before any of them is built.
int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestEditorDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_editordialogs.moc"
