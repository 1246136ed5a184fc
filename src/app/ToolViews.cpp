#include "app/ToolViews.h"

#include "browser/view/BrowserView.h"
#include "calendar/view/CalendarView.h"
#include "canvas/view/CanvasView.h"
#include "clock/view/ClockView.h"
#include "notes/view/NotesView.h"
#include "panel/ToolPlaceholder.h"
#include "platform/GlShare.h"
#include "root/AppModel.h"
#include "settings/SettingsView.h"
#include "sheet/view/SheetView.h"
#include "todo/view/TodoView.h"

QWidget* makeToolView(Tool tool, AppModel& model, QWidget* parent)
{
    // The web engine needs the shared OpenGL context, which the application
    // defers until here (see GlShare.h); no other tool makes one.
    if (tool == Tool::browser)
        GlShare::ensure();
    switch (tool) {
    case Tool::browser:
        return new BrowserView(*model.browser, model.prefs, parent);
    case Tool::calendar:
        return new CalendarView(*model.calendar, model.prefs, parent);
    case Tool::notes:
        return new NotesView(model, parent);
    case Tool::sheet:
        return new SheetView(model, parent);
    case Tool::canvas:
        return new CanvasView(model, parent);
    case Tool::clock:
        return new ClockView(model, parent);
    case Tool::todo:
        return new TodoView(model, parent);
    case Tool::settings:
        return new SettingsView(model, parent);
    default:
        // Tools still to come show their name over an empty page.
        return new ToolPlaceholder(tool, parent);
    }
}
