// DMX over IP against real peers. tshark's sACN and Art-Net dissectors read what the program sends on loopback;
// OLA's olad (its E1.31 and Art-Net plugins) reads the program's output and sends to its input. olad's E1.31
// plugin never uses the loopback interface, so as root the test runs itself again inside a network namespace of
// its own (unshare -n) with a veth pair 10.99.0.1 / 10.99.0.2 that leads nowhere; olad runs there as "nobody"
// (it refuses root), with its own configuration folder. Missing programs or rights: those cases are skipped.
#include "artnet.h"
#include "cardsimbus.h"
#include "cardsimline.h"
#include "dmxnetwork.h"
#include "dmxoutput.h"
#include "engine.h"
#include "ledserverlink.h"
#include "mainwindow.h"
#include "prompts.h"
#include "sacn.h"
#include "simulation.h"
#include "test_dmxnetwork_render.h"
#include "waits.h"
#include "workingfolder.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

// runInNamespace() sets this in the child's environment. Only its presence is tested, so an empty
// value counts too, and it is what stops main() from starting yet another namespace.
const char *const kInNamespace = "GLINTROW_DMXNET_NETNS";
// The gl0 end of the veth pair. The same address is spelled out in the script of runInNamespace()
// and in olad's two configuration files, so a change has to be made in all of them.
const QString kLocal = QStringLiteral("10.99.0.1");
constexpr quint16 kOlaRpcPort = 9010; // the OLA command-line clients only talk to this port

bool inNamespace()
{
    return qEnvironmentVariableIsSet(kInNamespace);
}

// Empty when the program is not on the PATH; callers take that to mean it is not installed.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Returns the exit code, or -1 when the program did not start, crashed or ran past the timeout.
// Standard error is merged into `output`, and after a timeout `output` is left as it was.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr, int timeoutMs = 15000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// 29 and 253 share no factor, so 253 slots in a row all differ and a shifted or swapped slot
// shows. With seed 3 the slots begin 3, 32, 61, and slot 9 wraps: 264 % 253 = 11.
QByteArray ramp(int seed)
{
    QByteArray b(512, '\0');
    for (int k = 0; k < 512; ++k)
        b[k] = char((seed + 29 * k) % 253);
    return b;
}

// Datagrams as a capture file (IPv4 link type) that tshark reads.
QByteArray pcap(const QList<QPair<QByteArray, quint16>> &datagrams)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // The file header: magic number, format version 2.4, time zone and accuracy 0, the largest
    // packet length, then the link type. With that link type each packet starts at its IPv4
    // header, so no Ethernet header is made up below.
    s << quint32(0xa1b2c3d4) << quint16(2) << quint16(4) << qint32(0) << quint32(0) << quint32(65535)
      << quint32(228);
    quint32 index = 0;
    for (const auto &d : datagrams) {
        QByteArray frame;
        // A second stream, because packet headers are big-endian while the capture file's own
        // fields are written little-endian.
        QDataStream f(&frame, QIODevice::WriteOnly); // network order
        // Each length covers its own header and all that follows: a 530-byte payload gives a UDP
        // length of 538 and an IPv4 total length of 558.
        const int udpLength = 8 + d.first.size();
        f << quint8(0x45) << quint8(0) << quint16(20 + udpLength) << quint16(index) << quint16(0) << quint8(64)
          << quint8(17) << quint16(0) << quint32(0x7f000001) << quint32(0x7f000001);
        // The destination port is the one the datagram was received on, and tshark can pick a
        // dissector by it. A UDP checksum of 0 means "not computed" in IPv4.
        f << quint16(40000) << d.second << quint16(udpLength) << quint16(0);
        // Added to the array directly, after the last write to the stream: streaming a QByteArray
        // would put a length in front of the bytes.
        frame += d.first;
        // The index doubles as the timestamp in seconds, so packets lie one second apart in list
        // order. Captured and original length are equal, as nothing is cut off.
        s << index << quint32(0) << quint32(frame.size()) << quint32(frame.size());
        s.writeRawData(frame.constData(), frame.size());
        ++index;
    }
    return out;
}

