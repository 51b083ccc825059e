// The serial card link: frame layout, reassembly of the card's answers, port selection, and the link against the
// simulated card on a real pseudo-terminal (probe, DMX pauses, split answers, acknowledgements, write errors).
#include "cardsimserial.h"
#include "dmxoutput.h"
#include "ftdiport.h"
#include "usbcomm.h"
#include "waits.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Tests the card's serial protocol in two layers. The first works on bytes alone:
// serialframe::build against literal frames, the Assembler against reads cut at awkward places,
// and the port and settings rules. The second runs a usbComm against a simulated card on a
// pseudo-terminal, mostly through SerialRig: the card starts, its path is selected, the link opens
// with a probe and a version request, and a test then sends or injects frames. Answers arrive
// through the event loop, so results are awaited with the QTRY_ macros. Opening also leaves a DMX
// pause behind, which tests that send levels must use up or reset.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A frame as the card sends it.
QByteArray cardFrame(int command, const QByteArray &payload)
{
    // Uses the same builder as the link, so the link tests rely on frameLayout() having checked it
    // against literal bytes.
    return serialframe::build(command, payload);
}

// Byte i is 7i + seed modulo 256, so seeds from 0 to 255 give different universes and a shifted
// one is noticed.
QByteArray universeWithPattern(int seed)
{
    QByteArray u(512, '\0');
    for (int i = 0; i < u.size(); ++i)
        u[i] = char((i * 7 + seed) & 0xFF);
    return u;
}

// The simulated card plus a link pointed at its terminal.
struct SerialRig
{
    // Declared before the link, so it is destroyed after it and the terminal outlives the link
    // that has it open.
    CardSimSerial card;
    usbComm link;

    // Starts the card without opening the link, for tests that adjust the card or the clock first.
    bool start()
    {
        QString error;
        if (!card.start(&error)) {
            qWarning() << error;
            return false;
        }
        // The terminal's path exists only once the card has started, so the selection has to
        // follow.
        link.setPortSelection(card.devicePath());
        return true;
    }
    // Opens the link and lets the version answer arrive, so later reads start from an idle reassembly.
    bool open()
    {
        // After this the card has recorded commands 0 and 9, and the link still holds the pause
        // that the version request set. A version answer arriving later would disturb
        // pendingBytes() and the expected signals.
        if (!start() || !link.openLink())
            return false;
        return QTest::qWaitFor([this] { return !link.version().isEmpty(); });
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestUsbComm : public QObject
{
    Q_OBJECT
private slots:
    void frameLayout_data();
    void frameLayout();
    void payloadTooLargeForLengthField();
    void reassembly_data();
    void reassembly();
    void noiseDoesNotGrowTheBuffer();
    void portSelection_data();
    void portSelection();
    void settingKey_data();
    void settingKey();

    void probeAccepted();
    void probeRejected_data();
    void probeRejected();
    void missingDeviceStaysClosed();
    void asyncSearchOpensTheCard();
    void silentDeviceNeverBlocks();
    void autoSearchListsPortsOffTheGuiThread();
    void dmxPauses_data();
    void dmxPauses();
    void splitConfigurationAnswer_data();
    void splitConfigurationAnswer();
    void configurationReadRoundTrip();
    void partialFrameDropped_data();
    void partialFrameDropped();
    void acknowledgementOnly_data();
    void acknowledgementOnly();
    void requestsReachTheCard();
    void writeErrorClosesLink();
    void serialCardKey();
    void outputTickOpensAndFeedsTheLink();
    void againstTheCardsimProgram();
};

// A frame is 4 fixed bytes, a 16-bit length, the command and a zero, 8 bytes in total, followed by
// the payload. The expected bytes are literals so that the builder is not compared with itself.
void TestUsbComm::frameLayout_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    //                              magic       length cmd 0
    QTest::newRow("probe") << 0 << QByteArray() << hex("02515a52" "0000" "00" "00");
    QTest::newRow("config read") << 2 << QByteArray() << hex("02515a52" "0000" "02" "00");
    QTest::newRow("update") << 7 << QByteArray() << hex("02515a52" "0000" "07" "00");
    QTest::newRow("version") << 9 << QByteArray() << hex("02515a52" "0000" "09" "00");
    // The length counts the payload only, low byte first.
    QTest::newRow("config write") << 4 << QByteArray("{\"a\":1}") << (hex("02515a52" "0700" "04" "00") + "{\"a\":1}");
    // 512 is 0x0200, so the low byte first gives 00 02.
    QTest::newRow("dmx") << 1 << QByteArray(512, '\x11') << (hex("02515a52" "0002" "01" "00") + QByteArray(512, '\x11'));
    // Line test: line 2, size 300 (0x012C), then each entry of the list, 16 bits little-endian.
    QTest::newRow("line test") << 8 << serialframe::lineTestPayload(2, 300, {10, 20, 30})
                               << hex("02515a52" "0900" "08" "00" "02" "2c01" "0a00" "1400" "1e00");
    // An empty list still sends the line and the size, 3 bytes of payload.
    QTest::newRow("line test, no sizes") << 8 << serialframe::lineTestPayload(0, 5, {})
                                         << hex("02515a52" "0300" "08" "00" "00" "0500");
}

// Checks both directions on the same literal bytes: build must produce them, and a fresh Assembler
// must return the command and payload from them.
void TestUsbComm::frameLayout()
{
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    QCOMPARE(serialframe::build(command, payload).toHex(' '), expected.toHex(' '));

    // What the tool writes, the card's side reads back unchanged.
    serialframe::Assembler assembler;
    const QList<serialframe::Frame> frames = assembler.feed(expected);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).command, command);
    QCOMPARE(frames.at(0).payload, payload);
}

