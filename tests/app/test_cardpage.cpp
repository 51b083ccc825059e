// The card page of the real main window, headless, against virtual cards on an in-process virtual line: the scan
// fills the card table, identify, the Config dispatch, and the card programming actions write exactly the
// expected blocks into the cards. Ticks are driven by calling timerfunc(); protocol waits are skipped.
#include "cardimages.h"
#include "cardrecord.h"
#include "cardsimbus.h"
#include "cardsimline.h"
#include "cardsimnet.h"
#include "configdialog.h"
#include "dmxoutput.h"
#include "mainwindow.h"
#include "networktransport.h"
#include "prompts.h"
#include "usbcomm.h"
#include "waits.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QDialog>
#include <QMessageBox>
#include <QTreeWidget>
#include <QDir>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUdpSocket>
#include "cardsimprocess.h"
#include "virtuallinefixture.h"
#include "workingfolder.h"
#include <QtTest>

#include <memory>

namespace {

// The macro is a string literal, so it joins the path at compile time. The three UIDs below must
// match cards in this file, because the tests look rows up by them and expect three rows after a
// plain scan.
const QString kCards = QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json");
constexpr quint64 kLeft = 0x7a7000000010;
constexpr quint64 kRight = 0x7a7000000011;
constexpr quint64 kArche = 0x7a70c0ffee01;

// Returns true when the file opened and took the full byte count, so a short write counts as a
// failure. The QFile closes as it leaves scope, which puts the content on disk before the caller
// goes on.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// List A has three memories and list B two, so the image built from this show holds five entries:
// 4 + 5 * 20 = 104 bytes. The values checked later are a2's "2:05" and the step from list A to
// list B at the fourth entry.
const QByteArray kShow = R"({"DMX2Kalto_V":"V0.3","listes":[
  {"Liste":"A","Memoires":[{"Nom":"a1","Tps":"0:10","DMX":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]},
                           {"Nom":"a2","Tps":"2:05","DMX":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,255]},
                           {"Nom":"a3","Tps":"0:01","DMX":[9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]},
  {"Liste":"B","Memoires":[{"Nom":"b1","Tps":"1:00","DMX":[20,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]},
                           {"Nom":"b2","Tps":"0:30","DMX":[30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]}]})";

} // namespace

