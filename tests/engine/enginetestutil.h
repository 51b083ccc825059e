// Small helpers shared by the engine tests: drive frames and read pixels.
#pragma once

#include "engine.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <vector>

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(Rgb)

inline char *toString(const Rgb &c)
{
    return qstrdup(QString("(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b).toLatin1().constData());
}

inline Rgb rgb(const Colour &c) { return Rgb{c.r, c.g, c.b}; }

// The pixel-blend rule of the engine: p + (c - p) * w / 256, arithmetic shift.
inline int blendRef(int p, int c, int w) { return p + (((c - p) * w) >> 8); }
inline Rgb blendRef(const Rgb &p, const Rgb &c, int w)
{
    return Rgb{blendRef(p.r, c.r, w), blendRef(p.g, c.g, w), blendRef(p.b, c.b, w)};
}

inline Rgb wheel(int value, int dimmer)
{
    return rgb(colourWheel(static_cast<uint32_t>(value) | (static_cast<uint32_t>(dimmer) << 24)));
}

inline void setChannels(std::initializer_list<int> values)
{
    std::fill(dmxIn, dmxIn + 16, 0);
    int i = 0;
    for (int v : values)
        dmxIn[i++] = static_cast<uint8_t>(v);
}

// One frame at the given clock in the given mode.
inline void frame(uint32_t clock, uint8_t mode = kModeMaster)
{
    engineClock = clock;
    engineMode = mode;
    sequenceurFrame();
}

inline Rgb pixel(int line, int index)
{
    const uint8_t *p = pixelBuffer + 3 * (lineStates[line].firstLed + index);
    return Rgb{p[0], p[1], p[2]};
}

inline bool lineIs(int line, const Rgb &c)
{
    for (int i = 0; i < engineConfig.ledsPerLine[line]; ++i)
        if (pixel(line, i) != c)
            return false;
    return true;
}

inline QString describe(const Rgb &c) { return QString("(%1, %2, %3)").arg(c.r).arg(c.g).arg(c.b); }

// A run of pixels of one colour; `to` is inclusive.
struct Segment {
    int from;
    int to;
    Rgb colour;
};
using Segments = std::vector<Segment>;
Q_DECLARE_METATYPE(Segments)

// Compares the whole line with segments drawn over a default colour; empty when it matches, else the first
// difference.
inline QString lineMismatch(int line, const Segments &segments, const Rgb &otherwise = Rgb{})
{
    for (int i = 0; i < engineConfig.ledsPerLine[line]; ++i) {
        Rgb expected = otherwise;
        for (const Segment &s : segments)
            if (i >= s.from && i <= s.to)
                expected = s.colour;
        if (pixel(line, i) != expected)
            return QString("pixel %1 is %2, expected %3")
                .arg(i)
                .arg(describe(pixel(line, i)))
                .arg(describe(expected));
    }
    return QString();
}

inline int litCount(int line)
{
    int n = 0;
    for (int i = 0; i < engineConfig.ledsPerLine[line]; ++i)
        n += pixel(line, i) != Rgb{};
    return n;
}
