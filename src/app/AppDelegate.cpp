#include "app/AppDelegate.h"

#include "app/PanelWindow.h"
#include "app/QuitFlow.h"
#include "app/ToolViews.h"
#include "app/TrayPanelController.h"
#include "browser/BrowserModel.h"
#include "browser/view/DropWebView.h"
#include "canvas/CanvasDemo.h"
#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasViewModel.h"
#include "core/LaunchOptions.h"
#include "core/Prefs.h"
#include "core/SaveFailures.h"
#include "core/Storage.h"
#include "notes/NotesStore.h"
#include "panel/TypedText.h"
#include "platform/Fonts.h"
#include "platform/GlShare.h"
#include "platform/InstanceChannel.h"
#include "platform/QuitSignals.h"
#include "platform/StatusItem.h"
#include "root/AppModel.h"
#include "settings/UpdateDialog.h"
#include "sheet/engine/FormulaSelfTest.h"
#include "sheet/engine/SheetStore.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {
const QString kFormulaTest = QStringLiteral("--formula-test");
const QString kSnapshot = QStringLiteral("--snapshot");
// Exit statuses: 1 when another instance holds the data folder, 2 when the
// folder's name can't be held as text.
constexpr int kExitUnusableDataFolder = 2;
// How long a second start waits for the running one to take its options.
constexpr int kHandOverMs = 5000;
// Without a lock there is no telling whether another instance runs: a short
// try finds one that listens.
constexpr int kLocklessHandOverMs = 1000;
// How long a start waits for a run that is quitting to end: writing a large
// canvas or a slow disk can take a while.
constexpr int kEndingRunMs = 60'000;

// Every request to end the run (the Quit command, Ctrl+Q, the settings
// tool's button, the session) goes through the quit flow first, which may
// still have something to save or to ask.
class Application : public QApplication
{
public:
    using QApplication::QApplication;
    void setQuitFlow(QuitFlow* flow) { m_flow = flow; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::Quit && m_flow && !m_flow->isApproved()) {
            event->ignore();
            // Out of the request: the flow may ask a question of its own.
            QTimer::singleShot(0, m_flow, [flow = m_flow] { flow->quit(QuitFlow::Asker::user); });
            return true;
        }
        return QApplication::event(event);
    }

private:
    QPointer<QuitFlow> m_flow;
};

// The running delegate, for the exit handler; set while the event loop may
// end the process without returning.
AppDelegate* running = nullptr;

void endedWithoutReturn()
{
    // Taken first: whatever the settling below calls may end the process
    // again, and it must not begin twice.
    if (AppDelegate* delegate = std::exchange(running, nullptr))
        delegate->endWithoutReturn();
}

// Qt's X11 layer ends the process with exit() once the display's connection
// has broken, right after saying so. By then static objects made after the
// exit handler was registered (animation timers, accessibility) are gone,
// and touching a widget can crash. So the run is settled when Qt says so,
// before exit() is called, with everything still standing; the exit handler
// remains for any other way the process ends without returning.
QtMessageHandler passedOn = nullptr;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (passedOn)
        passedOn(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(text));
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) && qApp
        && QThread::currentThread() == qApp->thread())
        endedWithoutReturn();
}

// Where the running instance listens for later starts: beside its lock.
QString channelFolder;

enum class Claim { ours, held, unknown };

// Whether this start holds the lock, another process does, or it can't be
// told (the lock can't be written).
Claim claim(QLockFile& lock)
{
    if (lock.tryLock(0))
        return Claim::ours;
    return lock.error() == QLockFile::LockFailedError ? Claim::held : Claim::unknown;
}
} // namespace

