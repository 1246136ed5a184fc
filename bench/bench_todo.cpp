// Speed of the to-do store and of the reminder scheduler: loading a list of
// 1,000 items, one toggle with its write, and how often the scheduler wakes
// with 1,000 pending reminders (at most once a minute plus once per due one).

#include "platform/NotificationCentre.h"
#include "todo/TodoItem.h"
#include "todo/TodoStore.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const QDateTime kNow(QDate(2025, 3, 9), QTime(14, 5), Qt::UTC);

QList<TodoItem> manyItems(int count)
{
    QList<TodoItem> items;
    for (int i = 0; i < count; ++i) {
        std::optional<QDateTime> remind;
        if (i % 4 == 0)
            remind = kNow.addSecs(600 + i * 37);
        items.append({QUuid::createUuid(), QStringLiteral("Item number %1 with a few words").arg(i), i % 3 == 0,
                      remind});
    }
    return items;
}

struct ListFolder {
    QTemporaryDir dir;
    explicit ListFolder(int count)
    {
        QFile f(dir.filePath(QStringLiteral("To Do.json")));
        f.open(QIODevice::WriteOnly);
        f.write(writeTodoFile(manyItems(count)));
    }
    std::unique_ptr<TodoStore> open()
    {
        return std::make_unique<TodoStore>(dir.path(), TodoStore::TrashFunction(), nullptr, [] { return kNow; });
    }
};

void BM_LoadThousandItems(benchmark::State& state)
{
    ListFolder folder(1000);
    for (auto _ : state) {
        auto store = folder.open();
        benchmark::DoNotOptimize(store->items().size());
    }
}
BENCHMARK(BM_LoadThousandItems)->Unit(benchmark::kMillisecond);

void BM_ToggleWithWrite(benchmark::State& state)
{
    ListFolder folder(1000);
    auto store = folder.open();
    const QUuid id = store->items().at(10).id;
    for (auto _ : state)
        store->toggle(id);
}
BENCHMARK(BM_ToggleWithWrite)->Unit(benchmark::kMillisecond);

void BM_EncodeThousandItems(benchmark::State& state)
{
    const QList<TodoItem> items = manyItems(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(writeTodoFile(items));
}
BENCHMARK(BM_EncodeThousandItems)->Unit(benchmark::kMillisecond);

// Walks the scheduler through a day with an injected clock, always jumping to
// the moment its timer would fire, and counts the wakes.
void BM_SchedulerWakesThroughADay(benchmark::State& state)
{
    const int pending = int(state.range(0));
    qint64 wakes = 0;
    qint64 delivered = 0;
    for (auto _ : state) {
        QDateTime now = kNow;
        NotificationCentre centre(QDBusConnection(QStringLiteral("no bus")), nullptr, [&now] { return now; });
        qint64 shown = 0;
        QObject::connect(&centre, &NotificationCentre::postFailed, [&shown] { ++shown; });
        for (int i = 0; i < pending; ++i) {
            // Spread over the day, a few sharing one second.
            centre.add({QStringLiteral("R%1").arg(i), QStringLiteral("To Do"), QStringLiteral("x"),
                        kNow.addSecs(90 + qint64(i) * 86'000 / pending)});
        }
        qint64 count = 0;
        while (const auto next = centre.nextWakeMs()) {
            now = now.addMSecs(*next);
            centre.wake();
            ++count;
        }
        wakes = count;
        delivered = shown;
    }
    state.counters["wakes"] = double(wakes);
    state.counters["delivered"] = double(delivered);
    // The promise: one wake a minute over the span, plus one per due reminder.
    state.counters["bound"] = double(86'400 / 60 + 1 + pending);
}
BENCHMARK(BM_SchedulerWakesThroughADay)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
