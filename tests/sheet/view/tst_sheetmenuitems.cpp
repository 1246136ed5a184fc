/*
 * Checks the row, column and combined menus that SheetMenuItems builds from a selection. The first
 * three tests compare titles alone and need no sheet. The last one builds a real store, model and
 * command object, runs one item's action and looks at where a marker text ends up, so that what an
 * item says and what it does are both covered.
 */
#include "SheetViewFixture.h"

#include "sheet/view/SheetCommands.h"
#include "sheet/view/SheetMenuItems.h"
#include "sheet/view/SheetViewModel.h"

#include <QTest>

namespace {

// Without an extent the selection is the single cell; extras are further blocks kept beside the
// main one.
SheetSelection selection(const QString& selected, std::optional<QString> extent = std::nullopt,
                         QList<CellBlock> extras = {})
{
    return {selected, std::move(extent), std::move(extras)};
}

// Flattens a menu to strings, with a dash for a divider and a leading "!" for a destructive item,
// so one list comparison also covers order, dividers and the destructive flag.
QStringList titles(const QList<SheetMenuItem>& items)
{
    QStringList out;
    for (const SheetMenuItem& item : items)
        out << (item.isDivider() ? QStringLiteral("—") : (item.destructive ? "!" : "") + item.title);
    return out;
}

} // namespace

