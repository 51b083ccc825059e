// Crossing trains (effects 40 to 49): two chasers of the same shape running in opposite directions.
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int kGradientShape = 6;   // runs to the background: no background fill under it

// The parameters both trains follow every frame.
void follow(Particle &p, int shape, int sizePx, int period)
{
    p.kind = static_cast<uint8_t>(shape + 1);
    p.colour[0] = static_cast<uint8_t>(std::min<int>(fgColour.r, 255));
    p.colour[1] = static_cast<uint8_t>(std::min<int>(fgColour.g, 255));
    p.colour[2] = static_cast<uint8_t>(std::min<int>(fgColour.b, 255));
    p.rainbowFlag = workCh[1] == 255 ? 255 : 0;
    p.speed = workCh[3];
    p.bodyLen = static_cast<uint16_t>(sizePx + 1);
    p.period = static_cast<uint16_t>(period);
}

} // namespace

void fxCrossing(LineState &line, bool restart)
{
    const int count = line.count;
    const int shape = std::min(workCh[0] - 40, kShapeCount - 1);
    if (shape != kGradientShape) {
        cursor = lineStart;
        fillBackground(count);
    }
    const int sizePx = count * workCh[4] / 256;
    const int period = (workCh[4] + std::max<int>(workCh[5], 1)) * 64;
    for (int k = 0; k < 2; ++k) {
        Particle *p = lineRecord(line, k);
        if (!p)
            break;   // a line of 2 or 3 pixels owns a single record: one train
        if (restart) {
            *p = Particle();
            // the directions are set here and kept until the next restart
            p->dir = static_cast<uint8_t>(k == 0 ? reverse : !reverse);
            p->weight = 255;
            p->pos = 0;
            p->lastTime = engineClock;
        }
        follow(*p, shape, sizePx, period);
    }
    drawTrains(line, false);
}
