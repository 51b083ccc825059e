// The virtual DMX line's framing as the port receives it: the stream is cut into reads of varying sizes (the
// first byte chooses them) and handed to the port's receive step, which must keep its buffer bounded.
#include "fuzzcommon.h"
#include "virtuallineport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int chunk = 1 + data[0];
    const QByteArray stream = fuzzBytes(data + 1, size - 1);
    constexpr int kCapacity = 4096;
    QByteArray incoming;
    QByteArray rx;
    const quint64 writes = 3;
    quint64 idles = 0;
    for (int at = 0; at < stream.size(); at += chunk) {
        incoming.append(stream.mid(at, chunk));
        QString busy;
        virtualline::receiveMessages(incoming, rx, kCapacity, writes, idles, &busy);
        FUZZ_CHECK(rx.size() <= kCapacity);
        FUZZ_CHECK(busy.size() <= virtualline::kMaxBusyReason);
        FUZZ_CHECK(idles <= writes);
        // What stays behind is an incomplete message: less than its header, or less than its announced payload.
        if (incoming.size() >= 3) {
            const int length = quint8(incoming[1]) | (quint8(incoming[2]) << 8);
            FUZZ_CHECK(incoming.size() < 3 + length);
        }
        if (rx.size() > kCapacity / 2)
            rx.clear(); // a read took them
    }
    // Framing is its own inverse: what a port encodes, the line takes back unchanged.
    unsigned char type = 0;
    QByteArray payload;
    QByteArray framed = virtualline::encodeMessage(virtualline::Data, stream.left(virtualline::kMaxPayload));
    FUZZ_CHECK(virtualline::takeMessage(framed, &type, &payload));
    FUZZ_CHECK(type == virtualline::Data && payload == stream.left(virtualline::kMaxPayload) && framed.isEmpty());
    return 0;
}
