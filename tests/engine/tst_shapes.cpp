// The shape drawers, body placement at a position of the line and the moving trains, checked pixel by pixel on
// a small layout (two lines of 10 pixels, or one of 100 for the trains).
#include "engine_internal.h"
#include "enginetestutil.h"

#include <QtTest>
#include <QVector>

#include <map>

// Checks the drawing layer from the bottom up: bodies drawn at a given pixel, then the conversion
// of a line position into a pixel and its edge coverage, then records that draw trains of bodies
// and move with the clock. Engine state is global, so a test calls engineReset first, then
// prepareLine to load the working registers, and only then changes the registers or the record it
// needs. The pixels are read back and compared with values worked out by hand. Positions count
// 16384 units per line, whatever its number of pixels.
Q_DECLARE_METATYPE(QVector<Rgb>)

class TestShapes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test links a test to its rows by the _data suffix alone, so both names must change
    // together.
    void shapes_data();
    void shapes();
    void rainbowAdvancesHuePerPixel_data();
    void rainbowAdvancesHuePerPixel();
    void positionFractions_data();
    void positionFractions();
    void mirroredPlacement();

    void trainDrawsCopiesAndAdvances();
    void trainWrapsByOnePeriod();
    void trainSurvivesClockJump();
    void singleShotFreesRecord_data();
    void singleShotFreesRecord();
    void recordWeightAndRestore();
    void fastRecordsDoNotReadPastSpeedTable();
};

namespace {

// Not black, so a stray write shows whether it draws a colour or clears to black.
const Rgb guardColour{7, 7, 7};

// Working registers as sequenceurLine leaves them for an effect on `line`.
void prepareLine(int line)
{
    const LineState &l = lineStates[line];
    lineStart = l.pixels;
    // Address of the last pixel, not one past it: lineStart + 27 for 10 pixels.
    lineEnd = l.pixels + 3 * (l.count - 1);
    cursor = lineStart;
    // 256 is full opacity and 32 is full coverage of an edge pixel, so colours come out unscaled
    // unless a test changes these.
    opacity = 256;
    brightness = 255;
    headFraction = tailFraction = 32;
    fgColour = makeColour(200, 100, 40);
    bgColour = makeColour(0, 0, 0);
    // The top byte holds the brightness and the low part the hue, which must agree with
    // rainbowHue.
    wheelWord = 255u << 24;
    rainbowHue = 0;
}

QVector<Rgb> linePixels(int line)
{
    QVector<Rgb> out;
    for (int i = 0; i < lineStates[line].count; ++i)
        out << pixel(line, i);
    return out;
}

// Pixels not named in the map stay black. Keys index the vector directly, so they must be below
// count.
QVector<Rgb> pixelsOf(std::map<int, Rgb> lit, int count = 10)
{
    QVector<Rgb> out(count);
    for (const auto &p : lit)
        out[p.first] = p.second;
    return out;
}

// Writes the bytes directly, without the drawing code under test. Painting black between two draws
// keeps old pixels out of the next comparison.
void paintLine(int line, const Rgb &c)
{
    uint8_t *px = lineStates[line].pixels;
    for (int i = 0; i < lineStates[line].count; ++i) {
        px[3 * i] = static_cast<uint8_t>(c.r);
        px[3 * i + 1] = static_cast<uint8_t>(c.g);
        px[3 * i + 2] = static_cast<uint8_t>(c.b);
    }
}

// Returns a reference into the global particles array, so a test can read the record back after
// drawTrains has changed or freed it. Set engineClock before the call: lastTime is taken from it,
// and a later change counts as elapsed time.
Particle &makeRecord(int index, int kind, int bodyLen, int period, int32_t pos)
{
    Particle &r = particles[lineStates[0].firstParticle + index];
    // Clears what an earlier use left in the slot, so fields not set below, such as speed, hold
    // their defaults.
    r = Particle();
    r.kind = static_cast<uint8_t>(kind);
    r.colour[0] = 200, r.colour[1] = 100, r.colour[2] = 40;
    r.bodyLen = static_cast<uint16_t>(bodyLen);
    r.period = static_cast<uint16_t>(period);
    r.pos = pos;
    r.copies = 1;
    r.lastTime = engineClock;
    return r;
}

// Indices of the pixels of line 0 that are not black.
QVector<int> litPixels()
{
    QVector<int> lit;
    for (int i = 0; i < lineStates[0].count; ++i)
        if (pixel(0, i) != Rgb{})
            lit << i;
    return lit;
}

// Both ends are included. Join ranges from low to high, because litPixels lists its indices in
// ascending order.
QVector<int> range(int first, int last)
{
    QVector<int> v;
    for (int i = first; i <= last; ++i)
        v << i;
    return v;
}

} // namespace

