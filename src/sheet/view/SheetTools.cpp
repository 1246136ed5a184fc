#include "sheet/view/SheetTools.h"

#include "sheet/view/FormulaBar.h"
#include "sheet/view/FunctionHelp.h"
#include "sheet/view/SheetFiles.h"
#include "sheet/view/SheetMenus.h"
#include "sheet/view/SheetToolbar.h"
#include "sheet/view/SheetView.h"

namespace SheetTools {

void install(SheetView& view)
{
    view.setToolStrip(new SheetToolbar(view.state()));
    view.setFormulaBar(new FormulaBar(view.state()));
    view.setHelpOverlay(new FunctionHelp(view.state(), view.appModel()));
    SheetMenus::install(*view.grid());
    new SheetFiles(view);
}

} // namespace SheetTools
