// The real main window, headless: start-up, the show document's file and list operations, settings, close.
// Every case runs in a fresh temporary directory, which is the program's working directory.
#include "configdialog.h"
#include "graphicdialog.h"
#include "helpdialog.h"
#include "helptool.h"
#include "kaltotablewidget.h"
#include "mainwindow.h"
#include "prompts.h"
#include "qmlconfig.h"
#include "showdocument.h"
#include "simulation.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include "workingfolder.h"
#include <QtTest>

#include <memory>

namespace {

// The fixed start of the window title. What follows depends on how the show got its name: three
// spaces alone when there is no file, three spaces and a shortened path after a load, and the
// whole path with no extra spaces after a save.
const QString kPrefix = QStringLiteral("Glintrow (03/01/2022)  /  ");

// A file that cannot be opened reads as empty, just like a file of zero bytes. A test that
// compares two reads of the same file must therefore first check that one is not empty, as
// failedSaveLeavesOldFile does.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An existing file is truncated, and true is returned only if the whole byte count was accepted.
// The file closes when f goes out of scope, so a window built after the call finds the full
// content on disk.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Text that does not parse, or whose root is not an object, gives an empty object. Reading a key
// from it then yields an undefined value, which toString() turns into an empty string, so a bad
// file shows up as a failed comparison rather than a crash.
QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// A show of three lists with unknown keys at every level the program must keep.
const QByteArray kThreeLists = R"({"DMX2Kalto_V":"V0.3","custom":{"x":[1,2]},
 "listes":[
  {"Liste":"Intro","Options":"","extra":7,"Memoires":[
     {"Nom":"rouge","Tps":"0:10","DMX":[1,255,0,0,0,0,0,0,0,0,0,0,0,0,0,16]},
     {"Nom":"vert","Tps":"1:05","DMX":[2,0,255,0,0,0,0,0,0,0,0,0,0,0,0,0]}]},
  {"Liste":"Milieu","Memoires":[
     {"Nom":"bleu","Tps":"0:30","DMX":[3,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0]}]},
  {"Liste":"Fin","Memoires":[
     {"Nom":"a","Tps":"0:01","DMX":[10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]},
     {"Nom":"b","Tps":"0:02","DMX":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},
     {"Nom":"c","Tps":"0:03","DMX":[255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255]}]}],
 "nbrLignes":"12","nbrPoints":"30","taillePoint":"4","montage":"1","formePoint":"0","espaceLigne":"20",
 "photoPath":"","xTrans":"100","yTrans":"200","xRot":"2","yRot":"-4","zRot":"6",
 "wWidth":"700","wHeight":"500","heplToolDx":"141","heplToolDy":"559"})";

} // namespace

// Each case prepares the folder first (useShow or writeAll), then calls start(), because the
// window reads its settings and show while it is being built. The test then drives widgets found
// by object name and compares the window's state with the files left in the folder. The dialogs
// the program would open are answered from m_prompts, so an answer has to be queued before the
// action that asks for it. The case owns the window through a local pointer; the folder and the
// prompts belong to the class and outlive it.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstStartInEmptyFolder();
    void formObjectsAndLanguages_data();
    void formObjectsAndLanguages();
    void languageReachesEveryWindow_data();
    void languageReachesEveryWindow();
    void languageMenuShowsTheLanguage();
    void keyboard();
    void statusBarProgress();
    void memoryLoadsIntoUniverse();
    void showRoundTripListByList();
    void exactSavedBytes();
    void shortDmxArraysReadAsZeros();
    void titleShortenedAfterLoadWholeAfterSave();
    void saveDefaultShowAsksForName();
    void newListAndEightListLimit();
    void deleteListKeepsOneList();
    void deleteLastOfThreeLists();
    void switchingListsKeepsTableEdits();
    void closeWithUnsavedChanges_data();
    void closeWithUnsavedChanges();
    void unknownKeysSurvive();
    void failedSaveLeavesOldFile();
    void damagedShowFiles_data();
    void damagedShowFiles();
    void openingDamagedFileKeepsListsInMemory();
    void openWhileShowingLaterList();
    void networkFromSettings_data();
    void networkFromSettings();

private:
    std::unique_ptr<MainWindow> start();
    template<class T> T *child(const char *name) const;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Has to run before start(); a show written later is not picked up by a window that already
    // exists.
    void useShow(const QByteArray &content, const QString &name = QStringLiteral("show.qzr"));
    static QString table(const MainWindow &w);
    static QString listsText(const QJsonArray &lists);

    // Held by pointer so that every case and every data row can get a new folder: init() builds it
    // and cleanup() destroys it.
    std::unique_ptr<WorkingFolder> m_dir;
    // A member rather than a local of the case, because the window is given its address and may
    // still ask something while it closes.
    ScriptedPrompts m_prompts;
    // Not owned. It follows the window most recently made by start() and is what child() searches,
    // so in a case that builds two windows it points at the second one after the second call.
    MainWindow *m_window = nullptr;
};

// Qt Test calls this before each test function and again before each data row, so rows share
// neither files nor queued answers.
void TestMainWindow::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    // Assigning a fresh object drops the answers still queued and the calls already recorded,
    // while the address handed to MainWindow stays the same.
    m_prompts = ScriptedPrompts();
}

// The local pointer of the case has already destroyed its window when this runs, so the folder is
// removed with no window left to write into it. Clearing m_window makes child() return null
// instead of searching a destroyed window.
void TestMainWindow::cleanup()
{
    m_window = nullptr;
    m_dir.reset();
}

// The caller must keep the returned pointer: dropping it destroys the window and leaves m_window
// pointing at nothing valid until the next start() or cleanup().
std::unique_ptr<MainWindow> TestMainWindow::start()
{
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    return w;
}

// Both the type and the object name must match, so a widget that changed class is reported like
// one that was renamed. Callers use the result without testing it; the warning puts the name in
// the log before a null pointer is used.
template<class T> T *TestMainWindow::child(const char *name) const
{
    T *found = m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!found)
        qWarning("missing widget %s", name);
    return found;
}

// The settings name the show relative to the working directory and turn the network off. The name
// is pasted into the JSON as it is, so it must not hold quotes or backslashes. A failing QVERIFY
// here records the failure but returns only from this helper, not from the test that called it.
void TestMainWindow::useShow(const QByteArray &content, const QString &name)
{
    QVERIFY(writeAll(path(name), content));
    QVERIFY(writeAll(path("config"), "{\"curentFile\":\"" + name.toUtf8() + "\",\"useNetwork\":\"0\"}"));
}

