#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

// How what is typed on one part of a date picker (its day, its month or its
// year) reads as that part: what was typed since the part got the keyboard is
// one value, as people type "20" for the 20th, "11" or "Nov" for November,
// "27" or "2027" for 2027.
namespace TypedDate {

enum class Part { day, month, year };

// The value `typed` gives the part, or nothing when it names none:
// - a day of the month, 1 to 31, in one or two digits;
// - a month, 1 to 12, in one or two digits, or by its name in `locale`:
//   letters in any case from the beginning of its short or long name (the
//   first month so named: "j" is January, "jul" July);
// - a year: one or two digits in the century of `beforeYear` ("27" is 2027
//   in 2026), four as they stand (1 to 9999).
std::optional<int> value(const QString& typed, Part part, int beforeYear, const QLocale& locale);

// `before` with the part set to `value`, the other parts kept; invalid
// where the month has no such day (the 31st of November, the 29th of
// February of 2027).
QDate with(QDate before, Part part, int value);

// Whether more typing could still read as the part ("1" on the day can,
// "32" and "4" cannot; "ju" and "nov" on the month can, "may" cannot).
bool mayComplete(const QString& typed, Part part, const QLocale& locale);

} // namespace TypedDate
