// Master mode line stage: one effect on many lines, varied from line to line by channels 9 to 16 (0-based 8 to
// 15), the cycling background rainbow and the timed transition between effects.
#include "engine_internal.h"

#include <algorithm>
#include <cmath>

// Turns the sixteen input channels into one set of counters and sizes per frame, then bends the
// working channels of each line from them. lineStageFrame has to run before the lines, since
// lineStageLine reads the frameCh, block sizes, roll and opening counts it leaves;
// lineStageFrameEnd comes after the last line, as it ends a cancelled transition and saves the
// pattern channels. The fire flicker stands apart: it shares only workCh with the rest and keeps
// its own level between calls.
uint16_t blockSize;
uint16_t gapSize;
uint8_t patternPeriod;
uint8_t lastEffect0;
uint16_t bgHueCounter;
// Last value computed for each line by modes 20 to 89; other modes leave the old one in place.
uint8_t lineValue[kMaxLines];
uint8_t frameCh[16];

namespace {
uint16_t fireLevel = 255;
}

// lastEffect0 at 0 keeps the first effect after a reset from starting a transition. fireLevel is
// not touched here; resetFireFlicker does that.
void resetLineStage()
{
    sequenceurVar = SequenceurVar();
    blockSize = gapSize = 0;
    patternPeriod = 0;
    lastEffect0 = 0;
    bgHueCounter = 0;
    std::fill(std::begin(lineValue), std::end(lineValue), 0);
    std::fill(std::begin(frameCh), std::end(frameCh), 0);
}

int stageSpeedSteps(int v, uint8_t *direction)
{
    // Both ends of the range are slow (32 frames per step), the middle is fast (1 frame per step).
    if (v < 128) {
        *direction = 0;
        return 32 - v / 4;
    }
    *direction = 1;
    return (v - 124) / 4;
}

// Climbs from a to b over the block, then returns over the gap. Steps are whole numbers, so the
// top can fall short: a 0, b 255 and a block of 4 give steps of 63 and reach 252.
uint8_t rampValue(int pos, int a, int b)
{
    const int period = blockSize + gapSize;
    if (period == 0)
        return 255;
    pos %= period;
    if (pos < 0)
        pos += period;
    // Both cannot be zero here, so one correction is enough to keep the divisions below from
    // dividing by zero.
    if (blockSize == 0)
        blockSize = 1;
    else if (gapSize == 0)
        gapSize = 1;
    int value;
    if (pos <= blockSize) {
        const int s = std::abs(b - a) / blockSize;
        value = b >= a ? a + s * pos : a - s * pos;
    } else {
        const int s = std::abs(b - a) / gapSize;
        value = b >= a ? b - s * (pos - blockSize) : b + s * (pos - blockSize);
    }
    return static_cast<uint8_t>(value & 0xFF);
}

// Starts at the lower of a and b, whichever is which, because the phase begins at half a turn.
// Channel value 63 spreads one wave over the lines, 255 four. The half height is truncated, so 0
// and 255 peak at 254.
uint8_t waveValue(int pos, int a, int b)
{
    const int lo = std::min(a, b);
    const int half = (std::max(a, b) - lo) / 2;
    // A single line has no span to spread the wave over: it sits at the wave's start.
    const int span = std::max(engineConfig.lineCount - 1, 1);
    const float phi = static_cast<float>(pos) * static_cast<float>(frameCh[10] + 1) * 0.015625f * 6.28f
                          / static_cast<float>(span)
                      + 3.14f;
    const float value = static_cast<float>(lo + half) + static_cast<float>(half) * std::cos(phi);
    return static_cast<uint8_t>(std::clamp(static_cast<int>(value), 0, 255));
}

