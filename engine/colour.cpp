// Colour wheels and the drawing primitives every effect shares.
#include "engine_internal.h"

#include <algorithm>
#include <cstring>

Colour colourWheel(uint32_t word)
{
    const Colour c = wheelOf(word);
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

constexpr int kChunk = 16;   // pixels per step of the span kernels: 48 bytes, whole vectors
// Runs from which the gradient kernels set their lanes up: below, pixel by pixel is quicker.
constexpr int kChunkedRun = 48;


} // namespace

void blendSpan(uint8_t *px, int n, const Colour &c, int w)
{
    if (n <= 0)
        return;
    // locals: stores through a byte pointer could otherwise alias the colour and force reloads
    const int r = c.r, g = c.g, b = c.b;
    if (n >= kChunk && r <= 255 && g <= 255 && b <= 255) {
        // one colour repeated over 16 pixels: a fixed-length byte loop the compiler vectorises. The pattern is
        // kept from call to call (the bodies of a train share their colour): building it afresh every time
        // costs more than blending a short body.
        static uint8_t pattern[3 * kChunk];
        static int patternColour = -1;
        const int key = r << 16 | g << 8 | b;
        if (key != patternColour) {
            patternColour = key;
            for (int k = 0; k < kChunk; ++k) {
                pattern[3 * k] = static_cast<uint8_t>(r);
                pattern[3 * k + 1] = static_cast<uint8_t>(g);
                pattern[3 * k + 2] = static_cast<uint8_t>(b);
            }
        }
        for (; n >= kChunk; n -= kChunk, px += 3 * kChunk)
            for (int j = 0; j < 3 * kChunk; ++j)
                px[j] = blendComponent(px[j], pattern[j], w);
    }
    for (int i = 0; i < n; ++i, px += 3) {
        px[0] = blendComponent(px[0], r, w);
        px[1] = blendComponent(px[1], g, w);
        px[2] = blendComponent(px[2], b, w);
    }
}

void blendGradientChunks(uint8_t *px, int m, const int acc[3], const int step[3], int w)
{
    int r = acc[0], g = acc[1], b = acc[2];
    const int sr = step[0], sg = step[1], sb = step[2];
    if (m >= kChunkedRun) {
        // every byte lane of 16 pixels carries its own running 7-bit value; a chunk advances them by 16 steps
        int value[3 * kChunk], advance[3 * kChunk];
        for (int k = 0; k < kChunk; ++k) {
            value[3 * k] = r + k * sr;
            value[3 * k + 1] = g + k * sg;
            value[3 * k + 2] = b + k * sb;
            advance[3 * k] = kChunk * sr;
            advance[3 * k + 1] = kChunk * sg;
            advance[3 * k + 2] = kChunk * sb;
        }
        for (; m >= kChunk; m -= kChunk, px += 3 * kChunk)
            for (int j = 0; j < 3 * kChunk; ++j) {
                px[j] = blendComponent(px[j], value[j] >> 7, w);
                value[j] += advance[j];
            }
        r = value[0];
        g = value[1];
        b = value[2];
    }
    for (int j = 0; j < m; ++j, px += 3, r += sr, g += sg, b += sb) {
        px[0] = blendComponent(px[0], r >> 7, w);
        px[1] = blendComponent(px[1], g >> 7, w);
        px[2] = blendComponent(px[2], b >> 7, w);
    }
}

void blendWeightSpan(uint8_t *px, int m, const Colour &c, int wacc, int wstep)
{
    const int r = c.r, g = c.g, b = c.b;
    if (m >= kChunkedRun) {
        int pattern[3 * kChunk], weight[3 * kChunk], advance[3 * kChunk];
        for (int k = 0; k < kChunk; ++k)
            for (int i = 0; i < 3; ++i) {
                pattern[3 * k + i] = i == 0 ? r : i == 1 ? g : b;
                weight[3 * k + i] = wacc + k * wstep;
                advance[3 * k + i] = kChunk * wstep;
            }
        for (; m >= kChunk; m -= kChunk, px += 3 * kChunk)
            for (int j = 0; j < 3 * kChunk; ++j) {
                px[j] = blendComponent(px[j], pattern[j], weight[j] >> 7);
                weight[j] += advance[j];
            }
        wacc = weight[0];
    }
    for (int j = 0; j < m; ++j, px += 3, wacc += wstep) {
        const int w = wacc >> 7;
        px[0] = blendComponent(px[0], r, w);
        px[1] = blendComponent(px[1], g, w);
        px[2] = blendComponent(px[2], b, w);
    }
}

