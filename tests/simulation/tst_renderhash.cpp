// The simulation's pictures, frozen: the LED drawing of large layouts under flat, turned and perspective views
// (points on and off the image, round and square, small and large), and the window's whole frame, each hashed.
// A faster drawing must put the very same pixels on screen.
//
// After a deliberate change of the pictures, print the new hashes with
//   GLINTROW_PRINT_HASHES=1 test_render_hash
// and paste them into the rows below.
#include "engine.h"
#include "layoutgeometry.h"
#include "ledrenderer.h"
#include "simulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// 50 spirals of 800 LEDs spread over the drawing: 40000 LEDs, most of them on screen.
QJsonArray rosette()
{
    // The starting points form a grid of 10 by 5, from (-450, -250) for l = 0 to (450, 230) for l
    // = 49. Fifty lines of 800 reach the limit of 40000 LEDs exactly, so nothing is clipped.
    QJsonArray geom;
    for (int l = 0; l < 50; ++l) {
        geom.append(QJsonObject{{"qzrline", QJsonArray{-450 + (l % 10) * 100, -250 + (l / 10) * 120}}});
        // Each spiral starts 7 degrees further round than the one before, which keeps the fifty
        // from being plain copies of each other.
        geom.append(QJsonObject{{"arr", QJsonArray{800, l * 7, 5.65}}});
    }
    return QJsonArray{QJsonObject{{"nom", "rosace 40000"}, {"geom", geom}}};
}

// Chains every pixel into one value, so a changed or moved pixel alters the result. The image must
// have four bytes per pixel. Words are read in the machine's byte order, so the stored hashes
// belong to that order too.
uint64_t hashImage(const QImage &image)
{
    // The size goes into the seed, so images with the same bytes but other dimensions start from
    // different values.
    uint64_t h = 0xCBF29CE484222325ull ^ (uint64_t(image.width()) << 32 | uint64_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        // Only the pixels of a row are read, not the padding that may follow them, whose content
        // is undefined.
        const int bytes = image.width() * 4;
        for (int i = 0; i + 8 <= bytes; i += 8) {
            uint64_t w;
            // Copying the bytes avoids reading through a pointer of the wrong type or alignment.
            std::memcpy(&w, row + i, 8);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
            // Multiplication carries changes only toward the higher bits; the shift brings them
            // back down before the next word.
            h ^= h >> 29;
        }
        // An odd width leaves one pixel of four bytes. At 1190 pixels a row is 4760 bytes, or 595
        // whole words, and this step is skipped.
        if (bytes % 8) {
            uint32_t w;
            std::memcpy(&w, row + bytes - 4, 4);
            h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        }
    }
    return h;
}

// Pads to 16 digits and adds the suffix, so the text can be pasted as a literal: 255 becomes
// 0x00000000000000ffull.
QString hex(uint64_t h) { return QString("0x%1ull").arg(h, 16, 16, QChar('0')); }

// Engine colours for a layout: a few frames of effect 1's rainbow spread over the line (every LED its own
// colour), or of crossing trains in the rainbow (bodies with black between them).
void paintLeds(const layout::Input &in, const layout::Geometry &g, int effect)
{
    // The engine needs the layout before it renders, since the frames below write their colours
    // line by line into its buffer.
    layout::applyToEngine(in, g);
    const uint8_t rainbow[16] = {1, 255, 0, 20, 40, 0, 0, 0};
    const uint8_t trains[16] = {43, 255, 0, 90, 12, 20, 0, 0};
    // Effect 1 selects the rainbow and any other value the trains, so the effect column holds 1 or
    // 43. The unlisted array entries are zero, which clears the rest of these 16 channels.
    std::copy(effect == 1 ? rainbow : trains, (effect == 1 ? rainbow : trains) + 16, dmxIn);
    engineMode = kModeMaster;
    // The clock moves by a fixed 3 before each frame, 21 in total, so the colours don't depend on
    // real time.
    for (int f = 0; f < 7; ++f) {
        engineClock += 3;
        sequenceurFrame();
    }
}

} // namespace

// The first test hashes the renderer's output alone, the second the frame of the complete window.
// If only the second fails, the cause is more likely in the window's own drawing or settings than
// in the LED drawing.
class TestRenderHash : public QObject
{
    Q_OBJECT

private slots:
    void ledDrawing_data();
    void ledDrawing();
    void windowFrames_data();
    void windowFrames();
};

