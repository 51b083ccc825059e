// Effects 100 to 255: meters and rockets, wands, stop and go, stop and reverse, back and forth, flames, the
// colour-programming preview, the LED count test and the numbers that draw nothing.
#include "enginetestutil.h"

#include <QSet>
#include <QtTest>
#include <cmath>
#include <vector>

namespace {

Rgb scaled(int r, int g, int b, int level) { return Rgb{r * level / 128, g * level / 128, b * level / 128}; }

} // namespace

class TestFx100To255 : public QObject
{
    Q_OBJECT

private slots:
    void init() { engineReset(100, 1); }

    void manualMeter_data();
    void manualMeter();
    void autoMeterChasesItsTarget_data();
    void autoMeterChasesItsTarget();

    void standingRocketSparksDie_data();
    void standingRocketSparksDie();
    void travellingRocketClimbs();

    void stopGoRamp_data();
    void stopGoRamp();
    void stopReverseTurnsInPlace();

    void backForthEndToEnd();
    void backForthSwing_data();
    void backForthSwing();

    void flames_data();
    void flames();
    void flameFlicker_data();
    void flameFlicker();

    void magicWandSparksFollowTheWand_data();
    void magicWandSparksFollowTheWand();
    void magicWandTrailFades();
    void staticWand_data();
    void staticWand();

    void colourPreviewStoresAfterHolding_data();
    void colourPreviewStoresAfterHolding();
    void ledCountTest_data();
    void ledCountTest();

    void numbersThatDrawNothing_data();
    void numbersThatDrawNothing();
};

void TestFx100To255::manualMeter_data()
{
    QTest::addColumn<QVector<int>>("channels");
    QTest::addColumn<Segments>("expected");
    const Rgb c1 = scaled(0, 127, 0, 255), c2 = scaled(128, 104, 0, 255), c3 = scaled(128, 0, 0, 255);
    QTest::newRow("level 128 from the start: 50 + 1")
        << QVector<int>{101, 0, 0, 0, 0, 128} << Segments{{0, 49, c1}, {50, 50, c2}};
    QTest::newRow("starts at the size pixel")
        << QVector<int>{101, 0, 0, 0, 64, 128} << Segments{{25, 74, c1}, {75, 75, c2}};
    QTest::newRow("full level shows the three colours")
        << QVector<int>{101, 0, 0, 0, 0, 255} << Segments{{0, 49, c1}, {50, 74, c2}, {75, 99, c3}};
    QTest::newRow("reversed from the line end")
        << QVector<int>{101, 0, 0, 200, 0, 128} << Segments{{50, 99, c1}, {49, 49, c2}};
    QTest::newRow("clipped at the line end") << QVector<int>{101, 0, 0, 0, 200, 255} << Segments{{78, 99, c1}};
    QTest::newRow("colour set 3 at half dimmer")
        << QVector<int>{101, 192, 50, 0, 0, 64}
        << Segments{{0, 25, scaled(128, 30, 90, 127)}};
}

