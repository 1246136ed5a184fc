/*
 * Checks the texts shown while a formula is being typed: the argument card for the function still
 * open at the end of the draft, the texts of a suggestion, and the draft once a suggestion is
 * taken. argumentHelp comes in two forms: given a draft it returns a card or nothing, given a
 * function and an argument index it returns the card directly. The tests need neither a sheet nor
 * a window, so a main without a GUI runs them.
 */
#include "sheet/view/FormulaHelp.h"

#include <QTest>

using FormulaHelp::Piece;

class TestFormulaHelp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void card_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("highlighted"); // empty: none
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("warning");
        QTest::newRow("second argument of ROUND is picked out")
            << "=ROUND(A1," << "ROUND(number, [decimals])" << "[decimals]"
            << "decimals: how many decimal places (a whole number; 0 if left out). Can be left out" << false;
        QTest::newRow("a required argument has no left-out note")
            << "=ROUND(" << "ROUND(number, [decimals])" << "number" << "number: a number or a cell" << false;
        QTest::newRow("a function without parameters")
            << "=TODAY(" << "TODAY()" << "" << "Nothing goes in the brackets: TODAY()" << false;
        // Three values exceed the two ROUND takes. The signature still appears, but no piece is
        // current and the hint turns into a warning.
        QTest::newRow("too many values is a warning")
            << "=ROUND(1,2,3" << "ROUND(number, [decimals])" << ""
            << "Too many values: ROUND takes 1 to 2 values" << true;
        // Four values against two listed parameters: positions past the end stay on the last one,
        // because SUM repeats it.
        QTest::newRow("a repeating function picks out its last parameter")
            << "=SUM(1,2,3,4" << "SUM(number1, [number2], …)" << "[number2]"
            << "number2: a number, a cell, or a range like B2:B5. Can be left out" << false;
        // IF is still open too, but SUM was opened last. The comma after B1 puts the draft at
        // SUM's second argument.
        QTest::newRow("the innermost function decides")
            << "=IF(A1>0,SUM(B1," << "SUM(number1, [number2], …)" << "[number2]"
            << "number2: a number, a cell, or a range like B2:B5. Can be left out" << false;
    }
    void card()
    {
        QFETCH(QString, draft);
        QFETCH(QString, signature);
        QFETCH(QString, highlighted);
        QFETCH(QString, hint);
        QFETCH(bool, warning);
        const auto help = FormulaHelp::argumentHelp(draft);
        QVERIFY(help);
        QCOMPARE(help->signatureText(), signature);
        QString current;
        // The pieces marked current are joined, so an empty result means that nothing is
        // highlighted.
        for (const Piece& piece : help->signature) {
            if (piece.role == Piece::current)
                current += piece.text;
        }
        QCOMPARE(current, highlighted);
        QCOMPARE(help->hint, hint);
        QCOMPARE(help->warning, warning);
    }

    void signaturePiecesKeepSeparatorsPlain()
    {
        // The index counts from zero, so 1 is MID's second parameter, start. Brackets and commas
        // must stay separate normal pieces, or they would be highlighted along with the name.
        const auto help = FormulaHelp::argumentHelp(*SheetFunction::find("MID"), 1);
        const QList<Piece> expected {{"MID(", Piece::normal}, {"text", Piece::other}, {", ", Piece::normal},
                                     {"start", Piece::current}, {", ", Piece::normal}, {"count", Piece::other},
                                     {")", Piece::normal}};
        QCOMPARE(help.signature, expected);
    }

    void noCardOutsideAFunction_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::newRow("closed brackets") << "=SUM(1)+";
        QTest::newRow("unknown function") << "=FOO(1,";
        // Without a leading equals sign the draft is text, even though SUM is a known function.
        QTest::newRow("plain text") << "SUM(";
    }
    void noCardOutsideAFunction()
    {
        QFETCH(QString, draft);
        QVERIFY(!FormulaHelp::argumentHelp(draft));
    }

    void suggestionTexts()
    {
        const SheetFunction& round = *SheetFunction::find("ROUND");
        QCOMPARE(FormulaHelp::suggestionDetail(round), QString("Rounds to that many decimals, 1 to 2 values."));
        QCOMPARE(FormulaHelp::suggestionLabel(round),
                 QString("ROUND(number, [decimals]), Rounds to that many decimals, 1 to 2 values."));
    }

    void withFunction_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("result");
        QTest::newRow("typed letters give way") << "=A1+su" << "=A1+SUM(";
        QTest::newRow("a lone equals sign stays") << "=" << "=SUM(";
        // The two escapes are an accented Latin and a Greek letter, so the check for letters must
        // not stop at ASCII.
        QTest::newRow("letters of any script give way") << "=1+\u00e9\u03b1" << "=1+SUM(";
        QTest::newRow("a bracket stops it") << "=MAX(" << "=MAX(SUM(";
        // Letters are dropped from the end backwards. The 1 comes first and stops that at once, so
        // the A before it stays as well.
        QTest::newRow("a digit stops it") << "=A1" << "=A1SUM(";
    }
    void withFunction()
    {
        QFETCH(QString, draft);
        QFETCH(QString, result);
        QCOMPARE(FormulaHelp::withFunction(draft, "SUM"), result);
    }

    void showsOnlyWhileTyping()
    {
        // Either flag alone is enough to show the help; with both off it stays hidden.
        QVERIFY(FormulaHelp::shows(true, false));
        QVERIFY(FormulaHelp::shows(false, true));
        QVERIFY(!FormulaHelp::shows(false, false));
    }
};

QTEST_GUILESS_MAIN(TestFormulaHelp)
#include "tst_formulahelp.moc"
