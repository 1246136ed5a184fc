/*
 * Reads what was typed on the day, month or year of a date picker and puts it into a date. value
 * gives the number the text stands for so far, mayComplete tells whether further typing could give
 * another, and with sets one part of a date while the other two stay. Both readings take the
 * locale, for its month names.
 */
#include "platform/TypedDate.h"

#include <QTest>

Q_DECLARE_METATYPE(TypedDate::Part)

// What is typed on one part of a date picker, read as that part.
class TestTypedDate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reading_data()
    {
        using P = TypedDate::Part;
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<TypedDate::Part>("part");
        QTest::addColumn<int>("value"); // 0: none
        QTest::addColumn<bool>("more"); // more typing could still give another
        QTest::newRow("a day") << "C" << "20" << P::day << 20 << false;
        // 3 can still become 30 or 31, while the 4 below can't begin any two-digit day.
        QTest::newRow("a day in one digit, more to come") << "C" << "3" << P::day << 3 << true;
        QTest::newRow("a day in one digit, no more") << "C" << "4" << P::day << 4 << false;
        QTest::newRow("a day with its zero") << "C" << "07" << P::day << 7 << false;
        QTest::newRow("a zero on the way to a day") << "C" << "0" << P::day << 0 << true;
        QTest::newRow("day 0") << "C" << "00" << P::day << 0 << false;
        QTest::newRow("day 32") << "C" << "32" << P::day << 0 << false;
        QTest::newRow("three digits on the day") << "C" << "120" << P::day << 0 << false;
        QTest::newRow("a month by number") << "C" << "11" << P::month << 11 << false;
        // 1 already means January, yet 10, 11 and 12 begin with it too.
        QTest::newRow("January on the way to October") << "C" << "1" << P::month << 1 << true;
        QTest::newRow("month 13") << "C" << "13" << P::month << 0 << false;
        // "nov" is a whole short name and also the start of "november", so it has a value and may
        // go on; "may" is both names at once and ends there.
        QTest::newRow("a short name, the long one begun") << "C" << "nov" << P::month << 11 << true;
        QTest::newRow("a name in full") << "C" << "may" << P::month << 5 << false;
        QTest::newRow("a long name, any case") << "C" << "SEPTEMBER" << P::month << 9 << false;
        QTest::newRow("a name begun") << "C" << "sept" << P::month << 9 << true;
        // June and July both begin so; the earlier month wins.
        QTest::newRow("the first of two names begun") << "C" << "ju" << P::month << 6 << true;
        QTest::newRow("a name no month has") << "C" << "x" << P::month << 0 << false;
        QTest::newRow("a name typed past its end") << "C" << "mayo" << P::month << 0 << false;
        QTest::newRow("digits and letters") << "C" << "1a" << P::month << 0 << false;
        QTest::newRow("a German name") << "de_DE" << "mär" << P::month << 3 << true;
        QTest::newRow("a German short name without its dot") << "de_DE" << "dez" << P::month << 12 << true;
        QTest::newRow("a French name") << "fr_FR" << "août" << P::month << 8 << false;
        // 27 gives 2027 and 7 gives 2007, next to the 2026 the test passes in; both could still
        // grow into four digits.
        QTest::newRow("a year in two digits") << "C" << "27" << P::year << 2027 << true;
        QTest::newRow("a year in one digit") << "C" << "7" << P::year << 2007 << true;
        QTest::newRow("a year in four digits") << "C" << "2031" << P::year << 2031 << false;
        // Three digits stand for no year yet, but a fourth makes one.
        QTest::newRow("three digits on the way to a year") << "C" << "203" << P::year << 0 << true;
        QTest::newRow("five digits") << "C" << "20311" << P::year << 0 << false;
        QTest::newRow("year 0000") << "C" << "0000" << P::year << 0 << false;
        QTest::newRow("letters on the day") << "C" << "x" << P::day << 0 << false;
        QTest::newRow("nothing") << "C" << "" << P::day << 0 << true;
    }

    void reading()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(TypedDate::Part, part);
        QFETCH(int, value);
        QFETCH(bool, more);
        // 0 can stand for no value because no day, month or year here is 0. The fixed 2026 keeps
        // the short years independent of today's date.
        QCOMPARE(TypedDate::value(typed, part, 2026, QLocale(locale)).value_or(0), value);
        QCOMPARE(TypedDate::mayComplete(typed, part, QLocale(locale)), more);
    }

    void aPartSetKeepsTheOthers_data()
    {
        using P = TypedDate::Part;
        QTest::addColumn<QDate>("before");
        QTest::addColumn<TypedDate::Part>("part");
        QTest::addColumn<int>("value");
        QTest::addColumn<QDate>("date"); // invalid: no such day
        const QDate mid(2026, 3, 15);
        QTest::newRow("the day") << mid << P::day << 20 << QDate(2026, 3, 20);
        QTest::newRow("the month") << mid << P::month << 11 << QDate(2026, 11, 15);
        QTest::newRow("the year") << mid << P::year << 2031 << QDate(2031, 3, 15);
        // The day is not pulled back to the 30th: a date that doesn't exist comes back invalid,
        // here and when a month or year changes under the day.
        QTest::newRow("the 31st of November") << QDate(2026, 11, 1) << P::day << 31 << QDate();
        QTest::newRow("to a month without the day") << QDate(2026, 12, 31) << P::month << 11 << QDate();
        QTest::newRow("the 29th of February, leap year") << QDate(2028, 2, 1) << P::day << 29 << QDate(2028, 2, 29);
        QTest::newRow("the 29th of February, to a year without it") << QDate(2028, 2, 29) << P::year << 2027 << QDate();
    }

    void aPartSetKeepsTheOthers()
    {
        QFETCH(QDate, before);
        QFETCH(TypedDate::Part, part);
        QFETCH(int, value);
        QFETCH(QDate, date);
        QCOMPARE(TypedDate::with(before, part, value), date);
    }
};

// No application object is needed, as nothing here uses an event loop.
QTEST_APPLESS_MAIN(TestTypedDate)
#include "tst_typeddate.moc"
