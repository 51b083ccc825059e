// A universe received over sACN or Art-Net, end to end in the real main window, on loopback only: the simulation
// streams to an Open Pixel Control server exactly what glintrow-render draws for the 16 channels at the panel's
// address, and the virtual DMX line (or the serial card) and the network cards carry the universe. Black-out darkens all of it (the
// line, the network cards, the sACN and Art-Net outputs and the simulation) whatever the source, while the panel
// keeps showing what the desk sends. Output ticks are driven by calling timerfunc(), simulation frames by calling
// the simulation's timerfunc(); both clocks are stepped by hand.
#include "artnet.h"
#include "cardsimbus.h"
#include "cardsimline.h"
#include "cardsimserial.h"
#include "dmxnetwork.h"
#include "dmxoutput.h"
#include "engine.h"
#include "ledserverlink.h"
#include "mainwindow.h"
#include "prompts.h"
#include "sacn.h"
#include "simulation.h"
#include "test_dmxnetwork_render.h"
#include "usbcomm.h"
#include "waits.h"
#include "workingfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString kCards = QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json");
const QHostAddress kLoopback(QHostAddress::LocalHost);
const auto kShared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

QNetworkInterface loopbackInterface()
{
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags() & QNetworkInterface::IsLoopBack)
            return iface;
    }
    return QNetworkInterface();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ramp(int seed)
{
    QByteArray b(512, '\0');
    for (int k = 0; k < 512; ++k)
        b[k] = char((seed + 11 * k) % 247 + 1);
    return b;
}

// A desk universe: a ramp, with the card's 16 channels at `address`.
QByteArray deskUniverse(int seed, int address, const QVector<int> &channels)
{
    QByteArray u = ramp(seed);
    for (int c = 0; c < 16; ++c)
        u[address - 1 + c] = char(channels.at(c));
    return u;
}

// A desk on this machine, sending one universe over sACN (to the group, through loopback) or Art-Net (to
// 127.0.0.1).
class Desk
{
public:
    explicit Desk(const QString &protocol) : m_sacn(protocol == QLatin1String("sacn"))
    {
        m_socket.bind(kLoopback, 0);
        m_socket.setMulticastInterface(loopbackInterface());
        for (int k = 0; k < 16; ++k)
            m_cid[size_t(k)] = quint8(0xA0 + k);
    }
    void send(int universe, const QByteArray &levels)
    {
        if (m_sacn) {
            sacn::DataPacket p;
            p.cid = m_cid;
            p.sourceName = QStringLiteral("Console test");
            p.sequence = m_sequence++;
            p.universe = universe;
            p.levels = levels;
            m_socket.writeDatagram(sacn::buildData(p), QHostAddress(sacn::multicastAddress(universe)), sacn::kPort);
        } else {
            artnet::Dmx d;
            d.sequence = m_sequence = artnet::nextSequence(m_sequence);
            d.portAddress = universe;
            d.levels = levels;
            m_socket.writeDatagram(artnet::buildDmx(d), kLoopback, artnet::kPort);
        }
    }

private:
    bool m_sacn;
    QUdpSocket m_socket;
    sacn::Cid m_cid{};
    quint8 m_sequence = 1;
};

// The last universe heard on one of the program's sACN or Art-Net outputs (a listener on 127.0.0.1).
class OutputTap
{
public:
    OutputTap(quint16 port) : m_port(port) { m_bound = m_socket.bind(kLoopback, port, kShared); }
    bool bound() const { return m_bound; }
    const QByteArray &last()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QByteArray d = m_socket.receiveDatagram().data();
            sacn::DataPacket s;
            artnet::Dmx a;
            if (m_port == sacn::kPort && sacn::parseData(d, &s) == sacn::ParseError::None)
                m_last = s.levels;
            else if (m_port == artnet::kPort && artnet::parseDmx(d, &a) == artnet::ParseError::None)
                m_last = a.levels;
        }
        return m_last;
    }

private:
    quint16 m_port;
    QUdpSocket m_socket;
    QByteArray m_last;
    bool m_bound = false;
};

} // namespace

