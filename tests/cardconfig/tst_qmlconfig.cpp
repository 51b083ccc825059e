// The QML configuration dialog against virtual cards: reading and writing a card's record over RDM (in-process
// line) and over the serial link (pseudo-terminal card), the model check, paged writes and their progress, list
// transfers fed by the main window, the line test, files through scripted prompts with the shortened title,
// Ctrl+U, the status bar. Waits are recorded, never slept.
#include "cardform.h"
#include "cardhistory.h"
#include "cardsimserial.h"
#include "cardtransfer.h"
#include "qmlrig.h"
#include "usbcomm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qmlrig;

namespace {

const QByteArray kRecord4 =
    R"({"modele":4,"nomCarte":"Tessa","DMXaddr":17,"masterMode":0,"cutPixel":170,"ledType":0,"defaultDmx":0,)"
    R"("periodeLed":20,"lineSizes":[100,100,0,0,0,0,0,0],"startOffset":[0,0,0,0,0,0,0,0],"invertSens":1,)"
    R"("col253":[255,128,0,0],"col254":[0,0,255,0],)"
    R"("map":[{"type":0,"val":"0","desc":"R"},{"type":1,"val":"0","desc":"G"},{"type":2,"val":"0","desc":"B"}]})";

const QByteArray kRecord21 =
    R"({"modele":21,"nomCarte":"Lumo","DMXaddr":1,"masterMode":0,"outMode":0,"ledType":0,"defaultDmx":0,)"
    R"("periodeLed":25,"lineSizes":[20,30,0,0,0,0,0,0],"lineInvert":[0,0,0,0,0,0,0,0],"col253":[255,0,0,0],)"
    R"("col254":[0,255,0,0]})";

const QByteArray kRecord3 = R"({"modele":3,"nomCarte":"Orvi","DMXaddr":1,"lineSizes":[100,0,0,0,0,0,0,0]})";

QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 13 + 7) & 0xFF);
    return b;
}

QStringList messages(const QSignalSpy &spy)
{
    QStringList texts;
    for (const QList<QVariant> &args : spy) {
        if (!args.at(0).toString().isEmpty())
            texts << args.at(0).toString();
    }
    return texts;
}

// The dialog's own waits, without the 150 ms every RDM request waits for its reply.
QList<int> dialogWaits(const QList<int> &waits)
{
    QList<int> w = waits;
    w.removeAll(150);
    return w;
}

// The serial card on a pseudo-terminal and a link opened on it.
struct SerialCard
{
    CardSimSerial card;
    usbComm link;

    bool open(const QByteArray &config)
    {
        QString error;
        if (!card.start(&error)) {
            qWarning() << error;
            return false;
        }
        card.setConfig(config);
        link.setPortSelection(card.devicePath());
        if (!link.openLink())
            return false;
        return QTest::qWaitFor([this] { return !link.version().isEmpty(); });
    }
};

// Opens the serial card (holding kRecord21), gives its link to the dialog, opened for the serial card, and reads
// it: on return the panel holds the card's record (model 21). It fails the test where it stops; the caller returns
// when QTest::currentTestFailed().
void readSerial(Rig &rig, SerialCard &serial)
{
    QVERIFY(serial.open(kRecord21));
    rig.dialog.setSerialLink(&serial.link);
    rig.dialog.setSerialCard(true);
    rig.dialog.readConfig();
    QTRY_COMPARE(rig.prop("modeleValue").toInt(), 21);
    rig.settle();
}

} // namespace

