// The card page with every kind of card at once, headless: cards of the DMX line (in-process virtual line), network
// cards (in-process, on loopback) and the serial card (a pseudo-terminal). Each row's card is reached over its own
// link only, the serial card has a row of its own beside the others, every write that ends well names the card in
// the status bar, an action over a dead line says so and changes nothing, and what a card held is kept in its
// history before it is written. Ticks are driven by calling timerfunc(); protocol waits are skipped.
#include "cardform.h"
#include "cardhistory.h"
#include "cardimages.h"
#include "cardrecord.h"
#include "cardsimbus.h"
#include "cardsimline.h"
#include "cardsimnet.h"
#include "cardsimserial.h"
#include "configdialog.h"
#include "dmxoutput.h"
#include "mainwindow.h"
#include "networktransport.h"
#include "prompts.h"
#include "qmlconfig.h"
#include "usbcomm.h"
#include "waits.h"
#include "virtuallinefixture.h"
#include "workingfolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

const QString kCards = QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json");
constexpr quint64 kLeft = 0x7a7000000010;
constexpr quint64 kRight = 0x7a7000000011;
const QString kMatA = QStringLiteral("127.0.0.31");
const QByteArray kSerialConfig = R"({"modele":21,"nomCarte":"Lumo","DMXaddr":1,"masterMode":0,"outMode":0,)"
                                 R"("lineSizes":[20,30,0,0,0,0,0,0]})";

const QByteArray kShow = R"({"DMX2Kalto_V":"V0.3","listes":[
  {"Liste":"A","Memoires":[{"Nom":"a1","Tps":"0:10","DMX":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]},
                           {"Nom":"a2","Tps":"2:05","DMX":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,255]}]}]})";

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QJsonObject parse(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestCardRows : public QObject, private VirtualLineFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void serialCardBesideTheOthers();
    void networkRowsStayOnTheNetwork();
    void rescanWhileNetworkCardsAnswer();
    void successMessagesNameTheCard();
    void deadLineChangesNothing();
    void historyBeforeSerialWriteAndCopy();

private:
    struct Options
    {
        bool network = false;
        bool serial = false;
    };
    // The window on the virtual line, with network cards and the serial card when asked. The serial card is found
    // before the line is opened, as when it answers first.
    std::unique_ptr<MainWindow> start(Options options);
    void scan();
    QTableWidget *table() const { return m_window->findChild<QTableWidget *>(QStringLiteral("rdmTableWidget")); }
    QString cell(int row, int column) const;
    int rowOf(quint64 uid) const;
    int rowOfText(int column, const QString &text) const;
    void menu(int row, int choice);
    QString status() const { return m_window->statusBar()->currentMessage(); }
    bool progressComplete() const;

    std::unique_ptr<CardSimNet> m_net;
    std::unique_ptr<CardSimSerial> m_serial;
};

void TestCardRows::init()
{
    QVERIFY(startLine(kCards));
}

void TestCardRows::cleanup()
{
    m_serial.reset();
    m_net.reset();
    stopLine();
}

