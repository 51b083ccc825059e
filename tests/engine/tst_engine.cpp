// The per-line pipeline (colours, dimmer and strobe, special functions, fading, sparkles, grouping) and the
// fixed effects 1 to 9, checked by the pixels they produce.
#include "enginetestutil.h"

#include <QtTest>

// Drives the engine frame by frame through its global inputs and compares the resulting pixels
// with hand-derived values. A typical test writes the DMX channels, runs a frame at a chosen
// clock, then reads the pixel buffer or the line state. Engine state carries over from frame to
// frame, so the order of frames inside a test is part of what it checks. Frames are normally 3
// clock units apart. Expected colours go through the same rounding-down blend as the engine, which
// is why full red over black reads 254 and not 255.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so each row
    // starts on one fresh line of 32 LEDs. Tests that need another layout call engineReset again
    // themselves.
    void init() { engineReset(32, 1); }

    void colourWheel_data();
    void colourWheel();
    void colourWheel384_data();
    void colourWheel384();
    void programmedColours();

    void dimmer_data();
    void dimmer();
    void strobePeriod();

    void effectZeroFreesParticlesAndRestarts();
    void pixelGroupingAndExpansion();
    void pixelGroupingRejectsSingleGroup();
    void sparklesPersist();
    void fadingPassesIntermediateColours();
    void singleLedLineNeverRendered_data();
    void singleLedLineNeverRendered();
    void lineGroupingMergesLines();
    void dimmerMixScalesBackground();
    void heldSpecialFunctions_data();
    void heldSpecialFunctions();
    void effectFadeIn_data();
    void effectFadeIn();

    void solidAndRainbow();
    void gradient_data();
    void gradient();
    void repeatingGradient();
    void oscillation();
    void colourCycles_data();
    void colourCycles();
    void breathing();
    void backgroundOnly();
    void rgbColour();
    void rgbProBlink();
};

// The first ramp climbs 6 per step, so value 21 gives green 21 * 6 = 126 and value 42 gives 252,
// not 255. Values 253 and 254 are not hues but the two programmable colours, shown here with their
// defaults.
void TestEngine::colourWheel_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("dimmer");
    QTest::addColumn<Rgb>("expected");
    QTest::newRow("0 red") << 0 << 255 << Rgb{255, 0, 0};
    QTest::newRow("21 orange") << 21 << 255 << Rgb{255, 126, 0};
    QTest::newRow("42 yellow") << 42 << 255 << Rgb{252, 255, 0};
    QTest::newRow("84 green") << 84 << 255 << Rgb{0, 255, 0};
    QTest::newRow("126 cyan") << 126 << 255 << Rgb{0, 252, 255};
    QTest::newRow("168 blue") << 168 << 255 << Rgb{0, 0, 255};
    QTest::newRow("210 magenta") << 210 << 255 << Rgb{255, 0, 252};
    QTest::newRow("252 back to red") << 252 << 255 << Rgb{255, 0, 0};
    QTest::newRow("255 special") << 255 << 255 << Rgb{255, 0, 238};
    QTest::newRow("253 white") << 253 << 255 << Rgb{254, 254, 254};
    QTest::newRow("254 amber") << 254 << 255 << Rgb{254, 127, 23};
    QTest::newRow("red half dimmer") << 0 << 127 << Rgb{127, 0, 0};
    QTest::newRow("ramp at half dimmer") << 21 << 127 << Rgb{127, 63, 0};
    QTest::newRow("dimmer 0") << 100 << 0 << Rgb{0, 0, 0};
    QTest::newRow("above 255 is magenta side") << 300 << 255 << Rgb{255, 0, 224};
}

void TestEngine::colourWheel()
{
    QFETCH(int, value);
    QFETCH(int, dimmer);
    QFETCH(Rgb, expected);
    QCOMPARE(wheel(value, dimmer), expected);
    // The wheel also leaves its result in the global wheelOut. This check relies on the call in
    // the line above having just run with the same arguments.
    QCOMPARE(rgb(wheelOut), expected);
}