namespace {
// With GLINTROW_SCREENSHOT_DIR set, a picture of the widget goes there (to look at the dialogs; never checked).
void screenshotFor(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("GLINTROW_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestQmlConfig : public QObject
{
    Q_OBJECT
    QTemporaryDir m_folder;
private slots:
    void initTestCase();
    void cleanup();

    void identity();
    void readWriteRoundTrip();
    void readProgress_data();
    void readProgress();
    void readFailuresKeepThePanel_data();
    void readFailuresKeepThePanel();
    void modelCheck_data();
    void modelCheck();
    void emptyRecordIsNotSent();
    void transferInitRefused();
    void listInEightPages();
    void lineTestOverRdm();
    void acknowledgementBeforeAnySend();
    void statusBarClearsProgress();

    void serialRoundTrip();
    void serialModelCheck();
    void serialBrokenFrameShown();
    void serialListAndLineTest();
    void serialLinkOnlyForTheSerialCard();
    void updateKey();

    void shortenedTitle_data();
    void shortenedTitle();
    void openAndSaveFiles();
    void anotherCardStartsEmpty_data();
    void anotherCardStartsEmpty();
    void saveWithNothingLoadedRefused();
    void fileWriteAsksFirst();
    void writeKeepsPreviousConfiguration();
};

void TestQmlConfig::initTestCase()
{
    // The card history goes to cards/ in the working folder: a folder of this run's own.
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir::setCurrent(m_folder.path()));
    Q_INIT_RESOURCE(resources);
}

void TestQmlConfig::cleanup()
{
    QVERIFY2(Rig::qmlWarnings().isEmpty(), qPrintable(Rig::qmlWarnings().join(QLatin1Char('\n'))));
}

void TestQmlConfig::identity()
{
    LogCapture log;
    QmlConfig dialog;
    QCOMPARE(dialog.uid(), 0x070200000001ULL);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));
    QCOMPARE(dialog.size(), QSize(793, 743));
    QCOMPARE(dialog.lastSentSize(), 0);
    dialog.setUid(0x7A7000000042ULL);
    QVERIFY(debugLines().contains(QStringLiteral("UID = 7a7000000042")));
    // The title names the card the dialog acts on.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration — 7a7000000042"));
    dialog.setCardLabel(QStringLiteral("Tessa"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration — 7a7000000042 Tessa"));
    dialog.setModele(0x115);
    QCOMPARE(dialog.modele(), 21);
    QVERIFY(debugLines().contains(QStringLiteral("set Modele : 277")));
    dialog.setVersion(QStringLiteral("0.3.2.2"));
    auto *version = dialog.findChild<QLineEdit *>(QStringLiteral("versionLineEdit"));
    QCOMPARE(version->text(), QStringLiteral("0.3.2.2"));
    QVERIFY(version->isReadOnly());
    QCOMPARE(version->maximumWidth(), 50);
    // The panel is only built when needed.
    QVERIFY(!dialog.quickWidget()->rootObject());
    QVERIFY(dialog.rootItem());
    QCOMPARE(dialog.rootItem()->property("jsonConfig").toString(), QString());
}

void TestQmlConfig::readWriteRoundTrip()
{
    Rig rig;
    rig.addCard(4, kRecord4);
    rig.dialog.setModele(4);
    rig.dialog.setVersion(QStringLiteral("0.3.2.2"));
    rig.dialog.readConfig();
    rig.settle();
    QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("Configuration : from Card — 7a7000000042"));
    rig.dialog.retranslate();
    QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("Configuration : from Card — 7a7000000042"));
    QCOMPARE(rig.prop("modeleValue").toInt(), 4);
    QCOMPARE(rig.record(), parse(QString::fromUtf8(kRecord4)));
    QVERIFY(debugLines().contains(QStringLiteral("qmlConfig : fileSize = %1").arg(kRecord4.size())));
    QVERIFY(debugLines().contains(QStringLiteral("recu JSON config : ") + QString::fromUtf8(kRecord4)));

    QQuickItem *name = rig.field("NomCarte.qml", "nomCarteField");
    rig.type(name, QStringLiteral("Salle 2"));
    rig.finish(name);
    rig.waits.clear();
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    QTest::mouseClick(rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton")), Qt::LeftButton);

    const SimCard card = rig.card();
    const QByteArray stored = card.stored.value(qMakePair(0, 0));
    QJsonObject expected = parse(QString::fromUtf8(kRecord4));
    expected.insert("nomCarte", QStringLiteral("Salle 2"));
    QCOMPARE(parse(QString::fromUtf8(stored)), expected);
    // The record goes as the panel holds it, UTF-8, without a terminator.
    QCOMPARE(stored, rig.dialog.jsonConfig().toUtf8());
    QCOMPARE(rig.dialog.lastSentSize(), stored.size());
    QCOMPARE(card.resetCount, 1);
    const int pages = (stored.size() + 127) / 128;
    QCOMPARE(card.pagesReceived.size(), pages);
    // What the card held is read first (three pages, 10 ms apart) and kept in its history.
    QList<int> waits{10, 10, 1200};
    for (int p = 0; p < pages; ++p)
        waits << 200;
    waits << 200 << 2000;
    QCOMPARE(dialogWaits(rig.waits), waits);
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    QCOMPARE(bar->maximum(), stored.size() / 128 + 3);
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:green}"));
    QStringList expectedStatus{"Init Carte"};
    for (int p = 1; p <= pages; ++p)
        expectedStatus << QStringLiteral("page: %1").arg(p);
    expectedStatus << "Flash" << "... RESET ...";
    QCOMPARE(messages(status), expectedStatus);
    QVERIFY(Rig::logged(QStringLiteral("Send size :")));

    // Read back: the card keeps what was written.
    rig.dialog.readConfig();
    rig.settle();
    QCOMPARE(Rig::text(rig.field("NomCarte.qml", "nomCarteField")), QStringLiteral("Salle 2"));
}

