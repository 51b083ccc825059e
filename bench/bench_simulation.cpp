// Time per simulation frame: the engine, the LED drawing, and the whole frame of the window (engine, drawing,
// pixmap, label repaint), for small, large and largest layouts, flat and rotated; and the same pictures drawn
// the plain way (one QPainter point per LED with its own pen) for comparison. Prints figures only.
#include "engine.h"
#include "layoutgeometry.h"
#include "ledrenderer.h"
#include "simulation.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// 50 spirals of 800 LEDs (four turns each) spread over the drawing: 40000 LEDs, most of them on screen.
QJsonArray rosette()
{
    QJsonArray geom;
    for (int l = 0; l < 50; ++l) {
        geom.append(QJsonObject{{"qzrline", QJsonArray{-450 + (l % 10) * 100, -250 + (l / 10) * 120}}});
        geom.append(QJsonObject{{"arr", QJsonArray{800, l * 7, 5.65}}});
    }
    return QJsonArray{QJsonObject{{"nom", "rosace 40000"}, {"geom", geom}}};
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Milliseconds per call of work: the best of five batches, by the wall clock, and (in cpuMs) by the thread's
// own CPU time, which a busy machine inflates far less.
double msPer(int frames, const std::function<void()> &work, double *cpuMs = nullptr)
{
    for (int i = 0; i < 3; ++i)
        work();
    double best = 1e30, bestCpu = 1e30;
    const int batch = std::max(1, frames / 5);
    for (int b = 0; b < 5; ++b) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        for (int i = 0; i < batch; ++i)
            work();
        best = std::min(best, double(t.nsecsElapsed()) / 1.0e6 / batch);
        bestCpu = std::min(bestCpu, (threadCpuMs() - cpu) / batch);
    }
    if (cpuMs)
        *cpuMs = bestCpu;
    return best;
}

struct Case
{
    const char *name;
    int disposition;   // 0 star, 2 the rosette
    int points, lines;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::array<unsigned char, 512> universe{};
    const unsigned char rainbow[16] = {1, 255, 0, 20, 40, 0, 0, 0};   // every LED its own colour
    std::copy(rainbow, rainbow + 16, universe.begin());

    simulation sim;
    sim.universe = universe.data();
    sim.setShapes(rosette());
    sim.resize(1200, 900);
    sim.show();
    QApplication::processEvents();
    sim.findChild<QTimer *>("frameTimer")->stop();
    qint64 now = 0;
    sim.clockSource = [&now] { return now += 30; };
    auto *label = sim.findChild<QLabel *>("graphLabel");

    const Case cases[] = {{"star 8 x 32", 0, 32, 8}, {"star 68 x 300", 0, 300, 68}, {"free-form 40000", 2, 0, 0}};
    std::printf("drawing area %d x %d, point size 6, effect 1 rainbow\n", label->width() - 10, label->height() - 10);
    std::printf("best of five batches; \"cpu\": the thread's own CPU time\n");
    std::printf("%-18s %-8s %6s %10s %10s %10s %10s %10s %12s %8s\n", "layout", "view", "LEDs", "engine", "drawing",
                "draw cpu", "frame", "frame cpu", "plain draw", "ratio");
    for (const Case &c : cases) {
        for (int rotated = 0; rotated < 2; ++rotated) {
            sim.findChild<QComboBox *>("dispositionComboBox")->setCurrentIndex(c.disposition);
            if (c.disposition == 0) {
                sim.findChild<QSpinBox *>("nbrPointsSpinBox")->setValue(c.points);
                sim.findChild<QSpinBox *>("lignesSpinBox")->setValue(c.lines);
            }
            sim.findChild<QSlider *>("rotationXSlider")->setValue(rotated ? 30 : 0);
            sim.findChild<QSlider *>("rotationYSlider")->setValue(rotated ? -20 : 0);
            sim.findChild<QSlider *>("rotationZSlider")->setValue(rotated ? 16 : 0);
            sim.timerfunc();
            const int leds = engineConfig.totalLeds;
            const int frames = leds > 10000 ? 200 : 1000;

            // The window's whole frame, label repaint included.
            double wholeCpu = 0, drawingCpu = 0;
            const double whole = msPer(frames, [&] {
                sim.timerfunc();
                QApplication::processEvents();
            }, &wholeCpu);
            // Its parts, on the same scene.
            const double engine = msPer(frames, [&] {
                engineClock += 3;
                sequenceurFrame();
                expandPixelGroups();
            });
            QTransform view;
            view.translate(sim.params.xTrans, sim.params.yTrans);
            view.rotate(sim.params.zRot, Qt::ZAxis);
            view.rotate(sim.params.xRot, Qt::XAxis);
            view.rotate(sim.params.yRot, Qt::YAxis);
            QImage image(label->size() - QSize(10, 10), QImage::Format_RGB32);
            const QPoint *positions = sim.geometry().ledPositions.data();
            ledRenderer renderer;
            const double drawing = msPer(frames, [&] {
                image.fill(Qt::black);
                renderer.draw(image, view, positions, pixelBuffer, leds, 6, 0);
            }, &drawingCpu);
            const double plain = msPer(frames > 200 ? 100 : 20, [&] {
                image.fill(Qt::black);
                QPainter p(&image);
                ledRenderer::drawReference(p, view, positions, pixelBuffer, leds, 6, 0);
            });
            std::printf("%-18s %-8s %6d %7.3f ms %7.3f ms %7.3f ms %7.3f ms %7.3f ms %9.3f ms %7.1fx\n", c.name,
                        rotated ? "rotated" : "flat", leds, engine, drawing, drawingCpu, whole, wholeCpu, plain,
                        plain / drawing);
        }
    }
    return 0;
}
