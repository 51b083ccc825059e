// The two setup helpers an installer uses on site: the colour-programming preview (247 without validation) and
// the LED count test (254).
#include "engine_internal.h"

#include <algorithm>

namespace {

constexpr int kStoreAt = 80;       // counter value at which the previewed colour is stored
constexpr int kDarkUntil = 94;     // the line stays dark from the store up to here: the store is confirmed
constexpr int kCounterEnd = 100;

} // namespace

// 247: shows the RGB colour of channels 4, 5 and 6; holding channel 8 at 127 stores it as colour 253 or 254
// (channel 2) after 80 frames. Channel 8 at 0 starts the count again.
void fxColourPreview(LineState &line, bool restart)
{
    const int count = line.count;
    if (restart)
        line.fxA = 0;
    bool store = false;
    if (workCh[7] == 0) {
        line.fxA = 1;
    } else if (workCh[7] == 127 && line.fxA < kCounterEnd) {
        ++line.fxA;
        store = line.fxA == kStoreAt && line.index == 0;
    }

    // pro brightness reaches 256: keep the components bytes
    const Colour scaled = scaleColour(makeColour(rawSpeed, workCh[4], workCh[5]), brightness);
    const Colour shown = makeColour(std::min<int>(scaled.r, 255), std::min<int>(scaled.g, 255),
                                    std::min<int>(scaled.b, 255));
    if (store) {
        uint8_t *target = workCh[1] == 253 ? engineConfig.col253 : workCh[1] == 254 ? engineConfig.col254 : nullptr;
        if (target) {
            target[0] = static_cast<uint8_t>(shown.r);
            target[1] = static_cast<uint8_t>(shown.g);
            target[2] = static_cast<uint8_t>(shown.b);
        }
    }
    if (line.fxA >= kStoreAt && line.fxA <= kDarkUntil)
        return;   // dark
    // Written as is, over no background: the line shows exactly the colour that would be stored.
    for (int i = 0; i < count; ++i)
        writePixel(pixelAt(i), shown);
}

// 254: only the line numbered by channel 8 (from 0) lights n - 1 LEDs in the colour and marks LED n in grey,
// n = channel 4 + 256 x channel 5, so the installer can count the LEDs of one output.
void fxLedCountTest(LineState &line, bool /*restart*/)
{
    const int n = rawSpeed + 256 * workCh[4];
    if (line.index != workCh[7] || n == 0)
        return;
    const int count = line.count;
    cursor = lineStart;
    blendRun(fgColour, std::min(n - 1, count));
    if (n <= count)
        writePixel(pixelAt(n - 1), makeColour(100, 100, 100));
}
