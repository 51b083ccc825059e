// The real main window, headless, sending its universe to virtual cards: the "dmxWidget" setting names a
// virtual DMX line served in-process, ticks are driven by calling timerfunc() and protocol waits are skipped.
// Frames carry the panel at its address, the card page silences the line, the status icon and the timer
// interval follow the interface, a dropped line comes back, and network frames go out as UDP datagrams.
#include "cardsimbus.h"
#include "cardsimline.h"
#include "configdialog.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "mainwindow.h"
#include "prompts.h"
#include "qmlconfig.h"
#include "qtrdm.h"
#include "waits.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkDatagram>
#include <QSpinBox>
#include <QTabWidget>
#include "virtuallinefixture.h"
#include "workingfolder.h"
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString kCards = QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json");
const QString kDmxOut = QStringLiteral(":/images/img/DMXout.png");
const QString kNoDmx = QStringLiteral(":/images/img/noDMX.png");

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QImage imageOf(const QString &resource)
{
    return QPixmap(resource).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The sixteen panel values of a case: distinct, non-zero, different per seed.
int channelValue(int seed, int c)
{
    return (seed + 37 * c) % 255 + 1;
}

// The frame the line must carry: start code 0, then zeros except the panel's channels at `address`.
QByteArray frameWithPanel(int address, int seed)
{
    QByteArray frame(513, '\0');
    for (int c = 0; c < 16; ++c)
        frame[address + c] = char(channelValue(seed, c));
    return frame;
}

} // namespace

class TestDmxWire : public QObject, private VirtualLineFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingChoosesInterface_data();
    void settingChoosesInterface();
    void sharedRdmTransport();
    void framesCarryThePanel_data();
    void framesCarryThePanel();
    void cardPageSendsNothing();
    void lineDropAndRecovery();
    void networkFrames();

private:
    std::unique_ptr<MainWindow> start(const QString &dmxWidget, const QString &useNetwork = QStringLiteral("0"),
                                      const QJsonObject &network = QJsonObject());
    // Ticks until the output holds an open interface; the tick count, or -1.
    int tickUntilOpen(int limit);
    void setPanel(int address, int seed);
    QImage iconShown() const;
    QTimer *dmxTimer() const { return m_window->findChild<QTimer *>(QStringLiteral("dmxTimer")); }
    QTabWidget *tabs() const { return m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget")); }

};

void TestDmxWire::init()
{
    QVERIFY(startLine(kCards));
}

void TestDmxWire::cleanup()
{
    stopLine();
}

std::unique_ptr<MainWindow> TestDmxWire::start(const QString &dmxWidget, const QString &useNetwork,
                                               const QJsonObject &network)
{
    QJsonObject config{{"curentFile", ""}, {"useNetwork", useNetwork}, {"serialCard", "none"}};
    if (!network.isEmpty())
        config.insert("network", network);
    if (!dmxWidget.isNull())
        config.insert("dmxWidget", dmxWidget);
    if (!writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    // The test drives the ticks itself; the timer only has to keep its interval.
    if (QTimer *timer = dmxTimer())
        timer->stop();
    return w;
}

int TestDmxWire::tickUntilOpen(int limit)
{
    for (int tick = 1; tick <= limit; ++tick) {
        m_window->timerfunc();
        if (m_window->dmxOutput()->widgetOpen())
            return tick;
    }
    return -1;
}

void TestDmxWire::setPanel(int address, int seed)
{
    m_window->findChild<QSpinBox *>(QStringLiteral("dmxAddrSpinBox"))->setValue(address);
    for (int c = 0; c < 16; ++c)
        m_window->setPotar(c, channelValue(seed, c));
}

QImage TestDmxWire::iconShown() const
{
    const QLabel *label = m_window->findChild<QLabel *>(QStringLiteral("usbStateLabel"));
    return label ? label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32) : QImage();
}

void TestDmxWire::settingChoosesInterface_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("description");
    const QString ftdi = ftdiBackendAvailable() ? QStringLiteral("libftdi1") : QStringLiteral("none");
    QTest::newRow("absent") << QString() << ftdi;
    QTest::newRow("ftdi") << "ftdi" << ftdi;
    QTest::newRow("none") << "none" << "none";
    QTest::newRow("virtual line") << "LINE" << "virtual DMX line";
    QTest::newRow("refused host") << "tcp:192.168.1.20:7000" << "none";
}

