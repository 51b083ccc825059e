// Magic wands (effects 110 to 119) and the static wand (120 to 129): sparks left in sparkleLevels by a point
// that runs along the line, or that stands at the position of channel 5.
#include "engine_internal.h"

#include <algorithm>

namespace {

// 110: every spark pixel shows the colour at opacity, scaled down by its remaining life (a fading trail).
void drawTrail(uint8_t *cells, int count, bool rainbow)
{
    uint16_t hue = fgWheelValue;
    for (int i = 0; i < count; ++i) {
        const int v = cells[i];
        if (v == 0)
            continue;
        Colour c = fgColour;
        if (rainbow) {
            hue = static_cast<uint16_t>(hue + 10 > 252 ? 0 : hue + 10);
            c = wheelColour(hue, 250);
        }
        writePixel(pixelAt(i), scaleColour(scaleColour(c, opacity), v, 5));
        cells[i] = static_cast<uint8_t>(v - 1);
    }
}

// The sparkle renderer with the fixed rainbow dimmer of the wands' sparks.
void drawSparks(const LineState &line, int peak, bool rainbow)
{
    const uint32_t savedWord = wheelWord;
    if (rainbow)
        wheelWord = (wheelWord & 0xFFFFu) | (250u << 24);
    renderSparkleCells(line, peak, rainbow);
    wheelWord = savedWord;
}

} // namespace

void fxMagicWand(LineState &line, bool restart)
{
    // fxPos: wand position in 1/16384 of the line; fxPos2: low 16 bits of the clock of the last move.
    const int count = line.count;
    uint8_t *cells = sparkleLevels + line.firstLed;
    if (restart) {
        std::fill(cells, cells + count, 0);
        line.fxPos = reverse ? 16383 : 0;
        line.fxPos2 = static_cast<uint16_t>(engineClock);
    }
    cursor = lineStart;
    fillBackground(count);

    const int effect = workCh[0];
    const int pixel = std::min(line.fxPos * count / 16384, count - 1);
    const int peak = effect == 110 ? 32 : 66 - workCh[4] / 8;
    if (static_cast<int>(engineRandom() % 300) <= workCh[5] + 9 && cells[pixel] == 0)
        cells[pixel] = static_cast<uint8_t>(peak);

    const bool rainbow = workCh[1] == 255;
    if (effect == 110) {
        drawTrail(cells, count, rainbow);
    } else {
        if (effect >= 112)
            blendPixel(pixelAt(pixel), makeColour(255, 255, 255), opacity);
        drawSparks(line, peak, rainbow);
    }

    // The wand moves with elapsed time, wrapping around the line in either direction.
    const uint16_t elapsed = static_cast<uint16_t>(static_cast<uint16_t>(engineClock) - line.fxPos2);
    line.fxPos2 = static_cast<uint16_t>(engineClock);
    const int step = static_cast<int>((static_cast<uint32_t>(speedTable[workCh[3]]) * elapsed) % 16384);
    int pos = line.fxPos + (reverse ? -step : step);
    if (pos >= 16384)
        pos -= 16384;
    else if (pos < 0)
        pos += 16384;
    line.fxPos = static_cast<uint16_t>(pos);
}

void fxStaticWand(LineState &line, bool restart)
{
    const int count = line.count;
    uint8_t *cells = sparkleLevels + line.firstLed;
    if (restart)
        std::fill(cells, cells + count, 0);
    cursor = lineStart;
    fillBackground(count);
    const int peak = workCh[3] + 16;
    cells[count * workCh[4] / 256] = static_cast<uint8_t>(peak);
    drawSparks(line, peak, workCh[1] == 255);
}
