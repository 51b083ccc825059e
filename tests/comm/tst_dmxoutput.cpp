// DMX output: the open sequence, the output tick, the retry countdown, fall-back paths and status icons.
#include "dmxoutput.h"
#include "fakeport.h"
#include "qtrdm.h"
#include "waits.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// The complete port log of one successful openDmxWidget(). Tests compare it as a whole list, so a
// swapped, missing or extra call fails just as a wrong argument does.
const QStringList kOpenSequence = {"deviceCount", "open 0", "reset", "divisor 12", "data 8 2 0", "flow 0 0 0",
                                   "clrRts", "purge 2", "purge 1", "timeouts 100 50"};

// The member order matters: out's initializer uses both port and rdm, so they have to be declared
// before it, and out is destroyed first, while rdm still exists.
struct Rig
{
    // Owned by out through the unique_ptr built below. This raw pointer is only for scripting and
    // inspecting the fake, and must not be deleted or used once out is gone.
    FakePort *port = new FakePort;
    qtRdm rdm;
    DmxOutput out{std::unique_ptr<FtdiPort>(port), &rdm};
    unsigned char universe[512] = {};
};
} // namespace

class TestDmxOutput : public QObject
{
    Q_OBJECT
private slots:
    void openSequence();
    void openFailures_data();
    void openFailures();
    void frameCarriesUniverse();
    void retryCountdown();
    void writeFailureForgetsHandleAndReopens();
    void cardPageSendsNothing();
    void lineLostBehindCardPage_data();
    void lineLostBehindCardPage();
    void serialLinkPath();
};

void TestDmxOutput::openSequence()
{
    Rig rig;
    QSignalSpy icons(&rig.out, &DmxOutput::statusIconChanged);
    QVERIFY(rig.out.openDmxWidget());
    QCOMPARE(rig.port->calls, kOpenSequence);
    QVERIFY(rig.out.widgetOpen());
    // The fake serves as its own handle, so comparing with rig.port shows that the output and the
    // RDM side hold the same open device.
    QCOMPARE(rig.out.handle(), rig.port);
    QCOMPARE(rig.rdm.handle(), rig.port);
    QCOMPARE(icons.size(), 1);
    QCOMPARE(icons.at(0).at(0).toString(), QStringLiteral(":/images/img/DMXout.png"));

    // Opening again closes the held handle first.
    rig.port->clearLog();
    // With the log cleared, the first three entries belong to this second open: devices are
    // counted while the old handle is still held, and only then is it closed.
    QVERIFY(rig.out.openDmxWidget());
    QCOMPARE(rig.port->calls.mid(0, 3), QStringList({"deviceCount", "close", "open 0"}));
}

// A device missing at the count gives NoDmx, while one that is counted but cannot be opened or
// reset leaves the icon Unset. Only the reset row ends in "close", because only there has open
// already handed out a handle.
void TestDmxOutput::openFailures_data()
{
    QTest::addColumn<QString>("failOp");
    QTest::addColumn<unsigned>("devices");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("count fails") << "deviceCount" << 1u << int(DmxStatusIcon::NoDmx) << QStringList{"deviceCount"};
    QTest::newRow("no device") << QString() << 0u << int(DmxStatusIcon::NoDmx) << QStringList{"deviceCount"};
    QTest::newRow("open fails") << "open" << 1u << int(DmxStatusIcon::Unset)
                                << QStringList{"deviceCount", "open 0"};
    QTest::newRow("reset fails") << "reset" << 1u << int(DmxStatusIcon::Unset)
                                 << QStringList{"deviceCount", "open 0", "reset", "close"};
}

void TestDmxOutput::openFailures()
{
    QFETCH(QString, failOp);
    QFETCH(unsigned, devices);
    QFETCH(int, icon);
    QFETCH(QStringList, calls);
    Rig rig;
    rig.port->devices = devices;
    // The "no device" row injects no failure: its empty failOp is skipped and the device count of
    // 0 alone stops the open.
    if (!failOp.isEmpty())
        rig.port->failures.insert(failOp, FtIoError);
    QVERIFY(!rig.out.openDmxWidget());
    QVERIFY(!rig.out.widgetOpen());
    QCOMPARE(rig.out.handle(), nullptr);
    QCOMPARE(rig.rdm.handle(), nullptr);
    QCOMPARE(int(rig.out.icon()), icon);
    QCOMPARE(rig.port->calls, calls);
}

