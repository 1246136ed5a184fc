/*
 * Prints one fixed time, 14:05:09, in several locales through the format shortTimeFormat gives,
 * and compares the result with the text expected for that locale.
 */
#include "platform/TimeFormat.h"

#include <QTest>

// The short time every tool shows and takes: the locale's own, in minutes.
class TestTimeFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shortTime_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "2:05 PM";
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "14:05";
        QTest::newRow("C keeps no seconds") << QLocale::c() << "14:05";
        QTest::newRow("Finnish") << QLocale(QLocale::Finnish, QLocale::Finland) << "14.05";
    }

    void shortTime()
    {
        QFETCH(QLocale, locale);
        // The nine seconds are there to be lost: a format that kept them would print "14:05:09" in
        // the C locale.
        QTEST(locale.toString(QTime(14, 5, 9), shortTimeFormat(locale)), "text");
    }
};

QTEST_GUILESS_MAIN(TestTimeFormat)
#include "tst_timeformat.moc"
