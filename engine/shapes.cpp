// The nine shape drawers and the placement of a body at a position of the line.
//
// A shape paints a short body pixel by pixel from cursor: its first pixel (the head) is covered by headFraction
// 32nds, its last one (the tail) by tailFraction 32nds, every pixel is blended with opacity. Pixels outside the
// line still count as positions (so a body slides in and out of the line without changing), but are not written.
#include "engine_internal.h"

#include <algorithm>

namespace {

// The colours a body runs between.
enum class End { Fg, Black, White, Bg };

inline Colour endColour(End e)
{
    switch (e) {
    case End::Fg:
        return fgColour;
    case End::White: {
        const int w = std::min<int>(brightness, 255);   // pro mode brightness reaches 256
        return makeColour(w, w, w);
    }
    case End::Bg:
        return bgColour;
    default:
        return Colour();
    }
}

// Walks the body's positions from cursor and blends what each one is given; knows which position is the head
// and which the tail. Works on pixel indices so that no pointer ever leaves the buffer.
struct Pen {
    int index;     // current pixel of the line
    int step;      // +1 toward the line end, -1 toward the start
    int count;     // pixels of the line
    int length;    // positions of the whole body
    int at = 0;    // positions done
    bool rainbow;
    int written = 0;

    Pen(int start, int n, int dir, bool rainbowMode)
        : index(start), step(dir ? 1 : -1), count(lineLength()), length(n), rainbow(rainbowMode)
    {
    }

    // Weight of the current position: the head and tail fractions scale the opacity-based weight w.
    int weight(int w) const
    {
        if (at == 0)
            return headFraction * w / 32;
        if (at == length - 1)
            return tailFraction * w / 32;
        return w;
    }

    void put(const Colour &c, int w)
    {
        if (index >= 0 && index < count) {
            uint8_t *px = lineStart + 3 * index;
            px[0] = blendComponent(px[0], c.r, w);
            px[1] = blendComponent(px[1], c.g, w);
            px[2] = blendComponent(px[2], c.b, w);
            ++written;
        }
        ++at;
        index += step;
    }

    // len positions running linearly from colour a to colour b in 7-bit fixed point: component * 128, step =
    // difference * 128 / len. In rainbow mode the foreground is the next wheel colour at every position.
    void ramp(End a, End b, int len)
    {
        if (len <= 0)
            return;
        if (!rainbow) {
            const Colour ca = endColour(a);
            const Colour cb = endColour(b);
            const int sr = (cb.r - ca.r) * 128 / len, sg = (cb.g - ca.g) * 128 / len, sb = (cb.b - ca.b) * 128 / len;
            const int r = ca.r * 128, g = ca.g * 128, bl = ca.b * 128;
            // Only the positions that land in the line are visited; the others are just counted.
            int lo, hi;
            if (step > 0) {
                lo = std::max(0, -index);
                hi = static_cast<int>(std::min<int64_t>(len, static_cast<int64_t>(count) - index));
            } else {
                lo = std::max(0, index - (count - 1));
                hi = static_cast<int>(std::min<int64_t>(len, static_cast<int64_t>(index) + 1));
            }
            if (lo < hi && sr == 0 && sg == 0 && sb == 0) {
                // one colour: the head and tail positions with their fractions, the run between them in one go
                const Colour c = makeColour(r >> 7, g >> 7, bl >> 7);
                const int w = opacity;
                int mlo = lo, mhi = hi;
                auto blendAt = [&](int i, int wi) {
                    uint8_t *px = lineStart + 3 * (index + step * i);
                    px[0] = blendComponent(px[0], c.r, wi);
                    px[1] = blendComponent(px[1], c.g, wi);
                    px[2] = blendComponent(px[2], c.b, wi);
                };
                if (at + mlo == 0)
                    blendAt(mlo++, headFraction * w / 32);
                if (mhi > mlo && at + mhi - 1 == length - 1)
                    blendAt(--mhi, tailFraction * w / 32);
                if (mhi > mlo) {
                    const int first = step > 0 ? index + mlo : index - (mhi - 1);
                    blendSpan(lineStart + 3 * first, mhi - mlo, c, w);
                }
                written += hi - lo;
            } else if (lo < hi) {
                const int w = opacity;
                const int head = headFraction * w / 32, tail = tailFraction * w / 32;
                const int lastAt = length - 1;
                for (int i = lo; i < hi; ++i) {
                    uint8_t *px = lineStart + 3 * (index + step * i);
                    const int pos = at + i;
                    const int wi = pos == 0 ? head : pos == lastAt ? tail : w;
                    px[0] = blendComponent(px[0], static_cast<uint16_t>((r + i * sr) >> 7), wi);
                    px[1] = blendComponent(px[1], static_cast<uint16_t>((g + i * sg) >> 7), wi);
                    px[2] = blendComponent(px[2], static_cast<uint16_t>((bl + i * sb) >> 7), wi);
                }
                written += hi - lo;
            }
            at += len;
            index += step * len;
            return;
        }
        for (int i = 0; i < len; ++i) {
            nextRainbowColour();
            const Colour ca = endColour(a);
            const Colour cb = endColour(b);
            const Colour c = makeColour(ca.r + ((i * ((cb.r - ca.r) * 128 / len)) >> 7),
                                        ca.g + ((i * ((cb.g - ca.g) * 128 / len)) >> 7),
                                        ca.b + ((i * ((cb.b - ca.b) * 128 / len)) >> 7));
            put(c, weight(opacity));
        }
    }

