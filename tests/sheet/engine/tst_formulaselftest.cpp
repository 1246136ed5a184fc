// The "--formula-test" run: its exact lines in an English locale and what a
// comma-decimal locale makes of them.

#include "sheet/engine/FormulaSelfTest.h"

#include <QTest>
#include <QTextStream>

namespace {

// One literal per printed line.
const char kExpected[] =
    "=SUM(B2:B4) → 1,650.5 ok\n"
    "=AVERAGE(B2:B4) → 550.1667 ok\n"
    "=MIN(B2:B4) → 100 ok\n"
    "=MAX(B2:B4) → 1,200 ok\n"
    "=COUNT(A1:B4) → 3 ok\n"
    "=COUNTA(A1:B4) → 8 ok\n"
    "=COUNTIF(B2:B4,\">200\") → 2 ok\n"
    "=SUMIF(A2:A4,\"rent\",B2:B4) → 1,300 ok\n"
    "=MEDIAN(B2:B4) → 350.5 ok\n"
    "=PRODUCT(2,3,4) → 24 ok\n"
    "=ROUND(2.345,2) → 2.35 ok\n"
    "=ROUNDUP(2.1,0) → 3 ok\n"
    "=ROUNDDOWN(-2.9,0) → -2 ok\n"
    "=INT(-2.5) → -3 ok\n"
    "=ABS(-4) → 4 ok\n"
    "=SQRT(16) → 4 ok\n"
    "=POWER(2,10) → 1,024 ok\n"
    "=MOD(10,3) → 1 ok\n"
    "=2+3*4^2 → 50 ok\n"
    "=(2+3)*4 → 20 ok\n"
    "=-B4% → #ERR ok\n"
    "=50%*B4 → 50 ok\n"
    "=IF(B2>1000,\"big\",\"small\") → big ok\n"
    "=IF(B4>1000,1) → FALSE ok\n"
    "=AND(B2>0,B3>0) → TRUE ok\n"
    "=OR(B2<0,B3<0) → FALSE ok\n"
    "=NOT(C2) → FALSE ok\n"
    "=A2&\" \"&B4 → Rent 100 ok\n"
    "=CONCAT(A2,\"-\",A3) → Rent-Food ok\n"
    "=LEN(A3) → 4 ok\n"
    "=UPPER(a2) → RENT ok\n"
    "=LOWER(A2) → rent ok\n"
    "=TRIM(\"  a   b \") → a b ok\n"
    "=LEFT(A2,2) → Re ok\n"
    "=RIGHT(A2,2) → nt ok\n"
    "=MID(A2,2,2) → en ok\n"
    "=B5*2 → 3,101 ok\n"
    "=$B$2+1 → 1,201 ok\n"
    "=1/0 → #DIV/0! ok\n"
    "=NOPE(1) → #NAME? ok\n"
    "=C1 → #LOOP ok\n"
    "=A2+1 → #VALUE! ok\n"
    "=Z101 → #REF! ok\n"
    "=SUM( → #ERR ok\n"
    "=\"a\"=\"A\" → TRUE ok\n"
    "=B2<>B3 → TRUE ok\n"
    "=LEN(C3) → 3 ok\n"
    "=PI()>3 → TRUE ok\n"
    "rewrite → =SUM(XB2:XB5)+#REF!&\"B2\"+LOG10(XA1)\n"
    "csv → [[\"a\", \"b, \\\"c\\\"\", \"3\"], [\"x\", \"\", \"z\"]]\n"
    "ALL OK\n";

// Collects the printed run in a string and returns it. The count of failures is handed over only
// if the caller passes a pointer for it.
QString run(const QLocale& locale, int* failures = nullptr)
{
    QString text;
    QTextStream out(&text);
    const int count = printFormulaSelfTest(out, locale);
    if (failures)
        *failures = count;
    return text;
}

} // namespace

// The output is compared as one text, so a changed, missing or reordered line fails the test just
// as a wrong value does. A line added to the self-test needs its literal in kExpected too.
class FormulaSelfTestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These locales all group with a comma and use a decimal point, so one expected text serves
    // every row.
    void printsEveryLineInEnglish_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("English, United States") << QLocale(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("English, United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom);
        QTest::newRow("the C locale groups with a comma") << QLocale::c();
    }

    void printsEveryLineInEnglish()
    {
        QFETCH(QLocale, locale);
        // Starts at -1 so that a count that was never written cannot pass for zero failures.
        int failures = -1;
        const QString text = run(locale, &failures);
        QCOMPARE(text, QString::fromUtf8(kExpected));
        QCOMPARE(failures, 0);
    }

    void commaDecimalLocaleCountsItsFailures()
    {
        int failures = -1;
        const QStringList lines = run(QLocale(QLocale::German, QLocale::Germany), &failures).split(u'\n');
        // Nine expected results hold a separator: 1,650.5, 550.1667, 1,200, 1,300, 350.5, 2.35,
        // 1,024, 3,101 and 1,201. German swaps point and comma, so exactly these differ, while
        // plain ones such as 100 still match.
        QCOMPARE(failures, 9);
        QCOMPARE(lines.first(), QString::fromUtf8("=SUM(B2:B4) \u2192 1.650,5 EXPECTED 1,650.5"));
        QCOMPARE(lines[2], QString::fromUtf8("=MIN(B2:B4) \u2192 100 ok"));
        // The text ends with a line break, so the split leaves an empty last entry and the summary
        // is the one before it.
        QCOMPARE(lines[lines.size() - 2], QStringLiteral("9 FAILED"));
    }

    // The launch option checks the language, not the user's number format:
    // a German default locale still reads "1,200" as twelve hundred.
    void launchOptionIgnoresTheUsersLocale()
    {
        // A default-constructed QLocale takes the current default, kept here to be put back.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QString text;
        QTextStream out(&text);
        const int status = runFormulaSelfTest(out);
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave German set for later tests.
        QLocale::setDefault(before);
        QCOMPARE(text, QString::fromUtf8(kExpected));
        QCOMPARE(status, 0);
    }
};

QTEST_GUILESS_MAIN(FormulaSelfTestTest)
#include "tst_formulaselftest.moc"
