// DMX over IP from the real main window, headless, on the loopback interface only: the "dmxNetwork" setting kept
// with its CID, the menu entry and its dialog, sACN and Art-Net output at the output tick, a received universe
// taking the panel over (read-only, source named), priorities, the 2.5 s drop with the last look held and given
// back, nothing sent back to the input's own universe, terminate packets at close, and a flood of sources.
// Ticks are driven by calling timerfunc(); the network object's clock is stepped by hand.
#include "artnet.h"
#include "dmxnetwork.h"
#include "dmxnetworkdialog.h"
#include "dmxoutput.h"
#include "mainwindow.h"
#include "prompts.h"
#include "sacn.h"
#include "waits.h"
#include "workingfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QHostAddress kLoopback(QHostAddress::LocalHost);

// Takes the first interface flagged as loopback. Without one the result is an invalid interface,
// for which init() skips the test.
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

// The path is relative, so it is the settings file of the current working folder. A missing or
// unreadable file gives an empty object, just like a file without keys: a check that a key is
// absent needs another one that the file was read.
QJsonObject readConfig()
{
    QFile f(QStringLiteral("config"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Sixteen consecutive bytes from the seed on, wrapping at 256: seed 1 gives 1 to 16. Different
// seeds differ in every byte, so each stands for a separate source.
sacn::Cid cidOf(quint8 seed)
{
    sacn::Cid cid;
    for (int k = 0; k < 16; ++k)
        cid[size_t(k)] = quint8(seed + k);
    return cid;
}

// A full universe that is easy to tell from any other: ramp(5) starts 5, 18, 31. As 13 and 251
// have no common factor, no value repeats within 251 bytes, so shifted data show up, and
// neighbouring seeds differ in every byte.
QByteArray ramp(int seed)
{
    QByteArray b(512, '\0');
    for (int k = 0; k < 512; ++k)
        b[k] = char((seed + 13 * k) % 251);
    return b;
}

// A desk on this machine: sACN to the universe's group through the loopback interface.
class Desk
{
public:
    // Binds to a free port, since the lighting port is for the receivers. The bind has to come
    // first: QUdpSocket ignores a multicast interface set on an unbound socket.
    explicit Desk(quint8 seed, const QString &name, int priority) : m_cid(cidOf(seed)), m_name(name), m_priority(priority)
    {
        m_socket.bind(kLoopback, 0);
        m_socket.setMulticastInterface(loopbackInterface());
    }
    // Each call sends one packet with the next sequence number, which wraps from 255 to 0. The
    // options carry the preview or terminate flag; by default neither is set.
    void send(int universe, const QByteArray &levels, quint8 options = 0)
    {
        sacn::DataPacket p;
        p.cid = m_cid;
        p.sourceName = m_name;
        p.priority = m_priority;
        p.sequence = m_sequence++;
        p.options = options;
        p.universe = universe;
        p.levels = levels;
        m_socket.writeDatagram(sacn::buildData(p), QHostAddress(sacn::multicastAddress(universe)), sacn::kPort);
    }
    // Public so that a test can recognise this desk's packets among those on the group.
    sacn::Cid m_cid;

private:
    QUdpSocket m_socket;
    QString m_name;
    int m_priority;
    quint8 m_sequence = 1;
};

// A listener on one of the lighting ports of 127.0.0.1 (shared, as every lighting tool binds them).
class Listener
{
public:
    // Address sharing lets it listen beside the window's own input on the same port. The group is
    // joined after the bind, as QUdpSocket requires, and only if a universe is given; otherwise
    // the listener relies on packets sent to the machine's addresses.
    explicit Listener(quint16 port, int sacnGroupUniverse = 0)
    {
        m_bound = m_socket.bind(QHostAddress(QHostAddress::AnyIPv4), port,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
        if (sacnGroupUniverse > 0)
            m_socket.joinMulticastGroup(QHostAddress(sacn::multicastAddress(sacnGroupUniverse)), loopbackInterface());
    }
    bool bound() const { return m_bound; }
    // Returns what has already arrived and does not wait. Callers therefore wait first or repeat
    // the call in QTRY_VERIFY, and a call whose result is dropped empties the socket before the
    // part that matters.
    QList<QByteArray> take()
    {
        QList<QByteArray> list;
        while (m_socket.hasPendingDatagrams())
            list.append(m_socket.receiveDatagram().data());
        return list;
    }

private:
    QUdpSocket m_socket;
    bool m_bound = false;
};

} // namespace

// Tests run either a whole window made by start() or a bare DmxNetwork. Both read their time from
// m_now, so seconds of protocol time pass in a few steps, while the datagrams themselves still
// travel through real sockets and need the event loop to run.
class TestDmxNetwork : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingKeptWithItsCid();
    void dialogFromTheMenu();
    void outputsCarryTheLineFrame();
    void inputDrivesUniverseAndPanel();
    void higherPriorityWins();
    void stoppedSourceHoldsThenPanelTakenBack();
    void releaseAtOnceSetting();
    void previewShownNotSentToCards_data();
    void previewShownNotSentToCards();
    void notSentBackToItsOwnUniverse();
    void terminatePacketsAtClose();
    void floodOfSourcesIsBounded();
    void artNetNodesGetUnicast();
    void artNetPollsAndFallsBackToBroadcast();
    void artPollIsAnswered();
    void targetedArtPoll_data();
    void targetedArtPoll();
    void blackoutKeepsTheOwnUniverse_data();
    void blackoutKeepsTheOwnUniverse();
    void discoveryEveryTenSeconds();
    void settingsRead_data();
    void settingsRead();

private:
    // `extra` is merged in last, so it can replace the default keys as well as add new ones.
    std::unique_ptr<MainWindow> start(const QJsonObject &dmxNetwork, const QJsonObject &extra = QJsonObject());
    void tick(int count = 1);
    // Returns a copy of the 512 bytes, so a value kept from before a takeover does not change
    // along with the window.
    QByteArray universe() const
    {
        return QByteArray(reinterpret_cast<const char *>(m_window->universe()), 512);
    }
    // Waits until the window's input has taken `count` packets in all.
    bool receive(quint64 count);

    // Declared before the other helpers and released last in cleanup().
    std::unique_ptr<WorkingFolder> m_dir;
    ScriptedPrompts m_prompts;
    // While it lives, the program's waits go to a function that returns at once.
    std::unique_ptr<ScopedGlintrowSleep> m_noWaits;
    MainWindow *m_window = nullptr;
    // Milliseconds on the hand-stepped clock; the clock functions capture `this` and read it
    // afresh at each call.
    qint64 m_now = 0;
};

// The clock goes back to the same value for each row, so time differences are the same on every
// run. The skip comes last, when the members that cleanup() releases are already set.
void TestDmxNetwork::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    m_prompts = ScriptedPrompts();
    m_noWaits = std::make_unique<ScopedGlintrowSleep>([](int) {});
    m_now = 100000;
    if (!loopbackInterface().isValid())
        QSKIP("no loopback interface");
}

// The window is gone by now, destroyed with the test's local pointer, so the waits and the folder
// can be given back.
void TestDmxNetwork::cleanup()
{
    m_window = nullptr;
    m_noWaits.reset();
    m_dir.reset();
}

// Writes the settings first, because the window reads them while it is built, and returns null if
// that fails. An empty `dmxNetwork` leaves the key out altogether, which is the state of an
// installation where nothing was ever set.
std::unique_ptr<MainWindow> TestDmxNetwork::start(const QJsonObject &dmxNetwork, const QJsonObject &extra)
{
    QJsonObject config{{"curentFile", ""}, {"useNetwork", "0"}, {"serialCard", "none"}, {"dmxWidget", "none"}};
    if (!dmxNetwork.isEmpty())
        config.insert("dmxNetwork", dmxNetwork);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config.insert(it.key(), it.value());
    if (!writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    // With the window's own timer running, ticks would come at real time between the test's steps
    // and upset the counts of packets.
    if (QTimer *timer = w->findChild<QTimer *>(QStringLiteral("dmxTimer")))
        timer->stop();
    w->dmxNetwork()->setClock([this] { return m_now; });
    return w;
}

// The clock moves before the tick, so a tick sees the new time: after init() the first one runs at
// 100050.
void TestDmxNetwork::tick(int count)
{
    for (int k = 0; k < count; ++k) {
        m_now += 50;
        m_window->timerfunc();
    }
}

// Runs the event loop for up to 5 s of real time while m_now stands still, so all packets taken in
// one call bear the same time. The count is the sum over the sources now in the list, not the
// number of packets since the last call.
bool TestDmxNetwork::receive(quint64 count)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        quint64 taken = 0;
        for (const DmxMerger::SourceInfo &s : m_window->dmxNetwork()->merger().sources())
            taken += s.packets;
        if (taken >= count)
            return true;
    }
    return false;
}