// The table as text: one line per row, "name|duration|values".
QString TestMainWindow::table(const MainWindow &w)
{
    // A row of the default show reads "init|0:30|0,0,...,0", with sixteen values after the last
    // bar. Rows are joined without a final line break, so an empty table gives an empty string.
    QStringList rows;
    const kaltoTableWidget *t = w.memoryTable();
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<null>"));
        rows << cells.join('|');
    }
    return rows.join('\n');
}

// Writes each list as a line "list <name>" followed by its memories in the same row format as
// table(), so stored lists and the visible table can be compared as text. Keys outside the name
// and the memories, such as "extra", do not appear and need their own checks.
QString TestMainWindow::listsText(const QJsonArray &lists)
{
    QStringList out;
    for (const QJsonValue &l : lists) {
        const QJsonObject list = l.toObject();
        out << "list " + list.value("Liste").toString();
        for (const QJsonValue &m : list.value("Memoires").toArray()) {
            // The program's own conversion builds the row, so lists held in memory and lists read
            // back from a file are brought to the same form before they are compared.
            const showdoc::MemoryRow row = showdoc::memoryToRow(m);
            out << row.nom + '|' + row.tps + '|' + row.dmx;
        }
    }
    return out.join('\n');
}

// With no settings file at all, the window tries memoires.qzr, reports that it cannot open it and
// falls back to the built-in show. The current file stays empty, so a later save has to ask for a
// name.
void TestMainWindow::firstStartInEmptyFolder()
{
    auto w = start();
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message),
             QStringList{QStringLiteral("Error opening file: memoires.qzr")});
    // The default show.
    QCOMPARE(w->lists().size(), 1);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("liste principale"));
    QCOMPARE(table(*w), QStringLiteral("init|0:30|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    QCOMPARE(child<QComboBox>("memoiresComboBox")->count(), 1);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->itemText(0), QStringLiteral("init"));
    QCOMPARE(child<QSpinBox>("listeSpinBox")->maximum(), 1);
    QCOMPARE(w->simulationWindow()->params.nbrLignes, quint16(32));
    QCOMPARE(w->simulationWindow()->params.nbrPoints, quint16(40));
    QCOMPARE(w->helpToolWindow()->offset(), QPoint(141, 559));
    QCOMPARE(w->windowTitle(), kPrefix + "   ");
    QCOMPARE(w->currentFile(), QString());
    QCOMPARE(w->dirtyFlag(), 0);
    QVERIFY(!w->networkEnabled());
    QVERIFY(w->statusBar()->currentMessage().isEmpty());
    // Starting up must not create the settings file; it appears only once the window is closed.
    QVERIFY(!QFile::exists(path("config")));

    w->show();
    QVERIFY(w->close());
    // Compared byte for byte, so no other key may be added when there was no settings file. This
    // differs from networkFromSettings, where a file lacking "useNetwork" has "0" stored at close.
    QCOMPARE(readAll(path("config")), QByteArray(R"({"curentFile":""})"));
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::Ask).isEmpty());
}

// The first column is the object name in the form and serves as the lookup key. If an object is
// renamed, its row fails with "<missing>" instead of a text.
void TestMainWindow::formObjectsAndLanguages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("english");
    QTest::newRow("nouveau") << "actionNouveau" << "Nouveau" << "New";
    QTest::newRow("save") << "actionSave" << "Enregistrer" << "Save";
    QTest::newRow("save as") << "actionSaveAs" << "Enregistrer sous" << "Save As";
    QTest::newRow("envoi liste") << "actionEnvoi_Liste" << "Envoi Liste" << "Send List";
    QTest::newRow("flash") << "flashListesPushButton" << "Flasher Listes" << "Flash Lists";
    QTest::newRow("new list") << "newListPushButton" << "Nouvelle" << "New";
    QTest::newRow("sort") << "memOrderAZPushButton" << "Trier A->Z" << "Sort A->Z";
    QTest::newRow("clipboard") << "list2ClipboardPushButton" << "Liste -> PressPapier" << "List -> Clipboard";
    QTest::newRow("libraries") << "librairieCheckBox" << "Librairies" << "Libraries";
    QTest::newRow("dmx group") << "dmxDmxGroupBox" << "Sorties DMX" << "Dmx Out";
    QTest::newRow("lists group") << "listesGroupBox" << "Listes" << "Lists";
    QTest::newRow("menu") << "menuFichier" << "Fichier" << "File";
}

void TestMainWindow::formObjectsAndLanguages()
{
    QFETCH(QString, name);
    QFETCH(QString, french);
    QFETCH(QString, english);
    auto w = start();
    // Looks the object up again on each call, so the same lambda reads the text before and after a
    // language change.
    auto text = [&]() -> QString {
        QObject *o = w->findChild<QObject *>(name);
        if (!o)
            return QStringLiteral("<missing>");
        // Menus and group boxes keep their caption in "title". Reading "text" from them would give
        // an empty string, so they are handled before the general case.
        if (auto *menu = qobject_cast<QMenu *>(o))
            return menu->title();
        if (auto *box = qobject_cast<QGroupBox *>(o))
            return box->title();
        return o->property("text").toString();
    };
    // The title carries the prefix and the show, which are not translated, so switching the
    // language must leave it exactly as it was.
    const QString title = w->windowTitle();
    // The program starts in English.
    QCOMPARE(text(), english);
    w->findChild<QAction *>("actionFran_ais")->trigger();
    QCOMPARE(text(), french);
    QCOMPARE(w->windowTitle(), title);
    w->findChild<QAction *>("actionAnglais")->trigger();
    QCOMPARE(text(), english);
    QCOMPARE(w->windowTitle(), title);
}