void TestFx100To255::manualMeter()
{
    QFETCH(QVector<int>, channels);
    QFETCH(Segments, expected);
    setChannels({});
    std::copy(channels.begin(), channels.end(), dmxIn);
    dmxIn[6] = 84;   // a green background must not show: the meter has none
    dmxIn[7] = 200;
    frame(0);
    frame(5);
    const QString mismatch = lineMismatch(0, expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestFx100To255::autoMeterChasesItsTarget_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("leds");
    QTest::newRow("from the start") << 0 << 100;
    QTest::newRow("from the end") << 200 << 100;
    QTest::newRow("long line, byte level") << 0 << 400;
}

void TestFx100To255::autoMeterChasesItsTarget()
{
    QFETCH(int, speed);
    QFETCH(int, leds);
    engineReset(leds, 1);
    engineRandomSeed(3);
    setChannels({100, 64, 0, speed, 0, 0, 84, 200});
    const Rgb zone[3] = {scaled(0, 32, 128, 255), scaled(0, 105, 64, 255), scaled(128, 0, 0, 255)};
    int previous = 0;
    int highest = 0;
    for (int f = 0; f < 400; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        const int lit = litCount(0);
        // the level moves by at most 2 pixels a frame and lights one unbroken run from its end of the line
        QVERIFY2(std::abs(lit - previous) <= 2, qPrintable(QString("frame %1: %2 -> %3").arg(f).arg(previous).arg(lit)));
        for (int k = 0; k < lit; ++k) {
            const int i = speed >= 128 ? leds - 1 - k : k;
            const Rgb expected = zone[k < leds / 2 ? 0 : k < leds / 2 + leds / 4 ? 1 : 2];
            QVERIFY2(pixel(0, i) == expected, qPrintable(QString("frame %1 pixel %2").arg(f).arg(i)));
        }
        QVERIFY(lit <= 255);
        highest = std::max(highest, lit);
        previous = lit;
    }
    QVERIFY2(highest >= leds / 4, qPrintable(QString::number(highest)));
}

void TestFx100To255::standingRocketSparksDie_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("start");   // the pixel a spark's head starts from
    // 200 LEDs, size 19 pixels
    QTest::newRow("toward the end, block at the start") << 10 << 0 << 19;
    QTest::newRow("toward the start, block at the end") << 255 - 10 << 255 << 199 - 19 - 1;
}

void TestFx100To255::standingRocketSparksDie()
{
    // sparks leave the block every ~14 frames, die after half the line and up to 12 more pixels, then fade out
    // over 14 frames at about half a pixel a frame
    QFETCH(int, speed);
    QFETCH(int, spacing);
    QFETCH(int, start);
    const bool backward = speed >= 128;
    engineReset(200, 1);
    engineRandomSeed(9);
    setChannels({103, 0, 0, speed, 25, spacing, 0, 0});
    int farthest = start;
    int sparks = 0;
    for (int f = 0; f < 3000; ++f) {
        frame(static_cast<uint32_t>(f));
        for (int i = 0; i < 200; ++i)
            if (pixel(0, i) != Rgb{})
                farthest = backward ? std::min(farthest, i) : std::max(farthest, i);
        sparks += particles[lineStates[0].firstParticle].kind != 0;
    }
    const int travelled = backward ? start - farthest : farthest - start;
    QVERIFY2(travelled >= 100 && travelled <= 125, qPrintable(QString::number(farthest)));
    QVERIFY(sparks > 0);
}

void TestFx100To255::travellingRocketClimbs()
{
    // channel 4 = 31: the rocket climbs one pixel a frame; block of 10 pixels ending 5 or 6 pixels above it
    // (its sparks, 1.5 pixels a frame at the normal clock, stay ahead of it)
    setChannels({104, 0, 0, 31, 26, 0, 0, 0});
    for (int f = 0; f < 110; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        const int reference = f < 100 ? f : f - 100;   // back to the line start at the line end
        if (reference < 10 || reference > 85)
            continue;
        int lowest = -1;
        for (int i = 0; i < 100 && lowest < 0; ++i)
            if (pixel(0, i) != Rgb{})
                lowest = i;
        QVERIFY2(lowest == reference - 4 || lowest == reference - 3,
                 qPrintable(QString("frame %1: lowest %2").arg(f).arg(lowest)));
    }
}

void TestFx100To255::stopGoRamp_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("framesPerStep");
    QTest::addColumn<int>("lowest");
    QTest::newRow("130 channel 4 = 0: every frame") << 130 << 0 << 1 << 2;
    QTest::newRow("130 channel 4 = 127: every 16 frames") << 130 << 127 << 16 << 2;
    QTest::newRow("135 channel 4 = 40: every 6 frames") << 135 << 40 << 6 << 2;
    QTest::newRow("140 turns below 6") << 140 << 0 << 1 << 5;
}

