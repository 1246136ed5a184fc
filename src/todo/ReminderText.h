#pragma once

#include <QDateTime>
#include <QString>

// How a reminder moment reads, in the user's locale and time zone. Qt's
// QLocale has no abbreviated date ("Mar 9, 2025"), so the dates come from
// ICU's formatter, given the system time zone explicitly since ICU keeps its
// own copy of it from the first use.
namespace ReminderText {

// The short time alone on the moment's own day, else the abbreviated date too.
QString chip(const QDateTime& moment, const QDateTime& now);
// The abbreviated date and the short time, always.
QString full(const QDateTime& moment);

} // namespace ReminderText
