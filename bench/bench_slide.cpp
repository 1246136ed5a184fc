// The panel's slide must hold 60 ticks a second: every tick moves the real
// panel window (with the root view inside) and no gap between two ticks may
// exceed 20 ms. Also the cost of one frame and of the arithmetic of a tick.

#include "app/PanelWindow.h"
#include "app/SlideAnimation.h"
#include "app/TrayPanelController.h"
#include "core/PanelSlide.h"
#include "core/Prefs.h"
#include "platform/Defaults.h"
#include "root/AppModel.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kLongestGapMs = 20;

// Notes the time of every tick of the slide: the gaps between ticks, and
// apart from them the wait for the first tick after the click.
class TickClock : public QObject
{
public:
    explicit TickClock(SlideAnimation* slide)
    {
        connect(slide, &SlideAnimation::heightChanged, this, &TickClock::tick);
        m_clock.start();
    }
    void reset()
    {
        m_start = m_clock.nsecsElapsed() / 1e6;
        m_last = -1;
        m_firstTickMs = 0;
        m_longestGapMs = 0;
        m_ticks = 0;
    }
    double firstTickMs() const { return m_firstTickMs; }
    double longestGapMs() const { return m_longestGapMs; }
    int ticks() const { return m_ticks; }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e6;
        if (m_last < 0)
            m_firstTickMs = now - m_start;
        else
            m_longestGapMs = std::max(m_longestGapMs, now - m_last);
        m_last = now;
        ++m_ticks;
    }

    QElapsedTimer m_clock;
    double m_start = 0;
    double m_last = -1;
    double m_firstTickMs = 0;
    double m_longestGapMs = 0;
    int m_ticks = 0;
};

QWidget* makeBenchTool(Tool tool, AppModel&, QWidget* parent)
{
    auto* label = new QLabel(rawValue(tool), parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

struct Panel {
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("prefs.json"))};
    std::unique_ptr<AppModel> model;
    std::unique_ptr<TrayPanelController> controller;

    Panel()
    {
        model = std::make_unique<AppModel>(defaults, [this] { return dir.path(); }, true);
        model->prefs->setPanelSize({400, 480});
        controller = std::make_unique<TrayPanelController>(*model, &makeBenchTool);
    }
};

struct SlideRecord {
    double longestGapMs = 0;
    double slowestFirstTickMs = 0;
    double slowestTicksPerSecond = 1e9;

    void add(const TickClock& clock, double seconds)
    {
        longestGapMs = std::max(longestGapMs, clock.longestGapMs());
        slowestFirstTickMs = std::max(slowestFirstTickMs, clock.firstTickMs());
        slowestTicksPerSecond = std::min(slowestTicksPerSecond, clock.ticks() / seconds);
    }
    void report(benchmark::State& state) const
    {
        state.counters["longest_gap_ms"] = longestGapMs;
        state.counters["first_tick_ms"] = slowestFirstTickMs;
        state.counters["ticks_per_s"] = slowestTicksPerSecond;
        if (longestGapMs > kLongestGapMs)
            state.SkipWithError("a gap between two slide ticks exceeded 20 ms");
    }
};

// Runs the event loop as the app does. QTest::qWait sleeps between its
// slices of event processing, which would delay the ticks it is meant to see.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitForSlide(TrayPanelController& controller)
{
    while (controller.isSliding())
        spin(1);
}

// One opening slide of the largest panel, 1 to 480 points over 0.42 s.
void BM_SlideOpen(benchmark::State& state)
{
    Panel panel;
    TickClock clock(panel.controller->slideAnimation());
    SlideRecord record;
    for (auto _ : state) {
        clock.reset();
        panel.controller->show();
        waitForSlide(*panel.controller);
        record.add(clock, PanelSlide::kOpenSeconds);
    }
    record.report(state);
}
BENCHMARK(BM_SlideOpen)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A close reversed after 0.15 s, then the opening slide to its end.
void BM_SlideReversal(benchmark::State& state)
{
    Panel panel;
    TickClock clock(panel.controller->slideAnimation());
    SlideRecord record;
    for (auto _ : state) {
        state.PauseTiming();
        panel.controller->show();
        waitForSlide(*panel.controller);
        state.ResumeTiming();
        clock.reset();
        panel.controller->hide();
        spin(150);
        panel.controller->show();
        waitForSlide(*panel.controller);
        record.add(clock, 0.15 + PanelSlide::kOpenSeconds);
    }
    record.report(state);
}
BENCHMARK(BM_SlideReversal)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the slide: the window takes a new height and repaints.
void BM_SlideFrame(benchmark::State& state)
{
    Panel panel;
    panel.controller->show();
    waitForSlide(*panel.controller);
    TindellePanel* window = panel.controller->panel();
    const QRect g = window->geometry();
    int h = 1;
    for (auto _ : state) {
        h = h % 480 + 1;
        window->setGeometry(g.x(), g.y(), g.width(), h);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_SlideFrame)->Unit(benchmark::kMicrosecond);

// The arithmetic of one tick: progress, easing, rounding and placement.
void BM_TickArithmetic(benchmark::State& state)
{
    const QRectF anchor(1200, 0, 24, 24);
    const QRectF screen(0, 0, 1440, 900);
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        const double p = PanelSlide::progress(std::fmod(t, 0.5), PanelSlide::kOpenSeconds);
        const int h = PanelSlide::heightAt(1, 480, p);
        benchmark::DoNotOptimize(PanelSlide::panelPlace(anchor, screen, 400, h, 480));
        benchmark::DoNotOptimize(PanelSlide::nextTickDelayMs(t));
    }
}
BENCHMARK(BM_TickArithmetic);

// The window's outline, cut anew on every frame where no compositor runs.
void BM_RoundedShape(benchmark::State& state)
{
    int h = 1;
    for (auto _ : state) {
        h = h % 480 + 1;
        benchmark::DoNotOptimize(TindellePanel::roundedShape(QSize(400, h)));
    }
}
BENCHMARK(BM_RoundedShape);

} // namespace