class TestSheetMenuItems : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowMenu_data()
    {
        QTest::addColumn<SheetSelection>("sel");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("deleteTitle");
        QTest::newRow("inside whole rows 2 to 6") << selection("A2", "Z6") << 4 << "Delete Rows 2–6";
        QTest::newRow("outside whole rows acts on its own row") << selection("A2", "Z6") << 9 << "Delete Row 9";
        QTest::newRow("a cell selection acts on the clicked row") << selection("C5") << 5 << "Delete Row 5";
        // Same block and row as the first case, but the extra block B9 means the selection no
        // longer counts as whole rows, so only the clicked row 4 goes.
        QTest::newRow("kept blocks stop whole rows")
            << selection("A2", "Z6", {{"B9", "B9"}}) << 4 << "Delete Row 4";
    }
    void rowMenu()
    {
        QFETCH(SheetSelection, sel);
        QFETCH(int, row);
        QFETCH(QString, deleteTitle);
        QCOMPARE(titles(SheetMenuItems::rowMenu(sel, row)),
                 (QStringList {"Insert Row Above", "Insert Row Below", "—", "!" + deleteTitle}));
    }

    void columnMenu_data()
    {
        QTest::addColumn<SheetSelection>("sel");
        // Columns count from zero, unlike the rows above, which count from one: 2 is column C.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("deleteTitle");
        QTest::newRow("a lone cell acts on the clicked column") << selection("C5") << 2 << "Delete Column C";
        // B to D are columns 1 to 3, so the clicked 2 lies inside and the title covers all three.
        QTest::newRow("inside whole columns B to D") << selection("B1", "D100") << 2 << "Delete Columns B–D";
        QTest::newRow("the whole sheet counts as whole columns") << selection("A1", "Z100") << 7
                                                                 << "Delete Columns A–Z";
        QTest::newRow("outside whole columns") << selection("B1", "D100") << 5 << "Delete Column F";
    }
    void columnMenu()
    {
        QFETCH(SheetSelection, sel);
        QFETCH(int, column);
        QFETCH(QString, deleteTitle);
        // Insert titles stay singular however many columns are selected; only the delete title
        // varies.
        QCOMPARE(titles(SheetMenuItems::columnMenu(sel, column)),
                 (QStringList {"Insert Column Left", "Insert Column Right", "—", "!" + deleteTitle}));
    }

    void rowsAndColumnsMenu_data()
    {
        QTest::addColumn<SheetSelection>("sel");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a single cell")
            << selection("C5")
            << QStringList {"Insert Row Above", "Insert Row Below", "Insert Column Left", "Insert Column Right",
                            "Insert Cell, Move Down", "Insert Cell, Move Right", "—", "!Delete Row 5",
                            "!Delete Column C", "!Delete Cell, Move Up", "!Delete Cell, Move Left"};
        // Only the cell items turn plural. The block spans columns B and C, but it is not whole
        // columns, so the column item names just the anchor's column B.
        QTest::newRow("a block is plural")
            << selection("B2", "C2")
            << QStringList {"Insert Row Above", "Insert Row Below", "Insert Column Left", "Insert Column Right",
                            "Insert Cells, Move Down", "Insert Cells, Move Right", "—", "!Delete Row 2",
                            "!Delete Column B", "!Delete Cells, Move Up", "!Delete Cells, Move Left"};
        // The extra block A1 to B9 neither makes the cell items plural nor shifts the row and
        // column away from C5.
        QTest::newRow("a kept block does not make it plural")
            << selection("C5", std::nullopt, {{"A1", "B9"}})
            << QStringList {"Insert Row Above", "Insert Row Below", "Insert Column Left", "Insert Column Right",
                            "Insert Cell, Move Down", "Insert Cell, Move Right", "—", "!Delete Row 5",
                            "!Delete Column C", "!Delete Cell, Move Up", "!Delete Cell, Move Left"};
        // A1 to Z100 satisfies both shapes but is treated as whole columns, so the row item falls
        // back to the anchor's row 1 alone.
        QTest::newRow("the whole sheet")
            << selection("A1", "Z100")
            << QStringList {"Insert Row Above", "Insert Row Below", "Insert Column Left", "Insert Column Right",
                            "Insert Cells, Move Down", "Insert Cells, Move Right", "—", "!Delete Row 1",
                            "!Delete Columns A–Z", "!Delete Cells, Move Up", "!Delete Cells, Move Left"};
        QTest::newRow("whole rows")
            << selection("A3", "Z5")
            << QStringList {"Insert Row Above", "Insert Row Below", "Insert Column Left", "Insert Column Right",
                            "Insert Cells, Move Down", "Insert Cells, Move Right", "—", "!Delete Rows 3–5",
                            "!Delete Column A", "!Delete Cells, Move Up", "!Delete Cells, Move Left"};
    }
    void rowsAndColumnsMenu()
    {
        QFETCH(SheetSelection, sel);
        QFETCH(QStringList, expected);
        QCOMPARE(titles(SheetMenuItems::rowsAndColumnsMenu(sel)), expected);
    }

    // Which row or column each insert and delete acts on, read from the sheet.
    void itemsActWhereTheirTitlesSay_data()
    {
        QTest::addColumn<QString>("menu"); // "row 4", "column 2" or "cells"
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("extent");
        // Index into the built list, where the divider takes a place: 0 and 1 insert, 2 is the
        // divider, 3 deletes in the row and column menus.
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("movedTo"); // where the text of A5 ends up
        QTest::newRow("row menu inserts above the whole rows") << "row 4" << "A2" << "Z6" << 0 << "A6";
        // The new row goes below row 6, so A5 stays put. Inserting below the clicked row 4 would
        // push it to A6.
        QTest::newRow("row menu inserts below the whole rows") << "row 4" << "A2" << "Z6" << 1 << "A5";
        // An empty movedTo means the text is gone: A5 lies within the deleted rows 2 to 6.
        QTest::newRow("row menu deletes the whole rows") << "row 4" << "A2" << "Z6" << 3 << "";
        QTest::newRow("row menu on another row deletes it alone") << "row 3" << "C9" << "" << 3 << "A4";
        QTest::newRow("cell menu inserts at the anchor, not the top") << "cells" << "A5" << "C2" << 0 << "A6";
        // Row 100 is the last row, so this covers an insert at the very end of the sheet.
        QTest::newRow("insert row below on row 100 moves nothing") << "row 100" << "A1" << "" << 1 << "A5";
        // Column 1 is B, but the insert goes left of A, the first selected column, and carries A5
        // to B5. Inserting left of B would leave it in place.
        QTest::newRow("column menu inserts left of whole columns") << "column 1" << "A1" << "B100" << 0 << "B5";
        QTest::newRow("column menu deletes whole columns") << "column 1" << "A1" << "B100" << 3 << "";
    }
    void itemsActWhereTheirTitlesSay()
    {
        QFETCH(QString, menu);
        QFETCH(QString, anchor);
        QFETCH(QString, extent);
        QFETCH(int, item);
        QFETCH(QString, movedTo);
        // Declaration order matters: the model is built on the fixture's store and the commands on
        // the model, so they are destroyed in reverse, users first.
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        SheetCommands commands(model);
        model.newSheet();
        f.store->set("A5", "here");
        model.select(anchor);
        if (!extent.isEmpty())
            model.tapCell(extent, Qt::ShiftModifier);
        // Splits "row 4" into a kind and a number. The menu is built only after the selection is
        // complete, because the builders receive the selection as it stands at that moment.
        const QStringList words = menu.split(' ');
        QList<SheetMenuItem> items;
        if (words[0] == "row")
            items = SheetMenuItems::rowMenu(model.selection(), words[1].toInt());
        else if (words[0] == "column")
            items = SheetMenuItems::columnMenu(model.selection(), words[1].toInt());
        else
            items = SheetMenuItems::rowsAndColumnsMenu(model.selection());
        items.at(item).action(commands);
        // Compares the whole cell map, so a leftover copy in A5 or a stray cell elsewhere fails
        // too; with an empty movedTo the sheet must hold no cells.
        QMap<QString, QString> expected;
        if (!movedTo.isEmpty())
            expected.insert(movedTo, "here");
        QCOMPARE(f.store->current().cells, expected);
    }
};

// Starts a QCoreApplication without a GUI, so nothing under test here may need a window or widget.
QTEST_GUILESS_MAIN(TestSheetMenuItems)
#include "tst_sheetmenuitems.moc"