void TestRenderHash::ledDrawing_data()
{
    QTest::addColumn<int>("disposition");   // 0 star, 1 matrix, 2 the rosette
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("effect");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("xRot");
    QTest::addColumn<int>("yRot");
    QTest::addColumn<int>("zRot");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<quint64>("expected");

    // Half of the 1190 x 890 image that ledDrawing creates; change both together. Rosette rows
    // pass 0 points and lines because a free-form shape brings its own counts.
    const QPoint centre(595, 445);
    QTest::newRow("rosette flat") << 2 << 0 << 0 << 1 << 6 << 0 << 0 << 0 << 0 << centre
                                  << quint64(0x7f96265e7a3e2203ull);
    QTest::newRow("rosette turned z 16") << 2 << 0 << 0 << 1 << 6 << 0 << 0 << 0 << 16 << centre
                                         << quint64(0x0880595a76ef638aull);
    QTest::newRow("rosette rotated 30 -20 16") << 2 << 0 << 0 << 1 << 6 << 0 << 30 << -20 << 16 << centre
                                               << quint64(0x77fbdb9958f11accull);
    QTest::newRow("rosette rotated, square") << 2 << 0 << 0 << 43 << 6 << 1 << -40 << 34 << 0 << centre
                                             << quint64(0x2fdc12ec074366b2ull);
    QTest::newRow("rosette steep, size 13") << 2 << 0 << 0 << 1 << 13 << 0 << -70 << 60 << 20 << centre
                                            << quint64(0xc6751d1d16a3c558ull);
    QTest::newRow("rosette edge-on, size 1") << 2 << 0 << 0 << 1 << 1 << 0 << 90 << 0 << 0 << centre
                                             << quint64(0x8bc560753e0f8e86ull);
    QTest::newRow("rosette behind the eye") << 2 << 0 << 0 << 1 << 6 << 0 << 80 << 80 << 0 << centre
                                            << quint64(0x795db2b718941b42ull);
    // At step 9 the outermost LEDs lie at radius (299 + 2) x 9 = 2709. With the centre near the
    // top left corner, most of the star falls outside the image.
    QTest::newRow("star 68 x 300 flat, corner") << 0 << 300 << 68 << 43 << 6 << 0 << 0 << 0 << 0 << QPoint(40, 30)
                                                << quint64(0xe214b985e8bad66aull);
    QTest::newRow("star 68 x 300 rotated") << 0 << 300 << 68 << 1 << 4 << 0 << 30 << -20 << 16 << centre
                                           << quint64(0x4284fc394e1ef79dull);
    QTest::newRow("star 8 x 32 flat, size 50 square") << 0 << 32 << 8 << 1 << 50 << 1 << 0 << 0 << 0 << centre
                                                      << quint64(0x4db3eef17011800cull);
    QTest::newRow("matrix 40 x 150 rotated, size 2") << 1 << 150 << 40 << 43 << 2 << 1 << 20 << 44 << -8
                                                     << centre << quint64(0xbafa4ac2a78b82f2ull);
    QTest::newRow("matrix 40 x 150 upside down") << 1 << 150 << 40 << 1 << 3 << 0 << 0 << 0 << 180 << centre
                                                 << quint64(0x3321036fccf1eeabull);
}

void TestRenderHash::ledDrawing()
{
    QFETCH(int, disposition);
    QFETCH(int, points);
    QFETCH(int, lines);
    QFETCH(int, effect);
    QFETCH(int, size);
    QFETCH(int, shape);
    QFETCH(int, xRot);
    QFETCH(int, yRot);
    QFETCH(int, zRot);
    QFETCH(QPoint, origin);
    QFETCH(quint64, expected);

    // The engine is global, so each row starts from the same small layout, whatever ran before.
    engineReset(8, 8);
    layout::Input in;
    in.points = points;
    in.lines = lines;
    in.pointSize = size;
    in.spacing = 4;
    in.disposition = disposition;
    // The shape list is passed for every row, but only disposition 2 selects from it.
    in.shapes = rosette();
    layout::Geometry g;
    layout::computeGeometry(in, g);
    paintLeds(in, g, effect);

    // QTransform applies the last call to a point first: points turn about Y, then X, then Z, and
    // are moved to the origin at the end. Another order gives other pictures in the rows with
    // several angles.
    QTransform view;
    view.translate(origin.x(), origin.y());
    view.rotate(zRot, Qt::ZAxis);
    view.rotate(xRot, Qt::XAxis);
    view.rotate(yRot, Qt::YAxis);
    QImage image(1190, 890, QImage::Format_RGB32);
    // A new QImage has undefined content, so without the fill the background would make the hash
    // random.
    image.fill(Qt::black);
    ledRenderer renderer;
    // Positions and colours share the LED index: position i goes with the three bytes at
    // pixelBuffer + 3 x i.
    renderer.draw(image, view, g.ledPositions.data(), pixelBuffer, g.totalLeds, size, shape);
    const uint64_t h = hashImage(image);
    // Printing comes before the comparisons, so the new hash appears even when the row fails.
    if (qEnvironmentVariableIsSet("GLINTROW_PRINT_HASHES"))
        std::printf("%s: %s\n", QTest::currentDataTag(), qPrintable(hex(h)));

    // The same renderer again, its footprints cached: the same picture.
    QImage again(image.size(), QImage::Format_RGB32);
    again.fill(Qt::black);
    renderer.draw(again, view, g.ledPositions.data(), pixelBuffer, g.totalLeds, size, shape);
    QVERIFY(again == image);
    QVERIFY2(h == expected, qPrintable(QString("picture hash %1, expected %2").arg(hex(h), hex(expected))));
}

