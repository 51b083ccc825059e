#pragma once

// Where the LEDs of the simulated installation are: one position per pixel of the engine's pixel buffer and one
// marker position per line, for the star, the matrix and the free-form shapes of the settings file ("formes").
// No widgets here: the simulation window feeds the values of its controls in and reads the result back.

#include <QJsonArray>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace layout {

constexpr int kMaxLines = 70;       // lines the engine can hold
constexpr int kMaxLeds = 40000;     // pixels the engine can hold
constexpr int kStar = 0;
constexpr int kMatrix = 1;
constexpr int kFirstShape = 2;      // dispositions from here on are the free-form shapes, in array order

struct Input
{
    int points = 8;         // points per line (star, matrix)
    int lines = 8;          // lines (star, matrix)
    int pointSize = 6;
    int spacing = 0;        // extra gap between matrix columns
    int disposition = kStar;
    QJsonArray shapes;      // the "formes" array
};

struct Geometry
{
    std::vector<QPoint> ledPositions;                    // one per LED, pixel-buffer order
    std::array<QPoint, kMaxLines> lineLabelPositions{};  // one marker per line
    int lineCount = 0;
    std::array<uint16_t, kMaxLines> ledsPerLine{};
    int totalLeds = 0;
    bool freeForm = false;
    // What the "Points/ligne" and "Lignes" spin boxes show: the input for star and matrix, the last line's
    // LED count and the line count for a free-form shape.
    int shownPoints = 0;
    int shownLines = 0;
    // Non-empty when a free-form shape did not fit the engine and was clipped (or had stray elements).
    QString warning;
};

// Spacing of the points along a line.
inline int pixelStep(int pointSize) { return pointSize + 3; }

// Star and matrix are sized by the spin boxes; a free-form shape only shows its own counts in them.
inline bool spinBoxesEnabled(int disposition) { return disposition < kFirstShape; }

// Recomputes `geometry` for `input`. The marker positions of a free-form shape are left as they were.
// A free-form shape is clipped to what the engine holds: lines after the 70th and LEDs after the 40000th are
// dropped, and elements before the first "qzrline" (which belong to no line) are skipped; `warning` says so.
void computeGeometry(const Input &input, Geometry &geometry);

// Gives the engine the line layout of `geometry` (sequenceurInit), which also resets its effect state.
void applyToEngine(const Input &input, const Geometry &geometry);

// The "nom" of every shape, in array order (the items after "étoile" and "matrice").
QStringList shapeNames(const QJsonArray &shapes);

} // namespace layout
