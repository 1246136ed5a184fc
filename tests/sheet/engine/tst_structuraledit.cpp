/*
 * Checks how cell keys, formulas and size maps follow a structural edit, using plain maps without
 * a store or files. A Transform describes the edit; mapKey() applies it to one key and gives
 * nothing if that cell is lost, rewriteFormula() applies a mapping to the references in a formula,
 * and remapCells() moves keys and rewrites formulas together. Heights and widths have their own
 * shift functions. Rows count from 1 and columns from 0, and cells exist from A1 to Z100.
 */
#include "sheet/engine/StructuralEdit.h"

#include <QTest>

using namespace StructuralEdit;
using Cells = QMap<QString, QString>;
using Sizes = QMap<QString, double>;
// Lets a Transform travel through the test table, whose values pass through Qt's meta-type system.
Q_DECLARE_METATYPE(StructuralEdit::Transform)

class TestStructuralEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rewrite_data();
    void rewrite();
    void selfTestMapping();
    void transforms_data();
    void transforms();
    void leadingZeroKeysResolveTheSameWay();
    void rowHeights();
    void columnWidths();
    void mapKeyReadsLoosely_data();
    void mapKeyReadsLoosely();
};

void TestStructuralEdit::rewrite_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<Transform>("transform");
    QTest::addColumn<QString>("rewritten");

    // Both ends of a range are mapped on their own: A1 lies above row 3 and stays, A5 moves to A6.
    QTest::newRow("range grows with an inserted row")
        << QStringLiteral("=SUM(A1:A5)") << rowInserted(3) << QStringLiteral("=SUM(A1:A6)");
    QTest::newRow("deleted reference becomes #REF!")
        << QStringLiteral("=A2+A3") << rowDeleted(2) << QStringLiteral("=#REF!+A2");
    QTest::newRow("absolute references move too") << QStringLiteral("=$A$1") << rowInserted(1) << QStringLiteral("=$A$2");
    QTest::newRow("string literal kept, reference moved")
        << QStringLiteral("=\"A1\"&A1") << rowInserted(1) << QStringLiteral("=\"A1\"&A2");
    QTest::newRow("doubled quote inside a literal")
        << QStringLiteral("=\"say \"\"A1\"\"\"&A1") << rowInserted(1) << QStringLiteral("=\"say \"\"A1\"\"\"&A2");
    // An insert at row 50 moves neither reference, so the only change is the rewriting into
    // canonical form.
    QTest::newRow("lower case and leading zeros normalised")
        << QStringLiteral("=a1+b01") << rowInserted(50) << QStringLiteral("=A1+B1");
    // Row 200 is past the end and row 0 before the start, so both are lost although the insert
    // does not concern them.
    QTest::newRow("off-sheet references become #REF!")
        << QStringLiteral("=Z200+A0") << rowInserted(50) << QStringLiteral("=#REF!+#REF!");
    QTest::newRow("dropped reference loses its marks")
        << QStringLiteral("=$B$2*2") << columnDeleted(1) << QStringLiteral("=#REF!*2");
    // Only the A1 inside the parentheses is a reference. The others touch further letters, an
    // underscore or a misplaced dollar sign, and must be copied unchanged.
    QTest::newRow("names and functions are not references")
        << QStringLiteral("=LOG10(A1)+AB1+A1_+X$A1+$$A1") << rowInserted(1)
        << QStringLiteral("=LOG10(A2)+AB1+A1_+X$A1+$$A1");
    QTest::newRow("a reference before a function call's parenthesis is a name")
        << QStringLiteral("=X1(2)") << rowInserted(1) << QStringLiteral("=X1(2)");
    QTest::newRow("reference pushed off the sheet")
        << QStringLiteral("=A100") << rowInserted(1) << QStringLiteral("=#REF!");
    QTest::newRow("existing #REF! kept") << QStringLiteral("=#REF!+A1") << rowInserted(1)
                                         << QStringLiteral("=#REF!+A2");
    QTest::newRow("lone equals sign") << QStringLiteral("=") << rowInserted(1) << QStringLiteral("=");
    QTest::newRow("column insert moves letters")
        << QStringLiteral("=SUM(A1:C1)") << columnInserted(1) << QStringLiteral("=SUM(A1:D1)");
    // The number does not fit into 64 bits; it must count as off the sheet and not wrap round to
    // some valid row.
    QTest::newRow("huge row number is #REF!")
        << QStringLiteral("=A99999999999999999999") << rowInserted(1) << QStringLiteral("=#REF!");
}

