// Effects 30 to 99: stars, crossing trains, bubbles, blobs, static patterns, the flag, curtains, rain and highway.
#include "enginetestutil.h"

#include <QtTest>
#include <vector>

namespace {

const Rgb red{254, 0, 0};        // colour 0 at full dimmer blended over black at opacity 255
const Rgb trainRed{253, 0, 0};   // the same through a record of weight 255: opacity 255 * 255 / 256

} // namespace

class TestFx30To99 : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        engineReset(100, 1);
        engineRandomSeed(5);
    }

    void effect30KeepsOneStar();
    void starPopulationRamp_data();
    void starPopulationRamp();
    void starLifeAndFade_data();
    void starLifeAndFade();

    void crossingTrains_data();
    void crossingTrains();

    void bubbleGrowsAroundItsCentre_data();
    void bubbleGrowsAroundItsCentre();
    void blobLife_data();
    void blobLife();

    void staticPatternsAndCurtains_data();
    void staticPatternsAndCurtains();
    void flag_data();
    void flag();

    void rainAccelerates();
    void highwayKeepsSpeedAndSpacing();
    void highwayStandingTraffic();
};

void TestFx30To99::effect30KeepsOneStar()
{
    setChannels({30, 0, 0, 60, 0, 0, 0, 0});
    int litFrames = 0;
    for (int f = 0; f < 1500; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        const int lit = litCount(0);
        QVERIFY2(lit <= 1, qPrintable(QString("frame %1: %2 stars").arg(f).arg(lit)));
        litFrames += lit;
    }
    // one star of 60 frames at a time, replaced soon after it dies
    QVERIFY2(litFrames > 1000, qPrintable(QString::number(litFrames)));
}

void TestFx30To99::starPopulationRamp_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("speed");
    QTest::newRow("31") << 31 << 40;
    QTest::newRow("33") << 33 << 100;
    QTest::newRow("39 short life") << 39 << 0;
}

void TestFx30To99::starPopulationRamp()
{
    // channel 5 = 128 on 100 LEDs: 26 stars at most; while the ramp runs, at most 26 * k / L
    QFETCH(int, effect);
    QFETCH(int, speed);
    const int life = speed + (effect == 31 ? 32 : 64);
    const int target = 100 * 128 / 256 / 2 + 1;
    setChannels({effect, 0, 0, speed, 128, 0, 0, 0});
    int most = 0;
    for (int f = 0; f < 3 * life; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        const int lit = litCount(0);
        const int ramp = target * (f + 1) / life;
        QVERIFY2(lit <= std::min(ramp, target), qPrintable(QString("frame %1: %2 stars").arg(f).arg(lit)));
        most = std::max(most, lit);
    }
    QVERIFY2(most >= target * 2 / 3, qPrintable(QString::number(most)));
}

void TestFx30To99::starLifeAndFade_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QVector<int>>("reds");   // red of one star, frame after frame
    QVector<int> steady(40, 254);
    QTest::newRow("30: life of channel 4, full colour") << 30 << 40 << steady;
    QVector<int> fading(8, 254);
    for (int v = 32; v >= 1; --v)
        fading << (255 * (v * 255 / 32) >> 8);
    QTest::newRow("31: fades over its last 32 frames") << 31 << 8 << fading;
}

void TestFx30To99::starLifeAndFade()
{
    QFETCH(int, effect);
    QFETCH(int, speed);
    QFETCH(QVector<int>, reds);
    // a sky of 4 stars on 100 pixels: a star's pixel shows exactly its life story, then goes dark
    setChannels({effect, 0, 0, speed, 6, 0, 0, 0});
    std::vector<QVector<int>> history(100);
    int checked = 0;
    for (int f = 0; f < 400; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        for (int i = 0; i < 100; ++i) {
            const int r = pixel(0, i).r;
            if (r != 0) {
                history[i] << r;
                continue;
            }
            if (!history[i].isEmpty() && f > 0) {
                // a story that started before frame 0 cannot exist: every story is complete
                const QVector<int> &story = history[i];
                QVERIFY2(story.size() % reds.size() == 0, qPrintable(QString("pixel %1 lit %2 frames").arg(i).arg(story.size())));
                for (int k = 0; k < story.size(); ++k)
                    QCOMPARE(story[k], reds[k % reds.size()]);
                ++checked;
            }
            history[i].clear();
        }
    }
    QVERIFY2(checked > 10, qPrintable(QString::number(checked)));
}

void TestFx30To99::crossingTrains_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("flipAt");   // frame at which channel 4 crosses 128 (no effect on the directions)
    QTest::newRow("forward first") << 63 << -1;
    QTest::newRow("reversed first") << 255 - 63 << -1;
    QTest::newRow("channel 4 flips midway") << 63 << 20;
}

