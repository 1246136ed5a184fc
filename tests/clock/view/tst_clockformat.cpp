/*
 * Checks the clock view's formatting helpers: duration text, ring share, chart scale with its bar
 * heights, and the short date of a locale. Qt Test runs a slot once per row of the slot with the
 * same name plus _data, and QFETCH and QTEST pick up the row's columns by name. The rows share no
 * state, so a new case needs just a new row.
 */
#include "clock/view/ClockFormat.h"

#include <QTest>

#include <limits>

class TestClockFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void duration_data();
    void duration();
    void ring_data();
    void ring();
    void chart_data();
    void chart();
    void shortDate_data();
    void shortDate();
};

void TestClockFormat::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0m";
    // Seconds are cut off, not rounded: 59.9 stays 0m and 3599 stays 59m.
    QTest::newRow("under a minute") << 59.9 << "0m";
    QTest::newRow("a minute") << 60.0 << "1m";
    QTest::newRow("just under an hour") << 3599.0 << "59m";
    QTest::newRow("an hour") << 3600.0 << "1h 0m";
    QTest::newRow("hour and minute") << 3661.0 << "1h 1m";
    QTest::newRow("ten hours") << 36000.0 << "10h 0m";
    QTest::newRow("over a day") << 90061.0 << "25h 1m";
    QTest::newRow("negative reads as nothing") << -7200.0 << "0m";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0m";
    // 1e300 does not fit a 64-bit integer, so the count has to be bounded before it becomes one.
    // The expected text is what 4.6e18 seconds give: 76666666666666666 whole minutes, or
    // 1277777777777777 hours and 46 minutes.
    QTest::newRow("beyond a 64-bit count") << 1e300 << "1277777777777777h 46m";
}

void TestClockFormat::duration()
{
    QFETCH(double, seconds);
    QTEST(formatDuration(seconds), "text");
}

void TestClockFormat::ring_data()
{
    QTest::addColumn<int>("remaining");
    QTest::addColumn<bool>("onBreak");
    QTest::addColumn<double>("share");
    QTest::newRow("fresh focus: full circle") << 1500 << false << 1.0;
    QTest::newRow("half a focus period") << 750 << false << 0.5;
    // A break is measured against its own 300 seconds, not the 1500 of a focus period.
    QTest::newRow("break, 59 left") << 59 << true << 59.0 / 300;
    QTest::newRow("finished: a dot") << 0 << false << 0.001;
    QTest::newRow("below zero: a dot") << -5 << true << 0.001;
}

void TestClockFormat::ring()
{
    QFETCH(int, remaining);
    QFETCH(bool, onBreak);
    QFETCH(double, share);
    QVERIFY(qFuzzyCompare(ringShare(remaining, onBreak), share));
}

void TestClockFormat::chart_data()
{
    QTest::addColumn<QList<double>>("days");
    QTest::addColumn<QList<double>>("heights"); // in a 30-point bar area
    QTest::newRow("no work: stubs") << QList<double> {0, 0, 0, 0, 0} << QList<double> {2, 2, 2, 2, 2};
    QTest::newRow("an hour fills the area") << QList<double> {0, 0, 0, 1800, 3600}
                                            << QList<double> {2, 2, 2, 15, 30};
    QTest::newRow("longest day sets the scale") << QList<double> {0, 0, 0, 3600, 7200}
                                                << QList<double> {2, 2, 2, 15, 30};
    // If the longest day alone set the scale, 60 seconds would fill the area. With an hour as the
    // least scale the bar comes to 60 / 3600 * 30 = 0.5 points and is raised to the 2-point stub.
    QTest::newRow("a minute is still a stub") << QList<double> {60, 0, 0, 0, 0} << QList<double> {2, 2, 2, 2, 2};
}

void TestClockFormat::chart()
{
    QFETCH(QList<double>, days);
    QFETCH(QList<double>, heights);
    const double scale = chartScale(days);
    // The scale needs the whole list, so it is worked out before the first bar.
    QList<double> shown;
    for (double v : days)
        shown << chartBarHeight(v, scale, 30);
    QCOMPARE(shown, heights);
}

void TestClockFormat::shortDate_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "Tue, Jun 4";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "Di., 4. Juni";
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << "mar. 4 juin";
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << "6月4日火";
}

void TestClockFormat::shortDate()
{
    QFETCH(QLocale, locale);
    const QString text = locale.toString(QDate(2024, 6, 4), abbreviatedDateFormat(locale));
    QTEST(text, "text");
}

QTEST_GUILESS_MAIN(TestClockFormat)
#include "tst_clockformat.moc"
