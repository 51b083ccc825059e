/*
 * Keeps one record per live sender and combines the records, on demand, into two 512-slot looks:
 * one with the previews, one without. offer() stores a packet and marks the looks dirty; look(),
 * output() and outputValid() call merge(), which does its work only when something changed.
 * update() has to run regularly on the same clock as offer(), because silent sources go only
 * there. Each removal merges first, so the last look outlives the source that made it.
 */
#include "dmxmerger.h"

#include "artnet.h"
#include "sacn.h"

#include <algorithm>

DmxMerger::DmxMerger(SequenceRule rule) : m_rule(rule) {}

bool DmxMerger::sequenceNewer(quint8 last, quint8 received) const
{
    return m_rule == SequenceRule::Sacn ? sacn::sequenceIsNewer(last, received)
                                        : artnet::sequenceIsNewer(last, received);
}

DmxMerger::Offer DmxMerger::offer(const Packet &packet, qint64 nowMs)
{
    int index = -1;
    for (int k = 0; k < m_sources.size(); ++k) {
        if (m_sources.at(k).info.id == packet.id) {
            index = k;
            break;
        }
    }
    if (index >= 0) {
        Source &source = m_sources[index];
        // A late packet leaves lastSeenMs alone, so a source that sends nothing but late ones
        // still times out; its next packet then enters as a new source, whatever its sequence.
        if (!sequenceNewer(source.lastSequence, packet.sequence)) {
            ++source.info.latePackets;
            ++m_ignored;
            return Offer::Late;
        }
        // `source` refers into m_sources and no longer names this source once remove() has run, so
        // nothing may use it after that call.
        if (packet.terminated) {
            remove(index);
            afterRemoval();
            return Offer::Dropped;
        }
    } else {
        // A terminating packet of a source not followed carries nothing to take.
        if (packet.terminated)
            return Offer::Dropped;
        if (m_sources.size() >= kMaxSources) {
            ++m_ignored;
            return Offer::Full;
        }
        Source source;
        source.info.id = packet.id;
        source.rateStartMs = nowMs;
        m_sources.append(source);
        index = m_sources.size() - 1;
        // During a hold m_outputValid stays as it was: if the source that ends the hold is a
        // preview, output() still gives the held levels.
        if (!m_holding) {
            // A fresh take-over: nothing of an earlier one may show through.
            m_outputValid = false;
        }
        m_holding = false;
    }
    Source &source = m_sources[index];
    source.info.name = packet.name;
    source.info.priority = packet.priority;
    source.info.preview = packet.preview;
    ++source.info.packets;
    ++source.rateCount;
    source.levels = packet.levels.left(kSlots);
    source.lastSequence = packet.sequence;
    source.lastSeenMs = nowMs;
    m_dirty = true;
    return Offer::Taken;
}

void DmxMerger::update(qint64 nowMs)
{
    bool removed = false;
    // Runs backwards so that a removal shifts only entries already visited.
    for (int k = m_sources.size() - 1; k >= 0; --k) {
        Source &source = m_sources[k];
        if (nowMs - source.lastSeenMs > kSourceTimeoutMs) {
            remove(k);
            removed = true;
            continue;
        }
        const qint64 span = nowMs - source.rateStartMs;
        if (span >= 1000) {
            // The span is measured, not assumed to be one second: 44 packets over 1100 ms give
            // 40.0.
            source.info.packetsPerSecond = double(source.rateCount) * 1000.0 / double(span);
            source.rateCount = 0;
            source.rateStartMs = nowMs;
        }
    }
    if (removed)
        afterRemoval();
}

void DmxMerger::remove(int index)
{
    // The look of the moment is what holds when the last source goes.
    merge();
    m_sources.remove(index);
    m_dirty = true;
}

void DmxMerger::afterRemoval()
{
    if (!m_sources.isEmpty())
        return;
    m_dirty = false; // the held look is the one merged just before the source went
    m_holding = !m_releaseAtOnce;
    if (!m_holding)
        m_outputValid = false;
}

bool DmxMerger::release()
{
    if (receiving())
        return false;
    m_holding = false;
    m_outputValid = false;
    return true;
}

void DmxMerger::setReleaseAtOnce(bool atOnce)
{
    m_releaseAtOnce = atOnce;
    if (atOnce && m_holding)
        release();
}

void DmxMerger::clear()
{
    m_sources.clear();
    m_holding = false;
    m_dirty = false;
    m_outputValid = false;
    m_look.fill(0);
    m_output.fill(0);
}

void DmxMerger::merge() const
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // Two passes: the look with every source, the output without the previews.
    for (int pass = 0; pass < 2; ++pass) {
        const bool withPreview = pass == 0;
        int top = -1;
        for (const Source &source : m_sources) {
            if (withPreview || !source.info.preview)
                top = std::max(top, source.info.priority);
        }
        if (top < 0)
            continue; // the output keeps its last look when only previews send
        Look &look = withPreview ? m_look : m_output;
        look.fill(0);
        for (const Source &source : m_sources) {
            // With priorities 100, 100 and 90 sending 50, 80 and 255 on one slot, top is 100 and
            // the slot gets 80; the 255 is never compared.
            if (source.info.priority != top || (!withPreview && source.info.preview))
                continue;
            // offer() cut the levels to kSlots, which keeps `slot` inside the look. Slots past the
            // end of a short packet stay at what other sources give, or 0.
            const int count = int(source.levels.size());
            const auto *values = reinterpret_cast<const quint8 *>(source.levels.constData());
            for (int slot = 0; slot < count; ++slot)
                look[slot] = std::max(look[slot], values[slot]);
        }
        if (!withPreview)
            m_outputValid = true;
    }
}

const DmxMerger::Look &DmxMerger::look() const
{
    merge();
    return m_look;
}

const DmxMerger::Look &DmxMerger::output() const
{
    merge();
    return m_output;
}

QVector<DmxMerger::SourceInfo> DmxMerger::sources() const
{
    QVector<SourceInfo> list;
    list.reserve(m_sources.size());
    for (const Source &source : m_sources)
        list.append(source.info);
    return list;
}

QString DmxMerger::leadingSourceName() const
{
    const Source *best = nullptr;
    for (const Source &source : m_sources) {
        if (!best || source.info.priority > best->info.priority)
            best = &source;
    }
    return best ? best->info.name : QString();
}
