// Fixed effects 1 to 9: every one first fills the line with the background colour.
#include "engine_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// 1: solid colour, or with colour 255 a rainbow that moves along the line (channel 5 spreads it).
void solidOrRainbow(LineState &line, bool restart, int count)
{
    if (restart) {
        line.fxPos = 1;
        line.fxA = 2;
    }
    const int speed = workCh[3];
    if (workCh[1] == 255) {
        // the wheel has only 385 colours: computed again only when the dimmer changes, not per pixel
        static Colour wheel[385];
        static uint8_t wheelBytes[4 * 385];   // the same as R, G, B bytes (4 apart), while they fit
        static bool wheelIsBytes = false;
        static int wheelDimmer = -1;
        if (wheelDimmer != brightness) {
            wheelDimmer = brightness;
            wheelIsBytes = true;
            for (int v = 0; v < 385; ++v) {
                wheel[v] = colourWheel384(v, brightness);
                wheelIsBytes = wheelIsBytes && wheel[v].r <= 255 && wheel[v].g <= 255 && wheel[v].b <= 255;
                wheelBytes[4 * v] = static_cast<uint8_t>(wheel[v].r);
                wheelBytes[4 * v + 1] = static_cast<uint8_t>(wheel[v].g);
                wheelBytes[4 * v + 2] = static_cast<uint8_t>(wheel[v].b);
            }
        }
        int value = std::min<int>(line.fxPos, 384);
        int quarter = 4 * line.fxPos;   // quarter steps of the 384-step wheel
        const int spread = workCh[4] + 1;
        const int w = opacity;
        const int pixels = std::min(count, lineLength());
        if (wheelIsBytes) {
            // the colours of a batch of pixels first, then one blend pass over them
            constexpr int kBatch = 128;
            uint8_t colours[3 * kBatch + 1];
            for (int from = 0; from < pixels; from += kBatch) {
                const int n = std::min(kBatch, pixels - from);
                for (int j = 0; j < n; ++j) {
                    std::memcpy(colours + 3 * j, wheelBytes + 4 * value, 4);   // the 4th byte is overwritten next
                    quarter += spread;
                    if (quarter > 1535)
                        quarter -= 1536;
                    value = quarter / 4;
                }
                blendColours(pixelAt(from), colours, n, w);
            }
        } else {
            for (int i = 0; i < pixels; ++i) {
                blendPixel(pixelAt(i), wheel[value], w);
                quarter += spread;
                if (quarter > 1535)
                    quarter -= 1536;
                value = quarter / 4;
            }
        }
    } else {
        blendRun(fgColour, count);
    }
    if (line.fxA > 0)
        --line.fxA;
    if (line.fxA == 0) {
        line.fxA = static_cast<uint8_t>(speed < 5 ? 5 - speed : 1);
        int pos = line.fxPos;
        if (!reverse) {
            pos += speed;
            if (pos > 384)
                pos -= 384;
        } else if (pos <= speed) {
            pos = pos - speed + 383;
        } else {
            pos -= speed;
        }
        line.fxPos = static_cast<uint16_t>(pos);
    }
}

// 2: gradient from the colour at the last pixel to the background at the first (swapped when reversed).
void gradient(int count)
{
    if (reverse)
        drawGradientAt(0, fgColour, bgColour, count, 1);
    else
        drawGradientAt(count - 1, fgColour, bgColour, count, 0);
}

// 3: a gradient colour -> background -> colour repeated along the line from the position of channel 4.
void repeatingGradient(int count)
{
    const Colour front = scaleColour(fgColour, opacity);
    const Colour back = bgColour;
    const int start = rawSpeed * count / 256;
    const int lenA = std::max(count * workCh[4] / 256, 4);
    const int lenB = std::max(count * workCh[5] / 256, 4);
    const int period = lenA + lenB;

    // the first period from `start` toward the line end (it may run past the end), then copies of it
    drawGradientAt(drawGradientAt(start, front, back, lenA, 1), back, front, lenB, 1);
    // each pixel copied from the one a period before it: whole periods at a time (source and target never overlap)
    for (int i = start + period; i < count; i += period)
        std::memcpy(pixelAt(i), pixelAt(i - period), 3 * static_cast<size_t>(std::min(period, count - i)));

    if (start > 0) {
        // the same toward the line start (it may run past the start)
        drawGradientAt(drawGradientAt(start - 1, front, back, lenB, 0), back, front, lenA, 0);
        // pixel i from pixel i + period, downward: the periods ending at start - 1 - period, start - 1 - 2 period...
        for (int last = start - 1 - period; last >= 0; last -= period) {
            const int first = std::max(0, last - period + 1);
            std::memcpy(pixelAt(first), pixelAt(first + period), 3 * static_cast<size_t>(last - first + 1));
        }
    }
}

