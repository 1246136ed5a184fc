#pragma once

#include <QDate>
#include <QDateTime>

// Where local days begin, in the user's current time zone. A day starts at
// its first 0:00: where the clocks fall back over midnight 0:00 happens
// twice and Qt's QDate::startOfDay() may give the second, which would leave
// the hour between on no day at all. Where midnight is skipped, a day starts
// at the first moment after the gap.

// The first moment of `day` (where midnight is skipped, the first moment after
// the gap; where it happens twice, the first). Invalid for a day skipped whole.
QDateTime dayStart(QDate day);

// The first moment of the first day after `day` that has one (a day skipped
// whole by a date-line move has none). Invalid when no such day exists.
QDateTime startOfFollowingDay(QDate day);

// The first local midnight after `moment`: where a day begins after a gap, the
// first moment after the gap; where midnight happens twice, the first time.
// Invalid when there is none.
QDateTime nextMidnight(const QDateTime& moment);