// olad with only its E1.31 and Art-Net plugins, both on 10.99.0.1, and an HTTP port of its own to read universes.
class Olad
{
public:
    // Writes the configuration, starts olad and waits until it answers. Returns an empty string on
    // success, otherwise the reason, which initTestCase() keeps in m_oladProblem.
    QString start()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        // QTemporaryDir makes a folder only its owner can enter, and olad runs under another user
        // id; it needs access to its configuration here.
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
        const QStringList off{"dummy", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "opendmx",
                              "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet", "spi",
                              "stageprofi", "uartdmx", "usbdmx", "usbserial", "dmx4linux", "nanoleaf"};
        // One file per plugin, all written before olad starts, so that only the two plugins
        // configured below are left on.
        for (const QString &plugin : off)
            writeFile(QStringLiteral("ola-%1.conf").arg(plugin), "enabled = false\n");
        writeFile("ola-e131.conf", "cid = 7f3e1a2b-0c4d-4e5f-8a6b-9c0d1e2f3a4b\ndraft_discovery = false\ndscp = 0\n"
                                   "enabled = true\nignore_preview = true\ninput_ports = 2\nip = 10.99.0.1\n"
                                   "output_ports = 2\nprepend_hostname = false\nrevision = 0.46\n");
        writeFile("ola-artnet.conf", "always_broadcast = true\nenabled = true\nip = 10.99.0.1\n"
                                     "long_name = OLA test node\nnet = 0\noutput_ports = 4\nshort_name = OLA test\n"
                                     "subnet = 0\nuse_limited_broadcast = false\nuse_loopback = false\n");
        // Port 0 lets the system choose a free port. The probe is closed again before olad is
        // started, since olad has to listen on that number itself.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_httpPort = probe.serverPort();
        probe.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // setpriv drops root and then replaces itself with olad, so m_process stands for olad: its
        // state, its output and the terminate() in the destructor all concern the daemon.
        m_process.start(tool("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", tool("olad"), "-c",
                                          m_dir.path(), "--no-register-with-dns-sd", "-p",
                                          QString::number(m_httpPort), "-l", "2"});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("olad did not start");
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            QTcpSocket rpc;
            rpc.connectToHost(QHostAddress::LocalHost, kOlaRpcPort);
            // Both doors must be open before the tests go on: the RPC port for the ola_*
            // command-line clients, and the HTTP server, which get() and universe() read from.
            if (rpc.waitForConnected(200) && !get(QStringLiteral("/get_dmx?u=1")).isEmpty())
                return QString();
            // An olad that has already exited will not answer any more, so its own output is
            // returned at once instead of waiting out the 15 seconds.
            if (m_process.state() != QProcess::Running)
                return QStringLiteral("olad stopped: ") + QString::fromLocal8Bit(m_process.readAll());
            QTest::qWait(100);
        }
        return QStringLiteral("olad did not answer");
    }
    ~Olad()
    {
        // Asks first and kills only after 5 seconds. This runs before the members are destroyed,
        // so olad has been told to stop before its configuration folder is removed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
    }
    // The alias ola_patch knows a device by, from ola_dev_info ("Device 2: E1.31 (DMX over ACN) [...]").
    int device(const QString &namePrefix) const
    {
        QByteArray out;
        // The exit code is not looked at: a failed call gives no matching line, and the result is
        // then -1.
        run(tool("ola_dev_info"), {}, &out);
        // The prefix is escaped because the dot in "E1.31" would otherwise match any character.
        // The multiline option lets ^ match at each line of the listing, not just at its start.
        const QRegularExpression re(QStringLiteral("^Device (\\d+): ") + QRegularExpression::escape(namePrefix),
                                    QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(out));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    // Ties one port of a device to an olad universe. With `input` the port feeds the universe;
    // without it the universe is sent out through the port. False when ola_patch reports failure
    // or does not finish.
    bool patch(int device, int port, bool input, int universe) const
    {
        QStringList args{"-d", QString::number(device), "-p", QString::number(port), "-u", QString::number(universe)};
        if (input)
            args << "-i";
        return run(tool("ola_patch"), args) == 0;
    }
    // A minimal blocking HTTP request that returns the body alone. Empty when the connection fails
    // or the end of the headers never came; the status line is not checked.
    QByteArray get(const QString &path) const
    {
        QTcpSocket http;
        http.connectToHost(QHostAddress::LocalHost, m_httpPort);
        if (!http.waitForConnected(1000))
            return {};
        // With HTTP/1.0 the server closes the connection after its reply, and the loop below takes
        // that as the end. A server that keeps it open costs the full 3 seconds.
        http.write("GET " + path.toLatin1() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        while (http.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 3000) {
            http.waitForReadyRead(100);
            reply += http.readAll();
        }
        // Bytes that arrived together with the close are still buffered after the loop has ended.
        reply += http.readAll();
        const int body = reply.indexOf("\r\n\r\n");
        return body < 0 ? QByteArray() : reply.mid(body + 4);
    }
    // olad's current view of one of its universes, 512 values (missing ones 0); empty when unreadable.
    QByteArray universe(int id) const
    {
        const QJsonArray dmx = QJsonDocument::fromJson(get(QStringLiteral("/get_dmx?u=%1").arg(id)))
                                   .object()
                                   .value("dmx")
                                   .toArray();
        // A reply that is not JSON, or has no "dmx" array, leaves the list empty and gives 512
        // zeros, the same as a dark universe. Comparisons with this result therefore need an
        // expected frame that is not all zero.
        QByteArray values(512, '\0');
        for (int k = 0; k < dmx.size() && k < 512; ++k)
            values[k] = char(dmx.at(k).toInt());
        return values;
    }

private:
    // Gives every user read and write access, because the file belongs to the user running the
    // test and olad runs as another one.
    void writeFile(const QString &name, const QByteArray &text)
    {
        writeAll(m_dir.filePath(name), text);
        QFile::setPermissions(m_dir.filePath(name), QFileDevice::Permissions(0x6666));
    }
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_httpPort = 0;
};

} // namespace

