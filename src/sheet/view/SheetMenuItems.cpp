/*
 * Turns a selection into lists of menu entries, each with a title, a destructive mark and a
 * closure that is handed a SheetCommands when it runs. The builders first settle which rows or
 * columns are meant and capture those numbers by value, so an entry acts on what was selected when
 * the list was built. The cell inserts and deletes capture nothing and leave the choice of cells
 * to the commands object.
 */
#include "sheet/view/SheetMenuItems.h"

#include "sheet/view/SheetCommands.h"

using namespace SheetRefs;

namespace {

SheetMenuItem item(const QString& title, std::function<void(SheetCommands&)> action, bool destructive = false)
{
    // The fields follow the order of the struct, not of the parameters: the destructive mark comes
    // before the action.
    return {title, destructive, std::move(action)};
}

SheetMenuItem divider()
{
    // The empty title is what isDivider() tests. The action is empty too, and calling an empty
    // std::function throws, so callers must test for a divider first.
    return {};
}

// The middle piece carries its own spaces: "Delete", single and "Up" give "Delete Cell, Move Up".
QString cellsTitle(const QString& verb, bool single, const QString& direction)
{
    return verb + (single ? QStringLiteral(" Cell, Move ") : QStringLiteral(" Cells, Move ")) + direction;
}

} // namespace

namespace SheetMenuItems {

QList<SheetMenuItem> columnMenu(const SheetSelection& selection, int column)
{
    Span range {column, column};
    // The selected span counts only if the clicked header lies in it. With columns 1 to 3
    // selected, a click on 2 gives 1 to 3, while a click on 5 stays 5 to 5.
    if (const auto whole = selection.wholeColumns(); whole && whole->first <= column && column <= whole->last)
        range = *whole;
    return {
        item(QStringLiteral("Insert Column Left"), [range](SheetCommands& c) { c.insertColumn(range.first); }),
        item(QStringLiteral("Insert Column Right"), [range](SheetCommands& c) { c.insertColumn(range.last + 1); }),
        divider(),
        item(QStringLiteral("Delete ") + columnsLabel(range), [range](SheetCommands& c) { c.deleteColumns(range); },
             true),
    };
}

QList<SheetMenuItem> rowMenu(const SheetSelection& selection, int row)
{
    Span range {row, row};
    // wholeRows() gives nothing when the whole sheet is selected, so the menu then stands for the
    // clicked row alone; columnMenu() takes every column in that case.
    if (const auto whole = selection.wholeRows(); whole && whole->first <= row && row <= whole->last)
        range = *whole;
    return {
        item(QStringLiteral("Insert Row Above"), [range](SheetCommands& c) { c.insertRow(range.first); }),
        item(QStringLiteral("Insert Row Below"), [range](SheetCommands& c) { c.insertRow(range.last + 1); }),
        divider(),
        item(QStringLiteral("Delete ") + rowsLabel(range), [range](SheetCommands& c) { c.deleteRows(range); }, true),
    };
}

QList<SheetMenuItem> rowsAndColumnsMenu(const SheetSelection& selection)
{
    // The anchor need not be the block's top left corner: with C5 selected and the extent at A2,
    // the row inserts pass 5 and 6.
    const CellPos anchor = parseRef(selection.selected);
    const Bounds b = selection.blockBounds();
    // Only the current block decides between "Cell" and "Cells"; kept blocks are not looked at.
    const bool single = b.c1 == b.c2 && b.r1 == b.r2;
    // A block such as B2:C4 is neither whole rows nor whole columns, so with B2 as anchor the
    // deletes fall back to row 2 and column B.
    const Span rows = selection.wholeRows().value_or(Span {anchor.row, anchor.row});
    const Span columns = selection.wholeColumns().value_or(Span {anchor.column, anchor.column});
    const int row = anchor.row;
    const int column = anchor.column;
    // The flag given to insertCells and deleteCells picks the axis: true goes with Down and Up,
    // false with Right and Left.
    return {
        item(QStringLiteral("Insert Row Above"), [row](SheetCommands& c) { c.insertRow(row); }),
        item(QStringLiteral("Insert Row Below"), [row](SheetCommands& c) { c.insertRow(row + 1); }),
        item(QStringLiteral("Insert Column Left"), [column](SheetCommands& c) { c.insertColumn(column); }),
        item(QStringLiteral("Insert Column Right"), [column](SheetCommands& c) { c.insertColumn(column + 1); }),
        item(cellsTitle(QStringLiteral("Insert"), single, QStringLiteral("Down")),
             [](SheetCommands& c) { c.insertCells(true); }),
        item(cellsTitle(QStringLiteral("Insert"), single, QStringLiteral("Right")),
             [](SheetCommands& c) { c.insertCells(false); }),
        divider(),
        item(QStringLiteral("Delete ") + rowsLabel(rows), [rows](SheetCommands& c) { c.deleteRows(rows); }, true),
        item(QStringLiteral("Delete ") + columnsLabel(columns), [columns](SheetCommands& c) { c.deleteColumns(columns); },
             true),
        item(cellsTitle(QStringLiteral("Delete"), single, QStringLiteral("Up")),
             [](SheetCommands& c) { c.deleteCells(true); }, true),
        item(cellsTitle(QStringLiteral("Delete"), single, QStringLiteral("Left")),
             [](SheetCommands& c) { c.deleteCells(false); }, true),
    };
}

} // namespace SheetMenuItems
