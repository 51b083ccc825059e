// End to end through the virtual DMX line: the "dmxWidget" setting, DMX frames reaching the cards, the line
// going away and coming back, and a discovery over the line, against the in-process line server and against
// the glintrow-cardsim program.
#include "cardsimbus.h"
#include "cardsimline.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "qtrdm.h"
#include "rdmdiscovery.h"
#include "virtuallineport.h"
#include "waits.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

// The data directory macro and the file name are adjacent string literals, so the path is joined
// at compile time and the macro has to expand to a quoted string.
const QString kCards = QStringLiteral(GLINTROW_TEST_DATA "/comm/three-cards.json");

// The panel's sixteen channels at a DMX address, in a universe.
void putChannels(unsigned char *universe, int address, int seed)
{
    // DMX addresses count from 1 and array indexes from 0, hence the minus one. Address 497 fills
    // indexes 496 to 511, the highest start that still fits 512 channels. Values wrap at 256: seed
    // 100 with c = 15 gives 295, stored as 39.
    for (int c = 0; c < 16; ++c)
        universe[address - 1 + c] = quint8(seed + 13 * c);
}

QByteArray expectedFrame(const unsigned char *universe)
{
    // A zero start byte goes ahead of the 512 channels, so a frame is 513 bytes and channel 1 sits
    // at index 1.
    return QByteArray(1, '\0') + QByteArray(reinterpret_cast<const char *>(universe), 512);
}

// Ticks until the DMX output holds an open widget; returns the ticks taken, or -1.
int tickUntilOpen(DmxOutput &out, const unsigned char *universe, int limit)
{
    // Ticks count from 1, so a widget that opens on the first call gives 1. The limit is included,
    // and every tick passes false for the card page.
    for (int tick = 1; tick <= limit; ++tick) {
        out.tick(universe, false);
        if (out.widgetOpen())
            return tick;
    }
    return -1;
}

// A virtual line that misbehaves on purpose: it runs in its own thread with blocking sockets and answers the
// n-th DATA message (from 0) with the raw framed bytes its script gives, after the script's delay.
class ScriptedLine
{
public:
    // The bytes go out exactly as given, so a script has to frame its own RX messages and add the
    // closing IDLE itself. Leaving the IDLE out is how a test sends data that no answer end
    // follows.
    struct Answer
    {
        int delayMs = 0;
        QByteArray bytes;
    };
    explicit ScriptedLine(std::function<Answer(int)> script) : m_script(std::move(script))
    {
        // The constructor blocks on the future until the thread has tried to listen, so port() is
        // final once construction is done. It is 0 if listening failed, which the tests check
        // before connecting.
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        m_thread = std::thread([this, &listening] { serve(listening); });
        m_port = port.get();
    }
    ~ScriptedLine()
    {
        // The flag has to be set before the join, because the loops in serve() end only on it or
        // on a lost connection. Tests declare their port after the line, so the client closes
        // first and the thread isn't left writing to a peer that no longer reads.
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    void serve(std::promise<quint16> &listening)
    {
        // The server and its socket are created in the thread that uses them, as Qt sockets belong
        // to one thread. No event loop runs here; the waitFor calls do the network work. Port 0
        // lets the system pick a free port.
        QTcpServer server;
        const bool ok = server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        listening.set_value(ok ? server.serverPort() : 0);
        if (!ok)
            return;
        // Short waits of 50 ms let the loop notice m_stop even if no client ever connects. Just
        // one connection is taken from the server and served.
        while (!m_stop && !server.hasPendingConnections())
            server.waitForNewConnection(50);
        QTcpSocket *socket = server.nextPendingConnection();
        if (!socket)
            return;
        QByteArray incoming;
        int dataMessages = 0;
        while (!m_stop && socket->state() == QAbstractSocket::ConnectedState) {
            socket->waitForReadyRead(50);
            // TCP may split or join messages at any point, so bytes are collected here and
            // takeMessage() removes whole messages, leaving an incomplete tail for the next round.
            incoming += socket->readAll();
            unsigned char type = 0;
            QByteArray payload;
            while (virtualline::takeMessage(incoming, &type, &payload)) {
                // Other message types are consumed without an answer and without counting, so the
                // script's index follows DATA messages alone.
                if (type != virtualline::Data)
                    continue;
                // The index is passed before it is raised: the first DATA message gives 0, the
                // second 1. The script runs in this thread, not in the test's.
                const Answer answer = m_script(dataMessages++);
                if (answer.delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
                socket->write(answer.bytes);
                // Without an event loop, queued bytes leave only while waiting here. Large answers
                // need many rounds; the loop ends when all is written, or when a wait fails or
                // takes more than a second.
                while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(1000)) {
                }
            }
        }
        delete socket;
    }

    std::function<Answer(int)> m_script;
    // Atomic because the test's thread sets it in the destructor while the server thread polls it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    quint16 m_port = 0;
};

QByteArray rxMessage(const QByteArray &bytes)
{
    return virtualline::encodeMessage(virtualline::Rx, bytes);
}

const QByteArray kIdleMessage = virtualline::encodeMessage(virtualline::Idle);

} // namespace

