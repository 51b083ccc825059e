// Free-form LED layouts (the "formes" array of the settings file, or an object holding it): the geometry of
// each shape, then the engine laid out on it and a few frames drawn, as the simulation window does.
#include "engine.h"
#include "fuzzcommon.h"
#include "layoutgeometry.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace {

// A few effects that walk every line in different ways, pixel grouping (244, validated) among them.
const uint8_t kFrames[][16] = {
    {1, 255, 0, 40, 64},
    {10, 42, 0, 40, 32, 32, 168, 60},
    {244, 3, 0, 0, 0, 0, 0, 255},
    {31, 253, 0, 60, 40, 120, 168, 40},
    {150, 126, 0, 60, 40},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(fuzzBytes(data, size));
    layout::Input input;
    input.shapes = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("formes")).toArray();
    input.pointSize = 4;
    layout::Geometry geometry;
    for (int i = 0; i < std::min<int>(input.shapes.size(), 3); ++i) {
        input.disposition = layout::kFirstShape + i;
        layout::computeGeometry(input, geometry);
        FUZZ_CHECK(geometry.freeForm);
        FUZZ_CHECK(int(geometry.ledPositions.size()) == geometry.totalLeds);
        FUZZ_CHECK(geometry.totalLeds <= layout::kMaxLeds);
        FUZZ_CHECK(geometry.lineCount >= 0 && geometry.lineCount <= layout::kMaxLines);
        int sum = 0;
        for (int l = 0; l < geometry.lineCount; ++l)
            sum += geometry.ledsPerLine[size_t(l)];
        FUZZ_CHECK(sum == geometry.totalLeds);

        layout::applyToEngine(input, geometry);
        FUZZ_CHECK(engineConfig.totalLeds == geometry.totalLeds);
        engineMode = kModeMaster;
        uint32_t clock = 100;
        for (const uint8_t *channels : kFrames) {
            std::memcpy(dmxIn, channels, sizeof dmxIn);
            engineClock = clock += 3;
            sequenceurFrame();
            expandPixelGroups();
        }
    }
    return 0;
}
