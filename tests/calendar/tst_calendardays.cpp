/*
 * Checks how CalendarDays turns dates and wall-clock times into moments, under several time zones.
 * Each data row names a zone, which the test sets for the whole process before it calls
 * CalendarDays. Results are compared as local readings, as moments in UTC or as elapsed seconds,
 * since a local reading alone can't tell the two turns of a repeated hour apart. The month key
 * test sets no zone, as it works on dates alone.
 */
#include "calendar/CalendarDays.h"

#include <QTest>

#include <ctime>

// Day arithmetic in zones whose clocks change: Berlin moves at 02:00,
// Santiago at midnight (its spring day has no 00:00), Havana back from 01:00
// to 00:00 (its autumn day has two).
class TestCalendarDays : public QObject
{
    Q_OBJECT

    static void setZone(const QByteArray& zone)
    {
        // tzset() makes the C library read TZ again. The zone then holds for the whole process
        // until the next call, so a test must set its own.
        qputenv("TZ", zone);
        tzset();
    }

private Q_SLOTS:
    void cleanupTestCase() { setZone("UTC"); }

    void daySpans_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("startsAt");
        QTest::addColumn<int>("hours");
        QTest::newRow("Berlin, plain day") << QByteArray("Europe/Berlin") << QDate(2024, 3, 30) << QTime(0, 0) << 24;
        // The hour from 02:00 to 03:00 is missing: the day runs from 23:00 UTC to 22:00 UTC, which
        // is 23 hours.
        QTest::newRow("Berlin, spring") << QByteArray("Europe/Berlin") << QDate(2024, 3, 31) << QTime(0, 0) << 23;
        QTest::newRow("Berlin, autumn") << QByteArray("Europe/Berlin") << QDate(2024, 10, 27) << QTime(0, 0) << 25;
        // The clocks go from 24:00 on the 10th straight to 01:00 on the 11th, so the day's first
        // moment reads 01:00 and 23 hours are left.
        QTest::newRow("Santiago, spring: no midnight")
            << QByteArray("America/Santiago") << QDate(2022, 9, 11) << QTime(1, 0) << 23;
        QTest::newRow("Santiago, the day before") << QByteArray("America/Santiago") << QDate(2022, 9, 10) << QTime(0, 0)
                                                  << 24;
        QTest::newRow("Santiago, autumn: 23:00 twice")
            << QByteArray("America/Santiago") << QDate(2023, 4, 1) << QTime(0, 0) << 25;
        QTest::newRow("Havana, autumn: 0:00 twice, the day starts at the first")
            << QByteArray("America/Havana") << QDate(2026, 11, 1) << QTime(0, 0) << 25;
    }

    void daySpans()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, startsAt);
        QFETCH(int, hours);
        setZone(zone);
        const QDateTime start = CalendarDays::dayStart(day);
        const QDateTime end = CalendarDays::dayEnd(day);
        QCOMPARE(start.date(), day);
        QCOMPARE(start.time(), startsAt);
        // A day's end is exclusive and equals the next day's start, so days neither overlap nor
        // leave a gap.
        QCOMPARE(end, CalendarDays::dayStart(day.addDays(1)));
        // secsTo() counts elapsed time, not the difference between clock readings: a 23-hour day
        // gives 82800 seconds, a 25-hour day 90000.
        QCOMPARE(start.secsTo(end), hours * 3600);
        // The last second of the day still lies in it.
        QCOMPARE(end.addSecs(-1).date(), day);
    }

    void wallClockTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QDateTime>("expected"); // in UTC
        // Berlin is an hour ahead of UTC in winter, so 09:30 is 08:30 UTC.
        QTest::newRow("Berlin, ordinary")
            << QByteArray("Europe/Berlin") << QDate(2024, 3, 15) << QTime(9, 30)
            << QDateTime(QDate(2024, 3, 15), QTime(8, 30), Qt::UTC);
        // The clocks jump at 01:00 UTC, the moment that reads 03:00. A time inside the gap gives
        // the gap's end, not 03:30.
        QTest::newRow("Berlin, skipped 02:30 gives 03:00")
            << QByteArray("Europe/Berlin") << QDate(2024, 3, 31) << QTime(2, 30)
            << QDateTime(QDate(2024, 3, 31), QTime(1, 0), Qt::UTC);
        // The first 02:30 is still summer time, two hours ahead, so 00:30 UTC. The second would be
        // 01:30 UTC.
        QTest::newRow("Berlin, repeated 02:30 gives the first")
            << QByteArray("Europe/Berlin") << QDate(2024, 10, 27) << QTime(2, 30)
            << QDateTime(QDate(2024, 10, 27), QTime(0, 30), Qt::UTC);
        QTest::newRow("Santiago, skipped midnight gives 01:00")
            << QByteArray("America/Santiago") << QDate(2022, 9, 11) << QTime(0, 0)
            << QDateTime(QDate(2022, 9, 11), QTime(4, 0), Qt::UTC);
        // The first 23:30 is three hours behind UTC and so falls on 2 April there; the second
        // would be 03:30 UTC.
        QTest::newRow("Santiago, repeated 23:30 gives the first")
            << QByteArray("America/Santiago") << QDate(2023, 4, 1) << QTime(23, 30)
            << QDateTime(QDate(2023, 4, 2), QTime(2, 30), Qt::UTC);
    }

    void wallClockTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(QDateTime, expected);
        setZone(zone);
        const QDateTime got = CalendarDays::localTime(day, time);
        QVERIFY(got.isValid());
        QCOMPARE(got.toUTC(), expected);
        // Moving a skipped time must not push it into another day: Santiago's missing midnight
        // becomes 01:00 on the same date.
        QCOMPARE(got.toLocalTime().date(), day);
    }

    void anHourAfterHalfPastEleven_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("endDay");
        QTest::addColumn<QTime>("endTime");
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2024, 3, 15) << QDate(2024, 3, 16) << QTime(0, 30);
        QTest::newRow("Berlin, before autumn") << QByteArray("Europe/Berlin") << QDate(2024, 10, 26)
                                               << QDate(2024, 10, 27) << QTime(0, 30);
        // The clocks jump from 24:00 to 01:00: an hour after 23:30 reads 01:30.
        QTest::newRow("Santiago, into the skipped midnight")
            << QByteArray("America/Santiago") << QDate(2022, 9, 10) << QDate(2022, 9, 11) << QTime(1, 30);
        // 23:30 comes twice; the event starts at the first, an hour later it is 23:30 again.
        QTest::newRow("Santiago, repeated hour")
            << QByteArray("America/Santiago") << QDate(2023, 4, 1) << QDate(2023, 4, 1) << QTime(23, 30);
    }

    void anHourAfterHalfPastEleven()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QDate, endDay);
        QFETCH(QTime, endTime);
        setZone(zone);
        const QDateTime start = CalendarDays::localTime(day, QTime(23, 30));
        // The hour is added as elapsed time and only then read on the local clock, so the reading
        // can move by two hours or by none.
        const QDateTime end = start.addSecs(3600).toLocalTime();
        QCOMPARE(start.secsTo(end), 3600);
        QCOMPARE(end.date(), endDay);
        QCOMPARE(end.time(), endTime);
    }

    void defaultEventTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now"); // local
        QTest::addColumn<QTime>("expected");
        QTest::newRow("14:20 gives 15:00") << QByteArray("Europe/Berlin")
                                           << QDateTime(QDate(2024, 3, 15), QTime(14, 20)) << QTime(15, 0);
        // The next full hour would be 00:00 on the 16th. The result has to stay on the same day,
        // so it goes back to 23:00.
        QTest::newRow("23:40 gives 23:00 the same day")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 3, 15), QTime(23, 40)) << QTime(23, 0);
        // A time already on the full hour moves on as well.
        QTest::newRow("00:00 gives 01:00") << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 3, 15), QTime(0, 0))
                                           << QTime(1, 0);
        // The next full hour would be 02:00, which this day doesn't have; the clock reads 03:00 at
        // that moment.
        QTest::newRow("01:20 before the skipped hour gives 03:00")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2024, 3, 31), QTime(1, 20)) << QTime(3, 0);
    }

    void defaultEventTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QTime, expected);
        setZone(zone);
        const QDateTime got = CalendarDays::defaultEventTime(now).toLocalTime();
        QCOMPARE(got.date(), now.date());
        QCOMPARE(got.time(), expected);
    }

    void monthKeys()
    {
        // The round trip keeps year and month and drops the day: 31 January 2024 comes back as 1
        // January 2024. The last two dates try year 1 and a negative year.
        for (const QDate day : {QDate(2024, 1, 31), QDate(2024, 12, 1), QDate(1, 1, 1), QDate(-44, 3, 15)}) {
            const QDate back = CalendarDays::monthFromKey(CalendarDays::monthKey(day));
            QCOMPARE(back, QDate(day.year(), day.month(), 1));
        }
        // Keys of neighbouring months differ by one, also from December to January, so adding 1 to
        // a key reaches the next month.
        QCOMPARE(CalendarDays::monthKey(QDate(2024, 12, 5)) + 1, CalendarDays::monthKey(QDate(2025, 1, 5)));
    }
};

QTEST_GUILESS_MAIN(TestCalendarDays)
#include "tst_calendardays.moc"