// Qt Test calls init() and cleanup() around each test and around each data row, so every row of
// settingChoosesPort() also gets a fresh sleep override.
class TestVirtualLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void settingChoosesPort_data();
    void settingChoosesPort();
    void framing();
    void dmxFramesReachTheLine();
    void lineGoesAwayAndComesBack();
    void discoveryOverTheLine();
    void secondClientRefused();
    void againstTheCardsimProgram();
    void floodingLineIsBounded();
    void unsolicitedBytesBoundedWithoutReads();
    void unsolicitedIdleDoesNotCutReadShort();

private:
    std::unique_ptr<ScopedGlintrowSleep> m_noWaits;
};

void TestVirtualLine::init()
{
    // The old override has to end before the new one begins. Plain assignment would build the new
    // object first and destroy the old one after it, leaving two alive at once.
    m_noWaits.reset();
    m_noWaits = std::make_unique<ScopedGlintrowSleep>([](int) {});
}

void TestVirtualLine::cleanup()
{
    m_noWaits.reset();
}

void TestVirtualLine::settingChoosesPort_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("refused");
    // The expected result depends on whether this build has the FTDI backend. Without it, the
    // empty setting and "ftdi" both give the "none" port together with an error.
    const QString ftdiKind = ftdiBackendAvailable() ? QStringLiteral("libftdi1") : QStringLiteral("none");
    QTest::newRow("default") << QString() << ftdiKind << !ftdiBackendAvailable();
    QTest::newRow("ftdi") << "ftdi" << ftdiKind << !ftdiBackendAvailable();
    // Asking for "none" is a valid choice and reports no error, unlike the rows below that end up
    // with the same port because their setting was refused.
    QTest::newRow("none") << "none" << "none" << false;
    QTest::newRow("loopback v4") << "tcp:127.0.0.1:7000" << "virtual" << false;
    QTest::newRow("localhost") << "tcp:localhost:7000" << "virtual" << false;
    QTest::newRow("loopback v6") << "tcp:[::1]:7000" << "virtual" << false;
    // Every address in 127/8 is loopback, so the accepted hosts are not limited to 127.0.0.1. The
    // rows after this one must be refused: hosts that aren't loopback, ports outside 1 to 65535, a
    // missing port and an unknown word.
    QTest::newRow("other 127/8") << "tcp:127.0.0.2:7000" << "virtual" << false;
    QTest::newRow("LAN host") << "tcp:192.168.1.20:7000" << "none" << true;
    QTest::newRow("any address") << "tcp:0.0.0.0:7000" << "none" << true;
    QTest::newRow("host name") << "tcp:example.com:7000" << "none" << true;
    QTest::newRow("port 0") << "tcp:127.0.0.1:0" << "none" << true;
    QTest::newRow("port too big") << "tcp:127.0.0.1:70000" << "none" << true;
    QTest::newRow("no port") << "tcp:127.0.0.1" << "none" << true;
    QTest::newRow("unknown") << "serial" << "none" << true;
}

