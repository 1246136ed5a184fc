#include "platform/WallClock.h"

#include "platform/DayStart.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>

#include <algorithm>
#include <cstdlib>

namespace {

// Past midnight by a little, so the timer never wakes a hair early and finds
// the old day still there.
constexpr qint64 kPastMidnightMs = 5;
// QTimer counts in int milliseconds; a day is far inside, but a zone far off
// or a clock set far back must not overflow it.
constexpr qint64 kLongestAimMs = 24 * 3600 * 1000;

QMutex sourceLock;
WallClock::Source& source()
{
    static WallClock::Source fake;
    return fake;
}
QPointer<WallClock>& shared()
{
    static QPointer<WallClock> watcher;
    return watcher;
}

} // namespace

WallClock::WallClock(QObject* parent)
    : QObject(parent)
{
    m_midnight.setSingleShot(true);
    m_midnight.setTimerType(Qt::PreciseTimer);
    connect(&m_midnight, &QTimer::timeout, this, &WallClock::check);
    m_tick.setInterval(kCheckMs);
    // Precise: a coarse timer may run a twentieth late, past the second promised.
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &WallClock::check);
    m_elapsed.start();
    const QDateTime now = WallClock::now();
    m_day = now.date();
    m_lastWallMs = now.toMSecsSinceEpoch();
    m_lastElapsedMs = m_elapsed.elapsed();
    m_tick.start();
    aim();
}

WallClock& WallClock::instance()
{
    QPointer<WallClock>& watcher = shared();
    if (!watcher)
        watcher = new WallClock(QCoreApplication::instance());
    return *watcher;
}

void WallClock::setSource(Source fake)
{
    {
        const QMutexLocker lock(&sourceLock);
        source() = std::move(fake);
    }
    if (WallClock* watcher = shared())
        watcher->check();
}

QDateTime WallClock::now()
{
    Source fake;
    {
        const QMutexLocker lock(&sourceLock);
        fake = source();
    }
    return (fake ? fake() : QDateTime::currentDateTime()).toLocalTime();
}

QDate WallClock::today()
{
    return now().date();
}

void WallClock::check()
{
    const QDateTime now = WallClock::now();
    const qint64 wallMs = now.toMSecsSinceEpoch();
    const qint64 elapsedMs = m_elapsed.elapsed();
    const qint64 drift = (wallMs - m_lastWallMs) - (elapsedMs - m_lastElapsedMs);
    m_lastWallMs = wallMs;
    m_lastElapsedMs = elapsedMs;
    const bool jump = std::llabs(drift) > kJumpMs;
    const QDate day = now.date();
    const bool turned = day != m_day;
    m_day = day;
    aim();
    if (jump)
        Q_EMIT jumped();
    if (turned)
        Q_EMIT dayChanged(day);
}

void WallClock::aim()
{
    const QDateTime now = WallClock::now();
    const QDateTime midnight = nextMidnight(now);
    if (!midnight.isValid()) {
        m_midnight.stop();
        return;
    }
    const qint64 wait = std::clamp<qint64>(now.msecsTo(midnight) + kPastMidnightMs, 0, kLongestAimMs);
    m_midnight.start(int(wait));
}
