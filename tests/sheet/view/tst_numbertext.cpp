/*
 * Checks how numbers become text and how typed text becomes a number again, each for a given
 * locale. decimal, percent, currencyUSD and scientific produce the text shown in cells.
 * typedNumber turns a number in the locale's own form into the plain form with a point, and
 * editableNumber goes the other way for the editors. Both return nothing when the text should stay
 * as it is, and editableNumber's result must read back through typedNumber as the same value.
 */
#include "sheet/view/NumberText.h"

#include <QTest>

#include <optional>

namespace {

const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale de(QLocale::German, QLocale::Germany);
const QLocale gb(QLocale::English, QLocale::UnitedKingdom);

// Stands for no chosen number of decimals. Each style then uses its own default: up to four digits
// for decimal, none for percent and two for currency.
std::optional<int> none = std::nullopt;

} // namespace

class TestNumberText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The formatters run while the table is being built, so each row already holds the finished
    // text and the test itself just compares two strings.
    void format_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grouping and trailing zeros dropped") << NumberText::decimal(1234.5, none, us) << "1,234.5";
        QTest::newRow("at most four fraction digits") << NumberText::decimal(2.0 / 3.0, none, us) << "0.6667";
        QTest::newRow("whole numbers show no point") << NumberText::decimal(42, none, us) << "42";
        // A chosen number of decimals is exact, so zeros are kept; without one they are dropped,
        // as in 42 above.
        QTest::newRow("fixed decimals keep zeros") << NumberText::decimal(3, 2, us) << "3.00";
        QTest::newRow("German grouping and comma") << NumberText::decimal(1234.5, none, de) << "1.234,5";
        QTest::newRow("negative decimal") << NumberText::decimal(-1234.5, none, us) << "-1,234.5";
        QTest::newRow("half rounds away from zero") << NumberText::decimal(2.5, 0, us) << "3";
        QTest::newRow("negative half rounds away from zero") << NumberText::decimal(-2.5, 0, us) << "-3";
        // 0.125 is held exactly in binary, so this is a true tie. Rounding halves to even would
        // give 0.12 instead.
        QTest::newRow("an exact binary half at two digits") << NumberText::decimal(0.125, 2, us) << "0.13";
        // The nearest double to 1.005 lies slightly below it, so rounding the held value would
        // give 1.00. The result must follow the decimal digits a person reads.
        QTest::newRow("1.005 rounds as it reads, not as it is held") << NumberText::decimal(1.005, 2, us) << "1.01";
        QTest::newRow("2.675 at two decimals") << NumberText::decimal(2.675, 2, us) << "2.68";
        QTest::newRow("a negative half-way decimal") << NumberText::decimal(-2.675, 2, us) << "-2.68";
        QTest::newRow("half-way at the fourth of up to four") << NumberText::decimal(1.00005, none, us) << "1.0001";
        QTest::newRow("currency 1.005") << NumberText::currencyUSD(1.005, none, us) << "$1.01";
        QTest::newRow("currency 10.075") << NumberText::currencyUSD(10.075, none, us) << "$10.08";
        QTest::newRow("negative currency half-way") << NumberText::currencyUSD(-10.075, none, us) << "-$10.08";
        QTest::newRow("German currency half-way") << NumberText::currencyUSD(1.005, none, de) << "1,01\u00a0US$";
        // The half appears after scaling: 0.12345 is 12.345 percent, which goes up to 12.35.
        QTest::newRow("percent half-way") << NumberText::percent(0.12345, 2, us) << "12.35%";
        QTest::newRow("percent 1.005 percent") << NumberText::percent(0.01005, 2, us) << "1.01%";
        // Guards the other side of the half-way rule: a correction that is too generous would lift
        // 2.67499 to 2.68.
        QTest::newRow("just below a half stays below") << NumberText::decimal(2.67499, 2, us) << "2.67";
        // 1e300 has 301 digits, so the first group is a single 1 followed by a comma. Comparing
        // four characters avoids spelling out the rest.
        QTest::newRow("too large to scale shows whole") << NumberText::decimal(1e300, 4, us).left(4) << "1,00";
        // Doubles near 1e15 are 0.125 apart, so the value is exact but has no finer digits to
        // round. The fourth decimal is filled with a zero.
        QTest::newRow("a value without finer digits keeps them")
            << NumberText::decimal(1000000000000000.125, 4, us) << "1,000,000,000,000,000.1250";
        QTest::newRow("scientific") << NumberText::scientific(1099511627776.0, 1, us) << "1.1E+12";
        QTest::newRow("scientific drops trailing zeros") << NumberText::scientific(-1234567.891, 3, us) << "-1.235E+06";
        QTest::newRow("scientific small") << NumberText::scientific(0.000012345, 2, us) << "1.23E-05";
        // One decimal turns 9.96 into 10.0, so the mantissa goes back to 1 and the exponent rises
        // from 7 to 8. The zero fraction is then dropped.
        QTest::newRow("scientific rounding carries") << NumberText::scientific(9.96e7, 1, us) << "1E+08";
        QTest::newRow("German scientific") << NumberText::scientific(1.5e12, 1, de) << "1,5E+12";
        // The value rounds to zero at four digits, and the sign must go with it or the cell would
        // read -0.
        QTest::newRow("a tiny negative shows no minus") << NumberText::decimal(-0.00001, none, us) << "0";
        QTest::newRow("percent without decimals") << NumberText::percent(0.256, none, us) << "26%";
        QTest::newRow("percent with a decimal") << NumberText::percent(0.256, 1, us) << "25.6%";
        QTest::newRow("negative percent") << NumberText::percent(-0.5, none, us) << "-50%";
        QTest::newRow("currency defaults to two decimals") << NumberText::currencyUSD(12, none, us) << "$12.00";
        QTest::newRow("currency with grouping") << NumberText::currencyUSD(1234.567, none, us) << "$1,234.57";
        QTest::newRow("currency without decimals") << NumberText::currencyUSD(12, 0, us) << "$12";
        QTest::newRow("negative currency takes a minus") << NumberText::currencyUSD(-12, none, us) << "-$12.00";
        // The amount is in US dollars whatever the locale. Where a bare dollar sign is not the
        // local currency, the text names the country.
        QTest::newRow("dollars abroad are US dollars") << NumberText::currencyUSD(12, none, gb) << "US$12.00";
        // A no-break space keeps the amount and the sign on one line.
        QTest::newRow("German currency pattern") << NumberText::currencyUSD(12, none, de) << "12,00\u00a0US$";
    }
    void format()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }
    // What a number typed in the locale's own form is kept as; nothing where
    // the engine reads the text as it is.
    void typedNumber_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QLocale fr(QLocale::French, QLocale::France);
        const QLocale in(QLocale::English, QLocale::India);
        // An empty text in the last column stands for no result; it hides the optional of the same
        // name above.
        const QString none;
        // In German the point groups and the comma marks the decimals, so the point is removed and
        // the comma becomes a point.
        QTest::newRow("German grouping and comma") << de << "1.234,5"
                                                   << "1234.5";
        QTest::newRow("German decimal comma") << de << "1,5"
                                              << "1.5";
        QTest::newRow("German many decimals") << de << "3,14159"
                                              << "3.14159";
        QTest::newRow("German negative with spaces around") << de << " -1.234,5 "
                                                            << "-1234.5";
        // A single point before exactly three digits counts as grouping here, so this is 1234 and
        // not a little over one.
        QTest::newRow("German grouping alone") << de << "1.234"
                                               << "1234";
        QTest::newRow("German scientific as shown") << de << "1,5E+3"
                                                    << "1500";
        // One digit after the point cannot be a group, so the text is not German grouping and
        // stays untouched.
        QTest::newRow("German: a point form is left to the engine") << de << "1234.5" << none;
        // A group needs three digits. With 23 between point and comma the text is not guessed at.
        QTest::newRow("German: misplaced grouping is left") << de << "1.23,5" << none;
        QTest::newRow("German: a formula is left") << de << "=1,5" << none;
        QTest::newRow("German: a quoted number is left") << de << "'1,5" << none;
        QTest::newRow("German: text is left") << de << "5 Äpfel" << none;
        QTest::newRow("German: infinity is left") << de << "inf" << none;
        // French groups digits with a space. The narrow no-break, the no-break and the plain space
        // must work alike, since a keyboard usually gives the plain one.
        QTest::newRow("French narrow no-break space") << fr << "1\u202f234,5"
                                                      << "1234.5";
        QTest::newRow("French no-break space") << fr << "1\u00a0234,5"
                                               << "1234.5";
        QTest::newRow("French plain space") << fr << "1 234,5"
                                            << "1234.5";
        QTest::newRow("French decimal comma") << fr << "0,25"
                                              << "0.25";
        // Here comma and point already mean what the engine expects, so there is nothing to
        // convert. The Indian row shows the same for groups of two digits.
        QTest::newRow("US English is read as it is") << us << "1,234.5" << none;
        QTest::newRow("Indian grouping is read as it is") << in << "12,34,567.5" << none;
    }
    // Stored numbers as the editors show them; typed back they read the same.
    void editableNumber_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const QLocale fr(QLocale::French, QLocale::France);
        const QString none;
        // Grouping is left out in the editor, so just the decimal sign differs from the stored
        // text.
        QTest::newRow("German decimal without grouping") << de << "1234567.5"
                                                         << "1234567,5";
        QTest::newRow("German negative") << de << "-3.14159"
                                         << "-3,14159";
        // The sign of zero is lost, which the check below accepts because -0 and 0 are equal as
        // numbers.
        QTest::newRow("German minus zero") << de << "-0"
                                           << "0";
        QTest::newRow("German tiny") << de << "1e-7"
                                     << "1E-07";
        QTest::newRow("French decimal") << fr << "1234.5"
                                        << "1234,5";
        QTest::newRow("German: hexadecimal is left") << de << "0x10" << none;
        QTest::newRow("German: infinity is left") << de << "inf" << none;
        // This stored text is no plain number. Shown as a German number it would change its
        // meaning, so it is passed over.
        QTest::newRow("German: commas are left") << de << "1,200" << none;
        QTest::newRow("German: text is left") << de << "12 apples" << none;
        QTest::newRow("US English is left") << us << "1234.5" << none;
    }
    void editableNumber()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const std::optional<QString> editable = NumberText::editableNumber(stored, locale);
        QCOMPARE(editable.value_or(QString()), shown);
        // The round trip compares numbers and not texts, because the spelling may change: 1e-7 is
        // shown as 1E-07 and need not come back letter for letter.
        if (editable)
            QCOMPARE(NumberText::typedNumber(*editable, locale).value_or(QString()).toDouble(), stored.toDouble());
    }
    void typedNumber()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(NumberText::typedNumber(typed, locale).value_or(QString()), stored);
    }
};

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
