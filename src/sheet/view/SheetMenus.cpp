/*
 * Makes menu actions out of item lists and gives the grid its three context menus. Each grid
 * callback reads the selection at the moment it is called, builds the items and passes them to
 * fill().
 */
#include "sheet/view/SheetMenus.h"

#include "sheet/view/SheetCommands.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetViewModel.h"

#include <QMenu>

namespace SheetMenus {

// Only appends, so a caller that reuses a menu must clear it first.
void fill(QMenu& menu, const QList<SheetMenuItem>& items, SheetViewModel& model)
{
    for (const SheetMenuItem& item : items) {
        if (item.isDivider()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setProperty("destructive", item.destructive);
        // The action is copied because the item list may be gone by the time the entry is chosen.
        // With the model as context object, the connection ends when the model is destroyed, so
        // the captured reference is not used after that.
        QObject::connect(action, &QAction::triggered, &model, [&model, run = item.action] {
            SheetCommands commands(model);
            run(commands);
        });
    }
}

void install(SheetGrid& grid)
{
    SheetViewModel& model = grid.model();
    grid.setCellMenu([&model](QMenu& menu) { fill(menu, SheetMenuItems::rowsAndColumnsMenu(model.selection()), model); });
    grid.setColumnMenu([&model](QMenu& menu, int column) {
        fill(menu, SheetMenuItems::columnMenu(model.selection(), column), model);
    });
    grid.setRowMenu([&model](QMenu& menu, int row) { fill(menu, SheetMenuItems::rowMenu(model.selection(), row), model); });
}

} // namespace SheetMenus
