// Master mode line stage: patterns across the lines, roll, window, opening, background rainbow and the timed
// transition between effects; slave and pro inputs.
#include "enginetestutil.h"
#include "engine_internal.h"

#include <QtTest>

namespace {

// Built with the reference blend instead of typed in, so the tests expect the same rounding as a
// colour laid on at opacity 255.
const Rgb red = blendRef(Rgb{}, Rgb{255, 0, 0}, 255);

// One character per line: 'R' effect 1 red over black, 'G' green, 'B' the blue background only, '.' black.
QString lineStates8(int lines, const Rgb &blueBg = Rgb{0, 0, 255})
{
    // Only pixel 0 of each line is sampled, which is enough for effects that colour a line evenly.
    // Red is accepted over black and over blueBg alike; a colour that matches nothing becomes '?',
    // so the string comparison fails and shows which line is off.
    QString s;
    for (int l = 0; l < lines; ++l) {
        const Rgb p = pixel(l, 0);
        s += p == red || p == blendRef(blueBg, Rgb{255, 0, 0}, 255) ? 'R'
             : p == blendRef(Rgb{}, Rgb{0, 255, 0}, 255) ? 'G'
             : p == blueBg                                 ? 'B'
             : p == Rgb{}                                  ? '.'
                                                           : '?';
    }
    return s;
}

} // namespace

class TestLineStage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, giving 4 LEDs on 8 lines.
    // Tests that need another geometry call engineReset again themselves.
    void init() { engineReset(4, 8); }

    void speedCoding_data();
    void speedCoding();
    void blockPatternRolls();
    void modulationShapes_data();
    void modulationShapes();
    void waveOnSingleLine();
    void lineWindow_data();
    void lineWindow();
    void opening_data();
    void opening();
    void backgroundRainbow();
    void transitionFadesOldEffectOut();
    void transitionsSwitchedOff();
    void slaveChannelsPerLine();
    void proGrouping();
};

// Both halves of the range mirror each other around 127 and 128, the two fastest values. The lower
// rows fit (127 - value) / 4 + 1: 120 gives 7 / 4 + 1 = 2 steps, and 0 and 3 both give 32.
void TestLineStage::speedCoding_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("direction");
    QTest::newRow("0 slowest") << 0 << 32 << 0;
    QTest::newRow("3 slowest") << 3 << 32 << 0;
    QTest::newRow("120") << 120 << 2 << 0;
    QTest::newRow("127 fastest") << 127 << 1 << 0;
    QTest::newRow("128 fastest back") << 128 << 1 << 1;
    QTest::newRow("255 slowest back") << 255 << 32 << 1;
}

void TestLineStage::speedCoding()
{
    QFETCH(int, value);
    QFETCH(int, steps);
    QFETCH(int, direction);
    // Starts as neither 0 nor 1, so a call that leaves the direction unwritten fails the
    // comparison.
    uint8_t dir = 9;
    QCOMPARE(stageSpeedSteps(value, &dir), steps);
    QCOMPARE(int(dir), direction);
}

void TestLineStage::blockPatternRolls()
{
    // blocks of 2 lines coloured 84 (green), gaps of 2 keeping red; channel 13 = 120: one line every 2 frames
    setChannels({1, 0, 0, 0, 0, 0, 0, 0, 20, 84, 63, 63, 120});
    // The first move comes at frame 3, then one every second frame. A block and its gap span 4
    // lines, so the fourth move, at frame 9, brings the first picture back.
    const char *expected[] = {"GGRRGGRR", "GGRRGGRR", "GGRRGGRR", "RGGRRGGR", "RGGRRGGR",
                              "RRGGRRGG", "RRGGRRGG", "GRRGGRRG", "GRRGGRRG", "GGRRGGRR"};
    for (int f = 0; f < 10; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        QCOMPARE(lineStates8(8), QString(expected[f]));
        // Checks the value behind the colour too: lines in a block carry 84 from channel 10, lines
        // in a gap keep the 0 of channel 2.
        for (int l = 0; l < 8; ++l)
            QCOMPARE(int(lineValue[l]), expected[f][l] == 'G' ? 84 : 0);
    }
    QCOMPARE(int(blockSize), 2);
    QCOMPARE(int(gapSize), 2);
    // at either slow end the roll stands still
    setChannels({1, 0, 0, 0, 0, 0, 0, 0, 20, 84, 63, 63, 0});
    frame(100);
    // The starting picture is taken as it comes, since only movement matters here. The 39 frames
    // that follow outlast the 32 steps that speed value 0 codes for, so a roll that was merely
    // slow would show.
    const QString still = lineStates8(8);
    for (int f = 1; f < 40; ++f) {
        frame(static_cast<uint32_t>(100 + 3 * f));
        QCOMPARE(lineStates8(8), still);
    }
}

