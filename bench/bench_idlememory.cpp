// Resident memory of the real application: the built binary started on a
// display (run it under Xvfb: xvfb-run -a bench/bench_idlememory) in a fresh
// data folder, read from /proc.
//
// At idle with the sheet tool open, once the panel has been shown and the run
// has settled: the target is under 80 MB without the browser. Also reported:
// whether Mesa's software renderer and LLVM were loaded (no OpenGL context
// should exist before the browser is opened).
//
// After the browser: the app and its web engine processes together with a
// loopback page shown, then at once and 20, 40 and 60 s after another tool was
// chosen (a click on the dock through xdotool), as the page rests off screen:
// resident memory (RSS) and, since the helpers share most of their pages with
// the app, proportional memory (PSS) beside it. The goal: the total resident
// memory under 150 MB within 60 s of leaving. Run as root the helpers have no
// sandbox; run as another user they do, and the PSS of a sandboxed helper,
// which the system does not let us read, counts as 0.
#include "browser/view/LoopbackSite.h"
#include "support/ChildProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

// One "Name:  N kB" line of a /proc file, in MB; 0 when unreadable.
double procMegabytes(const QString& path, const QByteArray& key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double residentMegabytes(qint64 pid)
{
    return procMegabytes(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
}

// Resident (every mapped page counted in full in each process) and
// proportional (a page shared by n processes counted 1/n in each) memory of
// the app and of every process below it (the web engine's helpers), in MB.
struct Footprint {
    double mainRss = 0;
    double mainPss = 0;
    double helpersRss = 0;
    double helpersPss = 0;
    int helpers = 0;
    double rss() const { return mainRss + helpersRss; }
    double pss() const { return mainPss + helpersPss; }
};

void addHelpers(qint64 pid, Footprint& footprint)
{
    for (const ChildProcess& child : childProcesses(pid)) {
        footprint.helpersRss += residentMegabytes(child.pid);
        footprint.helpersPss += procMegabytes(QStringLiteral("/proc/%1/smaps_rollup").arg(child.pid), "Pss:");
        ++footprint.helpers;
        addHelpers(child.pid, footprint);
    }
}

Footprint footprintOf(qint64 pid)
{
    Footprint footprint;
    footprint.mainRss = residentMegabytes(pid);
    footprint.mainPss = procMegabytes(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
    addHelpers(pid, footprint);
    return footprint;
}

void count(benchmark::State& state, const QString& moment, const Footprint& footprint)
{
    const auto name = [&](const char* what) { return QStringLiteral("%1_%2").arg(moment, what).toStdString(); };
    state.counters[name("RSS_MB")] = footprint.rss();
    state.counters[name("PSS_MB")] = footprint.pss();
    state.counters[name("main_RSS_MB")] = footprint.mainRss;
    state.counters[name("helpers_RSS_MB")] = footprint.helpersRss;
    state.counters[name("helpers")] = footprint.helpers;
}

// Waits while the event loop runs (the loopback site answers on it).
void wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

// A fresh data folder and the test run's preferences, and the app started
// on it with the panel open.
struct AppRun {
    QTemporaryDir root;
    QProcess app;

    bool start(const QJsonObject& preferences)
    {
        const QString data = root.filePath(QStringLiteral("data"));
        const QString config = root.filePath(QStringLiteral("config"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        QDir().mkpath(data);
        QDir().mkpath(config + QStringLiteral("/tindelle"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile prefs(config + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json"));
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        prefs.write(QJsonDocument(preferences).toJson());
        prefs.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (getuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data, "--open"});
        return app.waitForStarted(10'000);
    }
    ~AppRun()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(10'000))
            app.kill();
    }
};

bool maps(qint64 pid, const char* library)
{
    QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(library);
}

void BM_IdleResidentMemoryOfTheApp(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a display: run it under xvfb-run");
        return;
    }
    for (auto _ : state) {
        AppRun run;
        // The sheet tool, shown without the slide.
        if (!run.start(QJsonObject {{"tool", "sheet"}, {"testNoSlide", true}})) {
            state.SkipWithError("the application did not start");
            return;
        }
        QProcess& app = run.app;
        // The panel opens 0.6 s after launch; then let the run settle.
        QElapsedTimer clock;
        clock.start();
        double resident = 0;
        double previous = -1;
        while (clock.elapsed() < 15'000) {
            QThread::msleep(500);
            if (app.state() != QProcess::Running)
                break;
            resident = residentMegabytes(app.processId());
            if (clock.elapsed() > 3000 && std::abs(resident - previous) < 0.2)
                break;
            previous = resident;
        }
        const bool llvm = maps(app.processId(), "libLLVM");
        const bool swrast = maps(app.processId(), "swrast_dri");
        const bool running = app.state() == QProcess::Running;
        if (!running) {
            state.SkipWithError("the application ended early");
            return;
        }
        state.SetIterationTime(clock.elapsed() / 1000.0);
        state.counters["resident_MB"] = resident;
        state.counters["llvm_loaded"] = llvm ? 1 : 0;
        state.counters["swrast_loaded"] = swrast ? 1 : 0;
    }
}
BENCHMARK(BM_IdleResidentMemoryOfTheApp)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

void BM_BrowserMemoryAfterLeavingIt(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a display: run it under xvfb-run");
        return;
    }
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) {
        state.SkipWithError("needs xdotool to choose another tool");
        return;
    }
    for (auto _ : state) {
        LoopbackSite site;
        AppRun run;
        const QJsonArray favorites {QJsonObject {{"url", site.url("/start")}, {"name", "start"}}};
        if (!run.start(QJsonObject {{"tool", "browser"}, {"testNoSlide", true}, {"favorites", favorites}})) {
            state.SkipWithError("the application did not start");
            return;
        }
        const qint64 pid = run.app.processId();
        QElapsedTimer clock;
        clock.start();
        while (site.requests("/start") == 0 && clock.elapsed() < 60'000)
            wait(200);
        if (site.requests("/start") == 0) {
            state.SkipWithError("the browser did not load its page");
            return;
        }
        wait(8000);
        count(state, QStringLiteral("shown"), footprintOf(pid));
        // The dock runs along the panel's bottom edge; its second item is the calendar.
        QProcess click;
        click.start(xdotool, {"search", "--sync", "--onlyvisible", "--pid", QString::number(pid), "--name", "Tindelle",
                              "mousemove", "--window", "%1", "62", "264", "click", "1"});
        click.waitForFinished(20'000);
        count(state, QStringLiteral("left_0s"), footprintOf(pid));
        for (int s = 20; s <= 60; s += 20) {
            wait(20'000);
            count(state, QStringLiteral("left_%1s").arg(s), footprintOf(pid));
        }
        if (run.app.state() != QProcess::Running) {
            state.SkipWithError("the application ended early");
            return;
        }
        state.SetIterationTime(clock.elapsed() / 1000.0);
    }
}
BENCHMARK(BM_BrowserMemoryAfterLeavingIt)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
