/*
 * Feeds hand-built instances to a CalendarIndex a month at a time and checks what it then says
 * about days and months. The date given to setMonth() may be any day of the month, and the result
 * says whether the month's content changed. events() lists what touches a day, in agenda order,
 * while eventDays() gives the numbers of the days on which events start. A month that was never
 * set answers as empty, so hasMonth() is needed to tell it from a free one. Days are cut in the
 * process's local zone.
 */
#include "calendar/CalendarDays.h"
#include "calendar/CalendarIndex.h"

#include <QTest>

#include <ctime>

class TestCalendarIndex : public QObject
{
    Q_OBJECT

    static void setZone(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

    static CalendarInstance timed(const QString& id, const QString& title, const QDateTime& start, int minutes)
    {
        // The length is elapsed time, so across a clock change the end reads an hour off.
        return {id, title, start, start.addSecs(minutes * 60), false, QColor(Qt::red)};
    }

    static CalendarInstance allDay(const QString& id, const QString& title, QDate first, int days)
    {
        // The end is exclusive, the start of the day after the last: two days from 14 March end as
        // the 16th begins. Both ends come from dates, not from steps of 24 hours, so a clock
        // change between them does no harm.
        return {id, title, first.startOfDay(), first.addDays(days).startOfDay(), true, QColor(Qt::blue)};
    }

    static QStringList titles(const QList<AgendaEvent>& events)
    {
        QStringList out;
        for (const auto& e : events)
            out.append(e.title);
        return out;
    }

    static QStringList ids(const QList<AgendaEvent>& events)
    {
        QStringList out;
        for (const auto& e : events)
            out.append(e.id);
        return out;
    }

private Q_SLOTS:
    // Runs before each test and each data row, so a zone set by one row doesn't reach the next.
    void init() { setZone("Europe/Berlin"); }
    void cleanupTestCase() { setZone("UTC"); }

    void agendaOrderAndIds()
    {
        const QDate day(2024, 3, 15);
        CalendarIndex index;
        QVERIFY(!index.hasMonth(day));
        // The service's order: deliberately not the agenda's.
        QVERIFY(index.setMonth(day, {
                                        timed("nine", "Nine", QDateTime(day, QTime(9, 0)), 30),
                                        allDay("today", "Today", day, 1),
                                        timed("eight", "Eight", QDateTime(day, QTime(8, 0)), 30),
                                        allDay("since", "Since yesterday", day.addDays(-1), 2),
                                        timed("tie", "Tie A", QDateTime(day, QTime(10, 0)), 30),
                                        timed("tie", "Tie B", QDateTime(day, QTime(10, 0)), 60),
                                        timed("", "", QDateTime(day, QTime(11, 0)), 30),
                                    }));
        QVERIFY(index.hasMonth(day));
        const QList<AgendaEvent> events = index.events(day);
        // Whole-day events come first, the earlier start ahead, then timed events by start.
        QCOMPARE(titles(events), (QStringList{"Since yesterday", "Today", "Eight", "Nine", "Tie A", "Tie B", "Untitled"}));
        // The suffix counts places in the day's sorted list, not in the input: nine was given
        // first and gets 3.
        QCOMPARE(ids(events), (QStringList{"since-0", "today-1", "eight-2", "nine-3", "tie-4", "tie-5", "-6"}));
        QCOMPARE(events.first().start, day.addDays(-1).startOfDay()); // its own, earlier start
        QVERIFY(events.first().allDay);
        QCOMPARE(events.at(2).color, QColor(Qt::red));
        // Yesterday shows only the event that began then.
        QCOMPARE(ids(index.events(day.addDays(-1))), QStringList{"since-0"});
        // The two-day event ends exactly as the 16th starts, so it isn't listed there.
        QVERIFY(index.events(day.addDays(1)).isEmpty());
        // Another month was never read.
        QVERIFY(index.events(QDate(2024, 4, 15)).isEmpty());
        QVERIFY(!index.hasMonth(QDate(2024, 4, 15)));
    }

    void eventDaysMarkStartsOnly()
    {
        CalendarIndex index;
        // 72 elapsed hours over the spring change: from 10:00 on 30 March to 11:00 on 2 April.
        const CalendarInstance spring = timed("trip", "Trip", QDateTime(QDate(2024, 3, 30), QTime(10, 0)), 3 * 24 * 60);
        const CalendarInstance weekly1 = timed("w", "Weekly", QDateTime(QDate(2024, 4, 3), QTime(10, 0)), 15);
        const CalendarInstance weekly2 = timed("w", "Weekly", QDateTime(QDate(2024, 4, 10), QTime(10, 0)), 15);
        QVERIFY(index.setMonth(QDate(2024, 3, 1), {spring}));
        // April is handed the trip as well, though it began in March: its first two days must list
        // it, but none may be marked for it.
        QVERIFY(index.setMonth(QDate(2024, 4, 1), {spring, weekly1, weekly2}));
        QCOMPARE(index.eventDays(QDate(2024, 3, 31)), QSet<int>{30});
        QCOMPARE(index.eventDays(QDate(2024, 4, 1)), (QSet<int>{3, 10}));
        // It is listed on every day it touches, up to 2 April.
        QCOMPARE(ids(index.events(QDate(2024, 3, 31))), QStringList{"trip-0"});
        QCOMPARE(ids(index.events(QDate(2024, 4, 2))), QStringList{"trip-0"});
        QVERIFY(index.events(QDate(2024, 4, 4)).isEmpty());
        // Positions start at 0 again for each day, so both occurrences of the series get the id
        // w-0, each on its own day.
        QCOMPARE(ids(index.events(QDate(2024, 4, 10))), QStringList{"w-0"});
        // Nothing new, nothing to redraw.
        QVERIFY(!index.setMonth(QDate(2024, 4, 20), {spring, weekly1, weekly2}));
        // 20 April names the same month as 1 April. The new list replaces the old one whole, so
        // the missing occurrence counts as a change and the 10th loses its mark.
        QVERIFY(index.setMonth(QDate(2024, 4, 20), {spring, weekly1}));
        QCOMPARE(index.eventDays(QDate(2024, 4, 1)), QSet<int>{3});
        // Any day names the month here too: 5 March drops what was set under 1 March. April stays
        // and is reported by its first day.
        index.dropMonth(QDate(2024, 3, 5));
        QCOMPARE(index.months(), QList<QDate>{QDate(2024, 4, 1)});
    }

    void zeroLengthAtMidnightBelongsToItsDay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2024, 3, 16);
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin") << QDate(2024, 3, 16);
        QTest::newRow("Berlin, 23-hour day") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31);
        QTest::newRow("Santiago, day without midnight") << QByteArray("America/Santiago") << QDate(2022, 9, 11);
        QTest::newRow("Santiago, 25-hour day") << QByteArray("America/Santiago") << QDate(2023, 4, 2);
        // The one row whose day before lies in another month, December 2023, and so takes the else
        // branch below.
        QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu") << QDate(2024, 1, 1);
    }

    void zeroLengthAtMidnightBelongsToItsDay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        setZone(zone);
        const QDateTime midnight = CalendarDays::dayStart(day);
        // Start and end are the same moment. A plain "ends after the day starts" test would lose
        // this event, yet it must be told apart from the next two, which end at that moment as
        // well.
        const CalendarInstance tick{"tick", "Tick", midnight, midnight, false, QColor(Qt::red)};
        // Ends exactly where the day starts: yesterday's only.
        const CalendarInstance late{"late", "Late", midnight.addSecs(-1800), midnight, false, QColor(Qt::red)};
        // A whole-day event of the day before, by dates.
        const CalendarInstance before{"before", "Before", CalendarDays::dayStart(day.addDays(-1)), midnight, true,
                                      QColor(Qt::red)};
        CalendarIndex index;
        index.setMonth(day, {tick, late, before});
        if (day.addDays(-1).month() == day.month()) {
            QCOMPARE(ids(index.events(day.addDays(-1))), (QStringList{"before-0", "late-1"}));
        } else {
            // The index answers for a month only once it is set, so the earlier month needs the
            // same instances.
            index.setMonth(day.addDays(-1), {tick, late, before});
            QCOMPARE(ids(index.events(day.addDays(-1))), (QStringList{"before-0", "late-1"}));
        }
        QCOMPARE(ids(index.events(day)), QStringList{"tick-0"});
        QVERIFY(index.eventDays(day).contains(day.day()));
    }

    void startsAreReadInTheZoneOfTheDay()
    {
        // An event at 00:30 local in Berlin is on the 16th there, the 15th in UTC.
        setZone("Europe/Berlin");
        const QDateTime start(QDate(2024, 3, 16), QTime(0, 30));
        CalendarIndex index;
        index.setMonth(start.date(), {timed("x", "X", start, 30)});
        QCOMPARE(index.eventDays(start.date()), QSet<int>{16});
        QCOMPARE(index.events(QDate(2024, 3, 16)).size(), 1);
        QVERIFY(index.events(QDate(2024, 3, 15)).isEmpty());
    }

    void brokenInstancesDropOnlyThemselves()
    {
        const QDate day(2024, 3, 15);
        // Without a valid start there is no day to put it on, so it is left out of both the lists
        // and the marks.
        CalendarInstance noStart{"nostart", "No start", {}, {}, false, QColor(Qt::red)};
        // No id, no colour and zero minutes long: none of these keeps an event off its day.
        CalendarInstance noColour = timed("", "No colour", QDateTime(day, QTime(9, 0)), 0);
        noColour.color = QColor();
        // The end lies an hour before the start. The event still shows on the day it starts.
        CalendarInstance backwards{"back", "Backwards", QDateTime(day, QTime(12, 0)), QDateTime(day, QTime(11, 0)), false,
                                   QColor(Qt::red)};
        CalendarIndex index;
        index.setMonth(day, {noStart, noColour, backwards});
        QCOMPARE(titles(index.events(day)), (QStringList{"No colour", "Backwards"}));
        // A set, so two events on the 15th give one entry.
        QCOMPARE(index.eventDays(day), QSet<int>{15});
    }
};

QTEST_GUILESS_MAIN(TestCalendarIndex)
#include "tst_calendarindex.moc"