// This wheel has six legs of 64 steps, so the primary and secondary colours land on multiples of
// 64 at full strength. Value 384 is the last step before the wrap and still carries a blue of 3,
// so it differs from value 0.
void TestEngine::colourWheel384_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("dimmer");
    QTest::addColumn<Rgb>("expected");
    QTest::newRow("0") << 0 << 255 << Rgb{255, 0, 0};
    QTest::newRow("64 yellow") << 64 << 255 << Rgb{255, 255, 0};
    QTest::newRow("128 green") << 128 << 255 << Rgb{0, 255, 0};
    QTest::newRow("192 cyan") << 192 << 255 << Rgb{0, 255, 255};
    QTest::newRow("256 blue") << 256 << 255 << Rgb{0, 0, 255};
    QTest::newRow("320 magenta") << 320 << 255 << Rgb{255, 0, 255};
    QTest::newRow("384 end") << 384 << 255 << Rgb{255, 0, 3};
    QTest::newRow("32 half dimmer") << 32 << 128 << Rgb{128, 64, 0};
}

void TestEngine::colourWheel384()
{
    QFETCH(int, value);
    QFETCH(int, dimmer);
    QFETCH(Rgb, expected);
    // The leading :: is required: inside the class the plain name finds the test slot, which hides
    // the engine function.
    QCOMPARE(rgb(::colourWheel384(value, dimmer)), expected);
}

void TestEngine::programmedColours()
{
    // 247 validated on line 0 stores (raw speed, size, spacing) as colour 253, then 254
    setChannels({1, 0, 0, 0, 0, 0, 0, 0});
    // Gives the line a running effect first, so that the next frame can show that storing a colour
    // does not disturb it.
    frame(0);
    setChannels({247, 253, 0, 200, 100, 50, 0, 255});
    frame(3);
    // Reading a stored colour back at dimmer 255 loses a fraction: 200 * 255 / 256 = 199, and
    // likewise 100 becomes 99 and 50 becomes 49.
    QCOMPARE(wheel(253, 255), (Rgb{199, 99, 49}));
    QVERIFY2(lineIs(0, Rgb{254, 0, 0}), "the previous effect keeps running while 247 is held");
    setChannels({247, 254, 0, 10, 20, 30, 0, 255});
    frame(6);
    QCOMPARE(wheel(254, 255), (Rgb{9, 19, 29}));
    setChannels({1, 253, 0, 0, 0, 0, 0, 0});
    frame(9);
    // The stored colour is now used as an ordinary foreground, so it is rounded down a second time
    // by the blend: 199 * 255 / 256 gives 198.
    QCOMPARE(pixel(0, 5), blendRef(Rgb{0, 0, 0}, Rgb{199, 99, 49}, 255));
    sequenceurInit(32, 1);   // programmed colours go back to their defaults
    QCOMPARE(wheel(254, 255), (Rgb{254, 127, 23}));
}

// The dimmer channel has two ranges: from 0 to 100 the foreground darkens but still covers the
// background, from 150 to 200 it keeps its colour and turns transparent.
void TestEngine::dimmer_data()
{
    QTest::addColumn<int>("dimmer");
    QTest::addColumn<Rgb>("foreground");
    QTest::addColumn<Rgb>("expected");   // effect 1 red over a blue background
    const Rgb blue{0, 0, 255};
    QTest::newRow("0 full red") << 0 << Rgb{255, 0, 0} << blendRef(blue, Rgb{255, 0, 0}, 255);
    QTest::newRow("50 half bright") << 50 << wheel(0, 127) << blendRef(blue, wheel(0, 127), 255);
    QTest::newRow("100 black foreground") << 100 << Rgb{0, 0, 0} << blendRef(blue, Rgb{0, 0, 0}, 255);
    // Weight 127 gives red 255 * 127 >> 8 = 126. Blue is 255 + (-32385 >> 8) = 255 - 127 = 128,
    // because the arithmetic shift rounds negative numbers down, so the two halves do not mirror
    // each other.
    QTest::newRow("150 half transparent") << 150 << Rgb{255, 0, 0} << Rgb{126, 0, 128};
    QTest::newRow("200 transparent") << 200 << Rgb{255, 0, 0} << blue;
}

void TestEngine::dimmer()
{
    QFETCH(int, dimmer);
    QFETCH(Rgb, foreground);
    QFETCH(Rgb, expected);
    setChannels({1, 0, dimmer, 0, 0, 0, 168, 255});
    frame(0);
    // The foreground is checked before blending, which tells a wrong dimmer apart from a wrong
    // opacity: rows 150 and 200 leave it at full red and differ only in the pixels.
    QCOMPARE(rgb(fgColour), foreground);
    QCOMPARE(pixel(0, 0), expected);
    QVERIFY(lineIs(0, expected));
}

