// Colour wheels and the drawing primitives every effect shares.
#include "engine_internal.h"

#include <algorithm>
#include <cstring>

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

namespace {

// Pixel index of cursor in the current line.
inline int cursorIndex() { return static_cast<int>((cursor - lineStart) / 3); }

// cursor := pixel `index` of the line, kept between the line's first pixel and one past its last so that it
// always points into pixelBuffer (or one past its end).
inline void setCursorIndex(int64_t index)
{
    cursor = lineStart + 3 * static_cast<int>(std::clamp<int64_t>(index, 0, lineLength()));
}

} // namespace

namespace {

constexpr int kChunk = 16;   // pixels per step of the span kernels: 48 bytes, whole vectors

// Runs `body` (a fixed-length loop over 3 * kChunk bytes from a pointer) over m pixels from px: whole chunks in
// place, the last partial chunk on a copy, so that the loop length never varies and nothing past the m pixels is
// read or written.
template <typename Body>
inline void forChunks(uint8_t *px, int m, Body body)
{
    for (; m >= kChunk; m -= kChunk, px += 3 * kChunk)
        body(px);
    if (m > 0) {
        uint8_t tail[3 * kChunk] = {};
        std::memcpy(tail, px, 3 * static_cast<size_t>(m));
        body(tail);
        std::memcpy(px, tail, 3 * static_cast<size_t>(m));
    }
}

} // namespace

void blendSpan(uint8_t *px, int n, const Colour &c, int w)
{
    if (n <= 0)
        return;
    if (n < kChunk) {
        // locals: stores through a byte pointer could otherwise alias the colour and force reloads
        const int r = c.r, g = c.g, b = c.b;
        for (int i = 0; i < n; ++i, px += 3) {
            px[0] = blendComponent(px[0], r, w);
            px[1] = blendComponent(px[1], g, w);
            px[2] = blendComponent(px[2], b, w);
        }
        return;
    }
    // one colour repeated over 16 pixels: a fixed-length byte loop the compiler vectorises
    int pattern[3 * kChunk];
    for (int k = 0; k < kChunk; ++k) {
        pattern[3 * k] = c.r;
        pattern[3 * k + 1] = c.g;
        pattern[3 * k + 2] = c.b;
    }
    forChunks(px, n, [&](uint8_t *p) {
        for (int j = 0; j < 3 * kChunk; ++j)
            p[j] = blendComponent(p[j], pattern[j], w);
    });
}

void blendGradientChunks(uint8_t *px, int m, const int acc[3], const int step[3], int w)
{
    if (m <= 0)
        return;
    // every byte lane of 16 pixels carries its own running 7-bit value; a chunk advances them by 16 steps
    int value[3 * kChunk], advance[3 * kChunk];
    for (int k = 0; k < kChunk; ++k)
        for (int c = 0; c < 3; ++c) {
            value[3 * k + c] = acc[c] + k * step[c];
            advance[3 * k + c] = kChunk * step[c];
        }
    forChunks(px, m, [&](uint8_t *p) {
        for (int j = 0; j < 3 * kChunk; ++j) {
            p[j] = blendComponent(p[j], value[j] >> 7, w);
            value[j] += advance[j];
        }
    });
}

void blendWeightSpan(uint8_t *px, int m, const Colour &c, int wacc, int wstep)
{
    if (m <= 0)
        return;
    if (m < kChunk) {
        const int r = c.r, g = c.g, b = c.b;
        for (int j = 0; j < m; ++j, px += 3, wacc += wstep) {
            const int w = wacc >> 7;
            px[0] = blendComponent(px[0], r, w);
            px[1] = blendComponent(px[1], g, w);
            px[2] = blendComponent(px[2], b, w);
        }
        return;
    }
    int pattern[3 * kChunk], weight[3 * kChunk], advance[3 * kChunk];
    for (int k = 0; k < kChunk; ++k)
        for (int i = 0; i < 3; ++i) {
            pattern[3 * k + i] = i == 0 ? c.r : i == 1 ? c.g : c.b;
            weight[3 * k + i] = wacc + k * wstep;
            advance[3 * k + i] = kChunk * wstep;
        }
    forChunks(px, m, [&](uint8_t *p) {
        for (int j = 0; j < 3 * kChunk; ++j) {
            p[j] = blendComponent(p[j], pattern[j], weight[j] >> 7);
            weight[j] += advance[j];
        }
    });
}