void TestFx30To99::crossingTrains()
{
    // 128 LEDs, speed 63 (64 units per time unit), 2 units per frame: one pixel per frame. Bodies of 9 + 1 pixels,
    // one copy per line length.
    QFETCH(int, speed);
    QFETCH(int, flipAt);
    engineReset(128, 1);
    setChannels({40, 0, 0, speed, 18, 237, 0, 0});
    for (int f = 0; f <= 45; ++f) {
        if (f == flipAt)
            dmxIn[3] = static_cast<uint8_t>(255 - dmxIn[3]);
        frame(static_cast<uint32_t>(2 * f));
        if (f < 12)
            continue;
        // a train moves after it is drawn: at frame f one head is f - 1 pixels from the start, the other as far
        // from the end, whichever way channel 4 points now
        const int forward = f - 1;
        const int backward = 127 - (f - 1);
        for (int head : {forward, backward}) {
            const int step = head == forward ? -1 : 1;   // toward the tail
            QVERIFY2(pixel(0, head) != Rgb{}, qPrintable(QString("frame %1 head %2").arg(f).arg(head)));
            for (int k = 1; k <= 9; ++k)
                QCOMPARE(pixel(0, head + k * step), trainRed);
            QCOMPARE(pixel(0, head - step), Rgb{});   // nothing ahead of the head
        }
        QCOMPARE(litCount(0), 2 * 10);
    }
}

void TestFx30To99::bubbleGrowsAroundItsCentre_data()
{
    QTest::addColumn<int>("effect");
    QTest::newRow("50 decreasing") << 50;
    QTest::newRow("51 increasing-decreasing") << 51;
}

void TestFx30To99::bubbleGrowsAroundItsCentre()
{
    QFETCH(int, effect);
    setChannels({effect, 0, 0, 0, 0, 0, 0, 0});
    frame(0);   // the restart frame clears every bubble
    std::fill(sparkleLevels, sparkleLevels + 100, 0);
    // one bubble in cell 30, centred on pixel 100 - 2 - 30; the random source left to place no other
    sparkleLevels[30] = 20;
    const int centre = 68;
    int previousRadius = 0;
    for (int f = 1; f < 60 && sparkleLevels[30] > 0; ++f) {
        const int v = sparkleLevels[30];
        frame(static_cast<uint32_t>(f));
        bool other = false;
        for (int i = 0; i < 100; ++i)
            other = other || (i != 30 && sparkleLevels[i] != 0);
        if (other)
            break;   // a second bubble was born: the picture is no longer this one's alone
        const int radius = (32 - v) / 2;
        QVERIFY(radius >= previousRadius);
        previousRadius = radius;
        for (int k = 0; k < radius; ++k)
            QCOMPARE(pixel(0, centre + k), pixel(0, centre - k));
        // the increasing-decreasing body starts dark in the middle
        if (v >= 16)
            QCOMPARE(litCount(0), 2 * radius - 1 - (effect == 51 ? 1 : 0));
        const Rgb middle = pixel(0, centre);
        if (effect == 50) {
            // the decreasing body is brightest in the middle; it fades once its life is below 16
            const int fade = v < 16 ? v : 16;
            QCOMPARE(middle, (Rgb{blendRef(0, 255 * fade / 16, 255), 0, 0}));
        }
    }
    QVERIFY(previousRadius >= 8);
}

void TestFx30To99::blobLife_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<QString>("pattern");   // brightness of one blob frame after frame: B bright, d dim
    QTest::newRow("52 lives 5 frames") << 52 << "BBBBB";
    QTest::newRow("53 flickers over 8 frames") << 53 << "ddBBddBB";
}

void TestFx30To99::blobLife()
{
    QFETCH(int, effect);
    QFETCH(QString, pattern);
    setChannels({effect, 0, 0, 0, 40, 20, 0, 0});
    QString seen;
    int blobs = 0;
    for (int f = 0; f < 2000; ++f) {
        frame(static_cast<uint32_t>(f));
        int brightest = 0;
        for (int i = 0; i < 100; ++i)
            brightest = std::max(brightest, pixel(0, i).r);
        if (brightest == 0) {
            if (!seen.isEmpty()) {
                QVERIFY2(seen.size() % pattern.size() == 0 && seen == pattern.repeated(seen.size() / pattern.size()),
                         qPrintable(seen));
                ++blobs;
            }
            seen.clear();
            continue;
        }
        seen += brightest > 100 ? 'B' : 'd';
    }
    QVERIFY2(blobs > 5, qPrintable(QString::number(blobs)));
}

void TestFx30To99::staticPatternsAndCurtains_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<Segments>("lit");   // pixels in the full colour; the others show the background
    QTest::addColumn<Rgb>("background");
    const Rgb green = wheel(84, 200);
    const Rgb onGreen = blendRef(green, Rgb{255, 0, 0}, 255);
    QTest::newRow("60 blocks of 10 every 20 from 50")
        << 60 << Segments{{50, 59, onGreen}, {70, 79, onGreen}, {90, 99, onGreen}} << green;
    QTest::newRow("66 gradient: no background")
        << 66 << Segments{{50, 50, red}, {70, 70, red}, {90, 90, red}} << Rgb{};
    QTest::newRow("70 curtain opens both ways")
        << 70 << Segments{{50, 59, onGreen}, {70, 79, onGreen}, {90, 99, onGreen}, {41, 49, onGreen},
                          {21, 30, onGreen}, {1, 10, onGreen}} << green;
}