namespace {
// With GLINTROW_SCREENSHOT_DIR set, a picture of the widget goes there (to look at the dialogs; never checked).
void screenshotFor(QWidget *widget, const QString &name)
{
    // An unset variable and an empty one both give an empty string here, so either one turns the
    // pictures off. The result of save() is ignored, which keeps a failed picture from failing a
    // test.
    const QString dir = qEnvironmentVariable("GLINTROW_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// The base class supplies the bus with the virtual cards, the line, the temporary folder, the
// scripted prompts and m_window. A test first calls start(), which builds a window and points
// m_window at it, then scan(), then acts on widgets found by object name and compares what the
// cards on the bus hold. The test owns the window through the returned pointer and m_window only
// borrows it, so the helpers work while that pointer lives.
class TestCardPage : public QObject, private VirtualLineFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and each data row, and cleanup() after it, so
    // a card silenced or reprogrammed in one test does not affect the next.
    void init();
    void cleanup();

    void scanFillsTheTable();
    void rescanDropsSilentCards();
    void identifyTogglesTheSelectedCard();
    // The _data suffix makes Qt Test call this to fill the rows for configDispatch() rather than
    // run it as a test.
    void configDispatch_data();
    void configDispatch();
    void flashListsWritesTheShowImage();
    void flashConfigWritesTheRow();
    void flashConfigRefusesJsonRows();
    void dialogWriteShowsInRowAndFlashKeepsIt();
    void totalsFollowLineSizes();
    void identifyIsPerCard();
    void historyWritesAVersionBack();
    void copyConfigOnOneRowChangesNothing();
    void sendCsvAndImage();
    void networkCardsJoinTheTable();
    void againstTheSimulatorProgram();
    void configDialogFromTheCardTable();
    void simulatedNetworkCards();
    void serialCardCarriesTheUniverse();
    void cardTableReadableInBothLanguages();
    void listCardFollowsTheDoubleClick();
    void sendListAndImageFromTheCardPage();

private:
    // Builds a window on the prepared folder and line, or returns null if its files cannot be
    // written. Keys in extra replace the defaults of the same name.
    std::unique_ptr<MainWindow> start(const QJsonObject &extra = QJsonObject());
    // Shows the card page, presses "Scan RDM" and ticks until the scan ends; the number of ticks.
    int scan();
    // The table is looked up in the current window on each call, so start() must have run first.
    QTableWidget *table() const { return m_window->findChild<QTableWidget *>(QStringLiteral("rdmTableWidget")); }
    // Gives an empty string both for a cell without an item and for an item without text. A cell
    // that shows a widget, such as the mode combo box, has to be read through cellWidget()
    // instead.
    QString cell(int row, int column) const;
    // Gives -1 when no row has this card. Tests go through it because the order in which a scan
    // finds the cards is not something they rely on, and a row number may change after a rescan.
    int rowOf(quint64 uid) const;

};

void TestCardPage::init()
{
    // If this check fails, Qt Test skips the test function that was about to run instead of
    // letting it use a line that is not there.
    QVERIFY(startLine(kCards));
}

void TestCardPage::cleanup()
{
    stopLine();
}

std::unique_ptr<MainWindow> TestCardPage::start(const QJsonObject &extra)
{
    // The file name here must be the one the show is written under below. Network and serial card
    // start switched off, so a test that needs one of them turns it on through extra.
    QJsonObject config{{"curentFile", "show.qzr"}, {"useNetwork", "0"}, {"serialCard", "none"}};
    // Tests that bring their own simulator reset m_line first, and then no in-process line is
    // named in the configuration.
    if (m_line)
        config.insert("dmxWidget", lineSetting());
    // Inserted last so that the test's values win. The replacement is by top-level key: a
    // "network" object from the test is taken whole, not merged.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config.insert(it.key(), it.value());
    // Both files are in the folder before the window is constructed, so it starts with this show
    // and these settings.
    if (!writeAll(m_dir->filePath("show.qzr"), kShow)
        || !writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    // The window gets the scripted prompts, so questions, menus and file pickers are answered from
    // queues and recorded instead of waiting for a person.
    auto w = std::make_unique<MainWindow>(&m_prompts);
    // The raw pointer stays valid when the unique_ptr is moved to the caller, since moving it does
    // not move the window.
    m_window = w.get();
    // With the timer stopped, ticks come from the explicit timerfunc() calls. Otherwise a test
    // that runs the event loop, for example in qWait(), would get extra ticks and the frame and
    // tick counts would vary.
    w->findChild<QTimer *>(QStringLiteral("dmxTimer"))->stop();
    // The interface opens on the fifth tick.
    for (int tick = 0; tick < 10 && !w->dmxOutput()->widgetOpen(); ++tick)
        w->timerfunc();
    // This is a warning and not a failure because some tests configure "none" as the widget. They
    // go through the ten ticks above and carry on without a line.
    if (!w->dmxOutput()->widgetOpen())
        qWarning("the virtual line did not open");
    return w;
}

// Runs a whole scan before returning, which suits cards on a line. Cards on the network answer
// through the event loop, so the network tests start their scan by hand and wait with QTRY macros.
int TestCardPage::scan()
{
    // Index 2 is the card page. It has to be showing, because the line carries RDM while this page
    // is up and DMX frames otherwise.
    m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
    m_window->findChild<QPushButton *>(QStringLiteral("RdmScanPushButton"))->click();
    int ticks = 0;
    // The limit keeps a scan that never ends from hanging the test run. A result of 0 means the
    // click did not start a scan, and 500 means the limit was reached.
    while (m_window->scanState() != 0 && ticks < 500) {
        m_window->timerfunc();
        ++ticks;
    }
    return ticks;
}

QString TestCardPage::cell(int row, int column) const
{
    // item() is null for a cell that was never filled, so the pointer is tested before its text is
    // read.
    const QTableWidgetItem *item = table()->item(row, column);
    return item ? item->text() : QString();
}

int TestCardPage::rowOf(quint64 uid) const
{
    for (int r = 0; r < table()->rowCount(); ++r) {
        if (m_window->uidOfRow(r) == uid)
            return r;
    }
    return -1;
}

void TestCardPage::scanFillsTheTable()
{
    auto w = start();
    QVERIFY(w);
    // Counted after start(), whose ticks may already have sent frames, so the comparison below
    // covers the scan alone.
    const int framesBefore = m_bus->dmxFrameCount();
    const int ticks = scan();
    // Both ends matter: 0 would be a scan that never began, and 500 one that was cut off by the
    // limit in scan(). The number is printed on failure.
    QVERIFY2(ticks > 0 && ticks < 500, qPrintable(QString::number(ticks)));
    // The line carried RDM only while the page showed.
    QCOMPARE(m_bus->dmxFrameCount(), framesBefore);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Scan finished"));
    QCOMPARE(table()->rowCount(), 3);

    const int left = rowOf(kLeft);
    const int right = rowOf(kRight);
    const int arche = rowOf(kArche);
    // The three numbers are used as row indices from here on, so a -1 has to stop the test first.
    QVERIFY(left >= 0 && right >= 0 && arche >= 0);
    // A binary card: its record, with the offset notation, the version and the model.
    QCOMPARE(cell(left, MainWindow::NameColumn), QStringLiteral("Scene gauche"));
    QCOMPARE(cell(left, MainWindow::AddressColumn), QStringLiteral("1"));
    // A binary card's mode is edited in a combo box placed over the cell, so its text comes from
    // the widget and not from cell().
    auto *mode = qobject_cast<QComboBox *>(table()->cellWidget(left, MainWindow::ModeColumn));
    QVERIFY(mode);
    QCOMPARE(mode->currentText(), QStringLiteral("Slave"));
    QCOMPARE(mode->toolTip(), QStringLiteral("0:Slave  1:Master   2:Master+Slave"));
    QCOMPARE(table()->item(left, MainWindow::SColumn)->checkState(), Qt::Checked);
    QCOMPARE(table()->item(left, MainWindow::CColumn)->checkState(), Qt::Unchecked);
    QStringList lineCells;
    for (int c = MainWindow::FirstLineColumn; c < MainWindow::FirstLineColumn + 3; ++c)
        lineCells << cell(left, c);
    // "60o10" means 60 LEDs at offset 10, and a line with offset 0 shows its size alone. The LED
    // total checked next is 120 + 120 + 60 = 300, so offsets do not count towards it.
    QCOMPARE(lineCells, (QStringList{"120", "120", "60o10"}));
    QCOMPARE(cell(left, MainWindow::LedsColumn), QStringLiteral("300"));
    QCOMPARE(cell(left, MainWindow::VersionColumn), QStringLiteral("0.3.0.9"));
    QCOMPARE(cell(left, MainWindow::ModelColumn), QStringLiteral("2"));
    QCOMPARE(cell(left, MainWindow::UidColumn), QStringLiteral("7a7000000010"));
    // The hidden column still holds its text, as the line above shows, and remains readable
    // through cell().
    QVERIFY(table()->isColumnHidden(MainWindow::UidColumn));
    // Master mode: zeros in the LED columns.
    QCOMPARE(cell(right, MainWindow::LedsColumn), QStringLiteral("0"));
    QCOMPARE(cell(right, MainWindow::FirstLineColumn), QStringLiteral("0"));
    // A JSON card: its configuration, the mode as text.
    QCOMPARE(cell(arche, MainWindow::NameColumn), QStringLiteral("Arche"));
    QCOMPARE(cell(arche, MainWindow::AddressColumn), QStringLiteral("33"));
    // For a JSON card there is no combo box, so the mode is plain text in the cell.
    QVERIFY(!table()->cellWidget(arche, MainWindow::ModeColumn));
    QCOMPARE(cell(arche, MainWindow::ModeColumn), QStringLiteral("Slave"));
    QCOMPARE(cell(arche, MainWindow::LedsColumn), QStringLiteral("600"));
    QCOMPARE(cell(arche, MainWindow::ModelColumn), QStringLiteral("17"));
    // The table answers the operator again, and the first row is selected.
    QVERIFY(!table()->signalsBlocked());
    // A selected row matters because identify and the image and list actions take their card from
    // the selection.
    QCOMPARE(table()->currentRow(), 0);
    // The French text is the translation key, not necessarily what is shown. Translating it here
    // gives the expected text in whatever language is loaded.
    QCOMPARE(table()->horizontalHeaderItem(MainWindow::SColumn)->toolTip(),
             QCoreApplication::translate("MainWindow", "Montage en S"));
    // close() returns false when the window refuses to close, so this also checks that a mere scan
    // leaves nothing that holds it open.
    QVERIFY(w->close());
}

void TestCardPage::rescanDropsSilentCards()
{
    auto w = start();
    scan();
    // The starting point for the counts below; without it a scan that found nothing could pass for
    // one that dropped rows.
    QCOMPARE(table()->rowCount(), 3);
    // Scanning again finds nothing new and keeps every row.
    scan();
    QCOMPARE(table()->rowCount(), 3);
    // The card stays on the bus but no longer answers, which is how an unplugged card looks from
    // the line. The next scan must drop its row and leave the other two.
    QVERIFY(m_bus->setSilent(kRight, true));
    scan();
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(rowOf(kRight), -1);
    QVERIFY(rowOf(kLeft) >= 0 && rowOf(kArche) >= 0);

    // An empty line: the end message says so.
    m_window->findChild<QPushButton *>(QStringLiteral("clearListPushButton"))->click();
    QCOMPARE(table()->rowCount(), 0);
    // The right card is still silent from above, so silencing these two leaves nobody to answer.
    m_bus->setSilent(kLeft, true);
    m_bus->setSilent(kArche, true);
    scan();
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Scan finished: nothing found"));
}

void TestCardPage::identifyTogglesTheSelectedCard()
{
    auto w = start();
    scan();
    const int row = rowOf(kRight);
    // The selected row decides which card identify goes to.
    table()->selectRow(row);
    auto *identify = w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"));
    // The click returns once the exchange with the card is over, so the card's state can be
    // checked straight away without running ticks.
    identify->click();
    QVERIFY(m_bus->card(kRight).identify);
    QVERIFY(!m_bus->card(kLeft).identify);
    // The green style is the button's "on" look. The second click has to clear it to an empty
    // style sheet, not to another colour.
    QCOMPARE(identify->styleSheet(), QStringLiteral("background-color: rgba(85, 255, 0, 184);"));
    QCOMPARE(w->currentCard(), kRight);
    identify->click();
    QVERIFY(!m_bus->card(kRight).identify);
    QCOMPARE(identify->styleSheet(), QString());
}

void TestCardPage::configDispatch_data()
{
    QTest::addColumn<quint64>("uid");
    QTest::addColumn<bool>("widgetDialog");
    QTest::newRow("binary card opens the widget dialog with its record") << kLeft << true;
    // A JSON card of a model without an editor of its own: the widget dialog's JSON form, with its configuration.
    QTest::newRow("model 17 JSON card opens the widget dialog with its JSON") << kArche << true;
}

void TestCardPage::configDispatch()
{
    QFETCH(quint64, uid);
    QFETCH(bool, widgetDialog);
    auto w = start();
    scan();
    const int row = rowOf(uid);
    // The Config button is a widget in the cell, one per row, and so is fetched with cellWidget().
    auto *button = qobject_cast<QPushButton *>(table()->cellWidget(row, MainWindow::ConfigColumn));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Config"));
    // The tooltip is the card's UID in hexadecimal, which ties the button to its card: kLeft gives
    // 7a7000000010.
    QCOMPARE(button->toolTip(), QString::number(uid, 16));
    button->click();
    QCOMPARE(w->configurationDialog()->isVisible(), widgetDialog);
    if (widgetDialog) {
        // Opening the dialog also makes this card the current one, which is the card the dialog's
        // buttons then talk to.
        QCOMPARE(w->currentCard(), uid);
        QVERIFY(w->configurationDialog()->windowTitle().contains(uidText(uid)));
        auto *name = w->configurationDialog()->findChild<QLineEdit *>(QStringLiteral("nomLineEdit"));
        QCOMPARE(name->text(), uid == kLeft ? QStringLiteral("Scene gauche") : QStringLiteral("Arche"));
        if (uid == kLeft) {
            CardRecord shown;
            // The dialog rebuilds a record from its fields. Parsing that record and finding the
            // name again shows that the card's data really got into the form.
            QVERIFY(CardRecord::parse(w->configurationDialog()->binaryRecord(), &shown));
            QCOMPARE(shown.nameText(), QStringLiteral("Scene gauche"));
        } else {
            // No path writes a 92-byte record into a JSON card: the dialog writes JSON.
            w->configurationDialog()->findChild<QPushButton *>(QStringLiteral("FlasherConfigPushButton"))->click();
            // Stored blocks are keyed by a pair: {0, 0} is the configuration, {1, 0} the lists,
            // and {1, n} image number n. value() gives an empty array for a block never written,
            // so a missing write fails the next check instead of crashing.
            const QByteArray stored = m_bus->card(uid).stored.value({0, 0});
            QVERIFY(QJsonDocument::fromJson(stored).isObject());
            QCOMPARE(QJsonDocument::fromJson(stored).object().value("nomCarte").toString(), QStringLiteral("Arche"));
        }
    }
    w->configurationDialog()->hide();
}

void TestCardPage::flashListsWritesTheShowImage()
{
    auto w = start();
    scan();
    auto *flash = w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"));
    // The button stays disabled after a scan although a row is selected: the card for the lists
    // must be chosen by a double click.
    QVERIFY(!flash->isEnabled());
    const int row = rowOf(kRight);
    // The signal is emitted directly, with an index in the wanted row, so the test does not depend
    // on the window being shown or on where the row lies on screen.
    emit table()->doubleClicked(table()->model()->index(row, MainWindow::NameColumn));
    QVERIFY(flash->isEnabled());
    QCOMPARE(w->currentCard(), kRight);
    flash->click();

    const QByteArray stored = m_bus->card(kRight).stored.value({1, 0});
    // The expected image comes from the same builder the program links, so this comparison proves
    // the transfer. The literal bytes further down check the builder's own layout.
    const cardimages::BuildResult expected =
        cardimages::buildListImage(QJsonDocument::fromJson(kShow).object().value("listes").toArray());
    // A 4-byte head and five entries of 20 bytes: 4 + 5 * 20 = 104.
    QCOMPARE(stored.size(), 104);
    QCOMPARE(stored, expected.data);
    // Lines of lists 0 and 1; "2:05" as 2 and 5.
    QCOMPARE(stored.mid(4, 2), QByteArray("\x00\x01", 2));
    // Skipping the head and three entries of list A, 4 + 3 * 20 = 64, lands on b1, the first entry
    // of list B. The length is passed explicitly in these arrays because a plain literal would end
    // at a zero byte.
    QCOMPARE(stored.mid(4 + 3 * 20, 2), QByteArray("\x01\x02", 2));
    // The second entry, a2, starts at 4 + 20 = 24. Its bytes 2 and 3 hold minutes and seconds as
    // two separate numbers, not a total of 125 seconds.
    QCOMPARE(stored.mid(24 + 2, 2), QByteArray("\x02\x05", 2));
    QCOMPARE(m_bus->card(kRight).powerState, 2);
    // The write went to the chosen card and no block reached this one.
    QVERIFY(m_bus->card(kLeft).stored.isEmpty());
    // The show was saved first.
    QCOMPARE(w->dirtyFlag(), 0);
}

void TestCardPage::flashConfigWritesTheRow()
{
    auto w = start();
    scan();
    const int row = rowOf(kLeft);
    // The card's own record, taken before any edit, is the reference for the fields that the table
    // has no column for.
    const CardRecord before = [&] {
        CardRecord r;
        CardRecord::parse(m_bus->card(kLeft).record, &r);
        return r;
    }();
    // FirstLineColumn + 1 is the second line, which is index 1 in the record's arrays. The third
    // line keeps its "60o10", so its offset of 10 must survive the flash.
    table()->item(row, MainWindow::FirstLineColumn + 1)->setText(QStringLiteral("90o5"));
    table()->item(row, MainWindow::NameColumn)->setText(QStringLiteral("Nouveau nom"));
    // Taken before the flash, so the check at the end can ask for exactly one more reset.
    const int resets = m_bus->card(kLeft).resetCount;
    // The answer is queued before the signal because the menu is handled inside the emit and takes
    // its answer there. Indices count from 0 in the menu text checked below: Config, Flash the
    // card, Copy config, History.
    m_prompts.queueMenuChoice(1); // "Flash the card"
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(row, 1)).center());
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Menu).last(),
             QStringLiteral("Config|Flash the card|Copy config|History…"));

    const QByteArray stored = m_bus->card(kLeft).stored.value({0, 0});
    // A binary card's configuration is a fixed record of 92 bytes.
    QCOMPARE(stored.size(), 92);
    CardRecord written;
    QVERIFY(CardRecord::parse(stored, &written));
    QCOMPARE(written.nameText(), QStringLiteral("Nouveau nom"));
    QCOMPARE(written.uid, kLeft);
    QCOMPARE(int(written.address), 1);
    // "90o5" is split at the "o" into size 90 and offset 5.
    QCOMPARE(int(written.lineSizes[1]), 90);
    QCOMPARE(int(written.lineOffsets[1]), 5);
    QCOMPARE(int(written.lineOffsets[2]), 10);
    // What the table does not show is written back as the card reported it.
    QCOMPARE(written.model, before.model);
    QCOMPARE(written.period, before.period);
    QCOMPARE(written.reserved86, before.reserved86);
    // One reset and no more: the card restarts once after the configuration is written.
    QCOMPARE(m_bus->card(kLeft).resetCount, resets + 1);
}

