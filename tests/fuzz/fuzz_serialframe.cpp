// The serial card's answers as the link reassembles them: the byte stream arrives in reads of varying sizes
// (the first byte chooses them); frames must come out whole, the buffer must stay bounded.
#include "fuzzcommon.h"
#include "usbcomm.h"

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
    serialframe::Assembler assembler;
    assembler.setDebugLines(data[0] & 1);
    // Bit 1: the tool's side, which takes only what the card can send and drops a frame that stops coming.
    const bool toolSide = data[0] & 2;
    if (toolSide)
        assembler.setMaxPayload(serialframe::kMaxCardPayload);
    const int maxPayload = toolSide ? serialframe::kMaxCardPayload : serialframe::kMaxPayload;
    qint64 now = 0;
    QByteArray rebuilt;
    int payloadBytes = 0;
    for (int at = 0; at < stream.size(); at += chunk) {
        const QByteArray piece = stream.mid(at, chunk);
        QList<serialframe::Frame> frames;
        if (toolSide) {
            // The first byte of each read also says how long the line was silent before it (0..255 * 4 ms).
            now += 4 * qint64(quint8(piece.at(0)));
            frames = assembler.feed(piece, now);
            if (assembler.expire(now + serialframe::kPartialFrameTimeoutMs))
                FUZZ_CHECK(!assembler.collecting() && assembler.pendingBytes() == 0);
        } else {
            frames = assembler.feed(piece);
        }
        for (const serialframe::Frame &frame : frames) {
            FUZZ_CHECK(frame.command >= 0 && frame.command <= 255);
            FUZZ_CHECK(frame.payload.size() <= maxPayload);
            payloadBytes += int(frame.payload.size());
            rebuilt += serialframe::build(frame.command, frame.payload);
        }
        FUZZ_CHECK(assembler.pendingBytes() <= serialframe::kMaxFrameSize + chunk);
    }
    // Nothing is invented: every byte of a frame came from the stream.
    FUZZ_CHECK(payloadBytes + assembler.skippedBytes() <= stream.size());
    // Frames the link builds come back out of the assembler unchanged.
    serialframe::Assembler again;
    const QList<serialframe::Frame> frames = again.feed(rebuilt);
    FUZZ_CHECK(again.pendingBytes() == 0);
    QByteArray twice;
    for (const serialframe::Frame &frame : frames)
        twice += serialframe::build(frame.command, frame.payload);
    FUZZ_CHECK(twice == rebuilt);
    return 0;
}