std::unique_ptr<MainWindow> TestCardRows::start(Options options)
{
    QJsonObject config{{"curentFile", "show.qzr"},
                       {"useNetwork", "0"},
                       {"serialCard", "none"},
                       {"dmxWidget", QStringLiteral("tcp:127.0.0.1:%1").arg(m_line->port())}};
    if (options.network) {
        quint16 replyPort = 0;
        {
            QUdpSocket probe;
            if (!probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0))
                return nullptr;
            replyPort = probe.localPort();
        }
        m_net = std::make_unique<CardSimNet>();
        QString error;
        const QByteArray cards = R"({"cards":[
            {"uid":"7a7000000a01","ip":"127.0.0.31","address":17,
             "record":{"name":"Mat A","universe":2,"lineLeds":[40]}},
            {"uid":"7a7000000a02","ip":"127.0.0.32","address":1,
             "record":{"name":"Mat B","universe":1,"lineLeds":[8]}}]})";
        if (!m_net->loadCards(cards, &error))
            return nullptr;
        CardSimNetSettings settings;
        settings.groups = {QHostAddress("127.0.0.41"), QHostAddress("127.0.0.42"), QHostAddress("127.0.0.45")};
        settings.groupPort = 0;
        settings.cardPort = 0;
        settings.replyPort = replyPort;
        if (!m_net->start(settings, &error))
            return nullptr;
        config.insert("useNetwork", "1");
        config.insert("network", QJsonObject{{"groups", QJsonArray{"127.0.0.41", "127.0.0.42", "127.0.0.45"}},
                                             {"groupPort", m_net->groupPort()},
                                             {"cardPort", m_net->cardPort()},
                                             {"replyPort", replyPort}});
    }
    if (options.serial) {
        m_serial = std::make_unique<CardSimSerial>();
        if (!m_serial->start())
            return nullptr;
        m_serial->setConfig(kSerialConfig);
        config.insert("serialCard", m_serial->devicePath());
    }
    if (!writeAll(m_dir->filePath("show.qzr"), kShow)
        || !writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    w->findChild<QTimer *>(QStringLiteral("dmxTimer"))->stop();
    if (options.serial) {
        // The window looks for the serial card from its event loop; it answers before the first tick.
        QElapsedTimer clock;
        clock.start();
        while (!w->serialLink()->isOpen() && clock.elapsed() < 5000)
            QTest::qWait(20);
        if (!w->serialLink()->isOpen())
            qWarning("the serial card did not answer");
    }
    // The line opens on the fifth tick.
    for (int tick = 0; tick < 25 && !w->dmxOutput()->widgetOpen(); ++tick)
        w->timerfunc();
    if (!w->dmxOutput()->widgetOpen())
        qWarning("the virtual line did not open");
    return w;
}

void TestCardRows::scan()
{
    m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
    m_window->findChild<QPushButton *>(QStringLiteral("RdmScanPushButton"))->click();
    for (int tick = 0; tick < 500 && m_window->scanState() != 0; ++tick)
        m_window->timerfunc();
}

QString TestCardRows::cell(int row, int column) const
{
    const QTableWidgetItem *item = table()->item(row, column);
    return item ? item->text() : QString();
}

int TestCardRows::rowOf(quint64 uid) const
{
    for (int r = 0; r < table()->rowCount(); ++r) {
        if (m_window->cardLink(r) == MainWindow::CardLink::Rdm && m_window->uidOfRow(r) == uid)
            return r;
    }
    return -1;
}

int TestCardRows::rowOfText(int column, const QString &text) const
{
    for (int r = 0; r < table()->rowCount(); ++r) {
        if (cell(r, column) == text)
            return r;
    }
    return -1;
}

void TestCardRows::menu(int row, int choice)
{
    m_prompts.queueMenuChoice(choice);
    emit table()->customContextMenuRequested(table()->visualRect(table()->model()->index(row, 1)).center());
}

bool TestCardRows::progressComplete() const
{
    const auto *bar = m_window->findChild<QProgressBar *>(QStringLiteral("statusProgressBar"));
    return bar && bar->maximum() > 0 && bar->value() == bar->maximum();
}