void TestQmlConfig::readProgress_data()
{
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("padding"); // extra characters in the name

    // After page p the value is (L + 8) / 128 + p + 2, at most the maximum.
    QTest::newRow("large pages") << 170 << 0;
    QTest::newRow("several pages") << 128 << 0;
    QTest::newRow("longer record") << 128 << 200;
    QTest::newRow("small pages") << 64 << 0;
}

void TestQmlConfig::readProgress()
{
    QFETCH(int, pageSize);
    QFETCH(int, padding);

    Rig rig;
    QJsonObject record = parse(QString::fromUtf8(kRecord4));
    record.insert("nomCarte", QString(padding + 1, QLatin1Char('n')));
    const QByteArray text = compact(record);
    SimCard c;
    c.uid = kUid;
    c.model = 4;
    c.jsonConfig = text;
    c.readPageSize = pageSize;
    rig.bus.addCard(c);
    rig.dialog.readConfig();
    // Before any event: the status message's timeout resets the bar when it ends.
    const int total = text.size() + 8;
    const int lastPage = (total + pageSize - 1) / pageSize - 1;
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    QCOMPARE(bar->maximum(), 10);
    QCOMPARE(bar->value(), std::min(total / 128 + lastPage + 2, 10));
    rig.settle();
    QCOMPARE(rig.record(), record);
    for (int p = 1; p <= lastPage; ++p)
        QVERIFY(debugLines().contains(QStringLiteral("Read Page : %1").arg(p)));
    QVERIFY(!debugLines().contains(QStringLiteral("Read Page : %1").arg(lastPage + 1)));
    // 10 ms between pages.
    QList<int> waits;
    for (int p = 1; p <= lastPage; ++p)
        waits << 10;
    QCOMPARE(dialogWaits(rig.waits), waits);
}

void TestQmlConfig::readFailuresKeepThePanel_data()
{
    QTest::addColumn<bool>("card");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("noReply");

    QTest::newRow("no card") << false << QByteArray() << true;
    QTest::newRow("not JSON") << true << QByteArray(R"({"modele":4,"nomCarte":)") << false;
    QTest::newRow("not an object") << true << QByteArray("[4]") << false;
    // Six pages of 128 bytes hold 760 characters of text: a longer record is cut and does not parse.
    QTest::newRow("longer than six pages") << true
                                           << QByteArray(R"({"modele":4,"nomCarte":")") + QByteArray(900, 'x') + "\"}"
                                           << false;
}

void TestQmlConfig::readFailuresKeepThePanel()
{
    QFETCH(bool, card);
    QFETCH(QByteArray, stored);
    QFETCH(bool, noReply);

    Rig rig;
    if (card)
        rig.addCard(4, stored);
    QVERIFY(rig.load(QByteArray(kRecord3)));
    QQuickItem *name = rig.field("NomCarte.qml", "nomCarteField");
    const QString before = rig.dialog.jsonConfig();
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.readConfig();
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    const int value = bar->value();
    rig.settle();
    QCOMPARE(rig.dialog.jsonConfig(), before);
    QCOMPARE(rig.field("NomCarte.qml", "nomCarteField"), name);
    QCOMPARE(rig.prop("modeleValue").toInt(), 3);
    if (noReply) {
        QCOMPARE(messages(status), QStringList({"Lecture Config", "Init Carte : Pas de réponse"}));
        QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
        QCOMPARE(value, 10);
        QVERIFY(debugLines().contains(QStringLiteral("qmlConfig : fileSize = 0")));
    } else {
        // The failure is shown; the panel keeps this card's record.
        QCOMPARE(messages(status).value(0), QStringLiteral("Lecture Config"));
        QVERIFY(messages(status).value(1) == QStringLiteral("Configuration illisible")
                || messages(status).value(1) == QStringLiteral("Configuration incomplète"));
        QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
    }
    QCOMPARE(Rig::qmlWarnings(), QStringList());
}

void TestQmlConfig::modelCheck_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("sent");

    QTest::newRow("model 4 record, model 4 card") << 4 << kRecord4 << true;
    QTest::newRow("model 3 record, model 4 card") << 4 << kRecord3 << false;
    QTest::newRow("model 21 record, model 4 card") << 4 << kRecord21 << false;
    QTest::newRow("model 21 record, model 21 card") << 21 << kRecord21 << true;
    // The main window keeps the low 8 bits.
    QTest::newRow("model 4 record, code 260") << 260 << kRecord4 << true;
}

