#include "root/AppModel.h"

#include "browser/BrowserModel.h"
#include "calendar/CalendarStore.h"
#include "canvas/CanvasStore.h"
#include "clock/WorkClock.h"
#include "core/PanelController.h"
#include "core/Prefs.h"
#include "core/SaveFailures.h"
#include "core/Storage.h"
#include "core/Tool.h"
#include "notes/NotesStore.h"
#include "platform/CalendarBackend.h"
#include "platform/Chime.h"
#include "platform/Defaults.h"
#include "platform/NotificationCentre.h"
#include "platform/SafeFile.h"
#include "platform/Trash.h"
#include "root/Updater.h"
#include "sheet/engine/SheetStore.h"
#include "todo/TodoBell.h"
#include "todo/TodoStore.h"

namespace {

// Reminders go to the desktop's notification service; its record of shown
// reminders lives in the preferences store.
TodoBell* reminderBell(Defaults& defaults)
{
    static TodoBell bell(NotificationCentre::instance(&defaults));
    return &bell;
}

template <typename Store>
void reportWrites(Store* store, SaveFailures* saves)
{
    QObject::connect(store, &Store::writeFinished, saves, &SaveFailures::report);
}

} // namespace

AppModel::AppModel(Defaults& defaults, const std::function<QString()>& dataDirectory, bool testing,
                   TrashFunction trash, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    if (!trash) {
        trash = [dataDirectory, testing](const QString& path) {
            return testing ? Storage::moveToTestTrash(dataDirectory(), path) : Trash::moveToTrash(path);
        };
    }
    saves = new SaveFailures(this);
    defaults.setWriteObserver([failures = saves, file = defaults.filePath()](const SafeFile::WriteResult& result) {
        failures->report(file, toolLabel(Tool::settings), result);
    });
    prefs = new Prefs(defaults, this);
    calendar = new CalendarStore(CalendarBackend::createDesktop(), this);
    todo = new TodoStore(dataDirectory(), trash, testing ? nullptr : reminderBell(defaults), {}, this);
    reportWrites(todo, saves);
    notes = new NotesStore(dataDirectory(), defaults, trash, this);
    reportWrites(notes, saves);
    sheets = new SheetStore(dataDirectory(), defaults, trash, this);
    reportWrites(sheets, saves);
    browser = new BrowserModel(defaults, testing, this);
    canvas = new CanvasStore(dataDirectory(), defaults, trash, this);
    reportWrites(canvas, saves);
    WorkClock::Services clockServices;
    auto* chime = new Chime(this);
    clockServices.chime = [chime] { chime->play(); };
    clockServices.folder = dataDirectory();
    clockServices.testing = testing;
    clock = new WorkClock(defaults, std::move(clockServices), true, this);
    updater = new Updater(defaults, testing, this);
}

AppModel* AppModel::createForRun(QObject* parent)
{
    // Reading the preferences store is the first use of Storage: it settles the
    // override, the test-run switch and the suite before anything else.
    Defaults& defaults = Storage::defaults();
    return new AppModel(defaults, &Storage::dataDirectory, Storage::isTesting(), &Storage::moveToTrash, parent);
}

void AppModel::writeAgainFailed()
{
    canvas->finishWrites();
    // What was typed while another program's change settled is written.
    notes->finishWrites();
    todo->finishWrites();
    // A program that opened a file in the instant before one of our writes
    // swapped it out may have written into it since: taken in once more.
    for (const QString& file : SafeFile::displacedWritten())
        static_cast<void>(sheets->writeAgain(file) || notes->writeAgain(file) || todo->writeAgain(file)
                          || canvas->writeAgain(file));
    // A copy: each write reports to the list as it ends.
    const QList<SaveFailures::Failure> failed = saves->failing();
    for (const SaveFailures::Failure& failure : failed) {
        const QString& file = failure.file;
        if (file == m_defaults.filePath()) {
            m_defaults.writeAgain();
            continue;
        }
        const bool kept =
            sheets->writeAgain(file) || notes->writeAgain(file) || todo->writeAgain(file) || canvas->writeAgain(file);
        // Deleted since: nothing of it is left to lose.
        if (!kept)
            saves->forget(file);
    }
    canvas->finishWrites();
}

AppModel::~AppModel()
{
    // The preferences store outlives the model and its failure list.
    m_defaults.setWriteObserver({});
}
