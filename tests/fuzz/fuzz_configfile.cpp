// A card configuration file as glintrow-card, the card history and a backup hold it (the card's JSON text, or
// {"cardRecord": {...}} with recordHex): parsed, turned into what a card of either form would receive, summarised
// and compared.
#include "cardform.h"
#include "cardrecord.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = fuzzBytes(data, size);
    cardform::ConfigFile file;
    QString error;
    if (cardform::parseFile(content, &file, &error)) {
        CardRecord current;
        for (cardform::Form form : {cardform::Form::Binary, cardform::Form::Json}) {
            QByteArray payload;
            QString why;
            if (cardform::payloadForCard(file, form, &current, 0x7A7000000001ULL, &payload, &why)) {
                if (form == cardform::Form::Binary)
                    FUZZ_CHECK(payload.size() == CardRecord::kSize);
                else
                    FUZZ_CHECK(payload == file.jsonText);
            } else {
                FUZZ_CHECK(!why.isEmpty() && payload.isEmpty());
            }
        }
        if (file.form == cardform::Form::Binary) {
            // The file a record makes reads back as that record.
            cardform::ConfigFile again;
            FUZZ_CHECK(cardform::parseFile(cardform::fileFromRecord(file.record), &again, nullptr));
            FUZZ_CHECK(again.record.build() == file.record.build());
        }
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    cardform::summarize(content);
    FUZZ_CHECK(cardform::differences(content, content).isEmpty());
    return 0;
}
