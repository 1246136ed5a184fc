#include "sheet/view/NumberText.h"

#include <QTest>

#include <optional>

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale de(QLocale::German, QLocale::Germany);
const QLocale gb(QLocale::English, QLocale::UnitedKingdom);

std::optional<int> none = std::nullopt;

} // namespace

class TestNumberText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void format_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grouping and trailing zeros dropped") << NumberText::decimal(1234.5, none, us) << "1,234.5";
        QTest::newRow("at most four fraction digits") << NumberText::decimal(2.0 / 3.0, none, us) << "0.6667";
        QTest::newRow("whole numbers show no point") << NumberText::decimal(42, none, us) << "42";
        QTest::newRow("fixed decimals keep zeros") << NumberText::decimal(3, 2, us) << "3.00";
        QTest::newRow("German grouping and comma") << NumberText::decimal(1234.5, none, de) << "1.234,5";
        QTest::newRow("negative decimal") << NumberText::decimal(-1234.5, none, us) << "-1,234.5";
        QTest::newRow("half rounds away from zero") << NumberText::decimal(2.5, 0, us) << "3";
        QTest::newRow("negative half rounds away from zero") << NumberText::decimal(-2.5, 0, us) << "-3";
        QTest::newRow("an exact binary half at two digits") << NumberText::decimal(0.125, 2, us) << "0.13";
        QTest::newRow("1.005 is stored just below the half") << NumberText::decimal(1.005, 2, us) << "1.00";
        QTest::newRow("a tiny negative shows no minus") << NumberText::decimal(-0.00001, none, us) << "0";
        QTest::newRow("percent without decimals") << NumberText::percent(0.256, none, us) << "26%";
        QTest::newRow("percent with a decimal") << NumberText::percent(0.256, 1, us) << "25.6%";
        QTest::newRow("negative percent") << NumberText::percent(-0.5, none, us) << "-50%";
        QTest::newRow("currency defaults to two decimals") << NumberText::currencyUSD(12, none, us) << "$12.00";
        QTest::newRow("currency with grouping") << NumberText::currencyUSD(1234.567, none, us) << "$1,234.57";
        QTest::newRow("currency without decimals") << NumberText::currencyUSD(12, 0, us) << "$12";
        QTest::newRow("negative currency takes a minus") << NumberText::currencyUSD(-12, none, us) << "-$12.00";
        QTest::newRow("dollars abroad are US dollars") << NumberText::currencyUSD(12, none, gb) << "US$12.00";
        QTest::newRow("German currency pattern") << NumberText::currencyUSD(12, none, de) << "12,00\u00a0US$";
    }
    void format()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }
};

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
