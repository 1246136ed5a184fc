#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

// The rules of the month grid, on plain dates so no clock change can move a
// cell: which days it shows, how they are marked, and the weekday row.
namespace MonthGrid {

// The locale's one-letter weekday names, starting on its first day of the week.
QStringList weekdaySymbols(const QLocale& locale);

// The days the grid shows for the month of `month`: the days before the 1st
// back to the first weekday, the month, then days of the next month up to 35
// cells, or 42 when 35 don't hold the month.
QList<QDate> monthCells(QDate month, Qt::DayOfWeek firstDay);

struct DayCell
{
    QDate date;
    int number = 0;
    bool inMonth = false;
    bool isToday = false;
    bool isSelected = false;
    bool hasEvent = false; // only ever on days of the shown month

    bool operator==(const DayCell&) const = default;
};

DayCell dayCell(QDate date, QDate month, QDate today, QDate selected, const QSet<int>& eventDays);

} // namespace MonthGrid
