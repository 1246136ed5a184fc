/*
 * Builds the root object that holds the preferences, stores, clock and updater for a run.
 * createForRun() takes the settings, folder function and testing switch from Storage and hands
 * them to the constructor, which reads none of them from Storage itself. Each part is made a
 * QObject child of the model, so it is deleted with the model.
 */
#include "app/AppModel.h"

#include "app/PanelController.h"
#include "app/Prefs.h"
#include "app/Storage.h"
#include "app/Updater.h"
#include "browser/BrowserModel.h"
#include "calendar/CalendarStore.h"
#include "canvas/CanvasStore.h"
#include "clock/WorkClock.h"
#include "notes/NotesStore.h"
#include "sheet/engine/SheetStore.h"
#include "todo/TodoStore.h"

AppModel::AppModel(Defaults& defaults, const std::function<QString()>& dataDirectory, bool testing,
                   QObject* parent)
    : QObject(parent)
{
    prefs = new Prefs(defaults, this);
    calendar = new CalendarStore(this);
    // The folder function is called anew for each of the four stores that take a folder.
    todo = new TodoStore(dataDirectory(), this);
    notes = new NotesStore(dataDirectory(), defaults, &Storage::moveToTrash, this);
    sheets = new SheetStore(dataDirectory(), defaults, this);
    browser = new BrowserModel(defaults, this);
    canvas = new CanvasStore(dataDirectory(), defaults, this);
    clock = new WorkClock(defaults, true, this);
    updater = new Updater(testing, this);
}

AppModel* AppModel::createForRun(QObject* parent)
{
    // Reading the preferences store is the first use of Storage: it settles the
    // override, the test-run switch and the suite before anything else.
    Defaults& defaults = Storage::defaults();
    return new AppModel(defaults, &Storage::dataDirectory, Storage::isTesting(), parent);
}

AppModel::~AppModel() = default;
