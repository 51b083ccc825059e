// The nine shape drawers and the placement of a body at a position of the line.
//
// A shape paints a short body pixel by pixel from cursor: its first pixel (the head) is covered by headFraction
// 32nds, its last one (the tail) by tailFraction 32nds, every pixel is blended with opacity. Pixels outside the
// line still count as positions (so a body slides in and out of the line without changing), but are not written.
#include "engine_internal.h"

#include <algorithm>
#include <iterator>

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

// Hue h of the rainbow lives in slot h / 2 of the table of its parity: the positions of a ramp (hue + 2 each) read
// one stretch of slots until the wheel wraps. Each slot is three lanes (R, G, B), so a stretch is a run of values
// laid out like the pixels it colours, and the loops over it are plain ones the compiler vectorises. A `down`
// table holds the slots in reverse order, for bodies drawn toward the line start (their pixels run against the
// hues).
constexpr int kHueSlots = 128;   // 256 hues, 2 parities
constexpr int kLanes = 3 * kHueSlots;

inline int laneOf(int hue) { return 3 * (hue >> 1); }
inline int downLaneOf(int hue) { return 3 * (kHueSlots - 1 - (hue >> 1)); }

// The wheel colours of every hue at the dimmer of wheelWord, for the rainbow ramps: the same values as
// colourWheel, looked up instead of computed per pixel. Rebuilt when the dimmer or colours 253 and 254 change.
// Each order of lanes is filled on its own, when first asked for: most draws read only one of them.
struct RainbowWheel {
    uint16_t lanes[2][kLanes];       // [parity][laneOf(hue) + component]
    uint16_t lanesDown[2][kLanes];   // [parity][downLaneOf(hue) + component]
    uint32_t filledAt[2][2][kHueSlots] = {};   // [down][parity][slot]: generation in which each hue was computed
    uint32_t generation = 0;       // 1 and up once the wheel stands for a dimmer
    uint32_t word = 0;             // the dimmer byte of wheelWord it stands for
    bool valid = false;
    int dimmer = 0;
    uint8_t col253[3] = {}, col254[3] = {};

    // Hues are computed when first asked for: the fire flicker changes the dimmer on every line, and a line
    // only meets a few of the 256 hues.
    const uint16_t *at(int hue)
    {
        need(hue, 1, false);
        return lanes[hue & 1] + laneOf(hue);
    }

    // Makes sure the n hues h, h + 2, ... (within one parity's slots) are computed in the lanes of one order.
    void need(int h, int n, bool down)
    {
        const uint32_t *filled = filledAt[down][h & 1] + (h >> 1);
        uint32_t missing = 0;
        for (int k = 0; k < n; ++k)
            missing |= filled[k] ^ generation;
        if (missing != 0)
            fill(h, n, down);
    }

    // Computes the hues of need's stretch that are not yet.
    void fill(int h, int n, bool down)
    {
        uint32_t *filled = filledAt[down][h & 1] + (h >> 1);
        const uint32_t g = generation;
        uint16_t *out = down ? lanesDown[h & 1] : lanes[h & 1];
        for (int k = 0; k < n; ++k) {
            if (filled[k] == g)
                continue;
            const int hue = h + 2 * k;
            const Colour c = wheelOf(word | static_cast<uint32_t>(hue));
            uint16_t *lane = out + (down ? downLaneOf(hue) : laneOf(hue));
            lane[0] = c.r;
            lane[1] = c.g;
            lane[2] = c.b;
            filled[k] = g;
        }
    }
};

// A few wheels kept by dimmer: the fire flicker gives every line a dimmer of its own, and the same few dimmers
// come back from line to line and frame to frame. The one in use is looked at first.
constexpr int kWheelsKept = 16;
RainbowWheel rainbowWheels[kWheelsKept];
uint32_t rainbowWheelUse[kWheelsKept] = {};   // when each was last in use
uint32_t rainbowWheelClock = 0;
int rainbowWheelStamps[kWheelsKept] = {};     // what each wheel stands for, told apart by the ramp tables
int rainbowWheelStamp = 0;                    // the stamp of the wheel in use
int rainbowWheelLastStamp = 0;
int rainbowWheelCurrent = 0;

