#include "calendar/CalendarDays.h"

#include "platform/DayStart.h"

#include <QTimeZone>

#include <algorithm>
#include <optional>

namespace CalendarDays {

QDateTime dayStart(QDate day)
{
    // The work clock cuts its days at the same first 0:00. A day the
    // date line skipped whole has no moments: an empty span where the next
    // day starts.
    QDateTime start = ::dayStart(day);
    if (!start.isValid())
        start = startOfFollowingDay(day);
    return start.isValid() ? start.toLocalTime() : day.startOfDay();
}

QDateTime dayEnd(QDate day)
{
    return CalendarDays::dayStart(day.addDays(1));
}

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

int monthKey(QDate day)
{
    return day.year() * 12 + (day.month() - 1);
}

QDate monthFromKey(int key)
{
    const int year = key >= 0 ? key / 12 : (key - 11) / 12;
    return QDate(year, key - year * 12 + 1, 1);
}

QDateTime localTime(QDate day, QTime time)
{
    if (!day.isValid() || !time.isValid())
        return {};
    // Qt leaves a skipped time invalid and picks the second of a repeated
    // one; work it out from the zone's offsets instead.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const qint64 wall = QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
    if (!zone.isValid())
        return QDateTime(day, time);
    auto offsetAt = [&](qint64 secs) { return qint64(zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC))); };
    // Any offset in force around that wall time is in force within a day of it.
    const qint64 offsets[] = {offsetAt(wall - 86400), offsetAt(wall), offsetAt(wall + 86400)};
    std::optional<qint64> first;
    for (qint64 offset : offsets) {
        const qint64 candidate = wall - offset;
        if (offsetAt(candidate) == offset && (!first || candidate < *first))
            first = candidate;
    }
    if (first)
        return QDateTime::fromSecsSinceEpoch(*first);
    // In a gap: the first moment after it is the transition itself, which
    // lies between the wall time read with the later and the earlier offset.
    const qint64 earliest = wall - *std::max_element(std::begin(offsets), std::end(offsets));
    const QTimeZone::OffsetData next = zone.nextTransition(QDateTime::fromSecsSinceEpoch(earliest - 1, Qt::UTC));
    if (next.atUtc.isValid())
        return next.atUtc.toLocalTime();
    return QDateTime::fromSecsSinceEpoch(wall - *std::min_element(std::begin(offsets), std::end(offsets)));
}

QDateTime defaultEventTime(const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const int hour = std::min(local.time().hour() + 1, 23);
    const QDateTime result = localTime(local.date(), QTime(hour, 0));
    return result.isValid() ? result : now;
}

} // namespace CalendarDays
