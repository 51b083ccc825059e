// The QML configuration dialog opened by the real main window, headless: from the card table for a JSON card
// reached over RDM (virtual cards on an in-process line), and from the card page while the serial card (the
// simulator program on a pseudo-terminal) is on the serial link. In both, a name typed into the panel and "Envoi
// Config" store the new record with every other key as the card had it.
#include "cardimages.h"
#include "cardrecord.h"
#include "cardsimbus.h"
#include "cardsimline.h"
#include "configdialog.h"
#include "dmxoutput.h"
#include "mainwindow.h"
#include "prompts.h"
#include "qmlconfig.h"
#include "usbcomm.h"
#include "waits.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include "cardsimprocess.h"
#include "workingfolder.h"
#include <QtTest>

#include <memory>

namespace {

// Drives the real main window through its widgets, found by object name, against a simulated card
// and then compares what that card has stored. Each test writes its settings through start(),
// opens the dialog from the card's row in the table, types a name with typeName() and clicks the
// write button. The first test advances the window by calling timerfunc() itself, while the second
// lets the event loop run and polls with timeouts, because its card lives in another process.
// Expected records are the card's own JSON with one key replaced.
constexpr quint64 kTessa = 0x7a7000000422;
// "futureKey" is there to be carried through: the whole record is compared after the write, so
// dropping it fails the test.
const QByteArray kTessaConfig = R"({"modele":4,"nomCarte":"Tessa","DMXaddr":17,"masterMode":0,"cutPixel":170,)"
                                R"("lineSizes":[100,100,0,0,0,0,0,0],"map":[{"type":1,"val":"0","desc":"R"}],)"
                                R"("futureKey":"kept"})";

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QJsonObject parse(const QByteArray &text)
{
    // Text that is not a JSON object gives an empty object. Comparing objects instead of text
    // makes key order and spacing irrelevant.
    return QJsonDocument::fromJson(text).object();
}

void settle()
{
    // processEvents() does not carry out deleteLater() by itself, so the deferred deletions are
    // sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Types a new card name into the panel's name editor and finishes the edit with Return.
bool typeName(QmlConfig *dialog, const QString &name)
{
    QVariant found;
    // If the call fails, "found" stays empty, the cast gives null and the function returns false
    // further down instead of typing into nothing.
    QMetaObject::invokeMethod(dialog->rootItem(), "editorFor", Q_RETURN_ARG(QVariant, found),
                              Q_ARG(QVariant, QStringLiteral("NomCarte.qml")));
    auto *editor = qobject_cast<QQuickItem *>(found.value<QObject *>());
    QQuickItem *field = editor ? editor->findChild<QQuickItem *>(QStringLiteral("nomCarteField")) : nullptr;
    if (!field)
        return false;
    // Keys reach the panel only in the active, exposed window.
    if (!QTest::qWaitForWindowExposed(dialog))
        return false;
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    QQuickWidget *view = dialog->quickWidget();
    // Focus is needed on two levels: the widget receives the key events from the window, and the
    // item inside the scene receives them from the widget.
    view->setFocus();
    field->forceActiveFocus();
    // With the old name selected, the typed text replaces it; otherwise "Salle 2" would be added
    // to "Tessa".
    QMetaObject::invokeMethod(field, "selectAll");
    QTest::keyClicks(view, name);
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    return true;
}

} // namespace

class TestQmlWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void jsonCardFromTheCardTable();
    void serialCardFromTheCardPage();

private:
    std::unique_ptr<MainWindow> start(const QJsonObject &config);

    std::unique_ptr<WorkingFolder> m_dir;
    // Windows hold a pointer to this member, so it has to outlive them; they are locals of the
    // test functions, so it does.
    ScriptedPrompts m_prompts;
    std::unique_ptr<ScopedGlintrowSleep> m_noWaits;
};

void TestQmlWindow::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    // Assigned in place, so answers queued by one test do not reach the next.
    m_prompts = ScriptedPrompts();
    // The function handed in does nothing, so the tests do not spend real time in these waits.
    m_noWaits = std::make_unique<ScopedGlintrowSleep>([](int) {});
}

void TestQmlWindow::cleanup()
{
    m_noWaits.reset();
    m_dir.reset();
}