void TestStructuralEdit::rewrite()
{
    QFETCH(QString, formula);
    QFETCH(Transform, transform);
    QFETCH(QString, rewritten);
    const KeyMapping mapping = [&](const QString& key) { return mapKey(key, transform); };
    QCOMPARE(rewriteFormula(formula, mapping), rewritten);
}

void TestStructuralEdit::selfTestMapping()
{
    // A made-up mapping shows that the rewriter inserts whatever it is given, without checking
    // that "XB2" is a cell. It also shows that $C$3 reaches the mapping as plain "C3".
    const KeyMapping mapping = [](const QString& key) -> std::optional<QString> {
        if (key == u"C3")
            return std::nullopt;
        return QStringLiteral("X") + key;
    };
    QCOMPARE(rewriteFormula(QStringLiteral("=SUM(B2:B5)+$C$3&\"B2\"+LOG10(A1)"), mapping),
             QStringLiteral("=SUM(XB2:XB5)+#REF!&\"B2\"+LOG10(XA1)"));
}

void TestStructuralEdit::transforms_data()
{
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<Transform>("transform");
    QTest::addColumn<Cells>("expected");

    // C1 holds text that looks like a reference but has no equals sign, so it must come out
    // unchanged in each case.
    const Cells fixture{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B5", "=A2+A3"}, {"A6", "=SUM(A1:A5)"},
                        {"C1", "A1 total"}, {"A100", "last"}};
    // The insert pushes A100 past the last row, so "last" is missing from the result.
    QTest::newRow("insert row 3")
        << fixture << rowInserted(3)
        << Cells{{"A1", "1"}, {"A2", "2"}, {"A4", "3"}, {"B6", "=A2+A4"}, {"A7", "=SUM(A1:A6)"}, {"C1", "A1 total"}};
    QTest::newRow("delete row 2")
        << fixture << rowDeleted(2)
        << Cells{{"A1", "1"}, {"A2", "3"}, {"B4", "=#REF!+A2"}, {"A5", "=SUM(A1:A4)"}, {"C1", "A1 total"},
                 {"A99", "last"}};
    // The cells of column A disappear and the others move one to the left, which leaves the
    // formula from B5 in A5 with both references lost.
    QTest::newRow("delete column A")
        << fixture << columnDeleted(0) << Cells{{"A5", "=#REF!+#REF!"}, {"B1", "A1 total"}};
    QTest::newRow("insert column B")
        << fixture << columnInserted(1)
        << Cells{{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"C5", "=A2+A3"}, {"A6", "=SUM(A1:A5)"}, {"D1", "A1 total"},
                 {"A100", "last"}};
    // The insert at row 90 is far below these cells. They are dropped because "a1", "AA1" and "A"
    // are not valid keys, while a lower-case reference inside a formula is still read.
    QTest::newRow("odd keys dropped by any edit")
        << Cells{{"a1", "x"}, {"AA1", "y"}, {"A", "z"}, {"B2", "=a1"}} << rowInserted(90) << Cells{{"B2", "=A1"}};

    // Blocks: B2:C3 is columns 1…2, rows 2…3.
    const BlockBounds block{1, 2, 2, 3};
    // The block is two rows high, so columns B and C move down by 2 from row 2 on. B98 just fits
    // at B100; B99 and C100 fall off, and the reference to C99 is lost. Column D is not affected.
    QTest::newRow("insert cells moving down")
        << Cells{{"B2", "b2"}, {"C3", "c3"}, {"B98", "b98"}, {"B99", "b99"}, {"C100", "c100"}, {"D2", "d2"},
                 {"A1", "=B2+C99+D2"}}
        << cellsInserted(block, true)
        << Cells{{"B4", "b2"}, {"C5", "c3"}, {"B100", "b98"}, {"D2", "d2"}, {"A1", "=B4+#REF!+D2"}};
    // The block is two columns wide: B2 moves to D2, and Y3 would end up beyond Z. B4 lies below
    // the block's rows and stays.
    QTest::newRow("insert cells moving right")
        << Cells{{"B2", "b2"}, {"Y3", "y3"}, {"B4", "b4"}} << cellsInserted(block, false)
        << Cells{{"D2", "b2"}, {"B4", "b4"}};
    // The block's own cells B2 and C3 vanish, and the cells to their right close the gap by two
    // columns: D2 to B2, Z3 to X3.
    QTest::newRow("delete cells moving left")
        << Cells{{"B2", "b2"}, {"C3", "c3"}, {"D2", "d2"}, {"Z3", "z3"}, {"D4", "d4"}, {"A1", "=D2+B2"}}
        << cellsDeleted(block, false)
        << Cells{{"B2", "d2"}, {"X3", "z3"}, {"D4", "d4"}, {"A1", "=B2+#REF!"}};
    // Cells below the block rise by two rows, but only in its columns, so D4 stays.
    QTest::newRow("delete cells moving up")
        << Cells{{"B2", "b2"}, {"B4", "b4"}, {"C100", "c100"}, {"D4", "d4"}} << cellsDeleted(block, true)
        << Cells{{"B2", "b4"}, {"C98", "c100"}, {"D4", "d4"}};
}