// One olad serves the whole class, while each test gets its own working folder and main window. A
// test calls start(), which writes the config file, builds the window, stops its output timer and
// puts its DMX network on m_now; from then on tick() is what moves the program. The tests compare
// what comes out with what tshark, olad, the virtual line or glintrow-render makes of it. The
// tshark test uses a DmxNetwork alone and needs neither window nor namespace.
class TestDmxNetworkPeers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void tsharkReadsWhatWasSent();
    void oladReadsTheOutputs();
    void oladDrivesTheProgram();
    void failedSendShownOnce();

private:
    void requireOlad();
    std::unique_ptr<MainWindow> start(const QJsonObject &dmxNetwork, const QJsonObject &extra = QJsonObject());
    // One output tick by hand: the test clock moves 50 ms, the window's timer function runs, and
    // the event loop gets a turn so that sockets can read and write. Needs the window from
    // start().
    void tick(int count = 1)
    {
        for (int k = 0; k < count; ++k) {
            m_now += 50;
            m_window->timerfunc();
            QCoreApplication::processEvents();
        }
    }
    QByteArray universe() const { return QByteArray(reinterpret_cast<const char *>(m_window->universe()), 512); }
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 8000);

    std::unique_ptr<Olad> m_olad;
    // Why olad cannot be used; empty once it runs and its ports are patched.
    QString m_oladProblem;
    int m_e131 = -1;
    int m_artnet = -1;
    std::unique_ptr<WorkingFolder> m_dir;
    ScriptedPrompts m_prompts;
    std::unique_ptr<ScopedGlintrowSleep> m_noWaits;
    // Not owned: the test function holds the window in a unique_ptr, and this pointer lets tick()
    // and universe() reach it.
    MainWindow *m_window = nullptr;
    // Milliseconds, read by the DMX network through the clock set in start(). It is not reset
    // between tests, so it only moves forward.
    qint64 m_now = 1000000;
};

// Problems are stored, not asserted, because a failure here would stop the whole class, including
// the tshark test, which does without olad.
void TestDmxNetworkPeers::initTestCase()
{
    if (!inNamespace()) {
        m_oladProblem = QStringLiteral("olad needs a network namespace of its own (run as root with unshare and ip)");
        return;
    }
    // ola_streaming_client is used only much later, by oladDrivesTheProgram(), but is looked for
    // here so that an incomplete installation shows before olad is started.
    for (const char *name : {"olad", "ola_patch", "ola_dev_info", "ola_streaming_client", "setpriv"}) {
        if (tool(name).isEmpty()) {
            m_oladProblem = QStringLiteral("%1 is not installed (Debian package ola)").arg(QLatin1String(name));
            return;
        }
    }
    m_olad = std::make_unique<Olad>();
    m_oladProblem = m_olad->start();
    if (!m_oladProblem.isEmpty())
        return;
    m_e131 = m_olad->device(QStringLiteral("E1.31"));
    m_artnet = m_olad->device(QStringLiteral("ArtNet"));
    // olad reads sACN universe 1 into its universe 1 and Art-Net Port-Address 0 into its universe 16, and sends
    // its universe 3 as Art-Net Port-Address 3. (Its sACN output is sent without multicast loop-back, so a receiver
    // on the same machine never hears it: the way back is Art-Net.)
    if (m_e131 < 0 || m_artnet < 0 || !m_olad->patch(m_e131, 0, true, 1) || !m_olad->patch(m_artnet, 0, true, 16)
        || !m_olad->patch(m_artnet, 0, false, 3))
        m_oladProblem = QStringLiteral("olad's E1.31 and Art-Net ports could not be patched");
}