void TestFx100To255::stopGoRamp()
{
    QFETCH(int, effect);
    QFETCH(int, speed);
    QFETCH(int, framesPerStep);
    QFETCH(int, lowest);
    setChannels({effect, 0, 0, speed, 30, 30, 0, 0});
    const Particle &train = particles[lineStates[0].firstParticle];
    frame(0);
    QCOMPARE(int(train.speed), 5);
    int previous = 5;
    int sinceStep = 0;
    int rising = 1;
    int turns = 0;
    uint8_t dir = train.dir;
    for (int f = 1; f < 300 * framesPerStep; ++f) {
        frame(static_cast<uint32_t>(f));
        const int now = train.speed;
        ++sinceStep;
        if (now == previous)
            continue;
        QCOMPARE(sinceStep, framesPerStep);
        sinceStep = 0;
        QCOMPARE(now - previous, rising ? 1 : -1);
        if (now == 127)
            rising = 0;
        if (now == lowest) {
            rising = 1;
            ++turns;
            // stop and reverse turns the train round at the bottom of the ramp; stop and go keeps its way
            QCOMPARE(train.dir != dir, effect >= 140);
            dir = train.dir;
        }
        QVERIFY(now >= lowest && now <= 127);
        previous = now;
    }
    QVERIFY(turns >= 1);
}

void TestFx100To255::stopReverseTurnsInPlace()
{
    // at the turn the body changes direction where it stands: the lit pixels do not jump
    setChannels({140, 0, 0, 0, 40, 60, 0, 0});
    std::vector<Rgb> before(100);
    uint8_t dir = 0;
    int turns = 0;
    for (int f = 0; f < 800; ++f) {
        frame(static_cast<uint32_t>(f));
        const uint8_t now = particles[lineStates[0].firstParticle].dir;
        if (f > 0 && now != dir) {
            ++turns;
            int moved = 0;
            for (int i = 0; i < 100; ++i)
                moved += (pixel(0, i) == Rgb{}) != (before[i] == Rgb{});
            QVERIFY2(moved <= 4, qPrintable(QString("frame %1: %2 pixels changed").arg(f).arg(moved)));
        }
        dir = now;
        for (int i = 0; i < 100; ++i)
            before[i] = pixel(0, i);
    }
    QVERIFY(turns >= 2);
}

void TestFx100To255::backForthEndToEnd()
{
    // 128 LEDs, speed 63 at 2 units per frame: one pixel a frame; size 0 (a one-pixel body), spacing 0: the
    // body runs from pixel 0 to beyond the last pixel and back
    engineReset(128, 1);
    setChannels({150, 0, 0, 63, 0, 0, 0, 0});
    int previous = -1;
    int direction = 0;
    int turns = 0;
    bool sawStart = false, sawEnd = false;
    for (int f = 0; f < 700; ++f) {
        frame(static_cast<uint32_t>(2 * f));
        int at = -1;
        for (int i = 0; i < 128; ++i)
            if (pixel(0, i) != Rgb{}) {
                QCOMPARE(at, -1);   // one pixel only
                at = i;
            }
        if (at < 0) {
            QVERIFY2(previous >= 126, qPrintable(QString("frame %1 dark after %2").arg(f).arg(previous)));
            continue;   // beyond the line end
        }
        sawStart = sawStart || at == 0;
        sawEnd = sawEnd || at == 127;
        if (previous >= 0 && at != previous) {
            const int d = at > previous ? 1 : -1;
            QVERIFY(std::abs(at - previous) <= 2);
            if (direction != 0 && d != direction)
                ++turns;
            direction = d;
        }
        previous = at;
    }
    QVERIFY(sawStart && sawEnd);
    QVERIFY2(turns >= 4, qPrintable(QString::number(turns)));
}

void TestFx100To255::backForthSwing_data()
{
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("low");    // range of the lit pixels over a whole swing
    QTest::addColumn<int>("high");
    QTest::newRow("spacing 0: from end to end") << 0 << 0 << 99;
    // s truncated toward zero never quite reaches +64 (2 pixels); its floor reaches -2 pixels
    QTest::newRow("spacing 255: a small swing at the centre") << 255 << 48 << 51;
}