void TestStructuralEdit::transforms()
{
    QFETCH(Cells, cells);
    QFETCH(Transform, transform);
    QFETCH(Cells, expected);
    QCOMPARE(remapCells(cells, transform), expected);
}

void TestStructuralEdit::leadingZeroKeysResolveTheSameWay()
{
    // "A05" and "A5" both land on A6; the canonical key wins whatever the order.
    const Cells cells{{"A05", "zero"}, {"A5", "plain"}, {"A+5", "signed"}};
    QCOMPARE(remapCells(cells, rowInserted(1)), (Cells{{"A6", "plain"}}));
    // Neither key is canonical and both land on B8. The first in the map's order, "B007", then
    // keeps its value.
    QCOMPARE(remapValues(QMap<QString, int>{{"B007", 1}, {"B07", 2}}, rowInserted(1)),
             (QMap<QString, int>{{"B8", 1}}));
}

void TestStructuralEdit::rowHeights()
{
    const Sizes heights{{"1", 30}, {"3", 40}, {"100", 50}, {"x", 60}, {"03", 70}};
    // Unlike cells, heights may pass row 100. "x" and "03" are not canonical row numbers and drop
    // out in all of these shifts.
    QCOMPARE(shiftRowHeights(heights, 1, 1), (Sizes{{"2", 30}, {"4", 40}, {"101", 50}}));
    // A shift of -1 from row 3 removes the height of row 3 itself and moves the later ones up.
    QCOMPARE(shiftRowHeights(heights, 3, -1), (Sizes{{"1", 30}, {"99", 50}}));
    QCOMPARE(shiftRowHeights(heights, 2, -1), (Sizes{{"1", 30}, {"2", 40}, {"99", 50}}));
    // This is the largest 64-bit value; adding 1 would overflow, so the entry is dropped.
    QCOMPARE(shiftRowHeights(Sizes{{"9223372036854775807", 30}}, 1, 1), Sizes{});
}

void TestStructuralEdit::columnWidths()
{
    const Sizes widths{{"A", 30}, {"C", 40}, {"Z", 50}, {"AA", 60}};
    // Widths, unlike heights, stop at the edge: Z has no next column, and "AA" is no column of the
    // sheet.
    QCOMPARE(shiftColumnWidths(widths, 0, 1), (Sizes{{"B", 30}, {"D", 40}}));
    QCOMPARE(shiftColumnWidths(widths, 2, -1), (Sizes{{"A", 30}, {"Y", 50}}));
    // C has index 2, and 2 - 5 falls before A, so it is dropped. Z goes from 25 to 20, which is U.
    QCOMPARE(shiftColumnWidths(widths, 1, -5), (Sizes{{"A", 30}, {"U", 50}}));
}

void TestStructuralEdit::mapKeyReadsLoosely_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("mapped");
    QTest::newRow("canonical") << QStringLiteral("B6") << QStringLiteral("B7");
    QTest::newRow("leading zeros") << QStringLiteral("B06") << QStringLiteral("B7");
    // Leading zeros and a plus sign are accepted before the row number, but a lower-case letter or
    // a space is not.
    QTest::newRow("plus sign") << QStringLiteral("B+6") << QStringLiteral("B7");
    QTest::newRow("lower-case letter") << QStringLiteral("b6") << QString();
    QTest::newRow("no row") << QStringLiteral("B") << QString();
    QTest::newRow("space") << QStringLiteral("B 6") << QString();
    QTest::newRow("row zero") << QStringLiteral("B0") << QString();
    QTest::newRow("pushed past 100") << QStringLiteral("B100") << QString();
}

void TestStructuralEdit::mapKeyReadsLoosely()
{
    QFETCH(QString, key);
    QFETCH(QString, mapped);
    // An empty text in the table stands for a key that maps to nothing.
    QCOMPARE(mapKey(key, rowInserted(1)).value_or(QString()), mapped);
}

QTEST_GUILESS_MAIN(TestStructuralEdit)
#include "tst_structuraledit.moc"