void TestVirtualLine::settingChoosesPort()
{
    QFETCH(QString, setting);
    QFETCH(QString, kind);
    QFETCH(bool, refused);
    QString error;
    const std::unique_ptr<FtdiPort> port = createFtdiPort(setting, &error);
    // A refused setting still yields a port object, never null; the refusal shows in the error
    // text and in the port's kind.
    QVERIFY(port);
    QVERIFY2(port->description().startsWith(kind == QLatin1String("virtual") ? QStringLiteral("virtual DMX line")
                                                                              : kind),
             qPrintable(port->description()));
    QCOMPARE(!error.isEmpty(), refused);
    if (kind == QLatin1String("none")) {
        // Starting at 9 proves that the call writes the count itself; a port that left it alone
        // would fail the second comparison.
        unsigned count = 9;
        QCOMPARE(port->deviceCount(&count), 0);
        QCOMPARE(count, 0u);
    }
}

void TestVirtualLine::framing()
{
    QByteArray stream = virtualline::encodeMessage(virtualline::Break)
                        + virtualline::encodeMessage(virtualline::Data, QByteArray(300, 'x'))
                        + virtualline::encodeMessage(virtualline::Idle);
    // A message is a type byte, then the payload length in two bytes, low byte first, then the
    // payload. BREAK is 01 with length 0; DATA is 02 with 2c 01, which is 0x012C or 300.
    QCOMPARE(stream.left(6).toHex(' '), QByteArray("01 00 00 02 2c 01"));
    unsigned char type = 0;
    QByteArray payload;
    QVERIFY(virtualline::takeMessage(stream, &type, &payload));
    QCOMPARE(type, quint8(virtualline::Break));
    QVERIFY(payload.isEmpty());
    // BREAK has been taken off, so the stream now starts with the DATA message of 303 bytes. The
    // first 100 hold a full header but only 97 payload bytes.
    QByteArray partial = stream.left(100);
    QVERIFY(!virtualline::takeMessage(partial, &type, &payload)); // incomplete: left in place
    QCOMPARE(partial.size(), 100);
    QVERIFY(virtualline::takeMessage(stream, &type, &payload));
    QCOMPARE(payload, QByteArray(300, 'x'));
    QVERIFY(virtualline::takeMessage(stream, &type, &payload));
    QCOMPARE(type, quint8(virtualline::Idle));
    QVERIFY(stream.isEmpty());
}

