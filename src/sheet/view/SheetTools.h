#pragma once

class SheetView;

// Puts the sheet tool's editing tools into its view: the toolbar strip, the
// formula bar with its function help over the grid, the rows-and-columns
// context menus, and the file commands of the title menu with the drop target.
namespace SheetTools {

void install(SheetView& view);

} // namespace SheetTools
