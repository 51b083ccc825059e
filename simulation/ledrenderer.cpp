#include "ledrenderer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFinestQuantum = 64.0;  // Jacobian entries are matched to 1/64 at the finest
constexpr double kMaxScale = 16.0;       // a point magnified more than this is not drawn (right at the eye)
constexpr double kMinDepth = 1.0e-3;     // LEDs at or behind the projection plane are not drawn
constexpr size_t kMaxFootprints = 16384; // bound on the cache; it is rebuilt when full

QPen ledPen(const QColor &colour, int pointSize, int shape)
{
    QPen pen(colour);
    pen.setWidth(pointSize);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(shape == 0 ? Qt::RoundCap : Qt::SquareCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

int16_t quantize(double v, double quantum)
{
    // floor(x + 0.5) instead of lround: this runs for every LED of a perspective view.
    return int16_t(std::floor(std::clamp(v, -kMaxScale, kMaxScale) * quantum + 0.5));
}

} // namespace

void ledRenderer::drawReference(QPainter &painter, const QTransform &transform, const QPoint *positions,
                                const uint8_t *rgb, int count, int pointSize, int shape)
{
    painter.save();
    painter.setTransform(transform);
    for (int i = 0; i < count; ++i) {
        const uint8_t *c = rgb + 3 * i;
        painter.setPen(ledPen(QColor(c[0], c[1], c[2]), pointSize, shape));
        painter.drawPoint(positions[i]);
    }
    painter.restore();
}

ledRenderer::Footprint ledRenderer::renderFootprint(double j11, double j12, double j21, double j22) const
{
    // Draw the point with QPainter itself, centred on a pixel, so an unrotated view gives exactly its pixels.
    const double reach = (m_pointSize / 2.0 + 2.0) * std::max({std::abs(j11) + std::abs(j21),
                                                               std::abs(j12) + std::abs(j22), 1.0});
    const int half = int(std::ceil(reach)) + 1;
    const int side = 2 * half + 1;
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setTransform(QTransform(j11, j12, j21, j22, half, half));
        p.setPen(ledPen(Qt::white, m_pointSize, m_shape));
        p.drawPoint(QPoint(0, 0));
    }
    Footprint f;
    f.left = f.top = half;
    f.right = f.bottom = -half;
    for (int y = 0; y < side; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        int x = 0;
        while (x < side) {
            while (x < side && qAlpha(row[x]) < 128)
                ++x;
            if (x == side)
                break;
            const int start = x;
            while (x < side && qAlpha(row[x]) >= 128)
                ++x;
            f.spans.push_back({y - half, start - half, x - half});
            f.left = std::min(f.left, start - half);
            f.right = std::max(f.right, x - half);
            f.top = std::min(f.top, y - half);
            f.bottom = std::max(f.bottom, y - half + 1);
        }
    }
    return f;
}

int ledRenderer::footprintFor(double j11, double j12, double j21, double j22)
{
    const double q = m_quantum;
    const uint64_t key = uint64_t(uint16_t(quantize(j11, q))) | uint64_t(uint16_t(quantize(j12, q))) << 16
                         | uint64_t(uint16_t(quantize(j21, q))) << 32 | uint64_t(uint16_t(quantize(j22, q))) << 48;
    if (m_lastIndex >= 0 && key == m_lastKey)   // neighbouring LEDs mostly share their footprint
        return m_lastIndex;
    const auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_lastKey = key;
        m_lastIndex = it->second;
        return it->second;
    }
    if (m_footprints.size() >= kMaxFootprints)
        clearFootprints();
    // Render the quantized Jacobian so that a key always gives the same footprint.
    m_footprints.push_back(renderFootprint(quantize(j11, q) / q, quantize(j12, q) / q, quantize(j21, q) / q,
                                           quantize(j22, q) / q));
    const int index = int(m_footprints.size()) - 1;
    m_index.emplace(key, index);
    m_lastKey = key;
    m_lastIndex = index;
    return index;
}

