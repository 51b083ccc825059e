// sACN datagrams as they arrive on port 5568: data and universe discovery packets, then the merger they feed.
#include "dmxmerger.h"
#include "fuzzcommon.h"
#include "sacn.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = fuzzBytes(data, size);
    static DmxMerger merger;
    static qint64 now = 0;
    now += 7;

    sacn::DataPacket packet;
    if (sacn::parseData(datagram, &packet) == sacn::ParseError::None) {
        FUZZ_CHECK(sacn::validUniverse(packet.universe));
        FUZZ_CHECK(packet.priority >= 0 && packet.priority <= sacn::kMaxPriority);
        FUZZ_CHECK(packet.levels.size() <= sacn::kSlots);
        FUZZ_CHECK(datagram.size() == sacn::kDataHeaderSize + packet.levels.size());
        // What the program would send with the same fields reads back the same. (A synchronization address
        // past 63999 is read but never used, and never sent.)
        if (!sacn::validUniverse(packet.syncAddress))
            packet.syncAddress = 0;
        sacn::DataPacket again;
        FUZZ_CHECK(sacn::parseData(sacn::buildData(packet), &again) == sacn::ParseError::None);
        FUZZ_CHECK(again.universe == packet.universe && again.priority == packet.priority
                   && again.sequence == packet.sequence && again.options == packet.options && again.cid == packet.cid);
        FUZZ_CHECK(again.levels.left(packet.levels.size()) == packet.levels);
        FUZZ_CHECK(packet.sourceName.startsWith(again.sourceName.left(again.sourceName.size() - 1)));

        // Many sources, sequences and timeouts: the merger stays bounded.
        DmxMerger::Packet in;
        in.id = QByteArray(reinterpret_cast<const char *>(packet.cid.data()), sacn::kCidSize);
        in.name = packet.sourceName;
        in.priority = packet.priority;
        in.sequence = packet.sequence;
        in.preview = packet.preview();
        in.terminated = packet.terminated();
        in.levels = packet.levels;
        merger.offer(in, now);
        merger.update(now);
        FUZZ_CHECK(merger.sources().size() <= DmxMerger::kMaxSources);
        (void)merger.look();
        (void)merger.output();
        if (now % 1000 == 0)
            merger.release();
    }

    sacn::DiscoveryPacket discovery;
    if (sacn::parseDiscovery(datagram, &discovery) == sacn::ParseError::None) {
        FUZZ_CHECK(discovery.universes.size() <= sacn::kUniversesPerDiscoveryPage);
        FUZZ_CHECK(discovery.page <= discovery.lastPage);
    }
    (void)sacn::rootVector(datagram);
    return 0;
}
