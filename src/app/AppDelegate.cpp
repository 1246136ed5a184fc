#include "app/AppDelegate.h"

#include "app/ToolViews.h"
#include "app/TrayPanelController.h"
#include "canvas/CanvasDemo.h"
#include "canvas/CanvasStore.h"
#include "core/LaunchOptions.h"
#include "core/Storage.h"
#include "notes/NoteImport.h"
#include "notes/NotesStore.h"
#include "platform/Fonts.h"
#include "root/AppModel.h"
#include "settings/UpdateDialog.h"
#include "sheet/engine/FormulaSelfTest.h"
#include "sheet/engine/SheetStore.h"

#include <QApplication>
#include <QLockFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {
const QString kFormulaTest = QStringLiteral("--formula-test");
// Exit statuses: 1 when another instance holds the data folder, 2 when the
// folder itself can't be used.
constexpr int kExitUnusableDataFolder = 2;
}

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

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tindelle"));
    QApplication::setApplicationVersion(QStringLiteral(TINDELLE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tindelle"));
    // There is no window to close: the app lives in the tray until it is quit.
    QApplication::setQuitOnLastWindowClosed(false);
    Fonts::registerRounded();

    // A data folder that can't be used is said so, never taken for one held
    // by another instance.
    if (const std::optional<QString> problem = Storage::dataDirectoryProblem(); problem && !formulaTest) {
        std::fprintf(stderr, "Tindelle can't use the data folder %s: %s.\n",
                     qPrintable(Storage::dataDirectoryPath()), qPrintable(*problem));
        return kExitUnusableDataFolder;
    }
    // Two instances on one data folder would overwrite each other's files.
    QLockFile lock(Storage::dataDirectory() + QStringLiteral("/.tindelle.lock"));
    if (!formulaTest && !lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError) {
            std::fprintf(stderr, "Tindelle can't use the data folder %s: its lock file can't be written.\n",
                         qPrintable(Storage::dataDirectory()));
            return kExitUnusableDataFolder;
        }
        std::fprintf(stderr, "Tindelle is already running with the data folder %s.\n",
                     qPrintable(Storage::dataDirectory()));
        return 1;
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    return app.exec();
}

AppDelegate::AppDelegate()
    : m_model(AppModel::createForRun())
{
}

AppDelegate::~AppDelegate()
{
    delete m_controller;
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_controller = new TrayPanelController(*m_model, &makeToolView);
    m_model->panel = m_controller;
    // Answers the update checks with a small window of its own.
    new UpdateDialog(*m_model->updater, this);
    applyImmediateOptions();
    QTimer::singleShot(600, this, &AppDelegate::runLaunchTask);
}

void AppDelegate::applyImmediateOptions()
{
    const QStringList& args = Storage::arguments();
    if (LaunchOptions::has(args, QStringLiteral("--canvas-demo"))) {
        m_model->canvas->update(false, [](CanvasDoc& doc) { doc.items = canvasDemoItems(); });
    }
    if (LaunchOptions::has(args, kFormulaTest)) {
        QTextStream out(stdout);
        runFormulaSelfTest(out);
        out.flush();
        std::fflush(stdout);
        // Whatever the outcome: the printed lines are the result.
        std::exit(0);
    }
    if (const auto path = LaunchOptions::valueOf(args, QStringLiteral("--import"))) {
        if (LaunchOptions::routeFor(*path) == LaunchOptions::ImportRoute::sheet) {
            // Fitted, cut to fit or refused: launching goes on silently either way.
            m_model->sheets->importFile(*path);
        } else if (const auto note = readNoteImport(*path)) {
            m_model->notes->newNote(note->text);
            m_model->notes->rename(note->name);
        }
    }
}

void AppDelegate::runLaunchTask()
{
    const QStringList& args = Storage::arguments();
    if (const auto folder = LaunchOptions::valueOf(args, QStringLiteral("--snapshot"))) {
        m_controller->snapshot(*folder);
        return;
    }
    if (LaunchOptions::has(args, QStringLiteral("--open")))
        m_controller->show();
}
