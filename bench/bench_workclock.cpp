// The work clock's per-second costs: what a tick and the tool's reads of the
// worked time cost, with the clock-in this morning, in 2001 (the earliest a
// stored one may be) and the open shift clipped from a thousand years back.

#include "clock/DaySplit.h"
#include "clock/WorkClock.h"
#include "platform/Defaults.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

struct Clock {
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("prefs.json"))};
    QDateTime now = QDateTime::currentDateTime();
    std::unique_ptr<WorkClock> clock;

    explicit Clock(const QDateTime& clockedIn)
    {
        WorkClock::Services services;
        services.currentTime = [this] { return now; };
        services.testing = true;
        clock = std::make_unique<WorkClock>(defaults, std::move(services), false);
        clock->toggle(clockedIn);
        clock->setRunning(true);
    }
};

// One second of the clock as the tool reads it: a tick, then the six worked
// times it shows (today's tile and the five chart days).
void tickAndRead(benchmark::State& state, const QDateTime& clockedIn)
{
    Clock c(clockedIn);
    for (auto _ : state) {
        c.now = c.now.addSecs(1);
        c.clock->tick(c.now);
        if (c.clock->remaining() < 10)
            c.clock->reset(), c.clock->setRunning(true);
        double sum = c.clock->worked(c.clock->now());
        for (const QDateTime& day : c.clock->recentDays())
            sum += c.clock->worked(day);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_TickAndReadClockedInThisMorning(benchmark::State& state)
{
    tickAndRead(state, QDateTime::currentDateTime().addSecs(-4 * 3600));
}
BENCHMARK(BM_TickAndReadClockedInThisMorning)->Unit(benchmark::kMicrosecond);

void BM_TickAndReadClockedInSince2001(benchmark::State& state)
{
    tickAndRead(state, QDateTime(QDate(2001, 1, 2), QTime(9, 0)));
}
BENCHMARK(BM_TickAndReadClockedInSince2001)->Unit(benchmark::kMicrosecond);

void BM_OpenShiftFromAThousandYearsBack(benchmark::State& state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime ancient = now.addYears(-1000);
    const QDate today = now.date();
    for (auto _ : state)
        benchmark::DoNotOptimize(secondsOnDay(ancient, now, today));
}
BENCHMARK(BM_OpenShiftFromAThousandYearsBack)->Unit(benchmark::kMicrosecond);

} // namespace