void TestDmxOutput::frameCarriesUniverse()
{
    Rig rig;
    QList<QByteArray> datagrams;
    // The hooks are filled by position: scan step, network frame, serial link present, serial
    // frame, serial open attempt. An empty entry leaves that hook unset.
    rig.out.setHooks({{}, [&](const QByteArray &f) { datagrams << f; }, {}, {}, {}});
    QVERIFY(rig.out.openDmxWidget());
    rig.port->clearLog();
    // Address 100 is index 99 in the universe but byte 100 in the frame, since byte 0 is the start
    // code. So universe[99] = 10 must turn up as frame byte 100, and universe[114] = 25 as byte
    // 115.
    for (int c = 0; c < 16; ++c)
        rig.universe[99 + c] = quint8(10 + c); // address 100
    const DmxTickResult r = rig.out.tick(rig.universe, false);
    QVERIFY(r.frameWritten);
    QCOMPARE(rig.port->calls, QStringList({"breakOn", "breakOff", "write 513"}));
    // value(0) gives an empty array when nothing was written, so the size check below fails
    // cleanly instead of reading past the list.
    const QByteArray frame = rig.port->written.value(0);
    QCOMPARE(frame.size(), 513);
    QCOMPARE(frame.at(0), '\0');
    QCOMPARE(frame.mid(100, 16), QByteArray(reinterpret_cast<const char *>(rig.universe + 99), 16));
    QCOMPARE(frame.mid(1, 99), QByteArray(99, '\0'));
    QCOMPARE(datagrams, QList<QByteArray>({frame}));
    QCOMPARE(rig.out.openRetryCountdown(), DmxOutput::kInitialRetryCountdown); // no retry while open
}

// With no device, the first attempt falls on tick 5 and the later ones 20 ticks apart. Tick 45 is
// itself an attempt, so the second half of the test starts with a full countdown ahead.
void TestDmxOutput::retryCountdown()
{
    Rig rig;
    rig.port->devices = 0;
    QSignalSpy interval(&rig.out, &DmxOutput::intervalChangeRequested);
    int serialAttempts = 0;
    rig.out.setHooks({{}, {}, [] { return false; }, {}, [&] { ++serialAttempts; }});
    QList<int> attemptTicks;
    for (int tick = 1; tick <= 45; ++tick) {
        const DmxTickResult r = rig.out.tick(rig.universe, false);
        QVERIFY(!r.frameWritten);
        if (r.openAttempted)
            attemptTicks << tick;
        // The icon stays Unset until the first attempt has failed, then keeps NoDmx through the
        // ticks between attempts.
        QCOMPARE(r.icon, tick < 5 ? DmxStatusIcon::Unset : DmxStatusIcon::NoDmx);
    }
    QCOMPARE(attemptTicks, QList<int>({5, 25, 45}));
    QCOMPARE(rig.port->calls.count(QStringLiteral("deviceCount")), 6); // two runs per attempt
    QCOMPARE(serialAttempts, 3);
    QVERIFY(interval.isEmpty());

    // The widget appears: the next attempt opens it and asks for the 50 ms interval.
    rig.port->devices = 1;
    DmxTickResult r;
    int ticks = 0;
    // The cap of 25 lies above the expected 20, so a late attempt shows up in the tick count and a
    // missing one cannot hang the test.
    while (!r.openAttempted && ticks < 25) {
        r = rig.out.tick(rig.universe, false);
        ++ticks;
    }
    QCOMPARE(ticks, 20);
    QVERIFY(r.switchTo50Ms);
    QCOMPARE(interval.size(), 1);
    QCOMPARE(interval.at(0).at(0).toInt(), 50);
    QCOMPARE(rig.out.icon(), DmxStatusIcon::DmxOut);
    // Still 3: an attempt that opens the widget does not go on to try the serial link.
    QCOMPARE(serialAttempts, 3);
    QVERIFY(rig.out.tick(rig.universe, false).frameWritten);
}