void TestLineStage::modulationShapes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("values");
    // x = 0 (channel 2), s9 = 100, block = gap = 2 lines on 8 lines
    QTest::newRow("block") << 21 << QList<int>{100, 100, 0, 0, 100, 100, 0, 0};
    // The ramp repeats every block plus gap, here 4 lines, and changes by half of the 100 per
    // line.
    QTest::newRow("ramp") << 22 << QList<int>{0, 50, 100, 50, 0, 50, 100, 50};
    // The wave ignores that period and makes one hump over all lines, 0 at both ends and close to
    // 100 * sin²(pi * l / 7): l = 2 gives 61.
    QTest::newRow("wave") << 24 << QList<int>{0, 18, 61, 94, 95, 61, 18, 0};
    QTest::newRow("no shape") << 27 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
}

void TestLineStage::modulationShapes()
{
    QFETCH(int, mode);
    QFETCH(QList<int>, values);
    setChannels({1, 0, 0, 0, 0, 0, 0, 0, mode, 100, 63, 63, 0});
    frame(0);
    for (int l = 0; l < 8; ++l) {
        QCOMPARE(int(lineValue[l]), values[l]);
        // The computed value must also reach the drawing, where it picks the wheel colour in place
        // of channel 2.
        QCOMPARE(pixel(l, 2), blendRef(Rgb{}, wheel(values[l], 255), 255));
    }
}

// On 8 lines the wave spans 7 steps from first to last; a single line leaves no step to span. The
// value must then be the wave's start, 0, although channel 10 asks for 200.
void TestLineStage::waveOnSingleLine()
{
    engineReset(4, 1);
    setChannels({1, 0, 0, 0, 0, 0, 0, 0, 24, 200, 255, 0, 0});
    frame(0);
    QCOMPARE(int(lineValue[0]), 0);   // the wave's start
}

void TestLineStage::lineWindow_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("clampedFirst");
    // Lines count from 1 here, and a window running past the last line goes on at the first.
    QTest::newRow("wraps: 7, 8 and 1") << 7 << 3 << "R.....RR" << 7;
    QTest::newRow("inside: 2 to 4") << 2 << 3 << ".RRR...." << 2;
    QTest::newRow("zeros count as 1") << 0 << 0 << "R......." << 1;
    QTest::newRow("clamped to the line count") << 200 << 1 << ".......R" << 8;
}

void TestLineStage::lineWindow()
{
    QFETCH(int, first);
    QFETCH(int, size);
    QFETCH(QString, expected);
    QFETCH(int, clampedFirst);
    setChannels({1, 0, 0, 0, 0, 0, 0, 0, 9, first, size});
    frame(0);
    QCOMPARE(lineStates8(8), expected);
    // The correction is visible in the channel itself after the frame: 200 becomes 8 and 0 becomes
    // 1, so later readers of dmxIn[9] see the corrected line.
    QCOMPARE(int(dmxIn[9]), clampedFirst);
}

