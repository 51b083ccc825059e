// Layout geometry: exact LED and marker positions, free-form shapes, clipping, and the engine's line layout.
#include "engine.h"
#include "layoutgeometry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using layout::Geometry;
using layout::Input;

namespace {

// Packs the settings of a built-in layout, disposition 0 for the star and 1 for the matrix, into
// an Input without shapes. Spacing defaults to 0, so the star rows and calls can leave it out.
Input regular(int disposition, int points, int lines, int size, int spacing = 0)
{
    Input in;
    in.disposition = disposition;
    in.points = points;
    in.lines = lines;
    in.pointSize = size;
    in.spacing = spacing;
    return in;
}

// One free-form shape selected from a "geom" written as JSON text.
Input shape(const char *geomJson, int size = 6)
{
    Input in;
    in.pointSize = size;
    // Text that isn't a JSON array yields an empty array here, so a typo in a test's geometry
    // behaves like the "no geom" row instead of reporting a parse error.
    QJsonObject s;
    s.insert(QStringLiteral("nom"), QStringLiteral("forme"));
    s.insert(QStringLiteral("geom"), QJsonDocument::fromJson(geomJson).array());
    // A decoy shape without geometry comes first, so a selection that is off by one finds "autre"
    // with no LEDs rather than passing by chance.
    in.shapes = QJsonArray{QJsonObject{{QStringLiteral("nom"), QStringLiteral("autre")}}, s};
    in.disposition = layout::kFirstShape + 1;
    return in;
}

// Builds straight horizontal lines stacked 10 apart, for the limit tests. With lines = 2 and
// ledsEach = 10 the text holds qzrline [0,0], seg [10,0], qzrline [0,10], seg [10,0].
QByteArray manyLines(int lines, int ledsEach)
{
    QByteArray g = "[";
    // The comma goes in front of every line but the first, because a trailing one would make the
    // JSON invalid.
    for (int l = 0; l < lines; ++l)
        g += QByteArray(l ? "," : "") + "{\"qzrline\":[0," + QByteArray::number(l * 10) + "]},{\"seg\":["
             + QByteArray::number(ledsEach) + ",0]}";
    return g + "]";
}

} // namespace

// Qt Test runs each test once per row of the _data slot that shares its name. Most tests only
// compute a Geometry; engineFollowsLayout also writes the engine's global state, which is why it
// resets the engine first.
class TestLayoutGeometry : public QObject
{
    Q_OBJECT

private slots:
    void regularPositions_data();
    void regularPositions();
    void regularCounts();
    void freeFormPositions_data();
    void freeFormPositions();
    void freeFormClipping_data();
    void freeFormClipping();
    void freeFormKeepsMarkers();
    void engineFollowsLayout_data();
    void engineFollowsLayout();
    void spinBoxEnabling();
};