void lineStageFrame()
{
    SequenceurVar &sv = sequenceurVar;
    std::copy(dmxIn, dmxIn + 16, frameCh);
    const int lines = engineConfig.lineCount;

    // effect transition: configured by a validated 250
    if (frameCh[0] == 250 && frameCh[7] == 255) {
        // A non-zero value arms the transition with a length of 60 to 2600 clock units. Zero
        // disarms it, but a running fade first passes through state 2, which lineStageFrameEnd
        // clears once the lines have seen it.
        if (frameCh[1] != 0) {
            sv.transitionState = 1;
            sv.transitionTime = static_cast<uint16_t>(frameCh[1] * 10 + 50);
            sv.transitionActive = 0;
            sv.transitionLevel = 255;
        } else if (sv.transitionActive) {
            sv.transitionState = 2;
        } else {
            sv.transitionState = 0;
            sv.transitionActive = 0;
            sv.transitionLevel = 255;
        }
    }
    // Only a change between ordinary effects starts a fade, so coming back from 250 does not.
    // Another change during a fade restarts it at full level.
    if (sv.transitionState != 0 && lastEffect0 >= 1 && lastEffect0 <= 199 && frameCh[0] <= 199
        && frameCh[0] != lastEffect0) {
        sv.transitionStart = engineClock;
        sv.transitionActive = 1;
        sv.transitionLevel = 255;
    }
    if (sv.transitionActive) {
        const int64_t elapsed = static_cast<uint32_t>(engineClock - sv.transitionStart);
        // With a time of 60, 30 units elapsed give 255 - 127 = 128; at 60 the level is 0 and the
        // new effect shows in this same frame.
        const int64_t level = 255 - elapsed * 255 / std::max<int>(sv.transitionTime, 1);
        if (level <= 0) {
            sv.transitionActive = 0;
            sv.transitionLevel = 0;
        } else {
            sv.transitionLevel = static_cast<uint16_t>(level);
            // the line pattern holds still while the old effect fades out
            std::copy(sv.heldChannels, sv.heldChannels + 8, frameCh + 8);
        }
    }

    // background rainbow (effects 9, 247 and 69 use channel 7 for something else)
    if (frameCh[6] == 255 && frameCh[0] != 9 && frameCh[0] != 247 && frameCh[0] != 69) {
        // The counter runs from 0 to 1011, so each hue from 0 to 252 lasts four frames.
        frameCh[6] = static_cast<uint8_t>(bgHueCounter / 4);
        bgHueCounter = static_cast<uint16_t>(bgHueCounter >= 1011 ? 0 : bgHueCounter + 1);
    }

    sv.user8_1 = static_cast<uint8_t>(sv.user8_1 + static_cast<int>(engineRandom() % 3) - 1);

    // pattern setup
    if (frameCh[8] == 0) {
        // Forgetting the mode makes the pattern restart when it is switched on again.
        sv.lineMode = 0;
    } else {
        sv.rollStep = static_cast<uint8_t>(stageSpeedSteps(frameCh[12], &sv.rollReverse));
        sv.openStep = static_cast<uint8_t>(stageSpeedSteps(frameCh[13], &sv.openReverse));
        sv.centred = frameCh[8] & 1;
        // An effect change that begins a fade does not restart the pattern, since transitionActive
        // is already set by now.
        if (frameCh[8] != sv.lineMode
            || (frameCh[0] != lastEffect0 && frameCh[0] < 200 && !sv.transitionActive)) {
            sv.rollPos = 0;
            sv.openCount = 0;
            sv.rollCountdown = sv.rollStep;
            sv.openCountdown = sv.openStep;
            sv.lineMode = frameCh[8];
        }
        // Sizes are in lines: channel value 127 on 10 lines gives 128 * 10 / 256 = 5, and 255
        // covers all of them.
        blockSize = static_cast<uint16_t>((frameCh[10] + 1) * lines / 256);
        gapSize = static_cast<uint16_t>((frameCh[11] + 1) * lines / 256);
        patternPeriod = static_cast<uint8_t>(blockSize + gapSize);

        if (sv.openCountdown <= 1) {
            sv.openCountdown = sv.openStep;
            if (sv.openCount < lines)
                ++sv.openCount;
        } else {
            --sv.openCountdown;
        }

        if (sv.rollCountdown <= 1) {
            sv.rollCountdown = sv.rollStep;
            // A step of 32, from channel values 0 to 3 and 252 to 255, means standing still.
            if (sv.rollStep != 32) {
                // With a period of 4 the position runs 4, 3, 2, 1, 4 one way and 0, 1, 2, 3, 0 the
                // other. It never goes negative, which the remainder in inBlock relies on.
                if (sv.rollReverse == 0) {
                    if (sv.rollPos > 0)
                        --sv.rollPos;
                    if (sv.rollPos <= 0)
                        sv.rollPos = patternPeriod;
                } else {
                    if (sv.rollPos < patternPeriod)
                        ++sv.rollPos;
                    if (sv.rollPos >= patternPeriod)
                        sv.rollPos = 0;
                }
            }
        } else {
            --sv.rollCountdown;
        }
    }
    // Must stay after the transition and restart tests, which compare against the previous frame's
    // effect.
    lastEffect0 = frameCh[0];
}

