// Meters and rockets (effects 100 to 104).
#include "engine_internal.h"

#include <algorithm>

namespace {

// Three colours per set (low, middle, top of the meter), selected by channel 2 / 64; drawn scaled by level / 128.
constexpr uint8_t meterColours[4][3][3] = {
    {{0, 127, 0}, {128, 104, 0}, {128, 0, 0}},
    {{0, 32, 128}, {0, 105, 64}, {128, 0, 0}},
    {{120, 100, 20}, {120, 120, 0}, {128, 0, 0}},
    {{128, 30, 90}, {10, 30, 100}, {128, 10, 10}},
};

// Writes n pixels (no blending) from pixel `from` toward the line end (dir 0) or its start (dir 1): colour 1 for
// the first `first` pixels, colour 2 up to pixel `second`, colour 3 beyond. Pixels off the line are skipped.
void drawMeter(int dir, int from, int n, int set, int first, int second, int level)
{
    const int count = lineLength();
    const int step = dir ? -1 : 1;
    for (int k = 0, i = from; k < n; ++k, i += step) {
        if (i < 0 || i >= count)
            continue;
        const uint8_t *c = meterColours[set][k < first ? 0 : k < second ? 1 : 2];
        writePixel(pixelAt(i), makeColour(std::min(c[0] * level / 128, 255), std::min(c[1] * level / 128, 255),
                                          std::min(c[2] * level / 128, 255)));
    }
}

// 100: a level that chases a random target, held for a few frames each, like a sound level meter.
void autoMeter(LineState &line, bool restart, int count, int set)
{
    if (restart) {
        line.fxA = 0;
        line.fxB = 0;
        line.fxC = 0;
    }
    const int level = line.fxA;
    const int target = line.fxC;
    const int distance = std::abs(target - level);
    const int step = std::min(distance, distance < 8 ? 1 : 2);
    line.fxA = static_cast<uint8_t>(level + (target > level ? step : -step));
    if (line.fxB == 0) {
        // level and target are bytes: on lines longer than 255 pixels they wrap
        line.fxC = static_cast<uint8_t>(count / 4 + static_cast<int>(engineRandom() % (count / 4 + count / 2)));
        line.fxB = static_cast<uint8_t>(2 + engineRandom() % 4);
    }
    --line.fxB;
    const int lit = std::min<int>(line.fxA, count);
    drawMeter(reverse, reverse ? count - 1 : 0, lit, set, count / 2, count / 2 + count / 4, brightness);
}

// 101: channel 6 is the level, channel 5 where the meter starts, the direction of channel 4 its end.
void manualMeter(int count, int set)
{
    const int sizePx = count * workCh[4] / 256;
    const int gapPx = count * workCh[5] / 256;
    const int from = reverse ? count - 1 - sizePx : sizePx;
    drawMeter(reverse, from, gapPx + 1, set, count / 2, count / 2 + count / 4, brightness);
}

// The first position (1/16384 of the line) that lies on pixel `pixel`.
int32_t pixelToPos(int64_t pixel, int count) { return static_cast<int32_t>((pixel * 16384 + count - 1) / count); }

// 103 and 104: a rocket, a solid block that flickers in length, throwing sparks now and then. The standing rocket
// (103) sits at the spacing channel; the travelling one (104) climbs along the line by channel 4 + 1 32nds of a
// pixel per frame (kept in fxPos/fxPos2).
void rocket(LineState &line, bool restart, int count)
{
    const bool travelling = workCh[0] == 104;
    const int sizePx = count * workCh[4] / 256;
    const int gapPx = count * workCh[5] / 256;
    const bool rainbow = workCh[1] == 255;
    if (restart)
        setFxWide(line, 0);
    const int reference = travelling ? static_cast<int>(fxWide(line) / 32) : gapPx;

    cursor = lineStart;
    fillBackground(count);
    headFraction = tailFraction = 32;
    drawShapeFrom(0, (sizePx + static_cast<int>(engineRandom() % 4)) / 2 + reference, sizePx, 0, false, rainbow);

    if (engineRandom() % 10000 > 9300) {
        if (Particle *spark = freeLineRecord(line)) {
            *spark = Particle();
            spark->kind = 1;   // solid
            spark->colour[0] = static_cast<uint8_t>(std::min<int>(fgColour.r, 255));
            spark->colour[1] = static_cast<uint8_t>(std::min<int>(fgColour.g, 255));
            spark->colour[2] = static_cast<uint8_t>(std::min<int>(fgColour.b, 255));
            spark->rainbowFlag = rainbow ? 255 : 0;
            spark->weight = 255;
            spark->bodyLen = static_cast<uint16_t>(sizePx + 1);
            spark->speed = static_cast<uint8_t>(travelling ? 80 : std::min<int>(workCh[3] + engineRandom() % 30, 127));
            spark->dir = reverse;
            // mirrored records count their pixels from the line end
            const int64_t head = reverse ? reference - sizePx - 1 : sizePx + reference;
            spark->pos = pixelToPos(reverse ? count - 1 - head : head, count);
            spark->period = 32768;   // a single body
            spark->copies = 1;
            spark->lastTime = engineClock;
            spark->pixelPos = static_cast<int32_t>(static_cast<int64_t>(spark->pos) * count / 512);
            const int travel = travelling ? 500 + static_cast<int>(engineRandom() % 400)
                                          : 16 * count + static_cast<int>(engineRandom() % 400);
            spark->endPos = spark->pixelPos + travel;   // in 32nds of a pixel
        }
    }
    // sparks past the end of their travel: the standing rocket's fade out, the travelling rocket's go at once
    const int last = std::min<int>(line.firstParticle + line.particleCount, kMaxParticles);
    for (int i = line.firstParticle; i < last; ++i) {
        Particle &p = particles[i];
        if (p.kind == 0 || p.pixelPos <= p.endPos)
            continue;
        if (travelling || p.weight < 16 + 17)
            p.kind = 0;
        else
            p.weight = static_cast<uint8_t>(p.weight - 16);
    }
    drawTrains(line, true);

    if (travelling) {
        const uint32_t next = fxWide(line) + workCh[3] + 1;
        setFxWide(line, next >= 32u * static_cast<uint32_t>(count) ? 0 : next);
    }
}

} // namespace

void fxMeters(LineState &line, bool restart)
{
    const int count = line.count;
    const int set = workCh[1] / 64;
    switch (workCh[0]) {
    case 100:
        autoMeter(line, restart, count, set);
        break;
    case 101:
        manualMeter(count, set);
        break;
    case 103:
    case 104:
        rocket(line, restart, count);
        break;
    default:
        break;
    }
}