void TestDmxWire::settingChoosesInterface()
{
    QFETCH(QString, setting);
    QFETCH(QString, description);
    auto w = start(setting == QLatin1String("LINE") ? lineSetting() : setting);
    QVERIFY(w && w->dmxOutput() && w->dmxOutput()->port());
    QVERIFY2(w->dmxOutput()->port()->description().startsWith(description),
             qPrintable(w->dmxOutput()->port()->description()));
    QVERIFY(!w->dmxOutput()->widgetOpen());
    QCOMPARE(iconShown(), imageOf(kNoDmx));
    QVERIFY(w->close());
    // The setting is kept as it was (an absent key stays absent).
    QFile config(m_dir->filePath("config"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(config.readAll()).object();
    QCOMPARE(saved.contains("dmxWidget"), !setting.isNull());
}

void TestDmxWire::sharedRdmTransport()
{
    auto w = start(lineSetting());
    QVERIFY(w);
    QVERIFY(w->rdm());
    QCOMPARE(w->configurationDialog()->rdm(), w->rdm());
    QCOMPARE(w->qmlConfigurationDialog()->rdm(), w->rdm());
    QVERIFY(!w->rdm()->handle());
    QVERIFY(w->openDmxWidget());
    // The transport talks through the interface the output opened: a card on the line answers.
    QCOMPARE(w->rdm()->handle(), w->dmxOutput()->handle());
    QCOMPARE(w->rdm()->GetDmxStartAddress(0x7A7000000011ULL), 17);
    QCOMPARE(iconShown(), imageOf(kDmxOut));
}

void TestDmxWire::framesCarryThePanel_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("seed");
    QTest::newRow("address 1") << 1 << 3;
    QTest::newRow("address 100") << 100 << 50;
    QTest::newRow("last address 497") << 497 << 201;
}

void TestDmxWire::framesCarryThePanel()
{
    QFETCH(int, address);
    QFETCH(int, seed);
    QVERIFY(imageOf(kNoDmx) != imageOf(kDmxOut));
    auto w = start(lineSetting());
    QVERIFY(w);
    QTimer *timer = dmxTimer();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 100);
    QCOMPARE(iconShown(), imageOf(kNoDmx));

    // The first attempt to find the interface comes on tick 5; then the tick runs every 50 ms.
    QCOMPARE(tickUntilOpen(10), 5);
    QCOMPARE(timer->interval(), 50);
    QCOMPARE(iconShown(), imageOf(kDmxOut));
    QCOMPARE(m_bus->dmxFrameCount(), 0);

    setPanel(address, seed);
    w->timerfunc();
    QTRY_COMPARE_WITH_TIMEOUT(m_bus->dmxFrameCount(), 1, 5000);
    QCOMPARE(m_bus->lastDmxFrame(), frameWithPanel(address, seed));

    // A channel move reaches the line on the next tick.
    w->setPotar(0, 0);
    w->timerfunc();
    QTRY_COMPARE_WITH_TIMEOUT(m_bus->dmxFrameCount(), 2, 5000);
    QByteArray expected = frameWithPanel(address, seed);
    expected[address] = 0;
    QCOMPARE(m_bus->lastDmxFrame(), expected);
}

void TestDmxWire::cardPageSendsNothing()
{
    auto w = start(lineSetting());
    QVERIFY(w);
    QVERIFY(tabs()->count() >= 3);
    // The card page shows from the start: the interface is still found, but nothing goes on the line.
    tabs()->setCurrentIndex(2);
    setPanel(1, 9);
    QCOMPARE(tickUntilOpen(10), 5);
    QCOMPARE(dmxTimer()->interval(), 50);
    for (int i = 0; i < 20; ++i)
        w->timerfunc();
    for (int page = 2; page < tabs()->count(); ++page) {
        tabs()->setCurrentIndex(page);
        w->timerfunc();
    }
    // The RDM exchange is answered after everything written before it, so a stray frame would be counted.
    QCOMPARE(w->rdm()->GetDmxStartAddress(0x7A7000000010ULL), 1);
    QCOMPARE(m_bus->dmxFrameCount(), 0);

    tabs()->setCurrentIndex(0);
    w->timerfunc();
    QTRY_COMPARE_WITH_TIMEOUT(m_bus->dmxFrameCount(), 1, 5000);
    QCOMPARE(m_bus->lastDmxFrame(), frameWithPanel(1, 9));
    tabs()->setCurrentIndex(1);
    w->timerfunc();
    QTRY_COMPARE_WITH_TIMEOUT(m_bus->dmxFrameCount(), 2, 5000);
}