// A dialog write shows in the row at once, and "Flasher la carte" afterwards does not undo it.
void TestCardPage::dialogWriteShowsInRowAndFlashKeepsIt()
{
    auto w = start();
    scan();
    const int row = rowOf(kLeft);
    qobject_cast<QPushButton *>(table()->cellWidget(row, MainWindow::ConfigColumn))->click();
    configDialog *dialog = w->configurationDialog();
    QVERIFY(dialog->isVisible());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("nomLineEdit"));
    name->setText(QStringLiteral("Scene G2"));
    // This box ends up in the record's period field, which has no column in the table. That makes
    // it a good witness for whether the later flash from the table starts from the card's latest
    // record or from an old one.
    dialog->findChild<QSpinBox *>(QStringLiteral("S8RafraichissementSpinBox"))->setValue(30);
    dialog->findChild<QTableWidget *>(QStringLiteral("confLignesTableWidget"))->item(0, 0)->setText("80");
    dialog->findChild<QPushButton *>(QStringLiteral("FlasherConfigPushButton"))->click();
    CardRecord afterDialog;
    QVERIFY(CardRecord::parse(m_bus->card(kLeft).stored.value({0, 0}), &afterDialog));
    QCOMPARE(afterDialog.nameText(), QStringLiteral("Scene G2"));
    QCOMPARE(int(afterDialog.period), 30);
    // The dialog is closed before the table is used, so what follows comes from the row alone.
    dialog->hide();

    QCOMPARE(cell(row, MainWindow::NameColumn), QStringLiteral("Scene G2"));
    QCOMPARE(cell(row, MainWindow::FirstLineColumn), QStringLiteral("80"));
    // The total follows the new size: 80 + 120 + 60 = 260.
    QCOMPARE(cell(row, MainWindow::LedsColumn), QStringLiteral("260"));

    // Only the address changed in the table: everything else stays as the dialog wrote it.
    table()->item(row, MainWindow::AddressColumn)->setText(QStringLiteral("9"));
    // Menu entry 1 flashes the row. It replaces the block the dialog stored at {0, 0}, so the
    // record parsed below is the result of the second write.
    m_prompts.queueMenuChoice(1);
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(row, 1)).center());
    CardRecord afterFlash;
    QVERIFY(CardRecord::parse(m_bus->card(kLeft).stored.value({0, 0}), &afterFlash));
    QCOMPARE(afterFlash.nameText(), QStringLiteral("Scene G2"));
    // A flash built from the record as it was at the scan would put the old period back here.
    QCOMPARE(int(afterFlash.period), 30);
    QCOMPARE(int(afterFlash.lineSizes[0]), 80);
    QCOMPARE(int(afterFlash.address), 9);
    // Both writes kept what the card held before.
    QCOMPARE(QDir(m_dir->filePath("cards/7a7000000010")).entryList({"*.json"}, QDir::Files).size(), 2);
}

