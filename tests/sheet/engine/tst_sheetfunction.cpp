// The formula bar's function help: catalogue, signatures, value counts,
// completions and the function the caret is in.

#include "sheet/engine/SheetFunction.h"

#include <QTest>

namespace {

// Joins the names in list order, so one string comparison checks membership and order together. An
// empty list gives an empty string, which is how the suggestion rows write that nothing is
// offered.
QString names(const QList<SheetFunction>& list)
{
    QStringList out;
    for (const SheetFunction& f : list)
        out << f.name;
    return out.join(u' ');
}

} // namespace

class SheetFunctionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The order is part of the behaviour: suggestions keep it, so "=S" offers SUM SUMIF SQRT and
    // not the alphabetical SQRT SUM SUMIF.
    void catalogueOrder()
    {
        QCOMPARE(names(SheetFunction::all()),
                 QStringLiteral("SUM AVERAGE MIN MAX COUNT COUNTA COUNTIF SUMIF MEDIAN PRODUCT ROUND ROUNDUP "
                                "ROUNDDOWN INT ABS SQRT POWER MOD PI IF AND OR NOT CONCAT LEN UPPER LOWER TRIM "
                                "LEFT RIGHT MID TODAY"));
    }

    void entryTexts()
    {
        const SheetFunction* pi = SheetFunction::find(QStringLiteral("PI"));
        QVERIFY(pi);
        QCOMPARE(pi->about, QString::fromUtf8("3.14159\u2026"));
        QCOMPARE(SheetFunction::find(QStringLiteral("MOD"))->about, QStringLiteral("What's left after dividing"));
        QCOMPARE(SheetFunction::find(QStringLiteral("TODAY"))->about, QStringLiteral("Today's date"));
        const SheetFunction* sumif = SheetFunction::find(QStringLiteral("SUMIF"));
        QCOMPARE(sumif->params.size(), 3);
        QCOMPARE(sumif->params[0].kind, QStringLiteral("a range of cells, like B2:B9 (the cells to check)"));
        QCOMPARE(sumif->params[1].kind, QStringLiteral("a condition in quotes, like \">10\" or \"Rent\""));
        QCOMPARE(sumif->params[2].kind,
                 QStringLiteral("the cells to add, the same size as range (range itself if left out)"));
        QVERIFY(sumif->params[2].optional);
        QCOMPARE(SheetFunction::find(QStringLiteral("IF"))->params[2].kind,
                 QStringLiteral("a number, text in quotes, or a cell (FALSE if left out)"));
        // A lookup takes no near misses: CONCATENATE finds nothing although CONCAT is in the
        // catalogue.
        QVERIFY(!SheetFunction::find(QStringLiteral("AVG")));
        QVERIFY(!SheetFunction::find(QStringLiteral("CONCATENATE")));
    }

    // Square brackets mark a parameter that may be left out, and the ellipsis shows that more may
    // follow. The count agrees with the signature: ROUND has one required and one optional
    // parameter, hence 1 to 2, while the open end of SUM removes the upper bound, hence 1 or more.
    void signatureAndCount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("count");
        QTest::newRow("SUM") << "SUM" << QString::fromUtf8("SUM(number1, [number2], \u2026)") << "1 or more values";
        QTest::newRow("ROUND") << "ROUND" << "ROUND(number, [decimals])" << "1 to 2 values";
        QTest::newRow("SUMIF") << "SUMIF" << "SUMIF(range, criteria, [sum_range])" << "2 to 3 values";
        QTest::newRow("MID") << "MID" << "MID(text, start, count)" << "3 values";
        QTest::newRow("PI") << "PI" << "PI()" << "Nothing goes in the brackets";
        QTest::newRow("COUNTA") << "COUNTA" << QString::fromUtf8("COUNTA(value1, [value2], \u2026)") << "1 or more values";
        QTest::newRow("AND") << "AND" << QString::fromUtf8("AND(test1, [test2], \u2026)") << "1 or more values";
        QTest::newRow("NOT") << "NOT" << "NOT(test)" << "1 value";
        QTest::newRow("POWER") << "POWER" << "POWER(number, power)" << "2 values";
        QTest::newRow("LEFT") << "LEFT" << "LEFT(text, [count])" << "1 to 2 values";
        QTest::newRow("IF") << "IF" << "IF(test, value_if_true, [value_if_false])" << "2 to 3 values";
        QTest::newRow("TODAY") << "TODAY" << "TODAY()" << "Nothing goes in the brackets";
    }

    void signatureAndCount()
    {
        QFETCH(QString, name);
        QFETCH(QString, signature);
        QFETCH(QString, count);
        const SheetFunction* f = SheetFunction::find(name);
        QVERIFY(f);
        QCOMPARE(f->signature(), signature);
        QCOMPARE(f->countHint(), count);
    }

    // The letters at the end of the text are matched, in either case, against the start of each
    // name, and the text must begin with an equals sign. In "=A1+co" the word is co, which gives
    // the three COUNT names and then CONCAT, in catalogue order.
    void suggestions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no equals sign") << "SU" << "";
        QTest::newRow("S") << "=S" << "SUM SUMIF SQRT";
        QTest::newRow("lower case") << "=sum" << "SUM SUMIF";
        QTest::newRow("after an operator") << "=A1+co" << "COUNT COUNTA COUNTIF CONCAT";
        QTest::newRow("A") << "=A" << "AVERAGE ABS AND";
        QTest::newRow("ro") << "=ro" << "ROUND ROUNDUP ROUNDDOWN";
        QTest::newRow("unknown") << "=X" << "";
        QTest::newRow("AVG is not offered") << "=AV" << "AVERAGE";
        // No letters follow the bracket yet, so nothing is offered, unlike the bare equals sign,
        // which offers the whole catalogue.
        QTest::newRow("after a bracket") << "=SUM(" << "";
        // The digit breaks the word, so a cell reference does not bring up the names that "=A"
        // would.
        QTest::newRow("after a digit") << "=A1" << "";
        QTest::newRow("inside arguments") << "=SUM(1,me" << "MEDIAN";
        QTest::newRow("Cyrillic letters match nothing") << QString::fromUtf8("=п") << "";
    }

    void suggestions()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(names(SheetFunction::suggestions(text)), expected);
    }

    void everythingAfterEqualsAlone() { QCOMPARE(SheetFunction::suggestions(QStringLiteral("=")), SheetFunction::all()); }

    void current_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name"); // empty: nothing
        // Counted from 0. Rows with an empty name carry a 0 here that is not compared, as there is
        // no position to read it from.
        QTest::addColumn<int>("argument");
        QTest::newRow("open bracket") << "=SUM(" << "SUM" << 0;
        QTest::newRow("second argument") << "=SUM(A1," << "SUM" << 1;
        // The comma after A1>0 belongs to IF; SUM has had one comma of its own, so the caret is in
        // its argument 1.
        QTest::newRow("nested call") << "=IF(A1>0,SUM(B1," << "SUM" << 1;
        QTest::newRow("closed call") << "=SUM(1)+" << "" << 0;
        QTest::newRow("lower case") << "=round(2.5" << "ROUND" << 0;
        QTest::newRow("unknown function") << "=FOO(1," << "" << 0;
        // An unknown name still claims its bracket: the search stops at FOO and does not fall back
        // to SUM.
        QTest::newRow("innermost named bracket decides") << "=SUM(1,FOO(2," << "" << 0;
        QTest::newRow("AVG is not in the catalogue") << "=AVG(" << "" << 0;
        QTest::newRow("comma in quotes") << "=CONCAT(\"a,b\"," << "CONCAT" << 1;
        QTest::newRow("digits end a word") << "=LOG10(" << "" << 0;
        QTest::newRow("no equals sign") << "SUM(" << "" << 0;
        // A bracket with no name in front does not hide SUM, but its comma separates nothing in
        // SUM, so the argument stays 0.
        QTest::newRow("plain bracket keeps its commas") << "=SUM((1," << "SUM" << 0;
        // Closing SUM discards its comma. The two left at this level, after SUM(1,2) and after 3,
        // put the caret in argument 2.
        QTest::newRow("back in the outer call") << "=IF(SUM(1,2),3," << "IF" << 2;
        QTest::newRow("stray closing bracket") << "=)SUM(1," << "SUM" << 1;
    }

    void current()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(int, argument);
        const std::optional<SheetFunction::Position> at = SheetFunction::current(text);
        QCOMPARE(at ? at->function->name : QString(), name);
        if (at)
            QCOMPARE(at->argument, argument);
    }
};

QTEST_GUILESS_MAIN(SheetFunctionTest)
#include "tst_sheetfunction.moc"
