// Rain (effects 80 to 89) and highway (90 to 99): objects launched from the line start (the end when reversed)
// that cross the line once. fxPos/fxPos2 hold the spawn countdown (wide: it grows with the line length).
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int kGradientShape = 6;   // runs to the background: no background fill under it

// A new object at the line start in a free record of the line (none when all are taken).
Particle *launch(const LineState &line, int shape, int bodyLen, int speed)
{
    Particle *p = freeLineRecord(line);
    if (!p)
        return nullptr;
    *p = Particle();
    p->kind = static_cast<uint8_t>(shape + 1);
    p->colour[0] = static_cast<uint8_t>(std::min<int>(fgColour.r, 255));
    p->colour[1] = static_cast<uint8_t>(std::min<int>(fgColour.g, 255));
    p->colour[2] = static_cast<uint8_t>(std::min<int>(fgColour.b, 255));
    p->rainbowFlag = workCh[1] == 255 ? 255 : 0;
    p->speed = static_cast<uint8_t>(std::clamp(speed, 0, 127));
    p->dir = reverse;
    p->bodyLen = static_cast<uint16_t>(std::clamp(bodyLen, 0, 65535));
    p->period = 32768;   // a single copy: it crosses the line once
    p->copies = 1;
    p->pos = 0;
    p->lastTime = engineClock;
    return p;
}

// Counts the spawn countdown down; true (with the countdown reloaded) when it has run out.
bool countdownDue(LineState &line, uint32_t reload)
{
    const uint32_t left = fxWide(line);
    if (left > 0) {
        setFxWide(line, left - 1);
        return false;
    }
    setFxWide(line, reload);
    return true;
}

} // namespace

void fxRain(LineState &line, bool restart)
{
    const int count = line.count;
    const int effect = workCh[0];
    const int shape = std::min(effect - 80, kShapeCount - 1);
    if (shape != kGradientShape) {
        cursor = lineStart;
        fillBackground(count);
    }
    if (restart)
        setFxWide(line, engineRandom() % 100);
    const int sizePx = count * workCh[4] / 256;
    const int gapPx = count * workCh[5] / 256;
    const int speed = std::max<int>(workCh[3], 1);
    if (countdownDue(line, engineRandom() % static_cast<uint32_t>(8 * gapPx + 8)))
        launch(line, shape, sizePx + static_cast<int>(engineRandom() % 10), 1);

    // drops fall faster the further they are: from speed 1 at the line start to channel 4 + 1 at its end
    drawTrains(line, true, speed);
}

void fxHighway(LineState &line, bool restart)
{
    const int count = line.count;
    const int effect = workCh[0];
    const int shape = std::min(effect - 90, kShapeCount - 1);
    if (shape != kGradientShape) {
        cursor = lineStart;
        fillBackground(count);
    }
    if (restart)
        setFxWide(line, engineRandom() % 50);
    const int sizePx = count * workCh[4] / 256;
    const int gapPx = count * workCh[5] / 256;
    // Vehicles are spaced by at least their length at their speed; standing traffic (speed 0) counts as the
    // slowest moving one for the spacing.
    const uint32_t spacing = static_cast<uint32_t>(sizePx * 32 / std::max<int>(workCh[3], 1) + 5)
                             + engineRandom() % static_cast<uint32_t>(8 * gapPx + 8);
    if (countdownDue(line, spacing))
        launch(line, shape, sizePx + 1, workCh[3]);
    drawTrains(line, true);
}