// Three windows run one after the other, each starting from settings that start() writes anew. The
// CID read from the second one's file is carried over to the third.
void TestDmxNetwork::settingKeptWithItsCid()
{
    // No "dmxNetwork" yet: nothing switched on, and the settings file stays as it was until something is set.
    QString cid;
    {
        auto w = start({}, {{"someoneElse", 7}});
        QVERIFY(w);
        QVERIFY(w->dmxNetwork()->settings().outputs.isEmpty());
        QCOMPARE(w->dmxNetwork()->settings().input.protocol, DmxNetworkSettings::Protocol::None);
        w->close();
        // Finding the foreign key shows that the file was really read; without that, the missing
        // "dmxNetwork" in the next check could just mean an empty result.
        QCOMPARE(readConfig().value("someoneElse").toInt(), 7);
        QVERIFY(!readConfig().contains("dmxNetwork"));
    }
    // Set from the dialog: written with the CID made for this installation.
    {
        auto w = start({});
        // The settings are applied unchanged: the act of applying is what makes them worth
        // writing, not a difference in them.
        w->applyDmxNetworkSettings(w->dmxNetwork()->settings());
        w->close();
        const QJsonObject net = readConfig().value("dmxNetwork").toObject();
        cid = net.value("cid").toString();
        sacn::Cid parsed;
        QVERIFY2(sacn::cidFromText(cid, &parsed), qPrintable(cid));
        // The text in the file and the CID in use must be the same identity, or receivers would
        // see a new source after each restart.
        QCOMPARE(parsed, w->dmxNetwork()->settings().cid);
        QCOMPARE(net.value("sourceName").toString(), QStringLiteral("Glintrow Studio"));
        QCOMPARE(net.value("interface").toString(), QStringLiteral("0.0.0.0"));
        QCOMPARE(net.value("outputs").toArray().size(), 0);
    }
    // Read back: the same CID, the other keys of the object kept, unusable outputs left out.
    {
        // Of the three outputs the first has universe 0, which sACN does not have, and the third
        // has a destination that sACN does not take, so one is left.
        const QJsonObject net{{"cid", cid},
                              {"futureKey", "kept"},
                              {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 0}},
                                                     QJsonObject{{"protocol", "artnet"}, {"universe", 3},
                                                                 {"destination", "127.0.0.1"}},
                                                     QJsonObject{{"protocol", "sacn"}, {"universe", 2},
                                                                 {"destination", "broadcast"}}}},
                              {"interface", "127.0.0.1"}};
        auto w = start(net);
        QCOMPARE(sacn::cidToText(w->dmxNetwork()->settings().cid), cid);
        QCOMPARE(w->dmxNetwork()->settings().outputs.size(), 1);
        w->close();
        const QJsonObject saved = readConfig().value("dmxNetwork").toObject();
        QCOMPARE(saved.value("cid").toString(), cid);
        // A key this program does not know must survive the rewrite of the object around it.
        QCOMPARE(saved.value("futureKey").toString(), QStringLiteral("kept"));
        QCOMPARE(saved.value("interface").toString(), QStringLiteral("127.0.0.1"));
    }
}

// Follows the operator's way: menu entry, open dialog, live figures, then a refused and an
// accepted change of the form.
void TestDmxNetwork::dialogFromTheMenu()
{
    // Output and input use different universes, so the output is not held back as an echo of its
    // own input.
    auto w = start({{"interface", "127.0.0.1"},
                    {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 1},
                                                       {"destination", "127.0.0.1"}, {"priority", 120}}}},
                    {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 7}}}});
    QAction *action = w->findChild<QAction *>(QStringLiteral("actionDmxNetwork"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("DMX over network..."));
    // Finding the action by name is not enough: it must also hang in the menu, where the operator
    // can reach it.
    QVERIFY(w->findChild<QMenu *>(QStringLiteral("menuFichier"))->actions().contains(action));
    w->show();
    action->trigger();
    DmxNetworkDialog *dialog = w->dmxNetworkDialog();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("DMX over network"));
    auto *outputs = dialog->findChild<QTableWidget *>(QStringLiteral("outputsTableWidget"));
    QCOMPARE(outputs->rowCount(), 1);

    // Live figures: a desk on universe 7 and a few ticks of output.
    Desk desk(1, QStringLiteral("Console FOH"), 100);
    // Five different looks, all received before the ticks start.
    for (int k = 0; k < 5; ++k)
        desk.send(7, ramp(k));
    QVERIFY(receive(5));
    // 25 ticks make 1.25 s on the stepped clock: time enough for a send rate to be measured, yet
    // below the 2.5 s after which the silent desk would be dropped from the list.
    for (int k = 0; k < 25; ++k)
        tick();
    // Called directly, so the figures are current without waiting for a refresh in real time.
    dialog->refreshFigures();
    auto *sources = dialog->findChild<QTableWidget *>(QStringLiteral("sourcesTableWidget"));
    QCOMPARE(sources->rowCount(), 1);
    QCOMPARE(sources->item(0, DmxNetworkDialog::NameColumn)->text(), QStringLiteral("Console FOH"));
    QCOMPARE(sources->item(0, DmxNetworkDialog::SourcePriorityColumn)->text(), QStringLiteral("100"));
    QVERIFY(outputs->item(0, DmxNetworkDialog::RateColumn)->text().toDouble() > 0);

    // Screenshots are taken just when the variable names a folder; the checks do not depend on
    // them.
    if (!qEnvironmentVariableIsEmpty("GLINTROW_DMXNET_SHOTS"))
        dialog->grab().save(qEnvironmentVariable("GLINTROW_DMXNET_SHOTS") + QStringLiteral("/dmxnetworkdialog.png"));

    // Adding an Art-Net output with a bad destination is refused with a reason; a good one is applied and kept.
    dialog->findChild<QPushButton *>(QStringLiteral("addArtNetPushButton"))->click();
    QCOMPARE(outputs->rowCount(), 2);
    // The row just added has index 1, below the sACN output from the settings.
    auto *destination = qobject_cast<QComboBox *>(outputs->cellWidget(1, DmxNetworkDialog::DestinationColumn));
    destination->setCurrentText(QStringLiteral("multicast"));
    // Art-Net has no multicast destination here, so the form as a whole is turned down and nothing
    // of it is applied.
    QVERIFY(!dialog->applyForm());
    QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("errorLabel"))->text().isEmpty());
    destination->setCurrentText(QStringLiteral("127.0.0.1"));
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply)->click();
    // After Apply the new output must be in two places: in the running network object and in the
    // settings that are written at close.
    QCOMPARE(w->dmxNetwork()->settings().outputs.size(), 2);
    QCOMPARE(w->dmxNetwork()->settings().outputs.at(1).protocol, DmxNetworkSettings::Protocol::ArtNet);
    QCOMPARE(w->settings().value("dmxNetwork").toObject().value("outputs").toArray().size(), 2);
    dialog->close();
}

