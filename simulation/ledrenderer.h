#pragma once

// Draws the LEDs of a frame into an image: every LED is a round or square point of the point size, placed at its
// layout position through the view transform, in its own colour.
//
// The plain way (one QPainter::drawPoint per LED, each with its own pen) is kept as drawReference(); draw()
// produces the same picture much faster. The point's footprint (a QPainter-rendered point under the local linear
// part of the transform) is rendered once into a list of horizontal spans and then stamped for every LED with
// its colour. An affine view has one footprint for all LEDs; under the X and Y (perspective) rotations the
// footprint shrinks and widens with depth, so footprints are cached per quantized local Jacobian.

#include <QImage>
#include <QPoint>
#include <QTransform>

#include <cstdint>
#include <unordered_map>
#include <vector>

class QPainter;

class ledRenderer
{
public:
    // Draws `count` LEDs at `positions` with the colours of `rgb` (3 bytes each) into `image`, which must be
    // QImage::Format_RGB32 or Format_ARGB32_Premultiplied. Shape 0 is round, any other value square.
    void draw(QImage &image, const QTransform &transform, const QPoint *positions, const uint8_t *rgb, int count,
              int pointSize, int shape);

    // The plain drawing: one point per LED, each with its own pen.
    static void drawReference(QPainter &painter, const QTransform &transform, const QPoint *positions,
                              const uint8_t *rgb, int count, int pointSize, int shape);

    // Footprints rendered so far (a view change under perspective adds some).
    int cachedFootprints() const { return int(m_footprints.size()); }

private:
    struct Span
    {
        int dy, x0, x1;   // row offset and [x0, x1) column offsets from the LED's pixel
    };
    struct Footprint
    {
        std::vector<Span> spans;
        int left = 0, right = 0, top = 0, bottom = 0;   // extent, for the clipping test
        int margin = 1;                                 // reach beyond the LED's pixel, plus one
    };

    void clearFootprints();
    int footprintFor(double j11, double j12, double j21, double j22);
    int footprintForKey(const int16_t quantized[4]);   // the Jacobian entries already quantized
    Footprint renderFootprint(double j11, double j12, double j21, double j22) const;
    struct Target
    {
        uint32_t *bits;
        qsizetype stride;   // in pixels
        int width, height;
    };
    static void stamp(const Target &target, const Footprint &f, int x, int y, uint32_t colour);

    std::vector<Footprint> m_footprints;
    std::unordered_map<uint64_t, int> m_index;
    uint64_t m_lastKey = ~uint64_t(0);
    int m_lastIndex = -1;
    double m_quantum = 64.0;   // Jacobian entries are matched to 1 / m_quantum
    int m_pointSize = -1;
    int m_shape = -1;
};