void TestShapes::shapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("dir");
    QTest::addColumn<int>("headFrac");
    QTest::addColumn<int>("tailFrac");
    QTest::addColumn<int>("opac");
    QTest::addColumn<Rgb>("background");
    QTest::addColumn<int>("written");   // positions inside the line, black ones included
    QTest::addColumn<QVector<Rgb>>("expected");

    const Rgb fg{200, 100, 40};
    const Rgb none{};
    // colour (200, 100, 40); gradients step by difference * 128 / n in 7-bit fixed point
    QTest::newRow("0 solid toward the end") << 0 << 2 << 3 << 1 << 32 << 32 << 256 << none << 3
                                            << pixelsOf({{2, fg}, {3, fg}, {4, fg}});
    QTest::newRow("0 solid half opacity") << 0 << 2 << 2 << 1 << 32 << 32 << 128 << none << 2
                                          << pixelsOf({{2, {100, 50, 20}}, {3, {100, 50, 20}}});
    // Only the two end pixels are scaled: 200 * 8 / 32 = 50 at the head and 200 * 16 / 32 = 100 at
    // the tail.
    QTest::newRow("0 solid head 8/32 tail 16/32")
        << 0 << 4 << 3 << 1 << 8 << 16 << 256 << none << 3
        << pixelsOf({{4, {50, 25, 10}}, {5, fg}, {6, {100, 50, 20}}});
    // Red steps by 200 * 128 / 4 = 6400, which is 50 after dividing by 128. Direction 0 runs from
    // pixel 5 down to pixel 2.
    QTest::newRow("1 decreasing toward the start")
        << 1 << 5 << 4 << 0 << 32 << 32 << 256 << none << 4
        << pixelsOf({{5, fg}, {4, {150, 75, 30}}, {3, {100, 50, 20}}, {2, {50, 25, 10}}});
    // The ramp starts from black, so pixel 0 is absent from the map but still counts among the 4
    // written.
    QTest::newRow("2 increasing") << 2 << 0 << 4 << 1 << 32 << 32 << 256 << none << 4
                                  << pixelsOf({{1, {50, 25, 10}}, {2, {100, 50, 20}}, {3, {150, 75, 30}}});
    QTest::newRow("3 increasing-decreasing")
        << 3 << 0 << 4 << 1 << 32 << 32 << 256 << none << 4
        << pixelsOf({{1, {100, 50, 20}}, {2, fg}, {3, {100, 50, 20}}});
    QTest::newRow("4 decreasing-increasing")
        << 4 << 0 << 4 << 1 << 32 << 32 << 256 << none << 4
        << pixelsOf({{0, fg}, {1, {100, 50, 20}}, {3, {100, 50, 20}}});
    // Red steps by (255 - 200) * 128 / 4 = 1760; 255 * 128 - 1760 = 30880, and dividing by 128
    // gives 241 with the remainder dropped.
    QTest::newRow("5 white to colour")
        << 5 << 0 << 4 << 1 << 32 << 32 << 256 << none << 4
        << pixelsOf({{0, {255, 255, 255}}, {1, {241, 216, 201}}, {2, {227, 177, 147}}, {3, {213, 138, 93}}});
    // Blue rises by 40 per pixel while red and green fall, so the steps need a sign.
    QTest::newRow("6 colour to background")
        << 6 << 0 << 4 << 1 << 32 << 32 << 256 << Rgb{0, 0, 200} << 4
        << pixelsOf({{0, fg}, {1, {150, 75, 80}}, {2, {100, 50, 120}}, {3, {50, 25, 160}}});
    QTest::newRow("7 with n = 1 is one white pixel")
        << 7 << 3 << 1 << 1 << 32 << 32 << 256 << none << 1 << pixelsOf({{3, {255, 255, 255}}});
    QTest::newRow("7 white head then decreasing")
        << 7 << 3 << 3 << 1 << 32 << 32 << 256 << none << 3
        << pixelsOf({{3, {255, 255, 255}}, {4, fg}, {5, {100, 50, 20}}});
    QTest::newRow("8 bump") << 8 << 0 << 4 << 1 << 32 << 32 << 256 << none << 4
                            << pixelsOf({{1, {100, 50, 20}}, {2, fg}, {3, {100, 50, 20}}});
    QTest::newRow("8 bump needs two pixels") << 8 << 0 << 1 << 1 << 32 << 32 << 256 << none << 0 << pixelsOf({});
    QTest::newRow("straddling the line end") << 0 << 8 << 5 << 1 << 32 << 32 << 256 << none << 2
                                             << pixelsOf({{8, fg}, {9, fg}});
    // The gradient is computed for the full n = 5 and then clipped: 200 * 128 / 5 = 5120 is a step
    // of 40, so pixel 0 gets 160.
    QTest::newRow("straddling the line start") << 1 << 1 << 5 << 0 << 32 << 32 << 256 << none << 2
                                               << pixelsOf({{1, fg}, {0, {160, 80, 32}}});
    QTest::newRow("head beyond the end, body reaching back")
        << 0 << 11 << 4 << 0 << 32 << 32 << 256 << none << 2 << pixelsOf({{9, fg}, {8, fg}});
    QTest::newRow("wholly beyond the end") << 0 << 12 << 4 << 1 << 32 << 32 << 256 << none << 0 << pixelsOf({});
    QTest::newRow("wholly before the start") << 0 << -1 << 4 << 0 << 32 << 32 << 256 << none << 0 << pixelsOf({});
    QTest::newRow("n = 0 draws nothing") << 0 << 3 << 0 << 1 << 32 << 32 << 256 << none << 0 << pixelsOf({});
}