void TestVirtualLine::dmxFramesReachTheLine()
{
    CardSimBus bus;
    QVERIFY(bus.loadCardsFile(kCards));
    CardSimThread line(&bus);
    QVERIFY(line.start());

    qtRdm rdm;
    // The output owns the port and is declared last, so it is destroyed first, while the RDM
    // object, the line and the bus it works with still exist.
    DmxOutput out(createFtdiPort(QStringLiteral("tcp:127.0.0.1:%1").arg(line.port())), &rdm);
    QSignalSpy interval(&out, &DmxOutput::intervalChangeRequested);
    unsigned char universe[512] = {};
    QCOMPARE(tickUntilOpen(out, universe, 10), 5); // first attempt on tick 5
    // Getting the widget open asks for a new tick interval exactly once, not once per waiting
    // tick.
    QCOMPARE(interval.size(), 1);
    QCOMPARE(out.icon(), DmxStatusIcon::DmxOut);
    // DMX and RDM share one open handle, which is why RDM requests can be ordered against frames
    // later in this test.
    QCOMPARE(rdm.handle(), out.handle());

    int sent = 0;
    // The lowest start address, one in the middle, and the highest at which sixteen channels fit,
    // since 497 + 15 = 512.
    for (int address : {1, 100, 497}) {
        // Clearing removes the previous address's channels, so the comparison of the whole frame
        // also catches values written in the wrong place.
        std::fill(std::begin(universe), std::end(universe), 0);
        putChannels(universe, address, address);
        QVERIFY(out.tick(universe, false).frameWritten);
        ++sent;
        // The line runs in another thread, so the frame may arrive after tick() returns. The count
        // starting from 0 also shows that the opening ticks sent no frame of their own.
        QTRY_COMPARE_WITH_TIMEOUT(bus.dmxFrameCount(), sent, 5000);
        QCOMPARE(bus.lastDmxFrame(), expectedFrame(universe));
    }

    // The card page: no frames, but RDM traffic still works on the same interface.
    for (int i = 0; i < 10; ++i)
        QVERIFY(out.tick(universe, true).cardPage);
    QCOMPARE(rdm.GetDmxStartAddress(0x7A7000000011ULL), 17); // answered after everything sent before it
    // No waiting is needed here: the RDM answer came over the same connection, so any frame sent
    // earlier would already have been counted.
    QCOMPARE(bus.dmxFrameCount(), sent);

    QVERIFY(out.tick(universe, false).frameWritten);
    QCOMPARE(rdm.GetDmxStartAddress(0x7A7000000010ULL), 1);
    QCOMPARE(bus.dmxFrameCount(), sent + 1);
}

void TestVirtualLine::lineGoesAwayAndComesBack()
{
    CardSimBus bus;
    CardSimThread line(&bus);
    QVERIFY(line.start());
    DmxOutput out(createFtdiPort(QStringLiteral("tcp:127.0.0.1:%1").arg(line.port())));
    unsigned char universe[512] = {};
    // Opening directly skips the ticks that tickUntilOpen() would spend before the first attempt.
    QVERIFY(out.openDmxWidget());
    QVERIFY(out.tick(universe, false).frameWritten);

    line.dropLine();
    int failedAt = -1;
    // The loop runs past the first tick only so that a late failure can be reported with its
    // number; the check below accepts tick 1 alone, and -1 means that no write failed.
    for (int tick = 1; tick <= 10 && failedAt < 0; ++tick)
        if (out.tick(universe, false).writeFailed)
            failedAt = tick;
    QVERIFY2(failedAt == 1, qPrintable(QStringLiteral("write failed on tick %1").arg(failedAt)));
    QCOMPARE(out.icon(), DmxStatusIcon::NoDmx);
    QVERIFY(!out.widgetOpen());

    // While the line is away the attempts fail quietly.
    for (int i = 0; i < 25; ++i)
        QVERIFY(!out.tick(universe, false).frameWritten);
    QCOMPARE(out.icon(), DmxStatusIcon::NoDmx);

    QVERIFY(line.restoreLine());
    // The limit of 40 is wider than the 20 ticks accepted below, so a slow reconnection shows its
    // real tick count instead of -1.
    const int ticks = tickUntilOpen(out, universe, 40);
    QVERIFY2(ticks > 0 && ticks <= 20, qPrintable(QString::number(ticks)));
    QCOMPARE(out.icon(), DmxStatusIcon::DmxOut);
    // The bus outlives the dropped line and keeps its count, so the new frame is measured against
    // the count taken now.
    const int before = bus.dmxFrameCount();
    putChannels(universe, 1, 42);
    QVERIFY(out.tick(universe, false).frameWritten);
    QTRY_COMPARE_WITH_TIMEOUT(bus.dmxFrameCount(), before + 1, 5000);
    QCOMPARE(bus.lastDmxFrame(), expectedFrame(universe));
}