void TestDmxNetworkPeers::cleanupTestCase()
{
    m_olad.reset();
}

void TestDmxNetworkPeers::init()
{
    m_dir = std::make_unique<WorkingFolder>();
    QVERIFY(m_dir->isValid());
    m_noWaits = std::make_unique<ScopedGlintrowSleep>([](int) {});
}

void TestDmxNetworkPeers::cleanup()
{
    // The window itself went with the test function's unique_ptr. Clearing the pointer keeps a
    // stale address from reaching the next test.
    m_window = nullptr;
    m_noWaits.reset();
    m_dir.reset();
}

void TestDmxNetworkPeers::requireOlad()
{
    if (!m_oladProblem.isEmpty())
        QSKIP(qPrintable(m_oladProblem));
}

// Polls about every 20 ms with the event loop running in between. The condition may be called many
// times and may do work itself, such as a tick() or draining a socket.
bool TestDmxNetworkPeers::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QTest::qWait(20);
    }
    // One last try, for a condition that became true during the final wait.
    return condition();
}

std::unique_ptr<MainWindow> TestDmxNetworkPeers::start(const QJsonObject &dmxNetwork, const QJsonObject &extra)
{
    QJsonObject config{{"curentFile", ""}, {"useNetwork", "0"}, {"serialCard", "none"}, {"dmxWidget", "none"},
                       {"dmxNetwork", dmxNetwork}};
    // insert() replaces an existing key, so `extra` can override a default: oladDrivesTheProgram()
    // turns "dmxWidget" from "none" into the virtual line's address.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config.insert(it.key(), it.value());
    if (!writeAll(m_dir->filePath("config"), QJsonDocument(config).toJson(QJsonDocument::Compact)))
        return nullptr;
    auto w = std::make_unique<MainWindow>(&m_prompts);
    m_window = w.get();
    // The window's own timer would add ticks in real time, between the test's steps; stopped, it
    // leaves the pace to tick().
    if (QTimer *timer = w->findChild<QTimer *>(QStringLiteral("dmxTimer")))
        timer->stop();
    w->dmxNetwork()->setClock([this] { return m_now; });
    return w;
}