void TestQmlConfig::modelCheck()
{
    QFETCH(int, given);
    QFETCH(QByteArray, record);
    QFETCH(bool, sent);

    Rig rig;
    rig.addCard(given & 0xFF, R"({"modele":0})");
    rig.dialog.setModele(given);
    QVERIFY(rig.load(record));
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    const int requests = rig.bus.rdmRequests();
    rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    if (sent) {
        QCOMPARE(rig.card().stored.value(qMakePair(0, 0)), rig.dialog.jsonConfig().toUtf8());
        QCOMPARE(rig.card().resetCount, 1);
    } else {
        QCOMPARE(messages(status), QStringList({"Configuration non destinée à cette carte"}));
        QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
        QCOMPARE(bar->maximum(), 2);
        QCOMPARE(bar->value(), 2);
        QCOMPARE(rig.bus.rdmRequests(), requests);
        QCOMPARE(rig.dialog.lastSentSize(), 0);
    }
}

void TestQmlConfig::emptyRecordIsNotSent()
{
    Rig rig;
    rig.addCard();
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    const int requests = rig.bus.rdmRequests();
    auto *write = rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"));
    QVERIFY(!write->isEnabled()); // nothing read, nothing loaded
    QMetaObject::invokeMethod(&rig.dialog, "on_writeConfigPushButton_clicked");
    QCOMPARE(messages(status), QStringList({"no current config"}));
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
    QCOMPARE(bar->value(), 2);
    QCOMPARE(rig.bus.rdmRequests(), requests);
}

void TestQmlConfig::transferInitRefused()
{
    Rig rig;
    SimCard c;
    c.uid = kUid;
    c.model = 4;
    c.jsonConfig = kRecord4;
    c.acceptTransfers = false;
    rig.bus.addCard(c);
    rig.dialog.setModele(4);
    QVERIFY(rig.load(kRecord4));
    rig.waits.clear();
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    QCOMPARE(messages(status), QStringList({"Init Carte", "Init Carte : Err", "... RESET ..."}));
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
    QCOMPARE(bar->value(), bar->maximum());
    const SimCard card = rig.card();
    QVERIFY(card.pagesReceived.isEmpty());
    QVERIFY(card.stored.isEmpty());
    // The reset still follows.
    QCOMPARE(card.resetCount, 1);
    // What the card held is read (three pages, 10 ms apart) and kept before the write.
    QCOMPARE(dialogWaits(rig.waits), QList<int>({10, 10, 1200, 2000}));
}