void TestEngine::strobePeriod()
{
    // 201: lit for 2 frames, dark for 3; 255: lit for 2, dark for 57
    for (int value : {201, 255}) {
        // Both values run in one test function, so init does not run between them. The reset makes
        // the second pattern start at the beginning of a lit phase too.
        engineReset(32, 1);
        setChannels({1, 0, value, 0, 0, 0, 0, 0});
        QString pattern;
        for (int f = 0; f < 64; ++f) {
            frame(static_cast<uint32_t>(f * 3));
            pattern += pixel(0, 0).r > 0 ? 'X' : '.';
        }
        const QString dark(value == 201 ? 3 : 57, '.');
        const QString cycle = "XX" + dark;
        // The cycle is repeated once more than fits and then cut to 64 frames. For 201 that is 13
        // cycles of 5, or 65 characters; for 255 it is 2 cycles of 59, so the start of the second
        // flash is covered as well.
        QCOMPARE(pattern, cycle.repeated(64 / cycle.size() + 1).left(64));
        // The pattern samples only pixel 0; this confirms for the last frame that the whole line
        // was lit or dark together.
        QCOMPARE(lineIs(0, Rgb{0, 0, 0}), pattern.endsWith('.'));
    }
}

void TestEngine::effectZeroFreesParticlesAndRestarts()
{
    setChannels({4, 0, 0, 40, 0, 0, 168, 255});
    frame(0);
    const Rgb first = pixel(0, 0);
    frame(3);
    QVERIFY(pixel(0, 0) != first);
    // Planted by hand because the oscillation creates no train here; the next frame has to release
    // it.
    particles[lineStates[0].firstParticle].kind = 1;   // a train owned by the line
    setChannels({0, 0, 0, 40, 0, 0, 168, 255});
    frame(6);
    // Black is expected although channels 7 and 8 still ask for a blue background: effect 0 draws
    // no background either.
    QVERIFY(lineIs(0, Rgb{0, 0, 0}));
    QCOMPARE(int(particles[lineStates[0].firstParticle].kind), 0);
    QCOMPARE(int(lineStates[0].lastEffect), 0);
    setChannels({4, 0, 0, 40, 0, 0, 168, 255});
    frame(9);
    QCOMPARE(pixel(0, 0), first);   // the oscillation starts again from its beginning
}

void TestEngine::pixelGroupingAndExpansion()
{
    engineReset(100, 1);
    setChannels({244, 3, 0, 0, 0, 0, 0, 255});
    frame(0);
    // The group count rounds up: 100 LEDs in threes make 33 full groups and one last group holding
    // only LED 99.
    QCOMPARE(int(lineStates[0].count), 34);
    QCOMPARE(int(lineStates[0].groupSize), 3);
    // a gradient over the 34 computed pixels, then spread over the 100 LEDs
    setChannels({2, 0, 0, 0, 0, 0, 168, 255});
    frame(3);
    QCOMPARE(int(lineStates[0].count), 34);
    // The computed pixels must be copied out before the expansion, which writes over the same
    // buffer: LED 3, for instance, held computed pixel 3 and afterwards shows computed pixel 1.
    Rgb computed[34];
    for (int i = 0; i < 34; ++i)
        computed[i] = pixel(0, i);
    QVERIFY(computed[0] != computed[33]);
    // Rendering leaves the 34 values packed at the start of the line; spreading them is a separate
    // step that the test has to call itself.
    expandPixelGroups();
    QCOMPARE(pixel(0, 99), computed[33]);
    for (int led = 96; led <= 98; ++led)
        QCOMPARE(pixel(0, led), computed[32]);
    for (int led = 0; led < 99; ++led)
        QCOMPARE(pixel(0, led), computed[led / 3]);

    // 0 switches grouping off; 255 validated resets it too
    setChannels({244, 0, 0, 0, 0, 0, 0, 255});
    frame(6);
    QCOMPARE(int(lineStates[0].count), 100);
    setChannels({244, 7, 0, 0, 0, 0, 0, 255});
    frame(9);
    // 100 LEDs in groups of 7 round up to 15. This turns grouping on again so that the reset by
    // 255 has something to undo.
    QCOMPARE(int(lineStates[0].count), 15);
    setChannels({255, 0, 0, 0, 0, 0, 0, 255});
    frame(12);
    QCOMPARE(int(lineStates[0].count), 100);
    QCOMPARE(int(lineStates[0].groupSize), 0);
}

void TestEngine::pixelGroupingRejectsSingleGroup()
{
    // a group covering the whole line would leave one pixel, which is never rendered: ignored like a larger one
    engineReset(10, 1);
    for (int g : {10, 11, 200}) {
        setChannels({244, g, 0, 0, 0, 0, 0, 255});
        frame(0);
        QCOMPARE(int(lineStates[0].count), 10);
        QCOMPARE(int(lineStates[0].groupSize), 0);
    }
    // The largest size accepted on 10 LEDs: groups of 9 and 1 leave two pixels, the smallest count
    // that is still rendered.
    setChannels({244, 9, 0, 0, 0, 0, 0, 255});
    frame(3);
    QCOMPARE(int(lineStates[0].count), 2);
}