RainbowWheel &rainbowWheel()
{
    const int dimmer = static_cast<int>(wheelWord >> 24);
    auto standsFor = [dimmer](const RainbowWheel &t) {
        return t.valid && t.dimmer == dimmer && std::equal(t.col253, t.col253 + 3, engineConfig.col253)
               && std::equal(t.col254, t.col254 + 3, engineConfig.col254);
    };
    int chosen = rainbowWheelCurrent;
    if (!standsFor(rainbowWheels[chosen])) {
        chosen = -1;
        int oldest = 0;
        for (int i = 0; i < kWheelsKept && chosen < 0; ++i) {
            if (standsFor(rainbowWheels[i]))
                chosen = i;
            else if (rainbowWheelUse[i] < rainbowWheelUse[oldest])
                oldest = i;
        }
        if (chosen < 0) {
            // the wheel used least recently stands for this dimmer from now on
            chosen = oldest;
            RainbowWheel &t = rainbowWheels[chosen];
            t.word = wheelWord & 0xFF000000u;
            if (++t.generation == 0) {   // every hue to be computed again (and none taken for new after a wrap)
                std::fill(&t.filledAt[0][0][0], &t.filledAt[0][0][0] + 4 * kHueSlots, 0u);
                t.generation = 1;
            }
            t.valid = true;
            t.dimmer = dimmer;
            std::copy(engineConfig.col253, engineConfig.col253 + 3, t.col253);
            std::copy(engineConfig.col254, engineConfig.col254 + 3, t.col254);
            rainbowWheelStamps[chosen] = ++rainbowWheelLastStamp;
        }
        rainbowWheelCurrent = chosen;
    }
    rainbowWheelUse[chosen] = ++rainbowWheelClock;
    rainbowWheelStamp = rainbowWheelStamps[chosen];
    return rainbowWheels[chosen];
}

// The rainbow's hue after one position, and after n: up by 2, back to 0 when it would pass 252 (an odd or
// special start joins the even cycle of 127 hues at its first wrap).
inline int nextHue(int hue) { return hue + 2 > 252 ? 0 : hue + 2; }

int advanceHue(int hue, int n)
{
    if (n <= 0)
        return hue;
    const int before = hue > 252 ? 0 : (252 - hue) / 2;   // steps that stay at or below 252
    if (n <= before)
        return hue + 2 * n;
    return 2 * ((n - before - 1) % 127);
}

// A rainbow ramp's start colour and 7-bit gradient step (b - a) * 128 / len for every hue of the wheel. The trains
// draw the same ramp over and over (every copy of a body, every line), so each hue is divided once, when first
// needed, and then looked up; laid out in lanes by hue slot like the wheel, each order filled on its own (a body
// reads one, and the flames rebuild their ramps on every line).
struct RampSteps {
    int len = 0;
    int a = -1, b = -1;
    Colour fixedA, fixedB;
    int wheelStamp = -1;
    int16_t start[2][kLanes];       // [parity][laneOf(hue) + component]
    int16_t step[2][kLanes];
    int16_t startDown[2][kLanes];   // [parity][downLaneOf(hue) + component]
    int16_t stepDown[2][kLanes];
    uint32_t filledAt[2][2][kHueSlots] = {};   // [down][parity][slot]: generation in which each hue was divided
    uint32_t generation = 1;
    ExactDivider byLen{1};

    // Makes sure the n hues h, h + 2, ... (within one parity's slots) are divided into the lanes of one order:
    // start colour a, step (b - a) * 128 / len, the foreground end(s) the wheel's colour of the hue.
    void need(int h, int n, bool down, RainbowWheel &wheel)
    {
        const uint32_t *filled = filledAt[down][h & 1] + (h >> 1);
        uint32_t missing = 0;
        for (int k = 0; k < n; ++k)
            missing |= filled[k] ^ generation;
        if (missing != 0)
            fill(h, n, down, wheel);
    }

