/*
 * Gives RecentVersions its milliseconds: the time since the timer's first use plus an offset that
 * advance() adds to.
 */
#include "core/RecentVersions.h"

namespace RecentClock {

namespace {

std::atomic<qint64> g_ahead {0};

const QElapsedTimer& timer()
{
    // Started once, by the first call.
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started;
}

} // namespace

qint64 nowMs()
{
    return timer().elapsed() + g_ahead.load(std::memory_order_relaxed);
}

void advance(qint64 ms)
{
    g_ahead.fetch_add(ms, std::memory_order_relaxed);
}

} // namespace RecentClock