void TestQmlConfig::listInEightPages()
{
    Rig rig;
    rig.addCard();
    const QByteArray image = pattern(1000);
    // The main window answers getList with the list image.
    QObject::connect(&rig.dialog, &QmlConfig::getList, &rig.dialog, [&rig, &image] { rig.dialog.sendList(image); });
    QSignalSpy getList(&rig.dialog, &QmlConfig::getList);
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    QTest::mouseClick(rig.dialog.findChild<QPushButton *>(QStringLiteral("sendListPushButton")), Qt::LeftButton);
    QCOMPARE(getList.count(), 1);

    const SimCard card = rig.card();
    QCOMPARE(card.stored.value(qMakePair(1, 0)), image);
    QCOMPARE(card.pagesReceived, QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(card.resetCount, 1);
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    QCOMPARE(bar->maximum(), 10);
    QCOMPARE(bar->value(), 10);
    QCOMPARE(messages(status).mid(0, 2), QStringList({"Init Carte", "page: 1"}));
    QCOMPARE(messages(status).mid(8), QStringList({"page: 8", "Flash", "... RESET ..."}));
    QCOMPARE(dialogWaits(rig.waits), QList<int>({1200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 2000}));
    // A list is not a configuration: the acknowledgement count is the configuration's.
    QCOMPARE(rig.dialog.lastSentSize(), 0);
}

void TestQmlConfig::lineTestOverRdm()
{
    Rig rig;
    rig.addCard();
    rig.dialog.lineTest(2, 300, {10, 20, 30});
    QCOMPARE(rig.card().lastLineTest.toHex(' '),
             QByteArray("02 00 2c 01 0a 00 14 00 1e 00 00 00 00 00 00 00 00 00 00 00"));
    QVERIFY(debugLines().contains(QStringLiteral(" Ligne :  2  /  300  tbl :  (10, 20, 30)")));
    // More than 8 lines: the request carries the first 8; sizes past 16 bits are capped.
    rig.dialog.lineTest(9, 70000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    QCOMPARE(rig.card().lastLineTest.toHex(' '),
             QByteArray("09 00 ff ff 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00"));
}

void TestQmlConfig::acknowledgementBeforeAnySend()
{
    Rig rig;
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.writeConfigAck();
    QCOMPARE(messages(status), QStringList({"Write Config 0 bytes : OK"}));
    QCOMPARE(rig.dialog.findChild<QProgressBar *>()->value(), 2);
}

void TestQmlConfig::statusBarClearsProgress()
{
    Rig rig;
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    bar->setValue(5);
    rig.dialog.statusBar()->showMessage(QStringLiteral("x"));
    QCOMPARE(bar->value(), 5);
    rig.dialog.statusBar()->clearMessage();
    QCOMPARE(bar->value(), 0);
}

// ---------------------------------------------------------------- serial link

void TestQmlConfig::serialRoundTrip()
{
    Rig rig;
    SerialCard serial;
    // The main window may have given another model: over the link the card is model 21.
    rig.dialog.setModele(4);
    readSerial(rig, serial);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(debugLines().contains(QStringLiteral("qmlConfig : read Config from USB")));
    QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("Configuration : from Card — 7a7000000042"));
    QCOMPARE(rig.record(), parse(QString::fromUtf8(kRecord21)));

    QQuickItem *name = rig.field("NomCarte.qml", "nomCarteField");
    rig.type(name, QStringLiteral("Salle 2"));
    rig.finish(name);
    rig.waits.clear();
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    const QDir history(cardhistory::cardFolder(rig.dialog.uid()));
    const QStringList keptBefore = history.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    // What the card held (as it was read) is kept before the write.
    const QStringList kept = history.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    QCOMPARE(kept.size(), keptBefore.size() + 1);
    QFile keptFile(history.filePath(kept.last()));
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), cardform::fileFromJsonText(kRecord21));
    QCOMPARE(rig.dialog.modele(), 21);
    QCOMPARE(serial.link.dmxPause(), 50);
    QCOMPARE(dialogWaits(rig.waits), QList<int>({200}));
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 1);
    const QByteArray sent = rig.dialog.jsonConfig().toUtf8();
    QTRY_COMPARE(serial.card.config(), sent);
    QJsonObject expected = parse(QString::fromUtf8(kRecord21));
    expected.insert("nomCarte", QStringLiteral("Salle 2"));
    QCOMPARE(parse(QString::fromUtf8(serial.card.config())), expected);
    // The card's acknowledgement.
    const QString ok = QStringLiteral("Write Config %1 bytes : OK").arg(sent.size());
    QTRY_VERIFY(messages(status).contains(ok));
    QCOMPARE(messages(status).first(), QStringLiteral("Write Config %1 bytes").arg(sent.size()));
    QCOMPARE(bar->value(), 2);
    // Nothing went over RDM.
    QCOMPARE(rig.bus.rdmRequests(), 0);
}

// With the serial card on its link, a dialog opened for a card of the line reads and writes it over RDM, and what
// the serial card sends never reaches it; opened for the serial card while its link is closed, it says so and
// reaches no other link.
void TestQmlConfig::serialLinkOnlyForTheSerialCard()
{
    Rig rig;
    rig.addCard(4, kRecord4);
    SerialCard serial;
    // First opened for the serial card, then for a card of the line.
    readSerial(rig, serial);
    if (QTest::currentTestFailed())
        return;
    rig.dialog.setSerialCard(false);
    rig.dialog.setModele(4);
    rig.dialog.setVersion(QStringLiteral("0.3.2.2"));
    const QList<int> serialBefore = serial.card.commands();
    rig.dialog.readConfig();
    rig.settle();
    QCOMPARE(rig.record(), parse(QString::fromUtf8(kRecord4)));
    QVERIFY(rig.bus.rdmRequests() > 0);
    QVERIFY(!serial.card.commands().mid(serialBefore.size()).contains(serialframe::ReadConfig));
    // The serial card's configuration, arriving on its link, is not for this dialog: once the link has given it
    // out (a dialog connected to it would take it within that emission), the panel still holds the card of the line.
    QSignalSpy serialConfig(&serial.link, &usbComm::configReceived);
    QVERIFY(serial.link.requestConfig());
    QTRY_COMPARE(serialConfig.size(), 1);
    QCOMPARE(serialConfig.first().at(0).toByteArray(), kRecord21);
    rig.settle();
    QCOMPARE(rig.record(), parse(QString::fromUtf8(kRecord4)));

    // Opened for the serial card, whose link has closed.
    rig.dialog.setSerialCard(true);
    serial.link.closeLink();
    const int rdmBefore = rig.bus.rdmRequests();
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.readConfig();
    QCOMPARE(messages(status), QStringList({QStringLiteral("Carte USB absente : vérifier son câble USB")}));
    QCOMPARE(rig.bus.rdmRequests(), rdmBefore);
}