// With the serial card found, the line is still opened, scanned and used, the network cards still join and answer,
// and the serial card has a row of its own whose Config opens the QML dialog for it.
void TestCardRows::serialCardBesideTheOthers()
{
    auto w = start({true, true});
    QVERIFY(w);
    QVERIFY(w->serialLink()->isOpen());
    QVERIFY(w->dmxOutput()->widgetOpen());

    // The card page shows (it is not replaced by the dialog), with the serial card's row.
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(2);
    QCOMPARE(tabs->currentIndex(), 2);
    QVERIFY(!w->qmlConfigurationDialog()->isVisible());
    int serial = w->serialCardRow();
    QVERIFY(serial >= 0);
    QCOMPARE(cell(serial, MainWindow::AddressColumn), QStringLiteral("USB"));
    QCOMPARE(cell(serial, MainWindow::NameColumn), QStringLiteral("qzrAmbrel"));
    QCOMPARE(cell(serial, MainWindow::ModelColumn), QStringLiteral("21"));
    QTRY_COMPARE(cell(w->serialCardRow(), MainWindow::VersionColumn), QStringLiteral("1.0.0"));
    QCOMPARE(w->uidOfRow(serial), w->serialLink()->cardKey());

    // The scan finds the line's cards, the network cards answer theirs, and the serial row stays.
    scan();
    QTRY_COMPARE(table()->rowCount(), 6);
    QVERIFY(rowOf(kLeft) >= 0 && rowOf(kRight) >= 0);
    QVERIFY(rowOfText(MainWindow::UidColumn, kMatA) >= 0);
    serial = w->serialCardRow();
    QVERIFY(serial >= 0);
    QCOMPARE(cell(serial, MainWindow::AddressColumn), QStringLiteral("USB"));
    if (!qEnvironmentVariableIsEmpty("GLINTROW_SCREENSHOT_DIR")) {
        w->resize(1100, 520);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->grab().save(qEnvironmentVariable("GLINTROW_SCREENSHOT_DIR") + QStringLiteral("/card-rows.png"));
    }

    // An action on each card reaches it over its link.
    auto *identify = w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"));
    table()->selectRow(rowOf(kLeft));
    identify->click();
    QVERIFY(m_bus->card(kLeft).identify);
    table()->selectRow(rowOfText(MainWindow::UidColumn, kMatA));
    identify->click();
    QTRY_VERIFY(m_net->card(kMatA).identify);
    QVERIFY(!m_bus->card(kRight).identify);
    // The serial card has no identify: the status bar says so and nothing is sent.
    const int commandsBefore = m_serial->commands().size();
    table()->selectRow(w->serialCardRow());
    identify->click();
    QCOMPARE(status(), QStringLiteral("“Identify” does not exist for the USB card"));
    QVERIFY(identify->styleSheet().isEmpty());
    QCOMPARE(m_serial->commands().size(), commandsBefore);

    // The serial row's Config: the QML dialog for the serial card, read over its link.
    const int rdmBefore = m_bus->rdmRequests();
    qobject_cast<QPushButton *>(table()->cellWidget(w->serialCardRow(), MainWindow::ConfigColumn))->click();
    QmlConfig *dialog = w->qmlConfigurationDialog();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->serialCard());
    QCOMPARE(dialog->uid(), w->serialLink()->cardKey());
    QTRY_COMPARE_WITH_TIMEOUT(parse(dialog->jsonConfig().toUtf8()), parse(kSerialConfig), 10000);
    QCOMPARE(m_bus->rdmRequests(), rdmBefore);
    dialog->hide();

    // "Flasher Listes" to the serial card: over its link, said written once the card acknowledges.
    emit table()->doubleClicked(table()->model()->index(w->serialCardRow(), MainWindow::NameColumn));
    w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"))->click();
    const cardimages::BuildResult lists = cardimages::buildListImage(w->lists());
    QTRY_COMPARE_WITH_TIMEOUT(m_serial->lastList(), lists.data, 10000);
    QTRY_COMPARE(status(), QStringLiteral("Lists written to 'qzrAmbrel' (USB): 2 lines"));
    QVERIFY(progressComplete());
    QCOMPARE(m_bus->rdmRequests(), rdmBefore);

    // An RDM card's Config after it: its own editor over RDM, nothing from the serial card.
    qobject_cast<QPushButton *>(table()->cellWidget(rowOf(kLeft), MainWindow::ConfigColumn))->click();
    QVERIFY(w->configurationDialog()->isVisible());
    QVERIFY(!dialog->serialCard());
    w->configurationDialog()->hide();

    // Back on the first page, the universe goes to the line and to the serial card.
    tabs->setCurrentIndex(0);
    w->setPotar(0, 66);
    w->serialLink()->setDmxPause(0); // the panel's line test held the serial card's frames back for a while
    const int lineFrames = m_bus->dmxFrameCount();
    const int serialFrames = m_serial->dmxFrameCount();
    for (int tick = 0; tick < 20; ++tick)
        w->timerfunc();
    QVERIFY(w->dmxOutput()->widgetOpen());
    QTRY_VERIFY(m_bus->dmxFrameCount() > lineFrames);
    QTRY_VERIFY(m_serial->dmxFrameCount() > serialFrames);
    QCOMPARE(int(quint8(m_serial->lastDmxFrame().at(1))), 66);

    // The serial card unplugged: its row leaves with its link, the others stay.
    m_serial->stop();
    for (int tick = 0; tick < 50 && w->serialLink()->isOpen(); ++tick) {
        w->timerfunc();
        QTest::qWait(5);
    }
    QVERIFY(!w->serialLink()->isOpen());
    QCOMPARE(w->serialCardRow(), -1);
    QCOMPARE(table()->rowCount(), 5);
    QVERIFY(rowOf(kLeft) >= 0);
}

