// Frames per second of sequenceurFrame (plus the pixel group expansion) on small and full-size layouts.
// Prints figures only; it never passes or fails on time.
#include "engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>

namespace {

struct Layout {
    const char *name;
    int lines;
    int leds;   // per line; 0: 70 lines totalling 40000 LEDs
};

struct Scene {
    const char *name;
    uint8_t mode;
    uint8_t channels[16];
    bool sparkles;
};

void setLayout(const Layout &layout)
{
    if (layout.leds > 0) {
        engineReset(layout.leds, layout.lines);
        return;
    }
    // 30 lines of 572 and 40 of 571: 40000 LEDs
    engineReset(571, 70);
    for (int l = 0; l < 70; ++l)
        engineConfig.ledsPerLine[l] = static_cast<uint16_t>(l < 30 ? 572 : 571);
    engineConfig.totalLeds = 40000;
    sequenceurInit(0, 0);
}

double msPerFrame(const Scene &scene, int frames)
{
    if (scene.sparkles) {
        const uint8_t on[16] = {248, 255, 0, 0, 0, 0, 0, 255};
        std::copy(on, on + 16, dmxIn);
        engineMode = scene.mode;
        sequenceurFrame();
    }
    std::copy(scene.channels, scene.channels + 16, dmxIn);
    engineMode = scene.mode;
    for (int i = 0; i < 10; ++i) {   // warm-up
        engineClock += 3;
        sequenceurFrame();
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        std::copy(scene.channels, scene.channels + 16, dmxIn);
        engineClock += 3;
        sequenceurFrame();
        expandPixelGroups();
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / frames;
}

} // namespace

int main()
{
    const Layout layouts[] = {{"8 x 32", 8, 32}, {"68 x 300", 68, 300}, {"70 lines, 40000 LEDs", 70, 0}};
    const Scene scenes[] = {
        {"effect 1 solid", kModeMaster, {1, 0, 0, 0, 0, 0, 168, 255}, false},
        {"effect 1 rainbow", kModeMaster, {1, 255, 0, 20, 40, 0, 0, 0}, false},
        {"effect 3 repeating gradient", kModeMaster, {3, 0, 0, 64, 30, 30, 168, 255}, false},
        {"effect 7 breathing", kModeMaster, {7, 0, 0, 10, 0, 200, 168, 80}, false},
        {"effect 1, wave on colour, sparkles", kModeMaster, {1, 0, 0, 0, 0, 0, 168, 255, 24, 200, 63, 63, 120}, true},
        {"effect 9 pro", kModePro, {9, 0, 0, 10, 20, 30, 0, 0, 200, 100, 50, 0, 0, 90, 255, 0}, false},
        {"effect 10 chaser", kModeMaster, {10, 0, 0, 40, 64, 64, 168, 80}, false},
        {"effect 23 construction", kModeMaster, {23, 0, 0, 60, 20, 20, 168, 80}, false},
        {"effect 35 stars, size 255", kModeMaster, {35, 0, 0, 40, 255, 0, 168, 80}, false},
        {"effect 80 rain, dense", kModeMaster, {80, 0, 0, 100, 10, 0, 168, 80}, false},
        {"effect 90 highway", kModeMaster, {90, 0, 0, 60, 10, 0, 168, 80}, false},
        {"effect 110 magic wand", kModeMaster, {110, 0, 0, 60, 0, 255, 168, 80}, false},
        {"effect 170 flame, tall", kModeMaster, {170, 0, 0, 20, 128, 200, 168, 80}, false},
        {"effect 173 flame on background", kModeMaster, {173, 0, 0, 20, 128, 200, 168, 80}, false},
    };
    std::printf("%-22s %-36s %12s %12s\n", "layout", "scene", "ms/frame", "frames/s");
    for (const Layout &layout : layouts) {
        for (const Scene &scene : scenes) {
            setLayout(layout);
            const int frames = layout.lines * (layout.leds ? layout.leds : 572) > 10000 ? 2000 : 20000;
            const double ms = msPerFrame(scene, frames);
            std::printf("%-22s %-36s %12.4f %12.0f\n", layout.name, scene.name, ms, 1000.0 / ms);
        }
    }
    return 0;
}