// 65535 is the largest length 16 bits can hold. One byte more would wrap to 0 and desynchronise
// the receiver, so an empty array is returned instead of a frame.
void TestUsbComm::payloadTooLargeForLengthField()
{
    QCOMPARE(serialframe::build(6, QByteArray(0xFFFF, 'x')).size(), 0xFFFF + 8);
    QVERIFY(serialframe::build(6, QByteArray(0x10000, 'x')).isEmpty());
}

// The reads of a row are fed one after the other. "pending" is what stays held for an unfinished
// frame at the end, and "skipped" is what was thrown away because it belonged to no frame.
void TestUsbComm::reassembly_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<int>("pending");
    QTest::addColumn<int>("skipped");

    const QByteArray config = cardFrame(3, "{\"nomCarte\":\"Arche\"}"); // 8 + 20 bytes
    const QByteArray ack = cardFrame(5, QByteArray());
    // The explicit size keeps the zero at the end, which belongs to the payload and must come out
    // again.
    const QByteArray version = cardFrame(9, QByteArray("1.2\0", 4));
    const QList<QByteArray> none;

    QTest::newRow("one frame, one read") << QList<QByteArray>{config} << QList<int>{3}
                                         << QList<QByteArray>{"{\"nomCarte\":\"Arche\"}"} << 0 << 0;
    // Cuts after 2 and 6 bytes: within the fixed start, then between the length and the command.
    QTest::newRow("split inside the header")
        << QList<QByteArray>{config.left(2), config.mid(2, 4), config.mid(6)} << QList<int>{3}
        << QList<QByteArray>{"{\"nomCarte\":\"Arche\"}"} << 0 << 0;
    QTest::newRow("split inside the payload") << QList<QByteArray>{config.left(15), config.mid(15)} << QList<int>{3}
                                              << QList<QByteArray>{"{\"nomCarte\":\"Arche\"}"} << 0 << 0;
    // The card counts its payload only: a frame short of its last 8 bytes is not complete yet.
    QTest::newRow("8 bytes short") << QList<QByteArray>{config.left(config.size() - 8)} << QList<int>{} << none
                                   << int(config.size() - 8) << 0;
    // 27 of 28 bytes stay pending; a frame is not handed out until its last byte is there.
    QTest::newRow("1 byte short") << QList<QByteArray>{config.left(config.size() - 1)} << QList<int>{} << none
                                  << int(config.size() - 1) << 0;
    // A frame without payload is complete with its header and must not wait for more bytes.
    QTest::newRow("empty payload") << QList<QByteArray>{ack} << QList<int>{5} << QList<QByteArray>{QByteArray()} << 0
                                   << 0;
    // The noise ends in 02 'Q' 'Z', a false start of a header. The search must drop it without
    // losing the 02 that follows, which begins the real frame.
    QTest::newRow("noise before the header")
        << QList<QByteArray>{QByteArray("\x00\xff\x02QZ", 5) + ack} << QList<int>{5} << QList<QByteArray>{QByteArray()}
        << 0 << 5;
    // None of the 7 bytes can begin a header, so they are dropped and not kept for the next read.
    QTest::newRow("noise only, then a frame") << QList<QByteArray>{"garbage", ack} << QList<int>{5}
                                              << QList<QByteArray>{QByteArray()} << 0 << 7;
    // The two x are noise, but the 02 'Q' behind them may be half a header and must be kept. The
    // next read completes it.
    QTest::newRow("header start at the end of a read")
        << QList<QByteArray>{QByteArray("xx\x02Q", 4), ack.mid(2)} << QList<int>{5} << QList<QByteArray>{QByteArray()}
        << 0 << 2;
    // One call may return several frames, and they must keep the order in which they came.
    QTest::newRow("three frames in one read") << QList<QByteArray>{version + ack + config} << QList<int>{9, 5, 3}
                                              << QList<QByteArray>{QByteArray("1.2\0", 4), QByteArray(),
                                                                   "{\"nomCarte\":\"Arche\"}"}
                                              << 0 << 0;
    // The third frame has its header and 2 bytes of payload, so 10 bytes stay pending while the
    // first two are delivered.
    QTest::newRow("two frames and the start of a third")
        << QList<QByteArray>{ack + version + config.left(10)} << QList<int>{5, 9}
        << QList<QByteArray>{QByteArray(), QByteArray("1.2\0", 4)} << 10 << 0;
    // A length this large cannot be a card frame: the header is dropped and the frame after it still counts.
    QTest::newRow("oversize frame, then a good one")
        << QList<QByteArray>{hex("02515a52" "ffff" "03" "00") + "abc" + ack} << QList<int>{5}
        << QList<QByteArray>{QByteArray()} << 0 << 4 + 4 + 3;
    // 32768 and more would read as negative in a signed length: still a length to wait for.
    QTest::newRow("length above 32767") << QList<QByteArray>{hex("02515a52" "0080" "03" "00") + QByteArray(100, 'a')}
                                        << QList<int>{} << none << 108 << 0;
}

