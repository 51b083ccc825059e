// Chasers 10 to 19: one repeating train per line in the line's first particle record. Channel 5 is the body size
// and channel 6 the gap, both in 256ths of the line; channel 4 the speed and its direction.
#include "engine_internal.h"

#include <algorithm>

void fxChasers(LineState &line, bool restart)
{
    const int count = line.count;
    const int effect = workCh[0];
    if (effect != 16) {   // 16 runs from the colour to the background: the background is already its tail
        cursor = lineStart;
        fillBackground(count);
    }
    Particle *train = lineRecord(line, 0);
    if (!train)
        return;

    const int size = workCh[4];
    const int period = (size + workCh[5]) * 64;
    if (restart) {
        *train = Particle();
        train->pos = 0;
        train->lastTime = engineClock;
        train->dir = reverse;
    } else if (train->dir != reverse && train->kind != 0) {
        // turn around in place: mirror the position within one period so the pattern does not jump
        const int32_t q = period > 0 ? ((train->pos % period) + period) % period : train->pos;
        train->pos = size * 64 - q + 16384;
    }
    train->kind = static_cast<uint8_t>(std::min(effect - 9, 9));   // 19 draws the bump of 18
    train->colour[0] = static_cast<uint8_t>(std::min<int>(fgColour.r, 255));
    train->colour[1] = static_cast<uint8_t>(std::min<int>(fgColour.g, 255));
    train->colour[2] = static_cast<uint8_t>(std::min<int>(fgColour.b, 255));
    train->rainbowFlag = workCh[1] == 255 ? 255 : 0;
    train->speed = workCh[3];
    train->dir = reverse;
    train->weight = 255;
    train->bodyLen = static_cast<uint16_t>(count * size / 256);
    train->period = static_cast<uint16_t>(period);
    drawTrains(line, false);
}