void TestFx100To255::backForthSwing()
{
    QFETCH(int, spacing);
    QFETCH(int, low);
    QFETCH(int, high);
    setChannels({150, 0, 0, 255 - 40, 0, spacing, 0, 0});
    frame(0);
    // entering the swing puts the body at the centre
    QVERIFY(pixel(0, 50) != Rgb{});
    int lowest = 99, highest = 0;
    for (int f = 1; f < 200; ++f) {
        frame(static_cast<uint32_t>(f));
        for (int i = 0; i < 100; ++i)
            if (pixel(0, i) != Rgb{}) {
                lowest = std::min(lowest, i);
                highest = std::max(highest, i);
            }
    }
    QCOMPARE(lowest, low);
    QCOMPARE(highest, high);
}

void TestFx100To255::flames_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("speed");
    QTest::addColumn<Rgb>("base");     // colour at the flame's foot
    QTest::addColumn<Rgb>("beyond");   // colour far beyond the flame
    const Rgb green = wheel(84, 200);
    QTest::newRow("170 over black") << 170 << 0 << green << Rgb{};
    QTest::newRow("170 from the end") << 170 << 255 << green << Rgb{};
    QTest::newRow("173 on the background") << 173 << 0 << wheel(28, 255) << green;
}

void TestFx100To255::flames()
{
    // spacing 64 (25 pixels), size 0: the height stays between 25 and 26 pixels; the tip is the colour
    QFETCH(int, effect);
    QFETCH(int, speed);
    QFETCH(Rgb, base);
    QFETCH(Rgb, beyond);
    const bool mirrored = speed >= 128;
    // dimmer 101 (opacity 252): above 100 the dimmer flicker of 173 leaves the colours alone
    setChannels({effect, 0, 101, speed, 0, 64, 84, 200});
    auto at = [mirrored](int i) { return pixel(0, mirrored ? 99 - i : i); };
    auto near = [](const Rgb &a, const Rgb &b) {
        // the 7-bit gradient ends one step short of its far colour: 1/26 of the difference
        return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
    };
    for (int f = 0; f < 300; ++f) {
        frame(static_cast<uint32_t>(f));
        const int height = lineStates[0].fxPos3;
        QVERIFY(height == 25 || height == 26);
        QVERIFY2(near(at(height), Rgb{254, 0, 0}), qPrintable(describe(at(height))));
        QVERIFY2(near(at(0), base), qPrintable(describe(at(0))));
        if (particles[lineStates[0].firstParticle].kind == 0) {
            for (int i = height + height / 4 + 1; i < 100; ++i)
                QCOMPARE(at(i), beyond);
        }
    }
}

void TestFx100To255::flameFlicker_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<bool>("tipFlickers");
    QTest::addColumn<bool>("footFlickers");
    QTest::newRow("170 steady") << 170 << false << false;
    QTest::newRow("171 both colours") << 171 << true << true;
    QTest::newRow("172 background dimmer") << 172 << false << true;
    QTest::newRow("173 dimmer: the foot colour is dimmed too") << 173 << true << true;
    QTest::newRow("174 both") << 174 << true << true;
}

void TestFx100To255::flameFlicker()
{
    QFETCH(int, effect);
    QFETCH(bool, tipFlickers);
    QFETCH(bool, footFlickers);
    // the brightness of the flame's tip and foot over 300 frames: steady colours do not move at all
    setChannels({effect, 0, 0, 0, 0, 64, 84, 200});
    int tipLow = 1000, tipHigh = 0, footLow = 1000, footHigh = 0;
    for (int f = 0; f < 300; ++f) {
        frame(static_cast<uint32_t>(f));
        const Rgb tip = pixel(0, lineStates[0].fxPos3);
        const Rgb foot = pixel(0, 0);
        tipLow = std::min(tipLow, tip.r + tip.g + tip.b);
        tipHigh = std::max(tipHigh, tip.r + tip.g + tip.b);
        footLow = std::min(footLow, foot.r + foot.g + foot.b);
        footHigh = std::max(footHigh, foot.r + foot.g + foot.b);
    }
    QCOMPARE(tipHigh - tipLow > 8, tipFlickers);
    QCOMPARE(footHigh - footLow > 8, footFlickers);
}