void TestUsbComm::reassembly()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<int>, commands);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(int, pending);
    QFETCH(int, skipped);

    // One assembler takes the whole row, because the bytes held between two calls are what is
    // tested.
    serialframe::Assembler assembler;
    QList<serialframe::Frame> frames;
    for (const QByteArray &read : reads)
        frames += assembler.feed(read);
    QList<int> gotCommands;
    QList<QByteArray> gotPayloads;
    for (const serialframe::Frame &f : frames) {
        gotCommands.append(f.command);
        gotPayloads.append(f.payload);
    }
    QCOMPARE(gotCommands, commands);
    QCOMPARE(gotPayloads, payloads);
    QCOMPARE(assembler.pendingBytes(), pending);
    QCOMPARE(assembler.skippedBytes(), skipped);
}

void TestUsbComm::noiseDoesNotGrowTheBuffer()
{
    serialframe::Assembler assembler;
    // A header announcing 65535 bytes followed by a flood: nothing is kept waiting for it.
    QVERIFY(assembler.feed(hex("02515a52" "ffff" "03" "00")).isEmpty());
    // 0x55 cannot begin a header, so the flood is dropped as it comes.
    QVERIFY(assembler.feed(QByteArray(70000, '\x55')).isEmpty());
    QCOMPARE(assembler.oversizeFrames(), 1);
    // At most three bytes may be kept: a fourth would complete the start of a header.
    QVERIFY(assembler.pendingBytes() <= 3);
    QVERIFY(!assembler.collecting());
    // The largest frame that fits is still accepted.
    const QByteArray big = cardFrame(3, QByteArray(64 * 1024 - 8, 'j'));
    const QList<serialframe::Frame> frames = assembler.feed(big);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).payload.size(), 64 * 1024 - 8);
}

// The rows cover the automatic search, the switched-off link and an explicit path. The path is not
// in the candidate list and is returned all the same, which is what lets the tests use a
// pseudo-terminal.
void TestUsbComm::portSelection_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("auto: the card's ids only, in order") << "auto" << QStringList{"/dev/ttyACM0", "/dev/ttyACM2"};
    QTest::newRow("empty counts as auto") << "" << QStringList{"/dev/ttyACM0", "/dev/ttyACM2"};
    QTest::newRow("none") << "none" << QStringList{};
    QTest::newRow("a device path, whatever its ids") << "/dev/pts/7" << QStringList{"/dev/pts/7"};
}

void TestUsbComm::portSelection()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, expected);
    // Path, whether USB ids are known, vendor id, product id. The two near misses share one id
    // each with the card, so a match on a single id would fail the test.
    const QList<SerialPortCandidate> ports = {
        {"/dev/ttyS0", false, 0, 0},           // no USB ids
        {"/dev/ttyACM0", true, 0x0483, 0x5740}, // the card
        {"/dev/ttyACM1", true, 0x0483, 0x5741}, // same maker, other product
        {"/dev/ttyUSB0", true, 0x0403, 0x5740}, // other maker
        {"/dev/ttyACM2", true, 0x0483, 0x5740}, // a second card
    };
    QCOMPARE(usbComm::portsToTry(setting, ports), expected);
}

void TestUsbComm::settingKey_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray("{}") << "auto";
    QTest::newRow("none") << QByteArray("{\"serialCard\":\"none\"}") << "none";
    QTest::newRow("path") << QByteArray("{\"serialCard\":\"/dev/pts/3\"}") << "/dev/pts/3";
    // A value of the wrong type falls back to the automatic search, as a missing key does.
    QTest::newRow("not a string") << QByteArray("{\"serialCard\":3}") << "auto";
}

void TestUsbComm::settingKey()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, expected);
    QCOMPARE(usbComm::serialCardSetting(QJsonDocument::fromJson(settings).object()), expected);
}