void TestEngine::sparklesPersist()
{
    // A fixed seed makes the sparkles repeatable, so the threshold on the number of sparkling
    // frames below gives the same verdict on each run.
    engineRandomSeed(7);
    const Rgb blue = blendRef(Rgb{0, 0, 0}, Rgb{0, 0, 255}, 255);
    setChannels({1, 168, 0, 0, 0, 0, 0, 0});
    frame(0);
    QVERIFY(lineIs(0, blue));
    // holding 248 with validation keeps the effect running and switches sparkles on
    setChannels({248, 255, 0, 0, 0, 0, 0, 255});
    frame(3);
    QCOMPARE(int(lineStates[0].sparkles), 1);
    setChannels({1, 168, 0, 0, 0, 0, 0, 0});
    int sparkleFrames = 0;
    bool sawWhite = false;
    for (int f = 2; f < 800; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        bool any = false;
        for (int i = 0; i < 32; ++i) {
            const Rgb p = pixel(0, i);
            if (p != blue) {
                any = true;
                // Over pure blue, a pixel with red and green in it can only come from a sparkle.
                // Blue must stay at least as strong as red, since white is laid over a blue line.
                sawWhite = sawWhite || (p.r > 0 && p.g > 0 && p.b >= p.r);
            }
        }
        sparkleFrames += any;
    }
    QCOMPARE(int(lineStates[0].sparkles), 1);
    QVERIFY2(sparkleFrames > 50, qPrintable(QString::number(sparkleFrames)));
    QVERIFY(sawWhite);
    // 248 with channel 2 = 0 switches them off again
    setChannels({248, 0, 0, 0, 0, 0, 0, 255});
    frame(3000);
    QCOMPARE(int(lineStates[0].sparkles), 0);
}

void TestEngine::fadingPassesIntermediateColours()
{
    setChannels({1, 0, 0, 0, 0, 0, 0, 0});
    frame(0);
    setChannels({250, 1, 0, 0, 0, 0, 0, 255});   // 60 units
    frame(3);
    QCOMPARE(int(lineStates[0].fading), 1);
    QCOMPARE(int(lineStates[0].fadeTime), 60);
    setChannels({1, 0, 0, 0, 0, 0, 0, 0});
    // Going back to effect 1 may itself start a transition. Running well past the 60 units lets it
    // settle, so the colour change below starts from steady red.
    uint32_t clock = 6;
    for (; clock < 200; clock += 3)
        frame(clock);
    QVERIFY(lineIs(0, Rgb{254, 0, 0}));
    // red to blue over 0.6 s: every frame in between shows a mix, ending on blue
    setChannels({1, 168, 0, 0, 0, 0, 0, 0});
    const uint32_t start = clock;
    int mixed = 0;
    Rgb previous{254, 0, 0};
    // The loop runs 21 frames, from the change itself to exactly 60 units later. Red may never
    // rise and blue may never fall, and at least 15 frames must contain both; a jump or a flicker
    // back would fail.
    for (; clock <= start + 60; clock += 3) {
        frame(clock);
        const Rgb p = pixel(0, 0);
        QVERIFY(p.r <= previous.r && p.b >= previous.b);
        mixed += p.r > 0 && p.b > 0;
        previous = p;
    }
    QVERIFY2(mixed >= 15, qPrintable(QString::number(mixed)));
    // The loop has left the clock 3 units past the fade time, so this frame must show the target
    // colour with no trace of red.
    frame(clock);
    QVERIFY(lineIs(0, Rgb{0, 0, 254}));
}

void TestEngine::singleLedLineNeverRendered_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("master") << int(kModeMaster);
    QTest::newRow("slave") << int(kModeSlave);
    QTest::newRow("pro") << int(kModePro);
}

void TestEngine::singleLedLineNeverRendered()
{
    QFETCH(int, mode);
    engineReset(1, 3);
    // Three lines of one LED take 9 bytes. The filler is a value that the requested background,
    // full red, would overwrite in every byte, so a single rendered pixel shows up.
    std::fill(pixelBuffer, pixelBuffer + 9, 0x55);
    setChannels({8, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0});
    // Slave mode reads its own block of 8 channels per line, so each line gets the same request
    // there as through the DMX input.
    for (int l = 0; l < 3; ++l) {
        slaveChannels[8 * l] = 8;
        slaveChannels[8 * l + 7] = 255;
    }
    frame(0, static_cast<uint8_t>(mode));
    for (int i = 0; i < 9; ++i)
        QCOMPARE(int(pixelBuffer[i]), 0x55);
}

