// Colour wheels and the drawing primitives every effect shares.
#include "engine_internal.h"

namespace {

inline int mod256(int x) { return ((x % 256) + 256) % 256; }

} // namespace

Colour colourWheel(uint32_t word)
{
    const int v = static_cast<int>(word & 0xFFFF);
    const int d = static_cast<int>(word >> 24);
    Colour c;
    if (v == 253 || v == 254) {
        const uint8_t *p = (v == 253) ? engineConfig.col253 : engineConfig.col254;
        c = makeColour(p[0] * d / 256, p[1] * d / 256, p[2] * d / 256);
        wheelOut = c;
        return c;
    }
    const int k = d + 1;
    const int full = k * 255 / 256;   // == d
    auto ramp = [k](int term) { return mod256(term) * k / 256; };
    if (v <= 41)
        c = makeColour(full, ramp(6 * v), 0);
    else if (v <= 83)
        c = makeColour(ramp(6 * (84 - v)), full, 0);
    else if (v <= 125)
        c = makeColour(0, full, ramp(6 * v + 8));
    else if (v <= 167)
        c = makeColour(0, ramp(6 * (168 - v)), full);
    else if (v <= 209)
        c = makeColour(ramp(6 * v + 16), 0, full);
    else   // 210..252 and 255 up
        c = makeColour(full, 0, (mod256(6 * (252 - v)) & ~1) * k / 256);
    wheelOut = c;
    return c;
}

Colour colourWheel384(int v, int d)
{
    // six segments of 64 steps: red, yellow, green, cyan, blue, magenta
    if (v < 0)
        v = 0;
    if (v < 64)
        return makeColour(d, 4 * v * d / 256, 0);
    if (v < 128)
        return makeColour((128 - v) * 4 * d / 256, d, 0);
    if (v < 192)
        return makeColour(0, d, (4 * v - 512) * d / 256);
    if (v < 256)
        return makeColour(0, (256 - v) * 4 * d / 256, d);
    if (v < 320)
        return makeColour((4 * v - 1024) * d / 256, 0, d);
    if (v < 384)
        return makeColour(d, 0, (384 - v) * 4 * d / 256);
    return makeColour(d, 0, 4 * d / 256);
}

void fillBackground(int n)
{
    for (int i = 0; i < n; ++i, cursor += 3)
        writePixel(cursor, bgColour);
}

void blendRun(const Colour &c, int n)
{
    const int w = opacity;
    for (int i = 0; i < n; ++i, cursor += 3)
        blendPixel(cursor, c, w);
}

int drawGradient(const Colour &head, const Colour &tail, int n, int dir)
{
    if (n <= 0)
        return 0;
    // 7-bit fixed point: component * 128, step = difference * 128 / n (truncated toward zero)
    int acc[3] = {head.r * 128, head.g * 128, head.b * 128};
    const int step[3] = {(tail.r - head.r) * 128 / n, (tail.g - head.g) * 128 / n, (tail.b - head.b) * 128 / n};
    const int advance = dir ? 3 : -3;
    const int w = opacity;
    for (int i = 0; i < n; ++i) {
        blendPixel(cursor, makeColour(acc[0] >> 7, acc[1] >> 7, acc[2] >> 7), w);
        for (int k = 0; k < 3; ++k)
            acc[k] += step[k];
        cursor += advance;
    }
    return n;
}

uint16_t rainbowHue = 0;

Colour nextRainbowColour()
{
    fgColour = colourWheel((wheelWord & 0xFF000000u) | rainbowHue);
    rainbowHue = static_cast<uint16_t>(rainbowHue + 2 > 252 ? 0 : rainbowHue + 2);
    return fgColour;
}
