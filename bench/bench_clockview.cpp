// One second of the clock tool on screen: the work clock's tick, the tool
// reading it and repainting what changed, clocked in with the focus timer
// running (every figure moves). Also the whole tool repainted after a tick,
// the worst a second can cost. Target: under 1 ms.
#include "clock/WorkClock.h"
#include "clock/view/ClockView.h"
#include "platform/Defaults.h"
#include "root/AppModel.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Tool {
    explicit Tool(qreal dpr = 1)
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
    {
        const QString path = dir.path();
        model = std::make_unique<AppModel>(defaults, [path] { return path; }, true);
        // The benchmark ticks by hand; the model's own timer stays out of it.
        delete model->clock;
        WorkClock::Services services;
        services.currentTime = [this] { return now; };
        services.testing = true;
        model->clock = new WorkClock(defaults, std::move(services), false, model.get());
        model->clock->toggle(now.addSecs(-5 * 3600));
        model->clock->setRunning(true);
        view = std::make_unique<ClockView>(*model);
        view->resize(400, 480);
        view->show();
        frame = QImage(QSize(400, 480) * dpr, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(dpr);
        QCoreApplication::processEvents();
    }

    void tick()
    {
        now = now.addSecs(1);
        model->clock->tick(now);
        // Keep the countdown going for as long as the benchmark runs.
        if (model->clock->remaining() < 5) {
            model->clock->reset();
            model->clock->setRunning(true);
        }
    }

    QTemporaryDir dir;
    Defaults defaults;
    QDateTime now = QDateTime::currentDateTime();
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ClockView> view;
    QImage frame;
};

void BM_TickWithToolShown(benchmark::State& state)
{
    Tool tool;
    for (auto _ : state) {
        tool.tick();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TickWithToolShown)->Unit(benchmark::kMicrosecond);

void BM_TickAndWholeToolRepainted(benchmark::State& state)
{
    Tool tool(state.range(0));
    for (auto _ : state) {
        tool.tick();
        tool.view->render(&tool.frame);
        benchmark::DoNotOptimize(tool.frame.constBits());
    }
}
BENCHMARK(BM_TickAndWholeToolRepainted)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
