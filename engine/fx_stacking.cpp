// Stacking effects 20 to 29: cells that fill and empty (20, 21, 22, 27), constructions of blocks that pile up
// at one end of the line (23, 24, 25), growing and running cells (26), black (28) and background (29).
//
// 20 to 25 and 27 keep their state in the line's first particle record: the phase in `copies`, a position p in
// `pos` and a height h in `endPos` (both in 1/16384 of the line), the time of the last update in `lastTime`.
// 26 keeps its two 1/32-pixel counters in `pos` and `endPos` of the same record (32 bits: long lines overflow 16).
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int32_t kLine = 16384;   // one line length in position units

// Position advance of this frame. A frame never moves more than a line, whatever the clock did.
int32_t stepOf(Particle &state) { return std::min<int32_t>(elapsedAdvance(state, workCh[3]), kLine); }

int pixelOf(int64_t pos, int count) { return static_cast<int>(pos * count / kLine); }
int fractionOf(int64_t pos, int count) { return static_cast<int>((pos * count / 512) % 32); }

void fullFractions() { headFraction = tailFraction = 32; }

// ---- Cells: 20, 21, 22, 27 ----
void cells(Particle &st, int count, int shape, bool rainbow)
{
    const int effect = workCh[0];
    const int32_t cell = (workCh[4] + 1) * 64;
    int32_t &p = st.pos;
    const bool falling = st.copies == 1;

    if (effect == 27 && falling) {
        // the filled line fades out as p falls back
        const uint16_t lineOpacity = opacity;
        opacity = static_cast<uint16_t>(opacity * (p * 255 / cell) / 256);
        fullFractions();
        drawShapeFrom(shape, 0, count, 1, reverse, rainbow);
        opacity = lineOpacity;
    } else {
        const int len = pixelOf(p, count) + 1;
        const int edge = fractionOf(p, count) + 1;
        const int cellPixels = pixelOf(cell, count);
        // 21 unstacks toward the cell's last pixel; the others keep the body on the cell start
        const bool anchoredAtEnd = effect == 21 && falling;
        for (int k = 0;; ++k) {
            const int start = static_cast<int>(static_cast<int64_t>(k) * cell * count / kLine);
            if (start >= count)
                break;
            headFraction = static_cast<uint8_t>(edge);   // the moving edge is the body's head
            tailFraction = 32;
            if (anchoredAtEnd)
                drawShapeFrom(shape, start + cellPixels - len, len, 1, reverse, rainbow);
            else
                drawShapeFrom(shape, start + len - 1, len, 0, reverse, rainbow);
        }
    }

    const int32_t step = stepOf(st);
    if (!falling) {
        p += step;
        if (p > cell) {
            if (effect == 20) {
                p = 0;
            } else {
                p = cell;
                st.copies = 1;
            }
        }
    } else {
        p -= step;
        if (p < (effect == 27 ? 1 : 0)) {
            p = 0;
            st.copies = 0;
        }
    }
}

// ---- Constructions: 23, 24, 25 ----
void restartConstruction(Particle &st)
{
    st.copies = 0;
    st.endPos = 0;
    st.pos = kLine;
}

// The stack built at the line start (at the line end when reversed): `pixels` solid pixels.
void drawStack(int pixels, bool rainbow)
{
    fullFractions();
    drawShapeFrom(0, 0, pixels, 1, reverse, rainbow);
}