void TestRenderHash::windowFrames_data()
{
    QTest::addColumn<int>("disposition");
    QTest::addColumn<int>("xRot");
    QTest::addColumn<int>("yRot");
    QTest::addColumn<int>("zRot");
    QTest::addColumn<bool>("markers");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("star flat") << 0 << 0 << 0 << 0 << false << quint64(0x7523f865a265cf37ull);
    QTest::newRow("star rotated, channel-9 plot") << 0 << 30 << -20 << 16 << true << quint64(0x4d2e412a97e138dbull);
    QTest::newRow("matrix flat, markers") << 1 << 0 << 0 << 0 << true << quint64(0xc1e7b67733c1a9d9ull);
    QTest::newRow("rosette rotated") << 2 << -24 << 36 << 10 << false << quint64(0x208a0d7624f0cbaeull);
}

void TestRenderHash::windowFrames()
{
    QFETCH(int, disposition);
    QFETCH(int, xRot);
    QFETCH(int, yRot);
    QFETCH(int, zRot);
    QFETCH(bool, markers);
    QFETCH(quint64, expected);

    engineReset(8, 8);   // no state left by earlier rows
    // Declared before the window, like the clock value below, because sim keeps pointing to both
    // and must be destroyed first.
    std::array<unsigned char, 512> universe{};
    // effect 43 in the rainbow, colour modulated as a wave across the lines (the markers show it)
    const unsigned char channels[16] = {43, 255, 0, 60, 20, 30, 168, 60, 24, 200, 63, 63, 120};
    std::copy(channels, channels + 16, universe.begin());
    qint64 now = 1000;
    simulation sim;
    sim.universe = universe.data();
    // The window reads its time from this variable, so only the loop below moves it on.
    sim.clockSource = [&now] { return now; };
    // The rosette has to be in the list before index 2 can be chosen further down.
    sim.setShapes(rosette());
    // A drawing area of a fixed size, whatever the fonts make of the rest of the window.
    sim.findChild<QLabel *>("graphLabel")->setFixedSize(810, 610);
    sim.resize(1300, 900);
    sim.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sim));
    // With the timer stopped, frames come only from the direct calls below. The widgets are found
    // by object name; after a rename findChild returns null and the test crashes.
    sim.findChild<QTimer *>("frameTimer")->stop();
    sim.findChild<QComboBox *>("dispositionComboBox")->setCurrentIndex(disposition);
    // Only the star and the matrix take their size from the spin boxes: 48 x 120 = 5760 LEDs or 60
    // x 120 = 7200.
    if (disposition < 2) {
        sim.findChild<QSpinBox *>("nbrPointsSpinBox")->setValue(120);
        sim.findChild<QSpinBox *>("lignesSpinBox")->setValue(disposition == 0 ? 48 : 60);
        sim.findChild<QSpinBox *>("pixelSizeSpinBox")->setValue(disposition == 0 ? 4 : 3);
    }
    sim.findChild<QCheckBox *>("visuC9CheckBox")->setChecked(markers);
    sim.findChild<QSlider *>("rotationXSlider")->setValue(xRot);
    sim.findChild<QSlider *>("rotationYSlider")->setValue(yRot);
    sim.findChild<QSlider *>("rotationZSlider")->setValue(zRot);
    for (int f = 0; f < 6; ++f) {
        // The clock advances before each call, so six frames are drawn at times 1030 to 1180.
        now += 30;
        sim.timerfunc();
    }
    // The picture is ten pixels smaller each way than the fixed label. Checking this first reports
    // a changed size as such, not as an unexplained hash.
    QCOMPARE(sim.frameImage().size(), QSize(800, 600));
    const uint64_t h = hashImage(sim.frameImage());
    if (qEnvironmentVariableIsSet("GLINTROW_PRINT_HASHES"))
        std::printf("%s: %s\n", QTest::currentDataTag(), qPrintable(hex(h)));
    QVERIFY2(h == expected, qPrintable(QString("picture hash %1, expected %2").arg(hex(h), hex(expected))));
}

// Unlike the geometry tests, this one shows a real window and therefore needs the application
// object that QTEST_MAIN creates.
QTEST_MAIN(TestRenderHash)
#include "tst_renderhash.moc"
