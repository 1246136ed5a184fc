/*
 * Works out the month grid from plain dates, without state: which dates fill the cells, what marks
 * each one, and the weekday letters above them.
 */
#include "calendar/MonthGrid.h"

namespace MonthGrid {

QStringList weekdaySymbols(const QLocale& locale)
{
    QStringList symbols;
    const int first = locale.firstDayOfWeek();
    // The C locale (LANG=C, or no language set) names its narrow weekdays "1" to "7";
    // its other names are English, so take English letters too.
    const QLocale names = locale.language() == QLocale::C ? QLocale(QLocale::English) : locale;
    // With Sunday (7) first, the day numbers run 7, 1, 2 and on to 6.
    for (int i = 0; i < 7; ++i)
        symbols.append(names.dayName((first - 1 + i) % 7 + 1, QLocale::NarrowFormat));
    return symbols;
}

QList<QDate> monthCells(QDate month, Qt::DayOfWeek firstDay)
{
    if (!month.isValid())
        return {};
    const QDate first(month.year(), month.month(), 1);
    // Adding 7 keeps the remainder from going negative: a 1st on Monday in a week starting on
    // Sunday gives (1 - 7 + 7) % 7 = 1.
    const int lead = (first.dayOfWeek() - int(firstDay) + 7) % 7;
    // A lead of 5 with 30 days is exactly 35; with 31 days it is 36 and takes a sixth row.
    const int count = lead + first.daysInMonth() <= 35 ? 35 : 42;
    QList<QDate> cells;
    cells.reserve(count);
    for (int i = 0; i < count; ++i)
        cells.append(first.addDays(i - lead));
    return cells;
}

DayCell dayCell(QDate date, QDate month, QDate today, QDate selected, const QSet<int>& eventDays)
{
    DayCell cell;
    cell.date = date;
    cell.number = date.day();
    cell.inMonth = date.year() == month.year() && date.month() == month.month();
    cell.isToday = date == today;
    cell.isSelected = date == selected;
    // eventDays holds bare day numbers, so without inMonth the next month's 1st would take this
    // month's mark.
    cell.hasEvent = cell.inMonth && eventDays.contains(cell.number);
    return cell;
}

} // namespace MonthGrid