void TestDmxWire::lineDropAndRecovery()
{
    auto w = start(lineSetting());
    QVERIFY(w);
    setPanel(33, 77);
    QCOMPARE(tickUntilOpen(10), 5);
    w->timerfunc();
    QTRY_COMPARE_WITH_TIMEOUT(m_bus->dmxFrameCount(), 1, 5000);

    m_line->dropLine();
    w->timerfunc();
    QVERIFY(!w->dmxOutput()->widgetOpen());
    QCOMPARE(iconShown(), imageOf(kNoDmx));
    // While the line is away, the attempts (every 20 ticks) fail quietly.
    for (int i = 0; i < 45; ++i)
        w->timerfunc();
    QVERIFY(!w->dmxOutput()->widgetOpen());
    QCOMPARE(iconShown(), imageOf(kNoDmx));
    QVERIFY(m_prompts.calls().isEmpty()); // nothing is reported to the user

    QVERIFY(m_line->restoreLine());
    const int ticks = tickUntilOpen(40);
    QVERIFY2(ticks > 0 && ticks <= 20, qPrintable(QString::number(ticks)));
    QCOMPARE(iconShown(), imageOf(kDmxOut));
    QCOMPARE(dmxTimer()->interval(), 50);
    const int before = m_bus->dmxFrameCount();
    setPanel(33, 78);
    w->timerfunc();
    QTRY_COMPARE_WITH_TIMEOUT(m_bus->dmxFrameCount(), before + 1, 5000);
    QCOMPARE(m_bus->lastDmxFrame(), frameWithPanel(33, 78));
}

void TestDmxWire::networkFrames()
{
    // The product's destination is the real group; no frame is sent to it here. The "network" setting then puts
    // the groups on a loopback receiver.
    {
        auto real = start(QStringLiteral("none"), QStringLiteral("1"), QJsonObject{{"replyPort", 0}});
        QVERIFY(real);
        QVERIFY(real->networkEnabled());
        QCOMPARE(real->groupAddress(), QHostAddress(QStringLiteral("239.255.12.21")));
        QCOMPARE(real->groupPort(), quint16(1234));
    }
    QUdpSocket receiver;
    QVERIFY(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    auto w = start(QStringLiteral("none"), QStringLiteral("1"),
                   QJsonObject{{"groups", QJsonArray{"127.0.0.1", "127.0.0.2", "127.0.0.5"}},
                               {"groupPort", receiver.localPort()}, {"replyPort", 0}});
    QVERIFY(w);
    QCOMPARE(w->groupAddress(), QHostAddress(QHostAddress::LocalHost));

    // No interface at all: every tick still sends the frame over the network.
    setPanel(5, 11);
    for (int tick = 1; tick <= 3; ++tick) {
        w->timerfunc();
        QVERIFY(receiver.waitForReadyRead(5000));
        const QNetworkDatagram d = receiver.receiveDatagram();
        QCOMPARE(d.data(), frameWithPanel(5, 11));
    }
    // The open attempt on tick 5 finds nothing; the frames still go out.
    for (int tick = 4; tick <= 5; ++tick) {
        w->timerfunc();
        QVERIFY(receiver.waitForReadyRead(5000));
        QCOMPARE(receiver.receiveDatagram().data().size(), 513);
    }
    QCOMPARE(w->dmxOutput()->openRetryCountdown(), DmxOutput::kRetryCountdown);
    QCOMPARE(iconShown(), imageOf(kNoDmx));
    QCOMPARE(dmxTimer()->interval(), 100);

    // The card page sends no datagram either: the next one received is the frame after it.
    tabs()->setCurrentIndex(2);
    for (int i = 0; i < 5; ++i)
        w->timerfunc();
    tabs()->setCurrentIndex(0);
    setPanel(5, 12);
    w->timerfunc();
    QVERIFY(receiver.waitForReadyRead(5000));
    const QNetworkDatagram d = receiver.receiveDatagram();
    QCOMPARE(d.data(), frameWithPanel(5, 12));
    QVERIFY(!receiver.hasPendingDatagrams());
}

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestDmxWire test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dmxwire.moc"