void TestMainWindow::languageReachesEveryWindow_data()
{
    QTest::addColumn<QString>("name");     // object name, in the main window or one of its windows
    QTest::addColumn<QString>("property"); // "text", "title", "toolTip", "windowTitle"
    QTest::addColumn<QString>("french");
    QTest::addColumn<QString>("english");
    QTest::newRow("recopy box") << "recopieCheckBox" << "text" << "Recopie" << "Repeat";
    QTest::newRow("recopy tip") << "recopieCheckBox" << "toolTip"
                                << "Recopie des 16 premiers canaux sur tout l'univers DMX"
                                << "Repeat the first 16 channels over the whole DMX universe";
    QTest::newRow("image action") << "actionEnvoi_Image" << "text" << "Envoi Image" << "Send Image";
    QTest::newRow("copy16 tip") << "actionCopy16" << "toolTip"
                                << "Copier les valeurs des 16 canaux DMX dans le Presse Papier"
                                << "Copy the 16 DMX channel values to the Clipboard";
    QTest::newRow("library dock") << "dockWidget" << "windowTitle" << "librairies" << "libraries";
    QTest::newRow("channel map tooltip") << "dmxSlider4" << "toolTip" << "Vitesse" << "Speed";
    QTest::newRow("simulation") << "holdRadioButton" << "text" << "Bloquer" << "Hold";
    QTest::newRow("simulation button") << "photoPushButton" << "text" << "Choisir" << "Choose";
    QTest::newRow("modulation dialog") << "C14RadioButton2" << "text" << "sens 2" << "direction 2";
    QTest::newRow("configuration dialog") << "LireConfigPushButton" << "text" << "Lire Config" << "Read Config";
    QTest::newRow("configuration tip") << "ligneCoupureLineEdit" << "toolTip"
                                       << "N° de la première ligne sur l'univers DMX 2"
                                       << "Number of the first line on DMX universe 2";
}

void TestMainWindow::languageReachesEveryWindow()
{
    QFETCH(QString, name);
    QFETCH(QString, property);
    QFETCH(QString, french);
    QFETCH(QString, english);
    auto w = start();
    auto text = [&]() -> QString {
        // The windows are searched in this order and the first one that holds the name decides the
        // result. A name is therefore checked for duplicates only inside that window.
        for (QObject *window : std::initializer_list<QObject *>{w.get(), w->simulationWindow(),
                                                                w->documentationWindow(), w->helpToolWindow()}) {
            const QList<QObject *> found = window->findChildren<QObject *>(name);
            // Two objects with one name in the same window would make the result depend on
            // creation order. The marker equals none of the expected texts, so the row fails
            // visibly.
            if (found.size() > 1)
                return QStringLiteral("<ambiguous>");
            if (found.size() == 1) {
                if (auto *box = qobject_cast<QGroupBox *>(found.first()); box && property == "title")
                    return box->title();
                return found.first()->property(qPrintable(property)).toString();
            }
        }
        return QStringLiteral("<missing>");
    };
    QCOMPARE(text(), english);
    w->findChild<QAction *>("actionFran_ais")->trigger();
    QCOMPARE(text(), french);
    w->findChild<QAction *>("actionAnglais")->trigger();
    QCOMPARE(text(), english);
}

// Beyond the captions, a language change has to reach the check marks of the menu, the page loaded
// in the documentation browser, and the table headers, which are items rather than widgets with a
// name.
void TestMainWindow::languageMenuShowsTheLanguage()
{
    auto w = start();
    QAction *english = child<QAction>("actionAnglais");
    QAction *french = child<QAction>("actionFran_ais");
    auto *browser = w->documentationWindow()->findChild<QTextBrowser *>("textBrowser");
    QVERIFY(browser);
    auto *memories = w->findChild<QTableWidget *>("memoiresTableWidget");
    QVERIFY(memories);
    // The menu ticks English at start; the documentation and the memory table are in English.
    QVERIFY(english->isCheckable() && french->isCheckable());
    QVERIFY(english->isChecked());
    QVERIFY(!french->isChecked());
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/text/doc_en.html")));
    QCOMPARE(memories->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    QCOMPARE(w->findChild<QTableWidget *>("rdmTableWidget")->horizontalHeaderItem(MainWindow::LedsColumn)->toolTip(),
             QStringLiteral("Number of programmed Leds"));

    french->trigger();
    QVERIFY(french->isChecked());
    QVERIFY(!english->isChecked());
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/text/doc.html")));
    QCOMPARE(memories->horizontalHeaderItem(0)->text(), QStringLiteral("Nom"));
    QCOMPARE(w->findChild<QTableWidget *>("rdmTableWidget")->horizontalHeaderItem(MainWindow::LedsColumn)->toolTip(),
             QStringLiteral("Nombre total de leds programmées"));

    // Choosing the language in use again keeps it ticked.
    french->trigger();
    // Triggering a checkable action normally flips its state, so a second trigger could leave no
    // language ticked. The entry in use has to stay checked.
    QVERIFY(french->isChecked());
    english->trigger();
    QVERIFY(english->isChecked());
    QVERIFY(!french->isChecked());
    QCOMPARE(browser->source(), QUrl(QStringLiteral("qrc:/text/doc_en.html")));
}

// The keys are sent to the main window itself and not to the dialog opened last, so each shortcut
// is tested on the main window whatever is already on screen.
void TestMainWindow::keyboard()
{
    auto w = start();
    QAction *image = child<QAction>("actionEnvoi_Image");
    QVERIFY(image);
    QVERIFY(!image->isVisible());
    QVERIFY(child<QMenu>("menuFichier")->actions().contains(image));
    // The key without Ctrl must not reveal the action; this separates the shortcut from ordinary
    // typing.
    QTest::keyClick(w.get(), Qt::Key_I);
    QVERIFY(!image->isVisible());
    QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier);
    QVERIFY(image->isVisible());

    QVERIFY(!w->modulationDialog()->isVisible());
    QTest::keyClick(w.get(), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(w->modulationDialog()->isVisible());
    QCOMPARE(w->modulationDialog()->parentWidget(), w.get());
    QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
    QVERIFY(w->configurationDialog()->isVisible());
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(w->qmlConfigurationDialog()->isVisible());

    // The other windows exist for the whole run, not shown at start.
    QVERIFY(!w->simulationWindow()->isVisible());
    QCOMPARE(w->simulationWindow()->universe, w->universe());
    w->findChild<QAction *>("actionViewSimulation")->trigger();
    QVERIFY(w->simulationWindow()->isVisible());
    QVERIFY(!w->findChild<QDockWidget *>("dockWidget")->isVisible());
    QCOMPARE(child<QTabWidget>("tabWidget")->currentIndex(), 0);
    QCOMPARE(child<QLabel>("playerLabel")->text(), QStringLiteral("..."));
}

// The bar's visibility follows two things: its value, where 0 hides it, and the status message,
// whose end hides it as well. The steps try each cause on its own.
void TestMainWindow::statusBarProgress()
{
    auto w = start();
    w->show();
    // A child of a hidden window reports itself as not visible, so the checks below mean something
    // only once the main window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QStatusBar *bar = w->statusBar();
    // Nothing but the messages and, during a transfer, its progress: no separator label beside them.
    for (QLabel *label : bar->findChildren<QLabel *>())
        QVERIFY2(!label->isVisible() || label->text() != QLatin1String("|"), qPrintable(label->objectName()));
    auto *progress = bar->findChild<QProgressBar *>(QStringLiteral("statusProgressBar"));
    QVERIFY(progress);
    // Idle: no empty bar that would look like a text field.
    QVERIFY(!progress->isVisible());
    progress->setMaximum(5);
    progress->setValue(2);
    // With 2 of 5 reached and no message on display, the value alone is enough to show the bar.
    QVERIFY(progress->isVisible());
    progress->setValue(0);
    QVERIFY(!progress->isVisible());
    // A finished transfer shows a full bar as long as its message, then the bar leaves with it.
    bar->showMessage(QStringLiteral("done"));
    progress->setValue(5);
    QVERIFY(progress->isVisible());
    bar->showMessage(QStringLiteral("still there"));
    // Replacing one message by another must not count as the end of the message; only an empty
    // status bar removes the bar.
    QVERIFY(progress->isVisible());
    bar->clearMessage();
    QVERIFY(!progress->isVisible());
    // A transfer that stopped half-way leaves with its message too.
    bar->showMessage(QStringLiteral("failed"), 20);
    progress->setValue(3);
    QVERIFY(progress->isVisible());
    // The message expires by itself after 20 ms. QTRY_VERIFY keeps the event loop running until
    // that timer has fired; a plain check would still see the bar.
    QTRY_VERIFY(!progress->isVisible());
    QVERIFY(bar->currentMessage().isEmpty());
}

void TestMainWindow::memoryLoadsIntoUniverse()
{
    useShow(kThreeLists);
    auto w = start();
    // Memory 0 of list 1 is on the panel after start-up.
    QCOMPARE(int(w->universe()[0]), 1);
    QCOMPARE(int(w->universe()[1]), 255);
    QCOMPARE(int(w->universe()[15]), 16);
    // Choosing in the combo box has to do two things: load the memory "vert" into the universe,
    // giving 2 in channel 0 and 255 in channel 2, and move the table's current row to 1.
    child<QComboBox>("memoiresComboBox")->setCurrentIndex(1);
    QCOMPARE(int(w->universe()[0]), 2);
    QCOMPARE(int(w->universe()[2]), 255);
    QCOMPARE(w->memoryTable()->currentRow(), 1);
    // A click on a table row selects the memory too.
    emit w->memoryTable()->cellClicked(0, 1);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->currentIndex(), 0);
    QCOMPARE(int(w->universe()[0]), 1);
    // setPotar keeps to the panel's sixteen channels and to byte values.
    w->setPotar(3, 999);
    // 999 is limited to 255 and not wrapped; kept to its low byte it would be 231.
    QCOMPARE(w->channelValue(3), 255);
    w->setPotar(16, 7);
    w->setPotar(-1, 7);
    // Index 16 is the first channel past the panel, so it must still hold 0 after the call. For
    // index -1 there is nothing to read back; the call just has to be ignored.
    QCOMPARE(int(w->universe()[16]), 0);
}

