// Chasers 10 to 19 and stacking effects 20 to 29, driven through the engine's frame entry and checked by the
// pixels they produce: what is lit, where, in which colour, and how it moves with time.
#include "engine_internal.h"
#include "enginetestutil.h"

#include <QtTest>
#include <QVector>

class TestFx10to29 : public QObject
{
    Q_OBJECT

private slots:
    void chaserBodiesAndSpeed();
    void chaserMovesWithTime_data();
    void chaserMovesWithTime();
    void chaserTurnsAroundInPlace();
    void chaserShapes_data();
    void chaserShapes();

    void cells_data();
    void cells();
    void fillWithoutBackgroundForGradientShape();
    void runningCells_data();
    void runningCells();
    void constructions_data();
    void constructions();
    void blackAndBackground_data();
    void blackAndBackground();
};

namespace {

const Rgb black{};

QVector<int> lit(int line = 0, const Rgb &background = black)
{
    QVector<int> out;
    for (int i = 0; i < engineConfig.ledsPerLine[line]; ++i)
        if (pixel(line, i) != background)
            out << i;
    return out;
}

QVector<int> range(int first, int last)
{
    QVector<int> v;
    for (int i = first; i <= last; ++i)
        v << i;
    return v;
}

QVector<Rgb> linePixels(int line = 0)
{
    QVector<Rgb> out;
    for (int i = 0; i < engineConfig.ledsPerLine[line]; ++i)
        out << pixel(line, i);
    return out;
}

// Runs of pixels whose red component is at least half, as (first, last) pairs.
QVector<QPair<int, int>> strongRuns(int line = 0)
{
    QVector<QPair<int, int>> runs;
    const int n = engineConfig.ledsPerLine[line];
    for (int i = 0; i < n; ++i) {
        if (pixel(line, i).r < 128)
            continue;
        int j = i;
        while (j + 1 < n && pixel(line, j + 1).r >= 128)
            ++j;
        runs << qMakePair(i, j);
        i = j;
    }
    return runs;
}

} // namespace

void TestFx10to29::chaserBodiesAndSpeed()
{
    // effect 10, size 64 and gap 64 on 100 LEDs: bodies of 25 pixels every 50 pixels
    engineReset(100, 1);
    setChannels({10, 0, 0, 20, 64, 64, 168, 0});   // red on black, speed 20: speedTable[20] = 21 per unit
    frame(0);
    frame(1000);   // draws the start position, then moves 21000
    frame(1001);   // the leader (pixels 104..128) has left the line: the train wrapped by one period
    QCOMPARE(lit(), range(4, 28) + range(54, 78));
    const Particle &train = particles[lineStates[0].firstParticle];
    QCOMPARE(train.bodyLen, uint16_t(25));
    QCOMPARE(train.period, uint16_t(8192));
    const int32_t before = train.pos;
    frame(1001 + 37);
    QCOMPARE(train.pos - before, speedTable[20] * 37);
    QCOMPARE(lineStates[0].lastEffect, uint8_t(10));
}

void TestFx10to29::chaserMovesWithTime_data()
{
    QTest::addColumn<int>("speedChannel");
    QTest::addColumn<int>("shift");   // pixels per 40 time units, toward the line end when positive
    QTest::newRow("forward") << 31 << 10;    // speedTable[31] = 32: 1280 units = 10 pixels of 128
    QTest::newRow("reversed") << 224 << -10;  // 255 - 224 = 31, toward the line start
}

void TestFx10to29::chaserMovesWithTime()
{
    QFETCH(int, speedChannel);
    QFETCH(int, shift);
    engineReset(128, 1);
    setChannels({10, 0, 0, speedChannel, 64, 64, 168, 0});
    frame(0);
    frame(1000);
    frame(1000);
    frame(1040);
    const QVector<Rgb> before = linePixels();
    QVERIFY(lit().size() > 30);
    frame(1040);
    const QVector<Rgb> after = linePixels();
    // the pattern repeats every 64 pixels, so the whole line is the old one moved by `shift`
    for (int i = 0; i < 128; ++i)
        QCOMPARE(after[i], before[((i - shift) % 128 + 128) % 128]);
}