void TestEngine::lineGroupingMergesLines()
{
    // 245 validated with 2: lines (0,1) and (2,3) draw as one line each, over both lines' pixels
    engineReset(8, 4);
    setChannels({245, 2, 0, 0, 0, 0, 0, 255});
    frame(0);
    // The first line of a group takes over the pixels of the whole group and the others drop to a
    // count of 0, which keeps them from drawing over it.
    QCOMPARE(int(lineStates[0].count), 16);
    QCOMPARE(int(lineStates[1].count), 0);
    QCOMPARE(int(lineStates[2].count), 16);
    setChannels({2, 0, 0, 0, 0, 0, 168, 255});
    frame(3);
    // one gradient across 16 pixels: the second line continues the first
    QVERIFY(pixel(0, 0) != pixel(1, 0));
    QCOMPARE(pixel(1, 7), blendRef(Rgb{0, 0, 255}, Rgb{255, 0, 0}, 255));
    setChannels({255, 0, 0, 0, 0, 0, 0, 255});
    frame(6);
    for (int l = 0; l < 4; ++l)
        QCOMPARE(int(lineStates[l].count), 8);
}

// Channel 8 is the validation. Without it, 245, 246 and 250 blank the line, while 248 lets the old
// effect run on and 249 acts at once: opacity 128 turns red into 255 * 128 >> 8 = 127.
void TestEngine::heldSpecialFunctions_data()
{
    // the line shows red (effect 1) on black, then the special function is held for one frame
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<Rgb>("expected");
    const Rgb red{254, 0, 0};
    QTest::newRow("248 without validation continues") << QList<int>{248, 0} << red;
    QTest::newRow("248 validated, value without meaning") << QList<int>{248, 7, 0, 0, 0, 0, 0, 255} << red;
    QTest::newRow("250 validated off continues") << QList<int>{250, 0, 0, 0, 0, 0, 0, 255} << red;
    QTest::newRow("247 validated, not 253 or 254") << QList<int>{247, 7, 0, 0, 0, 0, 0, 255} << red;
    QTest::newRow("249 fixes the opacity") << QList<int>{249, 128} << Rgb{127, 0, 0};
    QTest::newRow("249 opacity 0") << QList<int>{249, 0} << Rgb{};
    QTest::newRow("246 without validation is an empty effect") << QList<int>{246, 200} << Rgb{};
    QTest::newRow("250 without validation is an empty effect") << QList<int>{250, 1} << Rgb{};
    QTest::newRow("245 without validation is an empty effect") << QList<int>{245, 2} << Rgb{};
}

void TestEngine::heldSpecialFunctions()
{
    QFETCH(QList<int>, held);
    QFETCH(Rgb, expected);
    setChannels({1, 0, 0, 0, 0, 0, 0, 0});
    frame(0);
    QVERIFY(lineIs(0, Rgb{254, 0, 0}));
    // The held values come as a list of varying length, so all channels are cleared first;
    // otherwise leftovers of the previous frame could pass for a validation.
    std::fill(dmxIn, dmxIn + 16, 0);
    for (int i = 0; i < held.size(); ++i)
        dmxIn[i] = static_cast<uint8_t>(held[i]);
    frame(3);
    QVERIFY2(lineIs(0, expected), qPrintable(describe(pixel(0, 0))));
}

void TestEngine::effectFadeIn_data()
{
    // fading on for 60 units; effect 1 (red) replaces the blue background of effect 8 at clock 100
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<Rgb>("expected");
    QTest::newRow("at the change: weight 1 of 256") << 0 << Rgb{0, 0, 255};
    // 30 of 60 units give an opacity of 255 * 30 / 60 = 127, hence the same mix as the half
    // transparent dimmer row.
    QTest::newRow("half way: opacity 127") << 30 << Rgb{126, 0, 128};
    QTest::newRow("at the fade time: full") << 60 << Rgb{254, 0, 0};
    QTest::newRow("after it") << 90 << Rgb{254, 0, 0};
}