    // len positions of the foreground whose blend weight runs linearly from w0 to w1 (7-bit fixed point).
    void weightRamp(int w0, int w1, int len)
    {
        if (len <= 0)
            return;
        const int s = (w1 - w0) * 128 / len;
        for (int i = 0; i < len; ++i) {
            if (rainbow)
                nextRainbowColour();
            put(fgColour, weight(w0 + ((i * s) >> 7)));
        }
    }

    int finish()
    {
        // cursor never points before the line's first pixel nor beyond one past its last
        cursor = lineStart + 3 * std::clamp(index, 0, count);
        return written;
    }
};

int shapeSolid(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    pen.ramp(End::Fg, End::Fg, n);
    return pen.finish();
}

int shapeDecreasing(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    pen.ramp(End::Fg, End::Black, n);
    return pen.finish();
}

int shapeIncreasing(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    pen.ramp(End::Black, End::Fg, n);
    return pen.finish();
}

int shapeIncreasingDecreasing(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    pen.ramp(End::Black, End::Fg, n / 2);
    pen.ramp(End::Fg, End::Black, n - n / 2);
    return pen.finish();
}

int shapeDecreasingIncreasing(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    pen.ramp(End::Fg, End::Black, n / 2);
    pen.ramp(End::Black, End::Fg, n - n / 2);
    return pen.finish();
}

int shapeWhiteToColour(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    pen.ramp(End::White, End::Fg, n);
    return pen.finish();
}

int shapeColourToBackground(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    pen.ramp(End::Fg, End::Bg, n);
    return pen.finish();
}

int shapeWhiteHead(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    if (n > 0) {
        if (rainbow)
            nextRainbowColour();   // the white head takes a position of the rainbow like any other pixel
        pen.put(endColour(End::White), pen.weight(opacity));
    }
    pen.ramp(End::Fg, End::Black, n - 1);
    return pen.finish();
}

int shapeBump(int start, int n, int dir, bool rainbow)
{
    Pen pen(start, n, dir, rainbow);
    if (n >= 2) {
        pen.weightRamp(0, opacity, n / 2);
        pen.weightRamp(opacity, 0, n - n / 2);
    }
    return pen.finish();
}

using ShapeAtFn = int (*)(int start, int n, int dir, bool rainbow);
constexpr ShapeAtFn shapesFrom[kShapeCount] = {
    shapeSolid,                 // 0 solid
    shapeDecreasing,            // 1 colour -> black
    shapeIncreasing,            // 2 black -> colour
    shapeIncreasingDecreasing,  // 3 black -> colour -> black
    shapeDecreasingIncreasing,  // 4 colour -> black -> colour
    shapeWhiteToColour,         // 5 white -> colour
    shapeColourToBackground,    // 6 colour -> background
    shapeWhiteHead,             // 7 one white pixel, then colour -> black
    shapeBump,                  // 8 weight 0 -> full -> 0
};

template <int K>
int fromCursor(int n, int dir, bool rainbow)
{
    return shapesFrom[K](static_cast<int>((cursor - lineStart) / 3), n, dir, rainbow);
}

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

const ShapeFn shapeTable[kShapeCount] = {
    fromCursor<0>, fromCursor<1>, fromCursor<2>, fromCursor<3>, fromCursor<4>,
    fromCursor<5>, fromCursor<6>, fromCursor<7>, fromCursor<8>,
};

int drawShape(int shape, int n, int dir, bool rainbow)
{
    return drawShapeFrom(shape, static_cast<int>((cursor - lineStart) / 3), n, dir, false, rainbow);
}

int drawShapeFrom(int shape, int head, int n, int dir, bool mirror, bool rainbow)
{
    const int count = lineLength();
    if (mirror) {
        head = count - 1 - head;
        dir = !dir;
    }
    if (n <= 0)
        return 0;
    // a body that cannot reach the line is not walked at all
    const int64_t tail = static_cast<int64_t>(head) + (dir ? n - 1 : -(n - 1));
    if (std::max<int64_t>(head, tail) < 0 || std::min<int64_t>(head, tail) >= count) {
        cursor = lineStart + 3 * std::clamp<int64_t>(tail + (dir ? 1 : -1), 0, count);
        return 0;
    }
    return shapesFrom[std::clamp(shape, 0, kShapeCount - 1)](head, n, dir, rainbow);
}

int positionPixel(int32_t pos)
{
    return static_cast<int>(floorDiv(static_cast<int64_t>(pos) * lineLength(), 16384));
}

void setPositionFractions(int32_t pos)
{
    const int64_t sub = floorDiv(static_cast<int64_t>(pos) * lineLength(), 512);
    const int fraction = static_cast<int>(sub & 31);
    headFraction = static_cast<uint8_t>(fraction + 1);
    tailFraction = static_cast<uint8_t>(32 - fraction);
}

int drawShapeAt(int shape, int32_t pos, int n, bool mirror, bool rainbow)
{
    setPositionFractions(pos);
    // the body trails behind its head: toward the line start, or toward the end when mirrored
    return drawShapeFrom(shape, positionPixel(pos), n, 0, mirror, rainbow);
}
