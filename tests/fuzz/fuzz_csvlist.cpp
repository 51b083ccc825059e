// CSV list files ("send-csv", "Envoi CSV"): fields 0..255 separated by ";", one line per list line.
#include "cardimages.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const cardimages::BuildResult image = cardimages::buildCsvListImage(fuzzBytes(data, size));
    if (image.ok()) {
        // The header announces the fields per line; the image is exactly that many bytes per line after it.
        FUZZ_CHECK(image.data.size() >= 4);
        const quint32 fields = quint32(quint8(image.data[0])) | quint32(quint8(image.data[1])) << 8
                               | quint32(quint8(image.data[2])) << 16 | quint32(quint8(image.data[3])) << 24;
        FUZZ_CHECK(fields == quint32(image.fields));
        FUZZ_CHECK(image.data.size() == 4 + image.lines * image.fields);
        FUZZ_CHECK(image.data.size() - 4 <= cardimages::kMaxCsvBytes);
    } else {
        FUZZ_CHECK(image.data.isEmpty());
        // A message quotes a field by its start only, however long the field.
        FUZZ_CHECK(image.error.size() <= 120);
    }
    // Durations come from the same kind of hand-written text.
    int minutes = 0, seconds = 0;
    cardimages::parseDuration(QString::fromUtf8(fuzzBytes(data, std::min<size_t>(size, 64))), &minutes, &seconds);
    return 0;
}