void TestEngine::effectFadeIn()
{
    // slave mode: in master mode the same 250 also starts the line stage's effect transition first
    QFETCH(int, elapsed);
    QFETCH(Rgb, expected);
    auto slave = [](std::initializer_list<int> values, uint32_t clock) {
        std::fill(slaveChannels, slaveChannels + 8, 0);
        std::copy(values.begin(), values.end(), slaveChannels);
        frame(clock, kModeSlave);
    };
    slave({8, 0, 0, 0, 0, 0, 168, 255}, 0);
    slave({250, 1, 0, 0, 0, 0, 0, 255}, 1);
    // Returns to the background effect and leaves 98 units before the change, longer than the fade
    // time, so nothing is still fading at clock 100.
    slave({8, 0, 0, 0, 0, 0, 168, 255}, 2);
    slave({1, 0, 0, 0, 0, 0, 168, 255}, 100);
    // The fade is timed from the frame in which the effect changes, so that frame must always run;
    // later rows then jump straight to the moment under test with a second one.
    if (elapsed > 0)
        slave({1, 0, 0, 0, 0, 0, 168, 255}, 100 + static_cast<uint32_t>(elapsed));
    QVERIFY2(lineIs(0, expected), qPrintable(describe(pixel(0, 0))));
}

// With the mix switched on, the dimmer channel also darkens the background: blue becomes 255 * 127
// / 256 = 126. The setting outlives the special function and stays until 255 is validated.
void TestEngine::dimmerMixScalesBackground()
{
    setChannels({246, 200, 0, 0, 0, 0, 0, 255});
    frame(0);
    QCOMPARE(int(dimmerMix), 1);
    setChannels({8, 0, 50, 0, 0, 0, 168, 255});
    frame(3);
    // brightness 50 % -> 127 of 255 scales the background
    QCOMPARE(pixel(0, 0), (Rgb{0, 0, 255 * 127 / 256}));
    setChannels({255, 0, 0, 0, 0, 0, 0, 255});
    frame(6);
    QCOMPARE(int(dimmerMix), 0);
}

void TestEngine::solidAndRainbow()
{
    setChannels({1, 84, 0, 0, 0, 0, 0, 0});
    frame(0);
    QVERIFY(lineIs(0, blendRef(Rgb{0, 0, 0}, Rgb{0, 255, 0}, 255)));

    // rainbow: pixel i takes wheel value fxPos + i / 4 (channel 5 = 0), the start moves by channel 4
    engineReset(32, 1);
    setChannels({1, 255, 0, 10, 0, 0, 0, 0});
    // The first two frames share a start value; the movement shows from the third frame on. In
    // frame 3, pixel 31 takes wheel value (4 * 21 + 31) / 4 = 28.
    const int starts[] = {1, 1, 11, 21};
    for (int f = 0; f < 4; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        for (int i : {0, 5, 31})
            QCOMPARE(pixel(0, i), blendRef(Rgb{}, rgb(::colourWheel384((4 * starts[f] + i) / 4, 255)), 255));
    }
    // reversed speed runs backwards through the wheel, wrapping below 1
    engineReset(32, 1);
    setChannels({1, 255, 0, 245, 40, 0, 0, 0});
    for (int f = 0; f < 3; ++f)
        frame(static_cast<uint32_t>(3 * f));
    QCOMPARE(pixel(0, 0), blendRef(Rgb{}, rgb(::colourWheel384(374, 255)), 255));
    // channel 5 = 40 spreads the rainbow: 41 quarter steps per pixel
    QCOMPARE(pixel(0, 1), blendRef(Rgb{}, rgb(::colourWheel384((4 * 374 + 41 - 1536) / 4, 255)), 255));
    // Positions are counted in quarter steps and wrap at 4 * 384 = 1536. Pixel 0 is at 1496; pixel
    // 1 reaches 1537 and wraps to 1, wheel value 0; pixel 2 reaches 1578 and wraps to 42, wheel
    // value 10.
    QCOMPARE(pixel(0, 2), blendRef(Rgb{}, rgb(::colourWheel384((4 * 374 + 82 - 1536) / 4, 255)), 255));
}

void TestEngine::gradient_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("colourPixel");
    QTest::addColumn<int>("backgroundPixel");
    QTest::newRow("forward: colour at the last pixel") << 0 << 31 << 0;
    QTest::newRow("reverse: colour at the first pixel") << 200 << 0 << 31;
}