namespace {

// blendComponent(p, c, w) in 16-bit lanes, one multiplication each: the result's byte is p plus bits 8 to 15 of
// (c - p) * w, and those bits come out the same from the product taken modulo 2^16 (for any sign of c - p).
inline uint8_t blendByte(uint8_t p, uint8_t c, uint16_t w)
{
    const auto product = static_cast<uint16_t>(static_cast<uint16_t>(c - p) * w);
    return static_cast<uint8_t>(p + (product >> 8));
}

// 16 bytes of blendByte(in, c, w) into out: a fixed-length loop the compiler turns into a few vector
// instructions.
inline void blend16(uint8_t *out, const uint8_t *in, const uint8_t *c, uint16_t w)
{
    uint8_t v[16];
    for (int j = 0; j < 16; ++j)
        v[j] = blendByte(in[j], c[j], w);
    std::memcpy(out, v, 16);
}

// blend16 with weight wEnd on bytes From .. To - 1 (an end pixel's three bytes) and w on the others.
template <int From, int To>
inline void blend16Ends(uint8_t *out, const uint8_t *in, const uint8_t *c, uint16_t w, uint16_t wEnd)
{
    uint8_t v[16];
    for (int j = 0; j < 16; ++j)
        v[j] = blendByte(in[j], c[j], j >= From && j < To ? wEnd : w);
    std::memcpy(out, v, 16);
}

// The same with a weight (0..256) per byte.
inline void blendWeighted16(uint8_t *out, const uint8_t *in, const uint8_t *c, const int16_t *weights)
{
    uint8_t v[16];
    for (int j = 0; j < 16; ++j)
        v[j] = blendByte(in[j], c[j], static_cast<uint16_t>(weights[j]));
    std::memcpy(out, v, 16);
}

// blendWeighted16 with the weights of bytes From .. To - 1 (an end pixel's) scaled by f / 32.
template <int From, int To>
inline void blendWeighted16Ends(uint8_t *out, const uint8_t *in, const uint8_t *c, const int16_t *weights, int f)
{
    uint8_t v[16];
    for (int j = 0; j < 16; ++j) {
        // every lane scaled by a fraction in 16 bits (32, the whole, off the end pixel): (32 * w) >> 5 is w
        const auto fj = static_cast<uint16_t>(j >= From && j < To ? f : 32);
        const auto w = static_cast<uint16_t>(static_cast<uint16_t>(fj * static_cast<uint16_t>(weights[j])) >> 5);
        v[j] = blendByte(in[j], c[j], w);
    }
    std::memcpy(out, v, 16);
}

// The chunk order of the run blends (runs of 32 bytes or more): the last 32 bytes blended first, from their
// values as they are, and kept to be stored last; then the first chunk of 16, steps of 32 while 48 or more bytes
// are left, and one chunk of 16. Bytes covered twice get the same value twice. The number of steps changes only
// every 32 bytes: bodies of a few lengths (a rain's drops) all take the same path, with no branch left to guess
// wrong. chunk(out, in, j) blends the 16 bytes from byte j of the run into out; first and last do it for the run's
// first and last 16 bytes, where the end pixels' weights may differ.
template <typename Chunk, typename First, typename Last>
inline void blendInChunks(uint8_t *px, int bytes, Chunk chunk, First first, Last last)
{
    uint8_t lastOut[32];
    chunk(lastOut, px + bytes - 32, bytes - 32);
    last(lastOut + 16, px + bytes - 16, bytes - 16);
    first(px, px, 0);
    int j = 16;
    for (; j + 48 <= bytes; j += 32) {
        chunk(px + j, px + j, j);
        chunk(px + j + 16, px + j + 16, j + 16);
    }
    chunk(px + j, px + j, j);
    std::memcpy(px + bytes - 32, lastOut, 32);
}

} // namespace

