// Formula texts and what their cell shows: the grammar, references, errors
// and every built-in function.

#include "FormulaTestSupport.h"

#include "sheet/engine/CellKey.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

// A row puts the formula into `key` (H9 unless said) of the given cells.
void add(const char* name, const QString& formula, const CellValue& expected, CellTexts cells = {},
         const QString& key = QStringLiteral("H9"))
{
    // Inserted last, so the formula replaces any text the row gave for the same key. The default
    // H9 lies outside the ranges the rows sum, so a formula meets itself only where a row names
    // another key.
    cells.insert(key, formula);
    // The streamed order must match the columns: cells, key, expected.
    QTest::newRow(name) << cells << key << expected;
}

// Fills a column from row 1 downwards. An empty string leaves its cell out of the map but still
// uses up a row: {"1", "", "x"} sets A1 and A3 and gives no A2.
CellTexts column(const QString& letter, const QStringList& texts)
{
    CellTexts cells;
    for (int i = 0; i < texts.size(); ++i) {
        if (!texts[i].isEmpty())
            cells.insert(letter + QString::number(i + 1), texts[i]);
    }
    return cells;
}

// Takes `a` by value, so the caller's map stays as it was. On a shared key the text from `b` wins;
// the rows here join column A with column B, where no keys meet.
CellTexts merged(CellTexts a, const CellTexts& b)
{
    a.insert(b);
    return a;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row. A row
// carries its whole sheet, so rows share no state and can be added or reordered freely.
class FormulaTest : public QObject
{
    Q_OBJECT

private:
    // Has to run before the first add() of a _data slot, because a row can only be filled once its
    // columns exist. The names are the ones check() fetches by.
    void columns()
    {
        QTest::addColumn<CellTexts>("cells");
        QTest::addColumn<QString>("key");
        QTest::addColumn<CellValue>("expected");
    }

    // Builds a new Evaluator from the row's cells, so nothing computed for one row can reach the
    // next. The comparison is with the cell's value, errors included, not with a formatted text.
    void check()
    {
        QFETCH(CellTexts, cells);
        QFETCH(QString, key);
        QFETCH(CellValue, expected);
        QCOMPARE(Evaluator(cells).cellValue(key), expected);
    }

private Q_SLOTS:
    void grammar_data()
    {
        columns();
        // (2^3)^2 is 8^2 = 64; grouping from the right would give 2^9 = 512.
        add("power is left-associative", "=2^3^2", N(64));
        // The sign belongs to the base: (-2)^2 is 4, where a looser minus would give -4.
        add("minus binds tighter than power", "=-2^2", N(4));
        add("negative exponent", "=2^-1", N(0.5));
        add("power before product before sum", "=2+3*4^2", N(50));
        add("product of power", "=2*3^2", N(18));
        add("brackets first", "=(2+3)*4", N(20));
        add("subtraction is left-associative", "=10-2-3", N(5));
        add("division is left-associative", "=8/2/2", N(2));
        // Numbers inside a formula take no exponent, although a cell whose own text is 1e5 reads
        // as 100000.
        add("no exponent in numbers", "=1e5", E("#ERR"));
        // One comparison per level is allowed. With brackets, as in the next row, 1<2 becomes
        // TRUE, counts as 1, and 1<3 is TRUE.
        add("comparison chain is an error", "=1<2<3", E("#ERR"));
        add("bracketed comparison compares TRUE as one", "=(1<2)<3", T("TRUE"));
        add("two numbers side by side", "=1 2", E("#ERR"));
        add("spaces around every token", "= 1 + 2 ", N(3));
        add("tabs and line breaks are white space", "=1\t+\n2", N(3));
        // The percent sign has to touch the digits of a number: 5% is 0.05, but after a space, a
        // second percent, a reference or a bracket it is an error.
        add("percent", "=5%", N(0.05));
        add("percent after a space", "=5 %", E("#ERR"));
        add("double percent", "=50%%", E("#ERR"));
        add("percent after a reference", "=-B4%", E("#ERR"));
        add("percent after brackets", "=(5)%", E("#ERR"));
        add("percent before a product", "=50%*B4", N(50), {{"B4", "100"}});
        add("leading point", "=.5", N(0.5));
        add("two points", "=1.2.3", E("#ERR"));
        add("lone point", "=.", E("#ERR"));
        add("vulgar fraction is no number", QString::fromUtf8("=½"), E("#ERR"));
        add("doubled quote inside text", "=\"a\"\"b\"", T("a\"b"));
        add("unterminated text", "=\"abc", E("#ERR"));
        add("empty text", "=\"\"", T(""));
        add("text equality ignores case", "=\"a\"=\"A\"", T("TRUE"));
        // Plus hands its operand on unchanged, text included, while minus needs a number and so
        // fails on a word.
        add("plus leaves text", "=+\"a\"", T("a"));
        add("minus coerces text", "=-\"a\"", E("#VALUE!"));
        add("double minus", "=--3", N(3));
        add("minus plus minus", "=-+-3", N(3));
        add("minus of numeric text", "=-\"4\"", N(-4));
        // Division looks at its divisor before it coerces the dividend, so the zero wins over the
        // word. The three rows below pin the opposite for the other operators: the word on the
        // left fails before 1/0 on the right is reached.
        add("divisor is checked first", "=\"x\"/0", E("#DIV/0!"));
        add("product coerces left first", "=\"x\"*(1/0)", E("#VALUE!"));
        add("sum coerces left first", "=\"x\"+(1/0)", E("#VALUE!"));
        add("power coerces base first", "=\"x\"^(1/0)", E("#VALUE!"));
        // A reference is one letter and a row, so AA1 is taken as a name. One letter with a row
        // off the sheet still has the shape of a reference and gives #REF! instead, as the rows
        // for A0 and Z101 show.
        add("two letters are no reference", "=AA1", E("#NAME?"));
        add("function name alone", "=LOG10", E("#NAME?"));
        add("row zero", "=A0", E("#REF!"));
        add("row past the sheet", "=Z101", E("#REF!"));
        add("accented column letter", QString::fromUtf8("=É1"), E("#REF!"));
        add("decomposed accented letter", QString::fromUtf8("=E\u03011"), E("#REF!"));
        // The digit is an Arabic-Indic one. It counts as a digit for the shape of a reference but
        // never names a row, hence #REF! and not #NAME?.
        add("row in other digits", QString::fromUtf8("=A١"), E("#REF!"));
        add("absolute reference", "=$A$1", N(7), {{"A1", "7"}});
        add("lower-case reference", "=a1", N(7), {{"A1", "7"}});
        add("mixed reference", "=$a1", N(7), {{"A1", "7"}});
        add("leading zero in row", "=A01", N(7), {{"A1", "7"}});
        add("huge row", "=A99999999999999999999", E("#REF!"));
        // The marker is read as an operand that yields #REF!; other text after a hash is a grammar
        // error.
        add("REF marker", "=#REF!+1", E("#REF!"));
        add("other hash", "=#N/A", E("#ERR"));
        add("TRUE", "=TRUE", T("TRUE"));
        add("true in lower case", "=true", T("TRUE"));
        // A following bracket makes a call of any name, even of TRUE or of something shaped like a
        // reference, and then the function lookup fails.
        add("TRUE is no function", "=TRUE()", E("#NAME?"));
        add("function in lower case", "=sum(1,2)", N(3));
        add("space before bracket", "=SUM (1,2)", N(3));
        add("dollar in function name", "=$SUM(1,2)", N(3));
        add("name then bracket is a call", "=A1 (2)", E("#NAME?"));
        add("no arguments", "=SUM()", N(0));
        add("space in empty arguments", "=SUM( )", N(0));
        add("missing last argument", "=SUM(1,)", E("#ERR"));
        add("missing first argument", "=SUM(,1)", E("#ERR"));
        add("open call", "=SUM(", E("#ERR"));
        add("unclosed call", "=SUM(1", E("#ERR"));
        // A range may only stand as a whole argument, not as an operand and not outside a call.
        add("arithmetic on a range", "=SUM(A1:A3+1)", E("#ERR"));
        add("range outside a call", "=A1:A3", E("#ERR"));
        add("range to a non-reference", "=SUM(A1:B)", E("#REF!"));
        add("range off the sheet", "=SUM(A1:A101)", E("#REF!"));
        add("spaces around the colon", "=SUM(A1 : A3)", N(6), column("A", {"1", "2", "3"}));
        // The corners are put in order first, so B3:A1 covers A1 to B3: 1+2+3+4+5+6 = 21.
        add("range ends swapped", "=SUM(B3:A1)", N(21),
            merged(column("A", {"1", "2", "3"}), column("B", {"4", "5", "6"})));
        // Arguments are evaluated before the function sees them, so an error in the branch IF
        // would not take still comes out. The next row shows that this happens even before the
        // name is looked up.
        add("every argument is evaluated", "=IF(TRUE,1,1/0)", E("#DIV/0!"));
        add("arguments before the name", "=NOPE(1/0)", E("#DIV/0!"));
        add("unknown function", "=NOPE(1)", E("#NAME?"));
        add("division by zero", "=1/0", E("#DIV/0!"));
        add("division by negative zero", "=1/-0", E("#DIV/0!"));
        // A negative base with a fractional exponent has no real result, so the power gives
        // not-a-number, which a cell reports as #NUM!.
        add("not-a-number result", "=(-8)^(1/3)", E("#NUM!"));
        add("infinite result", "=10^400", E("#NUM!"));
        // Finiteness is checked on a cell's result, not on each step: 10^400 alone fails, but as
        // an operand the infinity can still be compared or joined to text.
        add("infinity may be compared", "=10^400>1", T("TRUE"));
        add("infinity may become text", "=10^400&\"\"", T("inf"));
        // The power overflows to infinity, so the error is #NUM! and not the one for division.
        add("zero to a negative power", "=0^-1", E("#NUM!"));
        add("text infinity read by a formula", "=\"inf\"+0", E("#NUM!"));
        add("cell refers to itself", "=C1", E("#LOOP"), {}, QStringLiteral("C1"));
        // D1 is not part of the cycle, but it depends on C1, which is, and shows the same error.
        add("cell refers into a cycle", "=C1", E("#LOOP"), {{"C1", "=C1"}}, QStringLiteral("D1"));
        add("range holds the cell", "=SUM(A1:A3)", E("#LOOP"), {}, QStringLiteral("A2"));
        add("ring of three", "=B1", E("#LOOP"), {{"B1", "=C1"}, {"C1", "=A1"}}, QStringLiteral("A1"));
        // Reading a cell twice is no loop. This row and the next guard against a mark that stays
        // set once a cell is done: with D1 = 1 the diamond gives 1 + 1*3 = 4.
        add("same cell twice side by side", "=A1+A1", N(14), {{"A1", "7"}});
        add("diamond of references", "=B1+C1", N(4), {{"B1", "=D1"}, {"C1", "=D1*3"}, {"D1", "1"}});
        add("reference to an empty cell is blank", "=A1", Empty());
        add("blank counts as zero", "=A1+1", N(1));
        add("blank joins as nothing", "=A1&\"x\"", T("x"));
        // A lone equals sign stays text, while one more space makes it a formula with nothing in
        // it.
        add("equals sign alone is text", "=", T("="));
        add("equals and a space", "= ", E("#ERR"));
        // The combining mark joins the equals sign into one user-perceived character, so the text
        // does not start with a plain equals sign.
        add("equals with a combining mark is text", QString::fromUtf8("=\u0301"), T(QString::fromUtf8("=\u0301")));
        add("text left over", "=1)", E("#ERR"));
        // With a text on either side both are compared as texts, and "10" sorts before "9". As
        // numbers the answer would be FALSE.
        add("comparison of texts and numbers", "=\"10\"<9", T("TRUE"));
        add("not equal", "=1<>2", T("TRUE"));
        add("less or equal", "=2<=2", T("TRUE"));
        add("greater or equal", "=1>=2", T("FALSE"));
        add("comparison below concatenation", "=\"a\"&\"b\"=\"AB\"", T("TRUE"));
        // The sum comes first: 1+2 is 3, then joined with 3. The other way round, 1 plus "23"
        // would give 24.
        add("concatenation below addition", "=1+2&3", T("33"));
        // The sum of the doubles is 0.30000000000000004; fifteen significant digits in the text
        // form bring it back to 0.3.
        add("concatenation of numbers", "=0.1+0.2&\"\"", T("0.3"));
        add("concatenation of truth values", "=TRUE&FALSE", T("TRUEFALSE"));
        add("number text of a cell", "=A1", N(1200), {{"A1", "1,200"}});
        add("quoted cell is text", "=A1", T("x"), {{"A1", "'x"}});
        add("text cell in arithmetic", "=A1+1", E("#VALUE!"), {{"A1", "Rent"}});
        add("numeric text cell in arithmetic", "=A1+1", N(8), {{"A1", "'7"}});
        add("truth cell in arithmetic", "=A1+1", N(2), {{"A1", "TRUE"}});
        add("error of a referenced cell", "=A1+1", E("#DIV/0!"), {{"A1", "=1/0"}});
        // The left operand is evaluated first, so its unknown name hides the division by zero on
        // the right.
        add("first error wins", "=A1+B1", E("#NAME?"), {{"A1", "=X"}, {"B1", "=1/0"}});
        // Unlike =10^400>1 above, the infinity here is A1's own result, so A1 already fails and
        // the comparison gets its error.
        add("referenced infinity fails there", "=A1>1", E("#NUM!"), {{"A1", "=10^400"}});
        add("underscore ends a reference", "=SUM(A1_)", E("#NAME?"), {{"A1", "1"}});
        add("dollar only", "=$", E("#NAME?"));
        add("unknown character", "=1+@", E("#ERR"));
        add("Cyrillic name", QString::fromUtf8("=пример"), E("#NAME?"));
        add("quoted text keeps white space", "=\" a \"", T(" a "));
        add("text with an emoji", QString::fromUtf8("=\"👍🏽\""), T(QString::fromUtf8("👍🏽")));
    }

    void grammar() { check(); }

    void functions_data()
    {
        columns();
        add("SUM of nothing", "=SUM()", N(0));
        add("SUM coerces single values", "=SUM(1,\"2\",TRUE)", N(4));
        // A single argument has to read as a number or the call fails, and a reference to one cell
        // counts as single. In a range only number cells take part and the rest are passed over,
        // so A1 and A1:A2 treat the same text differently.
        add("SUM of a word fails", "=SUM(\"x\")", E("#VALUE!"));
        add("SUM of a text cell fails", "=SUM(A1)", E("#VALUE!"), {{"A1", "Rent"}});
        add("SUM of a range skips texts", "=SUM(A1:A2)", N(5), {{"A1", "Rent"}, {"A2", "5"}});
        add("SUM of a range skips truth values", "=SUM(A1:A2)", N(5), {{"A1", "TRUE"}, {"A2", "5"}});
        add("SUM of a truth cell counts it", "=SUM(A1)", N(1), {{"A1", "TRUE"}});
        // A blank passed singly coerces to zero and is counted. COUNTA leaves blanks out, though
        // an empty text made by a formula counts there.
        add("COUNT of an empty cell", "=COUNT(A1)", N(1));
        add("COUNT of a range", "=COUNT(A1:A3)", N(1), column("A", {"1", "x", "TRUE"}));
        add("COUNT of a word fails", "=COUNT(\"x\")", E("#VALUE!"));
        add("COUNTA skips blanks", "=COUNTA(A1:A3)", N(2), column("A", {"1", "", "x"}));
        add("COUNTA counts an empty text", "=COUNTA(A1)", N(1), {{"A1", "=\"\""}});
        add("AVERAGE of nothing", "=AVERAGE()", E("#DIV/0!"));
        add("AVG of texts", "=AVG(A1:A2)", E("#DIV/0!"), column("A", {"a", "b"}));
        add("AVERAGE", "=AVERAGE(1,2,3,4)", N(2.5));
        add("MIN of nothing", "=MIN()", N(0));
        add("MAX of nothing", "=MAX()", N(0));
        add("MIN", "=MIN(3,-1,2)", N(-1));
        add("MAX", "=MAX(3,-1,2)", N(3));
        add("MEDIAN odd", "=MEDIAN(3,1,2)", N(2));
        // Sorted, the values are 1, 2, 3, 4, and the median is the mean of the middle two, 2.5.
        add("MEDIAN even", "=MEDIAN(4,1,3,2)", N(2.5));
        add("MEDIAN of nothing", "=MEDIAN()", E("#NUM!"));
        // The text reads as not-a-number and has to sort last: 1, 2, NaN has 2 in the middle.
        // Sorted first it would give 1, and dropped it would give 1.5.
        add("MEDIAN with not-a-number", "=MEDIAN(\"nan\",1,2)", N(2));
        add("PRODUCT of nothing", "=PRODUCT()", N(1));
        add("PRODUCT", "=PRODUCT(2,3,4)", N(24));
        add("ROUND half up", "=ROUND(2.345,2)", N(2.35));
        add("ROUND half of a binary fraction", "=ROUND(2.675,2)", N(2.68));
        // 1.005*100 is 100.49999999999999 in binary. Fifteen digits turn that into 100.5, which
        // rounds to 101 and gives 1.01; without that step the result would be 1.
        add("ROUND removes representation error", "=ROUND(1.005,2)", N(1.01));
        add("ROUND negative half away from zero", "=ROUND(-2.5)", N(-3));
        add("ROUND half away from zero", "=ROUND(0.5)", N(1));
        add("ROUND to hundreds", "=ROUND(1234,-2)", N(1200));
        // The places are rounded to 2 here; truncating them to 1 would give 1.2. RIGHT below
        // truncates its count instead.
        add("ROUND rounds its places", "=ROUND(1.23456,1.6)", N(1.23));
        add("ROUND with places past the integer range", "=ROUND(1,10^19)", E("#VALUE!"));
        add("ROUND with negative places past the integer range", "=ROUND(1,0-10^300)", E("#VALUE!"));
        add("ROUND with infinite places", "=ROUND(1,10^400)", E("#VALUE!"));
        // 400 places fit an integer, so the count is accepted and only the scaling runs out of
        // range. The rows above fail earlier, on the places themselves.
        add("ROUND with huge places is not finite", "=ROUND(1,400)", E("#NUM!"));
        add("ROUND with text places", "=ROUND(1,\"x\")", E("#VALUE!"));
        add("ROUND without arguments", "=ROUND()", E("#ARGS"));
        add("ROUNDUP", "=ROUNDUP(2.1,0)", N(3));
        // Up means away from zero and down means towards it, so -2.1 goes to -3 and -2.9 to -2.
        // INT always goes to the lower whole number.
        add("ROUNDUP negative", "=ROUNDUP(-2.1)", N(-3));
        add("ROUNDUP to tenths", "=ROUNDUP(1.01,1)", N(1.1));
        add("ROUNDDOWN negative", "=ROUNDDOWN(-2.9,0)", N(-2));
        add("ROUNDDOWN to tenths", "=ROUNDDOWN(1.99,1)", N(1.9));
        add("INT rounds down", "=INT(-2.5)", N(-3));
        add("ABS", "=ABS(-4)", N(4));
        add("SQRT", "=SQRT(16)", N(4));
        add("SQRT of a negative", "=SQRT(-1)", E("#NUM!"));
        add("POWER", "=POWER(2,10)", N(1024));
        add("POWER with one argument", "=POWER(2)", E("#ARGS"));
        add("POWER overflow flows on", "=POWER(10,400)>0", T("TRUE"));
        add("MOD", "=MOD(10,3)", N(1));
        // The result takes the sign of the divisor: -1 - 3*floor(-1/3) = -1 + 3 = 2, and in the
        // next row 1 - 3 = -2.
        add("MOD of a negative", "=MOD(-1,3)", N(2));
        add("MOD by a negative", "=MOD(1,-3)", N(-2));
        add("MOD by zero", "=MOD(5,0)", E("#DIV/0!"));
        // Both arguments are coerced before the zero check, the reverse of the order the /
        // operator uses.
        add("MOD reads both before checking", "=MOD(\"x\",0)", E("#VALUE!"));
        add("PI ignores arguments", "=PI(1,2)", N(3.141592653589793));
        // A false condition with no third argument yields FALSE, but a true one with no second
        // argument is an argument error.
        add("IF without a second argument", "=IF(FALSE)", T("FALSE"));
        add("IF true without a value", "=IF(TRUE)", E("#ARGS"));
        add("IF without arguments", "=IF()", E("#ARGS"));
        add("IF with numeric text", "=IF(\"0\",\"a\",\"b\")", T("b"));
        add("IF with a word", "=IF(\"yes\",\"a\",\"b\")", E("#VALUE!"));
        // Text serves as a condition only if it reads as a number; the word TRUE in quotes is not
        // the truth value.
        add("IF with a TRUE text", "=IF(\"TRUE\",1,2)", E("#VALUE!"));
        add("IF evaluates every argument", "=IF(1,\"a\",\"b\",1/0)", E("#DIV/0!"));
        add("IF passes a blank through", "=IF(1,A1)", Empty());
        add("IF on a range takes its first value", "=IF(A1:A2,1,2)", N(2), column("A", {"0", "5"}));
        add("AND of nothing", "=AND()", E("#ARGS"));
        add("OR of nothing", "=OR()", E("#ARGS"));
        add("AND with a blank cell", "=AND(1,A1)", T("FALSE"));
        add("OR skips a blank cell", "=OR(0,A1)", T("FALSE"));
        add("OR with numeric text", "=OR(0,\"2\")", T("TRUE"));
        // AND and OR read their values from the left and stop once the result is settled, so the
        // word is never coerced. Swapped, as in the next row, it is read first and fails.
        add("AND stops at FALSE", "=AND(FALSE,\"x\")", T("FALSE"));
        add("AND reads a word first", "=AND(\"x\",FALSE)", E("#VALUE!"));
        add("AND over a range", "=AND(A1:A2)", T("TRUE"), column("A", {"1", "TRUE"}));
        add("OR stops at TRUE", "=OR(1,\"x\")", T("TRUE"));
        add("NOT of zero", "=NOT(0)", T("TRUE"));
        add("NOT of a truth cell", "=NOT(A1)", T("FALSE"), {{"A1", "TRUE"}});
        add("CONCAT of nothing", "=CONCAT()", T(""));
        add("CONCAT of mixed values", "=CONCAT(1.5,TRUE,A1,\"x\")", T("1.5TRUEx"));
        add("CONCAT of a range", "=CONCAT(A1:B1)", T("ab"), {{"A1", "a"}, {"B1", "b"}});
        add("CONCATENATE", "=CONCATENATE(\"a\",\"b\")", T("ab"));
        // The length is that of the number's text form, 12.5, not of the digits typed.
        add("LEN of a number", "=LEN(12.50)", N(4));
        add("LEN of an empty cell", "=LEN(A1)", N(0));
        // The letter with its accent, the emoji with its skin tone and the flag are one character
        // each, though each takes several code units.
        add("LEN counts user-perceived characters", QString::fromUtf8("=LEN(\"e\u0301👍🏽🇩🇪\")"), N(3));
        add("LEN counts CR LF once", "=LEN(A1)", N(3), {{"A1", "a\r\nb"}});
        add("UPPER of sharp s", QString::fromUtf8("=UPPER(\"straße\")"), T("STRASSE"));
        add("UPPER of Greek", QString::fromUtf8("=UPPER(\"αβγ\")"), T(QString::fromUtf8("ΑΒΓ")));
        add("LOWER", "=LOWER(\"RENT\")", T("rent"));
        add("LOWER of Cyrillic", QString::fromUtf8("=LOWER(\"ПРИВЕТ\")"), T(QString::fromUtf8("привет")));
        add("UPPER ignores the Turkish locale", "=UPPER(\"i\")", T("I"));
        add("TRIM", "=TRIM(\"  a   b \")", T("a b"));
        add("TRIM keeps tabs", "=TRIM(\" a\tb \")", T("a\tb"));
        add("TRIM keeps no-break spaces", QString::fromUtf8("=TRIM(\"\u00A0a\")"), T(QString::fromUtf8("\u00A0a")));
        add("LEFT of one", "=LEFT(\"abc\")", T("a"));
        add("LEFT of none", "=LEFT(\"abc\",0)", T(""));
        // LEFT accepts a negative count as none, and one longer than the text as all of it. Only
        // counts of a billion and beyond are refused; MID is stricter and fails on any negative
        // count.
        add("LEFT of a negative count", "=LEFT(\"abc\",-2)", T(""));
        add("LEFT of more than all", "=LEFT(\"abc\",9)", T("abc"));
        add("LEFT of a billion", "=LEFT(\"abc\",1000000000)", E("#VALUE!"));
        add("LEFT of a huge count", "=LEFT(\"abc\",10^300)", E("#VALUE!"));
        add("LEFT of an infinite count", "=LEFT(\"abc\",10^400)", E("#VALUE!"));
        add("LEFT of a word count", "=LEFT(\"abc\",\"x\")", E("#VALUE!"));
        add("LEFT of a combined character", QString::fromUtf8("=LEFT(\"e\u0301x\",1)"),
            T(QString::fromUtf8("e\u0301")));
        add("RIGHT truncates the count", "=RIGHT(\"abc\",2.9)", T("bc"));
        add("RIGHT of a flag", QString::fromUtf8("=RIGHT(\"ab🇩🇪\",1)"), T(QString::fromUtf8("🇩🇪")));
        // Minus binds first, so this is (-10)^9, which is still minus a billion because 9 is odd.
        add("RIGHT of a negative billion", "=RIGHT(\"abc\",-10^9)", E("#VALUE!"));
        add("MID", "=MID(\"abc\",2,5)", T("bc"));
        add("MID past the end", "=MID(\"abc\",5,1)", T(""));
        add("MID start zero", "=MID(\"abc\",0,1)", E("#VALUE!"));
        add("MID negative count", "=MID(\"abc\",1,-1)", E("#VALUE!"));
        // Both numbers are just inside the limit. Their sum, 1,999,999,998, still fits a 32-bit
        // integer.
        add("MID start and count near a billion", "=MID(\"abc\",999999999,999999999)", T(""));
        add("MID missing count", "=MID(\"abc\",2)", E("#ARGS"));
        add("MID of Cyrillic", QString::fromUtf8("=MID(\"привет\",2,3)"), T(QString::fromUtf8("рив")));
        add("COUNTIF greater", "=COUNTIF(A1:A3,\">1\")", N(2), column("A", {"1", "2", "3"}));
        add("COUNTIF ignores case", "=COUNTIF(A1:A3,\"rent\")", N(2), column("A", {"Rent", "RENT", "x"}));
        add("COUNTIF never matches blanks", "=COUNTIF(A1:A3,\"\")", N(0), column("A", {"x", "", "y"}));
        add("COUNTIF equals empty text", "=COUNTIF(A1:A2,\"=\")", N(1), {{"A1", "=\"\""}, {"A2", "x"}});
        add("COUNTIF less or equal", "=COUNTIF(A1:A3,\"<=2\")", N(2), column("A", {"1", "2", "3"}));
        add("COUNTIF not equal", "=COUNTIF(A1:A3,\"<>2\")", N(2), column("A", {"1", "2", "3"}));
        // The quoted cell holds the text 5, and it matches the number 5 as well.
        add("COUNTIF with a number", "=COUNTIF(A1:A2,5)", N(2), {{"A1", "5"}, {"A2", "'5"}});
        // The space stays in the operand, so it is no number and the texts are compared. A space
        // sorts before digits, so both cells match; as a number only 7 would.
        add("COUNTIF operand with a space compares texts", "=COUNTIF(A1:A2,\"> 5\")", N(2), column("A", {"1", "7"}));
        add("COUNTIF text comparison", "=COUNTIF(A1:A3,\">=b\")", N(2), column("A", {"a", "B", "c"}));
        add("COUNTIF missing condition", "=COUNTIF(A1:A3)", E("#ARGS"));
        // All three labels match but the third has no partner in B1:B2, so the sum is 1 + 2.
        add("SUMIF with sums", "=SUMIF(A1:A3,\"a\",B1:B2)", N(3),
            merged(column("A", {"a", "a", "a"}), column("B", {"1", "2"})));
        // The quoted 7 is text and adds nothing, whether or not it meets the condition.
        add("SUMIF over itself", "=SUMIF(A1:A2,\">0\")", N(5), {{"A1", "5"}, {"A2", "'7"}});
        add("SUMIF skips texts in sums", "=SUMIF(A1:A2,\"x\",B1:B2)", N(2),
            merged(column("A", {"x", "x"}), column("B", {"'1", "2"})));
        add("SUMIF missing condition", "=SUMIF(A1:A2)", E("#ARGS"));
        add("TODAY is text", "=TODAY()+1", E("#VALUE!"));
        add("TODAY", "=TODAY()", T(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        add("unknown function", "=NOPE(1)", E("#NAME?"));
        // The long s upper-cases to a plain S, so the name is found as SUM.
        add("upper-cased name with a long s", QString::fromUtf8("=\u017FUM(1,2)"), N(3));
        // Each sharp s becomes two letters, so the result would have 6,000,000 characters. The
        // next row would reach 5,000,000 by joining.
        add("long UPPER is refused", "=UPPER(A1)", E("#VALUE!"), {{"A1", QString(3'000'000, QChar(0xDF))}});
        add("long concatenation is refused", "=A1&A1", E("#VALUE!"), {{"A1", QString(2'500'000, u'x')}});
    }

    void functions() { check(); }

    // What "--formula-test" checks, in the same fixture: the sheet's own
    // numbers as the evaluator gives them.
    void fixture_data()
    {
        columns();
        // B5 is itself a formula, 1200 + 350.5 = 1550.5, so doubling it below gives 3101. C1
        // refers to itself, but no row here reads it, and it does no harm to the others.
        const CellTexts cells = {{"A1", "Item"},  {"B1", "Cost"}, {"A2", "Rent"}, {"B2", "1,200"}, {"A3", "Food"},
                                 {"B3", "350.5"}, {"A4", "Rent"}, {"B4", "100"},  {"A5", ""},      {"B5", "=B2+B3"},
                                 {"C1", "=C1"},   {"C2", "TRUE"}, {"C3", "'007"}};
        add("COUNT over labels", "=COUNT(A1:B4)", N(3), cells);
        add("COUNTA over labels", "=COUNTA(A1:B4)", N(8), cells);
        add("SUMIF by label", "=SUMIF(A2:A4,\"rent\",B2:B4)", N(1300), cells);
        add("formula of formulas", "=B5*2", N(3101), cells);
        add("quoted digits keep their zeros", "=LEN(C3)", N(3), cells);
        add("comparing grouped and plain numbers", "=B2<>B3", T("TRUE"), cells);
        // Compared as the full quotient, not as the rounded 550.1667 that the printed self-test
        // shows.
        add("AVERAGE", "=AVERAGE(B2:B4)", N(1650.5 / 3), cells);
    }

    void fixture() { check(); }

    // ROUND, ROUNDUP and ROUNDDOWN read the product back from its 15-digit
    // form before rounding, and skip that where it can't matter: near every
    // edge (halves, whole numbers, a few units in the last place either side)
    // and at random, each agrees with doing it every time.
    void roundingKeepsTheFifteenDigitRule()
    {
        // A fixed seed gives the same values on each run, so a failure can be repeated.
        QRandomGenerator random(1005);
        for (int places = -25; places <= 25; ++places) {
            // Puts the samples where rounding is delicate. For 2 places the scale is 0.01, so (17
            // + 0.5) * 0.01 = 0.175 comes back to about 17.5 once multiplied by 100.
            const double scale = std::pow(10.0, -places);
            QList<double> xs;
            for (int k = 0; k < 12; ++k) {
                const double whole = double(random.bounded(-100'000, 100'000));
                for (const double edge : {(whole + 0.5) * scale, whole * scale}) {
                    double below = edge;
                    double above = edge;
                    xs << edge;
                    // Steps one representable double at a time, so each edge yields seven values:
                    // itself and three neighbours on either side.
                    for (int ulp = 0; ulp < 3; ++ulp) {
                        below = std::nextafter(below, -HUGE_VAL);
                        above = std::nextafter(above, HUGE_VAL);
                        xs << below << above;
                    }
                }
            }
            // Each row below reads xs[row - 1], so the list needs at least kRowCount values before
            // the cells are built.
            while (xs.size() < CellKey::kRowCount)
                xs << (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(-20, 21));

            CellTexts cells;
            // Only the row is left as a placeholder: for -3 places, row 7 becomes (A7,-3).
            const QString arguments = QStringLiteral("(A%1,") + QString::number(places) + u')';
            for (int row = 1; row <= CellKey::kRowCount; ++row) {
                // Seventeen significant digits are enough to bring back the same double from text,
                // which the first comparison below relies on.
                cells.insert(QStringLiteral("A%1").arg(row), QString::number(xs[row - 1], 'g', 17));
                cells.insert(QStringLiteral("B%1").arg(row), QString(u"=ROUND" + arguments).arg(row));
                cells.insert(QStringLiteral("C%1").arg(row), QString(u"=ROUNDUP" + arguments).arg(row));
                cells.insert(QStringLiteral("D%1").arg(row), QString(u"=ROUNDDOWN" + arguments).arg(row));
            }
            const Evaluator evaluator(cells);
            for (int row = 1; row <= CellKey::kRowCount; ++row) {
                const double x = xs[row - 1];
                // Checked before the roundings: if the cell did not hold exactly x, the
                // differences after it would say nothing about ROUND.
                QCOMPARE(evaluator.cellValue(QStringLiteral("A%1").arg(row)), N(x));
                const double f = *readNumber(QStringLiteral("1e%1").arg(places));
                // The rule in its plain form, applied every time: scale, print with fifteen
                // digits, read back. If the printed text does not read as a number, the raw
                // product is used.
                const double y = readNumber(printfG15(x * f)).value_or(x * f);
                const double nearest = std::round(y) / f;
                // Away from zero: floor for negative values and ceil for the others. signbit also
                // sends a negative zero to floor, which keeps it as it is.
                const double up = (std::signbit(y) ? std::floor(y) : std::ceil(y)) / f;
                const double down = std::trunc(y) / f;
                // Kept in a variable because QVERIFY2 takes a plain pointer, which must stay valid
                // until the check is done. It names the input and places, which a bare comparison
                // would not show.
                const QByteArray where =
                    QStringLiteral("%1 to %2 places").arg(xs[row - 1], 0, 'g', 17).arg(places).toUtf8();
                QVERIFY2(evaluator.cellValue(QStringLiteral("B%1").arg(row)) == N(nearest), where.constData());
                QVERIFY2(evaluator.cellValue(QStringLiteral("C%1").arg(row)) == N(up), where.constData());
                QVERIFY2(evaluator.cellValue(QStringLiteral("D%1").arg(row)) == N(down), where.constData());
            }
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(FormulaTest)
#include "tst_formula.moc"