// This effect uses the speed channel only for its direction here: 200 lies in the reversed half
// and swaps the two ends.
void TestEngine::gradient()
{
    QFETCH(int, speed);
    QFETCH(int, colourPixel);
    QFETCH(int, backgroundPixel);
    setChannels({2, 0, 0, speed, 0, 0, 168, 255});
    frame(0);
    const Rgb blue{0, 0, 255};
    QCOMPARE(pixel(0, colourPixel), blendRef(blue, Rgb{255, 0, 0}, 255));
    // 7-bit steps of (blue - red) / 32: the far end stops one step short of the background
    const int step = -255 * 128 / 32;
    // Each step is -1020 in 7-bit fixed point. After 31 steps red is (32640 - 31620) >> 7 = 7 and
    // blue is 31620 >> 7 = 247, so the far pixel is nearly but not quite blue.
    QCOMPARE(pixel(0, backgroundPixel),
             blendRef(blue, Rgb{(255 * 128 + 31 * step) >> 7, 0, (-31 * step) >> 7}, 255));
    const int dir = colourPixel == 0 ? 1 : -1;
    for (int k = 1; k < 32; ++k) {   // red falls and blue rises away from the colour end
        QVERIFY(pixel(0, colourPixel + dir * k).r < pixel(0, colourPixel + dir * (k - 1)).r);
        QVERIFY(pixel(0, colourPixel + dir * k).b > pixel(0, colourPixel + dir * (k - 1)).b);
    }
}

// Channel 4 sets the start pixel here, and channels 5 and 6 set the leg lengths, scaled by the
// line length: 16 * 32 / 256 = 2 is raised to the minimum of 4, while 64 gives 8.
void TestEngine::repeatingGradient()
{
    // start pixel 128 * 32 / 256 = 16; both legs 4 pixels (the minimum): period 8 in both directions
    setChannels({3, 0, 0, 128, 16, 16, 168, 255});
    frame(0);
    const Rgb front = blendRef(Rgb{0, 0, 255}, Rgb{255 * 255 / 256, 0, 0}, 255);
    // The pattern is mirrored around the start, so pixels 16 and 15 are both the first pixel of a
    // leg and show the same colour.
    QCOMPARE(pixel(0, 16), front);
    QCOMPARE(pixel(0, 15), front);
    for (int i = 24; i < 32; ++i)   // copies of the period after the start pixel
        QCOMPARE(pixel(0, i), pixel(0, i - 8));
    for (int i = 0; i < 8; ++i)     // and of the period before it
        QCOMPARE(pixel(0, i), pixel(0, i + 8));
    QCOMPARE(pixel(0, 20), blendRef(Rgb{0, 0, 255}, Rgb{0, 0, 255}, 255));   // second leg starts on B
    QVERIFY(pixel(0, 19).r < pixel(0, 16).r);   // running toward the background
    QVERIFY(pixel(0, 12).r < pixel(0, 15).r);
    // start 0: nothing is drawn toward the line start, and the pattern begins at pixel 0
    setChannels({3, 0, 0, 0, 64, 32, 168, 255});   // lenA 8, lenB 4
    frame(3);
    // Legs of 8 and 4 make a period of 12, so the front colour returns at pixels 0, 12 and 24.
    QCOMPARE(pixel(0, 0), front);
    QCOMPARE(pixel(0, 12), front);
    QCOMPARE(pixel(0, 24), front);
}

void TestEngine::oscillation()
{
    // falls from 80 by channel 4 per frame, reflects at 0 and rises again
    setChannels({4, 0, 0, 40, 0, 0, 168, 255});
    const int positions[] = {80, 40, 0, 40, 80, 120};
    for (int f = 0; f < 6; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        const int p = positions[f];
        // The position is a share of 2048. At 80, red is 255 - 20400 / 2048 = 246 and blue is 9;
        // integer division drops the fraction toward zero, so the order of the operations matters.
        const Rgb mix{255 + (0 - 255) * p / 2048, 0, 0 + 255 * p / 2048};
        QCOMPARE(pixel(0, 7), blendRef(Rgb{0, 0, 255}, mix, 255));
    }
}

void TestEngine::colourCycles_data()
{
    QTest::addColumn<int>("effect");
    QTest::addColumn<QList<int>>("frames");
    QTest::addColumn<QList<Rgb>>("colours");   // before brightness and blending
    // Both effects move 2 per frame, so a leg from 0 to 254 takes 127 frames. The cycle repeats
    // after five legs, 635 frames, and the pulses after six, 762; the last column of each row lies
    // in the second round.
    QTest::newRow("5 cycle") << 5 << QList<int>{0, 1, 127, 254, 381, 508, 635, 762}
                             << QList<Rgb>{{0, 0, 254}, {2, 0, 252}, {254, 0, 0}, {254, 254, 0}, {0, 254, 0},
                                           {0, 254, 254}, {0, 0, 254}, {254, 0, 0}};
    QTest::newRow("6 pulses") << 6 << QList<int>{0, 1, 127, 254, 381, 508, 635, 762, 889}
                              << QList<Rgb>{{0, 0, 0}, {2, 0, 0}, {254, 0, 0}, {0, 0, 0}, {0, 254, 0},
                                            {0, 0, 0}, {0, 0, 254}, {0, 0, 0}, {254, 0, 0}};
}

