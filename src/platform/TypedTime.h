#pragma once

#include <QString>
#include <QTime>

#include <optional>

// How digits typed into a time picker read as a time, whatever part of the
// picker had the keyboard when typing began. People type a whole time
// ("1015", "930", "10:15") or, on the minutes, just the minutes ("45").
namespace TypedTime {

// Where typing began: on the hours (or the colon, or the half of the day),
// or on the minutes.
enum class Start { hours, minutes };

// What `typed` (digits, with at most one ':' or '.' after the hours) reads as:
// - "H:MM", "HH:MM", "H:", "HH:M" with a separator;
// - three digits as H:MM ("930"), or HH:M while that is the only reading
//   ("193", on the way to "1930"); four as HH:MM;
// - one or two digits as the hour, or as the minutes where typing began on
//   them, the rest of `before` kept.
// With a twelve-hour clock an hour 1–12 keeps the half of the day of
// `before`; 0 and 13–23 are read on the 24-hour clock. Nothing when no time
// reads so (minutes past 59, an hour past 23, five digits, stray characters).
std::optional<QTime> read(const QString& typed, Start start, QTime before, bool twelveHour);

// Whether more typing could still make `typed` a time ("1" can, "1075" and
// "10:75" cannot).
bool mayComplete(const QString& typed);

} // namespace TypedTime
