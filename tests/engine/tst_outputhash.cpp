// The engine's exact output, frozen: every effect number in every mode on several layouts, over thousands of
// frames with changing channels (plain colours, the rainbow foreground, dense sizes and spacings, the line
// stage, sparkles, fading and pixel grouping), hashed frame after frame. The cards' engine is the reference:
// a faster kernel must leave every pixel of every frame as it was.
//
// The expected hashes are one per group of ten effect numbers (each group starts from a fresh engine, so a
// change shows up in the groups it touches). After a deliberate change of the output, print the new table with
//   GLINTROW_PRINT_HASHES=1 test_engine_outputhash
// and paste it below.
#include "enginetestutil.h"

#include <QtTest>

#include <cstring>
#include <random>

namespace {

constexpr int kGroups = 26;   // effects 0-9, 10-19, ..., 250-255

struct Layout {
    const char *name;
    int lines;
    int leds;     // per line; 0: 30 lines of 572 and 40 of 571 (40000 LEDs)
    int frames;   // per effect number
};

const Layout kLayouts[] = {
    {"1 x 2", 1, 2, 40},
    {"3 x 7", 3, 7, 40},
    {"8 x 32", 8, 32, 40},
    {"2 x 3000", 2, 3000, 16},
    {"40000 LEDs", 70, 0, 8},
};

const struct {
    const char *name;
    uint8_t mode;
} kModes[] = {{"master", kModeMaster}, {"slave", kModeSlave}, {"pro", kModePro}};

// Expected hashes: [layout * 3 + mode][group].
const uint64_t kExpected[5 * 3][kGroups] = {
#include "outputhashes.inc"
};

void setLayout(const Layout &layout)
{
    if (layout.leds > 0) {
        engineReset(layout.leds, layout.lines);
        return;
    }
    engineReset(571, 70);
    for (int l = 0; l < 70; ++l)
        engineConfig.ledsPerLine[l] = static_cast<uint16_t>(l < 30 ? 572 : 571);
    engineConfig.totalLeds = 40000;
    sequenceurInit(0, 0);
}

// 64-bit word hash of the LEDs in use, folded into h.
uint64_t hashPixels(uint64_t h)
{
    const size_t bytes = 3 * static_cast<size_t>(engineConfig.totalLeds);
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, pixelBuffer + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; i < bytes; ++i) {
        h = (h ^ pixelBuffer[i]) * 0x100000001B3ull;
    }
    return (h ^ bytes) * 0xBF58476D1CE4E5B9ull;
}

// Channels for the next stretch of frames of `effect`. Kinds: 0 anything (extremes likely, the line stage
// on), 1 rainbow foreground, 2 dense (small sizes and gaps, so many bodies), 3 a plain colour at full opacity.
void newStretch(std::mt19937 &random, int kind)
{
    auto any = [&random] {
        const uint32_t r = random();
        return static_cast<uint8_t>(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : (r >> 2) & 0xFF);
    };
    for (int c = 1; c < 16; ++c)
        dmxIn[c] = any();
    dmxIn[7] = static_cast<uint8_t>(random() % 255);   // the effects' background dimmer, not a validation
    if (kind != 0)
        dmxIn[8] = 0;   // no line modulation: every line runs the stretch's channels
    switch (kind) {
    case 1:
        dmxIn[1] = 255;
        dmxIn[2] = static_cast<uint8_t>(random() % 3 == 0 ? random() % 200 : 0);
        break;
    case 2:
        dmxIn[1] = static_cast<uint8_t>(random() % 2 ? 255 : random() % 256);
        dmxIn[2] = 0;
        dmxIn[4] = static_cast<uint8_t>(random() % 16);
        dmxIn[5] = static_cast<uint8_t>(random() % 16);
        break;
    case 3:
        dmxIn[1] = static_cast<uint8_t>(random() % 253);
        dmxIn[2] = 0;
        break;
    default:
        break;
    }
    for (int i = 0; i < kSlaveLines * 8; ++i)
        slaveChannels[i] = kind == 0 ? static_cast<uint8_t>(random()) : dmxIn[i % 8];
}

