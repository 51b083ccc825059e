// Shared helpers of the engine and its effect families. Not for consumers: include engine.h instead.
#pragma once

#include "engine.h"

#include <algorithm>
#include <array>

// ---- Effect dispatch ----
// A family renders the current line (lineStates[line], workCh, fgColour, bgColour, opacity, ...). `restart` is
// set on the first frame after the line's effect number changed: the family reinitialises its private fields.
using EffectFn = void (*)(LineState &line, bool restart);
// Effect number -> family; nullptr draws nothing. Filled in fx_table.cpp, one row per family.
extern const std::array<EffectFn, 256> effectTable;

// Families (one file each).
void fxFixed(LineState &line, bool restart);   // effects 1..9, fx_fixed.cpp
void fxChasers(LineState &line, bool restart);        // effects 10..19, fx_chasers.cpp
void fxStacking(LineState &line, bool restart);       // effects 20..29, fx_stacking.cpp
void fxStars(LineState &line, bool restart);          // effects 30..39, fx_stars.cpp
void fxCrossing(LineState &line, bool restart);       // effects 40..49, fx_crossing.cpp
void fxBubbles(LineState &line, bool restart);        // effects 50..53, fx_bubbles.cpp
void fxPatterns(LineState &line, bool restart);       // effects 60..79, fx_patterns.cpp
void fxRain(LineState &line, bool restart);           // effects 80..89, fx_rain.cpp
void fxHighway(LineState &line, bool restart);        // effects 90..99, fx_rain.cpp
void fxMeters(LineState &line, bool restart);         // effects 100..104, fx_meters.cpp
void fxMagicWand(LineState &line, bool restart);      // effects 110..119, fx_wands.cpp
void fxStaticWand(LineState &line, bool restart);     // effects 120..129, fx_wands.cpp
void fxStopGo(LineState &line, bool restart);         // effects 130..149, fx_stopgo.cpp
void fxBackForth(LineState &line, bool restart);      // effects 150..159, fx_backforth.cpp
void fxFlames(LineState &line, bool restart);         // effects 170..174, fx_flames.cpp
void fxColourPreview(LineState &line, bool restart);  // effect 247 without validation, fx_special.cpp
void fxLedCountTest(LineState &line, bool restart);   // effect 254, fx_special.cpp

// ---- Pixels ----
inline uint8_t blendComponent(int p, int c, int w)
{
    // p + (c - p) * w / 256 with an arithmetic shift: w = 256 lands exactly on c, never outside p..c
    return static_cast<uint8_t>(p + (((c - p) * w) >> 8));
}

inline bool inLine(const uint8_t *px) { return px >= lineStart && px <= lineEnd; }

// Blends colour c with weight w (0..256) into the pixel at px; pixels outside the current line are skipped.
inline void blendPixel(uint8_t *px, const Colour &c, int w)
{
    if (!inLine(px))
        return;
    px[0] = blendComponent(px[0], c.r, w);
    px[1] = blendComponent(px[1], c.g, w);
    px[2] = blendComponent(px[2], c.b, w);
}

// Writes colour c (components 0..255) without blending; pixels outside the current line are skipped.
inline void writePixel(uint8_t *px, const Colour &c)
{
    if (!inLine(px))
        return;
    px[0] = static_cast<uint8_t>(c.r);
    px[1] = static_cast<uint8_t>(c.g);
    px[2] = static_cast<uint8_t>(c.b);
}

// Pixel `index` of the current line. Only for 0 <= index <= the line length (one past the last pixel): a
// pointer outside pixelBuffer must never even be formed. Positions that may lie off the line are handled as
// indices (see drawGradientAt and the shapes).
inline uint8_t *pixelAt(int index) { return lineStart + 3 * index; }
inline int lineLength() { return static_cast<int>((lineEnd - lineStart) / 3) + 1; }

inline Colour scaleColour(const Colour &c, int num, int shift = 8)
{
    Colour s;
    s.r = static_cast<uint16_t>((c.r * num) >> shift);
    s.g = static_cast<uint16_t>((c.g * num) >> shift);
    s.b = static_cast<uint16_t>((c.b * num) >> shift);
    return s;
}

inline Colour makeColour(int r, int g, int b)
{
    Colour c;
    c.r = static_cast<uint16_t>(r);
    c.g = static_cast<uint16_t>(g);
    c.b = static_cast<uint16_t>(b);
    return c;
}