void TestLayoutGeometry::regularPositions_data()
{
    QTest::addColumn<int>("disposition");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("led");
    QTest::addColumn<QPoint>("expected");

    // Star 4 x 10 at size 6 (step 9): the start angle is not exactly -pi/2, and -17.999... truncates to -17.
    QTest::newRow("star line 0 first") << 0 << 10 << 4 << 6 << 0 << 0 << QPoint(0, -17);
    QTest::newRow("star line 0 last") << 0 << 10 << 4 << 6 << 0 << 9 << QPoint(0, -98);
    QTest::newRow("star line 1 first") << 0 << 10 << 4 << 6 << 0 << 10 << QPoint(18, 0);
    QTest::newRow("star line 1 last") << 0 << 10 << 4 << 6 << 0 << 19 << QPoint(99, 0);
    QTest::newRow("star line 2 first, down") << 0 << 10 << 4 << 6 << 0 << 20 << QPoint(0, 17);
    QTest::newRow("star line 3 last, left") << 0 << 10 << 4 << 6 << 0 << 39 << QPoint(-98, 0);
    // Matrix 3 columns at size 6, spacing 4: columns at -13, 0, 13; LED 0 at the bottom.
    QTest::newRow("matrix col 0 bottom") << 1 << 10 << 3 << 6 << 4 << 0 << QPoint(-13, 45 - 9);
    QTest::newRow("matrix col 0 top") << 1 << 10 << 3 << 6 << 4 << 9 << QPoint(-13, 45 - 90);
    QTest::newRow("matrix col 1") << 1 << 10 << 3 << 6 << 4 << 10 << QPoint(0, 36);
    // LED 25 is number 5 of column 2, since 25 = 2 x 10 + 5. Its height is 45 - (5 + 1) x 9 = -9,
    // y growing downward.
    QTest::newRow("matrix col 2") << 1 << 10 << 3 << 6 << 4 << 25 << QPoint(13, 45 - 54);
    // Size 1 gives step 4, and LED 8 starts column 1 because a column holds 8. The odd width shows
    // the centring: 5 x 4 / 2 = 10 puts column 0 at -10, so this LED is at (-6, 12).
    QTest::newRow("matrix odd width") << 1 << 8 << 5 << 1 << 0 << 8 << QPoint(-10 + 4, 16 - 4);
}

void TestLayoutGeometry::regularPositions()
{
    QFETCH(int, disposition);
    QFETCH(int, points);
    QFETCH(int, lines);
    QFETCH(int, size);
    QFETCH(int, spacing);
    QFETCH(int, led);
    QFETCH(QPoint, expected);
    Geometry g;
    layout::computeGeometry(regular(disposition, points, lines, size, spacing), g);
    // A failed QCOMPARE leaves the function, so the count is known to be right before the probed
    // LED is looked up.
    QCOMPARE(int(g.ledPositions.size()), points * lines);
    QCOMPARE(g.totalLeds, points * lines);
    QCOMPARE(g.ledPositions.at(size_t(led)), expected);
}

void TestLayoutGeometry::regularCounts()
{
    // One Geometry serves all the calls below, which also shows that each computation replaces the
    // results of the one before.
    Geometry g;
    // Star markers sit at radius (points + 3) x step; matrix markers just above the column.
    layout::computeGeometry(regular(0, 10, 4, 6), g);
    QCOMPARE(g.lineLabelPositions[0], QPoint(0, -116));   // -116.99... truncated
    QCOMPARE(g.lineLabelPositions[1], QPoint(117, 0));
    layout::computeGeometry(regular(1, 10, 3, 6, 4), g);
    // Markers sit at 45 - 108 = -63, two steps above the top LED at -45, and one pixel left of
    // their column: -14 against -13.
    QCOMPARE(g.lineLabelPositions[0], QPoint(-14, 45 - 12 * 9));
    QCOMPARE(g.lineLabelPositions[2], QPoint(12, 45 - 12 * 9));
    QCOMPARE(g.lineCount, 3);
    QCOMPARE(int(g.ledsPerLine[2]), 10);
    // Index 3 was in use by the four-line star computed earlier, so a zero here means that old
    // counts are cleared.
    QCOMPARE(int(g.ledsPerLine[3]), 0);
    // The largest star of the spin boxes, and inputs beyond them, stay inside the engine's buffers.
    layout::computeGeometry(regular(0, 300, 68, 50), g);
    QCOMPARE(g.totalLeds, 20400);
    // 70 lines of 5000 would be 350000 LEDs, so both limits apply. The checks fix the line count
    // and the upper bound, but not how the remaining LEDs are shared out.
    layout::computeGeometry(regular(1, 5000, 500, 6), g);
    QCOMPARE(g.lineCount, 70);
    QVERIFY(g.totalLeds <= 40000);
    QCOMPARE(int(g.ledPositions.size()), g.totalLeds);
}

