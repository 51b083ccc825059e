// Back and forth (effects 150 to 159): a body that runs between two turning points (channel 4 below 128), or
// swings around the line centre like a pendulum (channel 4 from 128).
//
// Linear mode: fxPos is the head position (1/16384 of the line), fxB is 1 while it rises, fxPos2 the low 16 bits
// of the clock of the last move. Swing mode: fxPos3 is the phase 0..1440. fxA is the mode of the previous frame
// (0 none, 1 linear, 2 swing).
#include "engine_internal.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kGradientShape = 6;   // runs to the background: no background fill under it
constexpr int kPhaseTurn = 1440;

enum Mode : uint8_t { None = 0, Linear = 1, Swing = 2 };

void linear(LineState &line, int shape, int body, bool rainbow)
{
    // channel 6 keeps the turning points away from the line ends
    const int bottom = workCh[5] * 32;
    const int top = (workCh[4] + 1) * 64 + 16384 - workCh[5] * 32;
    const int span = top - bottom;   // always above 0
    const int p = std::clamp<int>(line.fxPos, bottom, top);
    drawShapeAt(shape, p, body, false, rainbow);

    // the position runs a triangle between the turning points, whatever the time elapsed
    const uint16_t elapsed = static_cast<uint16_t>(static_cast<uint16_t>(engineClock) - line.fxPos2);
    line.fxPos2 = static_cast<uint16_t>(engineClock);
    const int64_t advance = static_cast<int64_t>(speedTable[workCh[3]]) * elapsed;
    int64_t t = (line.fxB ? p - bottom : 2 * span - (p - bottom)) + advance;
    t %= 2 * span;
    line.fxB = t < span;
    line.fxPos = static_cast<uint16_t>(line.fxB ? bottom + t : bottom + 2 * span - t);
}

void swing(LineState &line, int count, int shape, int body, bool rainbow)
{
    const int sizePx = count * workCh[4] / 256;
    const int gapPx = count * workCh[5] / 256;
    const double amplitude = static_cast<double>((sizePx + 1 + count / 2 - gapPx / 2) * 32);
    const int s = static_cast<int>(amplitude * std::sin(line.fxPos3 * 3.14159 / 720));   // toward zero
    // the low 5 bits are the sub-pixel part; floor division keeps the motion even across the centre
    const int fraction = s & 31;
    headFraction = static_cast<uint8_t>(fraction + 1);
    tailFraction = static_cast<uint8_t>(32 - fraction);
    drawShapeFrom(shape, (sizePx + 1) / 2 + count / 2 + (s >> 5), body, 0, false, rainbow);

    const int phase = line.fxPos3 + workCh[3] + 1;
    line.fxPos3 = static_cast<uint16_t>(phase > kPhaseTurn ? phase - kPhaseTurn : phase);
}

} // namespace

void fxBackForth(LineState &line, bool restart)
{
    const int count = line.count;
    const int shape = std::min(workCh[0] - 150, kShapeCount - 1);
    if (shape != kGradientShape) {
        cursor = lineStart;
        fillBackground(count);
    }
    if (restart) {
        line.fxA = None;
        line.fxPos = 0;
        line.fxB = 1;
        line.fxPos2 = static_cast<uint16_t>(engineClock);
    }
    const bool rainbow = workCh[1] == 255;
    const int body = count * workCh[4] / 256 + 1;
    const Mode mode = reverse ? Swing : Linear;
    if (mode != line.fxA) {
        if (mode == Swing)
            line.fxPos3 = kPhaseTurn;
        else
            line.fxPos2 = static_cast<uint16_t>(engineClock);   // no jump for the time spent swinging
        line.fxA = mode;
    }
    if (mode == Swing)
        swing(line, count, shape, body, rainbow);
    else
        linear(line, shape, body, rainbow);
}
