// The effect dispatch: effect number (channel 1) -> family function. Families register here, one row each;
// numbers that belong to no family draw nothing (the line keeps its cleared pixels and the sparkle overlay).
#include "engine_internal.h"

namespace {

struct Family {
    int first;
    int last;
    EffectFn fn;
};

constexpr Family families[] = {
    {1, 9, fxFixed},   // fixed effects: solid, gradients, oscillation, colour cycles, background, RGB
    {10, 19, fxChasers},         // chasers: one repeating train per line
    {20, 29, fxStacking},        // stacking: cells, constructions, running cells, black, background
    {30, 39, fxStars},           // stars
    {40, 49, fxCrossing},        // crossing trains
    {50, 53, fxBubbles},         // bubbles and blobs (54..59 draw nothing)
    {60, 79, fxPatterns},        // static patterns, flag, curtains
    {80, 89, fxRain},            // rain
    {90, 99, fxHighway},         // highway
    {100, 101, fxMeters},        // level meters (102 draws nothing)
    {103, 104, fxMeters},        // standing and travelling rockets
    {110, 119, fxMagicWand},     // magic wands
    {120, 129, fxStaticWand},    // static wand
    {130, 149, fxStopGo},        // stop and go, stop and reverse
    {150, 159, fxBackForth},     // back and forth
    {170, 174, fxFlames},        // flames (175..179 draw nothing)
    {247, 247, fxColourPreview}, // colour-programming preview (the validated 247 never gets here)
    {254, 254, fxLedCountTest},  // LED count test
};

constexpr std::array<EffectFn, 256> buildTable()
{
    std::array<EffectFn, 256> table{};
    for (const Family &f : families)
        for (int n = f.first; n <= f.last; ++n)
            table[n] = f.fn;
    return table;
}

} // namespace

const std::array<EffectFn, 256> effectTable = buildTable();
