#include "ledrenderer.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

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

// floor(v) for v within the int range, without a library call: truncation, one down for negative fractions.
inline int floorToInt(double v)
{
    const int i = int(v);
    return i - int(v < i);   // no branch: the perspective path chains several of these per LED
}

int16_t quantize(double v, double quantum)
{
    // floor(x + 0.5) instead of lround: this runs for every LED of a perspective view.
    return int16_t(floorToInt(std::clamp(v, -kMaxScale, kMaxScale) * quantum + 0.5));
}

// Distance from a decision boundary beyond which a quick comparison settles it: far more than any clearOf or
// rounding slack below, far less than a pixel.
constexpr double kFar = 1e-6;

// Whether an approximate value (within 1e-11 of the exact one) lies clear of a decision boundary b.
inline bool clearOf(double a, double b) { return std::abs(a - b) > 1e-7; }

// quantize(a) into k, and whether an approximate Jacobian entry a (within 1e-12 of the exact one) quantizes like
// the exact one for sure: neither the clamp at +-kMaxScale nor a rounding boundary lies within reach of its error.
inline bool quantizeSafely(double a, double quantum, int16_t &k)
{
    constexpr double kSlack = 1e-9;
    const double t = std::clamp(a, -kMaxScale, kMaxScale) * quantum + 0.5;
    const int f = floorToInt(t);
    k = int16_t(f);
    const double below = t - f;
    // bitwise: one well-predicted branch per LED on the combined answer instead of one per test
    return (below > kSlack) & (below < 1.0 - kSlack) & (std::abs(std::abs(a) - kMaxScale) > kSlack);
}

// n pixels of colour from p. A point's rows are a handful of pixels: two or four pair stores, the last ones
// overlapping the first (with the same colour), instead of a loop over the pixels.
inline void fillRun(uint32_t *p, int n, uint32_t colour)
{
    const uint64_t pair = uint64_t(colour) << 32 | colour;
    if (n <= 1) {
        if (n == 1)
            *p = colour;
    } else if (n <= 4) {
        std::memcpy(p, &pair, 8);
        std::memcpy(p + n - 2, &pair, 8);
    } else if (n <= 8) {
        std::memcpy(p, &pair, 8);
        std::memcpy(p + 2, &pair, 8);
        std::memcpy(p + n - 4, &pair, 8);
        std::memcpy(p + n - 2, &pair, 8);
    } else {
        std::fill_n(p, n, colour);
    }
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
    f.margin = std::max({-f.left, f.right, -f.top, f.bottom}) + 1;
    return f;
}

int ledRenderer::footprintFor(double j11, double j12, double j21, double j22)
{
    const double q = m_quantum;
    const int16_t k[4] = {quantize(j11, q), quantize(j12, q), quantize(j21, q), quantize(j22, q)};
    return footprintForKey(k);
}

