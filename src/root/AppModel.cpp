#include "root/AppModel.h"

#include "browser/BrowserModel.h"
#include "calendar/CalendarStore.h"
#include "canvas/CanvasStore.h"
#include "clock/WorkClock.h"
#include "core/PanelController.h"
#include "core/Prefs.h"
#include "core/Storage.h"
#include "notes/NotesStore.h"
#include "platform/Trash.h"
#include "root/Updater.h"
#include "sheet/engine/SheetStore.h"
#include "todo/TodoStore.h"

AppModel::AppModel(Defaults& defaults, const std::function<QString()>& dataDirectory, bool testing,
                   TrashFunction trash, QObject* parent)
    : QObject(parent)
{
    if (!trash) {
        trash = [dataDirectory, testing](const QString& path) {
            return testing ? Storage::moveToTestTrash(dataDirectory(), path) : Trash::moveToTrash(path);
        };
    }
    prefs = new Prefs(defaults, this);
    calendar = new CalendarStore(this);
    todo = new TodoStore(dataDirectory(), this);
    notes = new NotesStore(dataDirectory(), defaults, trash, this);
    sheets = new SheetStore(dataDirectory(), defaults, trash, this);
    browser = new BrowserModel(defaults, this);
    canvas = new CanvasStore(dataDirectory(), defaults, this);
    clock = new WorkClock(defaults, true, this);
    updater = new Updater(defaults, testing, this);
}

AppModel* AppModel::createForRun(QObject* parent)
{
    // Reading the preferences store is the first use of Storage: it settles the
    // override, the test-run switch and the suite before anything else.
    Defaults& defaults = Storage::defaults();
    return new AppModel(defaults, &Storage::dataDirectory, Storage::isTesting(), &Storage::moveToTrash, parent);
}

AppModel::~AppModel() = default;