// A network row's actions go over the network only: no RDM request, no "No Answer" box; identify and "Flasher la
// carte" on a row of the line go over RDM even with the network option on.
void TestCardRows::networkRowsStayOnTheNetwork()
{
    auto w = start({true, false});
    QVERIFY(w);
    scan();
    QTRY_COMPARE(table()->rowCount(), 5);
    const int messages = m_prompts.texts(ScriptedPrompts::Kind::Message).size();
    const int rdmBefore = m_bus->rdmRequests();

    int row = rowOfText(MainWindow::UidColumn, kMatA);
    table()->item(row, MainWindow::NameColumn)->setText(QStringLiteral("Mat A2"));
    menu(row, 1); // "Flash the card"
    QTRY_COMPARE(m_net->card(kMatA).configurations, 1);
    CardRecord sent;
    QVERIFY(CardRecord::parse(m_net->card(kMatA).lastConfiguration, &sent));
    QCOMPARE(sent.nameText(), QStringLiteral("Mat A2"));
    QCOMPARE(int(sent.universe), 2);
    QCOMPARE(status(), QStringLiteral("Configuration sent to 'Mat A2' (127.0.0.31) over the network"));

    // "Flasher Listes" to the double-clicked network card.
    row = rowOfText(MainWindow::UidColumn, kMatA);
    emit table()->doubleClicked(table()->model()->index(row, MainWindow::NameColumn));
    w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"))->click();
    QTRY_COMPARE(m_net->card(kMatA).lists, 1);
    QCOMPARE(status(), QStringLiteral("Lists sent to 'Mat A2' (127.0.0.31) over the network: 2 lines"));

    // Update and getProg.
    row = rowOfText(MainWindow::UidColumn, kMatA);
    menu(row, 4);
    menu(row, 5);
    QTRY_COMPARE(m_net->card(kMatA).updateRequests, 1);
    QTRY_COMPARE(m_net->card(kMatA).programRequests, 1);

    QCOMPARE(m_bus->rdmRequests(), rdmBefore);
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message).size(), messages);

    // A rescan drops the network rows until they answer again: the chosen card is chosen again when it does.
    scan();
    QTRY_VERIFY(rowOfText(MainWindow::UidColumn, kMatA) >= 0);
    QVERIFY(w->findChild<QLabel *>(QStringLiteral("listCardLabel"))->text().contains(kMatA));
    QVERIFY(w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"))->isEnabled());

    // A card of the line: identify and its configuration over RDM, no datagram to any network card.
    table()->selectRow(rowOf(kLeft));
    w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"))->click();
    QVERIFY(m_bus->card(kLeft).identify);
    table()->item(rowOf(kLeft), MainWindow::AddressColumn)->setText(QStringLiteral("5"));
    menu(rowOf(kLeft), 1);
    CardRecord written;
    QVERIFY(CardRecord::parse(m_bus->card(kLeft).stored.value({0, 0}), &written));
    QCOMPARE(int(written.address), 5);
    QTest::qWait(50);
    QCOMPARE(m_net->card(kMatA).configurations, 1);
    QCOMPARE(m_net->card(QStringLiteral("127.0.0.32")).configurations, 0);
    // Update on a card of the line: there is no such request over RDM.
    const int rdmNow = m_bus->rdmRequests();
    menu(rowOf(kLeft), 4);
    QCOMPARE(status(), QStringLiteral("“Update” exists for network cards only"));
    QCOMPARE(m_bus->rdmRequests(), rdmNow);
}

