// Datagrams on the network reply port: a card's scan reply carries its 92-byte record.
#include "fuzzcommon.h"
#include "networktransport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = fuzzBytes(data, size);
    static const QHostAddress sender(QStringLiteral("::ffff:192.168.1.40"));
    NetworkScanReply reply;
    if (!parseScanReply(datagram, sender, &reply))
        return 0;
    FUZZ_CHECK(datagram.size() >= netdatagram::kConfigurationSize);
    FUZZ_CHECK(reply.sender == QLatin1String("192.168.1.40"));
    FUZZ_CHECK(reply.record.model == NetworkTransport::kNetworkCardModel);
    // What the card table shows of it, and the record written back to the card.
    for (int i = 0; i < CardRecord::kLines; ++i) {
        int leds = 0, offset = 0;
        parseLineCellText(lineCellText(reply.record.lineSizes[size_t(i)], reply.record.lineOffsets[size_t(i)]), &leds,
                          &offset);
        FUZZ_CHECK(leds == reply.record.lineSizes[size_t(i)] && offset == reply.record.lineOffsets[size_t(i)]);
    }
    const QByteArray bytes = reply.record.build();
    CardRecord again;
    FUZZ_CHECK(CardRecord::parse(bytes, &again) && again.build() == bytes);
    FUZZ_CHECK(again.nameText() == reply.record.nameText());
    return 0;
}
