// Flames (effects 170 to 174): a flame whose height jumps randomly around the spacing channel, with a spark
// leaving its tip now and then. The frame stage flickers the background dimmer (172, 174) and the dimmer (173,
// 174); 174 reaches this file as 173.
//
// fxPos/fxPos2: flame height h in 32nds of a pixel (wide); fxPos3: h / 32; fxA, fxB: the colour flicker levels of
// 171. The spark lives in the line's first record.
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int kDecreasing = 1;
constexpr int kIncreasing = 2;
constexpr int kGradient = 6;

// One random step of a flicker level within 100..255.
uint8_t flickerStep(int level, int amplitude)
{
    const int step = amplitude - static_cast<int>(engineRandom() % static_cast<uint32_t>(2 * amplitude));
    return static_cast<uint8_t>(std::clamp(level + step, 100, 255));
}

void launchSpark(LineState &line, int count, int height, bool gradient)
{
    Particle *spark = lineRecord(line, 0);
    if (!spark || spark->kind != 0)
        return;
    *spark = Particle();
    // a gradient spark runs from the background colour at its head to the colour at its tail
    const Colour c = gradient ? bgColour : fgColour;
    spark->kind = (gradient ? kGradient : kIncreasing) + 1;
    spark->colour[0] = static_cast<uint8_t>(std::min<int>(c.r, 255));
    spark->colour[1] = static_cast<uint8_t>(std::min<int>(c.g, 255));
    spark->colour[2] = static_cast<uint8_t>(std::min<int>(c.b, 255));
    spark->rainbowFlag = workCh[1] == 255 ? 255 : 0;
    spark->pos = static_cast<int32_t>(static_cast<int64_t>(height) * 16384 / count);
    spark->bodyLen = static_cast<uint16_t>(count * static_cast<int>(engineRandom() % 40) / 256 + 1);
    spark->speed = static_cast<uint8_t>(20 + engineRandom() % 30);
    spark->dir = reverse;
    spark->weight = 255;
    spark->endPos = spark->pos + static_cast<int32_t>(engineRandom() % 5461);
    spark->period = 32768;   // a single body
    spark->copies = 1;
    spark->lastTime = engineClock;
}

} // namespace

void fxFlames(LineState &line, bool restart)
{
    const int count = line.count;
    const int effect = workCh[0];
    const bool full = effect >= 173;   // the background-filled flame of 173 and 174
    const bool rainbow = workCh[1] == 255;
    const int sizePx = count * workCh[4] / 256;
    const int gapPx = count * workCh[5] / 256;
    if (restart) {
        setFxWide(line, static_cast<uint32_t>(gapPx * 32));
        line.fxA = line.fxB = 255;
    }

    // the height takes a random step of at most channel 4 + 1 32nds, kept between its bounds
    const int reach = rawSpeed + 1;
    int64_t h = static_cast<int64_t>(fxWide(line)) + reach - engineRandom() % static_cast<uint32_t>(2 * reach + 1);
    h = std::min<int64_t>(h, (gapPx + 1 + sizePx / 4) * 32);
    h = std::max<int64_t>(h, std::max((gapPx - sizePx / 8) * 32, 64));
    setFxWide(line, static_cast<uint32_t>(h));
    const int height = static_cast<int>(h / 32);
    line.fxPos3 = static_cast<uint16_t>(std::min(height, 65535));

    if (full) {
        cursor = lineStart;
        fillBackground(count);
    }

    // the spark first, under the flame
    if (engineRandom() % 10000 > 9700)
        launchSpark(line, count, height, full);
    if (Particle *spark = lineRecord(line, 0); spark && spark->kind != 0 && spark->pos > spark->endPos) {
        if (spark->weight < 16 + 17)
            spark->kind = 0;
        else
            spark->weight = static_cast<uint8_t>(spark->weight - 16);
    }
    const Colour background = bgColour;
    if (full)
        bgColour = fgColour;   // the tail colour of the gradient sparks
    drawTrains(line, true);
    bgColour = background;

    Colour tip = fgColour;
    Colour base;
    if (full) {
        // channel 2 + 28, not wrapped: the wheel's own rules above 252 apply
        base = wheelColour(workCh[1] + 28, std::min<int>(brightness, 255));
    } else {
        base = bgColour;
        if (effect == 171) {
            line.fxA = flickerStep(line.fxA, 10);
            line.fxB = flickerStep(line.fxB, 15);
            tip = scaleColour(tip, line.fxA);
            base = scaleColour(base, line.fxB);
        }
    }

    const bool mirror = reverse;
    const Colour savedFg = fgColour;
    fgColour = tip;
    headFraction = tailFraction = 32;
    if (height < 3) {
        drawShapeFrom(kDecreasing, 0, gapPx, 1, mirror, rainbow);
    } else {
        // from the tip back to the line start, the colour running to the base colour
        bgColour = base;
        drawShapeFrom(kGradient, height, height + 1, 0, mirror, rainbow);
        bgColour = background;
        // and beyond the tip, a short piece fading out (to the background for the filled flame)
        headFraction = tailFraction = 32;
        drawShapeFrom(full ? kGradient : kDecreasing, height, height / 4 + 1, 1, mirror, rainbow);
    }
    fgColour = savedFg;
}