void TestEngine::colourCycles()
{
    QFETCH(int, effect);
    QFETCH(QList<int>, frames);
    QFETCH(QList<Rgb>, colours);
    setChannels({effect, 0, 0, 0, 0, 0, 0, 0});
    int next = 0;
    // The effects advance once per frame, so the frames between the checkpoints must run too. The
    // list has to be in rising order, and ending at its last entry keeps next from being read past
    // the end.
    for (int f = 0; f <= frames.last(); ++f) {
        frame(static_cast<uint32_t>(3 * f));
        if (f == frames[next]) {
            const Rgb c = colours[next];
            QCOMPARE(pixel(0, 3), blendRef(Rgb{}, Rgb{c.r * 255 / 256, c.g * 255 / 256, c.b * 255 / 256}, 255));
            ++next;
        }
    }
}

void TestEngine::breathing()
{
    // from 4 x channel 5 (0) up by 16 per frame to 4 x channel 6 (256), then back down
    setChannels({7, 0, 0, 16, 0, 64, 168, 40});
    const Rgb background = wheel(168, 40);
    for (int f = 0; f <= 32; ++f) {
        frame(static_cast<uint32_t>(3 * f));
        const int level = f <= 16 ? 16 * f : 16 * (32 - f);
        const Rgb c = wheel(0, level / 4);
        // The brighter of foreground and background wins in each component instead of a blend, so
        // the dim blue stays visible under the red at every level. At frame 16 the level is 256,
        // which is dimmer 64.
        QCOMPARE(pixel(0, 9), (Rgb{std::max(c.r, background.r), std::max(c.g, background.g),
                                   std::max(c.b, background.b)}));
    }
}

void TestEngine::backgroundOnly()
{
    setChannels({8, 0, 0, 0, 0, 0, 42, 200});
    frame(0);
    // The background is written directly, without a blend, so the expected value is the plain
    // wheel colour with no further rounding loss.
    QVERIFY(lineIs(0, wheel(42, 200)));
}

void TestEngine::rgbColour()
{
    setChannels({9, 0, 0, 10, 120, 250, 0, 0});
    frame(0);
    // Brightness turns 10, 120 and 250 into 9, 119 and 249 in the foreground; the blend onto the
    // black line then rounds down once more.
    const Rgb c{10 * 255 / 256, 120 * 255 / 256, 250 * 255 / 256};
    QCOMPARE(rgb(fgColour), c);
    QVERIFY(lineIs(0, blendRef(Rgb{}, c, 255)));
    // the raw speed channel is the red component, even above 127
    setChannels({9, 0, 0, 200, 0, 0, 0, 0});
    frame(3);
    QVERIFY(lineIs(0, blendRef(Rgb{}, Rgb{200 * 255 / 256, 0, 0}, 255)));
}

void TestEngine::rgbProBlink()
{
    // pro mode: the pro colour (channels 9-11 at dimmer 15) for counter 0..channel 5, background to channel 6
    engineReset(16, 2);
    // Channels 12 to 14 hold the background (0, 0, 90). With channel 5 = 1 and channel 6 = 3,
    // counters 0 and 1 show the colour, 2 and 3 the background, and the counter starts over after
    // four frames.
    setChannels({9, 0, 0, 0, 1, 3, 0, 0, 200, 100, 50, 0, 0, 90, 255, 0});
    const Rgb pro = blendRef(Rgb{0, 0, 90}, Rgb{200, 100, 50}, 255);
    QString pattern;
    for (int f = 0; f < 12; ++f) {
        frame(static_cast<uint32_t>(3 * f), kModePro);
        QVERIFY(lineIs(1, pixel(0, 0)));
        // A question mark stands for any third colour, so a failure shows in which frame the blink
        // went wrong.
        pattern += pixel(0, 0) == pro ? 'F' : pixel(0, 0) == Rgb{0, 0, 90} ? 'B' : '?';
    }
    QCOMPARE(pattern, QString("FFBBFFBBFFBB"));
}

// The tests need no application object or event loop, so none is created. The moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(TestEngine)
#include "tst_engine.moc"
