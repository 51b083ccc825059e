#include "layoutgeometry.h"

#include "engine.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace layout {

static_assert(kMaxLines == ::kMaxLines && kMaxLeds == ::kMaxLeds, "layout and engine limits must agree");

namespace {

// Free-form coordinates come from a user-edited file: keep them far inside the int range before truncating.
constexpr double kCoordLimit = 1.0e6;

double clampCoord(double v)
{
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

int truncCoord(double v) { return static_cast<int>(clampCoord(v)); }

double number(const QJsonArray &args, int i)
{
    const double v = args.at(i).toDouble();
    return std::isfinite(v) ? v : 0.0;
}

// An LED count: whole and not negative; anything above what the engine holds is clipped by the caller.
int ledCount(const QJsonArray &args, int i)
{
    const double v = number(args, i);
    return static_cast<int>(std::clamp(v, 0.0, double(kMaxLeds + 1)));
}

// Star and matrix with the same clamping as the engine's sequenceurInit, so both always agree.
void regularCounts(const Input &in, int &points, int &lines)
{
    lines = std::clamp(in.lines, 0, kMaxLines);
    points = lines > 0 ? std::clamp(in.points, 0, kMaxLeds / lines) : 0;
}

void computeStar(const Input &in, int step, Geometry &g)
{
    int points = 0, lines = 0;
    regularCounts(in, points, lines);
    g.ledPositions.reserve(size_t(points) * size_t(lines));
    for (int i = 0; i < lines; ++i) {
        // Line 0 points up, the others follow clockwise on screen.
        const double theta = -1.570795 + i * 6.28318 / lines;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        for (int j = 0; j < points; ++j) {
            const double r = 2.0 * step + double(j) * step;
            g.ledPositions.emplace_back(truncCoord(r * c), truncCoord(r * s));
        }
        const double rm = double(points + 3) * step;
        g.lineLabelPositions[size_t(i)] = QPoint(truncCoord(rm * c), truncCoord(rm * s));
        g.ledsPerLine[size_t(i)] = uint16_t(points);
    }
    g.lineCount = lines;
    g.totalLeds = points * lines;
    g.shownPoints = in.points;
    g.shownLines = in.lines;
}

void computeMatrix(const Input &in, int step, Geometry &g)
{
    int points = 0, lines = 0;
    regularCounts(in, points, lines);
    g.ledPositions.reserve(size_t(points) * size_t(lines));
    const int x0 = -(lines * step) / 2;
    const int y0 = (points * step) / 2;
    const int columnStep = step + std::max(0, in.spacing);
    for (int l = 0; l < lines; ++l) {
        const int x = x0 + l * columnStep;
        // LED 0 at the bottom, the column grows upward.
        for (int j = 0; j < points; ++j)
            g.ledPositions.emplace_back(x, y0 - (j + 1) * step);
        g.lineLabelPositions[size_t(l)] = QPoint(x - 1, y0 - (points + 2) * step);
        g.ledsPerLine[size_t(l)] = uint16_t(points);
    }
    g.lineCount = lines;
    g.totalLeds = points * lines;
    g.shownPoints = in.points;
    g.shownLines = in.lines;
}

void computeFreeForm(const QJsonObject &shape, int step, Geometry &g)
{
    const QJsonArray geom = shape.value(QStringLiteral("geom")).toArray();
    const QString name = shape.value(QStringLiteral("nom")).toString();
    int line = -1;           // no line before the first "qzrline"
    double penX = 0.0, penY = 0.0;
    int strayElements = 0;
    bool linesClipped = false;
    bool ledsClipped = false;

    // Stores up to n LEDs along the pen's path; turn is added to the direction after each LED.
    auto walk = [&](int n, double direction, double turn) {
        const int room = kMaxLeds - g.totalLeds;
        if (n > room) {
            n = room;
            ledsClipped = true;
        }
        for (int k = 0; k < n; ++k) {
            g.ledPositions.emplace_back(truncCoord(penX), truncCoord(penY));
            penX = clampCoord(penX + step * std::cos(direction));
            penY = clampCoord(penY + step * std::sin(direction));
            direction += turn;
        }
        g.ledsPerLine[size_t(line)] = uint16_t(g.ledsPerLine[size_t(line)] + n);
        g.totalLeds += n;
    };

    for (const QJsonValue &v : geom) {
        const QJsonObject element = v.toObject();
        if (element.contains(QStringLiteral("qzrline"))) {
            if (line + 1 >= kMaxLines) {
                linesClipped = true;
                break;
            }
            ++line;
            const QJsonArray at = element.value(QStringLiteral("qzrline")).toArray();
            penX = clampCoord(std::round(number(at, 0)));
            penY = clampCoord(std::round(number(at, 1)));
            g.ledsPerLine[size_t(line)] = 0;
            continue;
        }
        const bool seg = element.contains(QStringLiteral("seg"));
        const bool arr = !seg && element.contains(QStringLiteral("arr"));
        if (!seg && !arr)
            continue;   // unknown elements carry no LEDs
        if (line < 0) {
            ++strayElements;
            continue;
        }
        if (seg) {
            const QJsonArray a = element.value(QStringLiteral("seg")).toArray();
            walk(ledCount(a, 0), number(a, 1) * 3.14159 / 180.0, 0.0);
        } else {
            const QJsonArray a = element.value(QStringLiteral("arr")).toArray();
            walk(ledCount(a, 0), number(a, 1) * 3.14159 / 180.0, number(a, 2) / 180.0);
        }
    }

    g.lineCount = line + 1;
    g.shownLines = g.lineCount;
    g.shownPoints = g.lineCount > 0 ? g.ledsPerLine[size_t(line)] : 0;

    QStringList problems;
    if (strayElements > 0)
        problems << QStringLiteral("%1 element(s) before the first \"qzrline\" skipped").arg(strayElements);
    if (linesClipped)
        problems << QStringLiteral("lines after the %1th dropped").arg(kMaxLines);
    if (ledsClipped)
        problems << QStringLiteral("LEDs after the %1th dropped").arg(kMaxLeds);
    if (!problems.isEmpty())
        g.warning = QStringLiteral("Shape \"%1\" clipped: %2").arg(name, problems.join(QStringLiteral(", ")));
}

} // namespace

void computeGeometry(const Input &input, Geometry &geometry)
{
    const int step = pixelStep(std::clamp(input.pointSize, 1, 1000));
    geometry.ledPositions.clear();
    geometry.ledsPerLine.fill(0);
    geometry.lineCount = 0;
    geometry.totalLeds = 0;
    geometry.warning.clear();
    geometry.freeForm = input.disposition >= kFirstShape;

    if (input.disposition == kMatrix) {
        computeMatrix(input, step, geometry);
    } else if (!geometry.freeForm) {
        computeStar(input, step, geometry);
    } else {
        const int index = input.disposition - kFirstShape;
        // A shape that is not there (any more) has no LEDs.
        const QJsonObject shape = index < input.shapes.size() ? input.shapes.at(index).toObject() : QJsonObject();
        computeFreeForm(shape, step, geometry);
    }
}

void applyToEngine(const Input &input, const Geometry &geometry)
{
    if (!geometry.freeForm && input.lines > 0) {
        sequenceurInit(input.points, input.lines);
        return;
    }
    // The engine keeps these per-line counts and only lays the lines out in the pixel buffer (this also covers a
    // layout without lines, which sequenceurInit alone would leave at its previous line count).
    engineConfig.lineCount = uint8_t(geometry.lineCount);
    for (int l = 0; l < kMaxLines; ++l)
        engineConfig.ledsPerLine[l] = l < geometry.lineCount ? geometry.ledsPerLine[size_t(l)] : 0;
    engineConfig.totalLeds = uint16_t(geometry.totalLeds);
    sequenceurInit(0, 0);
}

QStringList shapeNames(const QJsonArray &shapes)
{
    QStringList names;
    for (const QJsonValue &v : shapes)
        names << v.toObject().value(QStringLiteral("nom")).toString();
    return names;
}

} // namespace layout
