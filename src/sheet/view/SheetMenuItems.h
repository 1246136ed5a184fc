#pragma once

#include "sheet/view/SheetSelection.h"

#include <QList>
#include <QString>

#include <functional>

class SheetCommands;

// The rows-and-columns menus as plain items, built anew from the selection
// each time a menu opens: the column header's, the row header's, and the one
// the toolbar and every cell share. Every item is always there and enabled.
struct SheetMenuItem {
    QString title;        // empty for a divider
    bool destructive = false;
    std::function<void(SheetCommands&)> action;

    bool isDivider() const { return title.isEmpty(); }
};

namespace SheetMenuItems {

// The header's column or row, or the selected whole columns or rows around it.
QList<SheetMenuItem> columnMenu(const SheetSelection& selection, int column);
QList<SheetMenuItem> rowMenu(const SheetSelection& selection, int row);
// Inserts work from the anchor cell; deletes from the whole rows or columns
// selected, else the anchor's row or column.
QList<SheetMenuItem> rowsAndColumnsMenu(const SheetSelection& selection);

} // namespace SheetMenuItems