// One frame of a validated special function that changes how the following effect is drawn (sparkles, pixel
// grouping, fading, dimmer mix, line grouping), or of a reset.
void specialFrame(std::mt19937 &random, uint8_t mode)
{
    const uint8_t specials[] = {248, 244, 250, 246, 245, 255};
    const uint8_t fx = specials[random() % 6];
    const uint8_t value = static_cast<uint8_t>(fx == 248 ? 255 : fx == 245 ? 1 + random() % 4 : random() % 8);
    const uint8_t saved[16] = {dmxIn[0], dmxIn[1], dmxIn[2],  dmxIn[3],  dmxIn[4],  dmxIn[5],  dmxIn[6],  dmxIn[7],
                               dmxIn[8], dmxIn[9], dmxIn[10], dmxIn[11], dmxIn[12], dmxIn[13], dmxIn[14], dmxIn[15]};
    dmxIn[0] = fx;
    dmxIn[1] = value;
    dmxIn[7] = 255;
    for (int l = 0; l < kSlaveLines; ++l) {
        slaveChannels[8 * l] = fx;
        slaveChannels[8 * l + 1] = value;
        slaveChannels[8 * l + 7] = 255;
    }
    engineClock += 3;
    engineMode = mode;
    sequenceurFrame();
    expandPixelGroups();
    std::copy(saved, saved + 16, dmxIn);
}

uint64_t groupHash(const Layout &layout, int layoutIndex, uint8_t mode, int group)
{
    setLayout(layout);
    engineRandomSeed(static_cast<uint32_t>(1 + group));
    std::mt19937 random(static_cast<unsigned>(layoutIndex * 100003 + mode * 1009 + group));
    uint64_t h = 0xCBF29CE484222325ull;
    const int stretch = std::max(2, std::min(25, layout.frames / 2));
    for (int effect = 10 * group; effect < std::min(10 * group + 10, 256); ++effect) {
        for (int f = 0; f < layout.frames; ++f) {
            if (f % stretch == 0) {
                const int kind = static_cast<int>((effect + f / stretch) % 4);
                newStretch(random, kind);
                if (kind == 0 && random() % 3 == 0) {
                    specialFrame(random, mode);
                    h = hashPixels(h);
                }
            }
            dmxIn[0] = static_cast<uint8_t>(effect);
            for (int l = 0; l < kSlaveLines; ++l)
                slaveChannels[8 * l] = static_cast<uint8_t>(effect);
            engineClock += f % 97 == 96 ? 60000 + random() % 10000 : random() % 40;
            engineMode = mode;
            sequenceurFrame();
            expandPixelGroups();
            h = hashPixels(h);
        }
    }
    return h;
}

} // namespace

class TestOutputHash : public QObject
{
    Q_OBJECT

private slots:
    void everyEffectEveryMode_data();
    void everyEffectEveryMode();
};

void TestOutputHash::everyEffectEveryMode_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("mode");
    for (int l = 0; l < 5; ++l)
        for (int m = 0; m < 3; ++m)
            QTest::newRow(qPrintable(QString("%1 %2").arg(kLayouts[l].name, kModes[m].name))) << l << m;
}

void TestOutputHash::everyEffectEveryMode()
{
    QFETCH(int, layout);
    QFETCH(int, mode);
    const bool print = qEnvironmentVariableIsSet("GLINTROW_PRINT_HASHES");
    QStringList wrong;
    QString row = QString("{ // %1 %2").arg(kLayouts[layout].name, kModes[mode].name);
    for (int g = 0; g < kGroups; ++g) {
        const uint64_t h = groupHash(kLayouts[layout], layout, kModes[mode].mode, g);
        if (h != kExpected[3 * layout + mode][g])
            wrong << QString("%1-%2").arg(10 * g).arg(std::min(10 * g + 9, 255));
        row += QString(g % 4 == 0 ? "\n    " : " ") + QString("0x%1ull,").arg(h, 16, 16, QChar('0'));
    }
    if (print)
        std::printf("%s\n},\n", qPrintable(row));
    QVERIFY2(wrong.isEmpty(), qPrintable("the output of effects " + wrong.join(", ") + " changed"));
}

QTEST_APPLESS_MAIN(TestOutputHash)
#include "tst_outputhash.moc"