void blendColoursWeightedEnds(uint8_t *px, const uint8_t *colours, const int16_t *weights, int n, int fFirst, int fLast)
{
    const int bytes = 3 * n;
    if (bytes < 35) {
        // (the last chunks would reach back over the first pixel)
        blendColoursWeighted(px + 3, colours + 3, weights + 3, n - 2);
        for (int k = 0; k < 3; ++k) {
            px[k] = blendComponent(px[k], colours[k], (fFirst * weights[k]) >> 5);
            const int b = bytes - 3 + k;
            px[b] = blendComponent(px[b], colours[b], (fLast * weights[b]) >> 5);
        }
        return;
    }
    blendInChunks(
        px, bytes,
        [=](uint8_t *out, const uint8_t *in, int j) { blendWeighted16(out, in, colours + j, weights + j); },
        [=](uint8_t *out, const uint8_t *in, int j) {
            blendWeighted16Ends<0, 3>(out, in, colours + j, weights + j, fFirst);
        },
        [=](uint8_t *out, const uint8_t *in, int j) {
            blendWeighted16Ends<13, 16>(out, in, colours + j, weights + j, fLast);
        });
}

void blendColoursWeighted(uint8_t *px, const uint8_t *colours, const int16_t *weights, int n)
{
    const int bytes = 3 * n;
    if (bytes >= 32) {
        const auto chunk = [=](uint8_t *out, const uint8_t *in, int j) {
            blendWeighted16(out, in, colours + j, weights + j);
        };
        blendInChunks(px, bytes, chunk, chunk, chunk);
        return;
    }
    for (int j = 0; j < bytes; ++j)
        px[j] = blendByte(px[j], colours[j], static_cast<uint16_t>(weights[j]));
}

void blendColoursEnds(uint8_t *px, const uint8_t *colours, int n, int w, int wFirst, int wLast)
{
    const int bytes = 3 * n;
    if (bytes < 35 || w < 0 || w > 256 || wFirst < 0 || wFirst > 256 || wLast < 0 || wLast > 256) {
        // (the last chunks would reach back over the first pixel; the 16-bit lanes hold weights up to 256)
        blendColours(px + 3, colours + 3, n - 2, w);
        for (int k = 0; k < 3; ++k) {
            px[k] = blendComponent(px[k], colours[k], wFirst);
            px[bytes - 3 + k] = blendComponent(px[bytes - 3 + k], colours[bytes - 3 + k], wLast);
        }
        return;
    }
    const auto take = static_cast<uint16_t>(w), first = static_cast<uint16_t>(wFirst),
               last = static_cast<uint16_t>(wLast);
    blendInChunks(
        px, bytes, [=](uint8_t *out, const uint8_t *in, int j) { blend16(out, in, colours + j, take); },
        [=](uint8_t *out, const uint8_t *in, int j) { blend16Ends<0, 3>(out, in, colours + j, take, first); },
        [=](uint8_t *out, const uint8_t *in, int j) { blend16Ends<13, 16>(out, in, colours + j, take, last); });
}

void blendColours(uint8_t *px, const uint8_t *colours, int n, int w)
{
    const int bytes = 3 * n;
    if (bytes >= 16 && w >= 0 && w <= 256) {
        const auto take = static_cast<uint16_t>(w);
        const auto chunk = [=](uint8_t *out, const uint8_t *in, int j) { blend16(out, in, colours + j, take); };
        if (bytes >= 32) {
            blendInChunks(px, bytes, chunk, chunk, chunk);
        } else {
            // one chunk at each end
            uint8_t lastOut[16];
            chunk(lastOut, px + bytes - 16, bytes - 16);
            chunk(px, px, 0);
            std::memcpy(px + bytes - 16, lastOut, 16);
        }
        return;
    }
    for (int j = 0; j < bytes; ++j)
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
