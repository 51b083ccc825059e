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
