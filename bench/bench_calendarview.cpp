// The calendar tool redraws on every change of the store or of its own state:
// one redraw (asking the store for the month's event days and the day's
// agenda, updating the cells and rows, painting the largest panel) must stay
// under 4 ms; a month switch while the service has not answered must not wait.

#include "CalendarYear.h"
#include "calendar/CalendarStore.h"
#include "calendar/FakeCalendarBackend.h"
#include "calendar/view/CalendarView.h"
#include "calendar/view/MonthGridView.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

struct Tool
{
    FakeCalendarBackend* fake = nullptr;
    std::unique_ptr<CalendarStore> store;
    std::unique_ptr<CalendarView> view;

    Tool()
    {
        auto backend = std::make_unique<FakeCalendarBackend>();
        fake = backend.get();
        fake->instances = CalendarYear::yearOfEvents();
        store = std::make_unique<CalendarStore>(std::move(backend));
        store->requestAccess();
        fake->finishConnecting();
        while (!store->authorized())
            QCoreApplication::processEvents();
        // A busy Friday in March.
        view = std::make_unique<CalendarView>(*store, [] { return QDateTime(QDate(2024, 3, 15), QTime(10, 0)); });
        view->resize(400, 480);
        view->show();
        while (!store->isLoaded(QDate(2024, 3, 15)) || !store->isLoaded(QDate(2024, 4, 1)))
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

void BM_CalendarRedraw(benchmark::State& state)
{
    Tool tool;
    QImage frame(QSize(400, 480), QImage::Format_ARGB32_Premultiplied);
    tool.view->render(&frame); // warm the caches
    const QDate days[] = {QDate(2024, 3, 15), QDate(2024, 3, 18)};
    int i = 0;
    for (auto _ : state) {
        // Picking a day redraws the grid and lists that day's agenda.
        tool.view->model().pick(days[i++ % 2], true);
        tool.view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_CalendarRedraw)->Unit(benchmark::kMillisecond);

void BM_CalendarSwitchMonthWithFetchPending(benchmark::State& state)
{
    Tool tool;
    tool.fake->holdFetches = true;
    for (auto _ : state) {
        tool.view->model().shiftMonth(1);
        benchmark::DoNotOptimize(tool.view->grid());
    }
}
BENCHMARK(BM_CalendarSwitchMonthWithFetchPending)->Unit(benchmark::kMillisecond);

} // namespace
