// A card's configuration as it comes back from the card or from a JSON file: the stored image (8-byte header,
// then the JSON text), the record text, the LED total the dialog shows, and the 92-byte record of the two oldest
// models seen through the editors' JSON keys.
#include "cardrecord.h"
#include "configrecord.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

static void useRecord(const QJsonObject &json)
{
    configrecord::ledTotal(json.value(QStringLiteral("lineSizes")).toArray());
    CardRecord record;
    configrecord::jsonToRecord(json, &record);
    // Unless master (byte 52 then holds the lines it drives), the used-line count comes from the eight sizes.
    FUZZ_CHECK(record.mode == 1 || record.lines <= CardRecord::kLines);
    FUZZ_CHECK(record.name.size() <= CardRecord::kMaxNameBytes);
    const QByteArray bytes = record.build();
    FUZZ_CHECK(bytes.size() == CardRecord::kSize);
    // The keys of a record applied to that record change nothing.
    CardRecord again = record;
    configrecord::jsonToRecord(configrecord::recordToJson(record), &again);
    FUZZ_CHECK(again.build() == bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray area = fuzzBytes(data, size);
    const configrecord::ImageHeader header = configrecord::imageHeader(area);
    const QByteArray text = configrecord::imageText(area);
    FUZZ_CHECK(text.size() <= header.length && !text.contains('\0'));
    FUZZ_CHECK(configrecord::textLength(text) == text.size());

    QJsonObject json;
    if (configrecord::parseRecordText(text, &json))
        useRecord(json);
    // A configuration file holds the record text alone.
    bool notObject = false;
    if (configrecord::parseRecordText(area, &json, &notObject))
        useRecord(json);

    // The binary record itself, as GET 0x8005 returns it.
    CardRecord record;
    if (CardRecord::parse(area, &record)) {
        const QJsonObject keys = configrecord::recordToJson(record);
        CardRecord rebuilt = record;
        configrecord::jsonToRecord(keys, &rebuilt);
        FUZZ_CHECK(rebuilt.address == record.address && rebuilt.lineSizes == record.lineSizes);
    }
    return 0;
}
