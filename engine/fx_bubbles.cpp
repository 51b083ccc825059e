// Bubbles (effects 50 and 51) that grow from a point and fade, and blobs (52 and 53) that flash up at random
// places and slide a little.
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int kBubbleLife = 32;

void bubbles(LineState &line, bool restart, int count)
{
    uint8_t *cells = sparkleLevels + line.firstLed;
    if (restart) {
        std::fill(cells, cells + count, 0);
        line.fxA = 0;
    }
    if (engineRandom() % 20 == 19) {
        const uint32_t cell = engineRandom() % (2u * static_cast<uint32_t>(count));
        if (cell < static_cast<uint32_t>(count))
            cells[cell] = kBubbleLife;
    }
    const int shape = workCh[0] == 50 ? 1 : 3;   // decreasing, or increasing-decreasing
    const bool rainbow = workCh[1] == 255;
    const Colour colour = fgColour;
    // cell i is centred on pixel count - 2 - i; only lines longer than 5 pixels show bubbles
    for (int i = 0; i <= count - 6; ++i) {
        const int v = cells[i];
        const int radius = (kBubbleLife - v) / 2;
        if (v == 0 || kBubbleLife - v < 2)
            continue;
        fgColour = v < 16 ? scaleColour(colour, v, 4) : colour;   // the bubble fades as it bursts
        const int centre = count - 2 - i;
        headFraction = tailFraction = 32;
        drawShapeFrom(shape, centre, radius, 1, false, rainbow);
        headFraction = tailFraction = 32;
        drawShapeFrom(shape, centre, radius, 0, false, rainbow);
    }
    fgColour = colour;
    // lives fall by one every third frame
    if (++line.fxA >= 3) {
        line.fxA = 0;
        for (int i = 0; i < count; ++i)
            if (cells[i] > 0)
                --cells[i];
    }
}

// Blobs live in the line's first record; fxPos holds the spawn countdown and fxB the blob's remaining frames.
void blobs(LineState &line, bool restart, int count)
{
    const bool flicker = workCh[0] == 53;
    Particle *blob = lineRecord(line, 0);
    if (restart) {
        line.fxPos = static_cast<uint16_t>(engineRandom() % (flicker ? 100 : 10));
        line.fxB = 0;
    }
    if (!blob)
        return;
    if (line.fxPos > 0) {
        --line.fxPos;
    } else {
        const int gapPx = count * workCh[5] / 256;
        line.fxPos = static_cast<uint16_t>(engineRandom() % static_cast<uint32_t>(std::min(8 * gapPx + 8, 65535)));
        if (blob->kind == 0) {
            const int sizePx = count * workCh[4] / 256;
            *blob = Particle();
            blob->kind = 1;   // solid
            blob->colour[0] = static_cast<uint8_t>(std::min<int>(fgColour.r, 255));
            blob->colour[1] = static_cast<uint8_t>(std::min<int>(fgColour.g, 255));
            blob->colour[2] = static_cast<uint8_t>(std::min<int>(fgColour.b, 255));
            blob->rainbowFlag = workCh[1] == 255 ? 255 : 0;
            blob->bodyLen = static_cast<uint16_t>(sizePx + engineRandom() % 10);
            blob->speed = static_cast<uint8_t>(std::min(2 * std::max<int>(workCh[3], 1), 127));
            blob->dir = engineRandom() % 10 % 2;
            blob->pos = static_cast<int32_t>(engineRandom() % 16384);
            blob->period = 32768;   // a single copy
            blob->copies = 1;
            blob->lastTime = engineClock;
            line.fxB = flicker ? 8 : 5;
        }
    }
    if (blob->kind != 0) {
        if (line.fxB == 0) {
            blob->kind = 0;
            return;
        }
        --line.fxB;
        blob->weight = flicker && (line.fxB & 2) ? 25 : 255;
        drawTrains(line, true);
        if (line.fxB == 0)
            blob->kind = 0;
    }
}

} // namespace

void fxBubbles(LineState &line, bool restart)
{
    const int count = line.count;
    cursor = lineStart;
    fillBackground(count);
    if (workCh[0] <= 51)
        bubbles(line, restart, count);
    else
        blobs(line, restart, count);
}