void TestLayoutGeometry::freeFormPositions_data()
{
    QTest::addColumn<QByteArray>("geom");
    QTest::addColumn<QVector<int>>("ledsPerLine");
    QTest::addColumn<QVector<QPoint>>("probes");   // pairs: (LED index, 0) then the expected position

    // Two segments of 10 make one line of 20; the second starts where the first left the pen. Angles use
    // 3.14159 for pi, so a 90 or 180 degree step falls a hair short and truncates one pixel toward zero.
    QTest::newRow("two segments join")
        << QByteArray(R"([{"qzrline":[100,50]},{"seg":[10,0]},{"seg":[10,90]}])") << QVector<int>{20}
        << QVector<QPoint>{{0, 0}, {100, 50}, {9, 0}, {181, 50}, {10, 0}, {190, 50}, {19, 0}, {190, 130}};
    // Step 0: the arc does not turn.
    QTest::newRow("arc with step 0 is straight")
        << QByteArray(R"([{"qzrline":[0,0]},{"arr":[5,0,0]}])") << QVector<int>{5}
        << QVector<QPoint>{{1, 0}, {9, 0}, {4, 0}, {36, 0}};
    // The turn is step / 180 radians per LED: step 90 turns half a radian.
    QTest::newRow("arc turns in radians")
        << QByteArray(R"([{"qzrline":[0,0]},{"arr":[3,0,90]}])") << QVector<int>{3}
        << QVector<QPoint>{{1, 0}, {9, 0}, {2, 0}, {16, 4}};   // 9 + 9cos(0.5), 9sin(0.5) truncated
    // The start point is rounded half away from zero; later positions are truncated.
    QTest::newRow("start rounded half away from zero")
        << QByteArray(R"([{"qzrline":[2.5,-2.5]},{"seg":[2,180]}])") << QVector<int>{2}
        << QVector<QPoint>{{0, 0}, {3, -3}, {1, 0}, {-5, -2}};
    // The second line owns LEDs 3 to 8. Its segment of two moves the pen from x = 0 to 18, where
    // LED 5 starts the arc at (18, 20); three steps down, LED 8 would be at y = 47 and truncates
    // to 46.
    QTest::newRow("lines one after another")
        << QByteArray(R"([{"qzrline":[0,0]},{"seg":[3,0]},{"qzrline":[0,20]},{"seg":[2,0]},{"arr":[4,90,0]}])")
        << QVector<int>{3, 6} << QVector<QPoint>{{3, 0}, {0, 20}, {5, 0}, {18, 20}, {8, 0}, {18, 46}};
    // The unreadable start point still opens a line, at the origin. Of the elements after it only
    // the last one counts: a segment without an angle, which places one LED there.
    QTest::newRow("unknown elements and bad values carry no LEDs")
        << QByteArray(R"([{"qzrline":"x"},{"seg":[-5,0]},{"dot":[3]},{"seg":["a",0]},{"seg":[1]}])")
        << QVector<int>{1} << QVector<QPoint>{{0, 0}, {0, 0}};
}

void TestLayoutGeometry::freeFormPositions()
{
    QFETCH(QByteArray, geom);
    QFETCH(QVector<int>, ledsPerLine);
    QFETCH(QVector<QPoint>, probes);
    Geometry g;
    // The default size 6 applies to all rows, so neighbouring LEDs are 9 apart in the expected
    // positions.
    layout::computeGeometry(shape(geom.constData()), g);
    QVERIFY(g.freeForm);
    QVERIFY(g.warning.isEmpty());
    // The line count is compared before the loop reads the per-line counts, so a missing line
    // fails here with a clear message.
    QCOMPARE(g.lineCount, ledsPerLine.size());
    int total = 0;
    for (int l = 0; l < ledsPerLine.size(); ++l) {
        QCOMPARE(int(g.ledsPerLine[size_t(l)]), ledsPerLine[l]);
        total += ledsPerLine[l];
    }
    QCOMPARE(g.totalLeds, total);
    QCOMPARE(int(g.ledPositions.size()), total);
    QCOMPARE(g.shownLines, ledsPerLine.size());
    // The point count to show is that of the last line, as with 6 for the row of 3 and 6. Every
    // row needs at least one line, because last() must not be called on an empty vector.
    QCOMPARE(g.shownPoints, ledsPerLine.last());
    // Probes are read in pairs; the x of the first point is merely an LED index.
    for (int i = 0; i + 1 < probes.size(); i += 2)
        QCOMPARE(g.ledPositions.at(size_t(probes[i].x())), probes[i + 1]);
}

