/*
 * Runs a table of formulas through the evaluator and prints each result beside a verdict. For each
 * pair a fresh copy of the fixture gets the formula in H9, the Evaluator works that cell out, and
 * resultText() renders the outcome for comparison with the expected text. Since texts are
 * compared, the locale passed in must write numbers as the table does, which runFormulaSelfTest()
 * ensures. The rewrite and CSV lines that follow are printed for reading and do not enter the
 * failure count.
 */
#include "sheet/engine/FormulaSelfTest.h"

#include "sheet/engine/Delimited.h"
#include "sheet/engine/Evaluator.h"
#include "sheet/engine/StructuralEdit.h"

#include <QStringList>

namespace {

// The small sheet the formulas read. C1 refers to itself to produce #LOOP, B5 is a formula that
// depends on other cells, and '007 is a text of three characters. Changing a cell can shift the
// expected results in kPairs.
const Evaluator::Cells& formulaTestCells()
{
    static const Evaluator::Cells cells = {
        {QStringLiteral("A1"), QStringLiteral("Item")}, {QStringLiteral("B1"), QStringLiteral("Cost")},
        {QStringLiteral("A2"), QStringLiteral("Rent")}, {QStringLiteral("B2"), QStringLiteral("1,200")},
        {QStringLiteral("A3"), QStringLiteral("Food")}, {QStringLiteral("B3"), QStringLiteral("350.5")},
        {QStringLiteral("A4"), QStringLiteral("Rent")}, {QStringLiteral("B4"), QStringLiteral("100")},
        {QStringLiteral("A5"), QString()},              {QStringLiteral("B5"), QStringLiteral("=B2+B3")},
        {QStringLiteral("C1"), QStringLiteral("=C1")},  {QStringLiteral("C2"), QStringLiteral("TRUE")},
        {QStringLiteral("C3"), QStringLiteral("'007")},
    };
    return cells;
}

struct Pair {
    const char* formula;
    const char* expected;
};

// Expected numbers are written as an English locale shows them.
constexpr Pair kPairs[] = {
    {"=SUM(B2:B4)", "1,650.5"},
    {"=AVERAGE(B2:B4)", "550.1667"},
    {"=MIN(B2:B4)", "100"},
    {"=MAX(B2:B4)", "1,200"},
    {"=COUNT(A1:B4)", "3"},
    {"=COUNTA(A1:B4)", "8"},
    {"=COUNTIF(B2:B4,\">200\")", "2"},
    {"=SUMIF(A2:A4,\"rent\",B2:B4)", "1,300"},
    {"=MEDIAN(B2:B4)", "350.5"},
    {"=PRODUCT(2,3,4)", "24"},
    {"=ROUND(2.345,2)", "2.35"},
    {"=ROUNDUP(2.1,0)", "3"},
    {"=ROUNDDOWN(-2.9,0)", "-2"},
    {"=INT(-2.5)", "-3"},
    {"=ABS(-4)", "4"},
    {"=SQRT(16)", "4"},
    {"=POWER(2,10)", "1,024"},
    {"=MOD(10,3)", "1"},
    {"=2+3*4^2", "50"},
    {"=(2+3)*4", "20"},
    {"=-B4%", "#ERR"},
    {"=50%*B4", "50"},
    {"=IF(B2>1000,\"big\",\"small\")", "big"},
    {"=IF(B4>1000,1)", "FALSE"},
    {"=AND(B2>0,B3>0)", "TRUE"},
    {"=OR(B2<0,B3<0)", "FALSE"},
    {"=NOT(C2)", "FALSE"},
    {"=A2&\" \"&B4", "Rent 100"},
    {"=CONCAT(A2,\"-\",A3)", "Rent-Food"},
    {"=LEN(A3)", "4"},
    {"=UPPER(a2)", "RENT"},
    {"=LOWER(A2)", "rent"},
    {"=TRIM(\"  a   b \")", "a b"},
    {"=LEFT(A2,2)", "Re"},
    {"=RIGHT(A2,2)", "nt"},
    {"=MID(A2,2,2)", "en"},
    {"=B5*2", "3,101"},
    {"=$B$2+1", "1,201"},
    {"=1/0", "#DIV/0!"},
    {"=NOPE(1)", "#NAME?"},
    {"=C1", "#LOOP"},
    {"=A2+1", "#VALUE!"},
    {"=Z101", "#REF!"},
    {"=SUM(", "#ERR"},
    {"=\"a\"=\"A\"", "TRUE"},
    {"=B2<>B3", "TRUE"},
    {"=LEN(C3)", "3"},
    {"=PI()>3", "TRUE"},
};

// Grouped in the locale, with up to four fraction digits and no trailing
// zeros. The C locale groups too: its separator is the comma.
QString displayNumber(double x, QLocale locale)
{
    // The C locale leaves grouping out unless this option is cleared. The locale is a by-value
    // copy, so the caller's own stays as it was.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Four fixed digits come first and are then trimmed: 1650.5 becomes 1,650.5000 and ends as
    // 1,650.5, while 1200 becomes 1,200.0000, loses its zeros and then the bare point.
    QString text = locale.toString(x, 'f', 4);
    const QString point = locale.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    if (at < 0)
        return text;
    const QString zero = locale.zeroDigit();
    while (text.endsWith(zero) && text.size() > at + point.size())
        text.chop(zero.size());
    if (text.size() == at + point.size())
        text.chop(point.size());
    return text;
}

// An error shows as its code, so a pair can expect a failure such as #DIV/0! in the same way as a
// value.
QString resultText(const FormulaResult& result, const QLocale& locale)
{
    if (result.isError())
        return result.error().code();
    const V& v = result.value();
    if (v.isNum())
        return displayNumber(v.numValue(), locale);
    return v.text();
}

// Quotes and backslashes are escaped and the whole is quoted, so empty fields and embedded commas
// stay visible in the printed CSV line.
QString quotedField(const QString& field)
{
    QString out = QStringLiteral("\"");
    for (QChar c : field) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

} // namespace

int printFormulaSelfTest(QTextStream& out, const QLocale& locale)
{
    const QString arrow = QStringLiteral(" \u2192 ");
    const QString h9 = QStringLiteral("H9");
    int failures = 0;
    for (const Pair& pair : kPairs) {
        const QString formula = QString::fromUtf8(pair.formula);
        const QString expected = QString::fromUtf8(pair.expected);
        Evaluator::Cells cells = formulaTestCells();
        cells.insert(h9, formula);
        const QString result = resultText(Evaluator(cells).value(h9, {}), locale);
        const bool passed = result == expected;
        if (!passed)
            ++failures;
        out << formula << arrow << result << u' '
            << (passed ? QStringLiteral("ok") : QStringLiteral("EXPECTED ") + expected) << u'\n';
    }

    // Keys gain an X in front, which makes a rewritten reference easy to spot; C3 maps to nothing,
    // to exercise a reference that has no new place.
    const auto mapping = [](const QString& key) -> std::optional<QString> {
        if (key == QLatin1String("C3"))
            return std::nullopt;
        return u'X' + key;
    };
    // The quoted B2 and the name LOG10 look like cell keys without being references, so this
    // formula shows whether the rewrite tells them apart.
    out << "rewrite" << arrow
        << StructuralEdit::rewriteFormula(QStringLiteral("=SUM(B2:B5)+$C$3&\"B2\"+LOG10(A1)"), mapping) << u'\n';

    // Two rows that bring together a comma and doubled quotes inside a quoted field, a CRLF row
    // end and an empty field.
    const DelimitedTable rows =
        parseDelimited(QStringLiteral("a,\"b, \"\"c\"\"\",3\r\nx,,z"), QStringLiteral(","));
    QStringList rowTexts;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& field : row)
            fields << quotedField(field);
        rowTexts << u'[' + fields.join(QStringLiteral(", ")) + u']';
    }
    out << "csv" << arrow << u'[' + rowTexts.join(QStringLiteral(", ")) + u']' << u'\n';

    if (failures == 0)
        out << "ALL OK\n";
    else
        out << failures << " FAILED\n";
    out.flush();
    return failures;
}

int runFormulaSelfTest(QTextStream& out)
{
    // The fixture's "1,200" and the expected texts are written in the English
    // number format: checking them in the user's own format would test the
    // locale, not the formula language.
    return printFormulaSelfTest(out, QLocale(QLocale::English, QLocale::UnitedStates)) == 0 ? 0 : 1;
}
