/*
 * Routes millisecond waits through one process-wide replaceable function, falling back to blocking
 * the calling thread, and hands out elapsed-time clocks.
 */
#include "waits.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <thread>

namespace {
GlintrowSleepFunction &currentSleep()
{
    static GlintrowSleepFunction fn;
    return fn;
}
} // namespace

void glintrowSleepMs(int ms)
{
    if (ms <= 0)
        return;
    const GlintrowSleepFunction &fn = currentSleep();
    if (fn)
        fn(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

GlintrowSleepFunction setGlintrowSleepFunction(GlintrowSleepFunction fn)
{
    GlintrowSleepFunction previous = std::move(currentSleep());
    currentSleep() = std::move(fn);
    return previous;
}

std::function<qint64()> monotonicClock()
{
    // Shared, so copies of the returned function keep the same starting point and the timer
    // outlives this call.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}
