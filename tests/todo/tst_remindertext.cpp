/*
 * Checks how a reminder's moment is put into words: a short form that leaves out the date when the
 * moment falls on the same local day as now, and a full form that carries it. A table of UTC
 * moments and locales drives the first test; the second keeps one moment and changes the zone.
 * Both tests set the process-wide zone and default locale; cleanup puts the locale back, and each
 * of them sets its own zone.
 */
#include "todo/ReminderText.h"

#include <QLocale>
#include <QTest>

#include <ctime>

class TestReminderText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void chip_data();
    void chip();
    void followsTheSystemTimeZone();

private:
    // tzset makes the C library read TZ again, so local times worked out afterwards follow the new
    // zone.
    static void setZone(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
};

void TestReminderText::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void TestReminderText::chip_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("full");
    // 14:05 in Berlin on 9 March 2025 is 13:05 UTC.
    const QDateTime berlin1415(QDate(2025, 3, 9), QTime(13, 15), Qt::UTC);
    QTest::newRow("same day: time only") << QStringLiteral("en_GB") << berlin1415 << QStringLiteral("14:15")
                                         << QStringLiteral("9 Mar 2025, 14:15");
    QTest::newRow("next day: date and time")
        << QStringLiteral("en_GB") << berlin1415.addDays(1) << QStringLiteral("10 Mar 2025, 14:15")
        << QStringLiteral("10 Mar 2025, 14:15");
    // 23:30 UTC is 00:30 in Berlin on the 10th. Comparing UTC dates would find the same day and
    // drop the date.
    QTest::newRow("just past local midnight is another day")
        << QStringLiteral("en_GB") << QDateTime(QDate(2025, 3, 9), QTime(23, 30), Qt::UTC)
        << QStringLiteral("10 Mar 2025, 00:30") << QStringLiteral("10 Mar 2025, 00:30");
    // Berlin is two hours ahead in July, so 13:15 gives 15:15; the offset in force at now, in
    // March, would give 14:15.
    QTest::newRow("summer time is an hour more") << QStringLiteral("en_GB")
                                                 << QDateTime(QDate(2025, 7, 1), QTime(13, 15), Qt::UTC)
                                                 << QStringLiteral("1 Jul 2025, 15:15") << QStringLiteral("1 Jul 2025, 15:15");
    QTest::newRow("C locale: a 24-hour clock, like Qt's own C formats")
        << QStringLiteral("C") << berlin1415.addDays(1) << QStringLiteral("10 Mar 2025, 14:15")
        << QStringLiteral("10 Mar 2025, 14:15");
    QTest::newRow("German words") << QStringLiteral("de_DE") << berlin1415.addDays(1)
                                  << QStringLiteral("10.03.2025, 14:15") << QStringLiteral("10.03.2025, 14:15");
}

void TestReminderText::chip()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, moment);
    QFETCH(QString, chip);
    QFETCH(QString, full);
    setZone("Europe/Berlin");
    QLocale::setDefault(QLocale(locale));
    const QDateTime now(QDate(2025, 3, 9), QTime(13, 5), Qt::UTC);
    QCOMPARE(ReminderText::chip(moment, now), chip);
    QCOMPARE(ReminderText::full(moment), full);
}

void TestReminderText::followsTheSystemTimeZone()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    const QDateTime moment(QDate(2025, 3, 9), QTime(13, 15), Qt::UTC);
    setZone("Europe/Berlin");
    QCOMPARE(ReminderText::full(moment), QStringLiteral("9 Mar 2025, 14:15"));
    // The same process goes on in a zone nine hours ahead of UTC, so a zone remembered from the
    // first call would fail here.
    setZone("Asia/Tokyo");
    QCOMPARE(ReminderText::full(moment), QStringLiteral("9 Mar 2025, 22:15"));
}

QTEST_GUILESS_MAIN(TestReminderText)
#include "tst_remindertext.moc"