// A check made in a helper ends the test function when it failed.
#define CHECKED(call)                                                                                                  \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

class TestDmxNetworkSimulation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receivedUniverseDrivesSimulation_data();
    void receivedUniverseDrivesSimulation();
    void blackoutDarkensEveryOutput_data();
    void blackoutDarkensEveryOutput();
    void serialCardGetsTheReceivedUniverse();

private:
    // `serialCard`: the serial card on a pseudo-terminal instead of the virtual line (the serial link only carries
    // the universe while no USB interface is open).
    std::unique_ptr<MainWindow> start(const QJsonObject &dmxNetwork, CardSimSerial *serialCard = nullptr);
    void tick(int count = 1)
    {
        for (int k = 0; k < count; ++k) {
            m_now += 50;
            m_window->timerfunc();
        }
    }
    // Runs `count` simulation frames 30 ms apart; the frames streamed to the LED server. `clock0` gets the engine
    // clock of the first one.
    QList<QByteArray> simulationFrames(int count, quint32 *clock0 = nullptr);
    bool receive(quint64 count);
    // The simulation's layout (the built-in show's): lines of points, every LED one pixel.
    int lines() const { return m_window->simulationWindow()->params.nbrLignes; }
    int leds() const { return m_window->simulationWindow()->params.nbrPoints; }
    QByteArray black() const { return QByteArray(3 * lines() * leds(), '\0'); }
    QByteArray shownUniverse() const { return QByteArray(reinterpret_cast<const char *>(m_window->universe()), 512); }
    // The last DMX frame the network cards got, without its start code.
    QByteArray cardsFrame()
    {
        while (m_cards.hasPendingDatagrams())
            m_lastCards = m_cards.receiveDatagram().data().mid(1);
        return m_lastCards;
    }

    std::unique_ptr<WorkingFolder> m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<ScopedGlintrowSleep> m_noWaits;
    std::unique_ptr<CardSimBus> m_bus;
    std::unique_ptr<CardSimThread> m_line;
    std::unique_ptr<dmxnettest::OpcServer> m_opc;
    QUdpSocket m_cards;
    QByteArray m_lastCards;
    MainWindow *m_window = nullptr;
    qint64 m_now = 0;
    qint64 m_simNow = 0;
};

void TestDmxNetworkSimulation::init()
{
    if (!loopbackInterface().isValid())
        QSKIP("no loopback interface");
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    m_prompts = ScriptedPrompts();
    m_noWaits = std::make_unique<ScopedGlintrowSleep>([](int) {});
    m_bus = std::make_unique<CardSimBus>();
    QVERIFY(m_bus->loadCardsFile(kCards));
    m_line = std::make_unique<CardSimThread>(m_bus.get());
    QVERIFY(m_line->start());
    m_opc = std::make_unique<dmxnettest::OpcServer>();
    QVERIFY(m_opc->listen());
    m_cards.close();
    QVERIFY(m_cards.bind(kLoopback, 0));
    m_lastCards.clear();
    m_now = 100000;
    m_simNow = 5000;
}

void TestDmxNetworkSimulation::cleanup()
{
    m_window = nullptr;
    m_opc.reset();
    m_line.reset();
    m_bus.reset();
    m_noWaits.reset();
    m_dir.reset();
}