void ledRenderer::clearFootprints()
{
    m_footprints.clear();
    m_index.clear();
    m_lastKey = ~uint64_t(0);
    m_lastIndex = -1;
}

void ledRenderer::stamp(QImage &image, const Footprint &f, int x, int y, uint32_t colour) const
{
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine() / 4;
    uint32_t *bits = reinterpret_cast<uint32_t *>(image.bits());
    const bool inside = x + f.left >= 0 && x + f.right <= w && y + f.top >= 0 && y + f.bottom <= h;
    if (inside) {
        for (const Span &s : f.spans)
            std::fill_n(bits + (y + s.dy) * stride + x + s.x0, s.x1 - s.x0, colour);
        return;
    }
    for (const Span &s : f.spans) {
        const int row = y + s.dy;
        if (row < 0 || row >= h)
            continue;
        const int x0 = std::max(0, x + s.x0);
        const int x1 = std::min(w, x + s.x1);
        if (x0 < x1)
            std::fill_n(bits + row * stride + x0, x1 - x0, colour);
    }
}

void ledRenderer::draw(QImage &image, const QTransform &t, const QPoint *positions, const uint8_t *rgb, int count,
                       int pointSize, int shape)
{
    if (count <= 0 || image.isNull() || positions == nullptr || rgb == nullptr)
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    pointSize = std::clamp(pointSize, 1, 200);
    shape = shape == 0 ? 0 : 1;
    if (pointSize != m_pointSize || shape != m_shape) {
        m_pointSize = pointSize;
        m_shape = shape;
        // A Jacobian error of e moves the outline by about e x size / 2 pixels: keep that near a quarter pixel.
        m_quantum = std::min(kFinestQuantum, 2.0 * pointSize);
        clearFootprints();
    }

    const double w = image.width();
    const double h = image.height();
    const bool projective = t.m13() != 0.0 || t.m23() != 0.0 || t.m33() != 1.0;
    int current = projective ? -1 : footprintFor(t.m11(), t.m12(), t.m21(), t.m22());
    // Footprints may be added while drawing: hold an index, not a reference.
    int margin = 0;
    if (!projective) {
        const Footprint &f = m_footprints[size_t(current)];
        margin = std::max({-f.left, f.right, -f.top, f.bottom}) + 1;
    }

    for (int i = 0; i < count; ++i) {
        const double x = positions[i].x();
        const double y = positions[i].y();
        const double X = t.m11() * x + t.m21() * y + t.dx();
        const double Y = t.m12() * x + t.m22() * y + t.dy();
        double u = X, v = Y;
        if (projective) {
            const double W = t.m13() * x + t.m23() * y + t.m33();
            if (W < kMinDepth)
                continue;
            u = X / W;
            v = Y / W;
            // Off the image by more than any footprint can reach: skip before looking one up.
            const double reach = (pointSize / 2.0 + 2.0) * kMaxScale;
            if (!(u > -reach && u < w + reach && v > -reach && v < h + reach))
                continue;
            const double j11 = (t.m11() - u * t.m13()) / W, j21 = (t.m21() - u * t.m23()) / W;
            const double j12 = (t.m12() - v * t.m13()) / W, j22 = (t.m22() - v * t.m23()) / W;
            if (std::max({std::abs(j11), std::abs(j12), std::abs(j21), std::abs(j22)}) > kMaxScale)
                continue;
            current = footprintFor(j11, j12, j21, j22);
            const Footprint &f = m_footprints[size_t(current)];
            margin = std::max({-f.left, f.right, -f.top, f.bottom}) + 1;
        }
        // Off the image (checked before converting, so far-away points never overflow an int).
        if (!(u > -margin && u < w + margin && v > -margin && v < h + margin))
            continue;
        const uint8_t *c = rgb + 3 * i;
        const uint32_t colour = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        stamp(image, m_footprints[size_t(current)], int(std::floor(u + 0.5)), int(std::floor(v + 0.5)), colour);
    }
}