void TestLayoutGeometry::freeFormClipping_data()
{
    QTest::addColumn<QByteArray>("geom");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("warning");

    QTest::newRow("70 lines fit") << manyLines(70, 10) << 70 << 700 << QString();
    QTest::newRow("71st line dropped") << manyLines(75, 10) << 70 << 700 << "lines after the 70th dropped";
    QTest::newRow("40000 LEDs fit") << manyLines(40, 1000) << 40 << 40000 << QString();
    // Running out of LEDs does not remove a line. The first 40 lines use up 40 x 1000, and the
    // 41st still counts although no LED is left for it.
    QTest::newRow("40001st LED dropped") << manyLines(41, 1000) << 41 << 40000 << "LEDs after the 40000th dropped";
    // 1e15 is far beyond a 32-bit int, so the count has to be limited before it is narrowed.
    QTest::newRow("huge count") << QByteArray(R"([{"qzrline":[0,0]},{"arr":[1e15,0,1]}])") << 1 << 40000
                                << "LEDs after the 40000th dropped";
    QTest::newRow("element before the first line")
        << QByteArray(R"([{"seg":[5,0]},{"qzrline":[0,0]},{"seg":[2,0]}])") << 1 << 2
        << R"(1 element(s) before the first "qzrline" skipped)";
    // Neither coordinate fits an int. The row expects all three LEDs and no warning, and the bound
    // at the end of the test requires their positions to be limited to a million each way.
    QTest::newRow("far-away coordinates")
        << QByteArray(R"([{"qzrline":[1e300,-1e300]},{"seg":[3,45]}])") << 1 << 3 << QString();
    QTest::newRow("no geom") << QByteArray("[]") << 0 << 0 << QString();
}

void TestLayoutGeometry::freeFormClipping()
{
    QFETCH(QByteArray, geom);
    QFETCH(int, lines);
    QFETCH(int, total);
    QFETCH(QString, warning);
    Geometry g;
    layout::computeGeometry(shape(geom.constData()), g);
    QCOMPARE(g.lineCount, lines);
    QCOMPARE(g.totalLeds, total);
    QCOMPARE(int(g.ledPositions.size()), total);
    // Rows give only a fragment of the warning, which must also name the shape in quotes. Rows
    // without one require silence, and a failure prints the actual text.
    if (warning.isEmpty())
        QVERIFY2(g.warning.isEmpty(), qPrintable(g.warning));
    else
        QVERIFY2(g.warning.contains(warning) && g.warning.contains("\"forme\""), qPrintable(g.warning));
    // The sum covers all kMaxLines entries instead of stopping at lineCount, so LEDs booked on a
    // line past the last one are noticed.
    int sum = 0;
    for (int l = 0; l < layout::kMaxLines; ++l)
        sum += g.ledsPerLine[size_t(l)];
    QCOMPARE(sum, total);
    for (const QPoint &p : g.ledPositions)
        QVERIFY(qAbs(p.x()) <= 1000000 && qAbs(p.y()) <= 1000000);
}