// Editing a line size updates "N. Leds" and "N. Lignes", and what "Flasher la carte" writes adds up.
void TestCardPage::totalsFollowLineSizes()
{
    auto w = start();
    scan();
    const int row = rowOf(kLeft);
    table()->item(row, MainWindow::FirstLineColumn)->setText(QStringLiteral("80"));
    table()->item(row, MainWindow::FirstLineColumn + 1)->setText(QStringLiteral("60"));
    table()->item(row, MainWindow::FirstLineColumn + 2)->setText(QStringLiteral("0"));
    // 80 + 60 + 0 = 140. Setting the third line to "0" also removes its offset, and a line of size
    // 0 is not counted in the number of lines, which leaves 2.
    QCOMPARE(cell(row, MainWindow::LedsColumn), QStringLiteral("140"));
    QCOMPARE(cell(row, MainWindow::LinesColumn), QStringLiteral("2"));
    m_prompts.queueMenuChoice(1);
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(row, 1)).center());
    CardRecord written;
    QVERIFY(CardRecord::parse(m_bus->card(kLeft).stored.value({0, 0}), &written));
    // The totals are stored in the record beside the sizes, so they must be written with the new
    // values too and not as the scan reported them.
    QCOMPARE(int(written.totalLeds), 140);
    QCOMPARE(int(written.lines), 2);
}

// Identify on A, then on B: both keep identifying; the button shows the selected card's state.
void TestCardPage::identifyIsPerCard()
{
    auto w = start();
    scan();
    auto *identify = w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"));
    table()->selectRow(rowOf(kLeft));
    identify->click();
    table()->selectRow(rowOf(kRight));
    // The left card is still identifying at this point; the button goes plain because it shows the
    // newly selected card, which is not.
    QVERIFY(identify->styleSheet().isEmpty());
    identify->click();
    QVERIFY(m_bus->card(kLeft).identify);
    QVERIFY(m_bus->card(kRight).identify);
    QVERIFY(!identify->styleSheet().isEmpty());
    table()->selectRow(rowOf(kLeft));
    // Back on the left card, the click has to switch it off. If the state were kept for the button
    // and not for the card, this would be read as switching on.
    identify->click();
    QVERIFY(!m_bus->card(kLeft).identify);
    QVERIFY(m_bus->card(kRight).identify);
    QVERIFY(identify->styleSheet().isEmpty());
}

// "Historique…" lists what the card held before each write and writes the chosen version back after a question
// naming the card.
void TestCardPage::historyWritesAVersionBack()
{
    auto w = start();
    scan();
    const int row = rowOf(kLeft);
    // A byte copy of the record from before the rename, to compare with what the history puts
    // back.
    const QByteArray original = m_bus->card(kLeft).record;
    table()->item(row, MainWindow::NameColumn)->setText(QStringLiteral("Renommée"));
    // The first flash replaces the old configuration and so creates the single history entry that
    // is listed below.
    m_prompts.queueMenuChoice(1);
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(row, 1)).center());
    QCOMPARE(cell(row, MainWindow::NameColumn), QStringLiteral("Renommée"));

    // Entry 3 is the history. Its dialog does not block: the emit returns while it is open, and it
    // is then found as a child of the window.
    m_prompts.queueMenuChoice(3);
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(row, 1)).center());
    auto *dialog = w->findChild<QDialog *>(QStringLiteral("cardHistoryDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->windowTitle().contains(QStringLiteral("7a7000000010")));
    auto *list = dialog->findChild<QTreeWidget *>(QStringLiteral("historyList"));
    // One write was made, so there is one version, and it carries the name from before that write.
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Scene gauche"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("1"));
    auto *write = dialog->findChild<QPushButton *>(QStringLiteral("historyWriteButton"));
    // Nothing is chosen when the dialog opens, so there is nothing to write until an entry becomes
    // current.
    QVERIFY(!write->isEnabled());
    list->setCurrentItem(list->topLevelItem(0));
    screenshotFor(dialog, QStringLiteral("history-dialog"));
    QVERIFY(write->isEnabled());
    // Refused first, to show that the question really guards the write: the row must keep the new
    // name. The same button is then pressed again with Yes.
    m_prompts.queueAsk(QMessageBox::No);
    write->click();
    QCOMPARE(m_prompts.calls().last().kind, ScriptedPrompts::Kind::Ask);
    // The question names the card by UID and by its present name, not by the name in the version
    // about to be written.
    QVERIFY(m_prompts.calls().last().text.contains(QStringLiteral("7a7000000010 Renommée")));
    QCOMPARE(cell(row, MainWindow::NameColumn), QStringLiteral("Renommée"));
    m_prompts.queueAsk(QMessageBox::Yes);
    write->click();
    QCOMPARE(m_bus->card(kLeft).record, original);
    QCOMPARE(cell(row, MainWindow::NameColumn), QStringLiteral("Scene gauche"));
    dialog->close();
}

void TestCardPage::flashConfigRefusesJsonRows()
{
    auto w = start();
    scan();
    const int row = rowOf(kArche);
    m_prompts.queueMenuChoice(1);
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(row, 1)).center());
    // Neither a block nor a reset may reach the card. A 92-byte record in this place would
    // overwrite its JSON configuration.
    QVERIFY(!m_bus->card(kArche).stored.contains({0, 0}));
    QCOMPARE(m_bus->card(kArche).resetCount, 0);
}

void TestCardPage::copyConfigOnOneRowChangesNothing()
{
    auto w = start();
    // Silenced before the first scan, so the table ends up with a single row and there is no other
    // row to copy to.
    m_bus->setSilent(kRight, true);
    m_bus->setSilent(kArche, true);
    scan();
    QCOMPARE(table()->rowCount(), 1);
    QStringList before;
    // The cell texts of the whole row are compared as one list, so a change in any text column
    // fails the test.
    for (int c = 0; c < MainWindow::CardColumns; ++c)
        before << cell(0, c);
    m_prompts.queueMenuChoice(2); // "Recopier config"
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(0, 1)).center());
    QStringList after;
    for (int c = 0; c < MainWindow::CardColumns; ++c)
        after << cell(0, c);
    QCOMPARE(after, before);
}