void TestVirtualLine::secondClientRefused()
{
    CardSimBus bus;
    QVERIFY(bus.loadCardsFile(kCards));
    CardSimThread line(&bus);
    QVERIFY(line.start());
    const QHostAddress host(QHostAddress::LocalHost);
    const quint64 card = 0x7A7000000010ULL;
    unsigned char data[rdm::kMaxPdl];

    // Held by pointer so that the test can close this connection midway while the line keeps
    // running.
    auto first = std::make_unique<VirtualLinePort>(host, line.port());
    QCOMPARE(first->open(0), int(FtOk));
    QVERIFY(first->checkLineFree());
    qtRdm rdm;
    rdm.setHandle(first.get());
    QVERIFY(rdm.GetParameter(card, rdm::PidDeviceInfo, data) >= 10);

    // A second program connects: it is told the line is in use, and the first keeps its answers.
    VirtualLinePort second(host, line.port());
    QCOMPARE(second.open(0), int(FtOk)); // the connection itself is accepted, then closed with the reason
    // open() alone can't tell a free line from a busy one, because the refusal arrives over an
    // accepted connection. A caller has to ask checkLineFree() after opening.
    QVERIFY(!second.checkLineFree());
    QVERIFY(second.lineInUse());
    QVERIFY2(second.busyReason().contains(QStringLiteral("in use")), qPrintable(second.busyReason()));
    QVERIFY(line.server()->refusedClients() >= 1);
    for (int i = 0; i < 3; ++i)
        QVERIFY(rdm.GetParameter(card, rdm::PidDeviceInfo, data) >= 10);

    // Once the first program lets the line go, the next one gets it.
    rdm.setHandle(nullptr);
    // The RDM object holds a plain pointer to this port, so its handle is cleared before the port
    // is destroyed.
    first.reset();
    VirtualLinePort third(host, line.port());
    QCOMPARE(third.open(0), int(FtOk));
    QVERIFY(third.checkLineFree());
    qtRdm rdm3;
    rdm3.setHandle(&third);
    QVERIFY(rdm3.GetParameter(card, rdm::PidDeviceInfo, data) >= 10);
}

void TestVirtualLine::discoveryOverTheLine()
{
    CardSimBus bus;
    QVERIFY(bus.loadCardsFile(kCards));
    CardSimThread line(&bus);
    QVERIFY(line.start());
    qtRdm rdm;
    DmxOutput out(createFtdiPort(QStringLiteral("tcp:127.0.0.1:%1").arg(line.port())), &rdm);
    QVERIFY(out.openDmxWidget());

    RdmDiscovery search(rdm);
    search.start();
    QList<quint64> found = search.run(2000);
    // The order in which cards are found isn't part of what is tested, so the list is sorted
    // before comparing. The first two ids differ only in their lowest bit, so the search has to
    // narrow down to the last step to part them.
    std::sort(found.begin(), found.end());
    QCOMPARE(found, QList<quint64>({0x7A7000000010ULL, 0x7A7000000011ULL, 0x7A70C0FFEE01ULL}));
    QVERIFY(bus.discoveryRequests() > 3); // the two neighbours needed narrowing
}

void TestVirtualLine::againstTheCardsimProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString dump = dir.filePath(QStringLiteral("dmx.bin"));
    QProcess sim;
    sim.setProgram(QStringLiteral(GLINTROW_BIN_DIR "/glintrow-cardsim"));
    // With port 0 the program picks a free port itself, and the test learns it from the banner.
    // The store and the dump lie in the temporary directory, which is declared before the process
    // and so outlives it.
    sim.setArguments({"--listen", "127.0.0.1:0", "--cards", kCards, "--store", dir.filePath("store"),
                      "--dump-dmx", dump});
    sim.start();
    QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
    QByteArray banner;
    // Output may come in pieces, so it is gathered until a line end appears, for at most 100 waits
    // of 100 ms, about ten seconds.
    for (int i = 0; i < 100 && !banner.contains('\n'); ++i) {
        sim.waitForReadyRead(100);
        banner += sim.readAllStandardOutput();
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+) with 3 card")).match(banner);
    QVERIFY2(m.hasMatch(), banner.constData());

    qtRdm rdm;
    DmxOutput out(createFtdiPort(QStringLiteral("tcp:127.0.0.1:") + m.captured(1)), &rdm);
    unsigned char universe[512] = {};
    QCOMPARE(tickUntilOpen(out, universe, 10), 5);
    putChannels(universe, 33, 7);
    QVERIFY(out.tick(universe, false).frameWritten);
    QCOMPARE(rdm.Identify(0x7A70C0FFEE01ULL, true), 2); // also orders: the frame was handled before
    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing the whole file proves that exactly one frame of 513 bytes was dumped, with nothing
    // written by the ticks spent on opening.
    QCOMPARE(file.readAll(), expectedFrame(universe));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("store/7a70c0ffee01_state.json"))));

    out.closeWidget();
    sim.terminate();
    // A polite stop comes first and a forced one after five seconds, so a hanging program can't
    // block the test run.
    if (!sim.waitForFinished(5000))
        sim.kill();
    sim.waitForFinished(5000);
}

