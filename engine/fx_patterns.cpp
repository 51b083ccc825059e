// Static patterns (effects 60 to 68), the flag (69) and curtains (70 to 79): blocks of a shape repeated along the
// line from the position of channel 4.
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int kGradientShape = 6;   // runs to the background: no background fill under it

// Blocks of `block` pixels separated by gaps of `gap` pixels from pixel `from`: toward the line end (dir 1) while
// the block starts before `stop`, or toward the line start (dir 0, the shape mirrored) while it starts after it.
void drawBlocks(int shape, int from, int block, int gap, int dir, int stop, bool rainbow)
{
    const int period = block + gap;
    const int count = lineLength();
    PreparedBody *body = prepareBody(shape, block, dir, rainbow);   // every block is the same body
    for (int i = from; dir ? i < stop : i > stop; i += dir ? period : -period) {
        if (body) {
            drawPreparedFrom(*body, i, count, 32, 32);
        } else {
            headFraction = tailFraction = 32;
            drawShapeFrom(shape, i, block, dir, false, rainbow);
        }
    }
}

// 69: three bands written as they are, in the colours of channels 2, 3 and 7 at the background dimmer.
void flag(int count)
{
    const int dimmer = workCh[7];
    auto band = [dimmer](int channel) { return wheelColour(channel, channel == 255 ? 0 : dimmer); };
    const Colour colours[3] = {band(workCh[1]), band(workCh[2]), band(workCh[6])};
    const int ends[3] = {count / 3, 2 * count / 3, count};
    for (int i = 0, part = 0; i < count; ++i) {
        while (i >= ends[part])
            ++part;
        writePixel(pixelAt(i), colours[part]);
    }
}

} // namespace

void fxPatterns(LineState &line, bool /*restart*/)
{
    const int count = line.count;
    const int effect = workCh[0];
    if (effect == 69) {
        flag(count);
        return;
    }
    const bool curtain = effect >= 70;
    const int shape = std::min(effect - (curtain ? 70 : 60), kShapeCount - 1);
    if (shape != kGradientShape) {
        cursor = lineStart;
        fillBackground(count);
    }
    const bool rainbow = workCh[1] == 255;
    const int from = rawSpeed * count / 256;
    const int block = count * workCh[4] / 256 + 1;
    const int gap = count * workCh[5] / 256 + 1;
    if (!curtain) {
        // until a block lies wholly beyond the line end; nothing before the start pixel
        drawBlocks(shape, from, block, gap, 1, count, rainbow);
        return;
    }
    // a curtain opens both ways from the start pixel
    drawBlocks(shape, from, block, gap, 1, count - 1, rainbow);
    drawBlocks(shape, from, block, gap, 0, 0, rainbow);
}
