#include "clock/DaySplit.h"

namespace {

// A date-line move skips at most one day; look a little further to be safe.
constexpr int kMaxSkippedDays = 3;

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// Long enough to reach back over any clock change around midnight.
constexpr qint64 kLookBackMSecs = 12 * 3600 * 1000;

} // namespace

QDateTime dayStart(QDate day)
{
    const QDateTime start = day.startOfDay();
    if (!start.isValid())
        return start;
    // Where clocks fall back over midnight, 0:00 happens twice and the C
    // library may give either; the day starts at the first. The first lies
    // earlier by the size of the fall-back.
    const qint64 at = start.toMSecsSinceEpoch();
    const int before = QDateTime::fromMSecsSinceEpoch(at - kLookBackMSecs).offsetFromUtc();
    const int after = start.offsetFromUtc();
    if (before > after) {
        const QDateTime earlier = QDateTime::fromMSecsSinceEpoch(at - qint64(before - after) * 1000);
        if (earlier.date() == day && earlier.time() == QTime(0, 0))
            return earlier;
    }
    return start;
}

QString dayKey(QDate day)
{
    if (!day.isValid())
        return QStringLiteral("0000-00-00");
    return QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
}

QString dayKey(const QDateTime& moment)
{
    return dayKey(moment.isValid() ? moment.toLocalTime().date() : QDate());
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

QList<DayPiece> splitAtMidnights(const QDateTime& from, const QDateTime& to)
{
    QList<DayPiece> pieces;
    if (!from.isValid() || !to.isValid() || from >= to)
        return pieces;
    QDateTime cursor = from;
    while (cursor < to) {
        const QDateTime midnight = nextMidnight(cursor);
        const QDateTime pieceEnd = midnight.isValid() && midnight < to ? midnight : to;
        pieces.append({dayKey(cursor), secondsBetween(cursor, pieceEnd)});
        cursor = pieceEnd;
    }
    return pieces;
}

double secondsOnDay(const QDateTime& from, const QDateTime& to, QDate day)
{
    if (!from.isValid() || !to.isValid() || from >= to || !day.isValid())
        return 0;
    const QDateTime first = dayStart(day);
    if (!first.isValid())
        return 0;
    const QDateTime dayEnd = startOfFollowingDay(day);
    const QDateTime start = std::max(from, first);
    const QDateTime end = dayEnd.isValid() ? std::min(to, dayEnd) : to;
    return start < end ? secondsBetween(start, end) : 0;
}