// Compares what arrives on the sockets with the frame meant for the DMX line, then follows the
// repeats of an unchanged universe over 2 s.
void TestDmxNetwork::outputsCarryTheLineFrame()
{
    // Bound before the window starts, so that the first packet already finds a listener.
    Listener sacnIn(sacn::kPort);
    Listener artIn(artnet::kPort);
    QVERIFY(sacnIn.bound() && artIn.bound());
    // Both universes are the highest their protocol allows, 63999 for sACN and 0x7FFF for Art-Net,
    // so a number cut short on the way would show.
    auto w = start({{"interface", "127.0.0.1"},
                    {"sourceName", "Régie test"},
                    {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 63999},
                                                       {"destination", "127.0.0.1"}, {"priority", 150}},
                                           QJsonObject{{"protocol", "artnet"}, {"universe", 0x7FFF},
                                                       {"destination", "127.0.0.1"}}}}});
    w->setPotar(0, 201);
    w->setPotar(15, 7);
    tick();
    QTest::qWait(20);
    // What the first tick sent is thrown away. The change of a channel afterwards begins a new
    // series of packets, whose start is then known.
    sacnIn.take();
    artIn.take();
    w->setPotar(1, 99);
    tick();
    const QByteArray line = w->dmxOutput()->dmxFrame();
    // One start code byte and 512 channels; the network packets carry these two parts separately,
    // hence the at(0) and mid(1) below.
    QCOMPARE(line.size(), 513);

    QList<QByteArray> sacnPackets, artPackets;
    // The comma expression collects on each retry and then tests the list, so packets that come
    // late are added rather than lost.
    QTRY_VERIFY((sacnPackets += sacnIn.take(), !sacnPackets.isEmpty()));
    QTRY_VERIFY((artPackets += artIn.take(), !artPackets.isEmpty()));
    sacn::DataPacket s;
    QCOMPARE(sacn::parseData(sacnPackets.last(), &s), sacn::ParseError::None);
    QCOMPARE(s.universe, 63999);
    QCOMPARE(s.priority, 150);
    QCOMPARE(s.sourceName, QStringLiteral("Régie test"));
    QCOMPARE(s.cid, w->dmxNetwork()->settings().cid);
    // The start code is taken from the frame instead of being assumed, so both outputs are held to
    // the same line data.
    QCOMPARE(s.startCode, quint8(line.at(0)));
    QCOMPARE(s.levels, line.mid(1));
    artnet::Dmx a;
    QCOMPARE(artnet::parseDmx(artPackets.last(), &a), artnet::ParseError::None);
    QCOMPARE(a.portAddress, 0x7FFF);
    QCOMPARE(a.levels, line.mid(1));

    // An unchanged universe: two more packets at the tick rate (three alike in all), then one every 800 ms, so
    // never fewer than one a second; the sequence counts on by one per packet.
    QList<QByteArray> quiet;
    // The stepped time at which each packet was taken, one entry per packet; two packets in one
    // tick would give the same time twice.
    QVector<qint64> sentAt;
    for (int k = 0; k < 40; ++k) { // 2 s of ticks at 50 ms
        tick();
        // A short real wait lets the datagram arrive within its own tick, or it would be booked
        // under the next one.
        QTest::qWait(2);
        const QList<QByteArray> now = sacnIn.take();
        for (int n = 0; n < now.size(); ++n)
            sentAt.append(m_now);
        quiet += now;
    }
    // With the change sent at T, the repeats come at T+50 and T+100, then at T+900 and T+1700. The
    // next would be at T+2500, after the last tick at T+2000, so four times are expected.
    QCOMPARE(sentAt, (QVector<qint64>{sentAt.value(0), sentAt.value(0) + 50, sentAt.value(0) + 850,
                                      sentAt.value(0) + 1650}));
    // Starts from the packet checked above, so a number skipped between it and the first repeat is
    // noticed too. The byte wraps by itself after 255.
    quint8 sequence = s.sequence;
    for (const QByteArray &p : quiet) {
        sacn::DataPacket d;
        QCOMPARE(sacn::parseData(p, &d), sacn::ParseError::None);
        QCOMPARE(d.sequence, ++sequence);
        QCOMPARE(d.levels, line.mid(1));
    }
}

// One packet is followed through the window: universe, line frame, sliders, label, and the refusal
// of local changes while the source drives.
void TestDmxNetwork::inputDrivesUniverseAndPanel()
{
    auto w = start({{"interface", "127.0.0.1"}, {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 3}}}});
    QVERIFY(w->dmxNetwork()->inputBound());
    // The panel has a value of its own, so that the takeover has something to replace.
    w->setPotar(0, 11);
    tick();
    auto *bar = w->findChild<QWidget *>(QStringLiteral("networkInputBar"));
    QVERIFY(bar);
    w->show();
    // The window is shown but the bar is not: an input that is merely bound has taken nothing over
    // yet.
    QVERIFY(!bar->isVisible());

    Desk desk(2, QStringLiteral("Console FOH"), 100);
    const QByteArray look = ramp(5);
    desk.send(3, look);
    desk.send(4, ramp(9)); // another universe: not this input's
    QVERIFY(receive(1));
    tick();
    // All 512 bytes are compared, so nothing of the panel's value or of the look sent to universe
    // 4 may be mixed in.
    QCOMPARE(universe(), look);
    // The cards get it: the line's frame is the received universe.
    QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), look);
    // The panel follows read-only and names the source.
    QVERIFY(bar->isVisible());
    QVERIFY(w->findChild<QLabel *>(QStringLiteral("networkInputLabel"))->text().contains(QStringLiteral("Console FOH")));
    // The sixteen sliders follow the first sixteen channels, here 5, 18, 31 and so on, and are
    // locked.
    for (int c = 0; c < 16; ++c) {
        QCOMPARE(w->potar(c)->value(), int(quint8(look.at(c))));
        QVERIFY(!w->potar(c)->isEnabled());
    }
    // There is nothing to take back while the source is live; the button becomes usable when the
    // look is merely held.
    QVERIFY(!w->findChild<QPushButton *>(QStringLiteral("takeBackPushButton"))->isEnabled());
    // A value set meanwhile (the player, a memory) moves no byte of the received universe.
    w->setPotar(0, quint8(look.at(0)) ^ 0x55);
    // The value just set was 5 xor 0x55, that is 80, so it surely differs from the received 5.
    // This check comes before the tick: the universe is not disturbed even for a moment.
    QCOMPARE(universe(), look);
    tick();
    // The tick puts the slider back to the received value, so the panel does not go on showing 80.
    QCOMPARE(w->potar(0)->value(), int(quint8(look.at(0))));
    QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), look);
    if (!qEnvironmentVariableIsEmpty("GLINTROW_DMXNET_SHOTS"))
        w->grab().save(qEnvironmentVariable("GLINTROW_DMXNET_SHOTS") + QStringLiteral("/networkinput.png"));
}

// Both desks send before the tick, so the choice between them falls to priority and not to who
// came first.
void TestDmxNetwork::higherPriorityWins()
{
    auto w = start({{"interface", "127.0.0.1"}, {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 9}}}});
    Desk low(3, QStringLiteral("Desk 100"), 100);
    Desk high(4, QStringLiteral("Backup 150"), 150);
    low.send(9, ramp(1));
    high.send(9, ramp(2));
    QVERIFY(receive(2));
    tick();
    // The looks differ in every byte, so equality rules out a mix of the two sources.
    QCOMPARE(universe(), ramp(2));
    QVERIFY(w->findChild<QLabel *>(QStringLiteral("networkInputLabel"))->text().contains(QStringLiteral("Backup 150")));
    // The higher one ends its stream: the lower one's look takes over at once.
    high.send(9, ramp(2), sacn::kOptionStreamTerminated);
    // The lower desk sends again after the other one's terminate packet, so it is a live source at
    // the moment of the change.
    low.send(9, ramp(1));
    QVERIFY(receive(2));
    tick();
    QCOMPARE(universe(), ramp(1));
}

