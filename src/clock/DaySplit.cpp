/*
 * Divides a span of time among the local calendar days it covers, taking the day bounds from the
 * helpers of platform/DayStart.h and measuring the time that really passes between them, so no day
 * is assumed to last 86400 seconds.
 */
#include "clock/DaySplit.h"

namespace {

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

} // namespace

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

QList<DayPiece> splitAtMidnights(const QDateTime& from, const QDateTime& to)
{
    QList<DayPiece> pieces;
    if (!from.isValid() || !to.isValid() || from >= to)
        return pieces;
    QDateTime cursor = from;
    while (cursor < to) {
        const QDateTime midnight = nextMidnight(cursor);
        // Without a valid next midnight the rest of the span becomes one last piece, which also
        // ends the loop. From 23:30 to 00:45 the pieces are normally 1800 and 2700 seconds.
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
    // A span that lies wholly outside the day leaves start at or past end, which counts as 0.
    const QDateTime start = std::max(from, first);
    const QDateTime end = dayEnd.isValid() ? std::min(to, dayEnd) : to;
    return start < end ? secondsBetween(start, end) : 0;
}
