#include "clock/DaySplit.h"
#include "ZoneGuard.h"

#include <QTest>

class TestDaySplit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void secondsOnDayOutsideTheInterval();
    void firstOfTwoMidnights();
    void dayKeys_data();
    void dayKeys();
};

void TestDaySplit::split_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("pieces"); // "key=seconds"

    const QByteArray berlin = "Europe/Berlin", santiago = "America/Santiago";
    QTest::newRow("within one day") << berlin << "2022-06-01T09:00:00" << "2022-06-01T17:30:00"
                                    << QStringList {"2022-06-01=30600"};
    QTest::newRow("fraction of a second") << berlin << "2022-06-01T09:00:00.000" << "2022-06-01T09:00:00.250"
                                          << QStringList {"2022-06-01=0.25"};
    QTest::newRow("23:00 to 01:30") << berlin << "2022-06-01T23:00:00" << "2022-06-02T01:30:00"
                                    << QStringList {"2022-06-01=3600", "2022-06-02=5400"};
    QTest::newRow("several midnights") << berlin << "2022-06-01T22:00:00" << "2022-06-04T02:00:00"
                                       << QStringList {"2022-06-01=7200", "2022-06-02=86400", "2022-06-03=86400",
                                                       "2022-06-04=7200"};
    QTest::newRow("ends exactly at midnight") << berlin << "2022-06-01T22:00:00" << "2022-06-02T00:00:00"
                                              << QStringList {"2022-06-01=7200"};
    QTest::newRow("23-hour day") << berlin << "2022-03-26T23:00:00" << "2022-03-28T01:00:00"
                                 << QStringList {"2022-03-26=3600", "2022-03-27=82800", "2022-03-28=3600"};
    QTest::newRow("25-hour day") << berlin << "2022-10-29T23:00:00" << "2022-10-31T01:00:00"
                                 << QStringList {"2022-10-29=3600", "2022-10-30=90000", "2022-10-31=3600"};
    // Clocks jump from 24:00 straight to 01:00: the new day begins at 01:00.
    QTest::newRow("midnight that does not exist")
        << santiago << "2022-09-10T22:00:00" << "2022-09-11T03:00:00"
        << QStringList {"2022-09-10=7200", "2022-09-11=7200"};
    QTest::newRow("day without a midnight, whole")
        << santiago << "2022-09-10T12:00:00" << "2022-09-12T12:00:00"
        << QStringList {"2022-09-10=43200", "2022-09-11=82800", "2022-09-12=43200"};
    // Clocks go from 24:00 back to 23:00: the evening hour happens twice.
    QTest::newRow("evening hour twice") << santiago << "2022-04-02T22:00:00" << "2022-04-03T02:00:00"
                                        << QStringList {"2022-04-02=10800", "2022-04-03=7200"};
    // Clocks go from 01:00 back to 00:00: the first midnight starts the day.
    QTest::newRow("midnight twice") << QByteArray("America/Havana") << "2022-11-05T23:00:00"
                                    << "2022-11-06T01:00:00" << QStringList {"2022-11-05=3600", "2022-11-06=7200"};
    // The date line moved: 30 December 2011 never happened in Samoa.
    QTest::newRow("skipped day") << QByteArray("Pacific/Apia") << "2011-12-29T23:00:00" << "2011-12-31T01:00:00"
                                 << QStringList {"2011-12-29=3600", "2011-12-31=3600"};
    QTest::newRow("empty interval") << berlin << "2022-06-01T09:00:00" << "2022-06-01T09:00:00" << QStringList {};
    QTest::newRow("end before start") << berlin << "2022-06-02T09:00:00" << "2022-06-01T09:00:00" << QStringList {};
}

void TestDaySplit::split()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, pieces);
    ZoneGuard guard(zone);
    const QDateTime start = local(from.toLatin1()), end = local(to.toLatin1());

    const QList<DayPiece> split = splitAtMidnights(start, end);
    QStringList shown;
    double total = 0;
    for (const DayPiece& piece : split) {
        shown << piece.key + u'=' + QString::number(piece.seconds);
        total += piece.seconds;
        // The clipped count of one day agrees with that day's piece.
        const QDate day = QDate::fromString(piece.key, Qt::ISODate);
        QCOMPARE(secondsOnDay(start, end, day), piece.seconds);
    }
    QCOMPARE(shown, pieces);
    QCOMPARE(total, std::max<qint64>(0, start.msecsTo(end)) / 1000.0);
}

void TestDaySplit::secondsOnDayOutsideTheInterval()
{
    ZoneGuard guard("Europe/Berlin");
    const QDateTime from = local("2022-06-01T22:00:00"), to = local("2022-06-02T02:00:00");
    QCOMPARE(secondsOnDay(from, to, QDate(2022, 5, 31)), 0.0);
    QCOMPARE(secondsOnDay(from, to, QDate(2022, 6, 3)), 0.0);
    QCOMPARE(secondsOnDay(to, from, QDate(2022, 6, 1)), 0.0);
    // A start a thousand years back costs no more than one from this morning.
    const QDateTime ancient = local("1022-06-02T00:00:00");
    QCOMPARE(secondsOnDay(ancient, to, QDate(2022, 6, 2)), 7200.0);
    QCOMPARE(secondsOnDay(ancient, to, QDate(2022, 6, 1)), 86400.0);
}

void TestDaySplit::firstOfTwoMidnights()
{
    ZoneGuard guard("America/Havana");
    // The C library answers an ambiguous local time after the last one it
    // converted; the day must start at the first midnight either way.
    for (const char* before : {"2022-11-06T01:00:00", "2022-11-05T23:00:00"}) {
        local(before);
        const QDateTime start = dayStart(QDate(2022, 11, 6));
        QCOMPARE(start.toUTC(), QDateTime(QDate(2022, 11, 6), QTime(4, 0), Qt::UTC));
    }
}

void TestDaySplit::dayKeys_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("utcMSecs");
    QTest::addColumn<QString>("key");
    const qint64 noonUtc = QDateTime(QDate(2024, 1, 5), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 lateUtc = QDateTime(QDate(2024, 1, 5), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch();
    QTest::newRow("padded month and day") << QByteArray("Europe/Berlin") << noonUtc << "2024-01-05";
    QTest::newRow("local day, not UTC") << QByteArray("Europe/Berlin") << lateUtc << "2024-01-06";
    QTest::newRow("behind UTC") << QByteArray("America/Santiago") << QDateTime(QDate(2024, 1, 6), QTime(2, 0), Qt::UTC).toMSecsSinceEpoch() << "2024-01-05";
}

void TestDaySplit::dayKeys()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, utcMSecs);
    ZoneGuard guard(zone);
    QTEST(dayKey(QDateTime::fromMSecsSinceEpoch(utcMSecs)), "key");
    QCOMPARE(dayKey(QDateTime()), QStringLiteral("0000-00-00"));
    QCOMPARE(dayKey(QDate(999, 3, 4)), QStringLiteral("0999-03-04"));
}

QTEST_GUILESS_MAIN(TestDaySplit)
#include "tst_daysplit.moc"
