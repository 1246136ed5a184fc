/*
 * Reads digits typed into a time picker as a time. read takes the text, the part of the picker it
 * began on, the time shown before and whether the clock has twelve hours; the earlier time fills
 * in what the text leaves open, such as the hour, the minutes or the half of the day.
 */
#include "platform/TypedTime.h"

#include <QTest>

Q_DECLARE_METATYPE(TypedTime::Start)

// Digits typed into a time picker, read as one time whatever part of the
// picker had the keyboard.
class TestTypedTime : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reading_data()
    {
        using S = TypedTime::Start;
        QTest::addColumn<QString>("typed");
        QTest::addColumn<TypedTime::Start>("start");
        QTest::addColumn<QTime>("before");
        QTest::addColumn<bool>("twelveHour");
        QTest::addColumn<QTime>("read"); // invalid: no time
        const QTime three(3, 0);
        const QTime afternoon(15, 0);
        QTest::newRow("four digits on the hours") << "1015" << S::hours << three << false << QTime(10, 15);
        QTest::newRow("four digits on the minutes") << "1015" << S::minutes << three << false << QTime(10, 15);
        QTest::newRow("three digits are H:MM") << "930" << S::hours << three << false << QTime(9, 30);
        // 1:93 is no time, so the digits split after the second instead: 19 and 3, read as 19:03.
        QTest::newRow("three digits on the way to HHMM") << "193" << S::hours << three << false << QTime(19, 3);
        QTest::newRow("with a colon") << "7:05" << S::minutes << three << false << QTime(7, 5);
        QTest::newRow("with a dot") << "10.15" << S::hours << three << false << QTime(10, 15);
        // The colon ends the hours and sets the minutes to 0; without it, in the next row, the 40
        // from before stays.
        QTest::newRow("hours and a colon") << "10:" << S::hours << QTime(3, 40) << false << QTime(10, 0);
        QTest::newRow("two digits on the hours keep the minutes")
            << "10" << S::hours << QTime(3, 40) << false << QTime(10, 40);
        QTest::newRow("two digits on the minutes") << "45" << S::minutes << three << false << QTime(3, 45);
        QTest::newRow("one digit on the minutes") << "5" << S::minutes << three << false << QTime(3, 5);
        QTest::newRow("midnight") << "0000" << S::hours << three << false << QTime(0, 0);
        // 11:30 is taken in the half of the day that 15:00 lies in, which gives 23:30; from 3:00
        // it stays 11:30.
        QTest::newRow("12h: the half of the day stays") << "1130" << S::hours << afternoon << true << QTime(23, 30);
        QTest::newRow("12h: morning stays morning") << "1130" << S::hours << three << true << QTime(11, 30);
        QTest::newRow("12h: twelve in the afternoon is noon")
            << "1215" << S::hours << afternoon << true << QTime(12, 15);
        // Twelve counts as hour 0 of its half: 0:00 in the morning, 12:00 in the afternoon.
        QTest::newRow("12h: twelve in the morning is midnight") << "12" << S::hours << three << true << QTime(0, 0);
        // 17 can't be a twelve-hour time, so the morning before it has no say.
        QTest::newRow("12h: a 24-hour time as it is") << "1730" << S::hours << three << true << QTime(17, 30);
        QTest::newRow("12h: minutes keep the hour") << "45" << S::minutes << afternoon << true << QTime(15, 45);
        // Values out of range are refused, not wrapped or cut to 59.
        QTest::newRow("minutes past 59") << "1075" << S::hours << three << false << QTime();
        QTest::newRow("minutes past 59 alone") << "75" << S::minutes << three << false << QTime();
        QTest::newRow("an hour past 23") << "2515" << S::hours << three << false << QTime();
        QTest::newRow("two digits past 23 on the hours") << "25" << S::hours << three << false << QTime();
        QTest::newRow("five digits") << "10155" << S::hours << three << false << QTime();
        QTest::newRow("a colon first") << ":15" << S::hours << three << false << QTime();
        QTest::newRow("three digits after a colon") << "10:155" << S::hours << three << false << QTime();
        QTest::newRow("nothing") << "" << S::hours << three << false << QTime();
    }

    void reading()
    {
        QFETCH(QString, typed);
        QFETCH(TypedTime::Start, start);
        QFETCH(QTime, before);
        QFETCH(bool, twelveHour);
        QFETCH(QTime, read);
        // A refusal becomes the invalid QTime() that the table uses for it.
        QCOMPARE(TypedTime::read(typed, start, before, twelveHour).value_or(QTime()), read);
    }
};

QTEST_APPLESS_MAIN(TestTypedTime)
#include "tst_typedtime.moc"