void TestShapes::shapes()
{
    QFETCH(int, shape);
    QFETCH(int, head);
    QFETCH(int, n);
    QFETCH(int, dir);
    QFETCH(int, headFrac);
    QFETCH(int, tailFrac);
    QFETCH(int, opac);
    QFETCH(Rgb, background);
    QFETCH(int, written);
    QFETCH(QVector<Rgb>, expected);

    // The order matters: engineReset builds the layout that prepareLine reads, and prepareLine
    // sets defaults that the row's values then replace.
    engineReset(10, 2);
    paintLine(1, guardColour);
    prepareLine(0);
    headFraction = static_cast<uint8_t>(headFrac);
    tailFraction = static_cast<uint8_t>(tailFrac);
    opacity = static_cast<uint16_t>(opac);
    bgColour = makeColour(background.r, background.g, background.b);

    QCOMPARE(drawShapeFrom(shape, head, n, dir, false, false), written);
    QCOMPARE(linePixels(0), expected);
    QVERIFY(lineIs(1, guardColour));   // nothing written outside the line
    QVERIFY(cursor >= lineStart && cursor <= lineEnd + 3);

    // the table entry draws the same body from cursor
    if (head >= 0 && head < 10) {
        // Cleared so that the second comparison cannot pass on pixels left by the first draw. Rows
        // with the head outside the line are skipped, since cursor must point at one of its
        // pixels.
        paintLine(0, Rgb{});
        cursor = pixelAt(head);
        QCOMPARE(shapeTable[shape](n, dir, false), written);
        QCOMPARE(linePixels(0), expected);
    }
}

void TestShapes::rainbowAdvancesHuePerPixel_data()
{
    QTest::addColumn<int>("startHue");
    QTest::addColumn<QVector<int>>("hues");
    QTest::addColumn<int>("nextHue");
    QTest::newRow("from 0") << 0 << QVector<int>{0, 2, 4} << 6;
    // The hue grows by 2 per pixel and 254 becomes 0, so 250 is followed by 252, 0 and 2.
    QTest::newRow("wraps after 252") << 250 << QVector<int>{250, 252, 0} << 2;
}