void TestCardPage::sendCsvAndImage()
{
    auto w = start();
    scan();
    const int row = rowOf(kLeft);
    // The list and image actions send to the card of the selected row.
    table()->selectRow(row);

    // A CSV file with a bad third line sends nothing.
    QVERIFY(writeAll(m_dir->filePath("bad.csv"), "1;2;3\n4;5;6\n7;8;9;10\n"));
    // The picker takes its answer while the action runs, so the file has to be queued before
    // trigger().
    m_prompts.queueOpenFile(m_dir->filePath("bad.csv"));
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Liste"))->trigger();
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::Message).last().contains(QStringLiteral("Err: lines of unequal length")));
    // The file is checked as a whole before sending: its first two lines are fine, yet nothing of
    // them arrives.
    QVERIFY(m_bus->card(kLeft).stored.isEmpty());

    QVERIFY(writeAll(m_dir->filePath("good.csv"), "1;2;3\n4;5;6\n"));
    m_prompts.queueOpenFile(m_dir->filePath("good.csv"));
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Liste"))->trigger();
    // The block starts with a 4-byte head whose first byte is 3, the number of values per line.
    // The six values follow line by line, which makes 10 bytes.
    QCOMPARE(m_bus->card(kLeft).stored.value({1, 0}), QByteArray("\x03\x00\x00\x00\x01\x02\x03\x04\x05\x06", 10));

    // A 2 x 1 picture red | blue as image 3.
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 255));
    QVERIFY(picture.save(m_dir->filePath("pic.png")));
    m_prompts.queueOpenFile(m_dir->filePath("pic.png"));
    // The number answers the question that follows the file picker and becomes the second half of
    // the block's key, {1, 3}.
    m_prompts.queueIntInput(3);
    const int resets = m_bus->card(kLeft).resetCount;
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Image"))->trigger();
    // An 8-byte head and then 4 bytes per pixel, 16 in all. The pixels are in the order alpha,
    // red, green, blue: FF FF 00 00 is red and FF 00 00 FF is blue.
    QCOMPARE(m_bus->card(kLeft).stored.value({1, 3}),
             QByteArray("\x10\x10\x10\xFF\x10\x00\x00\xFF\xFF\xFF\x00\x00\xFF\x00\x00\xFF", 16));
    QCOMPARE(m_bus->card(kLeft).resetCount, resets + 1);
    QCOMPARE(m_prompts.calls().last().text, QStringLiteral(" Image number:"));

    // A file that is not a picture.
    QVERIFY(writeAll(m_dir->filePath("no.png"), "nothing"));
    // The name ends in .png but the content is plain text, so the failure comes from decoding the
    // picture and not from a missing file.
    m_prompts.queueOpenFile(m_dir->filePath("no.png"));
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Image"))->trigger();
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::Message).last().startsWith(QStringLiteral("Cannot load ")));
}

