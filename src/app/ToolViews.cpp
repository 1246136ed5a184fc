#include "app/ToolViews.h"

#include "panel/ToolPlaceholder.h"
#include "platform/GlShare.h"
#include "settings/SettingsView.h"
#include "sheet/view/SheetView.h"

QWidget* makeToolView(Tool tool, AppModel& model, QWidget* parent)
{
    // The web engine needs the shared OpenGL context, which the application
    // defers until here (see GlShare.h); no other tool makes one.
    if (tool == Tool::browser)
        GlShare::ensure();
    switch (tool) {
    case Tool::sheet:
        return new SheetView(model, parent);
    case Tool::settings:
        return new SettingsView(model, parent);
    default:
        // Tools still to come show their name over an empty page.
        return new ToolPlaceholder(tool, parent);
    }
}