void TestShapes::rainbowAdvancesHuePerPixel()
{
    QFETCH(int, startHue);
    QFETCH(QVector<int>, hues);
    QFETCH(int, nextHue);
    engineReset(10, 1);
    prepareLine(0);
    rainbowHue = static_cast<uint16_t>(startHue);
    // Gives both holders of the hue the same start; brightness 200 instead of 255 shows that the
    // top byte is used.
    wheelWord = static_cast<uint32_t>(startHue) | (200u << 24);
    QCOMPARE(drawShapeFrom(0, 0, 3, 1, false, true), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(pixel(0, i), wheel(hues[i], 200));
    QCOMPARE(int(rainbowHue), nextHue);
}

void TestShapes::positionFractions_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("pixelIndex");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("tail");
    // 10-pixel line: pixel = pos * 10 / 16384, fraction = (pos * 10 / 512) mod 32
    QTest::newRow("start") << 0 << 0 << 1 << 32;
    // 20000 / 16384 gives pixel 1; 20000 / 512 gives 39, and 39 mod 32 is 7. The head gets 7 + 1 =
    // 8 and the tail 32 - 7 = 25.
    QTest::newRow("inside pixel 1") << 2000 << 1 << 8 << 25;
    QTest::newRow("last 32nd of pixel 4") << 8191 << 4 << 32 << 1;
    QTest::newRow("line end") << 16384 << 10 << 1 << 32;
    // Division must round down, not toward zero: -1000 / 16384 gives -1, and -1000 / 512 gives -2,
    // which is 30 mod 32, hence 31 and 2.
    QTest::newRow("just before the start") << -100 << -1 << 31 << 2;
}

void TestShapes::positionFractions()
{
    QFETCH(int, pos);
    QFETCH(int, pixelIndex);
    QFETCH(int, head);
    QFETCH(int, tail);
    engineReset(10, 1);
    prepareLine(0);
    QCOMPARE(positionPixel(pos), pixelIndex);
    setPositionFractions(pos);
    QCOMPARE(int(headFraction), head);
    QCOMPARE(int(tailFraction), tail);
}

void TestShapes::mirroredPlacement()
{
    engineReset(10, 1);
    prepareLine(0);
    // position 2000 is pixel 1 with 8/32 at the head; the body trails toward the line start
    QCOMPARE(drawShapeAt(0, 2000, 3, false, false), 2);
    QCOMPARE(litPixels(), (QVector<int>{0, 1}));
    QCOMPARE(pixel(0, 1), (Rgb{50, 25, 10}));
    QCOMPARE(pixel(0, 0), (Rgb{200, 100, 40}));

    // mirrored: the head lands on pixel 8 and the body trails toward the line end
    paintLine(0, Rgb{});
    // Pixel 1 becomes 9 - 1 = 8 and the third pixel, 10, is clipped. The gradient still starts at
    // the head: 200 * 128 / 3 = 8533, and (25600 - 8533) / 128 = 133.
    QCOMPARE(drawShapeAt(1, 2000, 3, true, false), 2);
    QCOMPARE(litPixels(), (QVector<int>{8, 9}));
    QCOMPARE(pixel(0, 8), (Rgb{50, 25, 10}));
    QCOMPARE(pixel(0, 9), (Rgb{133, 66, 26}));   // second pixel of the decreasing body, full coverage
}

void TestShapes::trainDrawsCopiesAndAdvances()
{
    engineReset(100, 1);
    engineClock = 1000;
    prepareLine(0);
    // bodies of 10 pixels every quarter line, the leader at 3/4 of the line
    Particle &r = makeRecord(0, 1, 10, 4096, 12288 + 300);
    r.speed = 10;   // speedTable[10] = 11 per time unit
    r.lastTime = 995;
    // Draws at the old position and advances afterwards, so the lit pixels match 12588 while the
    // stored position already includes the 55 units.
    drawTrains(lineStates[0], false);
    // heads at pixels 76, 51, 26, 1 (positions 12588, 8492, 4396, 300)
    QCOMPARE(litPixels(), range(0, 1) + range(17, 26) + range(42, 51) + range(67, 76));
    QCOMPARE(int(r.copies), 4);
    QCOMPARE(r.pos, 12588 + 5 * 11);
    QCOMPARE(r.lastTime, 1000u);
    // Counted in 32nds of a pixel: 12643 * 100 / 512 = 2469, which is pixel 77 and 5/32.
    QCOMPARE(r.pixelPos, (12588 + 55) * 100 / 512);
}

void TestShapes::trainWrapsByOnePeriod()
{
    engineReset(100, 1);
    prepareLine(0);
    // the leader's body (pixels 103..112) has left the far end
    Particle &r = makeRecord(0, 1, 10, 8192, 16384 + 2000);
    drawTrains(lineStates[0], false);
    // The copy behind, at 10192, takes over as leader, so the picture does not jump.
    QCOMPARE(r.pos, 16384 + 2000 - 8192);   // speed 0: only the wrap moved it
    QCOMPARE(litPixels(), range(3, 12) + range(53, 62));
    QCOMPARE(int(r.copies), 2);

    // a leader whose tail is still in the line does not wrap
    paintLine(0, Rgb{});
    r.pos = 16384 + 1000;   // head pixel 106, body 97..106
    drawTrains(lineStates[0], false);
    QCOMPARE(r.pos, 16384 + 1000);
    QCOMPARE(litPixels(), range(0, 6) + range(47, 56) + range(97, 99));
}