namespace {

// Uncentred, lines open from one end; centred, from both ends inward or from the middle outward.
// The middle is open from the start: of 8 lines, 3 and 4 show at count 0, then 2 to 5 at count 1.
bool lineOpen(int l)
{
    const SequenceurVar &sv = sequenceurVar;
    const int n = engineConfig.lineCount;
    const int c = sv.openCount;
    if (!sv.centred)
        return sv.openReverse == 0 ? l < c : l >= n - c;
    if (sv.openReverse == 1)
        return l < c || l >= n - c;
    const int lo = (n % 2 == 0) ? n / 2 - 1 - c : std::max(0, n / 2 - c);
    return lo <= l && l <= n / 2 + c;
}

bool inBlock(int pos)
{
    return patternPeriod != 0 && pos % patternPeriod < blockSize;
}

} // namespace

void lineStageLine(int l)
{
    const SequenceurVar &sv = sequenceurVar;
    const int mode = frameCh[8];
    const int lines = engineConfig.lineCount;
    if (mode != 0) {
        // Values 0 and 255 switch the opening off, so every line counts as open.
        if (frameCh[13] >= 1 && frameCh[13] <= 254 && !lineOpen(l))
            workCh[0] = 8;   // a closed line shows its background only

        if (mode >= 9 && mode <= 99 && workCh[0] != 0) {
            const int pos = l + sv.rollPos;
            if (mode == 9) {
                // a window of lines; the clamped bounds go back to the channels
                const int a = std::clamp<int>(frameCh[9], 1, std::max(lines, 1));
                const int b = std::clamp<int>(frameCh[10], 1, std::max(lines, 1));
                dmxIn[9] = frameCh[9] = static_cast<uint8_t>(a);
                dmxIn[10] = frameCh[10] = static_cast<uint8_t>(b);
                const int n = l + 1;
                bool keep = a <= n && n < a + b;
                if (a + b > lines)
                    keep = keep || n >= a || n + lines < a + b;
                if (!keep)
                    workCh[0] = 0;
            } else if (mode <= 19) {
                if (!inBlock(pos))
                    workCh[0] = 0;
            } else if (mode <= 89) {
                const int channel = mode / 10 - 1;   // 20..29 -> 1 (colour) ... 80..89 -> 7
                const int x = workCh[channel];
                const int s9 = frameCh[9];
                int value = x;
                // Digits come in pairs because an odd mode also sets centred, which changes the
                // opening but not the value.
                switch (mode % 10) {
                case 0:
                case 1:
                    value = inBlock(pos) ? s9 : x;
                    break;
                case 2:
                case 3:
                    value = rampValue(pos, x, s9);
                    break;
                case 4:
                case 5:
                    value = waveValue(pos, x, s9);
                    break;
                default:
                    break;
                }
                workCh[channel] = static_cast<uint8_t>(value);
                lineValue[l] = static_cast<uint8_t>(value);
            }
        }
    }

    // while a transition runs the line redraws its previous effect at the fading level
    if (sv.transitionActive) {
        // Done last so that it overrides whatever the closing or the pattern chose for this line.
        workCh[1] = sv.transitionState == 2 ? 255 : static_cast<uint8_t>(sv.transitionLevel);
        workCh[0] = 249;
    }
}

void lineStageFrameEnd()
{
    SequenceurVar &sv = sequenceurVar;
    if (sv.transitionState == 2) {
        sv.transitionState = 0;
        sv.transitionActive = 0;
        sv.transitionLevel = 255;
    }
    // During a fade frameCh already carries the held values, so saving them again keeps the hold
    // until the fade ends.
    std::copy(frameCh + 8, frameCh + 16, sv.heldChannels);
}

void fireFlicker()
{
    const uint8_t fx = workCh[0];
    if (fx < 172 || fx > 174)
        return;
    // A random walk of -4 to +5 per call, kept within 150 to 256, where 256 leaves the channels
    // unchanged.
    fireLevel = static_cast<uint16_t>(
        std::clamp<int>(fireLevel + 5 - static_cast<int>(engineRandom() % 10), 150, 256));
    if (fx == 172 || fx == 174)
        workCh[7] = static_cast<uint8_t>(workCh[7] * fireLevel / 256);
    // Scales the distance to 100: a value of 60 becomes 77 at level 150 and stays 60 at 256.
    if ((fx == 173 || fx == 174) && workCh[2] < 100)
        workCh[2] = static_cast<uint8_t>(100 - (100 - workCh[2]) * fireLevel / 256);
    if (fx == 174)
        workCh[0] = 173;
}

void resetFireFlicker() { fireLevel = 255; }
