#pragma once

#include "core/DocumentFolder.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Defaults;
class Prefs;
class CalendarStore;
class TodoStore;
class NotesStore;
class SheetStore;
class BrowserModel;
class CanvasStore;
class WorkClock;
class Updater;
class PanelController;
class SaveFailures;

// The root model: owns every store for the whole run. Views reach it from the
// panel; `panel` is set once the panel controller exists and is weak.
class AppModel : public QObject
{
    Q_OBJECT
public:
    // The stores come up in a fixed order; the data directory is asked for by
    // the first store that keeps a file, so it is created at that moment.
    // Deleted documents go to `trash`; without one, a test run moves them into
    // "Trash (test)" of the data directory and any other run to the desktop
    // Trash.
    AppModel(Defaults& defaults, const std::function<QString()>& dataDirectory, bool testing,
             TrashFunction trash = {}, QObject* parent = nullptr);
    // The real run: everything from Storage.
    static AppModel* createForRun(QObject* parent = nullptr);
    ~AppModel() override;

    // Before the run ends: waits for every write handed over (the canvas
    // writer's, and changes waiting for another program's to settle), then
    // writes again each document whose last write failed.
    // What still fails stays in `saves`, for the quit to tell.
    void writeAgainFailed();

    // Every store's failed writes, for the root view to tell the user of;
    // the preferences store's too, as "Settings".
    SaveFailures* saves;
    Prefs* prefs;
    CalendarStore* calendar;
    TodoStore* todo;
    NotesStore* notes;
    SheetStore* sheets;
    BrowserModel* browser;
    CanvasStore* canvas;
    WorkClock* clock;
    Updater* updater;
    QPointer<PanelController> panel;

private:
    Defaults& m_defaults;
};