void TestLineStage::opening_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("mode");
    // Counted from zero: the value lands in dmxIn[13], the fourteenth channel, not in the
    // thirteenth that sets the roll speed. It follows the same coding as speedCoding, so 127 and
    // 128 are the fastest in either direction and 123 takes 2 steps.
    QTest::addColumn<int>("channel13");
    QTest::addColumn<QStringList>("frames");
    QTest::newRow("from the first line") << 10 << 10 << 127 << QStringList{"RBBBBBBBBB", "RRBBBBBBBB", "RRRBBBBBBB"};
    QTest::newRow("from the last line") << 10 << 10 << 128 << QStringList{"BBBBBBBBBR", "BBBBBBBBRR", "BBBBBBBRRR"};
    QTest::newRow("from the centre, even") << 10 << 11 << 127
                                           << QStringList{"BBBRRRRBBB", "BBRRRRRRBB", "BRRRRRRRRB"};
    // An odd count has a middle line, so 3 lines are open in the first frame instead of 4; after
    // that both cases grow by one line on each side.
    QTest::newRow("from the centre, odd") << 9 << 11 << 127 << QStringList{"BBBRRRBBB", "BBRRRRRBB", "BRRRRRRRB"};
    QTest::newRow("from both ends") << 10 << 11 << 128 << QStringList{"RBBBBBBBBR", "RRBBBBBBRR", "RRRBBBBRRR"};
    QTest::newRow("every second frame") << 10 << 10 << 123
                                        << QStringList{"BBBBBBBBBB", "RBBBBBBBBB", "RBBBBBBBBB", "RRBBBBBBBB"};
}

void TestLineStage::opening()
{
    QFETCH(int, lines);
    QFETCH(int, mode);
    QFETCH(int, channel13);
    QFETCH(QStringList, frames);
    engineReset(4, lines);
    // one block over all lines, so only the opening decides what each line shows
    setChannels({1, 0, 0, 0, 0, 0, 168, 255, mode, 0, 255, 0, 0, channel13});
    for (int f = 0; f < frames.size(); ++f) {
        frame(static_cast<uint32_t>(3 * f));
        QCOMPARE(lineStates8(lines), frames[f]);
    }
    // all lines end up open and stay open
    for (int f = frames.size(); f < 40; ++f)
        frame(static_cast<uint32_t>(3 * f));
    // The slowest row opens 10 lines at one every 2 frames, about 20 frames, so 40 leave plenty of
    // time after the last line has opened.
    QCOMPARE(lineStates8(lines), QString(lines, 'R'));
}

void TestLineStage::backgroundRainbow()
{
    setChannels({8, 0, 0, 0, 0, 0, 255, 255});
    for (int f = 0; f <= 1013; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        // The hue moves one step every 4 frames and runs through 253 values: frame 1011 gives 252
        // and frame 1012 is back at 0.
        const int hue = (f % 1012) / 4;
        // Every frame has to be run because the hue advances per frame, but comparing a sample of
        // them and the wrap at the end is enough.
        if (f % 97 == 0 || f >= 1010) {
            QCOMPARE(rgb(bgColour), wheel(hue, 255));
            QVERIFY(lineIs(7, wheel(hue, 255)));
        }
    }
    // effect 9 uses channel 7 as its own: no rainbow
    setChannels({9, 0, 0, 0, 0, 0, 255, 255});
    // Twenty frames would carry a running rainbow through five hues, so a constant colour shows
    // that it is off.
    for (int f = 0; f < 20; ++f) {
        frame(static_cast<uint32_t>(5000 + 3 * f));
        QCOMPARE(rgb(bgColour), wheel(255, 255));
    }
    // slave mode runs no line stage
    engineReset(4, 8);
    for (int l = 0; l < 8; ++l) {
        slaveChannels[8 * l] = 8;
        slaveChannels[8 * l + 6] = 255;
        slaveChannels[8 * l + 7] = 255;
    }
    for (int f = 0; f < 20; ++f) {
        frame(static_cast<uint32_t>(3 * f), kModeSlave);
        QCOMPARE(rgb(bgColour), wheel(255, 255));
    }
}