void TestCardPage::networkCardsJoinTheTable()
{
    // Port 0 lets the system choose a free port, and the real number is put into the window's
    // configuration. This socket stands for a card's own port, and the second one takes what is
    // sent to the groups.
    QUdpSocket card;
    QVERIFY(card.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QUdpSocket group;
    QVERIFY(group.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    auto w = start(QJsonObject{
        {"useNetwork", "1"},
        {"network", QJsonObject{{"groups", QJsonArray{"127.0.0.1", "127.0.0.1", "127.0.0.1"}},
                                {"groupPort", group.localPort()},
                                {"cardPort", card.localPort()},
                                {"replyPort", 0}}}});
    QVERIFY(w->network());
    // The configuration asks for port 0 here as well, so the real number is known once the window
    // has bound its socket.
    const quint16 replyPort = w->network()->boundReplyPort();
    QVERIFY(replyPort != 0);

    // The total must agree with the single line of 40 LEDs. Universe 2 and address 17 are expected
    // in the table as "2:17".
    CardRecord record;
    record.address = 17;
    record.universe = 2;
    record.mode = 0;
    record.lines = 1;
    record.lineSizes[0] = 40;
    record.totalLeds = 40;
    record.setName(QStringLiteral("Reseau de la grande salle"));
    // A scan reply is one type byte, 0x10, followed by the 92-byte record, so 93 bytes in all.
    const QByteArray reply = QByteArray(1, '\x10') + record.build();
    w->network()->sendScan(); // replies are taken for a short while after a scan only
    // A new socket for each datagram means a new source port but the same address. The wait runs
    // the event loop, which is what lets the window read the datagram.
    auto receiveReply = [&](const QByteArray &datagram) {
        QUdpSocket sender;
        sender.writeDatagram(datagram, QHostAddress(QStringLiteral("127.0.0.1")), replyPort);
        QTest::qWait(50);
        QCoreApplication::processEvents();
    };
    receiveReply(reply);
    QTRY_COMPARE(table()->rowCount(), 1);
    QCOMPARE(cell(0, MainWindow::AddressColumn), QStringLiteral("2:17"));
    QCOMPARE(cell(0, MainWindow::ModelColumn), QStringLiteral("10"));
    QCOMPARE(cell(0, MainWindow::NameColumn), QStringLiteral("Reseau de la grande salle"));
    // A network card has no UID from the line, so its IP address fills that column. That is also
    // why the second reply from the same address adds no row.
    QCOMPARE(cell(0, MainWindow::UidColumn), QStringLiteral("127.0.0.1"));
    // Network rows come without a scan's end: the columns follow them all the same.
    QTRY_VERIFY(table()->columnWidth(MainWindow::NameColumn)
                > table()->fontMetrics().horizontalAdvance(cell(0, MainWindow::NameColumn)));
    // The same sender again, and datagrams that are no scan reply: nothing changes.
    receiveReply(reply);
    // One datagram with another type byte, then one with the right type byte but one byte short at
    // 92.
    receiveReply(QByteArray("\x11hello", 6));
    receiveReply(reply.left(92));
    QCOMPARE(table()->rowCount(), 1);

    // "Flash the card" on the network row: the configuration datagram with its universe.
    while (card.hasPendingDatagrams())
        card.receiveDatagram();
    // Datagrams from before were drained just above, so the next one read from this socket is the
    // flash.
    m_prompts.queueMenuChoice(1);
    emit table()->customContextMenuRequested(table()->visualItemRect(table()->item(0, 1)).center());
    // The two extra entries for network cards come at the end of the menu, so index 1 is still
    // "Flash the card".
    QVERIFY(m_prompts.texts(ScriptedPrompts::Kind::Menu).last().endsWith(QStringLiteral("|Update|getProg")));
    QVERIFY(card.waitForReadyRead(5000));
    const QByteArray configuration = card.receiveDatagram().data();
    // One type byte, 0x11, in front of the 92-byte record.
    QCOMPARE(configuration.size(), 93);
    QCOMPARE(quint8(configuration.at(0)), quint8(0x11));
    // The 1 skips the type byte: the universe is byte 53 of the record and the address starts at
    // byte 0. The casts to quint8 matter because a char may be signed.
    QCOMPARE(int(configuration.at(1 + 53)), 2);
    QCOMPARE(int(quint8(configuration.at(1))), 17);

    // Identify reaches the card's own address.
    table()->selectRow(0);
    // Identify goes out as a 4-byte datagram to the card's port, not to the group socket.
    w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"))->click();
    QVERIFY(card.waitForReadyRead(5000));
    QCOMPARE(card.receiveDatagram().data(), QByteArray("\x16\x01\x00\x00", 4));
}

void TestCardPage::againstTheSimulatorProgram()
{
    // The virtual cards as a separate program, as an operator would run them, with its stored state as witness.
    m_line.reset();
    // Objects are destroyed in reverse order: first the window, then the simulator, and last the
    // folder it stores its state in.
    QTemporaryDir store;
    CardSimProcess cardsim;
    QVERIFY(cardsim.start({"--listen", "127.0.0.1:0", "--cards", kCards, "--store", store.path(), "--control"}));
    // The program picks its own port and prints it; the pattern's group extracts the number. An
    // empty result means the line never appeared, and then the program's output is shown as the
    // reason.
    const QString port = cardsim.waitFor(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QVERIFY2(!port.isEmpty(), cardsim.output().constData());

    auto w = start(QJsonObject{{"dmxWidget", "tcp:127.0.0.1:" + port}});
    QVERIFY(w->dmxOutput()->widgetOpen());
    scan();
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Scan finished"));
    QCOMPARE(cell(rowOf(kLeft), MainWindow::FirstLineColumn + 2), QStringLiteral("60o10"));

    table()->selectRow(rowOf(kLeft));
    w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"))->click();
    const QString state = QDir(store.path()).filePath(QStringLiteral("7a7000000010_state.json"));
    // The file is read without retrying, so the test relies on the program having stored the new
    // state by the time click() returns.
    QFile stateFile(state);
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(stateFile.readAll()).object().value("identify").toBool(), true);
    // Closed so that the second open starts again at the beginning and reads the content written
    // after the next click.
    stateFile.close();
    w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"))->click();
    QVERIFY(stateFile.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(stateFile.readAll()).object().value("identify").toBool(), false);

    // One card taken off the line: the next scan drops its row.
    cardsim.command("remove 7a7000000011");
    // Waiting for the answer makes sure the card is really gone before the scan starts; the
    // command itself only goes to the program's input.
    const QString answer = cardsim.waitFor(QStringLiteral("ok[^\\n]*"));
    QVERIFY2(!answer.isEmpty(), cardsim.output().constData());
    scan();
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(rowOf(kRight), -1);
}

void TestCardPage::configDialogFromTheCardTable()
{
    // A model 4 card whose firmware predates the QML editor: its JSON goes through the widget dialog.
    constexpr quint64 kJson = 0x7a7000000044;
    // "outLines" and "futureKey" are compared after the flash to show that the dialog edits the
    // card's own JSON and does not write a new object from its fields.
    const QJsonObject reported{{"modele", 4}, {"nomCarte", "Avant"}, {"DMXaddr", 49}, {"masterMode", 0},
                               {"lineSizes", QJsonArray{100, 50, 0, 0, 0, 0, 0, 0}},
                               {"outLines", QJsonArray{QJsonObject{{"invert", 1}}}}, {"futureKey", "kept"}};
    SimCard jsonCard;
    jsonCard.uid = kJson;
    jsonCard.model = 4;
    jsonCard.version = 0x00030201;
    jsonCard.label = QStringLiteral("Avant");
    jsonCard.dmxAddress = 49;
    jsonCard.jsonConfig = QJsonDocument(reported).toJson(QJsonDocument::Compact);
    // Built last, because it takes the card as an argument and needs the fields above filled in.
    jsonCard.record = buildCardRecord(jsonCard, QJsonObject{{"name", "Avant"}});
    // Added before the window starts, so the scan finds four cards: the three from the file and
    // this one.
    m_bus->addCard(jsonCard);

    auto w = start();
    scan();
    QCOMPARE(table()->rowCount(), 4);
    // The same dialog object serves both cards, one after the other.
    configDialog *dialog = w->configurationDialog();

    // A binary card: its record is read, a line size changed and flashed back with the card's own tail bytes.
    const QByteArray before = m_bus->card(kLeft).record;
    qobject_cast<QPushButton *>(table()->cellWidget(rowOf(kLeft), MainWindow::ConfigColumn))->click();
    QVERIFY(dialog->isVisible());
    auto *lines = dialog->findChild<QTableWidget *>(QStringLiteral("confLignesTableWidget"));
    // Row 1 is the second line, 120 LEDs as the card reported it. It matches lineSizes[1] in the
    // record.
    QCOMPARE(lines->item(1, 0)->text(), QStringLiteral("120"));
    lines->item(1, 0)->setText(QStringLiteral("77"));
    dialog->findChild<QPushButton *>(QStringLiteral("FlasherConfigPushButton"))->click();
    const QByteArray stored = m_bus->card(kLeft).stored.value({0, 0});
    QCOMPARE(stored.size(), 92);
    CardRecord written;
    QVERIFY(CardRecord::parse(stored, &written));
    QCOMPARE(int(written.lineSizes[1]), 77);
    // Bytes 86 to 91 and bytes 47 and 48 were not edited, so they must come back exactly as the
    // card held them.
    QCOMPARE(stored.mid(86), before.mid(86));
    QCOMPARE(stored.mid(47, 2), before.mid(47, 2));
    // Hidden so that the visibility check after the next click proves that this click opened the
    // dialog.
    dialog->hide();

    // The JSON card: read, renamed, flashed; every other key stays, and the card is reset.
    const int resets = m_bus->card(kJson).resetCount;
    qobject_cast<QPushButton *>(table()->cellWidget(rowOf(kJson), MainWindow::ConfigColumn))->click();
    QVERIFY(dialog->isVisible());
    // Reads the configuration from the card again, so the name below comes from the card and not
    // from an earlier use of the dialog.
    dialog->findChild<QPushButton *>(QStringLiteral("LireConfigPushButton"))->click();
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("nomLineEdit"));
    QCOMPARE(name->text(), QStringLiteral("Avant"));
    name->setText(QStringLiteral("Arrière"));
    dialog->findChild<QPushButton *>(QStringLiteral("FlasherConfigPushButton"))->click();
    // A copy with just the name replaced. QJsonObject shares its data until written to, so the
    // insert leaves the reported object as it was.
    QJsonObject expected = reported;
    expected.insert("nomCarte", QStringLiteral("Arrière"));
    const QJsonObject storedJson = QJsonDocument::fromJson(m_bus->card(kJson).stored.value({0, 0})).object();
    QCOMPARE(storedJson.value("nomCarte"), expected.value("nomCarte"));
    QCOMPARE(storedJson.value("outLines"), expected.value("outLines"));
    QCOMPARE(storedJson.value("futureKey"), expected.value("futureKey"));
    QCOMPARE(storedJson.value("DMXaddr"), expected.value("DMXaddr"));
    QCOMPARE(m_bus->card(kJson).resetCount, resets + 1);
}

void TestCardPage::simulatedNetworkCards()
{
    quint16 replyPort = 0;
    {
        // Window and simulator must both be told the reply port before either starts, so a free
        // one is found by binding to port 0. The inner scope closes the probe and frees the port
        // for the window.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        replyPort = probe.localPort();
    }
    CardSimNet net;
    QString error;
    // The cards have loopback addresses of their own, which is how the window can tell them apart
    // as network cards.
    QVERIFY2(net.loadCards(R"({"cards":[
        {"uid":"7a7000000a01","ip":"127.0.0.31","address":17,"record":{"name":"Mat A","universe":2,"lineLeds":[40]}},
        {"uid":"7a7000000a02","ip":"127.0.0.32","address":1,"record":{"name":"Mat B","universe":1,"lineLeds":[8]}}]})",
                           &error), qPrintable(error));
    CardSimNetSettings settings;
    // Plain loopback addresses take the place of the groups, in the same order as in the window's
    // configuration below. The first one is used for universe 1.
    settings.groups = {QHostAddress("127.0.0.41"), QHostAddress("127.0.0.42"), QHostAddress("127.0.0.45")};
    settings.groupPort = 0;
    settings.cardPort = 0;
    settings.replyPort = replyPort;
    // The simulator must be running before the window is configured, since groupPort() and
    // cardPort() give the real numbers chosen for the zeros above.
    QVERIFY2(net.start(settings, &error), qPrintable(error));

    m_line.reset();
    auto w = start(QJsonObject{
        {"useNetwork", "1"},
        {"dmxWidget", "none"},
        {"network", QJsonObject{{"groups", QJsonArray{"127.0.0.41", "127.0.0.42", "127.0.0.45"}},
                                {"groupPort", net.groupPort()},
                                {"cardPort", net.cardPort()},
                                {"replyPort", replyPort}}}});
    w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
    w->findChild<QPushButton *>(QStringLiteral("RdmScanPushButton"))->click();
    // Replies arrive through the event loop, so this keeps processing events until both rows are
    // there.
    QTRY_COMPARE(table()->rowCount(), 2);
    QTRY_COMPARE(net.scanCount(), 1);
    // The replies may come in either order, so the addresses are sorted before they are compared.
    QStringList addresses{cell(0, MainWindow::AddressColumn), cell(1, MainWindow::AddressColumn)};
    addresses.sort();
    QCOMPARE(addresses, (QStringList{"1:1", "2:17"}));

    // Identify reaches the card of the selected row, and only that one.
    const int row = cell(0, MainWindow::UidColumn) == QLatin1String("127.0.0.32") ? 0 : 1;
    table()->selectRow(row);
    w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"))->click();
    // Waits until the request has arrived at the right card, and then checks that the other one
    // did not get it.
    QTRY_VERIFY(net.card(QStringLiteral("127.0.0.32")).identify);
    QVERIFY(!net.card(QStringLiteral("127.0.0.31")).identify);

    // Back on the first page the universe goes to the group of universe 1.
    w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(0);
    w->setPotar(0, 42);
    // A single tick sends one universe, and the wait below gives it time to arrive.
    w->timerfunc();
    // Byte 0 of a DMX frame is the start code, so channel 1 is byte 1. While no frame has arrived,
    // mid() is empty; the padding to one byte keeps at(0) valid and the comparison simply tries
    // again.
    QTRY_COMPARE(int(quint8(net.lastDmxFrame().mid(1, 1).leftJustified(1, 0).at(0))), 42);
    QCOMPARE(net.lastDmxGroup(), QHostAddress(QStringLiteral("127.0.0.41")));
}