    // Divides the hues of need's stretch that are not yet.
    void fill(int h, int n, bool down, RainbowWheel &wheel)
    {
        uint32_t *filled = filledAt[down][h & 1] + (h >> 1);
        const uint32_t g = generation;
        // everything read in the loop kept in locals: the lanes' stores could otherwise alias the colours
        wheel.need(h, n, false);
        const uint16_t *fg = wheel.lanes[h & 1] + laneOf(h);
        const bool aFg = a == static_cast<int>(End::Fg), bFg = b == static_cast<int>(End::Fg);
        const int fa[3] = {fixedA.r, fixedA.g, fixedA.b}, fb[3] = {fixedB.r, fixedB.g, fixedB.b};
        const ExactDivider by = byLen;
        int16_t *starts = down ? startDown[h & 1] : start[h & 1];
        int16_t *steps = down ? stepDown[h & 1] : step[h & 1];
        // one loop per kind of ends, so that no choice is left inside it
        auto divide = [&](auto endA, auto endB) {
            for (int k = 0; k < n; ++k) {
                if (filled[k] == g)
                    continue;
                const uint16_t *c = fg + 3 * k;
                const int lane = down ? downLaneOf(h + 2 * k) : laneOf(h + 2 * k);
                int16_t q[3], s[3];
                for (int i = 0; i < 3; ++i) {
                    const int ca = endA(c, i), cb = endB(c, i);
                    s[i] = static_cast<int16_t>(ca);
                    q[i] = static_cast<int16_t>(by.quotient((cb - ca) * 128));
                }
                for (int i = 0; i < 3; ++i) {
                    starts[lane + i] = s[i];
                    steps[lane + i] = q[i];
                }
                filled[k] = g;
            }
        };
        const auto wheelEnd = [](const uint16_t *c, int i) { return static_cast<int>(c[i]); };
        const auto fixedEndA = [&fa](const uint16_t *, int i) { return fa[i]; };
        const auto fixedEndB = [&fb](const uint16_t *, int i) { return fb[i]; };
        if (aFg && bFg)
            divide(wheelEnd, wheelEnd);
        else if (aFg)
            divide(wheelEnd, fixedEndB);
        else if (bFg)
            divide(fixedEndA, wheelEnd);
        else
            divide(fixedEndA, fixedEndB);
    }
};

constexpr int kRampStepsCached = 16;
RampSteps rampStepsCache[kRampStepsCached];

// Lane j of a stretch belongs to its position j / 3.
struct LanePositions {
    int16_t of[kLanes];
    constexpr LanePositions() : of()
    {
        for (int j = 0; j < kLanes; ++j)
            of[j] = static_cast<int16_t>(j / 3);
    }
};
constexpr LanePositions lanePosition;

inline bool sameColour(const Colour &x, const Colour &y) { return x.r == y.r && x.g == y.g && x.b == y.b; }

// The step table of a rainbow ramp (its slot taken over when it held another ramp).
RampSteps &rampSteps(End a, End b, int len, const Colour &fixedA, const Colour &fixedB)
{
    const unsigned slot = (static_cast<unsigned>(len) * 5u + static_cast<unsigned>(a) * 3u + static_cast<unsigned>(b))
                          % kRampStepsCached;
    RampSteps &e = rampStepsCache[slot];
    if (e.len == len && e.a == static_cast<int>(a) && e.b == static_cast<int>(b) && e.wheelStamp == rainbowWheelStamp
        && sameColour(e.fixedA, fixedA) && sameColour(e.fixedB, fixedB))
        return e;
    e.len = len;
    e.a = static_cast<int>(a);
    e.b = static_cast<int>(b);
    e.wheelStamp = rainbowWheelStamp;
    e.fixedA = fixedA;
    e.fixedB = fixedB;
    e.byLen = ExactDivider(len);
    if (++e.generation == 0) {   // every hue to be divided again (and none taken for new after a wrap)
        std::fill(&e.filledAt[0][0][0], &e.filledAt[0][0][0] + 4 * kHueSlots, 0u);
        e.generation = 1;
    }
    return e;
}

// The 7-bit steps (b - a) * 128 / len of a gradient. The bodies of a train are the same ramps over and over:
// they are remembered by length (a rain's drops come in ten lengths, each body in two halves), which spares three
// divisions per ramp. A short ramp between byte colours also keeps its pixels' colours, in both pixel orders, so
// that each body is one plain blend of a run of bytes.
constexpr int kRampBytes = 48;   // longest ramp kept as bytes (longer runs go through the chunked gradient)

struct StepMemo {
    Colour a, b;
    int len = 0;
    int inc[3] = {};
    bool rendered = false;
    uint8_t up[3 * kRampBytes];     // position i at 3 * i
    uint8_t down[3 * kRampBytes];   // position i at 3 * (len - 1 - i)

    // The colours of the ramp's positions as bytes (len <= kRampBytes, both ends byte colours).
    void render()
    {
        for (int i = 0; i < len; ++i)
            for (int k = 0; k < 3; ++k) {
                const int start = k == 0 ? a.r : k == 1 ? a.g : a.b;
                const auto c = static_cast<uint8_t>((start * 128 + i * inc[k]) >> 7);
                up[3 * i + k] = c;
                down[3 * (len - 1 - i) + k] = c;
            }
        rendered = true;
    }
};
constexpr unsigned kStepMemos = 64;
StepMemo stepMemo[kStepMemos];