// Covers the whole course of a lost source: still live at the limit, dropped just after it, held
// for as long as nobody acts, and released by the button.
void TestDmxNetwork::stoppedSourceHoldsThenPanelTakenBack()
{
    auto w = start({{"interface", "127.0.0.1"}, {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 12}}}});
    // Sliders 0 to 15 get 100 to 115, distinct values, so a wrong order on return would be seen.
    for (int c = 0; c < 16; ++c)
        w->setPotar(c, 100 + c);
    tick();
    const QByteArray before = universe();
    Desk desk(5, QStringLiteral("Desk"), 100);
    desk.send(12, ramp(3));
    QVERIFY(receive(1));
    tick();
    QCOMPARE(universe(), ramp(3));

    // 2.5 s later the source is still there; just after, it is dropped and the look holds.
    m_now += 2500 - 100; // the packet came at the tick before the last one
    // The packet was stamped 100050 and the tick after it ran at 100100. Adding 2400 gives 102500,
    // so this tick runs at 102550, exactly 2500 ms after the packet, and the source still counts.
    // The next one, at 2550 ms, drops it.
    tick();
    QVERIFY(w->dmxNetwork()->merger().receiving());
    tick();
    QVERIFY(!w->dmxNetwork()->merger().receiving());
    // Holding is a state of its own: no source is live, yet the panel does not have the universe
    // back.
    QVERIFY(w->dmxNetwork()->inputHolding());
    QCOMPARE(universe(), ramp(3));
    auto *takeBack = w->findChild<QPushButton *>(QStringLiteral("takeBackPushButton"));
    QVERIFY(takeBack->isEnabled());
    QVERIFY(w->findChild<QLabel *>(QStringLiteral("networkInputLabel"))->text().contains(QStringLiteral("last look")));
    // A full minute changes nothing: the held look has no time limit, so the stage does not go
    // dark or jump unattended.
    m_now += 60000;
    tick();
    QCOMPARE(universe(), ramp(3));
    QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), ramp(3));

    // The operator takes the panel back: its own values and universe return, the sliders work again.
    takeBack->click();
    // Checked without a tick in between: the click itself restores the universe.
    QCOMPARE(universe(), before);
    for (int c = 0; c < 16; ++c) {
        QCOMPARE(w->potar(c)->value(), 100 + c);
        QVERIFY(w->potar(c)->isEnabled());
    }
    w->setPotar(2, 5);
    // SetPotar() writes the universe at once, whereas the line frame follows at the next tick.
    QCOMPARE(int(w->universe()[2]), 5);
    tick();
    // Channel index 2 lies at position 3 of the frame, behind the start code.
    QCOMPARE(w->dmxOutput()->dmxFrame().at(3), char(5));
}

// The counterpart of the holding case: with "releaseAtOnce" the end of the stream gives the panel
// back without a click.
void TestDmxNetwork::releaseAtOnceSetting()
{
    auto w = start({{"interface", "127.0.0.1"},
                    {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 13}, {"releaseAtOnce", true}}}});
    w->setPotar(0, 42);
    tick();
    const QByteArray before = universe();
    Desk desk(6, QStringLiteral("Desk"), 100);
    desk.send(13, ramp(4));
    QVERIFY(receive(1));
    tick();
    QCOMPARE(universe(), ramp(4));
    desk.send(13, ramp(4), sacn::kOptionStreamTerminated);
    // Ticks inside the retried expression, since the terminate packet arrives at a moment the test
    // does not control and takes effect in a tick.
    QTRY_VERIFY((tick(), !w->dmxNetwork()->inputDriving()));
    QCOMPARE(universe(), before);
    QCOMPARE(w->potar(0)->value(), 42);
}

// The two orders matter because the own universe must be remembered differently: in one case it is
// whole at the takeover, in the other it is already dark.
void TestDmxNetwork::previewShownNotSentToCards_data()
{
    QTest::addColumn<bool>("blackoutFirst");
    QTest::newRow("black-out while the preview is shown") << false;
    QTest::newRow("black-out before the preview comes") << true;
}

void TestDmxNetwork::previewShownNotSentToCards()
{
    QFETCH(bool, blackoutFirst);
    auto w = start({{"interface", "127.0.0.1"}, {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 14}}}});
    w->setPotar(0, 77);
    tick();
    // Taken before black-out in both rows, so it is what the cards must get back at the end.
    const QByteArray own = universe();
    auto *blackout = w->findChild<QCheckBox *>(QStringLiteral("BlackOutCheckBox"));
    if (blackoutFirst) {
        // The preview takes over a dark universe: the panel's channels are still what black-out gives back.
        blackout->setChecked(true);
        tick();
    }
    Desk visualiser(7, QStringLiteral("Visualiser"), 100);
    // The preview flag marks levels that are meant to be looked at and not to reach real lamps.
    visualiser.send(14, ramp(6), sacn::kOptionPreviewData);
    QVERIFY(receive(1));
    tick();
    if (!blackoutFirst) {
        QCOMPARE(universe(), ramp(6));                    // shown (the simulation reads this universe)
        QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), own); // the cards keep the program's own
        // Black-out darkens both; cleared, the preview is shown again and the cards get the panel's channels back.
        blackout->setChecked(true);
        tick();
    }
    // Black-out does not end the takeover: the preview source goes on driving, and just the levels
    // are zero.
    QVERIFY(w->dmxNetwork()->inputDriving());
    QCOMPARE(universe(), QByteArray(512, '\0'));
    QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), QByteArray(512, '\0'));
    blackout->setChecked(false);
    tick();
    QCOMPARE(universe(), ramp(6));
    // The shown universe and the line part again after black-out: the preview returns to the
    // screen and the panel's own channels to the cards.
    QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), own);
}

// Sending a received universe back to its own group would feed the input with its own output. Two
// outputs with the same number tell the cases apart: sACN 15 is the input's universe, Art-Net 15
// is not.
void TestDmxNetwork::notSentBackToItsOwnUniverse()
{
    // Joined to the group of universe 15, so it would hear the window's multicast as well as the
    // desk's.
    Listener group(sacn::kPort, 15);
    Listener artIn(artnet::kPort);
    QVERIFY(group.bound() && artIn.bound());
    auto w = start({{"interface", "127.0.0.1"},
                    {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 15}}},
                    {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 15}},
                                           QJsonObject{{"protocol", "artnet"}, {"universe", 15},
                                                       {"destination", "127.0.0.1"}}}}});
    Desk desk(8, QStringLiteral("Desk"), 100);
    desk.send(15, ramp(8));
    QVERIFY(receive(1));
    // Several ticks, so that an echo would have had more than one occasion to go out.
    for (int k = 0; k < 5; ++k)
        tick();
    QTest::qWait(50);
    // On the group: the desk's packet only, never ours.
    for (const QByteArray &p : group.take()) {
        // The CID tells whose packet it is, as both would carry the same levels. Datagrams that
        // are not sACN data are passed over.
        sacn::DataPacket d;
        if (sacn::parseData(p, &d) == sacn::ParseError::None)
            QCOMPARE(d.cid, desk.m_cid);
    }
    // The other protocol carries the received universe.
    const QList<QByteArray> art = artIn.take();
    QVERIFY(!art.isEmpty());
    artnet::Dmx a;
    QCOMPARE(artnet::parseDmx(art.last(), &a), artnet::ParseError::None);
    // The Art-Net output shows that the received universe is being sent at all, so the silence on
    // the group is not just an idle sender.
    QCOMPARE(a.levels, ramp(8));
    // The held-back output is reported as such, so the operator can be told why it sends nothing.
    QVERIFY(w->dmxNetwork()->outputStats().at(0).skipped);
}