std::unique_ptr<MainWindow> TestDmxNetworkSimulation::start(const QJsonObject &dmxNetwork, CardSimSerial *serialCard)
{
    // The virtual line, the network cards' group on loopback and the LED server: every way out of the program.
    QJsonObject config{
        {"curentFile", ""},
        {"useNetwork", "1"},
        {"network", QJsonObject{{"groups", QJsonArray{"127.0.0.1", "127.0.0.2", "127.0.0.5"}},
                                {"groupPort", m_cards.localPort()},
                                {"replyPort", 0}}},
        {"serialCard", "none"},
        {"dmxWidget", QStringLiteral("tcp:127.0.0.1:%1").arg(m_line->port())},
        {"ledServer", m_opc->address()},
        {"dmxNetwork", dmxNetwork}};
    if (serialCard) {
        config.insert("dmxWidget", "none");
        config.insert("serialCard", serialCard->devicePath());
    }
    if (!writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    if (QTimer *timer = w->findChild<QTimer *>(QStringLiteral("dmxTimer")))
        timer->stop();
    w->dmxNetwork()->setClock([this] { return m_now; });
    // The simulation is never shown here: its frames run only when the test asks, on the test's clock.
    w->simulationWindow()->clockSource = [this] { return m_simNow; };
    if (serialCard) {
        // The window looks for the serial card from its event loop.
        if (!QTest::qWaitFor([&] { return w->serialLink()->isOpen(); }, 5000))
            return nullptr;
    } else {
        // The interface is looked for on the fifth tick.
        for (int k = 0; k < 5 && !w->dmxOutput()->widgetOpen(); ++k)
            tick();
        if (!w->dmxOutput()->widgetOpen())
            return nullptr;
    }
    if (!m_opc->accept())
        return nullptr;
    if (!QTest::qWaitFor([&] { return w->simulationWindow()->ledServer()->isOpen(); }, 5000))
        return nullptr;
    return w;
}

QList<QByteArray> TestDmxNetworkSimulation::simulationFrames(int count, quint32 *clock0)
{
    simulation *sim = m_window->simulationWindow();
    for (int f = 0; f < count; ++f) {
        m_simNow += 30;
        sim->timerfunc();
        if (f == 0 && clock0)
            *clock0 = engineClock;
    }
    return m_opc->take(count);
}

bool TestDmxNetworkSimulation::receive(quint64 count)
{
    return QTest::qWaitFor(
        [&] {
            quint64 taken = 0;
            for (const DmxMerger::SourceInfo &s : m_window->dmxNetwork()->merger().sources())
                taken += s.packets;
            return taken >= count;
        },
        5000);
}

void TestDmxNetworkSimulation::receivedUniverseDrivesSimulation_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<int>("universe");
    QTest::addColumn<int>("address");
    QTest::addColumn<QVector<int>>("channels");
    // Effect 41 moves from frame to frame; effect 22 fades; the last row drives the line stage too (channel 9).
    QTest::newRow("sACN, address 101")
        << "sacn" << 7 << 101 << QVector<int>{41, 40, 0, 200, 60, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("Art-Net, address 1")
        << "artnet" << 0x12 << 1 << QVector<int>{22, 90, 0, 150, 30, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("sACN 63999, address 497, line stage")
        << "sacn" << 63999 << 497 << QVector<int>{41, 130, 0, 90, 80, 40, 5, 100, 21, 120, 60, 0, 0, 0, 0, 0};
}

void TestDmxNetworkSimulation::receivedUniverseDrivesSimulation()
{
    QFETCH(QString, protocol);
    QFETCH(int, universe);
    QFETCH(int, address);
    QFETCH(QVector<int>, channels);
    auto w = start({{"interface", "127.0.0.1"},
                    {"input", QJsonObject{{"protocol", protocol}, {"universe", universe}}}});
    QVERIFY(w);
    QVERIFY(w->dmxNetwork()->inputBound());
    QCOMPARE(w->simulationWindow()->geometry().totalLeds, lines() * leds());
    w->findChild<QSpinBox *>(QStringLiteral("dmxAddrSpinBox"))->setValue(address);
    QCOMPARE(w->dmxOffset(), address - 1);
    for (int c = 0; c < 16; ++c) // the panel's own look, which the desk replaces
        w->setPotar(c, 200 - c);
    tick();

    Desk desk(protocol);
    const QByteArray look = deskUniverse(universe, address, channels);
    desk.send(universe, look);
    QVERIFY(receive(1));
    tick();
    QVERIFY(w->dmxNetwork()->inputDriving());
    QCOMPARE(shownUniverse(), look);
    // The cards get it on the virtual line and on the network cards' group, and the panel shows it.
    QTRY_COMPARE_WITH_TIMEOUT(m_bus->lastDmxFrame(), QByteArray(1, '\0') + look, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(cardsFrame(), look, 5000);
    for (int c = 0; c < 16; ++c)
        QCOMPARE(w->potar(c)->value(), channels.at(c));

    // The simulation draws the 16 channels at the panel's address exactly as the engine of the cards would.
    constexpr int kFrames = 40;
    quint32 clock0 = 0;
    const QList<QByteArray> streamed = simulationFrames(kFrames, &clock0);
    QCOMPARE(streamed.size(), kFrames);
    QString error;
    const QList<QByteArray> drawn = dmxnettest::renderFrames(channels, lines(), leds(), kFrames, clock0, {}, &error);
    QVERIFY2(!drawn.isEmpty(), qPrintable(error));
    for (int f = 0; f < kFrames; ++f)
        QVERIFY2(streamed.at(f) == drawn.at(f),
                 qPrintable(QStringLiteral("frame %1: %2 instead of %3")
                                .arg(f)
                                .arg(QString::fromLatin1(streamed.at(f).toHex()), QString::fromLatin1(drawn.at(f).toHex()))));
    // Not a trivial picture: lit, and changing over time.
    QVERIFY(streamed.last() != black());
    QVERIFY(std::any_of(streamed.begin(), streamed.end(), [&](const QByteArray &f) { return f != streamed.first(); }));
}

void TestDmxNetworkSimulation::blackoutDarkensEveryOutput_data()
{
    QTest::addColumn<bool>("blackoutFirst");
    QTest::newRow("on while the desk drives") << false;
    QTest::newRow("on before the desk sends") << true;
}

void TestDmxNetworkSimulation::blackoutDarkensEveryOutput()
{
    // A lighting desk's black-out: whatever the source, the outputs go to zero, and the simulation shows what the
    // cards get. Outputs of both protocols run beside the line (the other protocol, and another sACN universe).
    QFETCH(bool, blackoutFirst);
    OutputTap sacnOut(sacn::kPort);
    OutputTap artOut(artnet::kPort);
    QVERIFY(sacnOut.bound() && artOut.bound());
    auto w = start({{"interface", "127.0.0.1"},
                    {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 20}}},
                    {"outputs", QJsonArray{QJsonObject{{"protocol", "artnet"}, {"universe", 20},
                                                       {"destination", "127.0.0.1"}},
                                           QJsonObject{{"protocol", "sacn"}, {"universe", 21},
                                                       {"destination", "127.0.0.1"}}}}});
    QVERIFY(w);
    auto *blackout = w->findChild<QCheckBox *>(QStringLiteral("BlackOutCheckBox"));
    QVERIFY(blackout);
    w->findChild<QSpinBox *>(QStringLiteral("dmxAddrSpinBox"))->setValue(33);
    QVector<int> own;
    for (int c = 0; c < 16; ++c) {
        own << 10 + c;
        w->setPotar(c, 10 + c);
    }
    tick();
    const QVector<int> channels{41, 40, 0, 200, 60, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const QByteArray look = deskUniverse(3, 33, channels);
    const QByteArray dark(512, '\0');

    // Every way out carries `expected`: the simulation's universe, the line, the network cards, both outputs.
    auto everywhere = [&](const QByteArray &expected) {
        QCOMPARE(shownUniverse(), expected);
        QTRY_COMPARE_WITH_TIMEOUT(m_bus->lastDmxFrame(), QByteArray(1, '\0') + expected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(cardsFrame(), expected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(artOut.last(), expected, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(sacnOut.last(), expected, 5000);
    };
    auto panelShows = [&](const QVector<int> &values, bool enabled) {
        for (int c = 0; c < 16; ++c) {
            QCOMPARE(w->potar(c)->value(), values.at(c));
            QCOMPARE(w->potar(c)->isEnabled(), enabled);
        }
    };

    Desk desk(QStringLiteral("sacn"));
    QString error;
    if (blackoutFirst) {
        blackout->setChecked(true);
        tick();
        CHECKED(everywhere(dark));
        desk.send(20, look);
        QVERIFY(receive(1));
        tick();
        QVERIFY(w->dmxNetwork()->inputDriving());
        CHECKED(everywhere(dark));
        // The panel follows the desk all the same, read-only.
        CHECKED(panelShows(channels, false));
        quint32 clock0 = 0;
        const QList<QByteArray> streamed = simulationFrames(5, &clock0);
        QCOMPARE(streamed.size(), 5);
        for (const QByteArray &frame : streamed)
            QCOMPARE(frame, black());
        blackout->setChecked(false);
        tick();
        CHECKED(everywhere(look));
    } else {
        desk.send(20, look);
        QVERIFY(receive(1));
        tick();
        CHECKED(everywhere(look));
        // Ten frames of the desk's look, then five under black-out: the simulation streams what the engine of the
        // cards computes for those channels, then for zeros.
        quint32 clock0 = 0;
        QList<QByteArray> streamed = simulationFrames(10, &clock0);
        blackout->setChecked(true);
        QCOMPARE(shownUniverse(), dark); // at once, not only at the next tick
        streamed += simulationFrames(5);
        tick();
        CHECKED(everywhere(dark));
        CHECKED(panelShows(channels, false));
        QCOMPARE(streamed.size(), 15);
        const QList<QByteArray> drawn =
            dmxnettest::renderFrames(channels, lines(), leds(), 15, clock0, {{10, QVector<int>(16, 0)}}, &error);
        QVERIFY2(!drawn.isEmpty(), qPrintable(error));
        QCOMPARE(streamed, drawn);
        QVERIFY(streamed.at(9) != black());
        QCOMPARE(streamed.at(14), black());
        // Cleared: the desk's look, as it is now, everywhere again.
        blackout->setChecked(false);
        tick();
        CHECKED(everywhere(look));
    }

    // Black-out again, then the desk stops: the held look stays dark, and so does the panel taken back.
    blackout->setChecked(true);
    tick();
    CHECKED(everywhere(dark));
    m_now += 2600;
    tick();
    QVERIFY(w->dmxNetwork()->inputHolding());
    CHECKED(everywhere(dark));
    w->findChild<QPushButton *>(QStringLiteral("takeBackPushButton"))->click();
    QVERIFY(!w->dmxNetwork()->inputDriving());
    tick();
    CHECKED(everywhere(dark));
    CHECKED(panelShows(own, true));
    // Black-out cleared: the panel's own channels come back at its address (as they do without a network input).
    blackout->setChecked(false);
    QByteArray mine = dark;
    for (int c = 0; c < 16; ++c)
        mine[32 + c] = char(own.at(c));
    tick();
    CHECKED(everywhere(mine));
}

void TestDmxNetworkSimulation::serialCardGetsTheReceivedUniverse()
{
    CardSimSerial card;
    QString error;
    QVERIFY2(card.start(&error), qPrintable(error));
    auto w = start({{"interface", "127.0.0.1"}, {"input", QJsonObject{{"protocol", "artnet"}, {"universe", 9}}}},
                   &card);
    QVERIFY(w);
    w->serialLink()->setDmxPause(0); // the card's version request holds its first frames back for a while
    w->setPotar(0, 77);
    tick();
    QTRY_COMPARE_WITH_TIMEOUT(card.lastDmxFrame().mid(1, 1), QByteArray(1, char(77)), 5000);
    Desk desk(QStringLiteral("artnet"));
    const QByteArray look = ramp(9);
    desk.send(9, look);
    QVERIFY(receive(1));
    tick();
    QTRY_COMPARE_WITH_TIMEOUT(card.lastDmxFrame(), QByteArray(1, '\0') + look, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(cardsFrame(), look, 5000);
    w->findChild<QCheckBox *>(QStringLiteral("BlackOutCheckBox"))->setChecked(true);
    tick();
    QTRY_COMPARE_WITH_TIMEOUT(card.lastDmxFrame(), QByteArray(513, '\0'), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(cardsFrame(), QByteArray(512, '\0'), 5000);
}

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestDmxNetworkSimulation test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dmxnetwork_simulation.moc"