void TestVirtualLine::floodingLineIsBounded()
{
    // First answer: three full RX messages, a message of a type nobody knows, then IDLE. Second: a short one.
    ScriptedLine line([](int n) {
        ScriptedLine::Answer a;
        if (n == 0) {
            // Together these payloads exceed the port's receive buffer, which is what makes it
            // drop bytes.
            for (int i = 0; i < 3; ++i)
                a.bytes += rxMessage(QByteArray(virtualline::kMaxPayload, 'a'));
            // A reader has to skip an unknown type by its stated length. If it dropped only the
            // header, the two payload bytes would be taken for the start of the next message.
            a.bytes += virtualline::encodeMessage(0x7F, QByteArray("?!", 2));
        } else {
            a.bytes += rxMessage(QByteArray("ok"));
        }
        a.bytes += kIdleMessage;
        return a;
    });
    QVERIFY(line.port() != 0);
    VirtualLinePort port(QHostAddress(QHostAddress::LocalHost), line.port());
    QCOMPARE(port.open(0), int(FtOk));
    // The unnamed bytes are zero. The scripted line ignores the content; what counts is that each
    // write reaches it as one DATA message, which moves the script to its next answer.
    const unsigned char request[26] = {0xCC, 0x01, 24};
    int written = 0;
    QCOMPARE(port.write(request, 26, &written), int(FtOk));

    // Nobody reads for a while (DMX frames go out without reads): what waits is bounded.
    auto queued = [&port] {
        port.reset(); // takes what arrived off the connection
        return port.queuedBytes();
    };
    QTRY_COMPARE_WITH_TIMEOUT(queued(), VirtualLinePort::kReceiveBufferSize, 5000);
    // The destination is larger than the receive buffer, so the amount read is limited by what the
    // port kept and not by the room offered.
    std::vector<unsigned char> big(4 * 65536, 0);
    int got = -1;
    QCOMPARE(port.read(big.data(), int(big.size()), &got), int(FtOk));
    QCOMPARE(got, VirtualLinePort::kReceiveBufferSize); // the excess was dropped, not kept
    QVERIFY(std::all_of(big.begin(), big.begin() + got, [](unsigned char b) { return b == 'a'; }));

    // The stream is still in step after the unknown message: the next exchange reads its own answer.
    QCOMPARE(port.purge(FtPurgeRx), int(FtOk));
    QCOMPARE(port.write(request, 26, &written), int(FtOk));
    unsigned char reply[200] = {};
    QCOMPARE(port.read(reply, 200, &got), int(FtOk));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply), got), QByteArray("ok"));
}

