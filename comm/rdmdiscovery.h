#pragma once

#include <QList>
#include <QtGlobal>

class qtRdm;

// The E1.20 binary search for cards, one search step at a time (the card table runs one step per output tick
// while its page shows). Each step asks the lower half of the current range, then the upper half; a collision
// narrows the range to the half that answered, a clean answer gives one card, which is muted so that the next
// steps search the whole range again for the remaining ones.
class RdmDiscovery
{
public:
    static constexpr quint64 kFullLower = 0;
    static constexpr quint64 kFullUpper = 0xFFFFFFFFFFFEULL;
    static constexpr quint64 kFullMiddle = 0x7FFFFFFFFFFFULL;

    enum StepResult {
        Idle,      // no search running
        Narrowed,  // a half collided; the range shrank
        Found,     // one card answered cleanly; it is muted now
        Finished,  // both halves silent: every card was found
        GaveUp,    // persistent collisions until the range had width 1
    };

    explicit RdmDiscovery(qtRdm &rdm) : m_rdm(rdm) {}

    // Unmutes every card and resets the range (both unmutes of the scan start).
    void start();
    // Resets the range to the whole UID space without unmuting (after a card was found and muted).
    void resetRange();
    StepResult step(quint64 *found = nullptr);
    bool running() const { return m_running; }

    // Runs steps until the search ends or `maxSteps` steps were made; returns the cards found, in order.
    QList<quint64> run(int maxSteps = 10000);

    quint64 lower() const { return m_lower; }
    quint64 upper() const { return m_upper; }
    quint64 middle() const { return m_middle; }

private:
    qtRdm &m_rdm;
    bool m_running = false;
    quint64 m_lower = kFullLower;
    quint64 m_upper = kFullUpper;
    quint64 m_middle = kFullMiddle;
};