int AppDelegate::run(int argc, char** argv)
{
    // QApplication eats some arguments (-style, -platform ...); the options are
    // read from the command line exactly as the process received it.
    QStringList raw;
    raw.reserve(argc);
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    Storage::setArguments(raw);

    // The self-test prints and exits; it needs no screen.
    const bool formulaTest = LaunchOptions::has(raw, kFormulaTest);
    if (formulaTest && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // No OpenGL until the browser first shows a page: making the context the
    // web engine shares would load a software renderer for every run. The
    // tool switch makes it before the browser's view (ToolViews.cpp).
    GlShare::defer();
    // Before any thread starts: the environment is not safe to change later.
    DropWebView::prepareEngine();
    // A signal that comes from here on waits for the event loop, and a file
    // grown past the size limit is a failed write, not the end of the run.
    QuitSignals::install();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tindelle"));
    QApplication::setApplicationVersion(QStringLiteral(TINDELLE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tindelle"));
    // There is no window to close: the app lives in the tray until it is quit.
    QApplication::setQuitOnLastWindowClosed(false);
    Fonts::registerRounded();

    // A data folder that can't be used is said so, never taken for one held
    // by another instance. The app runs all the same, with its documents in
    // memory: each one that then fails to save tells the user so. Only a
    // name that is not valid text ends the start, as the folder written to
    // would be another one than the one named.
    const std::optional<QString> problem = formulaTest ? std::nullopt : Storage::dataDirectoryProblem();
    if (problem) {
        std::fprintf(stderr, "Tindelle can't use the data folder %s: %s.\n",
                     qPrintable(Storage::dataDirectoryPath()), qPrintable(*problem));
        if (Storage::dataDirectoryPath().contains(QChar::ReplacementCharacter))
            return kExitUnusableDataFolder;
    }
    // Two instances on one data folder would overwrite each other's files:
    // a second start hands its options to the running one and ends. The
    // lock that decides lives in the user's runtime folder, or where that
    // can't be written (full, read-only) in a private folder of the user's
    // in the temporary folder, so a data folder that is full, read-only or
    // missing still has one owner; the one in the data folder also keeps out
    // a start from another session. Where no lock can be written at all (a
    // file-size limit of nothing), a start still hands over to an instance
    // listening in any of those folders, else runs and listens where it
    // can: a socket needs no room, and nothing can be saved meanwhile.
    std::optional<InstanceLock> runtimeLock(std::in_place, Storage::dataDirectory());
    QLockFile folderLock(Storage::dataDirectory() + QStringLiteral("/.tindelle.lock"));
    if (!formulaTest) {
        // A snapshot run is never handed over: the running instance would
        // take no pictures, and the script that asked would read success.
        // It takes its pictures itself, or says why it can't.
        const bool snapshot = LaunchOptions::valueOf(raw, kSnapshot).has_value();
        const QString folder = Storage::dataDirectory();
        // A run that is quitting still holds the folder while it writes
        // what it has: this start waits for it to end, then runs.
        const QDeadlineTimer endingWait(kEndingRunMs);
        bool toldWaiting = false;
        for (;;) {
            const Claim outside = runtimeLock->state() == InstanceLock::State::ours   ? Claim::ours
                                  : runtimeLock->state() == InstanceLock::State::held ? Claim::held
                                                                                      : Claim::unknown;
            const Claim inside = outside == Claim::held ? Claim::held : claim(folderLock);
            const bool held = outside == Claim::held || inside == Claim::held;
            const bool lockless = outside == Claim::unknown && inside == Claim::unknown;
            if (!held && !lockless)
                break;
            const QString lockFolder = runtimeLock->folder();
            const auto ending = [&] { return held && InstanceChannel::isEnding(folder, lockFolder); };
            if (!ending()) {
                if (snapshot && held) {
                    std::fprintf(stderr,
                                 "Tindelle is already running with the data folder %s; a snapshot run needs a data "
                                 "folder of its own (--data-dir).\n",
                                 qPrintable(folder));
                    return 1;
                }
                if (!snapshot) {
                    const QJsonObject message = LaunchOptions::handOverMessage(raw, QDir::currentPath());
                    // Beside the lock found held; else wherever one may listen.
                    const QStringList folders =
                        lockFolder.isEmpty() ? InstanceChannel::runtimeFolders() : QStringList {lockFolder};
                    for (const QString& place : folders) {
                        const int waitMs = (held ? kHandOverMs : kLocklessHandOverMs) / int(folders.size());
                        switch (InstanceChannel::handOver(folder, message, waitMs, place, ending)) {
                        case InstanceChannel::HandOver::taken: return 0;
                        case InstanceChannel::HandOver::unanswered:
                            // It may still be busy with it: nothing was
                            // handed over, and it will do nothing of it.
                            std::fprintf(stderr,
                                         "Tindelle is already running with the data folder %s, but it did not answer "
                                         "in time: nothing was opened or imported. Try again in a moment.\n",
                                         qPrintable(folder));
                            return 1;
                        case InstanceChannel::HandOver::refused:
                        case InstanceChannel::HandOver::nobody: break;
                        }
                    }
                }
                if (!held)
                    break;
                if (!ending()) {
                    std::fprintf(stderr, "Tindelle is already running with the data folder %s.\n", qPrintable(folder));
                    return 1;
                }
            }
            if (endingWait.hasExpired()) {
                std::fprintf(stderr,
                             "Tindelle is already running with the data folder %s; it is quitting, but has not "
                             "ended within %d seconds.\n",
                             qPrintable(folder), kEndingRunMs / 1000);
                return 1;
            }
            if (!std::exchange(toldWaiting, true))
                std::fprintf(stderr, "Tindelle waits for its last run with the data folder %s to end.\n",
                             qPrintable(folder));
            QThread::msleep(100);
            runtimeLock.reset();
            runtimeLock.emplace(folder);
        }
    }
    channelFolder = runtimeLock->folder();

    AppDelegate delegate;
    app.setQuitFlow(&delegate.quitFlow());
    if (problem)
        delegate.tellUnusableDataFolder(Storage::dataDirectoryPath(), *problem);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}

AppDelegate::AppDelegate()
    : m_model(AppModel::createForRun())
{
    // Only a recipe: the web engine starts when the browser is first shown.
    // Test runs keep no cookies or cache.
    const bool persistent = !Storage::isTesting();
    m_model->browser->setViewFactory([persistent] { return DropWebView::make(persistent); });
    m_quitFlow = new QuitFlow(*m_model, this);
    // Each document that can't be saved is also named on the error output,
    // once, as it is told over the panel.
    SaveFailures* saves = m_model->saves;
    const auto log = [](const Alert& told) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(told.title), qPrintable(told.message));
    };
    for (const Alert& told : saves->waiting())
        log(told);
    connect(saves, &SaveFailures::alertWaiting, this, [saves, log] { log(saves->waiting().constLast()); });
}

void AppDelegate::tellUnusableDataFolder(const QString& folder, const QString& problem)
{
    QString reason = problem;
    if (!reason.isEmpty())
        reason[0] = reason[0].toUpper();
    // Already said on the error output; the panel shows what waits when
    // it opens.
    const QSignalBlocker quiet(m_model->saves);
    m_model->saves->tell(
        {QStringLiteral("Tindelle can't save in its data folder"),
         folder + QStringLiteral("\n") + reason + QStringLiteral(". Changes are kept only until you quit.")});
}

void AppDelegate::endWithoutReturn()
{
    if (m_quitFlow->isApproved())
        return;
    if (m_channel)
        m_channel->stopTaking();
    // No event is taken from here on: the broken connection would end the
    // process again, in the middle of this.
    if (m_controller) {
        for (CanvasViewModel* canvas : m_controller->panel()->findChildren<CanvasViewModel*>())
            canvas->stopExport();
    }
    // Each document that still can't be saved is named on the error output.
    m_quitFlow->prepare(QuitFlow::Asker::signal);
}

AppDelegate::~AppDelegate()
{
    running = nullptr;
    // A later start's hand-over is not taken while the run is being torn
    // down: it would reach a panel that is gone.
    delete m_channel;
    m_channel = nullptr;
    delete m_controller;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_controller = new TrayPanelController(*m_model, &makeToolView);
    m_model->panel = m_controller;
    m_quitFlow->setDialogOwner(m_controller->panel());
    // The desktop's signals quit as the Quit command does, without asking.
    auto* quitSignals = new QuitSignals(this);
    connect(quitSignals, &QuitSignals::received, m_quitFlow,
            [flow = m_quitFlow] { flow->quit(QuitFlow::Asker::signal); });
    // Answers the update checks with a small window of its own.
    new UpdateDialog(*m_model->updater, this);
    applyImmediateOptions();
    // From here the display's end may end the process in the middle of the
    // event loop; it is settled on the way out as a signal's quit is.
    running = this;
    static const bool handled = std::atexit(endedWithoutReturn) == 0;
    Q_UNUSED(handled);
    if (!passedOn)
        passedOn = qInstallMessageHandler(onMessage);
    // Later starts on the same data folder hand their options over here.
    // Beside the lock; without one, in the first folder that takes a socket.
    const QStringList folders = channelFolder.isEmpty() ? InstanceChannel::runtimeFolders() : QStringList {channelFolder};
    for (const QString& folder : folders) {
        if (!InstanceChannel::prepareFolder(folder))
            continue;
        m_channel = new InstanceChannel(Storage::dataDirectory(), this, folder);
        connect(m_channel, &InstanceChannel::received, this, &AppDelegate::takeOver);
        // A start that comes while this run quits waits for it to end and
        // then runs: this one would quit with its request.
        m_channel->setEndingSoon([] { return QuitSignals::isPending(); });
        connect(m_quitFlow, &QuitFlow::ending, m_channel, &InstanceChannel::stopTaking);
        if (m_channel->listen() || folder == folders.constLast())
            break;
        delete m_channel;
        m_channel = nullptr;
    }
    QTimer::singleShot(600, this, &AppDelegate::runLaunchTask);
}

void AppDelegate::importFile(const QString& path)
{
    // The same rules as opening the file in its tool; a file refused or cut
    // is told by that tool, brought up for it.
    const bool sheet = LaunchOptions::routeFor(path) == LaunchOptions::ImportRoute::sheet;
    const ImportOutcome outcome = sheet ? m_model->sheets->importAndTell(path) : m_model->notes->importAndTell(path);
    if (outcome != ImportOutcome::imported)
        m_model->prefs->setTool(sheet ? Tool::sheet : Tool::notes);
}

void AppDelegate::takeOver(const QJsonObject& message)
{
    const LaunchOptions::HandOver handOver = LaunchOptions::readHandOver(message);
    if (handOver.importPath) {
        // The import makes another document current: what is being typed
        // goes to the one it was typed in first.
        TypedText::settleEverywhere();
        importFile(*handOver.importPath);
    }
    // Without a tray, starting Tindelle again is the only way to reach the
    // panel, and so to close it too: a plain start does what a click on the
    // status item would. "--open" and an import only ever open it.
    if (!handOver.open && !handOver.importPath && !m_controller->statusItem()->isTrayAvailable()) {
        m_controller->clicked();
        return;
    }
    // Started again, from a menu or with "--open": the user wants the panel.
    TindellePanel* panel = m_controller->panel();
    if (panel->isVisible() && !m_controller->isClosing()) {
        m_controller->keepInside();
        panel->raise();
        panel->activateWindow();
    } else {
        m_controller->show();
    }
}

void AppDelegate::applyImmediateOptions()
{
    const QStringList& args = Storage::arguments();
    if (LaunchOptions::has(args, QStringLiteral("--canvas-demo"))) {
        // Test runs fill the current canvas in memory, as the snapshots expect.
        // For anyone else the demo gets a canvas of its own, still unsaved:
        // filling theirs would replace their drawing at its next saved change.
        if (Storage::isTesting())
            m_model->canvas->update(false, [](CanvasDoc& doc) { doc.items = canvasDemoItems(); });
        else
            m_model->canvas->newUnsavedCanvas(canvasDemoItems());
    }
    if (LaunchOptions::has(args, kFormulaTest)) {
        QTextStream out(stdout);
        const int status = runFormulaSelfTest(out);
        out.flush();
        std::fflush(stdout);
        // A failed line must not read as success to a script that runs this.
        std::exit(status);
    }
    if (const auto path = LaunchOptions::valueOf(args, QStringLiteral("--import")))
        importFile(*path);
}

void AppDelegate::runLaunchTask()
{
    const QStringList& args = Storage::arguments();
    if (const auto folder = LaunchOptions::valueOf(args, kSnapshot)) {
        m_controller->snapshot(*folder);
        return;
    }
    if (LaunchOptions::has(args, QStringLiteral("--open")))
        m_controller->show();
}