void TestQmlConfig::serialBrokenFrameShown()
{
    // A frame cut short by the card (its header announces more than follows) is dropped after the silence and the
    // dialog says so; the next answer is read normally.
    Rig rig;
    SerialCard serial;
    readSerial(rig, serial);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    QByteArray broken = QByteArray::fromHex("02515a52e8030300");
    broken += QByteArray(100, 'p');
    QVERIFY(serial.card.sendRaw(broken));
    QTRY_VERIFY_WITH_TIMEOUT(messages(status).contains(QStringLiteral("Trame série incomplète : relire la configuration")),
                             5000);
    auto *bar = rig.dialog.findChild<QProgressBar *>();
    QCOMPARE(bar->styleSheet(), QStringLiteral("QProgressBar::chunk{background-color:red}"));
    QCOMPARE(rig.record(), parse(QString::fromUtf8(kRecord21)));
    rig.dialog.readConfig();
    QTRY_COMPARE(rig.record(), parse(QString::fromUtf8(kRecord21)));
}

void TestQmlConfig::serialModelCheck()
{
    Rig rig;
    SerialCard serial;
    QVERIFY(serial.open(kRecord21));
    rig.dialog.setSerialLink(&serial.link);
    rig.dialog.setSerialCard(true);
    rig.dialog.setModele(21);
    QVERIFY(rig.load(kRecord3));
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    QCOMPARE(messages(status), QStringList({"Configuration non destinée à cette carte"}));
    QTest::qWait(50);
    QVERIFY(!serial.card.commands().contains(serialframe::WriteConfig));
    QCOMPARE(serial.card.config(), kRecord21);
}

void TestQmlConfig::serialListAndLineTest()
{
    Rig rig;
    SerialCard serial;
    QVERIFY(serial.open(kRecord21));
    rig.dialog.setSerialLink(&serial.link);
    rig.dialog.setSerialCard(true);
    const QByteArray image = pattern(300);
    QObject::connect(&rig.dialog, &QmlConfig::getList, &rig.dialog, [&rig, &image] { rig.dialog.sendList(image); });
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.findChild<QPushButton *>(QStringLiteral("sendListPushButton"))->click();
    QCOMPARE(messages(status).value(0), QStringLiteral("Write List 300 bytes"));
    QTRY_COMPARE(serial.card.lastList(), image);
    // The acknowledgement tells what was written: the list, not a configuration.
    QTRY_VERIFY(messages(status).contains(QStringLiteral("Write List 300 bytes : OK")));
    QVERIFY(debugLines().contains(QStringLiteral("qmlConfig : write List to USB")));

    rig.dialog.lineTest(2, 300, {10, 20, 30});
    QTRY_COMPARE(serial.card.lastLineTest().toHex(' '), QByteArray("02 2c 01 0a 00 14 00 1e 00"));
    QCOMPARE(serial.link.dmxPause(), usbComm::kLineTestPause);
    QCOMPARE(rig.bus.rdmRequests(), 0);
}

void TestQmlConfig::updateKey()
{
    Rig rig;
    QTest::keyClick(&rig.dialog, Qt::Key_U, Qt::ControlModifier);
    QVERIFY(debugLines().contains(QStringLiteral("update")));
    QTest::keyClick(&rig.dialog, Qt::Key_U);
    QCOMPARE(debugLines().count(QStringLiteral("update")), 1);

    SerialCard serial;
    QVERIFY(serial.open(kRecord21));
    rig.dialog.setSerialLink(&serial.link);
    rig.dialog.setSerialCard(true);
    QTest::keyClick(&rig.dialog, Qt::Key_U, Qt::ControlModifier);
    QTRY_COMPARE(serial.card.updateCount(), 1);
}

// ---------------------------------------------------------------- files

void TestQmlConfig::shortenedTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");

    QTest::newRow("six /") << "C:/a/b/c/d/e/f.json" << "C:/a ... /e/f.json";
    QTest::newRow("five /") << "C:/a/b/c/d/f.json" << "C:/a/b/c/d/f.json";
    QTest::newRow("absolute, six /") << "/home/op/cards/salle/b/x.json" << "/home ... /b/x.json";
    QTest::newRow("absolute, five /") << "/home/op/cards/salle/x.json" << "/home/op/cards/salle/x.json";
    QTest::newRow("eight /") << "/a/b/c/d/e/f/g/h.json" << "/a ... /g/h.json";
    QTest::newRow("no /") << "x.json" << "x.json";
}

void TestQmlConfig::shortenedTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QCOMPARE(QmlConfig::shortenedPath(path), shown);
}