void TestShapes::trainSurvivesClockJump()
{
    // a jump of the clock far beyond one period must not leave the repeating pattern empty, nor overflow
    engineReset(100, 1);
    prepareLine(0);
    Particle &r = makeRecord(0, 1, 5, 1600, 0);
    r.speed = 127;
    // The second clock lies more than 2^31 after the first, so the elapsed time does not fit a
    // signed 32-bit value.
    for (uint32_t clock : {100000u, 4000000000u, 4000000100u}) {
        engineClock = clock;
        drawTrains(lineStates[0], false);
        paintLine(0, Rgb{});
        // The call before this one absorbs the jump; this one runs at the same clock and draws
        // from the position the jump produced.
        drawTrains(lineStates[0], false);
        QVERIFY2(int(r.copies) >= 9, qPrintable(QString("%1 copies at clock %2").arg(r.copies).arg(clock)));
        QVERIFY(!litPixels().isEmpty());
        // 2^24 is 1024 line lengths.
        QVERIFY(r.pos >= -(1 << 24) && r.pos <= (1 << 24));
    }
}

void TestShapes::singleShotFreesRecord_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("freed");
    QTest::addColumn<QVector<int>>("lit");
    QTest::newRow("still crossing") << 17000 << 1 << false << range(94, 99);
    QTest::newRow("left the line: freed") << 18000 << 1 << true << QVector<int>{};
    // The leader at 18000 covers pixels 100 to 109, all outside. The follower is still visible, so
    // the record is kept with its count lowered to 1.
    QTest::newRow("two copies: one left, the second still in") << 18000 << 2 << false << range(0, 9);
}

void TestShapes::singleShotFreesRecord()
{
    QFETCH(int, pos);
    QFETCH(int, copies);
    QFETCH(bool, freed);
    QFETCH(QVector<int>, lit);
    engineReset(100, 1);
    prepareLine(0);
    // with two copies the second one sits at pos - period = 1500, head on pixel 9
    Particle &r = makeRecord(0, 1, 10, copies == 1 ? 32768 : pos - 1500, pos);
    r.copies = static_cast<uint8_t>(copies);
    drawTrains(lineStates[0], true);
    // Kind 0 marks a free slot. The slot stays in the array, so r can still be read.
    QCOMPARE(r.kind == 0, freed);
    QCOMPARE(litPixels(), lit);
    if (!freed)
        QCOMPARE(int(r.copies), 1);
}

void TestShapes::recordWeightAndRestore()
{
    engineReset(10, 1);
    prepareLine(0);
    opacity = 256;
    // Differs from the record's colour, to show that drawTrains draws with the record's own values
    // and then puts the caller's registers back.
    fgColour = makeColour(1, 2, 3);
    Particle &r = makeRecord(0, 1, 2, 32768, 16384 * 5 / 10);   // head pixel 5
    r.weight = 128;
    drawTrains(lineStates[0], false);
    QCOMPARE(pixel(0, 5), (Rgb{3, 1, 0}));   // head covered 1/32 at half weight
    // Kind 1 draws a solid body, so this pixel is the plain colour at half weight.
    QCOMPARE(pixel(0, 4), (Rgb{100, 50, 20}));
    QCOMPARE(int(opacity), 256);
    QCOMPARE(rgb(fgColour), (Rgb{1, 2, 3}));
}

void TestShapes::fastRecordsDoNotReadPastSpeedTable()
{
    engineReset(100, 1);
    prepareLine(0);
    Particle &r = makeRecord(0, 1, 5, 32768, 0);
    r.speed = 254;   // speeds above 127 move at the table's last step
    engineClock = 10;
    drawTrains(lineStates[0], true);
    // Ten units have passed since makeRecord, which relies on engineReset leaving the clock at 0.
    QCOMPARE(r.pos, 10 * speedTable[127]);
    // Covers the lower end of the table: a negative index gives 0.
    QCOMPARE(speedAt(-3), 0);
}

QTEST_APPLESS_MAIN(TestShapes)
#include "tst_shapes.moc"
