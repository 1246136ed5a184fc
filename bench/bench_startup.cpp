// Start-up cost: from an empty process (libraries loaded) to the panel shown
// offscreen, and the resident memory once the app has settled, without the
// browser's web view.
#include "app/PanelWindow.h"
#include "app/ToolViews.h"
#include "app/TrayPanelController.h"
#include "core/Storage.h"
#include "root/AppModel.h"

#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// One start of the app's model and panel, as AppDelegate does it.
void BM_StartToPanelShown(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir data;
        QElapsedTimer timer;
        timer.start();
        auto* model = AppModel::createForRun();
        auto* controller = new TrayPanelController(*model, &makeToolView);
        model->panel = controller;
        controller->show();
        while (!controller->panel() || !controller->panel()->isVisible())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        delete controller;
        delete model;
    }
}
BENCHMARK(BM_StartToPanelShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleResidentMemory(benchmark::State& state)
{
    auto* model = AppModel::createForRun();
    auto* controller = new TrayPanelController(*model, &makeToolView);
    model->panel = controller;
    controller->show();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (auto _ : state)
        benchmark::DoNotOptimize(residentMegabytes());
    state.counters["resident_MB"] = residentMegabytes();
    delete controller;
    delete model;
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(1);

} // namespace
