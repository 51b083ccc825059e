// Art-Net datagrams as they arrive on port 6454: ArtDmx, ArtPoll and ArtPollReply, and the merger ArtDmx feeds.
#include "artnet.h"
#include "dmxmerger.h"
#include "fuzzcommon.h"

// Offers the same bytes to the three parsers in turn. Rejected input only has to return without a
// crash; accepted input must satisfy range checks and survive being built into a datagram and
// parsed again. Accepted levels also go into a merger that lives across inputs.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = fuzzBytes(data, size);
    // Static, so sources from earlier inputs remain and the limit on their number can be reached.
    // A failure may therefore depend on the inputs before it.
    static DmxMerger merger(DmxMerger::SequenceRule::ArtNet);
    static qint64 now = 0;
    // Advances for rejected datagrams as well, so sources age between accepted ones.
    now += 11;

    artnet::Dmx dmx;
    if (artnet::parseDmx(datagram, &dmx) == artnet::ParseError::None) {
        FUZZ_CHECK(artnet::opCode(datagram) == artnet::kOpDmx);
        FUZZ_CHECK(artnet::validPortAddress(dmx.portAddress));
        FUZZ_CHECK(dmx.levels.size() >= 2 && dmx.levels.size() <= artnet::kSlots && dmx.levels.size() % 2 == 0);
        artnet::Dmx again;
        FUZZ_CHECK(artnet::parseDmx(artnet::buildDmx(dmx), &again) == artnet::ParseError::None);
        FUZZ_CHECK(again.portAddress == dmx.portAddress && again.levels == dmx.levels
                   && again.sequence == dmx.sequence);
        DmxMerger::Packet in;
        in.id = QByteArray::number(dmx.physical); // a few distinct senders
        in.sequence = dmx.sequence;
        in.levels = dmx.levels;
        // Offer comes before update, so the count is checked with the new packet taken in.
        merger.offer(in, now);
        merger.update(now);
        FUZZ_CHECK(merger.sources().size() <= DmxMerger::kMaxSources);
        (void)merger.look();
    }

    artnet::Poll poll;
    if (artnet::parsePoll(datagram, &poll) == artnet::ParseError::None)
        FUZZ_CHECK(artnet::validPortAddress(poll.targetTop) && artnet::validPortAddress(poll.targetBottom));

    artnet::PollReply reply;
    if (artnet::parsePollReply(datagram, &reply) == artnet::ParseError::None) {
        FUZZ_CHECK(reply.numPorts >= 0 && reply.numPorts <= 4);
        for (int address : reply.outputPortAddresses())
            FUZZ_CHECK(artnet::validPortAddress(address));
        artnet::PollReply again;
        FUZZ_CHECK(artnet::parsePollReply(artnet::buildPollReply(reply), &again) == artnet::ParseError::None);
        FUZZ_CHECK(again.outputPortAddresses() == reply.outputPortAddresses());
        // The name field has 18 bytes including the final zero, which leaves 17 characters after a
        // rebuild.
        FUZZ_CHECK(again.shortName == reply.shortName.left(17));
    }
    return 0;
}