void TestDmxOutput::writeFailureForgetsHandleAndReopens()
{
    Rig rig;
    QVERIFY(rig.out.openDmxWidget());
    QVERIFY(rig.out.tick(rig.universe, false).frameWritten);

    rig.port->failures.insert(QStringLiteral("write"), FtIoError); // unplugged
    rig.port->devices = 0;
    DmxTickResult r = rig.out.tick(rig.universe, false);
    QVERIFY(r.writeFailed);
    QCOMPARE(r.icon, DmxStatusIcon::NoDmx);
    QVERIFY(!rig.out.widgetOpen());
    QCOMPARE(rig.out.handle(), nullptr);
    // The status of the failed write outlives the handle, so the cause can still be read after the
    // line has been given up.
    QCOMPARE(rig.out.lastStatus(), int(FtIoError));

    // Plugged back: within 20 ticks the widget is open again and frames flow.
    rig.port->failures.clear();
    rig.port->devices = 1;
    int ticks = 0;
    do {
        r = rig.out.tick(rig.universe, false);
        ++ticks;
    } while (!rig.out.widgetOpen() && ticks < 40);
    QVERIFY(ticks <= 20);
    QCOMPARE(r.icon, DmxStatusIcon::DmxOut);
    // The log is never cleared in this test, but a first open makes no "close" call (see
    // kOpenSequence), so this one can only come from the failure or the reopening.
    QVERIFY(rig.port->calls.contains(QStringLiteral("close"))); // the stale handle was closed first
    QVERIFY(rig.out.tick(rig.universe, false).frameWritten);
}

void TestDmxOutput::cardPageSendsNothing()
{
    Rig rig;
    int scanSteps = 0, datagrams = 0, serialFrames = 0;
    rig.out.setHooks({[&] { ++scanSteps; }, [&](const QByteArray &) { ++datagrams; }, [] { return false; },
                      [&](const QByteArray &) { ++serialFrames; }, {}});
    rig.port->devices = 0;
    bool attempted = false;
    // tick() stands on the left of the || so that it runs in each pass. The other way round, the
    // first attempt would short-circuit the remaining ticks and the scan step count would fall
    // short.
    for (int i = 0; i < 5; ++i)
        attempted = rig.out.tick(rig.universe, true).openAttempted || attempted;
    QVERIFY(attempted); // open attempts go on behind the card page
    QCOMPARE(scanSteps, 5);
    rig.port->devices = 1;
    QVERIFY(rig.out.openDmxWidget());
    rig.port->clearLog();
    // Three ticks make no port call at all, so the periodic purge check used in
    // lineLostBehindCardPage() is not due this early.
    for (int i = 0; i < 3; ++i)
        QVERIFY(rig.out.tick(rig.universe, true).cardPage);
    QVERIFY(rig.port->calls.isEmpty());
    QCOMPARE(datagrams, 0);
    QCOMPARE(serialFrames, 0);
    QCOMPARE(scanSteps, 8);
}

// The test picks its branch by this text. Only the two RDM texts are compared, and any other value
// runs the periodic check.
void TestDmxOutput::lineLostBehindCardPage_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("an RDM request fails to go out") << "rdm write";
    QTest::newRow("an RDM reply cannot be read") << "rdm read";
    QTest::newRow("no request: the periodic check") << "purge";
}