// The first window saves the show under a new name and the second must find the same lists,
// reading the name from the settings and the content from the file.
void TestMainWindow::showRoundTripListByList()
{
    useShow(kThreeLists);
    QString firstLists;
    {
        // The inner scope closes and destroys the first window before the second is built, so the
        // second depends only on what was written to disk.
        auto w = start();
        QCOMPARE(w->lists().size(), 3);
        firstLists = listsText(w->lists());
        // An edit in the table of list 2 travels with the show.
        child<QSpinBox>("listeSpinBox")->setValue(2);
        w->memoryTable()->item(0, 0)->setText(QStringLiteral("bleu nuit"));
        child<QLineEdit>("listeNameLineEdit")->setText(QStringLiteral("Milieu 2"));
        m_prompts.queueSaveFile(path("copy.qzr"));
        // Saving happens while list 2 is still on screen and its edits have not been stored by a
        // list switch. The save must collect the visible table and list name first, or "bleu nuit"
        // and "Milieu 2" would be missing from the copy.
        w->findChild<QAction *>("actionSaveAs")->trigger();
        QCOMPARE(w->dirtyFlag(), 0);
        QVERIFY(w->close());
    }
    // Makes the same two edits on the text taken before them. "bleu|" and "list Milieu" each occur
    // once, so the other lists remain as they were read.
    firstLists.replace("bleu|", "bleu nuit|").replace("list Milieu", "list Milieu 2");
    QCOMPARE(readJson(path("config")).value("curentFile").toString(), path("copy.qzr"));

    auto w = start();
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::Message).isEmpty());
    QCOMPARE(w->currentFile(), path("copy.qzr"));
    QCOMPARE(listsText(w->lists()), firstLists);
    // List by list through the list spin box, memory by memory through the table.
    const QStringList expected = firstLists.split("\nlist ");
    QCOMPARE(expected.size(), 3);
    for (int l = 0; l < 3; ++l) {
        // The spin box counts lists from 1, while the stored array and currentListIndex() count
        // from 0.
        child<QSpinBox>("listeSpinBox")->setValue(l + 1);
        QStringList lines = expected.at(l).split('\n');
        QCOMPARE("list " + child<QLineEdit>("listeNameLineEdit")->text(),
                 (l == 0 ? QString() : QStringLiteral("list ")) + lines.takeFirst());
        QCOMPARE(table(*w), lines.join('\n'));
        QCOMPARE(child<QComboBox>("memoiresComboBox")->count(), lines.size());
    }
    QCOMPARE(w->simulationWindow()->params.espaceLigne, quint16(20));
    QCOMPARE(w->simulationWindow()->params.yRot, -4);
    QCOMPARE(w->simulationWindow()->size(), QSize(700, 500));
}