inline StepMemo &gradientSteps(const Colour &a, const Colour &b, int len)
{
    StepMemo &m = stepMemo[(static_cast<unsigned>(len) * 4u + (a.r == 0 ? 0u : 2u) + (b.r == 0 ? 0u : 1u)) % kStepMemos];
    if (m.len != len || !sameColour(m.a, a) || !sameColour(m.b, b)) {
        m.len = len;
        m.a = a;
        m.b = b;
        m.inc[0] = (b.r - a.r) * 128 / len;
        m.inc[1] = (b.g - a.g) * 128 / len;
        m.inc[2] = (b.b - a.b) * 128 / len;
        m.rendered = false;
    }
    return m;
}

inline bool isByteColour(const Colour &c) { return c.r <= 255 && c.g <= 255 && c.b <= 255; }

// The weights w0 + (i * s >> 7) of a short weight ramp (the halves of a bump), per byte lane in both pixel orders:
// the bodies of a train repeat the same ramps.
struct WeightMemo {
    int w0 = -1, s = 0, len = 0;
    int16_t up[3 * kRampBytes];     // the lanes of position i at 3 * i
    int16_t down[3 * kRampBytes];   // at 3 * (len - 1 - i)
};
constexpr unsigned kWeightMemos = 16;
WeightMemo weightMemo[kWeightMemos];

const WeightMemo &weightLanes(int w0, int s, int len)
{
    WeightMemo &m = weightMemo[(static_cast<unsigned>(len) * 2u + (w0 != 0 ? 1u : 0u)) % kWeightMemos];
    if (m.len != len || m.w0 != w0 || m.s != s) {
        m.len = len;
        m.w0 = w0;
        m.s = s;
        for (int i = 0; i < len; ++i) {
            const auto wi = static_cast<int16_t>(w0 + ((i * s) >> 7));
            for (int k = 0; k < 3; ++k)
                m.up[3 * i + k] = m.down[3 * (len - 1 - i) + k] = wi;
        }
    }
    return m;
}