std::unique_ptr<MainWindow> TestQmlWindow::start(const QJsonObject &settings)
{
    QJsonObject config{{"curentFile", ""}, {"useNetwork", "0"}, {"serialCard", "none"}};
    // insert() replaces a key that is already there, so a caller's value wins over the default:
    // "serialCard" goes from "none" to the terminal path in the serial test.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        config.insert(it.key(), it.value());
    // The settings have to be in the folder before the window is built. If they cannot be written,
    // the result is null.
    if (!writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    auto w = std::make_unique<MainWindow>(&m_prompts);
    // With this timer stopped, the ticks of the first test are its own timerfunc() calls and can
    // be counted.
    w->findChild<QTimer *>(QStringLiteral("dmxTimer"))->stop();
    return w;
}

void TestQmlWindow::jsonCardFromTheCardTable()
{
    CardSimBus bus;
    SimCard tessa;
    tessa.uid = kTessa;
    tessa.model = 4;
    // One byte for each part of the version: 00 03 02 02 is shown in the table as 0.3.2.2.
    tessa.version = 0x00030202;
    tessa.label = QStringLiteral("Tessa");
    tessa.dmxAddress = 17;
    tessa.jsonConfig = kTessaConfig;
    // Built last, because it takes the card with the fields set above.
    tessa.record = buildCardRecord(tessa, QJsonObject{{"name", "Tessa"}});
    bus.addCard(tessa);
    CardSimThread line(&bus);
    QVERIFY(line.start());

    auto w = start(QJsonObject{{"dmxWidget", QStringLiteral("tcp:127.0.0.1:%1").arg(line.port())}});
    // Opening may take several ticks; the bound keeps a line that never opens from hanging the
    // test.
    for (int tick = 0; tick < 10 && !w->dmxOutput()->widgetOpen(); ++tick)
        w->timerfunc();
    QVERIFY(w->dmxOutput()->widgetOpen());
    w->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(2);
    w->findChild<QPushButton *>(QStringLiteral("RdmScanPushButton"))->click();
    // A scan state of 0 ends the loop; 500 ticks are the limit for a scan that does not finish.
    for (int tick = 0; tick < 500 && w->scanState() != 0; ++tick)
        w->timerfunc();
    auto *table = w->findChild<QTableWidget *>(QStringLiteral("rdmTableWidget"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, MainWindow::ModelColumn)->text(), QStringLiteral("4"));
    QCOMPARE(table->item(0, MainWindow::VersionColumn)->text(), QStringLiteral("0.3.2.2"));

    // Model 4 from 0.3.2.2 on: the QML dialog, which reads the card at once.
    qobject_cast<QPushButton *>(table->cellWidget(0, MainWindow::ConfigColumn))->click();
    QmlConfig *dialog = w->qmlConfigurationDialog();
    QVERIFY(dialog->isVisible());
    QVERIFY(!w->configurationDialog()->isVisible());
    QCOMPARE(parse(dialog->jsonConfig().toUtf8()), parse(kTessaConfig));

    QVERIFY(typeName(dialog, QStringLiteral("Salle 2")));
    dialog->findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    QJsonObject expected = parse(kTessaConfig);
    expected.insert("nomCarte", QStringLiteral("Salle 2"));
    // The record is stored under {0, 0}, the list image further down under {1, 0}. One changed key
    // in the expected object means that a changed address or size fails as well.
    QCOMPARE(parse(bus.card(kTessa).stored.value({0, 0})), expected);
    QCOMPARE(bus.card(kTessa).resetCount, 1);

    // "Envoi Liste": the window saves the show and hands the dialog the list image of every list.
    m_prompts.queueSaveFile(m_dir->filePath(QStringLiteral("show.qzr")));
    dialog->findChild<QPushButton *>(QStringLiteral("sendListPushButton"))->click();
    const cardimages::BuildResult image = cardimages::buildListImage(w->lists());
    QVERIFY(image.ok());
    QCOMPARE(bus.card(kTessa).stored.value({1, 0}), image.data);
    QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("show.qzr"))));
    dialog->hide();
    settle();
}

void TestQmlWindow::serialCardFromTheCardPage()
{
    // Declared before the simulator, so the folder is removed only after the simulator object is
    // gone.
    QTemporaryDir store;
    const QString configFile = store.filePath(QStringLiteral("lumo.json"));
    const QByteArray lumo = R"({"modele":21,"nomCarte":"Lumo","DMXaddr":1,"masterMode":0,"outMode":0,)"
                            R"("lineSizes":[20,30,0,0,0,0,0,0],"futureKey":"kept"})";
    QVERIFY(writeAll(configFile, lumo));
    CardSimProcess cardsim;
    QVERIFY(cardsim.start({"--listen", "127.0.0.1:0", "--serial", "--serial-config", configFile, "--store",
                           store.path()}));
    // The terminal's path is known only at run time, so it is taken from the simulator's output;
    // empty means it was not found.
    const QString pty = cardsim.waitFor(QStringLiteral("serial card on (\\S+)"));
    QVERIFY2(!pty.isEmpty(), cardsim.output().constData());

    auto w = start(QJsonObject{{"dmxWidget", "none"}, {"serialCard", pty}});
    // The window looks for the card from its event loop.
    QTRY_VERIFY_WITH_TIMEOUT(w->serialLink()->isOpen(), 5000);
    // The serial card has its row on the card page; its Config opens the QML dialog for it.
    auto *tabs = w->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    tabs->setCurrentIndex(2);
    QCOMPARE(tabs->currentIndex(), 2);
    const int row = w->serialCardRow();
    QVERIFY(row >= 0);
    auto *table = w->findChild<QTableWidget *>(QStringLiteral("rdmTableWidget"));
    qobject_cast<QPushButton *>(table->cellWidget(row, MainWindow::ConfigColumn))->click();
    QmlConfig *dialog = w->qmlConfigurationDialog();
    QVERIFY(dialog->isVisible());
    // The record comes over the serial link while the event loop runs, so it is polled for, unlike
    // in the first test.
    QTRY_COMPARE_WITH_TIMEOUT(parse(dialog->jsonConfig().toUtf8()), parse(lumo), 10000);

    QVERIFY(typeName(dialog, QStringLiteral("Lumo 2")));
    dialog->findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    QJsonObject expected = parse(lumo);
    expected.insert("nomCarte", QStringLiteral("Lumo 2"));
    const QString stored = store.filePath(QStringLiteral("serial_config.json"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(stored), 10000);
    // The file is opened anew at each try. One caught half written parses to an empty object,
    // which does not match and is tried again.
    QTRY_COMPARE_WITH_TIMEOUT(([&] {
                                  QFile f(stored);
                                  return f.open(QIODevice::ReadOnly) ? parse(f.readAll()) : QJsonObject();
                              }()),
                              expected, 10000);
    dialog->hide();
    settle();
}

int main(int argc, char *argv[])
{
    // Resources linked in from a static library have to be registered by hand, and before a window
    // uses them; this is why main() is written out here.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestQmlWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qmlwindow.moc"