void TestVirtualLine::unsolicitedBytesBoundedWithoutReads()
{
    // 5 MB of RX nobody asked for, then a normal answer to the next write.
    const int messages = 80;
    ScriptedLine line([messages](int n) {
        ScriptedLine::Answer a;
        if (n == 0) {
            for (int i = 0; i < messages; ++i)
                a.bytes += rxMessage(QByteArray(virtualline::kMaxPayload, 'u'));
        } else {
            // Only this later answer ends with an IDLE. The flood has none, so nothing in it marks
            // the end of an exchange.
            a.bytes += rxMessage(QByteArray("ok")) + kIdleMessage;
        }
        return a;
    });
    QVERIFY(line.port() != 0);
    VirtualLinePort port(QHostAddress(QHostAddress::LocalHost), line.port());
    QCOMPARE(port.open(0), int(FtOk));
    const unsigned char request[26] = {0xCC, 0x01, 24};
    int written = 0;
    QCOMPARE(port.write(request, 26, &written), int(FtOk));

    // As on the card page: only the event loop runs, no read, no write. What the port holds stays bounded.
    const qint64 bound = VirtualLinePort::kReceiveBufferSize + VirtualLinePort::kSocketBufferSize
                         + 2 * (virtualline::kMaxPayload + 3);
    // Each message counts with its three header bytes, since bytesFromLine() is compared with
    // everything sent and not just with payload.
    const qint64 flood = qint64(messages) * (virtualline::kMaxPayload + 3);
    qint64 most = 0;
    QElapsedTimer clock;
    clock.start();
    // Waiting runs the event loop, which is what lets the port take bytes in. The peak is sampled
    // after each wait, and the time limit turns a stalled flood into a failed comparison below.
    while (port.bytesFromLine() < flood && clock.elapsed() < 60000) {
        QTest::qWait(10);
        most = std::max(most, port.heldBytes());
    }
    QCOMPARE(port.bytesFromLine(), flood); // all of it was taken off the connection, by nobody's read
    QVERIFY2(most <= bound, qPrintable(QString::number(most)));
    QVERIFY(most > 0); // the flood did arrive
    // Although the whole flood passed through, only one buffer's worth stays queued; the rest was
    // dropped.
    QCOMPARE(port.queuedBytes(), VirtualLinePort::kReceiveBufferSize);

    // The next exchange reads its own answer.
    QCOMPARE(port.purge(FtPurgeRx), int(FtOk));
    QCOMPARE(port.write(request, 26, &written), int(FtOk));
    unsigned char reply[200] = {};
    int got = -1;
    QCOMPARE(port.read(reply, 200, &got), int(FtOk));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply), got), QByteArray("ok"));
}

void TestVirtualLine::unsolicitedIdleDoesNotCutReadShort()
{
    // The first answer carries one IDLE too many; the second answer is slow to come.
    ScriptedLine line([](int n) {
        ScriptedLine::Answer a;
        if (n == 0) {
            // The first IDLE ends the first read, and the second is left over when the next
            // exchange begins.
            a.bytes = rxMessage(QByteArray("one")) + kIdleMessage + kIdleMessage;
        } else {
            // The delay makes sure the leftover IDLE is there well before the real answer. A read
            // that took it for its own end would return 0 bytes instead of "two".
            a.delayMs = 100;
            a.bytes = rxMessage(QByteArray("two")) + kIdleMessage;
        }
        return a;
    });
    QVERIFY(line.port() != 0);
    VirtualLinePort port(QHostAddress(QHostAddress::LocalHost), line.port());
    QCOMPARE(port.open(0), int(FtOk));
    const unsigned char request[26] = {0xCC, 0x01, 24};
    int written = 0;
    unsigned char reply[200] = {};
    int got = 0;
    // Nothing is purged between the rounds, unlike in the two flood tests, so the exchange itself
    // has to cope with the leftover IDLE.
    for (const QByteArray &expected : {QByteArray("one"), QByteArray("two")}) {
        QCOMPARE(port.write(request, 26, &written), int(FtOk));
        QCOMPARE(port.read(reply, 200, &got), int(FtOk));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(reply), got), expected);
    }
}

// This main creates a QCoreApplication, giving the sockets an event loop without needing a
// display. The moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestVirtualLine)
#include "tst_virtualline.moc"
