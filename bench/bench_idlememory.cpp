// Resident memory of the real application at idle: the built binary started
// on a display (run it under Xvfb: xvfb-run -a bench/bench_idlememory) with
// the sheet tool open in a fresh data folder, read from /proc once the panel
// has been shown and the run has settled. The target is under 80 MB without
// the browser. Also reported: whether Mesa's software renderer and LLVM were
// loaded (no OpenGL context should exist before the browser is opened).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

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
        QTemporaryDir root;
        const QString data = root.filePath(QStringLiteral("data"));
        const QString config = root.filePath(QStringLiteral("config"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        QDir().mkpath(data);
        QDir().mkpath(config + QStringLiteral("/tindelle"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The test-run preferences: the sheet tool, shown without the slide.
        QFile prefs(config + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json"));
        if (!prefs.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the preferences");
            return;
        }
        prefs.write(R"({"tool":"sheet","testNoSlide":true})");
        prefs.close();

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data, "--open"});
        if (!app.waitForStarted(10'000)) {
            state.SkipWithError("the application did not start");
            return;
        }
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
        app.terminate();
        if (!app.waitForFinished(10'000))
            app.kill();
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

} // namespace

BENCHMARK_MAIN();
