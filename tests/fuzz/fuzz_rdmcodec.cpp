// RDM replies and discovery answers as they come off the line: reply checking, message parsing and the
// discovery (DUB) decoder. The input is copied to a buffer of its exact size so that any read past what arrived
// is caught.
#include "fuzzcommon.h"
#include "rdmcodec.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(rdm::kBufferSize))
        return 0;
    const std::vector<uint8_t> reply(data, data + size);
    const int received = int(size);

    const int code = rdm::checkReply(reply.data(), received);
    FUZZ_CHECK(code == rdm::ReplyNone || code == rdm::ReplyNotAck || code == rdm::ReplyAck);
    if (code != rdm::ReplyNone)
        FUZZ_CHECK(rdm::kHeaderSize + rdm::replyPdl(reply.data()) + 2 <= received);

    rdm::Message message;
    if (rdm::parseMessage(reply.data(), received, &message)) {
        // What parses builds back to the same bytes, and those parse to the same message.
        const QByteArray built = rdm::buildMessage(message);
        FUZZ_CHECK(built == fuzzBytes(data, size_t(built.size())));
        rdm::Message again;
        FUZZ_CHECK(rdm::parseMessage(reinterpret_cast<const uint8_t *>(built.constData()), int(built.size()), &again));
        FUZZ_CHECK(again.data == message.data && again.pid == message.pid && again.source == message.source);
    }

    const rdm::DubDecode dub = rdm::decodeDiscoveryResponse(reply.data(), received);
    if (dub.result == rdm::ReplyAck) {
        // The UID a card announced is the UID that card would encode.
        const QByteArray encoded = rdm::encodeDiscoveryResponse(dub.uid);
        const rdm::DubDecode again = rdm::decodeDiscoveryResponse(
            reinterpret_cast<const uint8_t *>(encoded.constData()), int(encoded.size()));
        FUZZ_CHECK(again.result == rdm::ReplyAck && again.uid == dub.uid);
    }
    return 0;
}