void TestFx100To255::magicWandSparksFollowTheWand_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("speed");
    QTest::newRow("110 forward") << 110 << 20;
    QTest::newRow("111 forward") << 111 << 60;
    QTest::newRow("115 backward") << 115 << 255 - 20;
}

void TestFx100To255::magicWandSparksFollowTheWand()
{
    // A pixel that lights up can only be the one under the wand, which runs at speedTable[speed] per time unit.
    QFETCH(int, effect);
    QFETCH(int, speed);
    const bool backward = speed >= 128;
    const int step = speedTable[backward ? 255 - speed : speed] * 10;
    setChannels({effect, 0, 0, speed, 0, 255, 0, 0});
    std::vector<Rgb> before(100);
    int wandPos = backward ? 16383 : 0;
    int sparks = 0;
    for (int f = 0; f < 300; ++f) {
        frame(static_cast<uint32_t>(10 * f));
        const int wandPixel = wandPos * 100 / 16384;
        for (int i = 0; i < 100; ++i) {
            const Rgb now = pixel(0, i);
            if (before[i] == Rgb{} && now != Rgb{}) {
                QVERIFY2(i == wandPixel, qPrintable(QString("frame %1: pixel %2 lit, wand at %3").arg(f).arg(i).arg(wandPixel)));
                ++sparks;
            }
            before[i] = now;
        }
        // the wand moves after the frame is drawn, by the time elapsed since the previous frame
        if (f > 0)
            wandPos = ((wandPos + (backward ? -step : step)) % 16384 + 16384) % 16384;
    }
    QVERIFY2(sparks > 100, qPrintable(QString::number(sparks)));
}

void TestFx100To255::magicWandTrailFades()
{
    // Standing wand (speed 0): its sparks fade over 32 frames, from the full colour at opacity down.
    engineRandomSeed(11);
    setChannels({110, 0, 0, 0, 0, 255, 0, 0});
    QVector<int> reds;
    for (int f = 0; f < 200; ++f) {
        frame(static_cast<uint32_t>(10 * f));
        for (int i = 1; i < 100; ++i)
            QCOMPARE(pixel(0, i), Rgb{});
        reds << pixel(0, 0).r;
    }
    const int full = 255 * 255 / 256;
    QVERIFY(reds.contains(full));
    // from every new spark the trail falls as life / 32 until it is gone
    for (int f = 1; f < reds.size(); ++f) {
        if (reds[f] == full && reds[f - 1] != full) {
            for (int k = 1; k < 32 && f + k < reds.size(); ++k)
                QCOMPARE(reds[f + k], full * (32 - k) / 32);
        }
    }
}

void TestFx100To255::staticWand_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<Rgb>("point");
    QTest::newRow("peak 16: the colour") << 0 << Rgb{254, 0, 0};
    QTest::newRow("peak 80: white flash") << 64 << Rgb{254, 254, 254};
}