// Network cards answer while a rescan of the line runs: each card of the line keeps its own row (its name, address
// and the record a later "Flasher la carte" starts from), and each network card has one row again.
void TestCardRows::rescanWhileNetworkCardsAnswer()
{
    auto w = start({true, false});
    QVERIFY(w);
    scan();
    QTRY_COMPARE(table()->rowCount(), 5);
    struct Seen
    {
        QString name, address;
    };
    QMap<quint64, Seen> before;
    for (quint64 uid : {kLeft, kRight}) {
        const int row = rowOf(uid);
        QVERIFY(row >= 0);
        before.insert(uid, {cell(row, MainWindow::NameColumn), cell(row, MainWindow::AddressColumn)});
    }
    QVERIFY(before.value(kLeft).name != before.value(kRight).name);

    // The network cards were not there before (they answer for the first time), and the rescan goes: one step,
    // then the network answers arrive (new rows go on top), then the rest of the scan.
    for (int r = table()->rowCount() - 1; r >= 0; --r) {
        if (w->cardLink(r) == MainWindow::CardLink::Network)
            table()->removeRow(r);
    }
    QCOMPARE(table()->rowCount(), 3);
    w->findChild<QPushButton *>(QStringLiteral("RdmScanPushButton"))->click();
    w->timerfunc();
    QTRY_VERIFY(rowOfText(MainWindow::UidColumn, kMatA) >= 0
                && rowOfText(MainWindow::UidColumn, QStringLiteral("127.0.0.32")) >= 0);
    for (int tick = 0; tick < 500 && w->scanState() != 0; ++tick)
        w->timerfunc();
    QCOMPARE(w->scanState(), 0);
    QTRY_COMPARE(table()->rowCount(), 5);
    for (quint64 uid : {kLeft, kRight}) {
        const int row = rowOf(uid);
        QVERIFY(row >= 0);
        QCOMPARE(cell(row, MainWindow::NameColumn), before.value(uid).name);
        QCOMPARE(cell(row, MainWindow::AddressColumn), before.value(uid).address);
    }
    QCOMPARE(cell(rowOfText(MainWindow::UidColumn, kMatA), MainWindow::NameColumn), QStringLiteral("Mat A"));

    // "Flasher la carte" on the left card writes the left card's own record, changed where the row was edited.
    const QByteArray rightStored = m_bus->card(kRight).stored.value({0, 0});
    table()->item(rowOf(kLeft), MainWindow::AddressColumn)->setText(QStringLiteral("7"));
    menu(rowOf(kLeft), 1);
    CardRecord written;
    QVERIFY(CardRecord::parse(m_bus->card(kLeft).stored.value({0, 0}), &written));
    QCOMPARE(int(written.address), 7);
    QCOMPARE(written.nameText(), before.value(kLeft).name);
    QCOMPARE(m_bus->card(kRight).stored.value({0, 0}), rightStored);
}

// Every write that ends well says so with the card's name and UID, the progress bar full.
void TestCardRows::successMessagesNameTheCard()
{
    auto w = start({false, false});
    QVERIFY(w);
    scan();
    const QString left = QStringLiteral("'Scene gauche' (7a7000000010)");

    // "Flasher la carte".
    table()->item(rowOf(kLeft), MainWindow::NameColumn)->setText(QStringLiteral("Scene G2"));
    menu(rowOf(kLeft), 1);
    QCOMPARE(status(), QStringLiteral("Configuration written to 'Scene G2' (7a7000000010)"));
    QVERIFY(progressComplete());

    // The configuration dialog.
    qobject_cast<QPushButton *>(table()->cellWidget(rowOf(kLeft), MainWindow::ConfigColumn))->click();
    configDialog *dialog = w->configurationDialog();
    QVERIFY(dialog->isVisible());
    dialog->findChild<QLineEdit *>(QStringLiteral("nomLineEdit"))->setText(QStringLiteral("Scene gauche"));
    dialog->findChild<QPushButton *>(QStringLiteral("FlasherConfigPushButton"))->click();
    dialog->hide();
    QCOMPARE(status(), QStringLiteral("Configuration written to %1").arg(left));

    // "Flasher Listes".
    emit table()->doubleClicked(table()->model()->index(rowOf(kRight), MainWindow::NameColumn));
    w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"))->click();
    QVERIFY(m_bus->card(kRight).stored.contains({1, 0}));
    QCOMPARE(status(), QStringLiteral("Lists written to 'Scene droite' (7a7000000011): 2 lines"));
    QVERIFY(progressComplete());

    // CSV lines.
    table()->selectRow(rowOf(kLeft));
    QVERIFY(writeAll(m_dir->filePath("good.csv"), "1;2;3\n4;5;6\n"));
    m_prompts.queueOpenFile(m_dir->filePath("good.csv"));
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Liste"))->trigger();
    QVERIFY(m_bus->card(kLeft).stored.contains({1, 0}));
    QCOMPARE(status(), QStringLiteral("CSV lines written to %1: 2 lines").arg(left));

    // A picture.
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(m_dir->filePath("pic.png")));
    m_prompts.queueOpenFile(m_dir->filePath("pic.png"));
    m_prompts.queueIntInput(3);
    w->findChild<QAction *>(QStringLiteral("actionEnvoi_Image"))->trigger();
    QVERIFY(m_bus->card(kLeft).stored.contains({1, 3}));
    QCOMPARE(status(), QStringLiteral("Picture 3 written to %1").arg(left));
    QVERIFY(progressComplete());

    // A card that left the line: the box names it and says what to check.
    QVERIFY(m_bus->setSilent(kRight, true));
    w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"))->click();
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message).last(),
             QStringLiteral("'Scene droite' (7a7000000011) does not answer: check the DMX line, the card's address "
                            "(UID) and its power"));
    QVERIFY(!status().startsWith(QStringLiteral("Lists written")));
}

