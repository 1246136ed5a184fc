/*
 * Checks what can be worked out from a sheet selection alone: parsed references, the blocks and
 * cells it covers, whether it is whole rows, and the labels that describe it. Selections are built
 * by one small helper and handed to the tests as values. In the table-driven tests, a function
 * ending in _data adds named rows, and the function it is named after runs once for each row. No
 * store or window takes part.
 */
#include "sheet/view/SheetSelection.h"

#include <QTest>

using namespace SheetRefs;

// Test columns carry their values by meta-type, so a whole selection can be a column of its own.
Q_DECLARE_METATYPE(SheetSelection)

namespace {

// The corners are assigned as given, without sorting, so a test can pass a block from any corner.
// No extent means a single cell.
SheetSelection sel(const QString& selected, std::optional<QString> extent = std::nullopt,
                   QList<CellBlock> extras = {})
{
    SheetSelection s;
    s.selected = selected;
    s.extent = extent;
    s.extras = extras;
    return s;
}

} // namespace

class TestSheetSelection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseRef_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        // Columns count from 0 and rows from 1, so B6 is column 1, row 6.
        QTest::newRow("plain reference") << "B6" << 1 << 6;
        QTest::newRow("last cell") << "Z100" << 25 << 100;
        QTest::newRow("lower-case letter reads as column A") << "a1" << 0 << 1;
        // Unusable text gives no error: the missing part falls back to column 0 or row 1.
        QTest::newRow("empty text is A1") << "" << 0 << 1;
        QTest::newRow("missing row is row 1") << "C" << 2 << 1;
        QTest::newRow("row that is not a number is row 1") << "Cx" << 2 << 1;
    }
    void parseRef()
    {
        QFETCH(QString, ref);
        QFETCH(int, column);
        QFETCH(int, row);
        QCOMPARE(SheetRefs::parseRef(ref), (CellPos{column, row}));
    }

    void blockBounds()
    {
        // The order is first and last column, then first and last row: C5 to A2 gives columns 0 to
        // 2 and rows 2 to 5.
        QCOMPARE(sel("C5", "A2").blockBounds(), (Bounds{0, 2, 2, 5}));
        QCOMPARE(sel("B2").blockBounds(), (Bounds{1, 1, 2, 2}));
    }

    void blocksKeepOrder()
    {
        // The main block comes first, then the extras as added. E6 to D5 is sorted within itself
        // but keeps its place.
        const auto s = sel("B2", "C3", {{"E6", "D5"}, {"A1", "A1"}});
        QCOMPARE(s.blocks(), (QList<Bounds>{{1, 2, 2, 3}, {3, 4, 5, 6}, {0, 0, 1, 1}}));
    }

    void selectedRefs_data()
    {
        QTest::addColumn<SheetSelection>("selection");
        QTest::addColumn<QStringList>("refs");
        QTest::newRow("one cell") << sel("D4") << QStringList{"D4"};
        QTest::newRow("block rows top to bottom, columns left to right")
            << sel("C3", "B2") << QStringList{"B2", "C2", "B3", "C3"};
        QTest::newRow("a cell in two blocks is listed once")
            << sel("B2", std::nullopt, {{"B2", "C3"}, {"A1", "A1"}})
            << QStringList{"B2", "C2", "B3", "C3", "A1"};
    }
    void selectedRefs()
    {
        QFETCH(SheetSelection, selection);
        QFETCH(QStringList, refs);
        QCOMPARE(selection.selectedRefs(), refs);
    }

    void wholeRows_data()
    {
        QTest::addColumn<SheetSelection>("selection");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("rows 3 to 5 across every column") << sel("A3", "Z5") << 3 << 5;
        QTest::newRow("the whole sheet is not rows") << sel("A1", "Z100") << 0 << 0;
        QTest::newRow("a block short of column A is not rows") << sel("B3", "Z5") << 0 << 0;
        QTest::newRow("an extra block rules rows out") << sel("A3", "Z5", {{"A1", "A1"}}) << 0 << 0;
    }
    void wholeRows()
    {
        QFETCH(SheetSelection, selection);
        QFETCH(int, first);
        QFETCH(int, last);
        const auto rows = selection.wholeRows();
        // Rows start at 1, so 0 is free to mean that no row span is expected.
        if (first == 0)
            QVERIFY(!rows);
        else
            QCOMPARE(rows, (Span{first, last}));
    }

    void labels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one column") << columnsLabel({2, 2}) << "Column C";
        QTest::newRow("columns with an en dash") << columnsLabel({1, 3}) << "Columns B\u2013D";
        QTest::newRow("one row") << rowsLabel({3, 3}) << "Row 3";
        QTest::newRow("rows with an en dash") << rowsLabel({3, 5}) << "Rows 3\u20135";
    }
    void labels()
    {
        QFETCH(QString, label);
        QFETCH(QString, expected);
        QCOMPARE(label, expected);
    }

    void barLabel_data()
    {
        QTest::addColumn<SheetSelection>("selection");
        QTest::addColumn<QString>("label");
        QTest::newRow("single cell") << sel("C7") << "C7";
        QTest::newRow("block from its corners") << sel("D4", "B2") << "B2:D4";
        QTest::newRow("whole column") << sel("C1", "C100") << "Column C";
        QTest::newRow("whole row") << sel("A3", "Z3") << "Row 3";
        // This selection is both all columns and all rows; the column wording wins.
        QTest::newRow("whole sheet reads as columns") << sel("A1", "Z100") << "Columns A\u2013Z";
        // Four cells plus two, with C3 shared, makes five.
        QTest::newRow("extra blocks count distinct cells")
            << sel("B2", "C3", {{"C3", "D3"}}) << "5 cells";
        QTest::newRow("one cell kept twice still counts") << sel("A1", std::nullopt, {{"A1", "A1"}}) << "1 cells";
    }
    void barLabel()
    {
        QFETCH(SheetSelection, selection);
        QFETCH(QString, label);
        QCOMPARE(selection.barLabel(), label);
    }
};

QTEST_GUILESS_MAIN(TestSheetSelection)
#include "tst_sheetselection.moc"