// colourWheel without leaving its result in wheelOut, for the loops that look colours up by the hundred.
inline Colour wheelOf(uint32_t word)
{
    const int v = static_cast<int>(word & 0xFFFF);
    const int d = static_cast<int>(word >> 24);
    if (v == 253 || v == 254) {
        const uint8_t *p = (v == 253) ? engineConfig.col253 : engineConfig.col254;
        return makeColour(p[0] * d / 256, p[1] * d / 256, p[2] * d / 256);
    }
    const int k = d + 1;
    const int full = k * 255 / 256;   // == d
    auto mod256 = [](int x) { return ((x % 256) + 256) % 256; };
    auto ramp = [k, mod256](int term) { return mod256(term) * k / 256; };
    if (v <= 41)
        return makeColour(full, ramp(6 * v), 0);
    if (v <= 83)
        return makeColour(ramp(6 * (84 - v)), full, 0);
    if (v <= 125)
        return makeColour(0, full, ramp(6 * v + 8));
    if (v <= 167)
        return makeColour(0, ramp(6 * (168 - v)), full);
    if (v <= 209)
        return makeColour(ramp(6 * v + 16), 0, full);
    // 210..252 and 255 up
    return makeColour(full, 0, (mod256(6 * (252 - v)) & ~1) * k / 256);
}

inline Colour wheelColour(int value, int dimmer)
{
    return colourWheel(static_cast<uint32_t>(value & 0xFFFF) | (static_cast<uint32_t>(dimmer & 0xFF) << 24));
}

// Blends colour c with weight w (0..256) into the n pixels from px (all within the line).
void blendSpan(uint8_t *px, int n, const Colour &c, int w);
// Blends m pixels from px upward, pixel j toward component (acc[k] + j * step[k]) >> 7 with weight w: a gradient
// in 7-bit fixed point. Every value of the run must lie within 0 .. 255 * 128 (a run between two colours does):
// whole chunks of 16 pixels in a vectorised loop, the rest pixel by pixel.
void blendGradientChunks(uint8_t *px, int m, const int acc[3], const int step[3], int w);
// The same for (r, g, b) + j * (sr, sg, sb); short runs (most bodies of the trains) inline, pixel by pixel.
inline void blendGradientSpan(uint8_t *px, int m, int r, int g, int b, int sr, int sg, int sb, int w)
{
    if (m >= 48) {
        const int acc[3] = {r, g, b}, step[3] = {sr, sg, sb};
        blendGradientChunks(px, m, acc, step, w);
        return;
    }
    for (int j = 0; j < m; ++j, px += 3, r += sr, g += sg, b += sb) {
        px[0] = blendComponent(px[0], r >> 7, w);
        px[1] = blendComponent(px[1], g >> 7, w);
        px[2] = blendComponent(px[2], b >> 7, w);
    }
}
// Blends colour c into m pixels from px upward, pixel j with weight (wacc + j * wstep) >> 7.
void blendWeightSpan(uint8_t *px, int m, const Colour &c, int wacc, int wstep);
// Blends n pixels of R, G, B bytes from colours into px with weight w.
void blendColours(uint8_t *px, const uint8_t *colours, int n, int w);
// blendColours of n >= 2 pixels, the first one with weight wFirst and the last one with wLast.
void blendColoursEnds(uint8_t *px, const uint8_t *colours, int n, int w, int wFirst, int wLast);
// The same with a weight (0..256) per byte.
void blendColoursWeighted(uint8_t *px, const uint8_t *colours, const int16_t *weights, int n);
// blendColoursWeighted of n >= 2 pixels, the weights of the first pixel scaled by fFirst / 32 and of the last one
// by fLast / 32 (fractions 0..32).
void blendColoursWeightedEnds(uint8_t *px, const uint8_t *colours, const int16_t *weights, int n, int fFirst,
                              int fLast);
// Writes bgColour into n pixels from cursor, without blending, and advances cursor. Pixels past the line end are
// skipped and cursor stops one past the line's last pixel.
void fillBackground(int n);
// Blends colour c with opacity over n pixels from cursor toward the line end; advances cursor like fillBackground.
void blendRun(const Colour &c, int n);
// n pixels from cursor, head colour `head` running linearly to `tail` in 7-bit fixed point
// (step = difference * 128 / n), blended with opacity. dir 1 walks toward the line end, dir 0 toward its
// start. cursor ends on the pixel after the last one drawn, kept between the line's first pixel and one past
// its last (a gradient continued from there must use drawGradientAt). Returns n.
int drawGradient(const Colour &head, const Colour &tail, int n, int dir);
// The same gradient from pixel `index` of the line (any integer: positions outside the line are counted, not
// drawn); cursor is left alone. Returns the index after the last position, which may lie outside the line.
int drawGradientAt(int index, const Colour &head, const Colour &tail, int n, int dir);

