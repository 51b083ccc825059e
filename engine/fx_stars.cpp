// Stars (effects 30 to 39): one life byte per pixel in sparkleLevels, placed by a ramp towards a target
// population so a fresh effect fills up gradually instead of all at once.
#include "engine_internal.h"

#include <algorithm>
#include <cstring>

namespace {

int starLife(int effect)
{
    if (effect == 30)
        return std::max<int>(workCh[3], 2);
    if (effect == 31)
        return workCh[3] + 32;
    return workCh[3] + 64;
}

// How many stars to add this frame: the ramp D = T * k / L runs while D <= T, then the target T itself.
int starsToAdd(LineState &line, int target, int life, int present)
{
    const int ramp = target * line.fxPos / life;
    if (ramp <= target) {
        ++line.fxPos;   // stops growing once the ramp is over, so it never wraps
        return ramp - present;
    }
    return target - present;
}

void placeStars(uint8_t *cells, int count, int toAdd, int life, bool onlyPlacedCounts)
{
    // One try in (35 - size / 8) lands on the line: the size channel (5) also sets how readily stars appear.
    const uint32_t range = static_cast<uint32_t>(35 - workCh[4] / 8) * static_cast<uint32_t>(count);
    int misses = 0;
    while (toAdd > 0 && misses < 10) {
        const uint32_t r = engineRandom() % range;
        if (r >= static_cast<uint32_t>(count)) {
            ++misses;
            continue;
        }
        const bool placed = cells[r] == 0;
        if (placed)
            cells[r] = static_cast<uint8_t>(life);
        --toAdd;
        if (placed || !onlyPlacedCounts)
            misses = 0;
        else
            ++misses;
    }
}

// Cells holding a star: eight cells at a time (a byte is zero when neither its low seven bits nor its top bit
// are set).
int litCells(const uint8_t *cells, int count)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    int zeros = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t x;
        std::memcpy(&x, cells + i, 8);
        const uint64_t t = ~(((x & kLow7) + kLow7) | x | kLow7);
        zeros += static_cast<int>(((t >> 7) * 0x0101010101010101ull) >> 56);   // sum of the eight flags
    }
    for (; i < count; ++i)
        zeros += cells[i] == 0;
    return count - zeros;
}

// The colour of the next drawn star in rainbow mode.
Colour nextStarColour(uint16_t &hue)
{
    hue = static_cast<uint16_t>(hue + 10 > 252 ? 0 : hue + 10);
    return wheelColour(hue, 250);
}

// 30 and 31: each star is the colour blended over the background; 31 fades out over its last 32 frames.
void drawPlainStars(uint8_t *cells, int count, bool fadeOut, bool rainbow)
{
    if (rainbow) {
        uint16_t hue = fgWheelValue;
        for (int i = 0; i < count; ++i) {
            const int v = cells[i];
            if (v == 0)
                continue;
            const int w = fadeOut && v <= 32 ? v * opacity / 32 : opacity;
            blendPixel(pixelAt(i), nextStarColour(hue), w);
            cells[i] = static_cast<uint8_t>(v - 1);
        }
        return;
    }
    // Dense skies light half the pixels in random places: empty cells blend with weight 0 instead of
    // branching, which keeps the loop free of unpredictable jumps.
    const Colour c = fgColour;
    const int full = opacity;
    uint8_t *px = lineStart;
    for (int i = 0; i < count; ++i, px += 3) {
        const int v = cells[i];
        const int faded = fadeOut && v <= 32 ? v * full / 32 : full;
        const int w = v ? faded : 0;
        px[0] = blendComponent(px[0], c.r, w);
        px[1] = blendComponent(px[1], c.g, w);
        px[2] = blendComponent(px[2], c.b, w);
        cells[i] = static_cast<uint8_t>(v - (v != 0));
    }
}

} // namespace

void fxStars(LineState &line, bool restart)
{
    const int count = line.count;
    const int effect = workCh[0];
    uint8_t *cells = sparkleLevels + line.firstLed;
    if (restart) {
        std::fill(cells, cells + count, 0);
        line.fxPos = 1;
    }
    const bool rainbow = workCh[1] == 255;
    // Effects 32 up without rainbow draw every pixel from its cell over the background in one pass.
    const bool overBackground = effect >= 32 && !rainbow;
    if (!overBackground) {
        cursor = lineStart;
        fillBackground(count);
    }

    const int life = starLife(effect);
    const int sizePx = count * workCh[4] / 256;
    const int target = sizePx / 2 + 1;
    const int present = litCells(cells, count);
    int toAdd = starsToAdd(line, target, life, present);
    if (effect == 30 && toAdd < 2 && present == 0) {
        // a sparse sky: a lone star only now and then
        const int threshold = 80 - workCh[4] / 4;
        toAdd = static_cast<int>(engineRandom() % 100) > threshold ? 1 : 0;
    }
    placeStars(cells, count, toAdd, life, effect == 30);

    if (overBackground) {
        renderSparkleCellsOver(line, life, bgColour);
        return;
    }
    if (effect <= 31) {
        drawPlainStars(cells, count, effect == 31, rainbow);
        return;
    }
    // The sparkle renderer takes its rainbow dimmer from wheelWord: stars use a fixed 250.
    const uint32_t savedWord = wheelWord;
    if (rainbow)
        wheelWord = (wheelWord & 0xFFFFu) | (250u << 24);
    renderSparkleCells(line, life, rainbow);
    wheelWord = savedWord;
}
