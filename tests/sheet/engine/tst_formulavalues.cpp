// The value rules of the formula language: reading cell texts, coercions,
// comparison and the text form of numbers.

#include "FormulaTestSupport.h"

#include "sheet/engine/FormulaParser.h"

#include <QLocale>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Puts the kind in front of the value, so the number 42 and the text "42" cannot be mistaken for
// each other. The quotes around texts make kept spaces visible in a failure.
QString describe(const V& v)
{
    switch (v.kind()) {
    case V::Kind::Num:
        return QStringLiteral("num ") + numberText(v.numValue());
    case V::Kind::Str:
        return QStringLiteral("str \"") + v.strValue() + u'"';
    case V::Kind::Bool:
        return QStringLiteral("bool ") + v.text();
    case V::Kind::Blank:
        break;
    }
    return QStringLiteral("blank");
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

} // namespace

// The slots numberText and readNumber hide the free functions of the same names, so calls from
// inside the class need the leading ::.
class FormulaValuesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void literal_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number with spaces around") << " 42 " << "num 42";
        QTest::newRow("grouping commas are dropped") << "1,200" << "num 1200";
        // Commas are dropped wherever they stand, with no check for groups of three: 1,2,3 becomes
        // 123.
        QTest::newRow("commas anywhere are dropped") << "1,2,3" << "num 123";
        QTest::newRow("exponent") << "1e5" << "num 100000";
        QTest::newRow("hexadecimal") << "0x1A" << "num 26";
        QTest::newRow("leading point") << ".5" << "num 0.5";
        QTest::newRow("leading plus") << "+3" << "num 3";
        QTest::newRow("quote makes text") << "'42" << "str \"42\"";
        QTest::newRow("lone quote is the empty text") << "'" << "str \"\"";
        // The spaces in front of the quote go and so does the quote, but what follows stays text,
        // so the zeros survive.
        QTest::newRow("quote after trimming") << "  '007" << "str \"007\"";
        // The mark combines with the quote into another character, so nothing is stripped and the
        // whole text is kept.
        QTest::newRow("quote with a mark is no quote") << QString::fromUtf8("'\u0301x") << QString::fromUtf8("str \"'\u0301x\"");
        QTest::newRow("False with spaces") << "  False " << "bool FALSE";
        QTest::newRow("true in lower case") << "true" << "bool TRUE";
        QTest::newRow("long s upper-cases into FALSE") << QString::fromUtf8("fal\u017Fe") << "bool FALSE";
        QTest::newRow("TRUE1 is text") << "TRUE1" << "str \"TRUE1\"";
        QTest::newRow("minus alone is text") << "-" << "str \"-\"";
        // Words for infinity and not-a-number stay text when typed into a cell, and so does a
        // number too large for a double. The coercion in number() below does accept "inf".
        QTest::newRow("plus inf is text") << "+inf" << "str \"+inf\"";
        QTest::newRow("overflow is text") << "1e999" << "str \"1e999\"";
        QTest::newRow("nan is text") << "nan" << "str \"nan\"";
        QTest::newRow("percent sign is text") << "12 %" << "str \"12 %\"";
        QTest::newRow("vulgar fraction is text") << QString::fromUtf8("½") << QString::fromUtf8("str \"½\"");
        // Trimming serves only to recognise a number, a truth value or a quote; a text that is
        // none of these keeps its spaces.
        QTest::newRow("text keeps its spaces") << " 5 apples " << "str \" 5 apples \"";
        QTest::newRow("spaces only stay as they are") << "   " << "str \"   \"";
        QTest::newRow("no-break spaces are trimmed") << QString::fromUtf8("\u00A07\u00A0") << "num 7";
        QTest::newRow("a line break is not trimmed") << "7\n" << "str \"7\n\"";
    }

    void literal()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(describe(FormulaParser::literal(raw)), expected);
    }

    // Coercing a text is stricter about commas than reading a cell: "1,200" typed into a cell is a
    // number, but the same characters as a text value fail.
    void number_data()
    {
        QTest::addColumn<V>("value");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("expected");
        QTest::newRow("text with spaces") << V::str(" 12 ") << true << 12.0;
        QTest::newRow("text with grouping fails") << V::str("1,200") << false << 0.0;
        QTest::newRow("empty text fails") << V::str("") << false << 0.0;
        QTest::newRow("text inf is infinity") << V::str("inf") << true << kInf;
        QTest::newRow("text INFINITY is infinity") << V::str("INFINITY") << true << kInf;
        // The part after p is a power of two: 1 * 2^4 = 16.
        QTest::newRow("hexadecimal with exponent") << V::str("0x1p4") << true << 16.0;
        QTest::newRow("trailing point") << V::str("2.") << true << 2.0;
        QTest::newRow("TRUE is one") << V::boolean(true) << true << 1.0;
        QTest::newRow("FALSE is zero") << V::boolean(false) << true << 0.0;
        QTest::newRow("blank is zero") << V::blank() << true << 0.0;
        QTest::newRow("Arabic-Indic digits fail") << V::str(QString::fromUtf8("٣")) << false << 0.0;
    }

    void number()
    {
        QFETCH(V, value);
        QFETCH(bool, reads);
        QFETCH(double, expected);
        const std::optional<double> x = FormulaParser::number(value);
        QCOMPARE(x.has_value(), reads);
        // Rows that fail carry 0.0 only to fill the column, so it must not be compared, and the
        // empty optional must not be read.
        if (reads)
            QCOMPARE(*x, expected);
    }

    void truth_data()
    {
        QTest::addColumn<V>("value");
        QTest::addColumn<int>("expected"); // -1 fails
        QTest::newRow("text zero is false") << V::str("0") << 0;
        QTest::newRow("text abc fails") << V::str("abc") << -1;
        // Only a real truth value counts as one. The text goes through the number rules, where the
        // word fails.
        QTest::newRow("text TRUE fails") << V::str("TRUE") << -1;
        // Truth means not equal to zero, which holds for not-a-number as well.
        QTest::newRow("not-a-number is true") << V::num(kNan) << 1;
        QTest::newRow("blank is false") << V::blank() << 0;
        QTest::newRow("text 2 is true") << V::str(" 2 ") << 1;
    }

    void truth()
    {
        QFETCH(V, value);
        QFETCH(int, expected);
        const std::optional<bool> t = FormulaParser::truth(value);
        // Folds the three outcomes into one number, with -1 for a value that has no truth, to
        // match the column.
        QCOMPARE(t ? int(*t) : -1, expected);
    }

    void compare_data()
    {
        QTest::addColumn<V>("a");
        QTest::addColumn<V>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("texts ignore case") << V::str("abc") << V::str("ABC") << 0;
        QTest::newRow("text 10 before number 9") << V::str("10") << V::num(9) << -1;
        QTest::newRow("numbers compare as numbers") << V::num(9) << V::num(10) << -1;
        QTest::newRow("TRUE equals one") << V::boolean(true) << V::num(1) << 0;
        // A blank adapts to the other side: it equals zero next to a number and, in the next row,
        // the empty text next to a text.
        QTest::newRow("blank equals zero") << V::blank() << V::num(0) << 0;
        QTest::newRow("blank equals empty text") << V::blank() << V::str("") << 0;
        QTest::newRow("b after a") << V::str("b") << V::str("a") << 1;
        QTest::newRow("TRUE equals text true") << V::boolean(true) << V::str("true") << 0;
        QTest::newRow("space before digits") << V::str(" ") << V::str("0") << -1;
        // Not-a-number is neither less nor greater than 5, and what is neither counts as equal.
        QTest::newRow("not-a-number equals anything") << V::num(kNan) << V::num(5) << 0;
        QTest::newRow("composed equals decomposed") << V::str(QString::fromUtf8("\u00E9")) << V::str(QString::fromUtf8("e\u0301")) << 0;
        // Ignoring case does not turn the sharp s into two letters here, although the UPPER
        // function does.
        QTest::newRow("sharp s against SS") << V::str(QString::fromUtf8("ß")) << V::str("ss") << 1;
        // Needs order by code point. In UTF-16 the letter starts with the surrogate D835, which is
        // below E000, so comparing code units would give -1.
        QTest::newRow("astral letters after private use") << V::str(QString::fromUtf8("\U0001D400")) << V::str(QString::fromUtf8("\uE000")) << 1;
        QTest::newRow("Greek capitals ignore case") << V::str(QString::fromUtf8("ΑΒΓ")) << V::str(QString::fromUtf8("αβγ")) << 0;
    }

    void compare()
    {
        QFETCH(V, a);
        QFETCH(V, b);
        QFETCH(int, expected);
        QCOMPARE(FormulaParser::compare(a, b), expected);
    }

    void numberText_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("negative zero") << -0.0 << "0";
        // Whole numbers below 1e15 are written out in full; from there on the fifteen-digit form
        // takes over with its exponent.
        QTest::newRow("largest plain whole") << 999999999999999.0 << "999999999999999";
        QTest::newRow("1e15 uses an exponent") << 1e15 << "1e+15";
        QTest::newRow("1e16") << 1e16 << "1e+16";
        // The value is 1125899906842624.5, cut to fifteen significant digits.
        QTest::newRow("two to the fifty plus a half") << std::pow(2.0, 50) + 0.5 << "1.12589990684262e+15";
        QTest::newRow("negative fraction") << -2.5 << "-2.5";
        QTest::newRow("tenths add up") << 0.1 + 0.2 << "0.3";
        QTest::newRow("a third") << 1.0 / 3 << "0.333333333333333";
        QTest::newRow("small") << 1e-7 << "1e-07";
        QTest::newRow("infinity") << kInf << "inf";
        QTest::newRow("negative infinity") << -kInf << "-inf";
        QTest::newRow("not-a-number") << kNan << "nan";
        // The sign of not-a-number is dropped, so the text does not depend on how the value arose.
        QTest::newRow("negative not-a-number") << -kNan << "nan";
        QTest::newRow("negative whole") << -42.0 << "-42";
    }

    void numberText()
    {
        QFETCH(double, x);
        QFETCH(QString, expected);
        QCOMPARE(::numberText(x), expected);
    }

    // The fifteen-digit form must be printf's, whatever locale the process
    // runs in; compare against printf itself in the C locale over many values.
    void fifteenDigitsMatchPrintf()
    {
        // Covers zero, the smallest and largest doubles, both sides of the switch to an exponent,
        // and products such as 234.49999999999997 that ROUND depends on. Multiplying the largest
        // by 7.3 overflows, so infinity is compared too.
        const double samples[] = {0.0, 1.0, -1.5, 1e15, 1e-5, 123456.789, 1.0 / 3, 2.0 / 3, 1e300, 5e-324,
                                  1.7976931348623157e308, 0.1, 1e21, 1e-300, 9.999999999999999e14,
                                  100.49999999999999, 234.49999999999997, 123456789012345.6};
        // snprintf takes its decimal point from the process locale, so that must be C for the
        // expected text to hold a point.
        std::setlocale(LC_NUMERIC, "C");
        for (double x : samples) {
            for (double y : {x, -x, x * 7.3, x / 3}) {
                char expected[64];
                std::snprintf(expected, sizeof expected, "%.15g", y);
                QCOMPARE(printfG15(y), QString::fromLatin1(expected));
            }
        }
    }

    void numbersIgnoreTheProcessLocale()
    {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        // Copied at once, because a later setlocale call may overwrite the string the pointer
        // refers to.
        const QByteArray saved(previous ? previous : "C");
        // Either locale will do, since both write a decimal comma; French is tried only if German
        // is not installed.
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
            // No comma-decimal locale installed: at least show the C library
            // would have used a point, so the check below still means something.
            QVERIFY(std::setlocale(LC_NUMERIC, "C"));
        }
        QCOMPARE(::numberText(2.5), QStringLiteral("2.5"));
        QCOMPARE(::readNumber(u"2.5").value_or(0), 2.5);
        // The comma is a grouping mark whatever the locale, so it is dropped and 15 remains, not
        // one and a half.
        QCOMPARE(FormulaParser::literal(QStringLiteral("1,5")).numValue(), 15.0);
        std::setlocale(LC_NUMERIC, saved.constData());
    }

    // The whole text has to be a number, without spaces on either side; trimming is left to the
    // callers, as " 42 " in literal_data shows.
    void readNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading space") << " 1" << false;
        QTest::newRow("leading tab") << "\t1" << false;
        QTest::newRow("trailing space") << "1 " << false;
        QTest::newRow("sign and point") << "-.5" << true;
        QTest::newRow("exponent sign") << "1e-3" << true;
        QTest::newRow("bare exponent") << "1e" << false;
        QTest::newRow("hex prefix alone") << "0x" << false;
        // Hexadecimal .8 is one half, and p1 doubles it to 1.
        QTest::newRow("hexadecimal fraction") << "0x.8p1" << true;
        QTest::newRow("inf any case") << "InF" << true;
        QTest::newRow("infinity") << "-infinity" << true;
        QTest::newRow("nan") << "NaN" << true;
        // The literal is split so that the 2 is not taken into the octal escape, and the length is
        // given because the zero would otherwise end the text.
        QTest::newRow("embedded zero") << QString::fromLatin1("1\0" "2", 3) << false;
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("１") << false;
        // About 1.1e299, still below the largest double, so the length alone must not make it
        // fail.
        QTest::newRow("long digits") << QString(300, u'1') << true;
    }

    void readNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QCOMPARE(::readNumber(text).has_value(), reads);
    }
};

QTEST_GUILESS_MAIN(FormulaValuesTest)
#include "tst_formulavalues.moc"