// The good case of opening: openLink returns once the probe is accepted, while the version comes
// later through the event loop.
void TestUsbComm::probeAccepted()
{
    SerialRig rig;
    QVERIFY(rig.start());
    // Set before opening, because the link asks for the version as part of it.
    rig.card.setVersion("2.4.1");
    QVERIFY(rig.link.openLink());
    QVERIFY(rig.link.isOpen());
    // The version request itself starts this pause, so DMX frames are held back right after
    // opening.
    QCOMPARE(rig.link.dmxPause(), usbComm::kVersionPause);
    // Probe, then the version request; the answer arrives through readData.
    QTRY_COMPARE(rig.link.version(), QStringLiteral("2.4.1"));
    // The whole list is compared, so an extra or repeated request would fail here.
    QCOMPARE(rig.card.commands(), QList<int>({0, 9}));
}

// Near misses of "qzrAmbrel": the answer must match in full, including length and case. A prefix
// match would accept "qzrAmbrel2".
void TestUsbComm::probeRejected_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("other text") << QByteArray("hello");
    QTest::newRow("one letter off") << QByteArray("qzrAmbreX");
    QTest::newRow("prefix only") << QByteArray("qzrAmb");
    QTest::newRow("longer") << QByteArray("qzrAmbrel2");
    QTest::newRow("other case") << QByteArray("QZRAMBREL");
    QTest::newRow("silent") << QByteArray();
}

void TestUsbComm::probeRejected()
{
    QFETCH(QByteArray, answer);
    SerialRig rig;
    QVERIFY(rig.start());
    rig.card.setProbeAnswer(answer);
    // The 1000 ms are counted on a clock that runs 400 ms per look, so a silent card costs no real second.
    qint64 now = 0;
    // Successive looks give 400, 800, 1200 and 1600, so three looks after the first the elapsed
    // time is 1200 and the limit is passed.
    rig.link.setClock([&now] { return now += 400; });
    QVERIFY(!rig.link.openLink());
    QVERIFY(!rig.link.isOpen());
    QVERIFY(!rig.link.portOpen());
    // One probe for one attempt: a wrong answer is not met with a second try.
    QCOMPARE(rig.card.probeCount(), 1);
    // Nothing more goes to a device that failed the probe.
    QVERIFY(!rig.link.sendDmx(universeWithPattern(1)));
    QVERIFY(!rig.link.requestConfig());
    // The refused sends above must not have reached the terminal either, so the probe stays the
    // single command.
    QCOMPARE(rig.card.commands(), QList<int>({0}));
}

// Covers a path that cannot be opened and the setting that turns the serial card off. Both make
// openLink return false with nothing left open.
void TestUsbComm::missingDeviceStaysClosed()
{
    usbComm link;
    link.setPortSelection(QStringLiteral("/dev/glintrow-no-such-port"));
    QVERIFY(!link.openLink());
    QVERIFY(!link.isOpen());
    link.setPortSelection(QStringLiteral("none"));
    QVERIFY(!link.openLink());
}

void TestUsbComm::asyncSearchOpensTheCard()
{
    SerialRig rig;
    QVERIFY(rig.start());
    // The spies have to exist before the search starts, or an early signal would be missed.
    QSignalSpy opened(&rig.link, &usbComm::linkOpened);
    QSignalSpy finished(&rig.link, &usbComm::searchFinished);
    QSignalSpy versions(&rig.link, &usbComm::versionReceived);
    rig.link.startOpenLink();
    // Nothing waited for the card's answer: it comes through the event loop.
    QVERIFY(rig.link.searching());
    QVERIFY(!rig.link.isOpen());
    QTRY_VERIFY_WITH_TIMEOUT(rig.link.isOpen(), 5000);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(finished.size(), 1);
    // searchFinished carries the result, true when a card was opened.
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QTRY_VERIFY(!rig.link.version().isEmpty());
    QCOMPARE(versions.size(), 1);
    QCOMPARE(versions.at(0).at(0).toString(), rig.link.version());
    // A pseudo-terminal reports no USB serial number: the key comes from the probe answer.
    QCOMPARE(rig.link.cardKey(), usbComm::serialCardKey(QString()));
    rig.link.startOpenLink(); // open already: nothing happens
    QVERIFY(!rig.link.searching());
}

// The terminal has no card behind it, so the probe runs into its timeout. The test measures how
// long the calling thread is held up, both by the call itself and while the probe waits.
void TestUsbComm::silentDeviceNeverBlocks()
{
    // A serial device that never answers the probe (a wrong path, another USB serial device).
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // QVERIFY returns from the function when it fails, so a guard closes the descriptor on those
    // paths too.
    auto closeMaster = qScopeGuard([master] { ::close(master); });
    // The other end of a pseudo-terminal cannot be opened before these two calls have succeeded.
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    // ptsname returns a buffer that a later call may overwrite, so the path is copied at once.
    const QString path = QString::fromLocal8Bit(ptsname(master));

    usbComm link;
    link.setPortSelection(path);
    link.setProbeTimeoutMs(300);
    QSignalSpy finished(&link, &usbComm::searchFinished);
    QElapsedTimer clock;
    clock.start();
    link.startOpenLink();
    const qint64 startCost = clock.elapsed();
    // 100 ms is well below the 300 ms of the probe timeout, so waiting for the answer inside the
    // call would be noticed.
    QVERIFY2(startCost < 100, qPrintable(QString::number(startCost)));

    // The window's timer keeps its pace while the probe waits.
    qint64 last = clock.elapsed(), longestGap = 0;
    QTimer tick;
    // A blocking wait for the probe would stop this 10 ms timer for about 300 ms. The limit of 150
    // checked below lies between the two and leaves room for a busy machine.
    tick.setInterval(10);
    connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    tick.stop();
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!link.isOpen());
    QVERIFY(!link.portOpen());
    QVERIFY2(longestGap < 150, qPrintable(QString::number(longestGap)));
    // The probe did go out to the device.
    char buffer[64];
    // The probe has been waiting in the terminal since the link wrote it; at least one complete
    // header must be there.
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    QVERIFY(n >= serialframe::kHeaderSize);
}

