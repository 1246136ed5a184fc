#include "app/ToolViews.h"

#include "notes/view/NotesView.h"
#include "panel/ToolPlaceholder.h"
#include "settings/SettingsView.h"
#include "sheet/view/SheetView.h"

QWidget* makeToolView(Tool tool, AppModel& model, QWidget* parent)
{
    switch (tool) {
    case Tool::notes:
        return new NotesView(model, parent);
    case Tool::sheet:
        return new SheetView(model, parent);
    case Tool::settings:
        return new SettingsView(model, parent);
    default:
        // Tools still to come show their name over an empty page.
        return new ToolPlaceholder(tool, parent);
    }
}
