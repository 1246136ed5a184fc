#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The calendar tool's date texts, through the user's locale: the fields are
// fixed, their order and words are the locale's.
namespace CalendarTexts {

// The month's full name as it stands alone ("March", "März").
QString monthTitle(QDate month, const QLocale& locale);
// The year in the locale's digits, without grouping.
QString yearText(QDate month, const QLocale& locale);
// A grid day for assistive technology: the full date, and whether it has events.
QString dayLabel(QDate day, bool hasEvents, const QLocale& locale);
// The agenda of a day without events.
QString emptyDayText(QDate day, QDate today, const QLocale& locale);
// The new-event field's placeholder: "New event on " and the abbreviated month
// with the day, in the locale's order.
QString newEventPlaceholder(QDate day, const QLocale& locale);
// An agenda row's time: "all day", or the start in the locale's short style.
QString startText(const QDateTime& start, bool allDay, const QLocale& locale);

// The event title as saved: spaces and tabs cut from both ends, line breaks kept.
QString trimmedTitle(const QString& title);

} // namespace CalendarTexts