void TestDmxNetworkPeers::tsharkReadsWhatWasSent()
{
    const QString tshark = tool("tshark");
    if (tshark.isEmpty())
        QSKIP("tshark is not installed (Debian package tshark)");
    QUdpSocket sacnIn, artIn;
    // Sharing lets these sockets bind the standard sACN and Art-Net ports even when another
    // program that also shares them is already there. They are bound before anything is sent, as a
    // datagram without a listener is lost.
    const auto shared = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    QVERIFY(sacnIn.bind(QHostAddress::LocalHost, sacn::kPort, shared));
    QVERIFY(artIn.bind(QHostAddress::LocalHost, artnet::kPort, shared));

    DmxNetwork net;
    qint64 now = 0;
    net.setClock([&now] { return now; });
    DmxNetworkSettings s;
    s.sourceName = QStringLiteral("Glintrow tshark");
    s.interfaceAddress = QStringLiteral("127.0.0.1");
    // The top of both ranges: 63999 is the highest sACN data universe, and 0x7FFF, which tshark
    // prints as 32767, the highest Art-Net Port-Address. Priority 150 differs from sACN's default
    // of 100, so a value that was not passed on would show.
    s.outputs = {{DmxNetworkSettings::Protocol::Sacn, 63999, "127.0.0.1", 150, true},
                 {DmxNetworkSettings::Protocol::ArtNet, 0x7FFF, "127.0.0.1", 100, true}};
    net.apply(s);
    QByteArray universe = ramp(3);
    net.sendOutputs(reinterpret_cast<const quint8 *>(universe.constData()));

    QList<QPair<QByteArray, quint16>> datagrams;
    // The two sockets may become readable in different rounds, so datagrams are collected until
    // there are two. The checks further down look for a line anywhere in the output and do not
    // depend on the order.
    QVERIFY(waitFor([&] {
        while (sacnIn.hasPendingDatagrams())
            datagrams.append({sacnIn.receiveDatagram().data(), sacn::kPort});
        while (artIn.hasPendingDatagrams())
            datagrams.append({artIn.receiveDatagram().data(), artnet::kPort});
        return datagrams.size() >= 2;
    }));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sent.pcap"));
    QVERIFY(writeAll(file, pcap(datagrams)));
    QByteArray out;
    // Prints one line per packet with nine fields separated by semicolons: four for sACN, three
    // for Art-Net, then tshark's malformed and expert notes. Fields of the other protocol stay
    // empty. The heuristic is switched on because sACN has to be recognised by its content.
    const int status = run(tshark, {"-r", file, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-T",
                                    "fields", "-E", "separator=;", "-e", "acn.dmx.source_name", "-e",
                                    "acn.dmx.priority", "-e", "acn.dmx.universe", "-e", "acn.dmx.count", "-e",
                                    "artnet.header.protver", "-e", "artnet.output.universe", "-e",
                                    "artnet.output.length", "-e", "_ws.malformed", "-e", "_ws.expert"},
                           &out);
    QVERIFY2(status == 0, out.constData());
    QStringList lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.contains(';')) // tshark's own notes ("Running as user root...") have no fields
            lines.append(QString::fromUtf8(line).trimmed());
    }
    // The count is 513 because sACN counts the start code along with the 512 levels. The two empty
    // fields at the end matter as well: tshark had nothing to object to.
    QVERIFY2(lines.contains(QStringLiteral("Glintrow tshark;150;63999;513;;;;;")), qPrintable(lines.join('\n')));
    // Art-Net's length leaves the start code out, hence 512; 14 is its protocol version.
    QVERIFY2(lines.contains(QStringLiteral(";;;;14;32767;512;;")), qPrintable(lines.join('\n')));
}

void TestDmxNetworkPeers::oladReadsTheOutputs()
{
    requireOlad();
    auto w = start({{"interface", kLocal},
                    {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 1}},
                                           QJsonObject{{"protocol", "artnet"}, {"universe", 0}}}}});
    for (int c = 0; c < 16; ++c)
        w->setPotar(c, 17 * c + 3);
    tick(3);
    // Byte 0 of the frame is the DMX start code. olad's universes hold levels only, so it is cut
    // off before comparing.
    const QByteArray line = w->dmxOutput()->dmxFrame().mid(1);
    // Without this, a dark frame would also match an olad universe that never received anything.
    QVERIFY(line != QByteArray(512, '\0'));
    // What olad got over sACN and over Art-Net is the USB line's frame.
    QVERIFY2(waitFor([&] {
                 tick();
                 return m_olad->universe(1) == line;
             }),
             m_olad->get("/get_dmx?u=1").left(200).constData());
    // The Art-Net input is patched to a universe of its own, so this cannot pass on data that came
    // over sACN.
    QVERIFY2(waitFor([&] {
                 tick();
                 return m_olad->universe(16) == line;
             }),
             m_olad->get("/get_dmx?u=16").left(200).constData());
}