// An sACN stream that ends is announced by three terminate packets, so receivers need not wait for
// a timeout. Three ways to end it are tried: closing the window, switching the output off, and
// giving the universe to the input.
void TestDmxNetwork::terminatePacketsAtClose()
{
    Listener sacnIn(sacn::kPort);
    QVERIFY(sacnIn.bound());
    {
        // The block destroys the window before the packets are counted, so anything sent during
        // destruction is counted too.
        auto w = start({{"interface", "127.0.0.1"},
                        {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 2},
                                                           {"destination", "127.0.0.1"}}}}});
        tick();
        w->close();
    }
    QList<QByteArray> packets;
    // At least four are awaited: one with levels from the tick and the three that end the stream.
    QTRY_VERIFY((packets += sacnIn.take(), packets.size() >= 4));
    // Time for a surplus packet to arrive, since the count must be exactly three and not merely
    // reach it.
    QTest::qWait(50);
    packets += sacnIn.take();
    int terminated = 0;
    for (const QByteArray &p : packets) {
        sacn::DataPacket d;
        if (sacn::parseData(p, &d) == sacn::ParseError::None && d.terminated())
            ++terminated;
    }
    QCOMPARE(terminated, 3);

    // Turned off from the dialog: three terminate packets as well, then silence.
    auto w = start({{"interface", "127.0.0.1"},
                    {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 4},
                                                       {"destination", "127.0.0.1"}}}}});
    tick();
    QTest::qWait(20);
    // Removes the packets of normal running, so that what is taken later was sent after the
    // change.
    sacnIn.take();
    DmxNetworkSettings off = w->dmxNetwork()->settings();
    off.outputs.first().enabled = false;
    w->applyDmxNetworkSettings(off);
    // Ticks after the change are where an output that was not really stopped would send again.
    tick(5);
    QTest::qWait(20);
    QList<QByteArray> after = sacnIn.take();
    QCOMPARE(after.size(), 3);
    for (const QByteArray &p : after) {
        sacn::DataPacket d;
        QCOMPARE(sacn::parseData(p, &d), sacn::ParseError::None);
        QVERIFY(d.terminated());
        QCOMPARE(d.universe, 4);
    }
    // The default is true, so a missing key would fail the check: the switched-off state must
    // really be in the settings.
    QCOMPARE(w->settings().value("dmxNetwork").toObject().value("outputs").toArray().at(0).toObject()
                 .value("enabled").toBool(true), false);

    // An output whose universe becomes the input's gives way the same way: three terminate packets, then silence.
    // (The input binds the port on any address too: the listener takes 127.0.0.1 itself, so that it alone hears.)
    QUdpSocket here;
    QVERIFY(here.bind(kLoopback, sacn::kPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    DmxNetworkSettings giveWay = w->dmxNetwork()->settings();
    // Switched on again first, because only a running stream can be seen to give way.
    giveWay.outputs.first().enabled = true;
    w->applyDmxNetworkSettings(giveWay);
    tick(2);
    // Proof that the stream is live again; the socket is then emptied so that the count starts
    // from nothing.
    QTRY_VERIFY(here.hasPendingDatagrams());
    while (here.hasPendingDatagrams())
        here.receiveDatagram();
    // Same protocol and same number as the output, which is what makes the two collide.
    giveWay.input.protocol = DmxNetworkSettings::Protocol::Sacn;
    giveWay.input.universe = 4;
    w->applyDmxNetworkSettings(giveWay);
    // 2 s of ticks, longer than the 800 ms between repeats of an unchanged universe, so a stream
    // that went on would be heard.
    tick(40);
    QTest::qWait(20);
    after.clear();
    while (here.hasPendingDatagrams())
        after.append(here.receiveDatagram().data());
    QCOMPARE(after.size(), 3);
    for (const QByteArray &p : after) {
        sacn::DataPacket d;
        QCOMPARE(sacn::parseData(p, &d), sacn::ParseError::None);
        QVERIFY(d.terminated());
    }
    // The output is still configured and enabled; it is skipped because of the input.
    QVERIFY(w->dmxNetwork()->outputStats().first().skipped);
}

// 300 sources send three datagrams each, one good and two bad. The list of sources must stop at
// its limit and the bad ones must be counted as ignored.
void TestDmxNetwork::floodOfSourcesIsBounded()
{
    auto w = start({{"interface", "127.0.0.1"}, {"input", QJsonObject{{"protocol", "sacn"}, {"universe", 16}}}});
    QUdpSocket flood;
    flood.bind(kLoopback, 0);
    flood.setMulticastInterface(loopbackInterface());
    const QHostAddress group(sacn::multicastAddress(16));
    for (int k = 0; k < 300; ++k) {
        sacn::DataPacket p;
        // The seed repeats after 256, so the last byte gets the upper part of the number: sources
        // 0 and 256 start alike but end in 0 and 1. All 300 identities are therefore different.
        p.cid = cidOf(quint8(k));
        p.cid[15] = quint8(k >> 8);
        p.universe = 16;
        p.sourceName = QStringLiteral("flood %1").arg(k);
        p.levels = ramp(k);
        flood.writeDatagram(sacn::buildData(p), group, sacn::kPort);
        // Hostile ones among them: cut, wrong universe, garbage.
        flood.writeDatagram(sacn::buildData(p).left(100 + k % 500), group, sacn::kPort);
        // Lengths from 0 to 299 bytes, so an empty datagram is among them.
        flood.writeDatagram(QByteArray(k % 700, char(k)), group, sacn::kPort);
        // Lets the window read after every 50 sources, so that the socket's queue does not have to
        // hold all 900 datagrams.
        if (k % 50 == 49)
            QCoreApplication::processEvents();
    }
    QTRY_VERIFY(w->dmxNetwork()->merger().sources().size() == DmxMerger::kMaxSources);
    tick();
    // Checked again after a tick, because the limit must hold in the work of a tick as well as on
    // arrival.
    QCOMPARE(w->dmxNetwork()->merger().sources().size(), DmxMerger::kMaxSources);
    QVERIFY(w->dmxNetwork()->ignoredDatagrams() > 0);
}

// Replies from two nodes are handed straight to the network object, with the sender's address as
// an argument. Then one universe is sent, and real sockets at both addresses show who gets it.
void TestDmxNetwork::artNetNodesGetUnicast()
{
    // Nodes on 127.0.0.2 and 127.0.0.3 (the whole of 127/8 is this machine).
    QUdpSocket node2, node3;
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    // Each socket is bound to one exact address, so it hears what is sent to that node and the two
    // cannot be confused.
    QVERIFY(node2.bind(QHostAddress(QStringLiteral("127.0.0.2")), artnet::kPort, shared));
    QVERIFY(node3.bind(QHostAddress(QStringLiteral("127.0.0.3")), artnet::kPort, shared));
    DmxNetwork net;
    net.setClock([this] { return m_now; });
    DmxNetworkSettings s;
    s.interfaceAddress = QStringLiteral("127.0.0.1");
    // "broadcast" is the setting under which known nodes are addressed one by one.
    s.outputs = {{DmxNetworkSettings::Protocol::ArtNet, 5, "broadcast", 100, true}};
    net.apply(s);
    // Node 2 outputs universe 5, node 3 another one.
    net.receiveDatagram(artnet::buildPollReply(artnet::nodeReply({127, 0, 0, 2}, 5, "N2", "Node 2", QString())),
                        QHostAddress(QStringLiteral("127.0.0.2")), artnet::kPort, true);
    net.receiveDatagram(artnet::buildPollReply(artnet::nodeReply({127, 0, 0, 3}, 6, "N3", "Node 3", QString())),
                        QHostAddress(QStringLiteral("127.0.0.3")), artnet::kPort, true);
    const QByteArray levels = ramp(1);
    // Sends outside the normal step, so no tick or clock movement is needed.
    net.sendOutputs(reinterpret_cast<const quint8 *>(levels.constData()));
    QTRY_VERIFY(node2.hasPendingDatagrams());
    artnet::Dmx dmx;
    bool gotDmx = false;
    // An ArtPoll can arrive before or after the levels, so the whole queue is searched for the
    // ArtDmx.
    while (node2.hasPendingDatagrams()) {
        const QByteArray d = node2.receiveDatagram().data();
        if (artnet::parseDmx(d, &dmx) == artnet::ParseError::None)
            gotDmx = true;
    }
    QVERIFY(gotDmx);
    QCOMPARE(dmx.portAddress, 5);
    QCOMPARE(dmx.levels, levels);
    // Gives a wrongly sent universe time to reach node 3 before its queue is judged.
    QTest::qWait(20);
    while (node3.hasPendingDatagrams()) // an ArtPoll may reach it, never the universe
        QCOMPARE(artnet::opCode(node3.receiveDatagram().data()), artnet::kOpPoll);
    // The address and short name of node 2 alone: node 3 is known but lists universe 6.
    QCOMPARE(net.outputStats().first().nodes, QStringList{QStringLiteral("127.0.0.2 N2")});
    // A node silent for three polls is forgotten.
    m_now += DmxNetwork::kNodeTimeoutMs + 1;
    quint8 u[512] = {};
    // Nodes are forgotten in the step and not by time alone, so one has to run after the clock has
    // moved past the limit.
    net.step(u, false);
    QVERIFY(net.outputStats().first().nodes.isEmpty());
}

// Runs through a node's life: unknown, so the universe is broadcast; known, so it alone is served;
// silent, so broadcasting resumes. The times of the polls are noted throughout.
void TestDmxNetwork::artNetPollsAndFallsBackToBroadcast()
{
    // "broadcast" on the loopback interface: its broadcast address (127.255.255.255, heard by every socket bound
    // to any address), or 127.0.0.1 itself where the interface has none. A node on 127.0.0.2.
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    // Stays null if the loopback entry has no broadcast address, and the bind below then picks
    // 127.0.0.1.
    QHostAddress broadcast;
    for (const QNetworkAddressEntry &entry : loopbackInterface().addressEntries()) {
        if (entry.ip() == kLoopback)
            broadcast = entry.broadcast();
    }
    QUdpSocket here, node;
    QVERIFY(here.bind(broadcast.isNull() ? kLoopback : QHostAddress(QHostAddress::AnyIPv4), artnet::kPort, shared));
    QVERIFY(node.bind(QHostAddress(QStringLiteral("127.0.0.2")), artnet::kPort, shared));
    DmxNetwork net;
    net.setClock([this] { return m_now; });
    DmxNetworkSettings s;
    s.interfaceAddress = QStringLiteral("127.0.0.1");
    s.outputs = {{DmxNetworkSettings::Protocol::ArtNet, 5, "broadcast", 100, true}};
    net.apply(s);

    const qint64 start = m_now;
    // Times since `start`, so the expected values do not depend on the clock's starting point.
    QVector<qint64> polls;
    int dmxHere = 0, dmxAtNode = 0;
    // Empties both sockets and sorts by op code: polls are noted with their time, ArtDmx is
    // counted separately for each socket. The comparisons yield 0 or 1 and are added as numbers.
    auto drain = [&] {
        QTest::qWait(0);
        while (here.hasPendingDatagrams()) {
            const quint16 op = artnet::opCode(here.receiveDatagram().data());
            if (op == artnet::kOpPoll)
                polls.append(m_now - start);
            dmxHere += op == artnet::kOpDmx;
        }
        while (node.hasPendingDatagrams())
            dmxAtNode += artnet::opCode(node.receiveDatagram().data()) == artnet::kOpDmx;
    };
    // Every tick a new universe, so every tick sends.
    auto run = [&](int ticks) {
        for (int k = 0; k < ticks; ++k) {
            m_now += 50;
            // The seed is the number of 50 ms steps, 2001 at 100050 and 2002 one tick later, so
            // each byte changes at each tick and no send is left out as unchanged.
            QByteArray u = ramp(int(m_now / 50));
            net.step(reinterpret_cast<quint8 *>(u.data()));
            drain();
        }
    };

    // Nobody answered: the universe goes to the broadcast address.
    run(40);
    // One universe per tick makes at least 40. Draining inside the retry picks up datagrams that
    // arrive late.
    QTRY_VERIFY((drain(), dmxHere >= 40));
    QCOMPARE(dmxAtNode, 0);

    // A node lists universe 5: it alone gets the universe from then on.
    net.receiveDatagram(artnet::buildPollReply(artnet::nodeReply({127, 0, 0, 2}, 5, "N2", "Node 2", QString())),
                        QHostAddress(QStringLiteral("127.0.0.2")), artnet::kPort, true);
    // Late broadcasts from the first phase are drained before the counter goes to zero; otherwise
    // they would be counted against the second phase.
    QTest::qWait(20);
    drain();
    dmxHere = 0;
    run(40);
    QTRY_VERIFY((drain(), dmxAtNode >= 40));
    // Nothing more at the broadcast address: the node gets the universe instead of the broadcast,
    // not in addition to it.
    QCOMPARE(dmxHere, 0);

    // It stops answering the polls: forgotten after three of them, and the universe is broadcast again.
    run(int(DmxNetwork::kNodeTimeoutMs / 50));
    // The node was last heard two seconds before this run of a full timeout, so it is surely
    // forgotten by now. Its count is kept as the mark that may no longer rise.
    const int atNode = dmxAtNode;
    dmxHere = 0;
    run(20);
    QTRY_VERIFY((drain(), dmxHere >= 20));
    // The universe went one way only in this phase too: broadcast resumed and the forgotten node
    // got nothing more.
    QCOMPARE(dmxAtNode, atNode);

    // ArtPoll went out at the first tick and then every 3 s, whatever the nodes did.
    QVERIFY(polls.size() >= 5);
    // The first poll belongs to the tick at 50 ms, and number k follows k intervals later, so 3050
    // and 6050 come next. A drift of a single tick would show.
    for (int k = 0; k < polls.size(); ++k)
        QCOMPARE(polls.at(k), 50 + k * qint64(artnet::kPollIntervalMs));
}

// Two parts: the reply that lets a desk find this program, then levels sent to the port address it
// announced.
void TestDmxNetwork::artPollIsAnswered()
{
    // A desk on 127.0.0.4 polls; the program, an Art-Net input on Port-Address 0x123, answers it.
    QUdpSocket desk;
    // Bound to the Art-Net port, because that is where replies are sent, whatever port the poll
    // came from.
    QVERIFY(desk.bind(QHostAddress(QStringLiteral("127.0.0.4")), artnet::kPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    auto w = start({{"interface", "127.0.0.1"}, {"sourceName", "Glintrow Studio"},
                    {"input", QJsonObject{{"protocol", "artnet"}, {"universe", 0x123}}}});
    QVERIFY(w->dmxNetwork()->inputBound());
    w->dmxNetwork()->receiveDatagram(artnet::buildPoll(), QHostAddress(QStringLiteral("127.0.0.4")), artnet::kPort,
                                     true);
    QTRY_VERIFY(desk.hasPendingDatagrams());
    artnet::PollReply reply;
    QCOMPARE(artnet::parsePollReply(desk.receiveDatagram().data(), &reply), artnet::ParseError::None);
    // The input's port address appears among the reply's output ports: seen from the desk, the
    // program is a node that takes this universe from the network.
    QCOMPARE(reply.outputPortAddresses(), QVector<int>{0x123});
    QCOMPARE(reply.shortName, QStringLiteral("Glintrow Studio"));
    // The reply names the address of the configured interface, where the desk can reach the
    // program.
    QCOMPARE(reply.ip, (std::array<quint8, 4>{127, 0, 0, 1}));

    // ArtDmx from the desk drives the universe.
    QUdpSocket sender;
    // A second socket on a free port, as levels may come from any port. This datagram takes the
    // real way through the window's bound input.
    sender.bind(QHostAddress(QStringLiteral("127.0.0.4")), 0);
    artnet::Dmx dmx;
    dmx.sequence = 1;
    dmx.portAddress = 0x123;
    dmx.levels = ramp(7);
    sender.writeDatagram(artnet::buildDmx(dmx), QHostAddress::LocalHost, artnet::kPort);
    QVERIFY(receive(1));
    tick();
    QCOMPARE(universe(), ramp(7));
}

// Both ends of the range belong to it, so the rows sit right at the edges: 0x123 as lowest or
// highest is answered, while 0x124 as lowest or 0x122 as highest is not.
void TestDmxNetwork::targetedArtPoll_data()
{
    // The input listens on Port-Address 0x123.
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("answered");
    QTest::newRow("exactly its port") << 0x123 << 0x123 << true;
    QTest::newRow("range holding it") << 0x100 << 0x7FFF << true;
    QTest::newRow("every port") << 0 << 0x7FFF << true;
    QTest::newRow("ends at it") << 0 << 0x123 << true;
    QTest::newRow("starts just above") << 0x124 << 0x7FFF << false;
    QTest::newRow("ends just below") << 0 << 0x122 << false;
    QTest::newRow("the port below only") << 0x122 << 0x122 << false;
}

// Silence is hard to test by waiting, so the second poll serves as a marker instead.
void TestDmxNetwork::targetedArtPoll()
{
    // A targeted poll from a desk on 127.0.0.4, then an untargeted one from a desk on 127.0.0.5, which is always
    // answered and after the first: once its reply is in, the first desk holds every reply it will ever get.
    QFETCH(int, bottom);
    QFETCH(int, top);
    QFETCH(bool, answered);
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    QUdpSocket desk, other;
    QVERIFY(desk.bind(QHostAddress(QStringLiteral("127.0.0.4")), artnet::kPort, shared));
    QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.5")), artnet::kPort, shared));
    DmxNetwork net;
    net.setClock([this] { return m_now; });
    DmxNetworkSettings s;
    s.interfaceAddress = QStringLiteral("127.0.0.1");
    s.input.protocol = DmxNetworkSettings::Protocol::ArtNet;
    s.input.universe = 0x123;
    net.apply(s);
    // Without a bound input there is no port address to announce, and rows expecting no answer
    // would pass for the wrong reason.
    QVERIFY(net.inputBound());

    artnet::Poll targeted;
    targeted.targeted = true;
    targeted.targetBottom = bottom;
    targeted.targetTop = top;
    // The order counts: the targeted poll goes in first, so its reply, if any, is sent before the
    // one that the test waits for.
    net.receiveDatagram(artnet::buildPoll(targeted), QHostAddress(QStringLiteral("127.0.0.4")), artnet::kPort, true);
    net.receiveDatagram(artnet::buildPoll(), QHostAddress(QStringLiteral("127.0.0.5")), artnet::kPort, true);

    QList<QByteArray> atOther;
    // The lambda collects on each retry; the extra parentheses keep the whole expression a single
    // macro argument.
    QTRY_VERIFY((([&] {
                     while (other.hasPendingDatagrams())
                         atOther.append(other.receiveDatagram().data());
                 })(),
                 !atOther.isEmpty()));
    // One desk gets one reply, so the answer to the other desk's poll did not come here as well.
    QCOMPARE(atOther.size(), 1);
    QCOMPARE(artnet::opCode(atOther.first()), artnet::kOpPollReply);
    QList<QByteArray> atDesk;
    while (desk.hasPendingDatagrams())
        atDesk.append(desk.receiveDatagram().data());
    // Read without waiting, which the order of the two polls allows.
    QCOMPARE(atDesk.size(), answered ? 1 : 0);
    for (const QByteArray &d : atDesk) {
        artnet::PollReply reply;
        QCOMPARE(artnet::parsePollReply(d, &reply), artnet::ParseError::None);
        QCOMPARE(reply.outputPortAddresses(), QVector<int>{0x123});
    }
}

// Each row combines when black-out starts, whether the panel's channels were given, and whether
// black-out still holds at the release, with the universe that must result.
void TestDmxNetwork::blackoutKeepsTheOwnUniverse_data()
{
    // The program's own universe is a ramp, with the panel's sixteen channels at byte 32 (the ramp's own bytes
    // there); taken over under black-out the window's universe is dark and the panel's channels are 10..25.
    // `expected`: what the cards get from the own universe once black-out is off (only previews send), and what
    // is given back at release; released under black-out, it is zeros.
    QTest::addColumn<QString>("blackoutAt");   // "never", "drive" (on, then off, while driving) or "takeover"
    QTest::addColumn<int>("ownFirst");         // -1: no own channels given
    QTest::addColumn<bool>("releaseUnderBlackout");
    QTest::addColumn<QByteArray>("expected");

    // Byte 32 of this ramp is (40 + 416) % 251 = 205 and byte 33 is 218, so the panel's channels
    // there are neither zero nor like the 10 to 25 of the takeover rows.
    const QByteArray own = ramp(40);
    QByteArray channelsOnly(512, '\0');
    // Bytes 32 to 47 keep the ramp and the rest is zero: what a black-out cycle leaves when the
    // panel's channels are known.
    channelsOnly.replace(32, 16, own.mid(32, 16));
    QByteArray panelAt32(512, '\0'), panelAt500(512, '\0');
    for (int c = 0; c < 16; ++c) {
        panelAt32[32 + c] = char(10 + c);
        // From byte 500 on, twelve channels fit, with values 10 to 21; the last four would lie
        // beyond the universe and must be dropped, not written.
        if (500 + c < 512)
            panelAt500[500 + c] = char(10 + c);
    }
    QTest::newRow("no black-out: kept whole") << "never" << 32 << false << own;
    QTest::newRow("cycle while driving: its channels over zeros") << "drive" << 32 << false << channelsOnly;
    // With no channels to lay over zeros, the whole universe has to come back, or the cycle would
    // leave the stage dark.
    QTest::newRow("cycle, no own channels: kept whole") << "drive" << -1 << false << own;
    QTest::newRow("on at takeover: its channels come back") << "takeover" << 32 << false << panelAt32;
    QTest::newRow("on at takeover, channels past the end") << "takeover" << 500 << false << panelAt500;
    QTest::newRow("on at takeover, no own channels: dark") << "takeover" << -1 << false << QByteArray(512, '\0');
    QTest::newRow("released under black-out") << "drive" << 32 << true << QByteArray(512, '\0');
}

// Works on a bare DmxNetwork. Each step rewrites `u`, the shown universe, in place and returns the
// levels for the cards, so the two can be compared separately.
void TestDmxNetwork::blackoutKeepsTheOwnUniverse()
{
    // A preview-only source drives the universe, so what goes out is the program's own universe, under the
    // black-out rule; while black-out is on, the shown universe and every output are zeros.
    QFETCH(QString, blackoutAt);
    QFETCH(int, ownFirst);
    QFETCH(bool, releaseUnderBlackout);
    QFETCH(QByteArray, expected);
    DmxNetwork net;
    net.setClock([this] { return m_now; });
    DmxNetworkSettings s;
    s.interfaceAddress = QStringLiteral("127.0.0.1");
    s.input.protocol = DmxNetworkSettings::Protocol::Sacn;
    s.input.universe = 30;
    // The end of the stream then gives the universe back in the next step, without a button.
    s.input.releaseAtOnce = true;
    net.apply(s);

    const bool atTakeover = blackoutAt == QLatin1String("takeover");
    // Under black-out the window has already cleared its universe when the source comes, so the
    // object cannot learn the panel's values from it.
    QByteArray u = atTakeover ? QByteArray(512, '\0') : ramp(40);
    auto levels = [&] { return reinterpret_cast<quint8 *>(u.data()); };
    // Copies the bytes out, so a result kept in `sent` does not depend on the object's own buffer.
    auto out = [](const quint8 *p) { return QByteArray(reinterpret_cast<const char *>(p), 512); };
    auto panelUniverse = [&] {
        // The array is returned by value, so it is given a name here to live until its bytes are
        // copied.
        const std::array<quint8, 512> own = net.panelUniverse();
        return out(own.data());
    };
    if (ownFirst >= 0) {
        // In the normal case these are the ramp's own bytes, so handing them over changes nothing.
        // At a takeover under black-out they are 10 to 25, which the dark universe does not hold.
        QByteArray channels = atTakeover ? QByteArray() : ramp(40).mid(ownFirst, 16);
        for (int c = 0; atTakeover && c < 16; ++c)
            channels.append(char(10 + c));
        net.setOwnChannels(ownFirst, channels);
    }
    if (atTakeover)
        net.setBlackout(true);

    quint8 sequence = 1;
    const QByteArray look = ramp(41);
    // One packet from the same source each time, with the sequence moving on so that it is not
    // taken for an old one. The preview flag stays on in the terminate packet too.
    auto preview = [&](quint8 options) {
        sacn::DataPacket p;
        p.cid = cidOf(9);
        p.sourceName = QStringLiteral("Visualiser");
        p.priority = 100;
        p.sequence = sequence++;
        p.options = quint8(sacn::kOptionPreviewData | options);
        p.universe = 30;
        p.levels = look;
        // Handed over directly, so no socket or waiting is involved. The last argument is false
        // for sACN here and true where the tests pass Art-Net.
        net.receiveDatagram(sacn::buildData(p), kLoopback, 5000, false);
    };
    preview(0);
    const QByteArray dark(512, '\0');
    m_now += 50;
    // First step after the packet: the source takes over here, and the own universe must be put
    // aside before `u` is overwritten.
    QByteArray sent = out(net.step(levels(), false));
    QVERIFY(net.inputDriving());
    QCOMPARE(u, atTakeover ? dark : look);
    // The cards still get the ramp although the look is on screen, or zeros if black-out was
    // already on.
    QCOMPARE(sent, atTakeover ? dark : ramp(40));

    if (blackoutAt == QLatin1String("drive")) {
        net.setBlackout(true);
        m_now += 50;
        sent = out(net.step(levels(), false));
        QCOMPARE(u, dark);
        QCOMPARE(sent, dark);
        // The panel's universe reads as dark as well while black-out is on; its channels are kept
        // aside and come back when it goes off.
        QCOMPARE(panelUniverse(), dark);
    }
    // Skipped for the row that releases under black-out, so its terminate packet arrives while
    // everything is still dark.
    if (!releaseUnderBlackout) {
        net.setBlackout(false);
        m_now += 50;
        sent = out(net.step(levels(), false));
        QCOMPARE(u, look);
        // Here the rows part: whole ramp, channels over zeros, or dark, as the data say.
        QCOMPARE(sent, expected);
        QCOMPARE(panelUniverse(), expected);
    }
    // The source ends: the own universe is given back.
    preview(sacn::kOptionStreamTerminated);
    m_now += 50;
    sent = out(net.step(levels(), false));
    QVERIFY(!net.inputDriving());
    // The universe given back must equal what the cards were getting, so the release causes no
    // jump in the light.
    QCOMPARE(u, expected);
    QCOMPARE(sent, expected);
}

// Discovery packets list the universes a source sends. They are picked out of the ordinary traffic
// on the port and noted with the stepped time.
void TestDmxNetwork::discoveryEveryTenSeconds()
{
    Listener sacnIn(sacn::kPort);
    QVERIFY(sacnIn.bound());
    DmxNetwork net;
    net.setClock([this] { return m_now; });
    DmxNetworkSettings s;
    s.interfaceAddress = QStringLiteral("127.0.0.1");
    // Given as 7 before 2, so the sorted list cannot come about by chance, and with an Art-Net
    // output that must not appear in it.
    s.outputs = {{DmxNetworkSettings::Protocol::Sacn, 7, "127.0.0.1", 100, true},
                 {DmxNetworkSettings::Protocol::Sacn, 2, "127.0.0.1", 100, true},
                 {DmxNetworkSettings::Protocol::ArtNet, 3, "127.0.0.1", 100, true}};
    net.apply(s);
    quint8 u[512] = {};
    QVector<qint64> discoveries;
    const qint64 start = m_now;
    for (int k = 0; k < 500; ++k) { // 25 s of ticks
        m_now += 50;
        net.step(u);
        // Runs the event loop once so that the packets of this step are read before the clock
        // moves on.
        QTest::qWait(0);
        for (const QByteArray &p : sacnIn.take()) {
            sacn::DiscoveryPacket d;
            if (sacn::parseDiscovery(p, &d) == sacn::ParseError::None) {
                QCOMPARE(d.universes, (QVector<quint16>{2, 7})); // the sACN outputs, sorted
                discoveries.append(m_now - start);
            }
        }
    }
    // The first goes out with the first tick and the others 10 s apart. The next would be due at
    // 30050, after the 25 s of the loop.
    QCOMPARE(discoveries, (QVector<qint64>{50, 10050, 20050}));
}

void TestDmxNetwork::settingsRead_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("interfaceAddress");
    QTest::newRow("none") << QByteArray("{}") << 0 << "none" << "0.0.0.0";
    QTest::newRow("not an object") << QByteArray("{\"dmxNetwork\": [1]}") << 0 << "none" << "0.0.0.0";
    // The universes are the highest allowed, and Art-Net input 0 is valid, while sACN starts at 1.
    QTest::newRow("good ones")
        << QByteArray("{\"dmxNetwork\": {\"outputs\": [{\"protocol\": \"sacn\", \"universe\": 63999},"
                      "{\"protocol\": \"artnet\", \"universe\": 32767, \"destination\": \"10.0.0.9\"}],"
                      "\"input\": {\"protocol\": \"artnet\", \"universe\": 0}, \"interface\": \"192.168.1.5\"}}")
        << 2 << "artnet" << "192.168.1.5";
    // Each of the eight outputs breaks one rule: universe too high, priority above 200, a
    // fraction, port address too high, multicast for Art-Net, unknown protocol, an IPv6
    // destination, and a bare number in place of an object. The input and the interface name are
    // unusable too, and none of this may spoil the reading of the rest.
    QTest::newRow("out of range, wrong kinds")
        << QByteArray("{\"dmxNetwork\": {\"outputs\": [{\"protocol\": \"sacn\", \"universe\": 64000},"
                      "{\"protocol\": \"sacn\", \"universe\": 1, \"priority\": 201},"
                      "{\"protocol\": \"sacn\", \"universe\": 1.5},"
                      "{\"protocol\": \"artnet\", \"universe\": 32768},"
                      "{\"protocol\": \"artnet\", \"universe\": 1, \"destination\": \"multicast\"},"
                      "{\"protocol\": \"dmx\", \"universe\": 1},"
                      "{\"protocol\": \"sacn\", \"universe\": 1, \"destination\": \"::1\"}, 7],"
                      "\"input\": {\"protocol\": \"sacn\", \"universe\": 0}, \"interface\": \"eth0\"}}")
        << 0 << "none" << "0.0.0.0";
}

// Reads the settings, writes them out and reads them again, so toJson() and fromSettings() are
// held to agree with each other.
void TestDmxNetwork::settingsRead()
{
    QFETCH(QByteArray, json);
    QFETCH(int, outputs);
    QFETCH(QString, input);
    QFETCH(QString, interfaceAddress);
    bool created = false;
    const DmxNetworkSettings s = DmxNetworkSettings::fromSettings(QJsonDocument::fromJson(json).object(), &created);
    QCOMPARE(s.outputs.size(), outputs);
    QCOMPARE(DmxNetworkSettings::protocolName(s.input.protocol), input);
    QCOMPARE(s.interfaceAddress, interfaceAddress);
    // No row has a CID, so one must have been made each time, and the caller is told so that it
    // can be stored.
    QVERIFY(created);
    // Written and read back: the same settings.
    const DmxNetworkSettings again =
        DmxNetworkSettings::fromSettings(QJsonObject{{"dmxNetwork", s.toJson()}}, &created);
    // The second reading finds the CID written by the first. Making another one would change the
    // source's identity at each start.
    QVERIFY(!created);
    QCOMPARE(again.cid, s.cid);
    QCOMPARE(again.outputs, s.outputs);
    QVERIFY(again.input == s.input);
}

int main(int argc, char *argv[])
{
    // Registers the compiled-in resources by hand, which Qt needs when they are linked from a
    // static library. It comes before the first window is built.
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestDmxNetwork test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dmxnetwork.moc"