void TestLineStage::transitionFadesOldEffectOut()
{
    engineReset(8, 2);
    setChannels({250, 10, 0, 0, 0, 0, 0, 255});   // transitions of 150 units
    frame(0);
    // The setting is taken over within the one frame that carries effect 250, and stays in force
    // for the effects that follow.
    QCOMPARE(int(sequenceurVar.transitionState), 1);
    QCOMPARE(int(sequenceurVar.transitionTime), 150);
    setChannels({1, 0, 0, 0, 0, 0, 0, 0});
    uint32_t clock = 3;
    for (; clock < 400; clock += 3)
        frame(clock);
    // Red itself had to fade in, as transitions were already on; the fade-out below needs it at
    // full level first.
    QVERIFY(lineIs(0, red));
    // to effect 9 (blue): red fades out over 150 units, then blue is drawn (and fades in)
    setChannels({9, 0, 0, 0, 0, 255, 0, 0});
    const uint32_t start = clock;
    int previousRed = 255;
    for (; clock < start + 150; clock += 3) {
        frame(clock);
        const Rgb p = pixel(1, 3);
        QVERIFY2(p.b == 0, qPrintable(QString("blue too early at %1").arg(clock - start)));
        // until the new effect's fade-in joins in (level 49 and below), red only falls
        if (255 - int(clock - start) * 255 / 150 > 49)
            QVERIFY(p.r <= previousRed);
        QVERIFY(lineIs(0, p));
        previousRed = p.r;
        // Halfway, 75 * 255 / 150 = 127, so the old effect is drawn at 255 - 127 = 128. The clock
        // moves in threes and hits 75 exactly.
        if (clock - start == 75)
            QCOMPARE(p.r, blendRef(0, 255, 255 - 75 * 255 / 150));
    }
    QVERIFY(previousRed < 80);
    QCOMPARE(int(sequenceurVar.transitionActive), 1);
    // This frame falls exactly 150 units after the start; it both ends the transition and already
    // draws blue.
    frame(clock);
    QCOMPARE(int(sequenceurVar.transitionActive), 0);
    QCOMPARE(pixel(0, 0).r, 0);
    QVERIFY(pixel(0, 0).b > 0);
    for (clock += 3; clock < start + 400; clock += 3)
        frame(clock);
    QVERIFY(lineIs(0, blendRef(Rgb{}, Rgb{0, 0, 254}, 255)));
}

void TestLineStage::transitionsSwitchedOff()
{
    setChannels({250, 10, 0, 0, 0, 0, 0, 255});
    frame(0);
    // Transitions are switched on first, so this shows that channel 2 = 0 turns them off again and
    // not merely that they start off.
    setChannels({250, 0, 0, 0, 0, 0, 0, 255});
    frame(3);
    QCOMPARE(int(sequenceurVar.transitionState), 0);
    setChannels({1, 0, 0, 0, 0, 0, 0, 0});
    frame(6);
    frame(9);
    setChannels({8, 0, 0, 0, 0, 0, 168, 255});
    frame(12);
    QVERIFY(lineIs(3, Rgb{0, 0, 255}));   // drawn at once
}

void TestLineStage::slaveChannelsPerLine()
{
    for (int l = 0; l < 8; ++l) {
        uint8_t *ch = slaveChannels + 8 * l;
        ch[0] = l % 2 ? 8 : 1;
        ch[1] = 84;
        ch[6] = 168;
        ch[7] = 255;
    }
    setChannels({1, 0, 0, 0, 0, 0, 0, 0});   // ignored in slave mode
    frame(0, kModeSlave);
    QCOMPARE(lineStates8(8), QString("GBGBGBGB"));
    QCOMPARE(pixel(0, 0), blendRef(Rgb{0, 0, 255}, Rgb{0, 255, 0}, 255));
}

void TestLineStage::proGrouping()
{
    // pro mode channel 16 = 2 merges pairs of lines; larger than the line count is ignored
    setChannels({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    frame(0, kModePro);
    QCOMPARE(int(lineStates[0].count), 8);
    QCOMPARE(int(lineStates[1].count), 0);
    QCOMPARE(int(lineStates[6].count), 8);
    setChannels({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9});
    frame(3, kModePro);
    // The value 9 exceeds the 8 lines, so the earlier merge in pairs stays in place; 0 is what
    // undoes it.
    QCOMPARE(int(lineStates[0].count), 8);
    setChannels({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    frame(6, kModePro);
    QCOMPARE(int(lineStates[1].count), 4);
    // a geometry change drops the merge; the next pro frame regroups from channel 16
    setChannels({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
    frame(9, kModePro);
    QCOMPARE(int(lineStates[0].count), 16);
    // Re-initialising with the same sizes still counts as a change of geometry. Channel 16 keeps
    // its 4 throughout, so the regrouping may not depend on the channel having changed.
    sequenceurInit(4, 8);
    QCOMPARE(int(lineStates[0].count), 4);
    frame(12, kModePro);
    QCOMPARE(int(lineStates[0].count), 16);
    QCOMPARE(int(lineStates[4].count), 16);
}

QTEST_APPLESS_MAIN(TestLineStage)
#include "tst_linestage.moc"