// The input has its keys in another order, lacks "espaceLigne" and carries the unknown key "zz".
// The saved file must have the keys sorted, as QJsonObject keeps them, with "espaceLigne" added as
// "0" and "zz" left in place.
void TestMainWindow::exactSavedBytes()
{
    useShow(R"({"zz":true,"DMX2Kalto_V":"V0.3","listes":[{"Options":"","Liste":"L1","Memoires":[
      {"Tps":"0:05","Nom":"m1","DMX":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,255]}]}],
      "nbrLignes":"32","nbrPoints":"40","taillePoint":"6","montage":"0","formePoint":"1","photoPath":"",
      "xTrans":"416","yTrans":"365","xRot":"0","yRot":"0","zRot":"0","wWidth":"640","wHeight":"480",
      "heplToolDx":"141","heplToolDy":"559"})");
    auto w = start();
    w->findChild<QAction *>("actionSave")->trigger();
    QCOMPARE(readAll(path("show.qzr")),
             QByteArray(R"({"DMX2Kalto_V":"V0.3","espaceLigne":"0","formePoint":"1","heplToolDx":"141",)"
                        R"("heplToolDy":"559","listes":[{"Liste":"L1","Memoires":[{"DMX":[1,2,3,4,5,6,7,8,9,)"
                        R"(10,11,12,13,14,15,255],"Nom":"m1","Tps":"0:05"}],"Options":""}],"montage":"0",)"
                        R"("nbrLignes":"32","nbrPoints":"40","photoPath":"","taillePoint":"6","wHeight":"480",)"
                        R"("wWidth":"640","xRot":"0","xTrans":"416","yRot":"0","yTrans":"365","zRot":"0",)"
                        R"("zz":true})"));
    // Nothing but the file itself is left in the folder: the write went through a temporary.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"config", "show.qzr"}));
}

// A DMX array of three values is filled up to sixteen with zeros, and a memory without the key
// gets sixteen zeros. The save then writes the filled arrays, so the file itself is changed to the
// full form.
void TestMainWindow::shortDmxArraysReadAsZeros()
{
    useShow(R"({"DMX2Kalto_V":"V0.3","listes":[{"Liste":"L","Memoires":[{"Nom":"court","Tps":"0:01","DMX":[9,8,7]},
      {"Nom":"vide","Tps":"0:02"}]}]})");
    auto w = start();
    QCOMPARE(table(*w), QStringLiteral("court|0:01|9,8,7,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
                                       "vide|0:02|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    w->findChild<QAction *>("actionSave")->trigger();
    const QJsonArray memories = readJson(path("show.qzr")).value("listes").toArray().at(0).toObject()
                                    .value("Memoires").toArray();
    QCOMPARE(QJsonDocument(memories).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"DMX":[9,8,7,0,0,0,0,0,0,0,0,0,0,0,0,0],"Nom":"court","Tps":"0:01"},)"
                        R"({"DMX":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"Nom":"vide","Tps":"0:02"}])"));
}

void TestMainWindow::titleShortenedAfterLoadWholeAfterSave()
{
    QVERIFY(QDir(m_dir->path()).mkpath("a/b/c/d"));
    const QString deep = path("a/b/c/d/show.qzr");
    // States what the case relies on: the path must be deep enough to be shortened. It would fail
    // here, rather than in the title comparison, if the folder were too shallow.
    QVERIFY(deep.count('/') > 5);
    QVERIFY(writeAll(deep, kThreeLists));
    auto w = start();
    m_prompts.queueOpenFile(deep);
    w->findChild<QAction *>("actionOuvrir")->trigger();
    // An absolute path starts with a slash, so field 0 is empty and field 1 is the first folder.
    // For /tmp/x/a/b/c/d/show.qzr the title ends in "/tmp ... /d/show.qzr".
    const QString first = deep.section('/', 1, 1);  // the absolute path's first folder
    QCOMPARE(w->windowTitle(), kPrefix + "   /" + first + " ... /d/show.qzr");
    QCOMPARE(w->lists().size(), 3);

    const QString other = path("a/b/c/d/other.qzr");
    m_prompts.queueSaveFile(other);
    w->findChild<QAction *>("actionSaveAs")->trigger();
    QCOMPARE(w->windowTitle(), kPrefix + other);
    QVERIFY(QFile::exists(other));
    // Reopening shortens again.
    m_prompts.queueOpenFile(other);
    w->findChild<QAction *>("actionOuvrir")->trigger();
    QCOMPARE(w->windowTitle(), kPrefix + "   /" + first + " ... /d/other.qzr");
    // A cancelled open dialog changes nothing.
    w->findChild<QAction *>("actionOuvrir")->trigger();
    // No answer was queued for this last trigger, which the prompts treat as a cancelled dialog.
    // The name from the previous open has to remain.
    QCOMPARE(w->currentFile(), other);
}

void TestMainWindow::saveDefaultShowAsksForName()
{
    auto w = start();
    QCOMPARE(w->currentFile(), QString());
    // Cancelled: nothing written, the warning logged.
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    w->findChild<QAction *>("actionSave")->trigger();
    // There is no current file, so the plain Save action has to turn to the "Save As" dialog.
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::SaveFile), QStringList{"Save As"});
    // Neither the start nor the cancelled save may leave a file behind, not even the settings.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
    QCOMPARE(w->currentFile(), QString());

    m_prompts.queueSaveFile(path("neuf.qzr"));
    w->findChild<QAction *>("actionSave")->trigger();
    QCOMPARE(w->currentFile(), path("neuf.qzr"));
    QCOMPARE(w->windowTitle(), kPrefix + path("neuf.qzr"));
    const QJsonObject saved = readJson(path("neuf.qzr"));
    QCOMPARE(saved.value("DMX2Kalto_V").toString(), QStringLiteral("V0.3"));
    QCOMPARE(saved.value("listes").toArray().at(0).toObject().value("Liste").toString(),
             QStringLiteral("liste principale"));
    QCOMPARE(saved.value("nbrLignes"), QJsonValue("32"));
    // The next save does not ask again.
    w->findChild<QAction *>("actionSave")->trigger();
    // Two dialogs are counted, the cancelled one and the answered one. A third entry would mean
    // that the name chosen was not kept for the following save.
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::SaveFile).size(), 2);
}

