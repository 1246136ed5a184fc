// The calendar tool asks its store for the shown month's event days and the
// selected day's agenda on every redraw: both must come from the in-memory
// index, well under a millisecond, with a year of a busy user's calendar
// (5,000 events, 200 of them weekly) behind them.

#include "calendar/CalendarDays.h"
#include "calendar/CalendarIndex.h"
#include "calendar/CalendarStore.h"
#include "calendar/FakeCalendarBackend.h"
#include "CalendarYear.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using CalendarYear::yearOfEvents;

// What the service would answer for one month.
QList<CalendarInstance> monthOf(QDate month)
{
    const QDateTime from = CalendarDays::dayStart(CalendarDays::firstOfMonth(month));
    const QDateTime to = CalendarDays::dayStart(CalendarDays::firstOfMonth(month).addMonths(1));
    QList<CalendarInstance> out;
    for (const CalendarInstance& i : yearOfEvents())
        if (i.start < to && i.end > from)
            out.append(i);
    return out;
}

void BM_IndexBuildMonth(benchmark::State& state)
{
    const QList<CalendarInstance> march = monthOf(QDate(2024, 3, 1));
    for (auto _ : state) {
        CalendarIndex index;
        benchmark::DoNotOptimize(index.setMonth(QDate(2024, 3, 1), march));
    }
    state.counters["instances"] = double(march.size());
}
BENCHMARK(BM_IndexBuildMonth)->Unit(benchmark::kMillisecond);

// A store that holds March and the months around it, as after the first fetch.
struct LoadedStore
{
    FakeCalendarBackend* fake = nullptr;
    std::unique_ptr<CalendarStore> store;

    LoadedStore()
    {
        auto backend = std::make_unique<FakeCalendarBackend>();
        fake = backend.get();
        fake->instances = yearOfEvents();
        store = std::make_unique<CalendarStore>(std::move(backend));
        store->requestAccess();
        fake->finishConnecting();
        while (!store->authorized())
            QCoreApplication::processEvents();
        store->eventDays(QDate(2024, 3, 1));
        while (!store->isLoaded(QDate(2024, 2, 1)) || !store->isLoaded(QDate(2024, 3, 1))
               || !store->isLoaded(QDate(2024, 4, 1)))
            QCoreApplication::processEvents();
    }
};

void BM_StoreEventsOn(benchmark::State& state)
{
    LoadedStore loaded;
    int day = 0;
    size_t listed = 0;
    for (auto _ : state) {
        const QList<AgendaEvent> events = loaded.store->events(QDate(2024, 3, 1 + day));
        listed += events.size();
        benchmark::DoNotOptimize(events);
        day = (day + 1) % 31;
    }
    state.counters["per day"] = double(listed) / double(state.iterations());
}
BENCHMARK(BM_StoreEventsOn)->Unit(benchmark::kMicrosecond);

void BM_StoreEventDays(benchmark::State& state)
{
    LoadedStore loaded;
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.store->eventDays(QDate(2024, 3, 15)));
}
BENCHMARK(BM_StoreEventDays)->Unit(benchmark::kMicrosecond);

// A chevron click while the service is slow: the reads only start fetches
// and answer at once.
void BM_StoreSwitchMonthWithFetchPending(benchmark::State& state)
{
    LoadedStore loaded;
    loaded.fake->holdFetches = true;
    int step = 0;
    for (auto _ : state) {
        const QDate month = QDate(2024, 5, 1).addMonths(step++ % 6);
        benchmark::DoNotOptimize(loaded.store->eventDays(month));
        benchmark::DoNotOptimize(loaded.store->events(month));
        benchmark::DoNotOptimize(loaded.store->isLoaded(month));
    }
}
BENCHMARK(BM_StoreSwitchMonthWithFetchPending)->Unit(benchmark::kMicrosecond);

} // namespace
