// Frames per second of sequenceurFrame (plus the pixel group expansion) on small and full-size layouts, then
// every effect number at 40000 LEDs in four colour settings, the slowest of them set against two floors measured
// in the same run: a memset of the pixel buffer and one plain blend pass over it. Prints figures only; it never
// passes or fails on time.
//
//   glintrow-bench-engine             both tables
//   glintrow-bench-engine --effects   only the per-effect table (--all: every run, not just the ten slowest;
//                                     --range 40-49: those effect numbers only; --setting dense: that setting only;
//                                     --warm-up N: frames run before timing, 600 by default)
#include "engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <ctime>
#include <vector>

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

// The whole buffer blended toward one colour at weight w: the least work an effect that touches every pixel
// can do. A plain loop the compiler vectorises, like the engine's own spans.
void blendPass(uint8_t *px, int bytes, const uint8_t *colour, int w)
{
    constexpr int kPattern = 48;   // 16 pixels: whole vectors of the repeated colour
    uint8_t pattern[kPattern];
    for (int j = 0; j < kPattern; ++j)
        pattern[j] = colour[j % 3];
    int i = 0;
    for (; i + kPattern <= bytes; i += kPattern)
        for (int j = 0; j < kPattern; ++j)
            px[i + j] = static_cast<uint8_t>(px[i + j] + (((pattern[j] - px[i + j]) * w) >> 8));
    for (; i < bytes; ++i)
        px[i] = static_cast<uint8_t>(px[i] + (((colour[i % 3] - px[i]) * w) >> 8));
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The best batch by the wall clock, and (in cpuMs) by the thread's own CPU time, which a machine busy with other
// work inflates far less.
template <typename Work>
double bestMsPer(int batches, int frames, Work work, double *cpuMs = nullptr)
{
    double best = 1e30, bestCpu = 1e30;
    for (int b = 0; b < batches; ++b) {
        const double cpu = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i)
            work();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / frames);
        bestCpu = std::min(bestCpu, (threadCpuMs() - cpu) / frames);
    }
    if (cpuMs)
        *cpuMs = bestCpu;
    return best;
}

struct Setting {
    const char *name;
    uint8_t colour, speed, size, spacing;
};

// Colour settings of the per-effect table: a plain colour, the rainbow foreground (colour channel at 255), and
// both with dense values (small bodies close together, fast), where the trains and rains carry the most bodies.
const Setting kSettings[] = {
    {"plain", 20, 60, 40, 40},
    {"rainbow", 255, 60, 40, 40},
    {"dense", 20, 100, 10, 0},
    {"dense rainbow", 255, 100, 10, 0},
};

struct Timing {
    int effect;
    const Setting *setting;
    double ms, cpuMs;
};

void effectTable(bool all, int firstEffect, int lastEffect, const std::string &only, int warmUp)
{
    const Layout full{"70 lines, 40000 LEDs", 70, 0};
    setLayout(full);
    // Floors: writing the 120000 bytes, and one blend pass over them (both in cache, as the engine's buffer is).
    const uint8_t colour[3] = {200, 100, 30};
    const double memsetMs = bestMsPer(20, 200, [] {
        std::memset(pixelBuffer, static_cast<int>(engineClock++ & 0xFF), sizeof pixelBuffer);
    });
    double blendCpuMs = 0;
    const double blendMs = bestMsPer(20, 200, [&colour] { blendPass(pixelBuffer, 3 * kMaxLeds, colour, 200); },
                                     &blendCpuMs);
    std::printf("\nfloors at 40000 LEDs: memset %.4f ms, blend pass %.4f ms (cpu %.4f ms)\n", memsetMs, blendMs,
                blendCpuMs);

    std::vector<Timing> timings;
    for (const Setting &setting : kSettings) {
        if (!only.empty() && only != setting.name)
            continue;
        for (int effect = firstEffect; effect <= lastEffect; ++effect) {
            setLayout(full);
            const uint8_t channels[16] = {static_cast<uint8_t>(effect), setting.colour, 0, setting.speed,
                                          setting.size, setting.spacing, 168, 80};
            std::copy(channels, channels + 16, dmxIn);
            engineMode = kModeMaster;
            // long enough for the launched objects (drops, vehicles, sparks) to fill the lines: slow drops of the
            // dense rain pile up for hundreds of frames before as many leave as arrive
            for (int i = 0; i < warmUp; ++i) {
                engineClock += 3;
                sequenceurFrame();
            }
            double cpuMs = 0;
            const double ms = bestMsPer(15, 8, [&channels] {
                std::copy(channels, channels + 16, dmxIn);
                engineClock += 3;
                sequenceurFrame();
                expandPixelGroups();
            }, &cpuMs);
            timings.push_back({effect, &setting, ms, cpuMs});
        }
    }
    std::stable_sort(timings.begin(), timings.end(), [](const Timing &a, const Timing &b) { return a.ms > b.ms; });
    double worst = 0;
    for (const Timing &t : timings)
        worst = std::max(worst, t.ms);
    std::printf("every effect number at 40000 LEDs, master mode, %zu runs; the slowest worst %.4f ms/frame\n",
                timings.size(), worst);
    std::printf("\"cpu\": the thread's own CPU time (the clock's resolution limits it on short batches)\n");
    std::printf("%-8s %-14s %12s %10s %14s\n", "effect", "setting", "ms/frame", "cpu ms", "x blend pass");
    const size_t shown = all ? timings.size() : std::min<size_t>(10, timings.size());
    for (size_t i = 0; i < shown; ++i)
        std::printf("%-8d %-14s %12.4f %10.4f %14.1f\n", timings[i].effect, timings[i].setting->name, timings[i].ms,
                    timings[i].cpuMs, timings[i].ms / blendMs);
}

} // namespace

int main(int argc, char **argv)
{
    bool effectsOnly = false, all = false;
    int firstEffect = 0, lastEffect = 255, warmUp = 600;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--effects") {
            effectsOnly = true;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--range" && i + 1 < argc
                   && std::sscanf(argv[++i], "%d-%d", &firstEffect, &lastEffect) == 2) {
            firstEffect = std::clamp(firstEffect, 0, 255);
            lastEffect = std::clamp(lastEffect, firstEffect, 255);
        } else if (arg == "--setting" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--warm-up" && i + 1 < argc) {
            warmUp = std::clamp(std::atoi(argv[++i]), 0, 100000);
        } else {
            std::fprintf(stderr, "usage: %s [--effects] [--all] [--range FIRST-LAST] [--setting NAME] [--warm-up FRAMES]\n", argv[0]);
            return 2;
        }
    }
    if (effectsOnly) {
        effectTable(all, firstEffect, lastEffect, only, warmUp);
        return 0;
    }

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
    effectTable(all, firstEffect, lastEffect, only, warmUp);
    return 0;
}
