// Every effect number with random parameters, in every mode and on awkward layouts: the engine must never
// touch memory outside the layout (checked here with guard bytes, and by the sanitizer build).
#include "enginetestutil.h"

#include <QtTest>
#include <random>

// Feeds the engine random channels on layouts from one LED to 70 lines of 571, filling the unused
// tail of the pixel and sparkle buffers with a known byte and checking later that it is unchanged.
// One test walks through the effect numbers in order for each mode, so a failure names the effect;
// the other mixes effects, modes and restarts in a single run. The picture itself is not checked.
class TestSweep : public QObject
{
    Q_OBJECT

private slots:
    void everyEffect_data();
    void everyEffect();
    void randomChannels_data();
    void randomChannels();
};

namespace {

constexpr uint8_t guard = 0xA7;

// Call it after engineReset: totalLeds decides where the guarded part begins.
void armGuards()
{
    const int used = engineConfig.totalLeds;
    std::fill(pixelBuffer + 3 * used, pixelBuffer + 3 * kMaxLeds, guard);
    std::fill(sparkleLevels + used, sparkleLevels + kMaxLeds, guard);
}

bool guardsIntact()
{
    const int used = engineConfig.totalLeds;
    for (int i = 3 * used; i < 3 * kMaxLeds; ++i)
        if (pixelBuffer[i] != guard)
            return false;
    for (int i = used; i < kMaxLeds; ++i)
        if (sparkleLevels[i] != guard)
            return false;
    return true;
}

// The largest layout runs only 3 frames per effect to keep the run short; randomChannels
// multiplies the count by 100.
void addLayouts()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("leds");
    QTest::addColumn<int>("frames");
    QTest::newRow("1 x 1") << 1 << 1 << 60;
    QTest::newRow("1 x 2") << 1 << 2 << 60;
    QTest::newRow("3 x 300") << 3 << 300 << 60;
    QTest::newRow("5 x 7") << 5 << 7 << 60;
    QTest::newRow("70 x 571") << 70 << 571 << 3;
}

} // namespace

void TestSweep::everyEffect_data() { addLayouts(); }

void TestSweep::everyEffect()
{
    QFETCH(int, lines);
    QFETCH(int, leds);
    QFETCH(int, frames);
    // The seed depends only on the layout, 3300 for 3 x 300, so a failing row repeats with the
    // same values.
    std::mt19937 random(static_cast<unsigned>(lines * 1000 + leds));
    for (uint8_t mode : {kModeMaster, kModeSlave, kModePro}) {
        engineReset(leds, lines);
        armGuards();
        uint32_t clock = 0;
        for (int effect = 0; effect < 256; ++effect) {
            for (int f = 0; f < frames; ++f) {
                for (int c = 0; c < 16; ++c)
                    dmxIn[c] = static_cast<uint8_t>(random());
                // Must follow the random fill, which also writes channel 0.
                dmxIn[0] = static_cast<uint8_t>(effect);
                if (f % 7 == 0)
                    dmxIn[7] = 255;   // validates the special functions now and then
                // Each slave line has 8 channels, the first being its effect number.
                for (int i = 0; i < kSlaveLines * 8; ++i)
                    slaveChannels[i] = i % 8 == 0 ? static_cast<uint8_t>(effect) : static_cast<uint8_t>(random());
                clock += random() % 40;
                frame(clock, mode);
                expandPixelGroups();
            }
            if (!guardsIntact())
                QFAIL(qPrintable(QString("effect %1 mode %2 wrote outside the layout").arg(effect).arg(mode)));
        }
    }
}

void TestSweep::randomChannels_data() { addLayouts(); }

void TestSweep::randomChannels()
{
    // every channel random every frame, including the effect number and mode switches
    QFETCH(int, lines);
    QFETCH(int, leds);
    QFETCH(int, frames);
    std::mt19937 random(99);
    engineReset(leds, lines);
    armGuards();
    uint32_t clock = 0;
    for (int f = 0; f < frames * 100; ++f) {
        for (int c = 0; c < 16; ++c)
            dmxIn[c] = static_cast<uint8_t>(random());
        // About one frame in four picks an effect from 240 to 255, which a plain random byte would
        // seldom reach.
        if (random() % 4 == 0)
            dmxIn[0] = static_cast<uint8_t>(240 + random() % 16);
        for (uint8_t &v : slaveChannels)
            v = static_cast<uint8_t>(random());
        clock += random() % 100;
        const uint8_t modes[] = {kModeMaster, kModeSlave, kModePro};
        // The mode changes every 50 frames: master for 0 to 49, slave to 99, pro to 149, then
        // master again.
        frame(clock, modes[(f / 50) % 3]);
        expandPixelGroups();
        // Restarts with the same layout in mid-run. The guards are armed only once, so the restart
        // must leave them alone too.
        if (f % 64 == 0 && random() % 2)
            sequenceurInit(leds, lines);
    }
    QVERIFY(guardsIntact());
}

QTEST_APPLESS_MAIN(TestSweep)
#include "tst_sweep.moc"
