#include "platform/DayStart.h"

#include <QElapsedTimer>

#include <array>
#include <optional>

namespace {

// A date-line move skips at most one day; look a little further to be safe.
constexpr int kMaxSkippedDays = 3;

// Long enough to reach back over any clock change around midnight.
constexpr qint64 kLookBackMSecs = 12 * 3600 * 1000;

// Where the day starts, worked out afresh: the first moment of `day`, or
// nothing for a day that was skipped whole.
std::optional<qint64> computeDayStart(QDate day)
{
    const QDateTime start = day.startOfDay();
    if (!start.isValid())
        return std::nullopt;
    // Where clocks fall back over midnight, 0:00 happens twice and the C
    // library may give either; the day starts at the first. The first lies
    // earlier by the size of the fall-back.
    const qint64 at = start.toMSecsSinceEpoch();
    const int before = QDateTime::fromMSecsSinceEpoch(at - kLookBackMSecs).offsetFromUtc();
    const int after = start.offsetFromUtc();
    if (before > after) {
        const qint64 earlierAt = at - qint64(before - after) * 1000;
        const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(earlierAt);
        if (earlier.date() == day && earlier.time() == QTime(0, 0))
            return earlierAt;
    }
    return at;
}

// The work clock and the calendar ask for the start of the same few days
// many times a second, and with no TZ set every local-time conversion makes
// the C library look at the zone file again. Answers are kept for a minute under the TZ setting
// they were made with, so a change of zone shows within that minute.
std::optional<qint64> cachedDayStart(QDate day)
{
    struct Entry {
        QDate day;
        QByteArray zone;
        std::optional<qint64> start;
        qint64 madeAt = 0;
    };
    constexpr qint64 kKeepMSecs = 60'000;
    thread_local std::array<Entry, 8> entries;
    thread_local std::size_t next = 0;
    thread_local QElapsedTimer age;
    if (!age.isValid())
        age.start();
    const qint64 nowMSecs = age.elapsed();
    const QByteArray zone = qgetenv("TZ");
    for (const Entry& e : entries) {
        if (e.day == day && e.zone == zone && e.day.isValid() && nowMSecs - e.madeAt < kKeepMSecs)
            return e.start;
    }
    Entry& e = entries[next];
    next = (next + 1) % entries.size();
    e = {day, zone, computeDayStart(day), nowMSecs};
    return e.start;
}

} // namespace

QDateTime dayStart(QDate day)
{
    const std::optional<qint64> start = day.isValid() ? cachedDayStart(day) : std::nullopt;
    // In UTC: making a local date would cost the conversion the cache saves.
    return start ? QDateTime::fromMSecsSinceEpoch(*start, Qt::UTC) : QDateTime();
}

QDateTime startOfFollowingDay(QDate day)
{
    for (int ahead = 1; ahead <= kMaxSkippedDays; ++ahead) {
        const QDateTime start = dayStart(day.addDays(ahead));
        if (start.isValid())
            return start;
    }
    return {};
}

QDateTime nextMidnight(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    const QDateTime next = startOfFollowingDay(moment.toLocalTime().date());
    // Guards the cut from ever standing still or going back.
    return next.isValid() && next > moment ? next : QDateTime();
}