void construction(Particle &st, int count, bool rainbow)
{
    const int effect = workCh[0];
    const int32_t size = workCh[4] * 64;
    const int32_t gap = workCh[5] * 64;
    const int32_t blockStep = size + gap > 0 ? size + gap : 64;
    const int sizePx = count * workCh[4] / 256;
    int32_t &p = st.pos;
    int32_t &h = st.endPos;

    if (st.copies == 1 && effect == 25) {
        // the pile melts: only the stack, its top edge gliding down
        const int pixels = pixelOf(h, count);
        headFraction = static_cast<uint8_t>(fractionOf(h, count) + 1);
        tailFraction = 32;
        drawShapeFrom(0, pixels, pixels + 1, 0, reverse, rainbow);
        h -= stepOf(st);
        if (h < 1)
            restartConstruction(st);
        return;
    }

    if (st.copies == 1 && effect == 24) {
        // the pile slides out: what is left of the stack lies at the far end, the blocks leave at the near end
        if (h >= 0) {
            fullFractions();
            drawShapeFrom(0, count - 1, pixelOf(h, count) + 1, 0, reverse, rainbow);
        }
        int blocks = 0;
        for (int64_t q = p; q >= 0; q -= blockStep) {
            const int x = pixelOf(q, count);
            const int f = fractionOf(q, count);
            headFraction = static_cast<uint8_t>(f + 1);
            tailFraction = static_cast<uint8_t>(32 - f);
            if (drawShapeFrom(0, x, sizePx + 2, 0, reverse, rainbow) > 0)
                ++blocks;
        }
        p -= stepOf(st);
        if (h >= 0) {
            if ((kLine - h) - p > gap) {
                p += blockStep;
                h -= size;
            }
        } else if (blocks == 0) {
            restartConstruction(st);
        }
        return;
    }

    // building (phase 0 of all three) and 23's taking apart: the stack, then the blocks beyond it
    drawStack(pixelOf(h, count), rainbow);
    for (int64_t q = p;; q += blockStep) {
        const int x = pixelOf(q, count);
        if (x >= count)
            break;   // this block and all the following ones lie beyond the far end
        const int f = fractionOf(q, count);
        headFraction = static_cast<uint8_t>(32 - f);
        tailFraction = static_cast<uint8_t>(f + 1);
        // reversed, the picture is the exact mirror image (pixel count - 1 - x), like the stack
        drawShapeFrom(0, x, sizePx + 1, 1, reverse, rainbow);
    }

    const int32_t step = stepOf(st);
    if (st.copies == 0) {
        p -= step;   // the blocks travel toward the stack
        if (p < h) {
            // the nearest block has landed
            p += blockStep;
            h += size;
            if (h >= kLine) {
                st.copies = 1;
                if (effect == 23) {
                    h = p = kLine - size;
                } else if (effect == 24) {
                    h = kLine - size;
                    p = size;
                } else {
                    h = kLine;
                }
            }
        }
        return;
    }
    // 23: the blocks travel back and the stack gives them up one by one
    p += step;
    if (p - h > gap) {
        if (h > 0) {
            p -= blockStep;
            h = std::max(h - size, 0);
        } else if (p > kLine) {
            restartConstruction(st);
        }
    }
}

// ---- 26: cells that grow, then empty as their anchor runs forward ----
void runningCells(Particle &st, bool restart, int count, int shape, bool rainbow)
{
    const int sizePx = count * workCh[4] / 256;
    const int cell = sizePx + 5;
    int32_t &grow = st.pos;       // 1/32 pixel
    int32_t &anchor = st.endPos;  // 1/32 pixel
    if (restart || anchor / 32 >= grow / 32) {
        grow = 32;
        anchor = 0;
    }
    const int len = grow / 32 - anchor / 32;
    fullFractions();
    for (int head = anchor / 32; head - len + 1 < count; head += cell)
        drawShapeFrom(shape, head, len, 0, reverse, rainbow);

    const int d = workCh[3] + 1;
    const int32_t end = (cell + 1) * 32;
    if (anchor == 0) {
        grow += d;
        if (grow >= end) {
            grow = cell * 32;
            anchor = d;
        }
    } else {
        anchor += d;
        if (anchor >= end) {
            grow = 32;
            anchor = 0;
        }
    }
}

} // namespace

void fxStacking(LineState &line, bool restart)
{
    const int count = line.count;
    const int effect = workCh[0];
    const int shape = workCh[5] / 32;
    const bool shaped = effect == 20 || effect == 21 || effect == 22 || effect == 26 || effect == 27;
    const bool rainbow = workCh[1] == 255;
    if (effect == 28)
        return;   // black: not even the background
    if (!(shaped && shape == 6)) {   // shape 6 runs to the background: no fill under it
        cursor = lineStart;
        fillBackground(count);
    }
    if (effect == 29)
        return;
    Particle *st = lineRecord(line, 0);
    if (!st)
        return;
    if (restart) {
        *st = Particle();
        st->kind = 1;   // in use (never drawn by drawTrains: these effects draw their own bodies)
        st->lastTime = engineClock;
        if (effect >= 23 && effect <= 25)
            restartConstruction(*st);
    }
    switch (effect) {
    case 20:
    case 21:
    case 22:
    case 27:
        cells(*st, count, shape, rainbow);
        break;
    case 23:
    case 24:
    case 25:
        construction(*st, count, rainbow);
        break;
    default:   // 26
        runningCells(*st, restart, count, shape, rainbow);
        break;
    }
}