// Colour value of the current line's foreground (workCh[1], or the line's hue in rainbow mode).
extern uint16_t fgWheelValue;

// Rainbow foreground of the shape drawers: the colour of the running hue at the dimmer of wheelWord, then the
// hue advances by 2 (wrapping after 252).
extern uint16_t rainbowHue;
Colour nextRainbowColour();

// ---- Shapes (shapes.cpp) ----
// A shape paints a body of n pixels from cursor toward the line start (dir 0) or end (dir 1): head pixel covered
// by headFraction 32nds, tail pixel by tailFraction, all blended with opacity, gradients in 7-bit fixed point,
// in rainbow mode the foreground is the next wheel colour (nextRainbowColour) at every position. Positions
// outside the line are counted but not written. Returns the pixels written; cursor ends one step past the body
// (kept within lineStart .. one past lineEnd).
constexpr int kShapeCount = 9;
using ShapeFn = int (*)(int n, int dir, bool rainbow);
// 0 solid, 1 decreasing, 2 increasing, 3 increasing-decreasing, 4 decreasing-increasing, 5 white to colour,
// 6 colour to background, 7 white head then decreasing, 8 bump (nothing for n < 2)
extern const ShapeFn shapeTable[kShapeCount];
// shapeTable[shape] (index clamped to 0..8) from cursor; 0 for n <= 0.
int drawShape(int shape, int n, int dir, bool rainbow);
// The same with the head at pixel `head` of the line (any integer, even outside the line). With mirror the head
// becomes pixel count - 1 - head and dir flips. Bodies wholly outside the line are not walked.
int drawShapeFrom(int shape, int head, int n, int dir, bool mirror, bool rainbow);
// Pixel of position pos (1/16384 of the line): floor(pos * count / 16384).
int positionPixel(int32_t pos);
// headFraction := f + 1, tailFraction := 32 - f with f = (pos * count / 512) mod 32: a body glides between pixels.
void setPositionFractions(int32_t pos);
// A body with its head at position pos, trailing toward the line start (toward the end when mirror, which also
// mirrors the pixel index): sets the fractions from pos, then draws. Returns the pixels written.
int drawShapeAt(int shape, int32_t pos, int n, bool mirror, bool rainbow);

// ---- Prepared bodies (shapes.cpp) ----
// Every copy of a train and every drop of a rain of one length is the same body: the same colours position by
// position (in rainbow mode the same for the same starting hue), only placed elsewhere with other head and tail
// fractions. A prepared body holds those colours as bytes in pixel order, drawn once by the shape drawer itself
// into a scratch line at full weight (so they are the drawer's values exactly), and is then blended wherever it
// is placed: the head and tail pixels with their fractions, the rest as one run. A body placed by drawPreparedAt
// leaves the pixels, cursor, the fractions, the hue, fgColour and wheelOut as drawShapeAt would.
constexpr int kPreparedMax = 128;   // longest body prepared; longer ones are drawn by drawShapeAt

struct PreparedBody {
    uint32_t key[6] = {};    // what the colours and weights depend on (see prepareBody)
    bool valid = false;
    uint32_t lastUse = 0;
    int shape = 0;           // 0..8
    int n = 0;               // positions
    int dir = 0;             // 1: the body runs from its head toward the line end
    bool rainbow = false;
    bool weighted = false;   // the bump: a weight of its own at every position
    Colour fg;               // the foreground the rows are drawn with (not rainbow)
    // Changes whenever prepareBody makes this another body (1 the first time): a pointer kept from an earlier call
    // still stands for the same body while its generation is the same.
    uint32_t generation = 0;
    int16_t weights[3 * kPreparedMax] = {};   // the bump's weights per byte lane, in pixel order
    uint8_t *rows = nullptr;        // colours in pixel order: a row per starting hue in rainbow mode, else row 0
    // what a body from each starting hue leaves behind, beside when its row was drawn (read together)
    struct HueEnd {
        uint32_t filled = 0;   // generation in which the row was drawn
        uint16_t next = 0;     // rainbow: the hue after the body
        Colour last;           // rainbow: fgColour (and wheelOut) after the body
    };
    HueEnd ends[256];

    // The row of colours for starting hue `hue` (0 when not rainbow), drawn when first asked for.
    const uint8_t *row(int hue)
    {
        if (ends[hue].filled != generation)
            drawRow(hue);
        return rows + static_cast<size_t>(3 * n) * static_cast<size_t>(hue);
    }
    void drawRow(int hue);
};

