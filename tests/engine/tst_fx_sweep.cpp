// Long runs of every effect number: each effect keeps random channels for stretches of frames (so that its
// objects are born, travel, wrap and die), with clock jumps, in every mode and on awkward line sizes. Nothing may
// be written outside the layout (guard bytes here; the sanitizer build checks every access).
#include "enginetestutil.h"

#include <QtTest>
#include <random>

class TestFxSweep : public QObject
{
    Q_OBJECT

private slots:
    void longRuns_data();
    void longRuns();
};

namespace {

constexpr uint8_t guard = 0x5C;

void armGuards()
{
    const int used = engineConfig.totalLeds;
    std::fill(pixelBuffer + 3 * used, pixelBuffer + 3 * kMaxLeds, guard);
    std::fill(sparkleLevels + used, sparkleLevels + kMaxLeds, guard);
}

int firstDamagedByte()
{
    const int used = engineConfig.totalLeds;
    for (int i = 3 * used; i < 3 * kMaxLeds; ++i)
        if (pixelBuffer[i] != guard)
            return i;
    for (int i = used; i < kMaxLeds; ++i)
        if (sparkleLevels[i] != guard)
            return 3 * kMaxLeds + i;
    return -1;
}

} // namespace

void TestFxSweep::longRuns_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("leds");
    QTest::addColumn<int>("firstEffect");
    QTest::addColumn<int>("frames");   // per effect and mode
    QTest::newRow("1 x 1") << 1 << 1 << 0 << 300;
    QTest::newRow("1 x 2") << 1 << 2 << 0 << 300;
    QTest::newRow("3 x 7") << 3 << 7 << 0 << 300;
    QTest::newRow("1 x 300") << 1 << 300 << 0 << 300;
    QTest::newRow("70 x 7") << 70 << 7 << 0 << 300;
    QTest::newRow("70 x 571 (40000 LEDs)") << 70 << 571 << 30 << 8;
}

void TestFxSweep::longRuns()
{
    QFETCH(int, lines);
    QFETCH(int, leds);
    QFETCH(int, firstEffect);
    QFETCH(int, frames);
    std::mt19937 random(static_cast<unsigned>(lines * 7919 + leds));
    for (uint8_t mode : {kModeMaster, kModeSlave, kModePro}) {
        engineReset(leds, lines);
        armGuards();
        uint32_t clock = 0;
        for (int effect = firstEffect; effect < 256; ++effect) {
            for (int f = 0; f < frames; ++f) {
                if (f % 50 == 0) {
                    // new random parameters for the next stretch; extremes are likely
                    for (int c = 1; c < 16; ++c) {
                        const uint32_t r = random();
                        dmxIn[c] = static_cast<uint8_t>(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : (r >> 2) & 0xFF);
                    }
                    dmxIn[7] = static_cast<uint8_t>(random() % 255);   // never validates a special function
                    for (int i = 0; i < kSlaveLines * 8; ++i)
                        slaveChannels[i] = static_cast<uint8_t>(random());
                }
                dmxIn[0] = static_cast<uint8_t>(effect);
                for (int l = 0; l < kSlaveLines; ++l)
                    slaveChannels[8 * l] = static_cast<uint8_t>(effect);
                clock += f % 97 == 96 ? 60000 + random() % 10000 : random() % 40;
                frame(clock, mode);
                expandPixelGroups();
            }
            const int damaged = firstDamagedByte();
            if (damaged >= 0)
                QFAIL(qPrintable(QString("effect %1 mode %2 wrote outside the layout at %3").arg(effect).arg(mode).arg(damaged)));
        }
    }
}

QTEST_APPLESS_MAIN(TestFxSweep)
#include "tst_fx_sweep.moc"
