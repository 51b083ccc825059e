// Moving trains: every particle record of a line is a body repeated every `period` along the line, moved by
// speedTable[speed] per engine time unit.
#include "engine_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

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

namespace {

// The prepared bodies of the trains by what tells them apart from record to record: shape, length, side, mode,
// colour and weight. What else a body depends on (the line's background, dimmer, opacity, colours 253 and 254) is
// the memo's context: the same from line to line in most shows, and the memo is emptied when it changes. The
// records of a line repeat a few bodies (the crossing trains one each, a rain's drops ten lengths), so each is
// looked up once per length.
struct BodyMemo {
    struct Entry {
        uint64_t key = ~uint64_t(0);
        int length = -1;
        PreparedBody *body = nullptr;
        uint32_t generation = 0;
    };
    Entry entries[16];
    // the context the entries were made in
    bool valid = false;
    Colour bg;
    uint16_t lineOpacity = 0, brightness = 0;
    uint32_t dimmer = 0;
    uint8_t col253[3] = {}, col254[3] = {};

    // Keeps the entries if the line draws in the context of the last one.
    void enter(uint16_t opacityOfLine)
    {
        const uint32_t dimmerNow = wheelWord >> 24;
        if (valid && bg.r == bgColour.r && bg.g == bgColour.g && bg.b == bgColour.b && lineOpacity == opacityOfLine
            && brightness == ::brightness && dimmer == dimmerNow && std::equal(col253, col253 + 3, engineConfig.col253)
            && std::equal(col254, col254 + 3, engineConfig.col254))
            return;
        valid = true;
        bg = bgColour;
        lineOpacity = opacityOfLine;
        brightness = ::brightness;
        dimmer = dimmerNow;
        std::copy(engineConfig.col253, engineConfig.col253 + 3, col253);
        std::copy(engineConfig.col254, engineConfig.col254 + 3, col254);
        for (Entry &e : entries)
            e = Entry();
    }

    // The record's first eight bytes (kind, colour, rainbow flag, speed, dir, weight) as one word. Read before
    // anything is written into the record: a wide load of bytes just stored waits for the stores.
    static uint64_t leadingBytes(const Particle &r)
    {
        static_assert(offsetof(Particle, kind) == 0 && offsetof(Particle, colour) == 1
                          && offsetof(Particle, rainbowFlag) == 4 && offsetof(Particle, speed) == 5
                          && offsetof(Particle, dir) == 6 && offsetof(Particle, weight) == 7,
                      "the body's bytes lead the record");
        uint64_t head;
        std::memcpy(&head, &r, 8);
        return head;
    }

    // The body of a record whose leading bytes are `head`: looked up by those bytes without the speed (it does not
    // change the body) nor the colour of a rainbow body (it takes the wheel's), and by its length. nullptr: draw it
    // with the shape drawers. A single object's body is prepared only when a second one like it comes: a flame's
    // spark, alone on its line and of a random length, would pay for preparing a body it draws once.
    PreparedBody *find(uint64_t head, int shape, int n, bool mirror, bool rainbow, bool repeating)
    {
        uint64_t key = head & ~(uint64_t(0xFF) << 40);
        if (rainbow)
            key &= ~(uint64_t(0xFFFFFF) << 8);
        Entry &e = entries[n & 15];
        const bool seen = e.key == key && e.length == n;
        if (seen && e.body && e.body->generation == e.generation)
            return e.body;
        if (!seen && !repeating) {
            e.key = key;
            e.length = n;
            e.body = nullptr;
            return nullptr;
        }
        e.key = key;
        e.length = n;
        e.body = prepareBody(shape, n, mirror ? 1 : 0, rainbow);
        e.generation = e.body ? e.body->generation : 0;
        return e.body;
    }
};

} // namespace

void drawTrains(LineState &line, bool singleShot, int speedUpTo)
{
    const int count = lineLength();
    // (pixel * speedUpTo < 2^24 and count <= kMaxLeds keep this division exact)
    const ExactDivider byCount(std::max(count, 1));
    const uint16_t lineOpacity = opacity;
    const Colour lineColour = fgColour;
    static BodyMemo memo;
    memo.enter(lineOpacity);
    const int last = std::min<int>(line.firstParticle + line.particleCount, kMaxParticles);
    for (int i = line.firstParticle; i < last; ++i) {
        Particle &r = particles[i];
        if (r.kind == 0)
            continue;
        const uint64_t leading = BodyMemo::leadingBytes(r);
        if (speedUpTo > 0) {
            // a record past the line end moves at the end's speed: its pixel is taken as the end's, and then
            // pixel * speedUpTo / count <= speedUpTo
            const int pixel =
                r.pos <= 0 ? 0 : static_cast<int>(std::min<int64_t>(static_cast<int64_t>(r.pos) * count >> 14, count));
            r.speed = static_cast<uint8_t>(std::min(byCount.quotient(pixel * speedUpTo) + 1, 127));
        }
        opacity = static_cast<uint16_t>((r.weight * lineOpacity) >> 8);   // / 256 of a product >= 0
        fgColour = makeColour(r.colour[0], r.colour[1], r.colour[2]);
        const int shape = r.kind - 1;
        const int n = r.bodyLen;
        const bool mirror = r.dir != 0;
        const bool rainbow = r.rainbowFlag == 255;
        PreparedBody *body = memo.find(leading, shape, n, mirror, rainbow, !singleShot);
        auto draw = [&](int64_t q) {
            const int32_t at = clampPos(q);
            return body ? drawPreparedAt(*body, at, count) : drawShapeAt(shape, at, n, mirror, rainbow);
        };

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
        r.pixelPos = static_cast<int32_t>((static_cast<int64_t>(r.pos) * count) >> 9);   // floor(/ 512)
    }
    opacity = lineOpacity;
    fgColour = lineColour;
}