// The prepared body of drawShapeFrom(shape, head, n, dir, false, rainbow) under the current colours (and, for the
// bump, opacity): drawShapeAt's with mirror is dir 1, without dir 0. nullptr when the body must be drawn by the
// shape drawers (longer than kPreparedMax, colours beyond a byte).
PreparedBody *prepareBody(int shape, int n, int dir, bool rainbow);

// drawShapeFrom(shape, head, n, dir, false, rainbow) for the prepared body with head and tail fractions hf and tf
// (left in headFraction and tailFraction) and the opacity of the moment; count is lineLength(), and |head| stays
// below 2^30.
inline int drawPreparedFrom(PreparedBody &b, int head, int count, int hf, int tf)
{
    headFraction = static_cast<uint8_t>(hf);
    tailFraction = static_cast<uint8_t>(tf);
    // everything read into locals first: the pixel stores below could otherwise alias it and force reloads
    const bool rainbow = b.rainbow, weighted = b.weighted;
    const int n = b.n, dir = b.dir, w = opacity;
    const int hue = rainbow ? rainbowHue : 0;
    if (hue > 255 || w > 256)
        return drawShapeFrom(b.shape, head, n, dir, false, rainbow);
    uint8_t *const start = lineStart;
    const int low = dir ? head : head - (n - 1);
    const int high = low + (n - 1);
    cursor = start + 3 * std::clamp(dir ? head + n : head - n, 0, count);
    if (high < 0 || low >= count)
        return 0;   // a body that cannot reach the line is not walked (nor does the hue move)
    const uint8_t *colours = b.row(hue);
    const int16_t *weights = b.weights;
    if (rainbow) {
        const PreparedBody::HueEnd &end = b.ends[hue];
        rainbowHue = end.next;
        fgColour = wheelOut = end.last;
    }
    const int lo = std::max(low, 0), hi = std::min(high, count - 1);
    auto end = [&](int p, int fraction32) {
        const int k = 3 * (p - low);
        const int wi = (fraction32 * (weighted ? weights[k] : w)) >> 5;   // both >= 0: the division by 32
        uint8_t *px = start + 3 * p;
        const uint8_t *c = colours + k;
        px[0] = blendComponent(px[0], c[0], wi);
        px[1] = blendComponent(px[1], c[1], wi);
        px[2] = blendComponent(px[2], c[2], wi);
    };
    if (lo == low && hi == high && n >= 2) {
        // the whole body in the line: one run, the head and the tail with their own weights
        if (weighted) {
            blendColoursWeightedEnds(start + 3 * low, colours, weights, n, dir ? hf : tf, dir ? tf : hf);
        } else {
            const int wHead = (hf * w) >> 5, wTail = (tf * w) >> 5;
            blendColoursEnds(start + 3 * low, colours, n, w, dir ? wHead : wTail, dir ? wTail : wHead);
        }
        return n;
    }
    // the head, and the tail at the other end (a body of one position is all head)
    const int tail = dir ? high : low;
    if (head >= lo && head <= hi)
        end(head, hf);
    if (n > 1 && tail >= lo && tail <= hi)
        end(tail, tf);
    const int from = std::max(lo, low + 1), to = std::min(hi, high - 1);
    if (from <= to) {
        const int k = 3 * (from - low);
        if (weighted)
            blendColoursWeighted(start + 3 * from, colours + k, weights + k, to - from + 1);
        else
            blendColours(start + 3 * from, colours + k, to - from + 1, w);
    }
    return hi - lo + 1;
}

// drawShapeAt(shape, pos, n, mirror, rainbow) for the body prepared with dir = mirror, with the opacity of the
// moment; count is lineLength().
inline int drawPreparedAt(PreparedBody &b, int32_t pos, int count)
{
    const int64_t scaled = static_cast<int64_t>(pos) * count;
    // floor(scaled / 512) and floor(scaled / 16384) (arithmetic shifts)
    const int fraction = static_cast<int>((scaled >> 9) & 31);
    const int head = static_cast<int>(scaled >> 14);
    // mirrored, the body trails toward the line end from the mirrored pixel
    return drawPreparedFrom(b, b.dir ? count - 1 - head : head, count, fraction + 1, 32 - fraction);
}