// A byte colour repeated over kRampBytes pixels (kept while the colour stays).
const uint8_t *colourLanes(const Colour &c)
{
    static uint8_t lanes[3 * kRampBytes];
    static int shown = -1;
    const int key = c.r << 16 | c.g << 8 | c.b;
    if (key != shown) {
        shown = key;
        for (int i = 0; i < kRampBytes; ++i) {
            lanes[3 * i] = static_cast<uint8_t>(c.r);
            lanes[3 * i + 1] = static_cast<uint8_t>(c.g);
            lanes[3 * i + 2] = static_cast<uint8_t>(c.b);
        }
    }
    return lanes;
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

    // The positions i of [0, len) whose pixel lies in the line: [lo, hi).
    void visible(int len, int &lo, int &hi) const
    {
        if (step > 0) {
            lo = std::max(0, -index);
            hi = static_cast<int>(std::min<int64_t>(len, static_cast<int64_t>(count) - index));
        } else {
            lo = std::max(0, index - (count - 1));
            hi = static_cast<int>(std::min<int64_t>(len, static_cast<int64_t>(index) + 1));
        }
    }

    // Takes the head and the tail position off the visible run [lo, hi) (they carry their own weights) and calls
    // end(i, fraction) for each; the interior run is left in [lo, hi).
    template <typename End>
    void peelEnds(int &lo, int &hi, End end) const
    {
        if (lo < hi && at + lo == 0)
            end(lo++, headFraction);
        if (hi > lo && at + hi - 1 == length - 1)
            end(--hi, tailFraction);
    }

    uint8_t *pixelOf(int i) const { return lineStart + 3 * (index + step * i); }
    // First pixel of the positions [lo, hi) in increasing pixel order, and the position it shows.
    uint8_t *lowestPixel(int lo, int hi) const { return lineStart + 3 * (step > 0 ? index + lo : index - (hi - 1)); }
    int lowestPosition(int lo, int hi) const { return step > 0 ? lo : hi - 1; }

    // len positions running linearly from colour a to colour b in 7-bit fixed point: component * 128, step =
    // difference * 128 / len. In rainbow mode the foreground is the next wheel colour at every position.
    void ramp(End a, End b, int len)
    {
        if (len <= 0)
            return;
        if (rainbow) {
            rainbowRamp(a, b, len);
            return;
        }
        const Colour ca = endColour(a);
        const Colour cb = endColour(b);
        const int acc[3] = {ca.r * 128, ca.g * 128, ca.b * 128};
        StepMemo &memo = gradientSteps(ca, cb, len);
        const int *inc = memo.inc;
        // Only the positions that land in the line are visited; the others are just counted.
        int lo, hi;
        visible(len, lo, hi);
        if (lo < hi) {
            const int w = opacity;
            written += hi - lo;
            peelEnds(lo, hi, [&](int i, int fraction) {
                uint8_t *px = pixelOf(i);
                const int wi = fraction * w / 32;
                px[0] = blendComponent(px[0], (acc[0] + i * inc[0]) >> 7, wi);
                px[1] = blendComponent(px[1], (acc[1] + i * inc[1]) >> 7, wi);
                px[2] = blendComponent(px[2], (acc[2] + i * inc[2]) >> 7, wi);
            });
            if (hi > lo) {
                if (inc[0] == 0 && inc[1] == 0 && inc[2] == 0) {
                    blendSpan(lowestPixel(lo, hi), hi - lo, makeColour(acc[0] >> 7, acc[1] >> 7, acc[2] >> 7), w);
                } else if (len <= kRampBytes && isByteColour(ca) && isByteColour(cb)) {
                    // the colours kept as bytes; toward the line start the run begins with its last position
                    if (!memo.rendered)
                        memo.render();
                    const uint8_t *colours = step > 0 ? memo.up + 3 * lo : memo.down + 3 * (len - hi);
                    blendColours(lowestPixel(lo, hi), colours, hi - lo, w);
                } else {
                    // in increasing pixel order: toward the line start the run begins with its last position
                    const int i0 = lowestPosition(lo, hi);
                    blendGradientSpan(lowestPixel(lo, hi), hi - lo, acc[0] + i0 * inc[0], acc[1] + i0 * inc[1],
                                      acc[2] + i0 * inc[2], step * inc[0], step * inc[1], step * inc[2], w);
                }
            }
        }
        at += len;
        index += step * len;
    }

    // Blends the rainbow ramp's positions [from, from + n) with weight w: hues hue, hue + 2, ..., one stretch of
    // slots (already divided), read lane by lane in increasing pixel order.
    void rainbowStretch(const RampSteps &steps, int from, int n, int hue, int w) const
    {
        const int parity = hue & 1;
        uint8_t *px = lowestPixel(from, from + n);
        if (step > 0) {
            const int16_t *a = steps.start[parity] + laneOf(hue);
            const int16_t *q = steps.step[parity] + laneOf(hue);
            for (int j = 0; j < 3 * n; ++j) {
                const int c = a[j] + (((from + lanePosition.of[j]) * q[j]) >> 7);
                px[j] = blendComponent(px[j], static_cast<uint8_t>(c), w);
            }
        } else {
            // toward the line start the lowest pixel shows the last position, the stretch's highest slot
            const int last = from + n - 1;
            const int down = downLaneOf(hue + 2 * (n - 1));
            const int16_t *a = steps.startDown[parity] + down;
            const int16_t *q = steps.stepDown[parity] + down;
            for (int j = 0; j < 3 * n; ++j) {
                const int c = a[j] + (((last - lanePosition.of[j]) * q[j]) >> 7);
                px[j] = blendComponent(px[j], static_cast<uint8_t>(c), w);
            }
        }
    }

    // The rainbow ramp: position i shows the wheel colour of the hue i positions on, as the end it stands for,
    // and runs from end a to end b as they are at that position. The interior is blended a stretch of hues at a
    // time from the ramp's lanes. Leaves the hue, fgColour and wheelOut as the per-pixel wheel would.
    void rainbowRamp(End a, End b, int len)
    {
        RainbowWheel &wheel = rainbowWheel();
        const bool aFg = a == End::Fg, bFg = b == End::Fg;
        const Colour fixedA = aFg ? Colour() : endColour(a);
        const Colour fixedB = bFg ? Colour() : endColour(b);
        if (rainbowHue > 255 || len >= (1 << 17) || !isByteColour(fixedA) || !isByteColour(fixedB)) {
            // beyond the tables and the pixels' bytes: the wheel itself, position by position
            for (int i = 0; i < len; ++i) {
                nextRainbowColour();
                const Colour ca = endColour(a);
                const Colour cb = endColour(b);
                const Colour c = makeColour(ca.r + ((i * ((cb.r - ca.r) * 128 / len)) >> 7),
                                            ca.g + ((i * ((cb.g - ca.g) * 128 / len)) >> 7),
                                            ca.b + ((i * ((cb.b - ca.b) * 128 / len)) >> 7));
                put(c, weight(opacity));
            }
            return;
        }
        RampSteps &steps = rampSteps(a, b, len, fixedA, fixedB);
        // an end position (head or tail) with its own weight
        const bool down = step < 0;
        auto blendEnd = [&](int i, int hue, int wi) {
            steps.need(hue, 1, down, wheel);
            const int lane = down ? downLaneOf(hue) : laneOf(hue);
            const int16_t *starts = (down ? steps.startDown : steps.start)[hue & 1] + lane;
            const int16_t *q = (down ? steps.stepDown : steps.step)[hue & 1] + lane;
            uint8_t *px = pixelOf(i);
            for (int k = 0; k < 3; ++k) {
                const int c = starts[k] + ((i * q[k]) >> 7);
                px[k] = blendComponent(px[k], static_cast<uint8_t>(c), wi);
            }
        };
        const int firstHue = rainbowHue;
        int lo, hi;
        visible(len, lo, hi);
        if (lo < hi) {
            const int w = opacity;
            written += hi - lo;
            int hue = advanceHue(firstHue, lo);
            // the head (only ever the first visible position)
            if (at + lo == 0) {
                blendEnd(lo, hue, headFraction * w / 32);
                ++lo;
                hue = nextHue(hue);
            }
            const bool tailVisible = hi > lo && at + hi - 1 == length - 1;
            const int interiorEnd = tailVisible ? hi - 1 : hi;
            // the interior, one stretch of hues at a time (up to the wheel's wrap)
            for (int from = lo; from < interiorEnd;) {
                const int n = std::min(interiorEnd - from, hue > 252 ? 1 : (252 - hue) / 2 + 1);
                steps.need(hue, n, down, wheel);
                rainbowStretch(steps, from, n, hue, w);
                from += n;
                hue = advanceHue(hue, n);
            }
            if (tailVisible)
                blendEnd(hi - 1, advanceHue(firstHue, hi - 1), tailFraction * w / 32);
        }
        // as if the wheel had been turned once per position
        const int lastHue = advanceHue(firstHue, len - 1);
        const uint16_t *last = wheel.at(lastHue);
        fgColour = makeColour(last[0], last[1], last[2]);
        wheelOut = fgColour;
        rainbowHue = static_cast<uint16_t>(nextHue(lastHue));
        at += len;
        index += step * len;
    }

    // len positions of the foreground whose blend weight runs linearly from w0 to w1 (7-bit fixed point).
    void weightRamp(int w0, int w1, int len)
    {
        if (len <= 0)
            return;
        const int s = (w1 - w0) * 128 / len;
        if (rainbow && rainbowHue > 255) {
            for (int i = 0; i < len; ++i) {
                nextRainbowColour();
                put(fgColour, weight(w0 + ((i * s) >> 7)));
            }
            return;
        }
        int lo, hi;
        if (rainbow) {
            // the wheel colour of every position from the table, as nextRainbowColour would give it
            RainbowWheel &wheel = rainbowWheel();
            const int firstHue = rainbowHue;
            visible(len, lo, hi);
            // an end position (head or tail) with its own weight
            auto blendEnd = [&](int i, int hue, int fraction) {
                const uint16_t *fg = wheel.at(hue);
                const int wi = fraction * (w0 + ((i * s) >> 7)) / 32;
                uint8_t *px = pixelOf(i);
                px[0] = blendComponent(px[0], fg[0], wi);
                px[1] = blendComponent(px[1], fg[1], wi);
                px[2] = blendComponent(px[2], fg[2], wi);
            };
            int from = lo, to = hi;
            int hue = advanceHue(firstHue, lo);
            if (from < to && at + from == 0) {
                blendEnd(from++, hue, headFraction);
                hue = nextHue(hue);
            }
            const bool tailVisible = to > from && at + to - 1 == length - 1;
            if (tailVisible)
                --to;
            // the interior, one stretch of hues at a time (up to the wheel's wrap)
            while (from < to) {
                const int n = std::min(to - from, hue > 252 ? 1 : (252 - hue) / 2 + 1);
                wheel.need(hue, n, step < 0);
                uint8_t *px = lowestPixel(from, from + n);
                if (step > 0) {
                    const uint16_t *fg = wheel.lanes[hue & 1] + laneOf(hue);
                    for (int j = 0; j < 3 * n; ++j)
                        px[j] = blendComponent(px[j], fg[j], w0 + (((from + lanePosition.of[j]) * s) >> 7));
                } else {
                    // toward the line start the lowest pixel shows the stretch's last position
                    const int last = from + n - 1;
                    const uint16_t *fg = wheel.lanesDown[hue & 1] + downLaneOf(hue + 2 * (n - 1));
                    for (int j = 0; j < 3 * n; ++j)
                        px[j] = blendComponent(px[j], fg[j], w0 + (((last - lanePosition.of[j]) * s) >> 7));
                }
                from += n;
                hue = advanceHue(hue, n);
            }
            if (tailVisible)
                blendEnd(to, advanceHue(firstHue, to), tailFraction);
            written += std::max(hi - lo, 0);
            const int lastHue = advanceHue(firstHue, len - 1);
            const uint16_t *last = wheel.at(lastHue);
            fgColour = makeColour(last[0], last[1], last[2]);
            wheelOut = fgColour;
            rainbowHue = static_cast<uint16_t>(nextHue(lastHue));
            at += len;
            index += step * len;
            return;
        }
        visible(len, lo, hi);
        if (lo < hi) {
            written += hi - lo;
            const Colour c = fgColour;
            peelEnds(lo, hi, [&](int i, int fraction) {
                uint8_t *px = pixelOf(i);
                const int wi = fraction * (w0 + ((i * s) >> 7)) / 32;
                px[0] = blendComponent(px[0], c.r, wi);
                px[1] = blendComponent(px[1], c.g, wi);
                px[2] = blendComponent(px[2], c.b, wi);
            });
            if (hi > lo && len <= kRampBytes && isByteColour(c)) {
                // the weights kept per lane; toward the line start the run begins with its last position
                const WeightMemo &m = weightLanes(w0, s, len);
                const int16_t *weights = step > 0 ? m.up + 3 * lo : m.down + 3 * (len - hi);
                const uint8_t *colour = colourLanes(c);
                uint8_t *px = lowestPixel(lo, hi);
                for (int j = 0; j < 3 * (hi - lo); ++j)
                    px[j] = blendComponent(px[j], colour[j], weights[j]);
            } else if (hi > lo) {
                const int i0 = lowestPosition(lo, hi);
                blendWeightSpan(lowestPixel(lo, hi), hi - lo, c, w0 * 128 + i0 * s, step * s);
            }
        }
        at += len;
        index += step * len;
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

// drawShapeFrom on a line of count pixels.
inline int drawPlaced(int shape, int head, int n, int dir, bool mirror, bool rainbow, int count)
{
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
    return drawPlaced(shape, head, n, dir, mirror, rainbow, lineLength());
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
    // setPositionFractions and positionPixel from one product (the trains place thousands of bodies a frame)
    const int count = lineLength();
    const int64_t scaled = static_cast<int64_t>(pos) * count;
    const int fraction = static_cast<int>(floorDiv(scaled, 512) & 31);
    headFraction = static_cast<uint8_t>(fraction + 1);
    tailFraction = static_cast<uint8_t>(32 - fraction);
    // the body trails behind its head: toward the line start, or toward the end when mirrored
    return drawPlaced(shape, static_cast<int>(floorDiv(scaled, 16384)), n, 0, mirror, rainbow, count);
}

// ---- Prepared bodies (see engine_internal.h) ----

// The shape drawer's colours, at full weight into a zeroed scratch line of the body's length: each pixel then
// holds its colour byte. The bump is drawn solid: the same colours, its weights are kept apart.
void PreparedBody::drawRow(int hue)
{
    static uint8_t scratch[3 * kPreparedMax];
    uint8_t *const savedStart = lineStart, *const savedEnd = lineEnd, *const savedCursor = cursor;
    const uint16_t savedOpacity = opacity, savedHue = rainbowHue;
    const uint8_t savedHead = headFraction, savedTail = tailFraction;
    const Colour savedFg = fgColour, savedWheelOut = wheelOut;
    std::fill(scratch, scratch + 3 * n, uint8_t(0));
    lineStart = scratch;
    lineEnd = scratch + 3 * (n - 1);
    opacity = 256;
    headFraction = tailFraction = 32;
    fgColour = fg;
    rainbowHue = static_cast<uint16_t>(hue);
    shapesFrom[weighted ? 0 : shape](dir ? 0 : n - 1, n, dir, rainbow);
    std::copy(scratch, scratch + 3 * n, rows + static_cast<size_t>(3 * n) * static_cast<size_t>(hue));
    ends[hue].last = fgColour;
    ends[hue].next = rainbowHue;
    ends[hue].filled = generation;
    lineStart = savedStart;
    lineEnd = savedEnd;
    cursor = savedCursor;
    opacity = savedOpacity;
    rainbowHue = savedHue;
    headFraction = savedHead;
    tailFraction = savedTail;
    fgColour = savedFg;
    wheelOut = savedWheelOut;
}

namespace {

// Two ways per set, the set chosen by length and shape (the ten lengths of a rain's drops each keep their own);
// a new body takes the way used least recently. The rows live beside the bodies, in fixed storage: one row for a
// plain body, 256 for a rainbow one (fewer of those are kept: a line rarely draws more than ten).
constexpr unsigned kPreparedSets = 64;
PreparedBody plainBodies[kPreparedSets][2];
uint8_t plainRows[kPreparedSets][2][3 * kPreparedMax];
constexpr unsigned kRainbowSets = 8;
PreparedBody rainbowBodies[kRainbowSets][2];
uint8_t rainbowRows[kRainbowSets][2][256 * 3 * kPreparedMax];
uint32_t preparedUse = 0;

inline uint32_t rgbKey(const Colour &c) { return static_cast<uint32_t>(c.r) << 16 | c.g << 8 | c.b; }

} // namespace

PreparedBody *prepareBody(int shape, int n, int dir, bool rainbow)
{
    shape = std::clamp(shape, 0, kShapeCount - 1);
    const bool weighted = shape == 8;
    if (n < (weighted ? 2 : 1) || n > kPreparedMax)
        return nullptr;
    const int white = std::min<int>(brightness, 255);
    const bool usesWhite = shape == 5 || shape == 7, usesBg = shape == 6;
    if ((!rainbow && !isByteColour(fgColour)) || (usesBg && !isByteColour(bgColour)))
        return nullptr;
    // what the body's colours and weights depend on
    uint32_t key[6];
    key[0] = static_cast<uint32_t>(shape) | static_cast<uint32_t>(n) << 8 | (dir ? 1u : 0u) << 20
             | (rainbow ? 1u : 0u) << 21;
    key[1] = rainbow ? 0u : rgbKey(fgColour);
    key[2] = (usesBg ? rgbKey(bgColour) : 0u) | (usesWhite ? static_cast<uint32_t>(white) << 24 : 0u);
    key[3] = (weighted ? static_cast<uint32_t>(opacity) : 0u) | (rainbow ? (wheelWord >> 24) << 16 : 0u);
    key[4] = rainbow ? rgbKey(makeColour(engineConfig.col253[0], engineConfig.col253[1], engineConfig.col253[2])) : 0u;
    key[5] = rainbow ? rgbKey(makeColour(engineConfig.col254[0], engineConfig.col254[1], engineConfig.col254[2])) : 0u;
    const unsigned hash = static_cast<unsigned>(n) + 7u * static_cast<unsigned>(shape);
    const unsigned setIndex = hash % (rainbow ? kRainbowSets : kPreparedSets);
    PreparedBody *set = rainbow ? rainbowBodies[setIndex] : plainBodies[setIndex];
    ++preparedUse;
    for (int way = 0; way < 2; ++way)
        if (set[way].valid && std::equal(key, key + 6, set[way].key)) {
            set[way].lastUse = preparedUse;
            return &set[way];
        }
    const int way = set[0].lastUse <= set[1].lastUse ? 0 : 1;
    PreparedBody &b = set[way];
    b.rows = rainbow ? rainbowRows[setIndex][way] : plainRows[setIndex][way];
    b.lastUse = preparedUse;
    std::copy(key, key + 6, b.key);
    b.valid = true;
    b.shape = shape;
    b.n = n;
    b.dir = dir ? 1 : 0;
    b.rainbow = rainbow;
    b.weighted = weighted;
    b.fg = rainbow ? Colour() : fgColour;
    if (++b.generation == 0) {   // every row to be drawn again (and none taken for drawn after a wrap)
        for (PreparedBody::HueEnd &e : b.ends)
            e.filled = 0;
        b.generation = 1;
    }
    if (weighted) {
        // the two weight ramps of the bump (0 -> opacity -> 0), position by position, laid out in pixel order
        const int half = n / 2, rest = n - n / 2;
        const int s1 = opacity * 128 / half, s2 = -opacity * 128 / rest;
        for (int i = 0; i < n; ++i) {
            const int wi = i < half ? (i * s1) >> 7 : opacity + (((i - half) * s2) >> 7);
            const int p = b.dir ? i : n - 1 - i;
            b.weights[3 * p] = b.weights[3 * p + 1] = b.weights[3 * p + 2] = static_cast<int16_t>(wi);
        }
    }
    return &b;
}