void blendColours(uint8_t *px, const uint8_t *colours, int n, int w)
{
    for (int j = 0; j < 3 * n; ++j)
        px[j] = blendComponent(px[j], colours[j], w);
}

void fillBackground(int n)
{
    const int from = cursorIndex();
    const int to = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(from) + std::max(n, 0), 0, lineLength()));
    // 16 pixels at a time from a repeated colour pattern
    constexpr int kChunk = 16;
    uint8_t pattern[3 * kChunk];
    for (int k = 0; k < kChunk; ++k) {
        pattern[3 * k] = static_cast<uint8_t>(bgColour.r);
        pattern[3 * k + 1] = static_cast<uint8_t>(bgColour.g);
        pattern[3 * k + 2] = static_cast<uint8_t>(bgColour.b);
    }
    const int first = std::min(std::max(from, 0), to);
    uint8_t *px = lineStart + 3 * first;
    int left = to - first;
    for (; left >= kChunk; left -= kChunk, px += 3 * kChunk)
        std::memcpy(px, pattern, sizeof pattern);
    if (left > 0)
        std::memcpy(px, pattern, 3 * static_cast<size_t>(left));
    setCursorIndex(static_cast<int64_t>(from) + std::max(n, 0));
}

void blendRun(const Colour &c, int n)
{
    const int w = opacity;
    const int from = cursorIndex();
    const int to = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(from) + std::max(n, 0), 0, lineLength()));
    const int first = std::min(std::max(from, 0), to);
    blendSpan(lineStart + 3 * first, to - first, c, w);
    setCursorIndex(static_cast<int64_t>(from) + std::max(n, 0));
}

int drawGradientAt(int index, const Colour &head, const Colour &tail, int n, int dir)
{
    if (n <= 0)
        return index;
    // 7-bit fixed point: component * 128, step = difference * 128 / n (truncated toward zero)
    const int acc[3] = {head.r * 128, head.g * 128, head.b * 128};
    const int step[3] = {(tail.r - head.r) * 128 / n, (tail.g - head.g) * 128 / n, (tail.b - head.b) * 128 / n};
    const int advance = dir ? 1 : -1;
    const int count = lineLength();
    const int w = opacity;
    // the positions i whose pixel index + advance * i lies in the line
    int lo, hi;
    if (dir) {
        lo = std::max(0, -index);
        hi = static_cast<int>(std::min<int64_t>(n, static_cast<int64_t>(count) - index));
    } else {
        lo = std::max(0, index - (count - 1));
        hi = static_cast<int>(std::min<int64_t>(n, static_cast<int64_t>(index) + 1));
    }
    if (lo < hi) {
        // in increasing pixel order: toward the line start the run begins with its last position
        const int i0 = dir ? lo : hi - 1;
        blendGradientSpan(lineStart + 3 * (index + advance * i0), hi - lo, acc[0] + i0 * step[0],
                          acc[1] + i0 * step[1], acc[2] + i0 * step[2], advance * step[0], advance * step[1],
                          advance * step[2], w);
    }
    return index + advance * n;
}

int drawGradient(const Colour &head, const Colour &tail, int n, int dir)
{
    if (n <= 0)
        return 0;
    setCursorIndex(drawGradientAt(cursorIndex(), head, tail, n, dir));
    return n;
}

uint16_t rainbowHue = 0;

Colour nextRainbowColour()
{
    fgColour = colourWheel((wheelWord & 0xFF000000u) | rainbowHue);
    rainbowHue = static_cast<uint16_t>(rainbowHue + 2 > 252 ? 0 : rainbowHue + 2);
    return fgColour;
}