// Starts from three lists, so the first click makes the fourth: spin box value 4 and index 3. The
// limit is reached after four more.
void TestMainWindow::newListAndEightListLimit()
{
    useShow(kThreeLists);
    auto w = start();
    QPushButton *newList = child<QPushButton>("newListPushButton");
    QSpinBox *number = child<QSpinBox>("listeSpinBox");
    newList->click();
    QCOMPARE(w->lists().size(), 4);
    QCOMPARE(number->maximum(), 4);
    QCOMPARE(number->value(), 4);
    QCOMPARE(w->currentListIndex(), 3);
    // Named by its number, one memory "Init" at zero keeping the first memory's duration.
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("4"));
    QCOMPARE(table(*w), QStringLiteral("Init|0:10|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    QCOMPARE(w->channelValue(0), 0);
    // Channel 1 held 255 from the memory "rouge" before the click, so a 0 here shows that the new
    // memory was really loaded into the universe.
    QCOMPARE(int(w->universe()[1]), 0);
    // A new list is an edit of the show, one step of its history: closing offers to save it.
    QCOMPARE(w->dirtyFlag(), 1);
    // The list left behind was stored whole.
    QCOMPARE(w->lists().at(0).toObject().value("Memoires").toArray().size(), 2);

    // Four of the ten clicks lead from 4 to 8 lists; the other six must be ignored, leaving the
    // count, the maximum and the value at 8.
    for (int i = 0; i < 10; ++i)
        newList->click();
    QCOMPARE(w->lists().size(), 8);
    QCOMPARE(number->maximum(), 8);
    QCOMPARE(number->value(), 8);

    // Back to list 4: stored under its own name.
    number->setValue(4);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("4"));
    QCOMPARE(table(*w), QStringLiteral("Init|0:10|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    number->setValue(1);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("Intro"));
    QCOMPARE(w->memoryTable()->rowCount(), 2);
}

// A show must keep at least one list, so the click is refused. As nothing was changed, the show
// must not be marked as modified either.
void TestMainWindow::deleteListKeepsOneList()
{
    auto w = start();
    child<QPushButton>("delListPushButton")->click();
    QCOMPARE(w->lists().size(), 1);
    QCOMPARE(w->dirtyFlag(), 0);
    QCOMPARE(table(*w), QStringLiteral("init|0:30|0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
}

void TestMainWindow::deleteLastOfThreeLists()
{
    useShow(kThreeLists);
    auto w = start();
    QSpinBox *number = child<QSpinBox>("listeSpinBox");
    number->setValue(3);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("Fin"));
    child<QPushButton>("delListPushButton")->click();
    QCOMPARE(w->lists().size(), 2);
    QCOMPARE(number->maximum(), 2);
    QCOMPARE(number->value(), 2);
    QCOMPARE(w->currentListIndex(), 1);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("Milieu"));
    // Moving from the deleted list 3 to list 2 must not store the visible table the way an
    // ordinary switch does; otherwise the rows of "Fin" would replace those of "Milieu".
    QCOMPARE(table(*w), QStringLiteral("bleu|0:30|3,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0"));
    QCOMPARE(child<QComboBox>("memoiresComboBox")->itemText(0), QStringLiteral("bleu"));
    QCOMPARE(w->dirtyFlag(), 1);

    // Deleting a list in the middle shows the one that moves into its place.
    number->setValue(1);
    child<QPushButton>("delListPushButton")->click();
    QCOMPARE(w->lists().size(), 1);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("Milieu"));
    QCOMPARE(child<QComboBox>("memoiresComboBox")->itemText(0), QStringLiteral("bleu"));

    w->findChild<QAction *>("actionSave")->trigger();
    // Reads the file rather than the window, to prove that the deleted lists are gone from the
    // saved show as well.
    QCOMPARE(listsText(readJson(path("show.qzr")).value("listes").toArray()),
             QStringLiteral("list Milieu\nbleu|0:30|3,0,0,255,0,0,0,0,0,0,0,0,0,0,0,0"));
}

void TestMainWindow::switchingListsKeepsTableEdits()
{
    useShow(kThreeLists);
    auto w = start();
    w->memoryTable()->item(1, 1)->setText(QStringLiteral("2:00"));
    child<QSpinBox>("listeSpinBox")->setValue(3);
    QCOMPARE(w->memoryTable()->rowCount(), 3);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->count(), 3);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->itemText(2), QStringLiteral("c"));
    // Arriving at a list also loads its first memory into the universe; the memory "a" of "Fin"
    // starts with 10.
    QCOMPARE(int(w->universe()[0]), 10);
    child<QSpinBox>("listeSpinBox")->setValue(1);
    QCOMPARE(table(*w), QStringLiteral("rouge|0:10|1,255,0,0,0,0,0,0,0,0,0,0,0,0,0,16\n"
                                       "vert|2:00|2,0,255,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    // Neither the setText() edit nor the two list switches count as a modification here, although
    // both store tables back into the lists.
    QCOMPARE(w->dirtyFlag(), 0);
}

// The last two rows give the same answer, Save, and differ only in the name. An empty name queues
// no file, so the save dialog counts as cancelled and the window has to stay open.
void TestMainWindow::closeWithUnsavedChanges_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveName");  // answer of the save dialog, when one is asked
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("showWritten");
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << QString() << false << false;
    QTest::newRow("discard") << int(QMessageBox::Discard) << QString() << true << false;
    QTest::newRow("save") << int(QMessageBox::Save) << "saved.qzr" << true << true;
    QTest::newRow("save, dialog cancelled") << int(QMessageBox::Save) << QString() << false << false;
}

void TestMainWindow::closeWithUnsavedChanges()
{
    QFETCH(int, answer);
    QFETCH(QString, saveName);
    QFETCH(bool, closes);
    QFETCH(bool, showWritten);
    QVERIFY(writeAll(path("config"), R"({"curentFile":"","useNetwork":"0","mine":"kept"})"));
    auto w = start();
    w->show();
    w->findChild<QAction *>("actionViewSimulation")->trigger();
    // Marks the show as modified directly, so the case does not depend on which edit raises the
    // flag.
    w->setDirtyFlag(1);
    m_prompts.queueAsk(QMessageBox::StandardButton(answer));
    if (!saveName.isEmpty())
        m_prompts.queueSaveFile(path(saveName));
    // Registered before close() because the warning is raised during it. Qt Test also fails the
    // case if an announced message never arrives, so this checks that the warning is given.
    if (answer == QMessageBox::Save && saveName.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");

    QCOMPARE(w->close(), closes);
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Ask), QStringList{"The show has been modified."});
    // The question has to be the very first prompt. It is, because the settings written above hold
    // an empty show name, which starts the default show without the error box seen when there is
    // no settings file.
    QCOMPARE(m_prompts.calls().first().detail, QStringLiteral("Do you want to save your changes?"));
    QCOMPARE(w->isVisible(), !closes);
    // The simulation is a window of its own: it has to go with the main window, and stay when the
    // close is refused.
    QCOMPARE(w->simulationWindow()->isVisible(), !closes);
    QCOMPARE(QFile::exists(path("saved.qzr")), showWritten);
    // The settings are written whatever the answer.
    const QJsonObject config = readJson(path("config"));
    QCOMPARE(config.value("mine").toString(), QStringLiteral("kept"));
    // Only a completed save changes the stored name; after cancel, discard or a cancelled dialog
    // it remains empty.
    QCOMPARE(config.value("curentFile").toString(), showWritten ? path(saveName) : QString());
}