void TestQmlConfig::openAndSaveFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Deep enough for the title to shorten.
    const QString folder = dir.filePath(QStringLiteral("a/b/c/d/e"));
    QVERIFY(QDir().mkpath(folder));
    const QString good = folder + QStringLiteral("/carte.json");
    const QString bad = folder + QStringLiteral("/bad.json");
    {
        QFile f(good);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kRecord21);
        QFile b(bad);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write("{\"modele\":");
    }

    Rig rig;
    auto *open = rig.dialog.findChild<QPushButton *>(QStringLiteral("openFilePushButton"));
    auto *save = rig.dialog.findChild<QPushButton *>(QStringLiteral("writeFilePushButton"));

    // Cancelled: nothing.
    open->click();
    QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("Configuration — 7a7000000042"));

    rig.prompts.queueOpenFile(good);
    open->click();
    rig.settle();
    QCOMPARE(rig.dialog.jsonConfig().toUtf8(), kRecord21);
    QCOMPARE(rig.prop("modeleValue").toInt(), 21);
    QCOMPARE(rig.dialog.lastFile(), good);
    const QString title =
        QStringLiteral("Configuration : file: ") + QmlConfig::shortenedPath(good) + QStringLiteral(" — 7a7000000042");
    QVERIFY(title.contains(QLatin1String(" ... ")));
    QCOMPARE(rig.dialog.windowTitle(), title);
    QVERIFY(debugLines().contains(QStringLiteral("Title : ") + title));
    const ScriptedPrompts::Call call = rig.prompts.calls().last();
    QCOMPARE(call.text, QStringLiteral("Open File"));
    QCOMPARE(call.detail, QStringLiteral("JSON Files (*.json)"));

    // Not JSON: a message, and the panel keeps its record.
    rig.prompts.queueOpenFile(bad);
    open->click();
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::Message), QStringList({"Invalid JSON..."}));
    QCOMPARE(rig.dialog.jsonConfig().toUtf8(), kRecord21);
    QCOMPARE(rig.dialog.lastFile(), good);

    // Saving writes the record as the panel holds it, after an edit.
    QQuickItem *name = rig.field("NomCarte.qml", "nomCarteField");
    rig.type(name, QStringLiteral("Lumo 2"));
    rig.finish(name);
    const QString copy = dir.filePath(QStringLiteral("copie.json"));
    rig.prompts.queueSaveFile(copy);
    save->click();
    QFile written(copy);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), rig.dialog.jsonConfig().toUtf8());
    QCOMPARE(parse(rig.dialog.jsonConfig()).value("nomCarte").toString(), QStringLiteral("Lumo 2"));
    QCOMPARE(rig.dialog.lastFile(), copy);

    // A folder that does not exist is only logged.
    rig.prompts.queueSaveFile(dir.filePath(QStringLiteral("none/x.json")));
    save->click();
    QCOMPARE(rig.prompts.calls().last().text, QStringLiteral("Enregistrer sous"));
    QCOMPARE(rig.prompts.calls().last().detail, QStringLiteral("JSON Files (*.json)"));
    QVERIFY(warningLines().contains(QStringLiteral("Couldn't open save file.")));
    // Cancelled: the file proposed stays the last one chosen.
    save->click();
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none/x.json"))));
}

void TestQmlConfig::anotherCardStartsEmpty_data()
{
    QTest::addColumn<bool>("cardB");
    QTest::addColumn<QByteArray>("storedB");
    QTest::newRow("card B does not answer") << false << QByteArray();
    QTest::newRow("card B answers garbage") << true << QByteArray(R"({"modele":4,"nom)");
}

// Opened on card A (Tessa), then on card B whose read fails: the panel is empty, the failure shown, and nothing of
// Tessa can reach card B.
void TestQmlConfig::anotherCardStartsEmpty()
{
    QFETCH(bool, cardB);
    QFETCH(QByteArray, storedB);
    constexpr quint64 uidB = 0x7A70000000B0ULL;
    Rig rig;
    rig.addCard(4, kRecord4);
    if (cardB) {
        SimCard b;
        b.uid = uidB;
        b.model = 4;
        b.jsonConfig = storedB;
        rig.bus.addCard(b);
    }
    rig.dialog.setModele(4);
    rig.dialog.readConfig();
    rig.settle();
    QCOMPARE(parse(rig.dialog.jsonConfig()).value("nomCarte").toString(), QStringLiteral("Tessa"));
    auto *write = rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"));
    QVERIFY(write->isEnabled());

    rig.dialog.setUid(uidB);
    rig.dialog.setCardLabel(QStringLiteral("B"));
    rig.settle();
    QCOMPARE(rig.dialog.jsonConfig(), QString());
    QVERIFY(!write->isEnabled());
    QSignalSpy status(rig.dialog.statusBar(), &QStatusBar::messageChanged);
    rig.dialog.readConfig();
    rig.settle();
    QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("Configuration : from Card — 7a70000000b0 B"));
    screenshotFor(&rig.dialog, QStringLiteral("qml-dialog-failed-read"));
    QCOMPARE(rig.dialog.jsonConfig(), QString());
    QCOMPARE(rig.prop("modeleValue").toInt(), 0);
    QVERIFY(!write->isEnabled());
    const QString failure = messages(status).value(messages(status).size() - 1);
    QVERIFY2(failure == QStringLiteral("Init Carte : Pas de réponse") || failure == QStringLiteral("Configuration illisible"),
             qPrintable(failure));
    QCOMPARE(rig.dialog.findChild<QProgressBar *>()->styleSheet(),
             QStringLiteral("QProgressBar::chunk{background-color:red}"));
    const int requests = rig.bus.rdmRequests();
    QMetaObject::invokeMethod(&rig.dialog, "on_writeConfigPushButton_clicked");
    QCOMPARE(rig.bus.rdmRequests(), requests);
    QVERIFY(rig.bus.card(uidB).stored.isEmpty());
    QCOMPARE(Rig::qmlWarnings(), QStringList());
}

