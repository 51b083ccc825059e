#pragma once

#include <QtGlobal>

#include <functional>

// Every fixed protocol wait of the device layer (150 ms per RDM request, 1200 ms after a transfer init,
// 200 ms per page, serial probes...) goes through glintrowSleepMs, so tests can replace the real blocking
// sleep and never sleep through those waits.
using GlintrowSleepFunction = std::function<void(int ms)>;

void glintrowSleepMs(int ms);

// Milliseconds on a monotonic clock started when the function is made: the default clock of the units that take
// an injectable one (tests step their own).
std::function<qint64()> monotonicClock();

// Replaces the sleep function; an empty function restores the real blocking sleep. Returns the previous one.
GlintrowSleepFunction setGlintrowSleepFunction(GlintrowSleepFunction fn);

// Test helper: installs a function for its own lifetime, then restores the previous one.
class ScopedGlintrowSleep
{
public:
    explicit ScopedGlintrowSleep(GlintrowSleepFunction fn) : m_previous(setGlintrowSleepFunction(std::move(fn))) {}
    ~ScopedGlintrowSleep() { setGlintrowSleepFunction(std::move(m_previous)); }
    ScopedGlintrowSleep(const ScopedGlintrowSleep &) = delete;
    ScopedGlintrowSleep &operator=(const ScopedGlintrowSleep &) = delete;

private:
    GlintrowSleepFunction m_previous;
};