void TestDmxNetworkPeers::oladDrivesTheProgram()
{
    requireOlad();
    // The program's ways out: a virtual DMX line with cards, and an LED server the simulation streams to.
    CardSimBus bus;
    QVERIFY(bus.loadCardsFile(QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json")));
    CardSimThread line(&bus);
    QVERIFY(line.start());
    dmxnettest::OpcServer opc;
    QVERIFY(opc.listen());
    // The input is Art-Net Port-Address 3, where olad sends its universe 3. The window is created
    // after the virtual line and the LED server and is thus destroyed before them.
    auto w = start({{"interface", kLocal}, {"input", QJsonObject{{"protocol", "artnet"}, {"universe", 3}}}},
                   {{"dmxWidget", QStringLiteral("tcp:127.0.0.1:%1").arg(line.port())}, {"ledServer", opc.address()}});
    QVERIFY(w->dmxNetwork()->inputBound());
    tick(5); // the interface is looked for on the fifth tick
    QVERIFY(w->dmxOutput()->widgetOpen());
    QVERIFY(opc.accept());
    QTRY_VERIFY_WITH_TIMEOUT(w->simulationWindow()->ledServer()->isOpen(), 5000);
    // Channels 1-16 (the panel's address) an effect that moves; then values of every kind.
    const QVector<int> channels{41, 40, 0, 200, 60, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QStringList values;
    QByteArray expected(512, '\0');
    // The first 16 slots are the look above; slots 16 to 39 get scattered values, for instance (16
    // * 41 + 7) % 256 = 151. The rest of `expected` stays 0, as the client is given only 40
    // values.
    for (int k = 0; k < 40; ++k) {
        const int v = k < 16 ? channels.at(k) : (k * 41 + 7) % 256;
        values << QString::number(v);
        expected[k] = char(v);
    }
    // Sent again every second, as a desk does: olad forwards a universe when it changes or is sent again.
    QCOMPARE(run(tool("ola_streaming_client"), {"-u", "3", "-d", values.join(',')}), 0);
    // Real time, unlike m_now: the resend is paced for olad, a separate process that knows nothing
    // of the test clock.
    QElapsedTimer resend;
    resend.start();
    QVERIFY(waitFor([&] {
        tick();
        if (resend.elapsed() > 1000) {
            run(tool("ola_streaming_client"), {"-u", "3", "-d", values.join(',')});
            resend.restart();
        }
        return universe() == expected;
    }, 15000));
    // The cards get it: the virtual line carries it; and the panel shows it.
    QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), expected);
    // The virtual line receives on its own thread, so the frame may come a little later. Here the
    // start code 0 is part of the comparison.
    QTRY_COMPARE_WITH_TIMEOUT(bus.lastDmxFrame(), QByteArray(1, '\0') + expected, 5000);
    // Through quint8 because char may be signed: channel 4 is 200 and would otherwise read as -56.
    for (int c = 0; c < 16; ++c)
        QCOMPARE(w->potar(c)->value(), int(quint8(expected.at(c))));
    QVERIFY(w->dmxNetwork()->inputDriving());
    QVERIFY(!w->dmxNetwork()->inputSourceName().isEmpty());

    // The simulation's Open Pixel Control stream is what glintrow-render draws for those 16 channels.
    simulation *sim = w->simulationWindow();
    qint64 simNow = 1000;
    // Puts the simulation on a hand-stepped clock, so each frame below is exactly 30 ms after the
    // last, matching the 3 engine clock units per frame that renderFrames() asks for.
    sim->clockSource = [&simNow] { return simNow; };
    constexpr int kFrames = 30;
    quint32 clock0 = 0;
    for (int f = 0; f < kFrames; ++f) {
        simNow += 30;
        sim->timerfunc();
        // The engine clock of the first frame is where glintrow-render has to start. Moving
        // effects depend on it, and another start would give different pixels.
        if (f == 0)
            clock0 = engineClock;
    }
    // take() runs the event loop while it waits; the simulation's socket belongs to this same
    // thread and sends its frames from there.
    const QList<QByteArray> streamed = opc.take(kFrames);
    QCOMPARE(streamed.size(), kFrames);
    QString error;
    const QList<QByteArray> drawn =
        dmxnettest::renderFrames(channels, sim->params.nbrLignes, sim->params.nbrPoints, kFrames, clock0, {}, &error);
    QVERIFY2(!drawn.isEmpty(), qPrintable(error));
    QCOMPARE(streamed, drawn);
    // Equal lists could both be black; a lit last frame shows that the effect was really drawn.
    QVERIFY(streamed.last() != QByteArray(streamed.last().size(), '\0'));

    // Nothing more from olad: 2.5 s later (on the program's clock) the source is dropped and the look holds.
    m_now += 2600;
    tick();
    QVERIFY(!w->dmxNetwork()->merger().receiving());
    QVERIFY(w->dmxNetwork()->inputHolding());
    QCOMPARE(universe(), expected);
    QCOMPARE(w->dmxOutput()->dmxFrame().mid(1), expected);
}

void TestDmxNetworkPeers::failedSendShownOnce()
{
    // The namespace's own links go down under a unicast sACN output: said once in the status bar, retried at
    // every tick without blocking, and sending again once the link is back.
    if (!inNamespace())
        QSKIP("needs a network namespace of its own (run as root with unshare and ip)");
    // The destination lies in gl0's own /24 network, but no host has it. While the link is up the
    // system still accepts the datagrams, so the output counts as working until the links go down.
    auto w = start({{"interface", kLocal},
                    {"outputs", QJsonArray{QJsonObject{{"protocol", "sacn"}, {"universe", 1},
                                                       {"destination", "10.99.0.50"}}}}});
    auto *status = w->findChild<QStatusBar *>(QStringLiteral("statusBar"));
    QVERIFY(status);
    // Set up before the links go down, so it catches each message the failure causes.
    QSignalSpy shown(status, &QStatusBar::messageChanged);
    w->setPotar(0, 1);
    tick();
    QVERIFY(!w->dmxNetwork()->outputStats().first().failing);
    QCOMPARE(run(tool("ip"), {"link", "set", "gl0", "down"}), 0);
    QCOMPARE(run(tool("ip"), {"link", "set", "gl1", "down"}), 0);
    for (int k = 0; k < 10; ++k) {
        w->setPotar(0, 2 + k); // a changing universe: every tick sends
        tick();
    }
    // Collected before the links come back. The signal also fires with an empty text when a
    // message is cleared, and those calls are left out of the count.
    const QStringList messages = [&] {
        QStringList list;
        for (const QList<QVariant> &call : shown)
            if (!call.at(0).toString().isEmpty())
                list << call.at(0).toString();
        return list;
    }();
    // The links are restored before the messages are checked, so a failed check does not leave the
    // namespace without its network.
    QCOMPARE(run(tool("ip"), {"link", "set", "gl0", "up"}), 0);
    QCOMPARE(run(tool("ip"), {"link", "set", "gl1", "up"}), 0);
    // Ten failing ticks, one message: the failure is reported when it begins, not at each attempt.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("Network send failed (sACN 1 -> 10.99.0.50)")),
             qPrintable(messages.first()));
    // No tick has run since the links came back, so the output still stands as failing; only the
    // next send can clear it.
    QVERIFY(w->dmxNetwork()->outputStats().first().failing);
    // Switches between 100 and 101 so that the universe differs at every tick and is sent again:
    // from 11, left by the loop above, to 100, then 101, then 100.
    QVERIFY(waitFor([&] {
        w->setPotar(0, w->potar(0)->value() == 100 ? 101 : 100);
        tick();
        return !w->dmxNetwork()->outputStats().first().failing;
    }));
}

