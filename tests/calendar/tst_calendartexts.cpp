/*
 * Checks the calendar's ready-made texts against exact strings for a few locales. The expected
 * strings sit in the data functions, and the test functions pass fixed dates and explicit QLocale
 * objects to CalendarTexts, so neither today's date nor the default locale decides a result. What
 * is pinned is word order, translated names, minutes without seconds, and which blanks a typed
 * title loses.
 */
#include "calendar/CalendarTexts.h"

#include <QTest>

class TestCalendarTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs dateTexts once per row here; QTEST there looks up the expected value by column
    // name, so the names must match in both.
    void dateTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("nothingOn");
        QTest::newRow("US") << "en_US" << "March" << "New event on Mar 15" << "Friday, March 15, 2024, has events"
                            << "Nothing on Friday 15";
        QTest::newRow("UK: day first") << "en_GB" << "March" << "New event on 15 Mar"
                                       << "Friday, 15 March 2024, has events" << "Nothing on Friday 15";
        QTest::newRow("German words") << "de_DE" << "März" << "New event on 15 März"
                                      << "Freitag, 15. März 2024, has events" << "Nothing on Freitag 15";
    }

    void dateTexts()
    {
        QFETCH(QString, locale);
        const QLocale l(locale);
        const QDate day(2024, 3, 15);
        QTEST(CalendarTexts::monthTitle(day, l), "month");
        QTEST(CalendarTexts::newEventPlaceholder(day, l), "placeholder");
        QTEST(CalendarTexts::dayLabel(day, true, l), "label");
        // The second argument plays today: with the 16th as today the 15th is named by weekday and
        // number, and with the 15th itself the text is "Nothing today".
        QTEST(CalendarTexts::emptyDayText(day, day.addDays(1), l), "nothingOn");
        QCOMPARE(CalendarTexts::emptyDayText(day, day, l), QStringLiteral("Nothing today"));
        QCOMPARE(CalendarTexts::yearText(day, l), QStringLiteral("2024")); // no "2,024"
        QVERIFY(!CalendarTexts::dayLabel(day, false, l).contains(QLatin1String("events")));
    }

    void startTexts()
    {
        const QLocale us(QStringLiteral("en_US"));
        const QDateTime start(QDate(2024, 3, 15), QTime(9, 5));
        QCOMPARE(CalendarTexts::startText(start, true, us), QStringLiteral("all day"));
        QCOMPARE(CalendarTexts::startText(start, false, QLocale(QStringLiteral("de_DE"))), QStringLiteral("09:05"));
        // Just the start is compared, as the blank before AM or PM differs between versions of the
        // locale data.
        QVERIFY(CalendarTexts::startText(start, false, us).startsWith(QLatin1String("9:05")));
        // The C locale's short time carries seconds; a start is said in minutes.
        QCOMPARE(CalendarTexts::startText(start, false, QLocale::c()), QStringLiteral("09:05"));
    }

    void titlesLoseOnlySpacesAndTabs_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("spaces and tabs") << "  \tLunch with Ana \t " << "Lunch with Ana";
        QTest::newRow("no-break and wide spaces") << QString::fromUtf8("\u00a0Lunch\u3000") << "Lunch";
        QTest::newRow("line breaks stay") << "\nLunch\n" << "\nLunch\n";
        // A title of nothing but blanks becomes empty.
        QTest::newRow("only spaces") << " \t  " << "";
        QTest::newRow("inner spaces stay") << "a  b" << "a  b";
    }

    void titlesLoseOnlySpacesAndTabs()
    {
        QFETCH(QString, typed);
        QTEST(CalendarTexts::trimmedTitle(typed), "saved");
    }
};

QTEST_GUILESS_MAIN(TestCalendarTexts)
#include "tst_calendartexts.moc"