// ---- Trains (trains.cpp) ----
// Record k of the line's particles, nullptr when the line owns fewer records.
Particle *lineRecord(const LineState &line, int k);
// The line's first free record, nullptr when all are taken.
Particle *freeLineRecord(const LineState &line);
// speedTable[speed] with speed clamped to 0..127 (records may carry larger speeds).
inline int speedAt(int speed) { return speedTable[std::clamp(speed, 0, 127)]; }
// Positions stay within +-1024 line lengths, so pos * count fits 64 bits and pixelPos fits 32 bits.
constexpr int64_t kPosLimit = int64_t(1) << 24;
inline int32_t clampPos(int64_t p) { return static_cast<int32_t>(std::clamp(p, -kPosLimit, kPosLimit)); }
// speedAt(speed) * (engineClock - p.lastTime), 0 when the clock went backwards; then p.lastTime := engineClock.
inline int32_t elapsedAdvance(Particle &p, int speed)
{
    // a clock that went backwards (a restarted simulation) moves nothing
    const int64_t elapsed = std::max<int32_t>(static_cast<int32_t>(engineClock - p.lastTime), 0);
    p.lastTime = engineClock;
    return clampPos(static_cast<int64_t>(speedAt(speed)) * elapsed);
}
// Draws and advances every active record of the line in record order: fgColour := the record's colour, opacity
// scaled by its weight (both restored afterwards); the leading copy at pos with shape kind - 1, bodyLen, dir;
// copies follow every period behind it until one draws nothing or lies before the line start. Repeating mode:
// a leader that has left the far end wraps by one period (by as many as needed after a long clock jump).
// singleShot: no copy enters; a leader that draws nothing costs one of `copies` and the record is freed at 0
// (objects made with copies 1 and period 32768 cross the line once). Then copies := copies drawn,
// pos += elapsed advance, pixelPos := pos * count / 512.
// With speedUpTo >= 1 (1..255) each record's speed is first set from where it is, before it is drawn: from 1 at
// the line start to speedUpTo + 1 at its end (at most 127), min(max(pos * count / 16384, 0) * speedUpTo / count,
// speedUpTo) + 1.
void drawTrains(LineState &line, bool singleShot, int speedUpTo = 0);

// Truncated division by a fixed d >= 1 of numerators with |n| * d < 2^40 (below 2^23 for any d up to 2^17), by a
// multiplication: with M = 2^40 / d + 1, n * M / 2^40 lies within 1/d of n / d above it, which never reaches the
// next integer while |n| * d < 2^40.
struct ExactDivider {
    uint64_t m;
    explicit ExactDivider(int d) : m((uint64_t(1) << 40) / static_cast<uint64_t>(d) + 1) {}
    int quotient(int n) const
    {
        const int q = static_cast<int>((static_cast<uint64_t>(n < 0 ? -n : n) * m) >> 40);
        return n < 0 ? -q : q;
    }
};

// ---- Wide effect counters ----
// A 32-bit effect counter held in a line's fxPos (low half) and fxPos2 (high half): positions in 32nds of a pixel
// and spawn countdowns outgrow 16 bits on lines of more than 2047 pixels.
inline uint32_t fxWide(const LineState &line) { return line.fxPos | (static_cast<uint32_t>(line.fxPos2) << 16); }
inline void setFxWide(LineState &line, uint32_t value)
{
    line.fxPos = static_cast<uint16_t>(value);
    line.fxPos2 = static_cast<uint16_t>(value >> 16);
}

// ---- Particles and sparkles ----
void freeLineParticles(const LineState &line);
// Draws every sparkle cell of the line (sparkleLevels from firstLed, line length cells) with peak level `peak`
// and ages it (the white flash while young, the colour, then a 16-frame fade).
void renderSparkleCells(const LineState &line, int peak, bool rainbow);
// renderSparkleCells without rainbow on a line whose pixels all hold colour `under` (components as written by
// fillBackground): writes every pixel of the line from its cell without reading it.
void renderSparkleCellsOver(const LineState &line, int peak, const Colour &under);

// ---- Line stage (linestage.cpp, master mode only) ----
// Frame channels of master mode: dmxIn as modified by the line stage for this frame.
extern uint8_t frameCh[16];
void lineStageFrame();                // before the line loop
void lineStageLine(int line);         // after workCh is loaded from frameCh
void lineStageFrameEnd();             // after the line loop
int stageSpeedSteps(int value, uint8_t *direction);
uint8_t rampValue(int pos, int a, int b);
uint8_t waveValue(int pos, int a, int b);
void resetLineStage();

// Fire flicker (effects 172..174) on workCh before the speed is folded.
void fireFlicker();
void resetFireFlicker();
