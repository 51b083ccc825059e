// glintrow-cardsim's card file: {"cards": [...]} with UIDs, versions, records and JSON configurations.
#include "cardrecord.h"
#include "cardsimbus.h"
#include "fuzzcommon.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The UID parser the card file and glintrow-card share, on the raw bytes too.
    const QString text = QString::fromUtf8(fuzzBytes(data, std::min<size_t>(size, 64)));
    quint64 uid = 0;
    QString why;
    if (parseUidText(text, &uid, &why)) {
        FUZZ_CHECK(uid <= 0xFFFFFFFFFFFFULL);
        quint64 again = 0;
        FUZZ_CHECK(parseUidText(uidText(uid), &again) && again == uid);
    } else {
        FUZZ_CHECK(!why.isEmpty());
    }
    if (parseCardUid(text, &uid))
        FUZZ_CHECK(uid != 0 && (uid & 0xFFFFFFFFULL) != 0xFFFFFFFFULL);

    CardSimBus bus;
    QString error;
    if (!bus.loadCards(fuzzBytes(data, size), &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    for (const SimCard &card : bus.cards()) {
        FUZZ_CHECK(card.uid <= 0xFFFFFFFFFFFFULL && card.uid != 0);
        FUZZ_CHECK(card.record.isEmpty() || card.record.size() == 92);
        FUZZ_CHECK(card.readPageSize >= 1 && card.readPageSize <= 174);
    }
    return 0;
}
