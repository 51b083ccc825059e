// glintrow-cardsim's card file: {"cards": [...]} with UIDs, versions, records and JSON configurations.
#include "cardsimbus.h"
#include "fuzzcommon.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CardSimBus bus;
    QString error;
    if (!bus.loadCards(fuzzBytes(data, size), &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    for (const SimCard &card : bus.cards()) {
        FUZZ_CHECK(card.uid <= 0xFFFFFFFFFFFFULL);
        FUZZ_CHECK(card.record.isEmpty() || card.record.size() == 92);
        FUZZ_CHECK(card.readPageSize >= 1 && card.readPageSize <= 174);
    }
    return 0;
}