// 4: the whole line swings between the colour and the background.
void oscillation(LineState &line, bool restart, int count)
{
    if (restart) {
        line.fxPos = 80;
        line.fxB = 0;   // falling first
    }
    const int f = line.fxPos;
    const Colour c = makeColour(fgColour.r + (bgColour.r - fgColour.r) * f / 2048,
                                fgColour.g + (bgColour.g - fgColour.g) * f / 2048,
                                fgColour.b + (bgColour.b - fgColour.b) * f / 2048);
    blendRun(c, count);
    int pos = line.fxPos;
    if (line.fxB) {
        pos += workCh[3];
        if (pos > 2048) {
            pos = 4096 - pos;
            line.fxB = 0;
        }
    } else {
        pos -= workCh[3];
        if (pos < 0) {
            pos = -pos;
            line.fxB = 1;
        }
    }
    line.fxPos = static_cast<uint16_t>(pos);
}

// 5 and 6: colour cycles in legs of 127 frames, each component moving by -2, 0 or +2 per frame.
struct Leg {
    int8_t delta[3];
};
constexpr Leg cycleLegs[] = {{{2, 0, -2}}, {{0, 2, 0}}, {{-2, 0, 0}}, {{0, 0, 2}}, {{0, -2, 0}}};
constexpr Leg pulseLegs[] = {{{2, 0, 0}}, {{-2, 0, 0}}, {{0, 2, 0}}, {{0, -2, 0}}, {{0, 0, 2}}, {{0, 0, -2}}};

void colourLegs(LineState &line, bool restart, int count, const Leg *legs, int legCount, int startBlue)
{
    uint16_t *rgb[3] = {&line.fxPos, &line.fxPos2, &line.fxPos3};
    if (restart) {
        line.fxPos = line.fxPos2 = 0;
        line.fxPos3 = static_cast<uint16_t>(startBlue);
        line.fxA = 0;
    }
    if (line.fxA >= legCount)
        line.fxA = 0;
    blendRun(scaleColour(makeColour(line.fxPos, line.fxPos2, line.fxPos3), brightness), count);

    const Leg &leg = legs[line.fxA];
    bool ended = false;
    for (int k = 0; k < 3; ++k) {
        if (leg.delta[k] == 0)
            continue;
        const int v = std::clamp(*rgb[k] + leg.delta[k], 0, 254);
        *rgb[k] = static_cast<uint16_t>(v);
        ended = ended || v == 0 || v == 254;
    }
    if (ended)
        line.fxA = static_cast<uint8_t>((line.fxA + 1) % legCount);
}

// 7: the colour breathes over the background between the levels of channels 5 and 6.
void breathing(LineState &line, bool restart, int count)
{
    const int low = workCh[4];
    const int high = workCh[5] <= workCh[4] ? 255 : workCh[5];
    if (restart) {
        line.fxPos = static_cast<uint16_t>(4 * low);
        line.fxB = 1;   // rising
    }
    // the breathing level is the dimmer of the colour; the dimmer channel and the strobe still scale it
    const Colour c = wheelColour(fgWheelValue, (line.fxPos / 4) * brightness / 255);
    for (int i = 0; i < count; ++i) {
        uint8_t *px = pixelAt(i);
        px[0] = static_cast<uint8_t>(std::max<int>(px[0], c.r));
        px[1] = static_cast<uint8_t>(std::max<int>(px[1], c.g));
        px[2] = static_cast<uint8_t>(std::max<int>(px[2], c.b));
    }
    int pos = line.fxPos;
    if (line.fxB) {
        pos += workCh[3];
        if (pos >= 4 * high) {
            pos = 4 * high;
            line.fxB = 0;
        }
    } else {
        pos -= workCh[3];
        if (pos <= 4 * low) {
            pos = 4 * low;
            line.fxB = 1;
        }
    }
    line.fxPos = static_cast<uint16_t>(pos);
}

// 9: an RGB colour from channels 4, 5 and 6; in pro mode the pro colour blinks against the background.
void rgbColour(LineState &line, bool restart, int count)
{
    if (engineMode == kModePro) {
        if (restart)
            line.fxPos = 0;
        if (line.fxPos <= workCh[4])
            blendRun(fgColour, count);
        line.fxPos = static_cast<uint16_t>(line.fxPos >= workCh[5] ? 0 : line.fxPos + 1);
        return;
    }
    fgColour = scaleColour(makeColour(rawSpeed, workCh[4], workCh[5]), brightness);
    blendRun(fgColour, count);
}

} // namespace

void fxFixed(LineState &line, bool restart)
{
    const int count = line.count;
    cursor = lineStart;
    fillBackground(count);
    cursor = lineStart;
    switch (workCh[0]) {
    case 1:
        solidOrRainbow(line, restart, count);
        break;
    case 2:
        gradient(count);
        break;
    case 3:
        repeatingGradient(count);
        break;
    case 4:
        oscillation(line, restart, count);
        break;
    case 5:
        colourLegs(line, restart, count, cycleLegs, 5, 254);
        break;
    case 6:
        colourLegs(line, restart, count, pulseLegs, 6, 0);
        break;
    case 7:
        breathing(line, restart, count);
        break;
    case 9:
        rgbColour(line, restart, count);
        break;
    default:   // 8: the background only
        break;
    }
}