// Over a line that is down, "Flasher la carte", "Flasher Listes", Config and Identify say so and change nothing.
void TestCardRows::deadLineChangesNothing()
{
    auto w = start({false, false});
    QVERIFY(w);
    scan();
    QCOMPARE(table()->rowCount(), 3);
    emit table()->doubleClicked(table()->model()->index(rowOf(kRight), MainWindow::NameColumn));
    m_line.reset();
    w->dmxOutput()->lineFailed();
    const int rows = table()->rowCount();
    m_prompts.clearCalls();

    const int row = rowOf(kLeft);
    table()->item(row, MainWindow::NameColumn)->setText(QStringLiteral("Jamais"));
    menu(row, 1);
    QCOMPARE(status(), QStringLiteral("No DMX interface"));
    QCOMPARE(cell(row, MainWindow::NameColumn), QStringLiteral("Jamais")); // the edit waits for the line
    w->statusBar()->clearMessage();

    w->findChild<QPushButton *>(QStringLiteral("flashListesPushButton"))->click();
    QCOMPARE(status(), QStringLiteral("No DMX interface"));
    w->statusBar()->clearMessage();

    qobject_cast<QPushButton *>(table()->cellWidget(row, MainWindow::ConfigColumn))->click();
    QCOMPARE(status(), QStringLiteral("No DMX interface"));
    QVERIFY(!w->configurationDialog()->isVisible());
    QVERIFY(!w->qmlConfigurationDialog()->isVisible());
    w->statusBar()->clearMessage();

    table()->selectRow(row);
    auto *identify = w->findChild<QPushButton *>(QStringLiteral("rdmIdentifierPushButton"));
    identify->click();
    QCOMPARE(status(), QStringLiteral("No DMX interface"));
    QVERIFY(identify->styleSheet().isEmpty());

    // No box, nothing written, every row kept.
    QCOMPARE(m_prompts.texts(ScriptedPrompts::Kind::Message), QStringList());
    QVERIFY(m_bus->card(kLeft).stored.isEmpty());
    QVERIFY(m_bus->card(kRight).stored.isEmpty());
    QCOMPARE(table()->rowCount(), rows);
    QVERIFY(!QDir(m_dir->filePath("cards")).exists());
}

