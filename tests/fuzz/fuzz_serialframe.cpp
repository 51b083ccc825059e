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
    QByteArray rebuilt;
    int payloadBytes = 0;
    for (int at = 0; at < stream.size(); at += chunk) {
        const QList<serialframe::Frame> frames = assembler.feed(stream.mid(at, chunk));
        for (const serialframe::Frame &frame : frames) {
            FUZZ_CHECK(frame.command >= 0 && frame.command <= 255);
            FUZZ_CHECK(frame.payload.size() <= serialframe::kMaxPayload);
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