void TestFx10to29::chaserTurnsAroundInPlace()
{
    engineReset(128, 1);
    setChannels({10, 0, 0, 31, 64, 64, 168, 0});
    frame(0);
    frame(1000);
    frame(1000);
    frame(1040);
    frame(1040);
    const auto forward = strongRuns();
    QVERIFY(forward.size() >= 2);

    dmxIn[3] = 224;   // crossing 128: same speed, the other way
    frame(1040);
    const auto turned = strongRuns();
    QCOMPARE(turned.size(), forward.size());
    for (int k = 0; k < forward.size(); ++k) {
        QVERIFY2(qAbs(turned[k].first - forward[k].first) <= 2 && qAbs(turned[k].second - forward[k].second) <= 2,
                 qPrintable(QString("run %1..%2 became %3..%4")
                                .arg(forward[k].first).arg(forward[k].second)
                                .arg(turned[k].first).arg(turned[k].second)));
    }
    // and from there it runs toward the line start
    const QVector<Rgb> still = linePixels();
    frame(1080);
    frame(1080);
    const QVector<Rgb> moved = linePixels();
    for (int i = 0; i < 128; ++i)
        QCOMPARE(moved[i], still[(i + 10) % 128]);
}

void TestFx10to29::chaserShapes_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<QVector<Rgb>>("body");   // pixels at 0, 8, 16, 24 and 31 behind the head
    QTest::addColumn<Rgb>("gap");
    // red (255, 0, 0) over the background (0, 0, 100); opacity 255 scaled by the record's weight 255 / 256 = 254;
    // the body is 32 pixels with a full head and a tail covered 1/32
    const Rgb bg{0, 0, 100};
    auto body = [](Rgb a, Rgb b, Rgb c, Rgb d, Rgb e) { return QVector<Rgb>{a, b, c, d, e}; };
    QTest::newRow("10 solid") << 10 << body({253, 0, 0}, {253, 0, 0}, {253, 0, 0}, {253, 0, 0}, {6, 0, 97}) << bg;
    QTest::newRow("11 decreasing") << 11 << body({253, 0, 0}, {189, 0, 0}, {126, 0, 0}, {62, 0, 0}, {0, 0, 97})
                                   << bg;
    QTest::newRow("12 increasing") << 12 << body({0, 0, 0}, {62, 0, 0}, {126, 0, 0}, {189, 0, 0}, {6, 0, 97})
                                   << bg;
    QTest::newRow("13 increasing-decreasing")
        << 13 << body({0, 0, 0}, {126, 0, 0}, {253, 0, 0}, {126, 0, 0}, {0, 0, 97}) << bg;
    QTest::newRow("14 decreasing-increasing")
        << 14 << body({253, 0, 0}, {126, 0, 0}, {0, 0, 0}, {126, 0, 0}, {6, 0, 97}) << bg;
    QTest::newRow("15 white to colour")
        << 15 << body({253, 253, 253}, {253, 189, 190}, {253, 126, 126}, {253, 62, 63}, {6, 0, 97}) << bg;
    QTest::newRow("16 colour to background, no fill")
        << 16 << body({253, 0, 0}, {189, 0, 24}, {126, 0, 49}, {62, 0, 74}, {0, 0, 2}) << black;
    QTest::newRow("17 shooting star")
        << 17 << body({253, 253, 253}, {195, 0, 0}, {129, 0, 0}, {64, 0, 0}, {0, 0, 97}) << bg;
    QTest::newRow("18 bump") << 18 << body({0, 0, 100}, {126, 0, 50}, {253, 0, 0}, {126, 0, 50}, {0, 0, 100}) << bg;
    QTest::newRow("19 bump as 18") << 19 << body({0, 0, 100}, {126, 0, 50}, {253, 0, 0}, {126, 0, 50}, {0, 0, 100})
                                   << bg;
}

void TestFx10to29::chaserShapes()
{
    QFETCH(int, effect);
    QFETCH(QVector<Rgb>, body);
    QFETCH(Rgb, gap);
    engineReset(128, 1);
    // speed 3 (4 units per time unit); background blue at dimmer 100
    setChannels({effect, 0, 0, 3, 64, 64, 168, 100});
    frame(0);
    frame(4031);
    frame(4031);   // leader at 16124: head on pixel 125 fully covered, copy at pixel 61
    const int offsets[] = {0, 8, 16, 24, 31};
    for (int head : {125, 61})
        for (int k = 0; k < 5; ++k)
            QCOMPARE(pixel(0, head - offsets[k]), body[k]);
    for (int i : {0, 20, 29, 62, 80, 93, 126, 127})
        QCOMPARE(pixel(0, i), gap);
}

// ---- Stacking ----