void TestMainWindow::unknownKeysSurvive()
{
    useShow(kThreeLists);
    // Replaces the settings written by useShow() with a richer set, so it must come after that
    // call and before start().
    QVERIFY(writeAll(path("config"), R"({"curentFile":"show.qzr","useNetwork":"0","dmxWidget":"none",)"
                                     R"("formes":[{"nom":"x","points":[[1,2]]}],"autre":{"a":[1,2,3]}})"));
    auto w = start();
    QCOMPARE(w->simulationWindow()->shapes().size(), 1);
    // Two files are written at two moments: this action writes the show, and closing the window
    // writes the settings.
    w->findChild<QAction *>("actionSave")->trigger();
    QVERIFY(w->close());

    const QJsonObject root = readJson(path("show.qzr"));
    QCOMPARE(root.value("custom").toObject().value("x").toArray(), (QJsonArray{1, 2}));
    const QJsonObject first = root.value("listes").toArray().at(0).toObject();
    QCOMPARE(first.value("Options"), QJsonValue(""));
    // The value must come back as the number 7 and not as the text "7", unlike the view keys,
    // which this format stores as strings.
    QCOMPARE(first.value("extra"), QJsonValue(7));
    const QJsonObject config = readJson(path("config"));
    QCOMPARE(config.value("dmxWidget"), QJsonValue("none"));
    QCOMPARE(config.value("autre").toObject().value("a").toArray(), (QJsonArray{1, 2, 3}));
    QCOMPARE(config.value("formes").toArray().at(0).toObject().value("nom"), QJsonValue("x"));
    QCOMPARE(config.value("useNetwork"), QJsonValue("0"));
}

void TestMainWindow::failedSaveLeavesOldFile()
{
    // A name that fits the file system but leaves no room for the temporary beside it: the write must fail
    // before touching the show (this also holds when the tests run with every permission).
    const QString name = QString(250, QLatin1Char('s')) + QStringLiteral(".qzr");
    useShow(kThreeLists, name);
    const QByteArray before = readAll(path(name));
    QVERIFY(!before.isEmpty());
    auto w = start();
    QCOMPARE(w->lists().size(), 3);
    child<QPushButton>("delListPushButton")->click();
    QCOMPARE(w->dirtyFlag(), 1);
    QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
    w->findChild<QAction *>("actionSave")->trigger();
    QCOMPARE(readAll(path(name)), before);
    // A failed save must not clear the flag, or closing the window would no longer offer to save
    // the change.
    QCOMPARE(w->dirtyFlag(), 1);
    // The two files are the settings and the show; a third would be a temporary left by the failed
    // write.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2);
}

// From 0 upwards, the second column is the number of lists expected after loading. A root object
// with the version key is accepted however odd the rest is, so damage further down changes the
// content but does not cause a refusal.
void TestMainWindow::damagedShowFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lists"); // -1: refused like a file that cannot be opened
    QTest::newRow("not json") << QByteArray("this is not a show") << -1;
    QTest::newRow("empty file") << QByteArray() << -1;
    QTest::newRow("truncated") << kThreeLists.left(kThreeLists.size() / 2) << -1;
    QTest::newRow("cut by one byte") << kThreeLists.left(kThreeLists.size() - 1) << -1;
    // The length is given explicitly because the data begins with a zero byte, at which a plain C
    // string would end.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe[{", 6) << -1;
    QTest::newRow("root array") << QByteArray(R"([{"DMX2Kalto_V":"V0.3"}])") << -1;
    QTest::newRow("version only") << QByteArray(R"({"DMX2Kalto_V":"V0.3"})") << 0;
    // It is the presence of the version key that counts, not its type.
    // openingDamagedFileKeepsListsInMemory covers the object that lacks it.
    QTest::newRow("version wrong type") << QByteArray(R"({"DMX2Kalto_V":3,"listes":[{"Liste":"a"}]})") << 1;
    QTest::newRow("listes not array") << QByteArray(R"({"DMX2Kalto_V":"V0.3","listes":"abc"})") << 0;
    // Entries that are not objects still count as lists, so the positions in the array are kept
    // and three lists are expected.
    QTest::newRow("list not object") << QByteArray(R"({"DMX2Kalto_V":"V0.3","listes":[5,"x",null]})") << 3;
    QTest::newRow("memoires not array") << QByteArray(R"({"DMX2Kalto_V":"V0.3","listes":[{"Liste":1,"Memoires":{}}]})")
                                        << 1;
    QTest::newRow("memory not object") << QByteArray(R"({"DMX2Kalto_V":"V0.3","listes":[{"Memoires":[1,"a",[2]]}]})")
                                       << 1;
    QTest::newRow("dmx wrong types")
        << QByteArray(R"({"DMX2Kalto_V":"V0.3","listes":[{"Memoires":[{"Nom":[],"Tps":{},"DMX":"1,2,3"},)"
                      R"({"DMX":[{},[],"7",null,1e308,-1e308,300,-4,2.5]}]}]})")
        << 1;
    QTest::newRow("view keys wrong")
        << QByteArray(R"({"DMX2Kalto_V":"V0.3","listes":[],"nbrLignes":{},"nbrPoints":[1],"taillePoint":"-1",)"
                      R"("montage":"1e9","photoPath":5,"xTrans":"9999999999999999999999","wWidth":"0",)"
                      R"("wHeight":"-3","heplToolDx":"2147483647","heplToolDy":{}})")
        << 0;
    // The limit of eight applies to the "new list" button and not to loading: a file with nine
    // lists keeps them all.
    QTest::newRow("nine lists") << QByteArray(R"({"DMX2Kalto_V":"V0.3","listes":[{},{},{},{},{},{},{},{},{}]})") << 9;
}