// "Ecrire fichier" with nothing loaded: a message, no file dialog, the existing file as it was.
void TestQmlConfig::saveWithNothingLoadedRefused()
{
    Rig rig;
    const QString path = m_folder.filePath(QStringLiteral("garde.json"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kRecord4);
    }
    rig.prompts.queueSaveFile(path);
    rig.dialog.findChild<QPushButton *>(QStringLiteral("writeFilePushButton"))->click();
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::SaveFile), QStringList());
    QCOMPARE(rig.prompts.texts(ScriptedPrompts::Kind::Message).size(), 1);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), kRecord4);
}

// A record from a file is written only after a question naming the card and what differs.
void TestQmlConfig::fileWriteAsksFirst()
{
    Rig rig;
    rig.addCard(4, kRecord4);
    rig.dialog.setModele(4);
    rig.dialog.setCardLabel(QStringLiteral("Tessa"));
    rig.dialog.readConfig();
    rig.settle();
    QJsonObject other = parse(QString::fromUtf8(kRecord4));
    other.insert("nomCarte", QStringLiteral("Autre"));
    other.insert("DMXaddr", 129);
    const QString path = m_folder.filePath(QStringLiteral("autre.json"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(compact(other));
    }
    rig.prompts.queueOpenFile(path);
    rig.dialog.findChild<QPushButton *>(QStringLiteral("openFilePushButton"))->click();
    rig.settle();
    auto *write = rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"));
    rig.prompts.queueAsk(QMessageBox::No);
    write->click();
    QVERIFY(rig.card().stored.isEmpty());
    const ScriptedPrompts::Call question = rig.prompts.calls().last();
    QCOMPARE(question.kind, ScriptedPrompts::Kind::Ask);
    QVERIFY2(question.text.contains("7a7000000042 Tessa") && question.text.contains("autre.json"),
             qPrintable(question.text));
    QVERIFY2(question.detail.contains("nomCarte: \"Tessa\" -> \"Autre\"") && question.detail.contains("DMXaddr: 17 -> 129"),
             qPrintable(question.detail));

    QSignalSpy written(&rig.dialog, &QmlConfig::configWritten);
    rig.prompts.queueAsk(QMessageBox::Yes);
    write->click();
    QCOMPARE(parse(QString::fromUtf8(rig.card().stored.value(qMakePair(0, 0)))), other);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first().at(0).toULongLong(), kUid);
    QCOMPARE(written.first().at(1).toByteArray(), compact(other));
}

// What the card held before a write is kept in cards/<UID>/, in the file format glintrow-card takes.
void TestQmlConfig::writeKeepsPreviousConfiguration()
{
    QDir(QStringLiteral("cards")).removeRecursively();
    Rig rig;
    rig.addCard(4, kRecord4);
    rig.dialog.setModele(4);
    rig.dialog.readConfig();
    rig.settle();
    QQuickItem *name = rig.field("NomCarte.qml", "nomCarteField");
    rig.type(name, QStringLiteral("Scene G2"));
    rig.finish(name);
    rig.dialog.findChild<QPushButton *>(QStringLiteral("writeConfigPushButton"))->click();
    const QDir history(QStringLiteral("cards/7a7000000042"));
    const QStringList kept = history.entryList({"*.json"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QFile f(history.filePath(kept.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), kRecord4 + '\n');
    QCOMPARE(parse(QString::fromUtf8(rig.card().stored.value(qMakePair(0, 0)))).value("nomCarte").toString(),
             QStringLiteral("Scene G2"));
}

QTEST_MAIN(TestQmlConfig)
#include "tst_qmlconfig.moc"