void TestFx10to29::cells_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("speedChannel");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("frameNo");
    QTest::addColumn<QVector<int>>("expected");
    // 100 LEDs, speed 63: 64 units per time unit, 8 units per frame: p = 512 * (frame - 1)
    const QVector<int> full = range(0, 99);
    for (int effect : {20, 21, 22, 27}) {
        const QString e = QString::number(effect);
        QTest::newRow(qPrintable(e + " half")) << effect << 63 << 255 << 17 << range(0, 50);
        QTest::newRow(qPrintable(e + " full")) << effect << 63 << 255 << 33 << full;
        QTest::newRow(qPrintable(e + " half reversed")) << effect << 192 << 255 << 17 << range(49, 99);
    }
    // 20 clears the line at once; 21 empties it from the start, 22 back toward the start, 27 fades it
    QTest::newRow("20 cleared") << 20 << 63 << 255 << 34 << QVector<int>{0};
    QTest::newRow("21 unstacking") << 21 << 63 << 255 << 40 << range(18, 99);
    QTest::newRow("22 unstacking") << 22 << 63 << 255 << 40 << range(0, 81);
    QTest::newRow("27 fading") << 27 << 63 << 255 << 40 << full;
    QTest::newRow("21 unstacking reversed") << 21 << 192 << 255 << 40 << range(0, 81);
    QTest::newRow("22 unstacking reversed") << 22 << 192 << 255 << 40 << range(18, 99);
    // size 63: cells of 4096 units (25 pixels), every cell holds the same body
    QTest::newRow("20 four cells") << 20 << 63 << 63 << 5 << range(0, 12) + range(25, 37) + range(50, 62)
                                                              + range(75, 87);
    QTest::newRow("20 four cells reversed") << 20 << 192 << 63 << 5
                                            << range(12, 24) + range(37, 49) + range(62, 74) + range(87, 99);
}

void TestFx10to29::cells()
{
    QFETCH(int, effect);
    QFETCH(int, speedChannel);
    QFETCH(int, size);
    QFETCH(int, frameNo);
    QFETCH(QVector<int>, expected);
    engineReset(100, 1);
    setChannels({effect, 0, 0, speedChannel, size, 0, 168, 0});   // solid red on black
    int lastRed = 256;
    for (int f = 0; f <= frameNo; ++f) {
        frame(8 * f);
        if (effect == 27 && f > 34) {
            // the filled line fades out
            QVERIFY(pixel(0, 50).r < lastRed);
            lastRed = pixel(0, 50).r;
        }
    }
    QCOMPARE(lit(), expected);
    // the moving edge glides: at p = 8192 the edge pixel is covered 1/32
    if (frameNo == 17 && size == 255)
        QCOMPARE(pixel(0, speedChannel < 128 ? 50 : 49), (Rgb{6, 0, 0}));
}

void TestFx10to29::fillWithoutBackgroundForGradientShape()
{
    // shape 6 (channel 6 = 192) runs to the background: the line is not filled under it
    engineReset(100, 1);
    setChannels({20, 0, 0, 63, 255, 192, 168, 255});
    for (int f = 0; f <= 17; ++f)
        frame(8 * f);
    QCOMPARE(lit(), range(0, 50));   // nothing beyond the body, not even the background
    // the colour at the moving edge, running to the blue background at the cell start
    QVERIFY(pixel(0, 49).r > 240 && pixel(0, 49).b < 15);
    QVERIFY(pixel(0, 0).b > 240 && pixel(0, 0).r < 15);

    dmxIn[5] = 0;   // solid: now the background is filled
    frame(8 * 18);
    QCOMPARE(pixel(0, 90), (Rgb{0, 0, 255}));
}

void TestFx10to29::runningCells_data()
{
    QTest::addColumn<int>("speedChannel");
    QTest::addColumn<int>("frameNo");
    QTest::addColumn<QVector<int>>("expected");
    // 100 LEDs, size 51: cells of 19 + 5 = 24 pixels; speed 31 moves the counters one pixel per frame
    QTest::newRow("growing") << 31 << 5 << QVector<int>{0} + range(19, 24) + range(43, 48) + range(67, 72)
                                                  + range(91, 96);
    QTest::newRow("growing reversed") << 224 << 5 << range(3, 8) + range(27, 32) + range(51, 56) + range(75, 80)
                                                          + QVector<int>{99};
    // full cells, then the anchor runs forward: the pixel behind each body goes dark
    QTest::newRow("emptying") << 31 << 24 << range(0, 1) + range(3, 25) + range(27, 49) + range(51, 73)
                                                 + range(75, 97) + QVector<int>{99};
    QTest::newRow("restarted") << 31 << 47 << QVector<int>{0, 24, 48, 72, 96};
}