void TestFx30To99::staticPatternsAndCurtains()
{
    QFETCH(int, effect);
    QFETCH(Segments, lit);
    QFETCH(Rgb, background);
    setChannels({effect, 0, 0, 128, 25, 25, 84, 200});
    frame(0);
    frame(7);
    if (effect == 66) {
        // each block runs from the colour at its first pixel toward the background: check the block heads and
        // the gaps only
        for (const Segment &s : lit)
            QCOMPARE(pixel(0, s.from), s.colour);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(pixel(0, i), background);
        for (int i : {60, 65, 69, 80, 89})
            QCOMPARE(pixel(0, i), background);
        return;
    }
    const QString mismatch = lineMismatch(0, lit, background);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestFx30To99::flag_data()
{
    QTest::addColumn<int>("leds");
    QTest::addColumn<int>("third");    // channel 7 colour
    QTest::addColumn<Segments>("expected");
    QTest::newRow("9 LEDs: 3 of each")
        << 9 << 168 << Segments{{0, 2, Rgb{255, 0, 0}}, {3, 5, Rgb{0, 255, 0}}, {6, 8, Rgb{0, 0, 255}}};
    QTest::newRow("10 LEDs: the rest to the last")
        << 10 << 168 << Segments{{0, 2, Rgb{255, 0, 0}}, {3, 5, Rgb{0, 255, 0}}, {6, 9, Rgb{0, 0, 255}}};
    QTest::newRow("255 is black, not the background rainbow")
        << 9 << 255 << Segments{{0, 2, Rgb{255, 0, 0}}, {3, 5, Rgb{0, 255, 0}}};
}

void TestFx30To99::flag()
{
    QFETCH(int, leds);
    QFETCH(int, third);
    QFETCH(Segments, expected);
    engineReset(leds, 1);
    setChannels({69, 0, 84, 0, 0, 0, third, 255});
    frame(0);
    const QString mismatch = lineMismatch(0, expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestFx30To99::rainAccelerates()
{
    // channel 6 at 255: drops far apart, so one drop crosses the line alone
    setChannels({80, 0, 0, 100, 3, 255, 0, 0});
    std::vector<int> heads;
    for (int f = 0; f < 3000; ++f) {
        frame(static_cast<uint32_t>(f));
        int head = -1;
        for (int i = 0; i < 100; ++i)
            if (pixel(0, i) != Rgb{})
                head = i;
        if (!heads.empty() && head < heads.back())
            break;   // the first drop has left the line end
        if (head >= 0)
            heads.push_back(head);
    }
    QVERIFY(!heads.empty());
    QCOMPARE(heads.back(), 99);
    // frames spent on each fifth of the line fall as the drop speeds up
    int frames[5] = {};
    for (int h : heads) {
        QVERIFY(h >= 0);
        ++frames[h / 20];
    }
    for (int k = 1; k < 5; ++k)
        QVERIFY2(frames[k] < frames[k - 1], qPrintable(QString("fifth %1: %2 frames, before %3").arg(k).arg(frames[k]).arg(frames[k - 1])));
    QVERIFY(frames[0] > 4 * frames[4]);
}

void TestFx30To99::highwayKeepsSpeedAndSpacing()
{
    // 128 LEDs, speed 63 at 2 units per frame: every vehicle moves exactly one pixel a frame and never catches up
    engineReset(128, 1);
    setChannels({90, 0, 0, 63, 16, 0, 0, 0});
    std::vector<bool> before(128);
    int vehicles = 0;
    for (int f = 0; f < 600; ++f) {
        frame(static_cast<uint32_t>(2 * f));
        std::vector<bool> full(128);
        for (int i = 0; i < 128; ++i)
            full[i] = pixel(0, i) == trainRed;
        for (int i = 1; i < 128; ++i)
            QVERIFY2(full[i] == before[i - 1], qPrintable(QString("frame %1 pixel %2").arg(f).arg(i)));
        // bodies of 9 pixels (a dim head and 8 full ones) stay apart
        for (int i = 0, run = 0; i < 128; ++i) {
            run = full[i] ? run + 1 : 0;
            QVERIFY(run <= 8);
            vehicles += run == 8;
        }
        before = full;
    }
    QVERIFY2(vehicles > 200, qPrintable(QString::number(vehicles)));
}

void TestFx30To99::highwayStandingTraffic()
{
    // speed 0: vehicles never move; the spacing still comes out of a division by the speed
    setChannels({90, 0, 0, 0, 16, 0, 0, 0});
    for (int f = 0; f < 300; ++f)
        frame(static_cast<uint32_t>(2 * f));
    QVERIFY(pixel(0, 0) != Rgb{});
    QCOMPARE(litCount(0), 1);
}

QTEST_APPLESS_MAIN(TestFx30To99)
#include "tst_fx_30_99.moc"
