/*
 * Creates the editing widgets for a sheet view and hands them over, all working on the view's one
 * shared state. The view's grid and work area must exist already, so SheetView calls this late in
 * its constructor.
 */
#include "sheet/view/SheetTools.h"

#include "sheet/view/FormulaBar.h"
#include "sheet/view/FunctionHelp.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetFiles.h"
#include "sheet/view/SheetMenus.h"
#include "sheet/view/SheetToolbar.h"
#include "sheet/view/SheetView.h"

namespace SheetTools {

void install(SheetView& view)
{
    view.setToolStrip(new SheetToolbar(view.state()));
    auto* bar = new FormulaBar(view.state());
    view.setFormulaBar(bar);
    auto* help = new FunctionHelp(view.state(), view.appModel());
    view.setHelpOverlay(help);
    // The suggestions are chosen from the editors the formula is typed in.
    help->takeKeysFrom(bar->field());
    help->takeKeysFrom(view.grid()->editor());
    SheetMenus::install(*view.grid());
    new SheetFiles(view);
}

} // namespace SheetTools
