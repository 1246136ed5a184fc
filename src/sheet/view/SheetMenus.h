#pragma once

#include "sheet/view/SheetMenuItems.h"

class QMenu;
class SheetGrid;
class SheetViewModel;

// The rows-and-columns menus as the platform shows them: the context menus
// of the column headers, the row headers and the cells, and the toolbar's
// "Rows and columns" menu. Each is filled from the selection when it opens.
namespace SheetMenus {

// Adds the items to the menu; choosing one runs its command on the sheet.
// Destructive items carry the "destructive" property.
void fill(QMenu& menu, const QList<SheetMenuItem>& items, SheetViewModel& model);

// Gives the grid its header and cell context menus.
void install(SheetGrid& grid);

} // namespace SheetMenus