// As root with unshare and ip at hand, the test runs again in a network namespace of its own, on a veth pair.
static int runInNamespace(int argc, char *argv[])
{
    QStringList args;
    for (int k = 1; k < argc; ++k)
        args << QString::fromLocal8Bit(argv[k]);
    const QString self = QString::fromLocal8Bit(argv[0]);
    // sh -c takes the next argument as $0 and the others as $@, so exec starts this same program
    // with its own arguments. The && chain ends at the first command that fails, and its exit code
    // becomes the child's. failedSendShownOnce() relies on the names gl0 and gl1.
    const QString script = QStringLiteral(
        "ip link set lo up && ip link add gl0 type veth peer name gl1 && ip addr add 10.99.0.1/24 dev gl0 && "
        "ip addr add 10.99.0.2/24 dev gl1 && ip link set gl0 up && ip link set gl1 up && exec \"$0\" \"$@\"");
    QProcess child;
    // The child's test report goes straight to this process's own output.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kInNamespace), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(tool("unshare"), QStringList{"-n", "sh", "-c", script, self} + args);
    // -1 tells main() that the child never started and that the tests should run here instead.
    // After a start the result is never negative: the child's exit code, or 1 if it crashed.
    if (!child.waitForStarted(5000))
        return -1;
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

int main(int argc, char *argv[])
{
    // The first condition ends the recursion: the child is still root and has the same tools, and
    // only the environment variable tells it apart.
    if (!inNamespace() && ::geteuid() == 0 && !tool("unshare").isEmpty() && !tool("ip").isEmpty()) {
        // Checked first: a namespace that cannot be made (no rights in a container) falls back to running here.
        QCoreApplication probe(argc, argv);
        if (run(tool("unshare"), {"-n", "true"}) == 0) {
            // The child has run all the tests, so its exit code is this program's result and
            // nothing is run a second time.
            const int status = runInNamespace(argc, argv);
            if (status >= 0)
                return status;
        }
    }
    Q_INIT_RESOURCE(resources);
    QApplication app(argc, argv);
    TestDmxNetworkPeers test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dmxnetwork_peers.moc"
