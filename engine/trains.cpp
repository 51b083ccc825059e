// Moving trains: every particle record of a line is a body repeated every `period` along the line, moved by
// speedTable[speed] per engine time unit.
#include "engine_internal.h"

#include <algorithm>
#include <limits>

namespace {

// Positions stay within +-1024 line lengths, so pos * count fits 64 bits and pixelPos fits 32 bits.
constexpr int64_t kPosLimit = int64_t(1) << 24;

inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

inline int32_t clampPos(int64_t p) { return static_cast<int32_t>(std::clamp(p, -kPosLimit, kPosLimit)); }

} // namespace

Particle *lineRecord(const LineState &line, int k)
{
    if (k < 0 || k >= line.particleCount || line.firstParticle + k >= kMaxParticles)
        return nullptr;
    return &particles[line.firstParticle + k];
}

Particle *freeLineRecord(const LineState &line)
{
    const int last = std::min<int>(line.firstParticle + line.particleCount, kMaxParticles);
    for (int i = line.firstParticle; i < last; ++i)
        if (particles[i].kind == 0)
            return &particles[i];
    return nullptr;
}

int speedAt(int speed) { return speedTable[std::clamp(speed, 0, 127)]; }

int32_t elapsedAdvance(Particle &p, int speed)
{
    // a clock that went backwards (a restarted simulation) moves nothing
    const int64_t elapsed = std::max<int32_t>(static_cast<int32_t>(engineClock - p.lastTime), 0);
    p.lastTime = engineClock;
    return clampPos(static_cast<int64_t>(speedAt(speed)) * elapsed);
}

void drawTrains(LineState &line, bool singleShot)
{
    const int count = lineLength();
    const uint16_t lineOpacity = opacity;
    const Colour lineColour = fgColour;
    const int last = std::min<int>(line.firstParticle + line.particleCount, kMaxParticles);
    for (int i = line.firstParticle; i < last; ++i) {
        Particle &r = particles[i];
        if (r.kind == 0)
            continue;
        opacity = static_cast<uint16_t>(r.weight * lineOpacity / 256);
        fgColour = makeColour(r.colour[0], r.colour[1], r.colour[2]);
        const int shape = r.kind - 1;
        const int n = r.bodyLen;
        const bool mirror = r.dir != 0;
        const bool rainbow = r.rainbowFlag == 255;
        auto draw = [&](int64_t q) { return drawShapeAt(shape, clampPos(q), n, mirror, rainbow); };

        int64_t pos = r.pos;
        int drawn = draw(pos) > 0 ? 1 : 0;
        if (!drawn && singleShot) {
            // the object has gone: one copy fewer, and the train wraps
            r.copies = static_cast<uint8_t>(r.copies > 0 ? r.copies - 1 : 0);
            if (r.copies == 0) {
                r.kind = 0;
                continue;
            }
            pos -= r.period;
            drawn = draw(pos) > 0 ? 1 : 0;
        } else if (!drawn && pos >= 16384) {
            // the leading copy has left the far end: the copy behind it leads now. After a long clock jump the
            // positions that cannot reach back into the line are skipped in one go.
            const int64_t wrap = r.period ? r.period : 16384;
            const int64_t reach = 16384 + static_cast<int64_t>(n + 1) * 16384 / std::max(count, 1) + 1;
            if (pos >= reach + wrap)
                pos -= (pos - reach) / wrap * wrap;
            do {
                pos -= wrap;
                drawn = draw(pos) > 0 ? 1 : 0;
            } while (!drawn && pos >= 16384);
        }

        // the copies behind the leader, until one draws nothing or would lie before the line start
        const int most = singleShot ? std::max<int>(r.copies, 1) : std::numeric_limits<int>::max();
        if (drawn && r.period > 0) {
            for (int64_t q = pos - r.period; q >= 0 && drawn < most; q -= r.period) {
                if (draw(q) == 0)
                    break;
                ++drawn;
            }
        }

        r.copies = static_cast<uint8_t>(std::min(drawn, 255));
        r.pos = clampPos(pos + elapsedAdvance(r, r.speed));
        r.pixelPos = static_cast<int32_t>(floorDiv(static_cast<int64_t>(r.pos) * count, 512));
    }
    opacity = lineOpacity;
    fgColour = lineColour;
}