void TestCardPage::serialCardCarriesTheUniverse()
{
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("dmx.bin"));
    CardSimProcess cardsim;
    QVERIFY(cardsim.start({"--listen", "127.0.0.1:0", "--serial", "--dump-dmx", dump}));
    // The program creates a pseudo terminal and prints its path, which then serves as the serial
    // card's device name.
    const QString pty = cardsim.waitFor(QStringLiteral("serial card on (\\S+)"));
    QVERIFY2(!pty.isEmpty(), cardsim.output().constData());

    m_line.reset();
    auto w = start(QJsonObject{{"dmxWidget", "none"}, {"serialCard", pty}});
    // The window looks for the card from its event loop.
    QTRY_VERIFY_WITH_TIMEOUT(w->serialLink()->isOpen(), 5000);
    // Sliders count from 0 and byte 0 of the frame is the start code, so slider 0 is found in byte
    // 1 and slider 15 in byte 16.
    w->setPotar(0, 77);
    w->setPotar(15, 5);
    // The first frames after the version request are held back; then every tick sends the universe.
    for (int tick = 0; tick < 15; ++tick)
        w->timerfunc();
    // QPixmap has no comparison operator, so both pictures are compared as images.
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("usbStateLabel"))->pixmap(Qt::ReturnByValue).toImage(),
             QPixmap(QStringLiteral(":/images/img/USB.png")).toImage());
    QByteArray frame;
    QElapsedTimer clock;
    clock.start();
    // The other process writes the dump in its own time, and a read may meet an empty or partial
    // file. It is read again until it holds 513 bytes, the start code and 512 channels, or 15
    // seconds have passed.
    while (clock.elapsed() < 15000) {
        QFile f(dump);
        if (f.open(QIODevice::ReadOnly))
            frame = f.readAll();
        if (frame.size() == 513)
            break;
        QTest::qWait(50);
    }
    QCOMPARE(frame.size(), 513);
    QCOMPARE(int(quint8(frame.at(1))), 77);
    QCOMPARE(int(quint8(frame.at(16))), 5);
}

namespace {

// A fourth card whose name and line cells are wider than the table's usual columns.
const QByteArray kWideCard = R"({"cards": [{
  "uid": "7a7000000020", "model": 2, "version": "0.3.0.9", "label": "Salle des fetes - grande arche Nord",
  "address": 49,
  "record": {"name": "Salle des fetes - grande arche Nord", "mode": 0, "lineLeds": [600, 600, 60, 1200],
             "lineOffsets": [10, 0, 250, 1000]}}]})";
// Must be the UID written in the JSON above, since the row is looked up by it.
constexpr quint64 kWide = 0x7a7000000020;

// The view places its cell widgets at the next turn of the event loop after columns are resized.
void settledScreenshot(QWidget *widget, const QString &name)
{
    // Without running the event loop first, the picture would show the buttons and combo boxes at
    // their old places.
    QTest::qWait(50);
    screenshotFor(widget, name);
}

// Triggers the same menu actions an operator would use, so the visible texts are changed by the
// program's own path.
void setLanguage(MainWindow *w, bool french)
{
    w->findChild<QAction *>(french ? QStringLiteral("actionFran_ais") : QStringLiteral("actionAnglais"))->trigger();
}

} // namespace

void TestCardPage::cardTableReadableInBothLanguages()
{
    // Adds to the cards already on the bus, so the scan finds four.
    QVERIFY(m_bus->loadCards(kWideCard));
    auto w = start();
    w->resize(1100, 600);
    w->show();
    // The window is really shown in this test, because widths, cell widgets and the dialogs'
    // visible parts are measured and pictured.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    scan();
    QCOMPARE(table()->rowCount(), 4);
    const int wide = rowOf(kWide);
    QVERIFY(wide >= 0);
    QCOMPARE(cell(wide, MainWindow::NameColumn), QStringLiteral("Salle des fetes - grande arche Nord"));
    // The fourth line, 1200 LEDs at offset 1000, is the longest line cell and tests the width of a
    // column that is usually narrow.
    QCOMPARE(cell(wide, MainWindow::FirstLineColumn + 3), QStringLiteral("1200o1000"));
    QVERIFY(table()->horizontalHeader()->stretchLastSection());

    // In column order, including the hidden UID column, because headers() goes through the columns
    // without skipping hidden ones.
    const QStringList french{"config", "Nom", "Adr.", "Mode", "S", "C", "N. Lignes", "N. Leds", "L 1", "L 2", "L 3",
                             "L 4", "L 5", "L 6", "L 7", "L 8", "Version", "UID", "Modèle"};
    const QStringList english{"config", "Name", "addr.", "Mode", "S", "C", "Lines N.", "Leds N.", "L 1", "L 2",
                              "L 3", "L 4", "L 5", "L 6", "L 7", "L 8", "Version", "UID", "Model"};
    auto headers = [this] {
        QStringList texts;
        for (int c = 0; c < table()->columnCount(); ++c)
            texts << table()->horizontalHeaderItem(c)->text();
        return texts;
    };
    // Every cell, cell widget and header of a visible column is as wide as what it shows.
    auto cutCells = [this] {
        // The faults are collected as text instead of a yes or no, so a failed comparison with the
        // empty list names the cell or header that is cut.
        QStringList cut;
        QHeaderView *header = table()->horizontalHeader();
        const int headerMargins = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // Headers of selected sections are drawn in bold.
        QFont bold = header->font();
        bold.setBold(true);
        // A cell's text is drawn inside the focus frame's margin, on both sides.
        const int cellMargins = 2 * (table()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table()) + 1);
        for (int c = 0; c < table()->columnCount(); ++c) {
            // A hidden column has width 0 and would be reported as cut for each of its cells.
            if (table()->isColumnHidden(c))
                continue;
            const int width = table()->columnWidth(c);
            const QString title = table()->horizontalHeaderItem(c)->text();
            if (width < QFontMetrics(bold).horizontalAdvance(title) + headerMargins)
                cut << QStringLiteral("header ") + title;
            for (int r = 0; r < table()->rowCount(); ++r) {
                const QTableWidgetItem *item = table()->item(r, c);
                if (item && width < table()->fontMetrics().horizontalAdvance(item->text()) + cellMargins)
                    cut << QStringLiteral("%1,%2 %3").arg(r).arg(c).arg(item->text());
                // Cells with a button or combo box are measured by the widget's size hint. A cell
                // may have an item, a widget, or both, so each is tested on its own.
                if (const QWidget *inCell = table()->cellWidget(r, c); inCell && width < inCell->sizeHint().width())
                    cut << QStringLiteral("%1,%2 widget").arg(r).arg(c);
            }
        }
        return cut;
    };
    // The window starts in English. This is checked before the switch, so that the French headers
    // further down prove a change.
    QCOMPARE(headers(), english);
    QCOMPARE(cutCells(), QStringList());
    settledScreenshot(w.get(), QStringLiteral("card-page-en"));

    setLanguage(w.get(), true);
    QCOMPARE(headers(), french);
    // The columns are fitted to their content again by this scan, now with the French titles,
    // which differ in length.
    scan();
    QCOMPARE(cutCells(), QStringList());
    settledScreenshot(w.get(), QStringLiteral("card-page-fr"));

    // Both configuration dialogs of the page, as the Config buttons open them: a record card and a JSON card.
    for (const bool inFrench : {true, false}) {
        setLanguage(w.get(), inFrench);
        const QString language = inFrench ? QStringLiteral("fr") : QStringLiteral("en");
        // Called directly with the row, looked up afresh in each round.
        w->buttonConfigClicked(rowOf(kLeft));
        configDialog *dialog = w->configurationDialog();
        QTRY_VERIFY(dialog->isVisible());
        // isVisible() is true only when the dialog itself is showing, so the wait above has to
        // come first. The label is hidden for the model 2 record card and shown for the model 17
        // JSON card.
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("c253Label"))->isVisible());
        settledScreenshot(dialog, QStringLiteral("config-model2-") + language);
        // The dialog is still open from the card before, so this also checks that it changes its
        // form in place.
        w->buttonConfigClicked(rowOf(kArche));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("c253Label"))->isVisible());
        settledScreenshot(dialog, QStringLiteral("config-model17-") + language);
        dialog->hide();
    }

    // The status bar after a list write, in both languages.
    for (const bool inFrench : {false, true}) {
        setLanguage(w.get(), inFrench);
        // The double click chooses the card for the lists and enables the button that is pressed
        // next.
        emit table()->doubleClicked(table()->model()->index(rowOf(kRight), MainWindow::NameColumn));
        w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"))->click();
        settledScreenshot(w->statusBar(), inFrench ? QStringLiteral("status-bar-fr") : QStringLiteral("status-bar-en"));
    }
    // And idle, once the messages are gone.
    w->statusBar()->clearMessage();
    // The loop above ends in French, so the idle picture is French too.
    settledScreenshot(w->statusBar(), QStringLiteral("status-bar-idle-fr"));
}

