/*
 * Checks the month grid's arithmetic without widgets: the weekday letters, the run of dates that
 * fills the grid, and the flags of a single cell. The grid is whole weeks, beginning on the
 * locale's first weekday and holding at least five rows. The dates come first, and a cell's flags
 * are then worked out from its date, the shown month, today, the selection and the days with
 * events.
 */
#include "calendar/MonthGrid.h"

#include <QTest>

class TestMonthGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void weekdaySymbols_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("symbols");
        QTest::newRow("US starts on Sunday") << QStringLiteral("en_US") << QStringList{"S", "M", "T", "W", "T", "F", "S"};
        QTest::newRow("UK starts on Monday") << QStringLiteral("en_GB") << QStringList{"M", "T", "W", "T", "F", "S", "S"};
        QTest::newRow("German names") << QStringLiteral("de_DE") << QStringList{"M", "D", "M", "D", "F", "S", "S"};
        QTest::newRow("C locale gives letters, not numbers") << QStringLiteral("C") << QStringList{"M", "T", "W", "T", "F", "S", "S"};
    }

    void weekdaySymbols()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, symbols);
        QCOMPARE(MonthGrid::weekdaySymbols(QLocale(locale)), symbols);
    }

    // lead is how many days of the previous month come before the 1st, and count is the size of
    // the whole grid. Any day may stand for the month, so most rows pass the 15th.
    void monthCells_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<int>("lead");
        QTest::addColumn<int>("count");
        // 2024: January starts on a Monday, October on a Tuesday, May on a
        // Wednesday, February on a Thursday, March on a Friday, June on a
        // Saturday, September on a Sunday.
        const struct
        {
            int month;
            const char* starts;
            int sundayLead, sundayCount, mondayLead, mondayCount;
        } rows[] = {
            {1, "Monday", 1, 35, 0, 35},   {10, "Tuesday", 2, 35, 1, 35}, {5, "Wednesday", 3, 35, 2, 35},
            {2, "Thursday", 4, 35, 3, 35}, {3, "Friday", 5, 42, 4, 35},   {6, "Saturday", 6, 42, 5, 35},
            {9, "Sunday", 0, 35, 6, 42},
        };
        // Seven months cover the seven possible starting weekdays, each tried with both week
        // starts. March 2024 starts on a Friday: Sunday first gives 5 + 31 = 36 days, so 42 cells,
        // while Monday first gives 4 + 31 = 35, which just fits five rows.
        for (const auto& r : rows) {
            const QDate month(2024, r.month, 15);
            QTest::addRow("%s start, Sunday first", r.starts) << month << int(Qt::Sunday) << r.sundayLead << r.sundayCount;
            QTest::addRow("%s start, Monday first", r.starts) << month << int(Qt::Monday) << r.mondayLead << r.mondayCount;
        }
        QTest::newRow("28-day February from the first weekday: four rows are never enough")
            << QDate(2026, 2, 1) << int(Qt::Sunday) << 0 << 35;
        QTest::newRow("31 days after a lead of 5") << QDate(2024, 3, 1) << int(Qt::Sunday) << 5 << 42;
    }

    void monthCells()
    {
        QFETCH(QDate, month);
        QFETCH(int, firstDay);
        QFETCH(int, lead);
        QFETCH(int, count);
        const QList<QDate> cells = MonthGrid::monthCells(month, Qt::DayOfWeek(firstDay));
        QCOMPARE(cells.size(), count);
        const QDate first(month.year(), month.month(), 1);
        // The cell at index lead must be the 1st; with the weekday of the first cell and the
        // unbroken run below, this fixes the date of every cell.
        QCOMPARE(cells.at(lead), first);
        QCOMPARE(cells.first().dayOfWeek(), firstDay);
        for (int i = 1; i < cells.size(); ++i)
            QCOMPARE(cells.at(i - 1).addDays(1), cells.at(i));
        // Every day of the month is there.
        QVERIFY(cells.contains(QDate(month.year(), month.month(), month.daysInMonth())));
    }

    void dayCells()
    {
        const QDate month(2024, 3, 1);
        // Event days are bare day numbers of the shown month, so a cell from a neighbouring month
        // must not be looked up among them.
        const QSet<int> eventDays{1, 15, 31};
        const QDate today(2024, 4, 1);
        const QDate selected(2024, 3, 15);
        using MonthGrid::dayCell;
        const auto inMonth = dayCell(QDate(2024, 3, 15), month, today, selected, eventDays);
        QVERIFY(inMonth.inMonth && inMonth.hasEvent && inMonth.isSelected && !inMonth.isToday);
        QCOMPARE(inMonth.number, 15);
        // Today among the next month's days: today's look, but no dot even
        // though the 1st of March has events.
        const auto todayOutside = dayCell(today, month, today, selected, eventDays);
        QVERIFY(todayOutside.isToday && !todayOutside.inMonth && !todayOutside.hasEvent);
        QCOMPARE(todayOutside.number, 1);
        const auto plain = dayCell(QDate(2024, 3, 2), month, today, selected, eventDays);
        QVERIFY(plain.inMonth && !plain.hasEvent && !plain.isSelected && !plain.isToday);
        // The selected day shown faded in another month keeps its selection.
        const auto selectedFaded = dayCell(selected, QDate(2024, 4, 1), today, selected, eventDays);
        // The 15th is in eventDays, yet this 15th is in March while April is shown, so it gets no
        // dot.
        QVERIFY(selectedFaded.isSelected && !selectedFaded.inMonth && !selectedFaded.hasEvent);
    }
};

QTEST_GUILESS_MAIN(TestMonthGrid)
#include "tst_monthgrid.moc"