// Which ports exist depends on the machine, so the search must finish but its result is left
// unchecked.
void TestUsbComm::autoSearchListsPortsOffTheGuiThread()
{
    usbComm link;
    link.setPortSelection(QStringLiteral("auto"));
    link.setProbeTimeoutMs(100);
    QSignalSpy finished(&link, &usbComm::searchFinished);
    link.startOpenLink();
    // The list of ports comes back from a worker thread through the event loop, never during the call.
    QVERIFY(link.searching());
    QCOMPARE(finished.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(!link.searching());
}

// The counts are refused sends, not milliseconds: the pause shrinks by one with every call that is
// held back.
void TestUsbComm::dmxPauses_data()
{
    QTest::addColumn<bool>("lineTestFirst");
    QTest::addColumn<int>("dropped");
    QTest::newRow("after opening") << false << 10;
    QTest::newRow("after a line test") << true << 200;
}

// sendDmx returns false while a pause lasts. Exactly the expected number of calls must be refused
// and the next one must go through.
void TestUsbComm::dmxPauses()
{
    QFETCH(bool, lineTestFirst);
    QFETCH(int, dropped);
    SerialRig rig;
    QVERIFY(rig.open());
    int sent = 0;
    if (lineTestFirst) {
        // Use up the pause of the opening, then start the line test's own.
        while (rig.link.dmxPause() > 0)
            QVERIFY(!rig.link.sendDmx(universeWithPattern(0)));
        // With the pause used up this frame is sent, so the 200 refusals that follow come from the
        // line test alone.
        QVERIFY(rig.link.sendDmx(universeWithPattern(0)));
        ++sent;
        QVERIFY(rig.link.lineTest(1, 50, {50, 60}));
        QTRY_COMPARE(rig.card.lastLineTest(), serialframe::lineTestPayload(1, 50, {50, 60}));
    }
    // Checks the counter before the loop uses it up.
    QCOMPARE(rig.link.dmxPause(), dropped);
    for (int i = 0; i < dropped; ++i)
        QVERIFY2(!rig.link.sendDmx(universeWithPattern(i)), qPrintable(QString::number(i)));
    const QByteArray universe = universeWithPattern(99);
    QVERIFY(rig.link.sendDmx(universe));
    ++sent;
    // Counts the frames that reached the card: 1 after opening, 2 in the line test row. A refused
    // frame that was queued and sent later would raise it.
    QTRY_COMPARE(rig.card.dmxFrameCount(), sent);
    // The card reports 513 bytes, a zero ahead of the 512 levels.
    QCOMPARE(rig.card.lastDmxFrame(), QByteArray(1, '\0') + universe);
}

// Positions at which the frame is cut; a negative one counts from the end. The frame is 78 bytes,
// so 3 falls in the fixed start, 5 inside the length, 40 in the JSON, and -1 is 77.
void TestUsbComm::splitConfigurationAnswer_data()
{
    QTest::addColumn<QList<int>>("cuts");
    QTest::newRow("header in two") << QList<int>{3};
    QTest::newRow("after the header") << QList<int>{8};
    QTest::newRow("three pieces") << QList<int>{5, 40};
    QTest::newRow("last byte alone") << QList<int>{-1};
}

// Sends one answer in pieces and expects one configReceived, after the last piece.
void TestUsbComm::splitConfigurationAnswer()
{
    QFETCH(QList<int>, cuts);
    SerialRig rig;
    QVERIFY(rig.open());
    QSignalSpy configs(&rig.link, &usbComm::configReceived);
    QSignalSpy acks(&rig.link, &usbComm::ackWriteConfig);

    const QByteArray json = R"({"nomCarte":"Arche","DMXaddr":33,"modele":21,"lineSizes":[120,120,60]})";
    const QByteArray frame = cardFrame(3, json);
    QList<int> points;
    for (int cut : cuts)
        points.append(cut < 0 ? int(frame.size()) + cut : cut);
    // The end of the frame closes the list. Cuts at 5 and 40 give the points 5, 40 and 78, so the
    // pieces are 5, 35 and 38 bytes long.
    points.append(int(frame.size()));
    int from = 0;
    for (int to : points) {
        // The next piece is sent after the link has taken this one; without that wait the terminal
        // could join them into one read and nothing would be split.
        QVERIFY(rig.card.sendRaw(frame.mid(from, to - from)));
        if (to < frame.size()) {
            // The piece is held, and nothing is announced before the rest arrives.
            QTRY_COMPARE(rig.link.pendingBytes(), to);
            QCOMPARE(configs.size(), 0);
        }
        from = to;
    }
    QTRY_COMPARE(configs.size(), 1);
    QCOMPARE(configs.at(0).at(0).toByteArray(), json);
    QCOMPARE(rig.link.pendingBytes(), 0);
    // A configuration answer is command 3 and must not pass for the acknowledgement, command 5.
    QCOMPARE(acks.size(), 0);
}

// The link asks with command 2 and the card returns the stored JSON byte for byte.
void TestUsbComm::configurationReadRoundTrip()
{
    SerialRig rig;
    const QByteArray json = R"({"nomCarte":"Banc","modele":21})";
    rig.card.setConfig(json);
    QVERIFY(rig.open());
    QSignalSpy configs(&rig.link, &usbComm::configReceived);
    QVERIFY(rig.link.requestConfig());
    QTRY_COMPARE(configs.size(), 1);
    QCOMPARE(configs.at(0).at(0).toByteArray(), json);
}

// An unfinished frame is given up in three ways: at once when it announces too much, by the timer
// after 200 ms of silence, or when new bytes arrive after such a silence. The last row stays below
// the limit and must keep waiting.
void TestUsbComm::partialFrameDropped_data()
{
    QTest::addColumn<int>("announced");   // payload length in the broken frame's header
    QTest::addColumn<bool>("checkTimer"); // the silence timer runs; otherwise the next bytes find the silence
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("60000 announced: more than the card sends") << 60000 << false << 0 << true;
    QTest::newRow("1000 announced, 200 ms silence, timer") << 1000 << true << 200 << true;
    QTest::newRow("1000 announced, 250 ms silence, next answer") << 1000 << false << 250 << true;
    QTest::newRow("1000 announced, 150 ms: still waiting") << 1000 << true << 150 << false;
}

// After a broken frame the next good one must be read normally, unless the silence was too short
// to give the broken one up.
void TestUsbComm::partialFrameDropped()
{
    QFETCH(int, announced);
    QFETCH(bool, checkTimer);
    QFETCH(int, silenceMs);
    QFETCH(bool, dropped);
    SerialRig rig;
    qint64 now = 5000;
    // Time stands still unless the test moves it, so the silence is exact and does not depend on
    // the speed of the machine.
    rig.link.setClock([&now] { return now; });
    QVERIFY(rig.open());
    QSignalSpy configs(&rig.link, &usbComm::configReceived);
    QSignalSpy failed(&rig.link, &usbComm::readFailed);

    // The length goes low byte first: 1000 is 0x03E8, sent as e8 03, and 60000 is sent as 60 ea.
    QByteArray broken = hex("02515a52") + QByteArray(1, char(announced & 0xFF)) + QByteArray(1, char(announced >> 8));
    // Command 3, the zero, and 100 bytes of payload: 108 bytes in total, far short of what is
    // announced.
    broken += hex("0300") + QByteArray(100, 'p');
    QVERIFY(rig.card.sendRaw(broken));
    if (announced > serialframe::kMaxCardPayload) {
        QTRY_COMPARE(failed.size(), 1); // refused at once
    } else {
        // The bytes must have arrived before the clock moves, or they would be stamped with the
        // later time and no silence would be seen.
        QTRY_COMPARE(rig.link.pendingBytes(), int(broken.size()));
        now += silenceMs;
        if (checkTimer)
            rig.link.checkPartialFrame();
        // Without the timer nothing has noticed the silence yet, so the failure is reported when
        // the next bytes come in.
        QCOMPARE(failed.size(), dropped && checkTimer ? 1 : 0);
    }

    const QByteArray json = R"({"nomCarte":"Apres"})";
    QVERIFY(rig.card.sendRaw(cardFrame(3, json)));
    if (!dropped) {
        // Within the silence the bytes still belong to the broken frame.
        QTRY_COMPARE(rig.link.pendingBytes(), int(broken.size() + 8 + json.size()));
        QCOMPARE(configs.size(), 0);
        // 108 + 28 = 136 bytes are held, fewer than the 1008 the broken frame needs, so there is
        // no answer to check.
        return;
    }
    QTRY_COMPARE(configs.size(), 1);
    QCOMPARE(configs.at(0).at(0).toByteArray(), json);
    // One failure per broken frame, whichever way it was dropped.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(rig.link.pendingBytes(), 0);
}

void TestUsbComm::acknowledgementOnly_data()
{
    QTest::addColumn<int>("request"); // 4 configuration write, 6 list write, 5 an unasked acknowledgement
    QTest::newRow("configuration write") << 4;
    QTest::newRow("list write") << 6;
    QTest::newRow("acknowledgement alone") << 5;
}

// Every row must lead to one acknowledgement signal and leave the configuration and version
// signals and values alone.
void TestUsbComm::acknowledgementOnly()
{
    QFETCH(int, request);
    SerialRig rig;
    QVERIFY(rig.open());
    const QString versionBefore = rig.link.version();
    QSignalSpy configs(&rig.link, &usbComm::configReceived);
    QSignalSpy acks(&rig.link, &usbComm::ackWriteConfig);
    const QByteArray data = R"({"nomCarte":"Neuf","modele":21})";
    if (request == 4)
        QVERIFY(rig.link.writeConfig(data));
    else if (request == 6)
        QVERIFY(rig.link.writeList(QByteArray("\x14\0\0\0", 4) + QByteArray(20, '\x01')));
    else
        QVERIFY(rig.card.sendRaw(cardFrame(5, QByteArray())));
    QTRY_COMPARE(acks.size(), 1);
    QCOMPARE(configs.size(), 0);
    // An acknowledgement has no payload; read as a version answer it would empty this text.
    QCOMPARE(rig.link.version(), versionBefore);
    if (request == 4)
        QCOMPARE(rig.card.config(), data);
    if (request == 6)
        QCOMPARE(rig.card.lastList().size(), 24);
}

// The card keeps its commands in order of arrival: 0 and 9 come from opening, 7 and 9 from the two
// requests here.
void TestUsbComm::requestsReachTheCard()
{
    SerialRig rig;
    QVERIFY(rig.open());
    QVERIFY(rig.link.requestUpdate());
    QVERIFY(rig.link.requestVersion());
    QCOMPARE(rig.link.dmxPause(), usbComm::kVersionPause);
    QTRY_COMPARE(rig.card.commands(), QList<int>({0, 9, 7, 9}));
    QCOMPARE(rig.card.updateCount(), 1);
}

// The serial card's history key: a UID's form in the prototype manufacturer range, stable for one USB serial
// number, different for two, and the same for every card that reports none.
void TestUsbComm::serialCardKey()
{
    const quint64 a = usbComm::serialCardKey(QStringLiteral("206A3590594D"));
    // The upper 32 bits hold the fixed part of the key and the lower 32 a checksum of the serial
    // number.
    QCOMPARE(a >> 32, quint64(0x7FF0));
    // Spaces around the number are removed first, so they do not give the same card a second key.
    QCOMPARE(a, usbComm::serialCardKey(QStringLiteral(" 206A3590594D ")));
    QVERIFY(a != usbComm::serialCardKey(QStringLiteral("206A3590594E")));
    // CRC-32 of "qzrAmbrel", the probe answer.
    QCOMPARE(usbComm::serialCardKey(QString()), usbComm::serialCardKey(QStringLiteral("qzrAmbrel")));
    // 0xCBF43926 is the well-known CRC-32 check value for "123456789", which ties the key to that
    // exact variant.
    QCOMPARE(usbComm::serialCardKey(QStringLiteral("123456789")), (quint64(0x7FF0) << 32) | 0xCBF43926u);
}

void TestUsbComm::writeErrorClosesLink()
{
    SerialRig rig;
    QVERIFY(rig.open());
    // Clears the pause left by opening, so the next frame is sent instead of held back.
    rig.link.setDmxPause(0);
    QVERIFY(rig.link.sendDmx(universeWithPattern(3)));
    QTRY_COMPARE(rig.card.dmxFrameCount(), 1);

    // The card goes away: the next DMX frames cannot be written and the link closes itself, once.
    QSignalSpy closedSignal(&rig.link, &usbComm::linkClosed);
    rig.card.stop();
    bool closed = false;
    // A write can still succeed just after the other end has gone, so the error may take a few
    // frames to show. Ten attempts bound the wait.
    for (int i = 0; i < 10 && !closed; ++i) {
        rig.link.sendDmx(universeWithPattern(4));
        closed = !rig.link.isOpen();
    }
    QVERIFY(closed);
    // The later failed sends must not announce the closing again.
    QCOMPARE(closedSignal.size(), 1);
    QVERIFY(!rig.link.portOpen());
    QVERIFY(!rig.link.sendDmx(universeWithPattern(5)));

    // A card on a new terminal is found by the next open.
    CardSimSerial again;
    QVERIFY(again.start());
    // The new terminal has its own path, so the selection is changed before the link is opened
    // again.
    rig.link.setPortSelection(again.devicePath());
    QVERIFY(rig.link.openLink());
    QVERIFY(rig.link.isOpen());
}

// Drives the link through the hooks of DmxOutput: its retry step opens the link, and its ticks
// feed it.
void TestUsbComm::outputTickOpensAndFeedsTheLink()
{
    ScopedGlintrowSleep noWaits([](int) {});
    SerialRig rig;
    QVERIFY(rig.start());
    DmxOutput out(nullptr);
    DmxOutputHooks hooks;
    // The hooks hold a reference to the rig, which is declared before the output and so outlives
    // it.
    hooks.serialLinkOpen = [&rig] { return rig.link.isOpen(); };
    hooks.serialSendDmx = [&rig](const QByteArray &u) { rig.link.sendDmx(u); };
    hooks.openSerialLink = [&rig] { rig.link.openLink(); };
    out.setHooks(hooks);

    unsigned char universe[512];
    for (int i = 0; i < 512; ++i)
        universe[i] = quint8(255 - i % 256);
    // No widget: the retry step opens the serial link on tick 5.
    for (int tick = 1; tick <= DmxOutput::kInitialRetryCountdown; ++tick)
        out.tick(universe, false);
    QVERIFY(rig.link.isOpen());
    // The version request holds the next 10 frames back; the 11th reaches the card.
    for (int tick = 0; tick < usbComm::kVersionPause; ++tick) {
        const DmxTickResult r = out.tick(universe, false);
        // The icon shows the open link even though the frames of these ticks are held back.
        QCOMPARE(r.icon, DmxStatusIcon::SerialUsb);
    }
    QCOMPARE(rig.card.dmxFrameCount(), 0);
    out.tick(universe, false);
    QTRY_COMPARE(rig.card.dmxFrameCount(), 1);
    QCOMPARE(rig.card.lastDmxFrame(), QByteArray(1, '\0') + QByteArray(reinterpret_cast<char *>(universe), 512));
}

// Runs the same exchanges against the simulator as a separate process, and checks what it stored
// on disk.
void TestUsbComm::againstTheCardsimProgram()
{
    const QString program = QStringLiteral(GLINTROW_BIN_DIR "/glintrow-cardsim");
    if (!QFile::exists(program))
        QSKIP("glintrow-cardsim is not built");
    // Declared before the process, so it is removed after the process object is gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray config = R"({"modele":21,"nomCarte":"Banc"})";
    QFile configFile(dir.filePath("card.json"));
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    configFile.write(config);
    // Closing flushes the JSON to disk before the program starts and reads it.
    configFile.close();

    // Its destructor ends the program if a failed check leaves the function early.
    QProcess sim;
    sim.setProgram(program);
    sim.setArguments({"--serial", "--serial-config", configFile.fileName(), "--serial-version", "3.1", "--store",
                      dir.path(), "--dump-dmx", dir.filePath("dmx.bin")});
    sim.start();
    QVERIFY2(sim.waitForStarted(10000), qPrintable(sim.errorString()));
    QByteArray banner;
    const QRegularExpression pathLine(QStringLiteral("serial card on (\\S+)\n"));
    // Output may arrive in pieces, so it is collected and searched again until the path line is
    // complete: 100 waits of 100 ms, about 10 seconds.
    for (int i = 0; i < 100 && !pathLine.match(QString::fromUtf8(banner)).hasMatch(); ++i) {
        sim.waitForReadyRead(100);
        banner += sim.readAllStandardOutput();
    }
    const QRegularExpressionMatch m = pathLine.match(QString::fromUtf8(banner));
    // On failure the collected output is the message, which shows what the program printed
    // instead.
    QVERIFY2(m.hasMatch(), banner.constData());

    usbComm link;
    link.setPortSelection(m.captured(1));
    QVERIFY(link.openLink());
    QTRY_COMPARE(link.version(), QStringLiteral("3.1"));

    QSignalSpy configs(&link, &usbComm::configReceived);
    QSignalSpy acks(&link, &usbComm::ackWriteConfig);
    QVERIFY(link.requestConfig());
    QTRY_COMPARE(configs.size(), 1);
    QCOMPARE(configs.at(0).at(0).toByteArray(), config);

    const QByteArray changed = R"({"modele":21,"nomCarte":"Banc 2"})";
    QVERIFY(link.writeConfig(changed));
    // The stored configuration is read after the acknowledgement, since before it the program may
    // not have written anything.
    QTRY_COMPARE(acks.size(), 1);
    QFile stored(dir.filePath("serial_config.json"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), changed);

    // Without this the pause from the version request would hold the frame back and no dump would
    // appear.
    link.setDmxPause(0);
    const QByteArray universe = universeWithPattern(42);
    QVERIFY(link.sendDmx(universe));
    QTRY_VERIFY(QFile::exists(dir.filePath("dmx.bin")));
    QFile dump(dir.filePath("dmx.bin"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    QCOMPARE(dump.readAll(), QByteArray(1, '\0') + universe);

    link.closeLink();
    sim.terminate();
    // The program is asked to end first and killed after 5 seconds. The final wait collects it in
    // either case.
    if (!sim.waitForFinished(5000))
        sim.kill();
    sim.waitForFinished(5000);
}

// The timers, signals and process handling used here need an event loop but no display.
QTEST_GUILESS_MAIN(TestUsbComm)
#include "tst_usbcomm.moc"