// What a card held is kept in its history before it is written: the serial card (under its key) before a write from
// the QML dialog, and a card that "Recopier config" gave new line sizes before they are flashed.
void TestCardRows::historyBeforeSerialWriteAndCopy()
{
    auto w = start({false, true});
    QVERIFY(w);
    scan();
    const int serial = w->serialCardRow();
    QVERIFY(serial >= 0);
    const quint64 key = w->serialLink()->cardKey();

    qobject_cast<QPushButton *>(table()->cellWidget(serial, MainWindow::ConfigColumn))->click();
    QmlConfig *dialog = w->qmlConfigurationDialog();
    QTRY_COMPARE_WITH_TIMEOUT(parse(dialog->jsonConfig().toUtf8()), parse(kSerialConfig), 10000);
    // The name changed in the panel (the panel's own keys stay).
    QJsonObject shown = parse(dialog->jsonConfig().toUtf8());
    shown.insert("nomCarte", QStringLiteral("Lumo 2"));
    QVERIFY(dialog->loadConfig(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
    dialog->findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(parse(m_serial->config()).value("nomCarte").toString(), QStringLiteral("Lumo 2"), 10000);
    const QList<cardhistory::Version> kept = cardhistory::versions(key);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().name, QStringLiteral("Lumo"));
    QFile keptFile(kept.first().path);
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(parse(keptFile.readAll()), parse(kSerialConfig));
    // The card's acknowledgement: its row and the status bar name what it holds now.
    QTRY_COMPARE(cell(w->serialCardRow(), MainWindow::NameColumn), QStringLiteral("Lumo 2"));
    QCOMPARE(cell(w->serialCardRow(), MainWindow::AddressColumn), QStringLiteral("USB"));
    QCOMPARE(status(), QStringLiteral("Configuration written to 'Lumo 2' (USB)"));
    dialog->hide();

    // "History…" on the serial row: the kept version goes back through the dialog, over the serial link. The dialog
    // was last given another card (it forgot the serial card's read): the card is read again first, so that what it
    // holds is kept before the write.
    dialog->setUid(kLeft);
    menu(w->serialCardRow(), 3);
    auto *history = w->findChild<QDialog *>(QStringLiteral("cardHistoryDialog"));
    QVERIFY(history);
    auto *list = history->findChild<QTreeWidget *>(QStringLiteral("historyList"));
    QCOMPARE(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    m_prompts.queueAsk(QMessageBox::Yes);
    const int rdmBefore = m_bus->rdmRequests();
    history->findChild<QPushButton *>(QStringLiteral("historyWriteButton"))->click();
    history->close();
    QVERIFY(dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(parse(dialog->jsonConfig().toUtf8()).value("nomCarte").toString(), QStringLiteral("Lumo"),
                              10000);
    QCOMPARE(status(), QStringLiteral("Version loaded for 'Lumo 2' (USB): “Send Config” writes it into the card"));
    dialog->findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(parse(m_serial->config()).value("nomCarte").toString(), QStringLiteral("Lumo"), 10000);
    QCOMPARE(m_bus->rdmRequests(), rdmBefore);
    // What it held just before ("Lumo 2") is kept too.
    QCOMPARE(cardhistory::versions(key).size(), 2);
    QCOMPARE(cardhistory::versions(key).last().name, QStringLiteral("Lumo 2"));
    dialog->hide();

    // "Recopier config" from the left card to the others (never to the serial card), then "Flasher la carte" on the
    // right one: what it held is kept first and can be written back byte for byte.
    const QByteArray rightBefore = m_bus->card(kRight).record;
    const QString serialLines = cell(w->serialCardRow(), MainWindow::FirstLineColumn);
    menu(rowOf(kLeft), 2);
    QCOMPARE(cell(rowOf(kRight), MainWindow::FirstLineColumn + 2), QStringLiteral("60o10"));
    QCOMPARE(cell(w->serialCardRow(), MainWindow::FirstLineColumn), serialLines);
    menu(rowOf(kRight), 1);
    CardRecord written;
    QVERIFY(CardRecord::parse(m_bus->card(kRight).stored.value({0, 0}), &written));
    QCOMPARE(int(written.lineOffsets[2]), 10);
    const QList<cardhistory::Version> right = cardhistory::versions(kRight);
    QCOMPARE(right.size(), 1);
    QCOMPARE(right.first().name, QStringLiteral("Scene droite"));
    QFile rightFile(right.first().path);
    QVERIFY(rightFile.open(QIODevice::ReadOnly));
    cardform::ConfigFile file;
    QVERIFY(cardform::parseFile(rightFile.readAll(), &file, nullptr));
    QCOMPARE(file.record.build(), rightBefore);
}

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestCardRows test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cardrows.moc"
