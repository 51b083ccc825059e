// The fast LED drawing against the plain one-pen-per-LED drawing, and its safety at the edges.
#include "ledrenderer.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

struct Scene
{
    std::vector<QPoint> positions;
    std::vector<uint8_t> rgb;
};

// A matrix of columns with distinct, saturated colours so that overlaps and order show.
Scene columns(int lines, int points, int step)
{
    Scene s;
    for (int l = 0; l < lines; ++l)
        for (int j = 0; j < points; ++j) {
            s.positions.emplace_back(-lines * step / 2 + l * step, points * step / 2 - j * step);
            const int i = int(s.positions.size());
            s.rgb.push_back(uint8_t(40 + (i * 37) % 216));
            s.rgb.push_back(uint8_t((i * 91) % 256));
            s.rgb.push_back(uint8_t(255 - (i * 53) % 200));
        }
    return s;
}

QTransform view(const QSize &size, int xRot, int yRot, int zRot)
{
    QTransform t;
    t.translate(size.width() / 2, size.height() / 2);
    t.rotate(zRot, Qt::ZAxis);
    t.rotate(xRot, Qt::XAxis);
    t.rotate(yRot, Qt::YAxis);
    return t;
}

QImage blank(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

class TestLedRenderer : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOnePenPerLed_data();
    void sameAsOnePenPerLed();
    void pointsOffTheImage_data();
    void pointsOffTheImage();
};

void TestLedRenderer::sameAsOnePenPerLed_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("xRot");
    QTest::addColumn<int>("yRot");
    QTest::addColumn<int>("zRot");
    QTest::addColumn<double>("maxDifferent");   // share of the reference's lit pixels that may differ

    // Without rotation the footprint is QPainter's own point: identical pixels.
    QTest::newRow("round 6") << 0 << 6 << 0 << 0 << 0 << 0.0;
    QTest::newRow("square 6") << 1 << 6 << 0 << 0 << 0 << 0.0;
    QTest::newRow("round 1") << 0 << 1 << 0 << 0 << 0 << 0.0;
    QTest::newRow("round 13, overlapping") << 0 << 13 << 0 << 0 << 0 << 0.0;
    QTest::newRow("square 50") << 1 << 50 << 0 << 0 << 0 << 0.0;
    // Rotated views place points at sub-pixel positions: the outlines may move by a pixel.
    QTest::newRow("square, z 30") << 1 << 6 << 0 << 0 << 30 << 0.25;
    QTest::newRow("round, x 40 y -30") << 0 << 6 << 40 << -30 << 0 << 0.25;
    // Steep views squash points to a few pixels, where a one-pixel shift is a larger share.
    QTest::newRow("square, x -70 y 60 z 20") << 1 << 8 << -70 << 60 << 20 << 0.35;
}

void TestLedRenderer::sameAsOnePenPerLed()
{
    QFETCH(int, shape);
    QFETCH(int, size);
    QFETCH(int, xRot);
    QFETCH(int, yRot);
    QFETCH(int, zRot);
    QFETCH(double, maxDifferent);
    const Scene s = columns(24, 30, size + 3 - (size > 10 ? 6 : 0));
    const QSize area(420, 380);
    const QTransform t = view(area, xRot, yRot, zRot);

    QImage reference = blank(area);
    {
        QPainter p(&reference);
        ledRenderer::drawReference(p, t, s.positions.data(), s.rgb.data(), int(s.positions.size()), size, shape);
    }
    QImage fast = blank(area);
    ledRenderer renderer;
    renderer.draw(fast, t, s.positions.data(), s.rgb.data(), int(s.positions.size()), size, shape);

    int lit = 0, different = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QRgb a = reference.pixel(x, y), b = fast.pixel(x, y);
            lit += qRgb(0, 0, 0) != a;
            different += a != b;
        }
    QVERIFY(lit > 500);
    QVERIFY2(different <= maxDifferent * lit,
             qPrintable(QStringLiteral("%1 of %2 lit pixels differ").arg(different).arg(lit)));
}

void TestLedRenderer::pointsOffTheImage_data()
{
    QTest::addColumn<int>("xRot");
    QTest::addColumn<int>("yRot");
    QTest::addColumn<int>("size");
    QTest::newRow("flat, huge points") << 0 << 0 << 200;
    QTest::newRow("edge-on X") << 90 << 0 << 6;
    QTest::newRow("edge-on Y") << 0 << -90 << 6;
    QTest::newRow("steep, behind the eye") << 80 << 80 << 50;
}

void TestLedRenderer::pointsOffTheImage()
{
    QFETCH(int, xRot);
    QFETCH(int, yRot);
    QFETCH(int, size);
    // Far-away positions, positions on every border, and a star as large as the layouts get.
    Scene s;
    for (int v : {-1000000, -20000, -3000, -5, 0, 7, 3000, 20000, 1000000})
        for (int w : {-1000000, -150, 0, 150, 1000000})
            s.positions.emplace_back(v, w);
    for (int i = 0; i < 68; ++i)
        for (int j = 0; j < 300; ++j) {
            const double a = i * 6.28318 / 68;
            const double r = 2 * 53 + j * 53;
            s.positions.emplace_back(int(r * std::cos(a)), int(r * std::sin(a)));
        }
    s.rgb.assign(s.positions.size() * 3, 200);
    QImage image = blank(QSize(64, 48));
    ledRenderer renderer;
    renderer.draw(image, view(image.size(), xRot, yRot, 0), s.positions.data(), s.rgb.data(),
                  int(s.positions.size()), size, 0);
    QVERIFY(renderer.cachedFootprints() >= 1);
    // Degenerate inputs draw nothing and change nothing.
    QImage wrongFormat(8, 8, QImage::Format_Grayscale8);
    renderer.draw(wrongFormat, QTransform(), s.positions.data(), s.rgb.data(), 1, 6, 0);
    renderer.draw(image, QTransform(), nullptr, s.rgb.data(), 5, 6, 0);
    renderer.draw(image, QTransform(), s.positions.data(), s.rgb.data(), -3, 6, 0);
}

QTEST_MAIN(TestLedRenderer)
#include "tst_ledrenderer.moc"