void TestLayoutGeometry::freeFormKeepsMarkers()
{
    Geometry g;
    layout::computeGeometry(regular(1, 10, 3, 6, 4), g);
    // This is a copy, so the next computation into g cannot change what it is compared with.
    const auto markers = g.lineLabelPositions;
    layout::computeGeometry(shape(R"([{"qzrline":[0,0]},{"seg":[3,0]}])"), g);
    QCOMPARE(g.lineLabelPositions, markers);
    // A disposition past the shapes has no LEDs.
    Input gone = shape("[]");
    // The list holds two shapes, so 9 selects none. Because g still has the three LEDs of the
    // previous shape, the zeros below also prove that they were cleared.
    gone.disposition = 9;
    layout::computeGeometry(gone, g);
    QCOMPARE(g.totalLeds, 0);
    QCOMPARE(g.lineCount, 0);
}

void TestLayoutGeometry::engineFollowsLayout_data()
{
    QTest::addColumn<int>("which");   // 0 star 8 x 16, 1 free-form 3 lines, 2 free-form without lines
    QTest::addColumn<QVector<int>>("counts");
    // Parentheses mean sixteen entries of 8; the braces in the next rows list the counts
    // themselves.
    QTest::newRow("star") << 0 << QVector<int>(16, 8);
    QTest::newRow("free-form") << 1 << QVector<int>{3, 7, 2};
    QTest::newRow("no lines") << 2 << QVector<int>{};
}

void TestLayoutGeometry::engineFollowsLayout()
{
    QFETCH(int, which);
    QFETCH(QVector<int>, counts);
    engineReset(30, 50);   // a different layout first: nothing of it may survive
    Input in = which == 0 ? regular(0, 8, 16, 6)
             : which == 1 ? shape(R"([{"qzrline":[0,0]},{"seg":[3,0]},{"qzrline":[0,9]},{"seg":[7,0]},)"
                                  R"({"qzrline":[0,18]},{"arr":[2,0,5]}])")
                          : shape("[]");
    Geometry g;
    layout::computeGeometry(in, g);
    // The engine takes its lines from the computed geometry, so computeGeometry has to come first.
    layout::applyToEngine(in, g);
    QCOMPARE(int(engineConfig.lineCount), counts.size());
    int first = 0;
    for (int l = 0; l < counts.size(); ++l) {
        QCOMPARE(int(engineConfig.ledsPerLine[l]), counts[l]);
        // Lines are packed without gaps, three bytes per LED. For 3, 7 and 2 LEDs the first
        // indexes are 0, 3 and 10, and the pixel pointers lie 0, 9 and 30 bytes into the buffer.
        QCOMPARE(int(lineStates[l].firstLed), first);
        QCOMPARE(lineStates[l].pixels, pixelBuffer + 3 * first);
        first += counts[l];
    }
    // The entry after the last line must be zero, or a count from the earlier layout is still
    // there. With no lines at all this is entry 0.
    QCOMPARE(int(engineConfig.ledsPerLine[counts.size()]), 0);
    QCOMPARE(int(engineConfig.totalLeds), first);
    QCOMPARE(g.totalLeds, first);
    // A frame over this layout stays inside it.
    dmxIn[0] = 1;
    // Nothing is compared after these two calls; they only have to run to the end, including on
    // the layout without lines.
    sequenceurFrame();
    expandPixelGroups();
}

void TestLayoutGeometry::spinBoxEnabling()
{
    QVERIFY(layout::spinBoxesEnabled(layout::kStar));
    QVERIFY(layout::spinBoxesEnabled(layout::kMatrix));
    QVERIFY(!layout::spinBoxesEnabled(layout::kFirstShape));
    // No shape list is passed, so the answer depends on the disposition number alone.
    QVERIFY(!layout::spinBoxesEnabled(layout::kFirstShape + 5));
    // Names keep the order of the array, and a shape without geometry is listed too; dropping it
    // would shift the dispositions of those after it.
    QCOMPARE(layout::shapeNames(shape("[]").shapes), (QStringList{"autre", "forme"}));
}

// No application object is created: these tests need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TestLayoutGeometry)
#include "tst_layoutgeometry.moc"
