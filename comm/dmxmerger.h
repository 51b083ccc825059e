#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>

// The sources of one received universe merged into one look, with time passed in (milliseconds of any monotonic
// clock), so the rules are testable without sockets or waiting:
// - the highest priority among the live sources wins; among equal priorities each slot takes the highest value
//   (HTP). Art-Net sources all have the same priority, so they are merged HTP;
// - a packet not newer than the last one of its source by the sequence rule (duplicate or late) is dropped;
// - a source is dropped on Stream_Terminated or after 2.5 s without a packet;
// - preview packets count for the look shown on screen but never for the output to the cards;
// - with no source left the last look is held until release(), or released at once when set so;
// - at most 64 sources are followed: packets of further ones are ignored until one goes.
class DmxMerger
{
public:
    static constexpr int kSlots = 512;
    static constexpr int kMaxSources = 64;
    static constexpr int kSourceTimeoutMs = 2500;

    enum class SequenceRule { Sacn, ArtNet };

    struct Packet
    {
        QByteArray id;           // what tells sources apart: the sACN CID, the Art-Net sender's address and port
        QString name;
        int priority = 100;
        quint8 sequence = 0;
        bool preview = false;
        bool terminated = false;
        QByteArray levels;        // up to 512 values; slots past the end are not sourced by this packet
    };

    enum class Offer { Taken, Late, Dropped, Full };

    struct SourceInfo
    {
        QByteArray id;
        QString name;
        int priority = 0;
        bool preview = false;
        double packetsPerSecond = 0;
        quint64 packets = 0;
        quint64 latePackets = 0;
    };

    using Look = std::array<quint8, kSlots>;

    explicit DmxMerger(SequenceRule rule = SequenceRule::Sacn);

    Offer offer(const Packet &packet, qint64 nowMs);
    // Drops the silent sources and refreshes the rates; the window calls it on every output tick.
    void update(qint64 nowMs);

    bool receiving() const { return !m_sources.isEmpty(); }
    bool holding() const { return m_holding; }
    bool active() const { return receiving() || m_holding; }
    // Ends the hold (the operator takes the panel back). False while a source still sends.
    bool release();
    void setReleaseAtOnce(bool atOnce);
    bool releaseAtOnce() const { return m_releaseAtOnce; }

    // Every source, preview ones too: what the simulation shows.
    const Look &look() const;
    // Only the sources that are not previews; valid() false when no such source has sent since the input took
    // over (the cards then keep what the program had).
    const Look &output() const;
    bool outputValid() const
    {
        merge();
        return m_outputValid;
    }

    QVector<SourceInfo> sources() const;
    // The source that wins the look (highest priority, then the first one heard), empty without sources.
    QString leadingSourceName() const;
    quint64 ignoredPackets() const { return m_ignored; }

    // Forgets everything: sources, hold and looks.
    void clear();

private:
    struct Source
    {
        SourceInfo info;
        QByteArray levels;
        quint8 lastSequence = 0;
        qint64 lastSeenMs = 0;
        qint64 rateStartMs = 0;
        quint64 rateCount = 0;
    };

    bool sequenceNewer(quint8 last, quint8 received) const;
    void remove(int index);
    void afterRemoval();
    void merge() const;

    SequenceRule m_rule;
    QVector<Source> m_sources;
    bool m_holding = false;
    bool m_releaseAtOnce = false;
    mutable bool m_dirty = false;
    mutable Look m_look{};
    mutable Look m_output{};
    mutable bool m_outputValid = false;
    quint64 m_ignored = 0;
};
