#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// Day and month arithmetic in this computer's time zone, right across clock
// changes: a day may have 23 or 25 hours, or no midnight at all.
namespace CalendarDays {

// The first moment of a day (01:00 where the clocks jump from 24:00 to 01:00;
// the first of two 0:00s where they fall back over midnight).
QDateTime dayStart(QDate day);
// The first moment of the next day: the end of the half-open span of `day`.
QDateTime dayEnd(QDate day);
QDate firstOfMonth(QDate day);
// A month as one number, for keys: months since year 0.
int monthKey(QDate day);
QDate monthFromKey(int key);

// The local moment of a wall-clock time on a day. A time the clocks skip
// resolves to the first moment after the gap; a time they show twice resolves
// to its first occurrence.
QDateTime localTime(QDate day, QTime time);

// The form's time when it opens: the next full hour of `now`, but never past
// 23:00 of the same day.
QDateTime defaultEventTime(const QDateTime& now);

} // namespace CalendarDays