void TestMainWindow::damagedShowFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, lists);
    useShow(content);
    auto w = start();
    if (lists < 0) {
        // Not a show at all: the error box, the default show, and the damaged file is never the save target.
        QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message),
                 QStringList{QStringLiteral("Error opening file: show.qzr")});
        QCOMPARE(w->currentFile(), QString());
        QCOMPARE(w->lists().size(), 1);
        // The default show has a single list, so this click is refused. It is made to check that
        // no action on the default show touches the damaged file.
        child<QPushButton>("delListPushButton")->click();
        QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
        w->findChild<QAction *>("actionSave")->trigger(); // the name dialog is cancelled
        QCOMPARE(readAll(path("show.qzr")), content);
        return;
    }
    QCOMPARE(w->lists().size(), lists);
    QCOMPARE(w->currentFile(), QStringLiteral("show.qzr"));
    // Whatever was read, every row holds sixteen values and the combo box follows the table.
    for (int r = 0; r < w->memoryTable()->rowCount(); ++r)
        QCOMPARE(w->memoryTable()->item(r, 2)->text().split(',').size(), 16);
    QCOMPARE(child<QComboBox>("memoiresComboBox")->count(), w->memoryTable()->rowCount());
    // Holds even for a show read with no lists at all, so the spin box keeps at least the number 1
    // to choose.
    QVERIFY(child<QSpinBox>("listeSpinBox")->maximum() >= 1);

    // Every operation stays safe on what was read, and the show written back is readable.
    child<QPushButton>("newListPushButton")->click();
    child<QSpinBox>("listeSpinBox")->setValue(1);
    child<QPushButton>("delListPushButton")->click();
    w->findChild<QAction *>("actionSave")->trigger();
    const QJsonObject saved = readJson(path("show.qzr"));
    QCOMPARE(saved.value("DMX2Kalto_V").toString(), QStringLiteral("V0.3"));
    for (const QJsonValue &list : saved.value("listes").toArray()) {
        for (const QJsonValue &memory : list.toObject().value("Memoires").toArray()) {
            const QJsonArray dmx = memory.toObject().value("DMX").toArray();
            // What was wrong in the file must have been corrected by the time it is saved: too few
            // values are filled up, and entries such as 300, -4 or 1e308 end up within 0 to 255.
            QCOMPARE(dmx.size(), 16);
            for (const QJsonValue &v : dmx)
                QVERIFY(v.isDouble() && v.toInt() >= 0 && v.toInt() <= 255);
        }
    }
    QVERIFY(w->close());
}

void TestMainWindow::openingDamagedFileKeepsListsInMemory()
{
    useShow(kThreeLists);
    QVERIFY(writeAll(path("other.qzr"), "{\"listes\": [], \"autre\": 1}"));
    auto w = start();
    m_prompts.queueOpenFile(path("other.qzr"));
    w->findChild<QAction *>("actionOuvrir")->trigger();
    // A JSON object without the version key: the lists already in memory stay and the first is shown.
    QCOMPARE(w->lists().size(), 3);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("Intro"));
    // The new name is taken even though the lists come from the earlier show, so the next save
    // would go to other.qzr.
    QCOMPARE(w->currentFile(), path("other.qzr"));
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::Message).isEmpty());

    // A file that cannot be opened: the error box, then the default show.
    m_prompts.queueOpenFile(path("missing.qzr"));
    // The result is the same as at start-up with an unreadable show: one message, an empty file
    // name and a single default list in place of the three held before.
    w->findChild<QAction *>("actionOuvrir")->trigger();
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message),
             QStringList{"Error opening file: " + path("missing.qzr")});
    QCOMPARE(w->currentFile(), QString());
    QCOMPARE(w->lists().size(), 1);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("liste principale"));
}

void TestMainWindow::openWhileShowingLaterList()
{
    useShow(kThreeLists);
    QByteArray other = kThreeLists;
    // Both quoted strings occur only in the last list, so the two shows differ just there: its
    // name, and the name of its first memory.
    other.replace("\"Fin\"", "\"Autre fin\"").replace("\"a\"", "\"z\"");
    QVERIFY(writeAll(path("other.qzr"), other));
    auto w = start();
    child<QSpinBox>("listeSpinBox")->setValue(3);
    // Leaves four lists with the fourth on screen. Opening then moves the spin box from 4 to 1, a
    // change that must not store the old table into the show just read.
    child<QPushButton>("newListPushButton")->click();
    m_prompts.queueOpenFile(path("other.qzr"));
    w->findChild<QAction *>("actionOuvrir")->trigger();
    // The show opened is exactly the file: nothing of the previous table leaks into it.
    QCOMPARE(listsText(w->lists()), listsText(readJson(path("other.qzr")).value("listes").toArray()));
    QCOMPARE(child<QSpinBox>("listeSpinBox")->value(), 1);
    // The maximum must shrink from 4 to the three lists of the file, or a list that does not exist
    // could be selected.
    QCOMPARE(child<QSpinBox>("listeSpinBox")->maximum(), 3);
    child<QSpinBox>("listeSpinBox")->setValue(3);
    QCOMPARE(child<QLineEdit>("listeNameLineEdit")->text(), QStringLiteral("Autre fin"));
    QCOMPARE(w->memoryTable()->item(0, 0)->text(), QStringLiteral("z"));
}

// The last column is what "useNetwork" must hold after the window closes. An absent key and an
// unreadable file both count as off and are stored as "0".
void TestMainWindow::networkFromSettings_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("network");
    QTest::addColumn<QString>("storedFlag");
    // Groups on loopback: a timer tick during the test must not send frames to the real groups.
    QTest::newRow("on") << QByteArray(R"({"curentFile":"","useNetwork":"1","network":{"groups":["127.0.0.1",)"
                                      R"("127.0.0.1","127.0.0.1"],"groupPort":9,"replyPort":0}})")
                        << true << "1";
    QTest::newRow("off") << QByteArray(R"({"curentFile":"","useNetwork":"0"})") << false << "0";
    QTest::newRow("missing key defaults off") << QByteArray(R"({"curentFile":""})") << false << "0";
    QTest::newRow("not json") << QByteArray("garbage{") << false << "0";
}

void TestMainWindow::networkFromSettings()
{
    QFETCH(QByteArray, config);
    QFETCH(bool, network);
    QFETCH(QString, storedFlag);
    QVERIFY(writeAll(path("config"), config));
    auto w = start();
    QCOMPARE(w->networkEnabled(), network);
    // The first byte separates the readable settings from the row "garbage{", whose brace comes
    // last.
    if (config.startsWith('{'))
        QCOMPARE(w->statusBar()->currentMessage(), network ? QStringLiteral("Network On") : QString());
    else // a damaged file is kept aside, and the status bar says where
        QVERIFY(w->statusBar()->currentMessage().contains(QStringLiteral("config.damaged")));
    QVERIFY(w->close());
    // Also covers the damaged row: closing must write a settings file that parses again, otherwise
    // readJson() would give an empty string here.
    QCOMPARE(readJson(path("config")).value("useNetwork").toString(), storedFlag);
}

int main(int argc, char *argv[])
{
    // Registers the compiled-in resources by hand, which is needed when they are linked from a
    // static library, where their automatic registration can be dropped. It comes before any
    // window that might use them.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestMainWindow test;
    // One test object serves all cases, which is why init() has to renew every member. The return
    // value is non-zero when a case fails and becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"