void TestFx10to29::runningCells()
{
    QFETCH(int, speedChannel);
    QFETCH(int, frameNo);
    QFETCH(QVector<int>, expected);
    engineReset(100, 1);
    setChannels({26, 0, 0, speedChannel, 51, 0, 168, 0});
    for (int f = 0; f <= frameNo; ++f)
        frame(3 * f);   // advances per frame, not with time
    QCOMPARE(lit(), expected);
}

void TestFx10to29::constructions_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<bool>("reversed");
    for (int effect : {23, 24, 25}) {
        QTest::newRow(qPrintable(QString::number(effect))) << effect << false;
        QTest::newRow(qPrintable(QString::number(effect) + " reversed")) << effect << true;
    }
}

void TestFx10to29::constructions()
{
    QFETCH(int, effect);
    QFETCH(bool, reversed);
    // 100 LEDs; blocks of 9 + 1 pixels, step (25 + 25) * 64 = 3200 units, speed 63 = 64 units per time unit
    engineReset(100, 1);
    setChannels({effect, 0, 0, reversed ? 192 : 63, 25, 25, 168, 0});
    auto at = [reversed](int i) { return reversed ? 99 - i : i; };   // pixel i counted from the stack's end
    auto stackLength = [&]() {
        int n = 0;
        while (n < 100 && pixel(0, at(n)).r == 254)
            ++n;
        return n;
    };

    // building: blocks come in from the far end, the stack only grows, until the line is full
    int f = 0;
    int stack = 0;
    bool sawBlock = false;
    for (; f < 2000; ++f) {
        frame(8 * f);
        if (lit().size() == 100)
            break;   // full: the next phase begins
        const int s = stackLength();
        // (a block touching the stack may count one pixel more just before it lands)
        QVERIFY2(s >= stack - 1, qPrintable(QString("stack shrank from %1 to %2").arg(stack).arg(s)));
        stack = s;
        // beyond the stack: nothing but blocks of 10 pixels (11 with an anti-aliased end)
        for (int i = s, run = 0; i < 100; ++i) {
            run = pixel(0, at(i)) != black ? run + 1 : 0;
            QVERIFY2(run <= 11, qPrintable(QString("a lit run of %1 pixels ends at %2").arg(run).arg(i)));
            sawBlock = sawBlock || (run == 10 && i > s + 10);
        }
    }
    QVERIFY2(f < 2000, "the line never filled");
    QVERIFY(sawBlock);

    // taking apart: the pile leaves, then the cycle restarts with an empty line
    bool emptied = false;
    bool farEndKeptStack = true;
    int previous = 100;
    for (int k = 0; k < 3000 && !emptied; ++k, ++f) {
        frame(8 * f);
        const int s = stackLength();
        if (effect == 25) {
            // melting: only the stack, never growing, top edge anti-aliased
            QVERIFY(s <= previous);
            QVERIFY(lit().size() <= s + 1);
        }
        if (effect == 24 && k > 0 && k < 20)
            farEndKeptStack = farEndKeptStack && pixel(0, at(99)).r == 254;
        previous = s;
        emptied = lit().isEmpty();
    }
    QVERIFY2(emptied, "the cycle never restarted");
    QVERIFY2(farEndKeptStack, "24: the remaining stack must lie at the far end");

    // and building starts again
    for (int k = 0; k < 400 && stackLength() == 0; ++k, ++f)
        frame(8 * f);
    QVERIFY(stackLength() > 0);
}

void TestFx10to29::blackAndBackground_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<Rgb>("expected");
    QTest::newRow("28 black") << 28 << Rgb{};
    QTest::newRow("29 background") << 29 << Rgb{0, 255, 0};
}

void TestFx10to29::blackAndBackground()
{
    QFETCH(int, effect);
    QFETCH(Rgb, expected);
    engineReset(50, 2);
    setChannels({effect, 0, 0, 60, 100, 100, 84, 255});   // background green
    for (int f = 0; f < 5; ++f)
        frame(10 * f);
    QVERIFY(lineIs(0, expected));
    QVERIFY(lineIs(1, expected));
}

QTEST_APPLESS_MAIN(TestFx10to29)
#include "tst_fx_10_29.moc"