void TestDmxOutput::lineLostBehindCardPage()
{
    QFETCH(QString, how);
    ScopedGlintrowSleep noWaits([](int) {});
    Rig rig;
    QSignalSpy icons(&rig.out, &DmxOutput::statusIconChanged);
    QVERIFY(rig.out.openDmxWidget());
    QCOMPARE(rig.rdm.handle(), rig.port);
    for (int i = 0; i < 3; ++i)
        QVERIFY(!rig.out.tick(rig.universe, true).writeFailed);

    // The interface goes away while the card page shows: no frame is written there.
    rig.port->devices = 0;
    if (how == QLatin1String("rdm write")) {
        rig.port->failures.insert(QStringLiteral("write"), FtIoError);
        // No tick runs between this request and the checks below, so the output has to learn of
        // the loss from the RDM side at once. The caller just gets address 0.
        QCOMPARE(rig.rdm.GetDmxStartAddress(0x7A7000000010ULL), 0);
    } else if (how == QLatin1String("rdm read")) {
        rig.port->failures.insert(QStringLiteral("read"), FtIoError);
        QCOMPARE(rig.rdm.GetDmxStartAddress(0x7A7000000010ULL), 0);
    } else {
        rig.port->failures.insert(QStringLiteral("purge"), FtIoError);
        int failedAt = 0;
        // The loop stops at the first tick that reports the failure. The three ticks above may
        // already count towards the check, so the constant is an upper limit, not the exact tick.
        for (int t = 1; t <= DmxOutput::kCardPageLineCheckTicks && failedAt == 0; ++t)
            if (rig.out.tick(rig.universe, true).writeFailed)
                failedAt = t;
        QVERIFY2(failedAt > 0, "the card page never noticed the line");
    }
    // Counted like a failed frame write: icon, flag and handle, in the output and in the RDM transport.
    QVERIFY(!rig.out.widgetOpen());
    QCOMPARE(rig.out.handle(), nullptr);
    QCOMPARE(rig.rdm.handle(), nullptr);
    QVERIFY(rig.rdm.lineDown());
    QCOMPARE(rig.out.icon(), DmxStatusIcon::NoDmx);
    QCOMPARE(icons.last().at(0).toString(), dmxStatusIconPath(DmxStatusIcon::NoDmx));

    // Plugged back: reopened on the usual schedule with the card page still showing.
    rig.port->failures.clear();
    rig.port->devices = 1;
    int ticks = 0;
    while (!rig.out.widgetOpen() && ticks < 60) {
        rig.out.tick(rig.universe, true);
        ++ticks;
    }
    QVERIFY2(ticks <= DmxOutput::kRetryCountdown, qPrintable(QString::number(ticks)));
    QCOMPARE(rig.out.icon(), DmxStatusIcon::DmxOut);
    QCOMPARE(rig.rdm.handle(), rig.port);
    rig.port->rx = QByteArray(1, '\0'); // a break and no answer: the line works, the card is silent
    // The returned address does not matter here. A card that stays silent must not be taken for a
    // lost line, so the request has to clear lineDown().
    rig.rdm.GetDmxStartAddress(0x7A7000000010ULL);
    QVERIFY(!rig.rdm.lineDown());
}

void TestDmxOutput::serialLinkPath()
{
    Rig rig;
    rig.port->devices = 0;
    QList<QByteArray> serial;
    rig.out.setHooks({{}, {}, [] { return true; }, [&](const QByteArray &u) { serial << u; }, {}});
    rig.universe[0] = 0x7F;
    QList<int> attemptTicks;
    for (int tick = 1; tick <= 30; ++tick) {
        const DmxTickResult r = rig.out.tick(rig.universe, false);
        QVERIFY(r.serialSent);
        QVERIFY(!r.frameWritten);
        if (r.openAttempted)
            attemptTicks << tick;
        // While the serial link is up, the failed attempts on ticks 5 and 25 do not turn the icon
        // to NoDmx.
        QCOMPARE(r.icon, DmxStatusIcon::SerialUsb);
    }
    // The serial card is one more card: the line is still looked for on its schedule.
    QCOMPARE(attemptTicks, QList<int>({5, 25}));
    QCOMPARE(serial.size(), 30);
    // The serial card gets the bare 512 slots without a start code, so address 1 is byte 0 here
    // but byte 1 in a DMX frame.
    QCOMPARE(serial.first().size(), 512);
    QCOMPARE(quint8(serial.first().at(0)), quint8(0x7F));

    // The widget appears: it opens at the next attempt, and both the line and the serial card get every frame.
    rig.port->devices = 1;
    // After the attempts on ticks 5 and 25 the next is due on tick 45, which is why the loop has
    // to run that far.
    for (int tick = 31; tick <= 45; ++tick)
        rig.out.tick(rig.universe, false);
    QVERIFY(rig.out.widgetOpen());
    QCOMPARE(rig.out.icon(), DmxStatusIcon::DmxOut);
    serial.clear();
    const DmxTickResult both = rig.out.tick(rig.universe, false);
    QVERIFY(both.frameWritten);
    QVERIFY(both.serialSent);
    QCOMPARE(serial.size(), 1);
    QCOMPARE(rig.port->written.last().mid(1), serial.first());
}

QTEST_GUILESS_MAIN(TestDmxOutput)
#include "tst_dmxoutput.moc"