void TestCardPage::listCardFollowsTheDoubleClick()
{
    auto w = start();
    scan();
    auto *flash = w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"));
    auto *label = w->findChild<QLabel *>(QStringLiteral("listCardLabel"));
    QVERIFY(label);
    // The window is never shown in this test, so isVisible() would be false. isVisibleTo() asks
    // whether the label would show if the window did.
    QVERIFY(label->isVisibleTo(w.get()));
    // No card chosen: the page says how to choose one.
    QVERIFY(!flash->isEnabled());
    QVERIFY(flash->toolTip().contains(QStringLiteral("double-click")));
    QCOMPARE(label->text(), QStringLiteral("Card for “Flash Lists”: none (double-click a card's row)"));
    // A single click without a chosen card does not choose one; it only brings up the hint in the
    // status bar.
    emit table()->cellClicked(rowOf(kLeft), MainWindow::NameColumn);
    QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("Double-click a card's row to choose it for “Flash Lists”"));

    emit table()->doubleClicked(table()->model()->index(rowOf(kRight), MainWindow::NameColumn));
    QVERIFY(flash->isEnabled());
    QCOMPARE(label->text(), QStringLiteral("Card for “Flash Lists”: Scene droite (7a7000000011)"));
    // Once chosen, a click says nothing more.
    w->statusBar()->clearMessage();
    // The message was cleared just before, so text here could only come from this click.
    emit table()->cellClicked(rowOf(kLeft), MainWindow::NameColumn);
    QVERIFY(w->statusBar()->currentMessage().isEmpty());

    // Other actions talk to other cards meanwhile (identify, a rescan): the lists still go to the chosen card.
    table()->selectRow(rowOf(kLeft));
    w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"))->click();
    // The second click turns identify off again. What remains is that the current card is now the
    // left one, which differs from the card chosen for the lists.
    w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"))->click();
    QCOMPARE(w->currentCard(), kLeft);
    scan();
    QVERIFY(flash->isEnabled());
    flash->click();
    // Both sides are checked: the lists arrive at the chosen card, and the current card gets none.
    QVERIFY(m_bus->card(kRight).stored.contains({1, 0}));
    QVERIFY(!m_bus->card(kLeft).stored.contains({1, 0}));

    // The label follows the language and a new name of the card's row.
    setLanguage(w.get(), true);
    QCOMPARE(label->text(), QStringLiteral("Carte pour « Flasher Listes » : Scene droite (7a7000000011)"));
    // Setting the item's text stands for an edit in the table; the label must follow without a new
    // double click.
    table()->item(rowOf(kRight), MainWindow::NameColumn)->setText(QStringLiteral("Scene droite 2"));
    QCOMPARE(label->text(), QStringLiteral("Carte pour « Flasher Listes » : Scene droite 2 (7a7000000011)"));

    // The card leaves: its row goes at the next scan, and so does the choice.
    QVERIFY(m_bus->setSilent(kRight, true));
    scan();
    QCOMPARE(rowOf(kRight), -1);
    // With the row gone, the choice is dropped as well, so the lists cannot be sent to a card that
    // is no longer in the table.
    QVERIFY(!flash->isEnabled());
    QCOMPARE(label->text(),
             QStringLiteral("Carte pour « Flasher Listes » : aucune (double-cliquer la ligne d'une carte)"));
    // The same when the table is cleared.
    emit table()->doubleClicked(table()->model()->index(rowOf(kLeft), MainWindow::NameColumn));
    // Chosen again on a card that is still present, so that the clearing below has a choice to
    // remove.
    QVERIFY(flash->isEnabled());
    w->findChild<QPushButton *>(QStringLiteral("clearListPushButton"))->click();
    QVERIFY(!flash->isEnabled());
    QVERIFY(label->text().contains(QStringLiteral("aucune")));
}

void TestCardPage::sendListAndImageFromTheCardPage()
{
    auto w = start();
    scan();
    // "Envoi Liste" looks for its file in the working folder.
    m_prompts.clearCalls();
    // No file is queued, so the action ends at the picker and exactly one call is recorded.
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Liste"))->trigger();
    QCOMPARE(m_prompts.calls().size(), 1);
    QCOMPARE(m_prompts.calls().at(0).kind, ScriptedPrompts::Kind::OpenFile);
    // The recorded extra is the folder the picker opens in. Canonical paths are compared because a
    // temporary folder may be reached through a symbolic link.
    QCOMPARE(QFileInfo(m_prompts.calls().at(0).extra).canonicalFilePath(), QFileInfo(m_dir->path()).canonicalFilePath());

    // "Envoi Image" has a button on the card page; it sends to the card of the selected row.
    auto *button = w->findChild<QPushButton *>(QStringLiteral("envoiImagePushButton"));
    QVERIFY(button);
    QVERIFY(button->isVisibleTo(w.get()));
    QCOMPARE(button->text(), QStringLiteral("Send Image"));
    QAction *action = w->findChild<QAction *>(QStringLiteral("actionEnvoi_Image"));
    // Shows that the button goes through the menu action, and does so once; a button connected
    // twice would give a count of 2.
    QSignalSpy triggered(action, &QAction::triggered);
    // Takes whichever card is not current, so the image can reach it only if the row selection
    // decides the target.
    const quint64 target = w->currentCard() == kRight ? kLeft : kRight;
    table()->selectRow(rowOf(target));
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 0, 0));
    QVERIFY(picture.save(m_dir->filePath("pic.png")));
    m_prompts.clearCalls();
    m_prompts.queueOpenFile(m_dir->filePath("pic.png"));
    m_prompts.queueIntInput(2);
    button->click();
    QCOMPARE(triggered.count(), 1);
    // Call 0 is the file picker, which comes before the question for the number.
    QCOMPARE(QFileInfo(m_prompts.calls().at(0).extra).canonicalFilePath(), QFileInfo(m_dir->path()).canonicalFilePath());
    // The answer 2 gives the block key {1, 2}.
    QVERIFY(m_bus->card(target).stored.contains({1, 2}));
    QCOMPARE(w->currentCard(), target);
}

// Written out instead of using a QTEST macro so that the resources can be registered before the
// application and the tests start.
int main(int argc, char *argv[])
{
    // Resources linked in from a static library are not registered by themselves; without this the
    // icons, such as the USB picture compared above, could be missing.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestCardPage test;
    // Returns the number of failed tests as the exit code, so 0 means that all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_cardpage.moc"