int ledRenderer::footprintForKey(const int16_t k[4])
{
    const uint64_t key = uint64_t(uint16_t(k[0])) | uint64_t(uint16_t(k[1])) << 16 | uint64_t(uint16_t(k[2])) << 32
                         | uint64_t(uint16_t(k[3])) << 48;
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
    const double q = m_quantum;
    m_footprints.push_back(renderFootprint(k[0] / q, k[1] / q, k[2] / q, k[3] / q));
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

void ledRenderer::stamp(const Target &target, const Footprint &f, int x, int y, uint32_t colour)
{
    const int w = target.width;
    const int h = target.height;
    const qsizetype stride = target.stride;
    uint32_t *bits = target.bits;
    const bool inside = x + f.left >= 0 && x + f.right <= w && y + f.top >= 0 && y + f.bottom <= h;
    if (inside) {
        uint32_t *centre = bits + y * stride + x;
        for (const Span &s : f.spans)
            fillRun(centre + s.dy * stride + s.x0, s.x1 - s.x0, colour);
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

    // the image once, not per LED (its accessors are calls, and bits() checks for sharing every time)
    const Target target{reinterpret_cast<uint32_t *>(image.bits()), image.bytesPerLine() / 4, image.width(),
                        image.height()};
    const double w = target.width;
    const double h = target.height;
    // the transform's entries as locals: the loop below runs for every LED
    const double m11 = t.m11(), m12 = t.m12(), m13 = t.m13(), m21 = t.m21(), m22 = t.m22(), m23 = t.m23();
    const double m33 = t.m33(), dx = t.dx(), dy = t.dy();
    const bool projective = m13 != 0.0 || m23 != 0.0 || m33 != 1.0;
    int current = projective ? -1 : footprintFor(m11, m12, m21, m22);
    // Footprints may be added while drawing: hold an index, not a reference.
    int margin = projective ? 0 : m_footprints[size_t(current)].margin;
    const double reach = (pointSize / 2.0 + 2.0) * kMaxScale;
    const double q = m_quantum;
    // The quantization cell of the last footprint looked up: the open intervals of clamp(j) * q + 0.5, kept 1e-9
    // inside the rounding boundaries, in which every Jacobian entry gives the same key.
    bool cellKnown = false;
    double cellLo[4] = {}, cellHi[4] = {};
    int cellFootprint = -1;
    bool cellAtClamp = false;
    const double clampHi = kMaxScale * q + 0.5, clampLo = -kMaxScale * q + 0.5;

    for (int i = 0; i < count; ++i) {
        const double x = positions[i].x();
        const double y = positions[i].y();
        const double X = m11 * x + m21 * y + dx;
        const double Y = m12 * x + m22 * y + dy;
        double u = X, v = Y;
        if (projective) {
            const double W = m13 * x + m23 * y + m33;
            if (W < kMinDepth)
                continue;
            // First through one reciprocal instead of six divisions. Its results are within 1e-11 of the exact
            // ones; where a decision (a cut-off, a rounding, a footprint key) lies closer than that could reach,
            // the LED is placed again the exact way.
            const double inverse = 1.0 / W;
            const double ua = X * inverse, va = Y * inverse;
            // Well inside the reach (most LEDs), both the cut-off and its margin of doubt are settled at once.
            bool safe = (ua > -reach + kFar) & (ua < w + reach - kFar) & (va > -reach + kFar) & (va < h + reach - kFar);
            if (!safe) {
                safe = clearOf(ua, -reach) & clearOf(ua, w + reach) & clearOf(va, -reach) & clearOf(va, h + reach);
                if (safe && !(ua > -reach && ua < w + reach && va > -reach && va < h + reach))
                    continue;
            }
            const double a[4] = {(m11 - ua * m13) * inverse, (m12 - va * m13) * inverse,
                                 (m21 - ua * m23) * inverse, (m22 - va * m23) * inverse};
            // Neighbouring LEDs mostly fall in the same quantization cell as the LED before: two comparisons
            // per entry then say so, without rounding anything. Only a cell at the clamp needs the entries' size.
            bool sameCell = cellKnown;
            double t[4];
            for (int e = 0; e < 4; ++e) {
                t[e] = std::clamp(a[e], -kMaxScale, kMaxScale) * q + 0.5;
                sameCell = sameCell & (t[e] > cellLo[e]) & (t[e] < cellHi[e]);
            }
            const auto large = [&a] {
                return std::max({std::abs(a[0]), std::abs(a[1]), std::abs(a[2]), std::abs(a[3])}) > kMaxScale;
            };
            if (sameCell && cellAtClamp)
                for (int e = 0; e < 4; ++e)
                    sameCell = sameCell & (std::abs(std::abs(a[e]) - kMaxScale) > 1e-9);
            if (!sameCell) {
                int16_t k[4];
                for (int e = 0; e < 4; ++e)
                    safe = quantizeSafely(a[e], q, k[e]) & safe;
                cellKnown = false;
                if (safe && !large()) {
                    cellFootprint = footprintForKey(k);
                    cellAtClamp = false;
                    for (int e = 0; e < 4; ++e) {
                        cellLo[e] = k[e] + 1e-9;
                        cellHi[e] = k[e] + 1.0 - 1e-9;
                        // the clamp's value, 16 q + 0.5 or its negative, within reach of the cell
                        cellAtClamp = cellAtClamp || !(cellHi[e] < clampHi - kFar && cellLo[e] > clampLo + kFar);
                    }
                    cellKnown = true;
                }
            } else if (cellAtClamp && safe && large()) {
                continue;
            }
            if (safe) {
                // inside a cell clear of the clamp every entry is below kMaxScale
                if (!sameCell && large())
                    continue;
                const int fp = cellFootprint;
                const int m = m_footprints[size_t(fp)].margin;
                // the pixel the LED rounds to (ua, va lie within reach of the image here)
                const int pu = floorToInt(ua + 0.5), pv = floorToInt(va + 0.5);
                const double fu = ua + 0.5 - pu, fv = va + 0.5 - pv;
                if ((ua > -m + kFar) & (ua < w + m - kFar) & (va > -m + kFar) & (va < h + m - kFar) & (fu > kFar)
                    & (fu < 1.0 - kFar) & (fv > kFar) & (fv < 1.0 - kFar)) {
                    // on the image and clear of every rounding: stamped right away
                    const uint8_t *c = rgb + 3 * i;
                    const uint32_t colour = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
                    stamp(target, m_footprints[size_t(fp)], pu, pv, colour);
                    continue;
                }
                safe = clearOf(ua, -m) & clearOf(ua, w + m) & clearOf(va, -m) & clearOf(va, h + m) & clearOf(fu, 0.0)
                       & clearOf(fu, 1.0) & clearOf(fv, 0.0) & clearOf(fv, 1.0);
                if (safe) {
                    current = fp;
                    margin = m;
                    u = ua;
                    v = va;
                }
            }
            if (!safe) {
                cellKnown = false;   // footprintFor may even rebuild the cache
                u = X / W;
                v = Y / W;
                // Off the image by more than any footprint can reach: skip before looking one up.
                if (!(u > -reach && u < w + reach && v > -reach && v < h + reach))
                    continue;
                const double j11 = (m11 - u * m13) / W, j21 = (m21 - u * m23) / W;
                const double j12 = (m12 - v * m13) / W, j22 = (m22 - v * m23) / W;
                if (std::max({std::abs(j11), std::abs(j12), std::abs(j21), std::abs(j22)}) > kMaxScale)
                    continue;
                current = footprintFor(j11, j12, j21, j22);
                margin = m_footprints[size_t(current)].margin;
            }
        }
        // Off the image (checked before converting, so far-away points never overflow an int).
        if (!(u > -margin && u < w + margin && v > -margin && v < h + margin))
            continue;
        const uint8_t *c = rgb + 3 * i;
        const uint32_t colour = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        stamp(target, m_footprints[size_t(current)], floorToInt(u + 0.5), floorToInt(v + 0.5), colour);
    }
}