void TestFx100To255::staticWand()
{
    QFETCH(int, speed);
    QFETCH(Rgb, point);
    setChannels({123, 0, 0, speed, 128, 0, 0, 0});
    for (int f = 0; f < 20; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        const QString mismatch = lineMismatch(0, {{50, 50, point}});
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

void TestFx100To255::colourPreviewStoresAfterHolding_data()
{
    QTest::addColumn<int>("colour");
    QTest::addColumn<Rgb>("stored253");
    QTest::addColumn<Rgb>("stored254");
    const Rgb shown{10 * 255 / 256, 20 * 255 / 256, 30 * 255 / 256};
    QTest::newRow("253") << 253 << shown << Rgb{255, 128, 24};
    QTest::newRow("254") << 254 << Rgb{255, 255, 255} << shown;
    QTest::newRow("other colour stores nothing") << 12 << Rgb{255, 255, 255} << Rgb{255, 128, 24};
}

void TestFx100To255::colourPreviewStoresAfterHolding()
{
    QFETCH(int, colour);
    QFETCH(Rgb, stored253);
    QFETCH(Rgb, stored254);
    engineReset(20, 2);
    const Rgb shown{10 * 255 / 256, 20 * 255 / 256, 30 * 255 / 256};
    setChannels({247, colour, 0, 10, 20, 30, 0, 0});   // channel 8 = 0 starts the count
    frame(0);
    QVERIFY(lineIs(0, shown) && lineIs(1, shown));
    setChannels({247, colour, 0, 10, 20, 30, 0, 127});
    QString pattern;
    for (int f = 1; f <= 110; ++f) {
        frame(static_cast<uint32_t>(f));
        QVERIFY(lineIs(0, shown) || lineIs(0, Rgb{}));
        QCOMPARE(pixel(1, 0), pixel(0, 0));
        pattern += lineIs(0, Rgb{}) ? '.' : 'X';
        if (f == 78) {
            QCOMPARE(wheel(253, 255), (Rgb{254, 254, 254}));
            QCOMPARE(wheel(254, 255), (Rgb{254, 127, 23}));
        }
    }
    // dark from the store (counter 80) to 94: the store is confirmed, then the preview shows again
    QCOMPARE(pattern, QString(78, 'X') + QString(15, '.') + QString(17, 'X'));
    const uint8_t *c253 = engineConfig.col253;
    const uint8_t *c254 = engineConfig.col254;
    QCOMPARE((Rgb{c253[0], c253[1], c253[2]}), stored253);
    QCOMPARE((Rgb{c254[0], c254[1], c254[2]}), stored254);
}

void TestFx100To255::ledCountTest_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<Segments>("expected");   // on the line of channel 8 only
    const Rgb fg{254, 0, 0};
    const Rgb grey{100, 100, 100};
    QTest::newRow("300 on line 2") << 2 << 44 << 1 << Segments{{0, 298, fg}, {299, 299, grey}};
    QTest::newRow("first LED") << 0 << 1 << 0 << Segments{{0, 0, grey}};
    QTest::newRow("beyond the line end") << 1 << 0 << 2 << Segments{{0, 299, fg}};
    QTest::newRow("zero draws nothing") << 0 << 0 << 0 << Segments{};
    QTest::newRow("no such line") << 9 << 10 << 0 << Segments{};
}

void TestFx100To255::ledCountTest()
{
    QFETCH(int, line);
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(Segments, expected);
    engineReset(300, 3);
    for (uint8_t mode : {kModeMaster, kModeSlave}) {
        setChannels({254, 0, 0, low, high, 0, 84, line});
        for (int l = 0; l < 3; ++l)
            std::copy(dmxIn, dmxIn + 8, slaveChannels + 8 * l);
        frame(0, mode);
        for (int l = 0; l < 3; ++l) {
            const QString mismatch = lineMismatch(l, l == line ? expected : Segments{});
            QVERIFY2(mismatch.isEmpty(), qPrintable(QString("line %1: %2").arg(l).arg(mismatch)));
        }
    }
}

void TestFx100To255::numbersThatDrawNothing_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("102") << 102 << 102;
    QTest::newRow("105-109") << 105 << 109;
    QTest::newRow("160-169") << 160 << 169;
    QTest::newRow("175-179") << 175 << 179;
    QTest::newRow("180-246") << 180 << 246;
    QTest::newRow("248-253 not validated") << 248 << 253;
    QTest::newRow("255") << 255 << 255;
}

void TestFx100To255::numbersThatDrawNothing()
{
    QFETCH(int, first);
    QFETCH(int, last);
    for (int effect = first; effect <= last; ++effect) {
        engineReset(100, 1);
        // every parameter set so that any drawing would show, background included
        setChannels({effect, 0, 0, 60, 128, 128, 84, 200});
        for (int f = 0; f < 30; ++f) {
            frame(static_cast<uint32_t>(5 * f));
            QVERIFY2(lineIs(0, Rgb{}), qPrintable(QString("effect %1 frame %2").arg(effect).arg(f)));
        }
    }
}

QTEST_APPLESS_MAIN(TestFx100To255)
#include "tst_fx_100_255.moc"
