// Stop and go (effects 130 to 139) and stop and reverse (140 to 149): a chaser train whose speed follows a ramp
// instead of channel 4; channel 4 sets how many frames each step of the ramp lasts. The train lives in the line's
// first record; fxA counts the frames of a ramp step, fxB is 1 while the ramp rises, fxC counts the turns of
// stop and reverse (its low bit flips the direction).
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int kGradientShape = 6;   // runs to the background: no background fill under it
constexpr int kStartSpeed = 5;
constexpr int kTopSpeed = 127;
constexpr int kLowSpeed = 2;          // stop and go turns up here
constexpr int kReverseBelow = 6;      // stop and reverse turns up, and turns round, below this

// A train that changes direction is mirrored so that the pattern turns round in place.
void mirror(Particle &p, int period)
{
    const int32_t q = ((p.pos % period) + period) % period;
    p.pos = workCh[4] * 64 - q + 16384;
}

// Colour, size, period and direction follow the channels.
void follow(Particle &p, int shape, int sizePx, int period, uint8_t dir)
{
    if (p.dir != dir)
        mirror(p, period);
    p.dir = dir;
    p.kind = static_cast<uint8_t>(shape + 1);
    p.colour[0] = static_cast<uint8_t>(std::min<int>(fgColour.r, 255));
    p.colour[1] = static_cast<uint8_t>(std::min<int>(fgColour.g, 255));
    p.colour[2] = static_cast<uint8_t>(std::min<int>(fgColour.b, 255));
    p.rainbowFlag = workCh[1] == 255 ? 255 : 0;
    p.bodyLen = static_cast<uint16_t>(sizePx + 1);
    p.period = static_cast<uint16_t>(period);
}

} // namespace

void fxStopGo(LineState &line, bool restart)
{
    const int count = line.count;
    const int effect = workCh[0];
    const bool reversing = effect >= 140;
    const int shape = std::min(effect - (reversing ? 140 : 130), kShapeCount - 1);
    if (shape != kGradientShape) {
        cursor = lineStart;
        fillBackground(count);
    }
    Particle *train = lineRecord(line, 0);
    if (!train)
        return;
    const int sizePx = count * workCh[4] / 256;
    const int period = (workCh[4] + std::max<int>(workCh[5], 1)) * 64;

    if (restart) {
        *train = Particle();
        train->speed = kStartSpeed;
        train->dir = reverse;
        train->weight = 255;
        train->pos = 0;
        train->lastTime = engineClock;
        follow(*train, shape, sizePx, period, reverse);
        line.fxA = 0;
        line.fxB = 1;
        line.fxC = 0;
    } else if (++line.fxA >= workCh[3] / 8 + 1) {
        line.fxA = 0;
        int speed = train->speed;
        if (line.fxB) {
            if (++speed >= kTopSpeed)
                line.fxB = 0;
        } else {
            --speed;
            if (!reversing && speed <= kLowSpeed) {
                line.fxB = 1;
            } else if (reversing && speed < kReverseBelow) {
                line.fxB = 1;
                ++line.fxC;
            }
        }
        train->speed = static_cast<uint8_t>(std::clamp(speed, 0, kTopSpeed));
        follow(*train, shape, sizePx, period, static_cast<uint8_t>(reverse ^ (line.fxC & 1)));
    }
    drawTrains(line, false);
}
