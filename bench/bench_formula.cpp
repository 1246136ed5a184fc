// The grid shows every cell of a sheet after each change: the time to build
// an evaluator over the cells and ask it for all 2,600 shown values.

#include "sheet/engine/CellKey.h"
#include "sheet/engine/Evaluator.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

constexpr int kColumns = CellKey::kColumnCount;
constexpr int kRows = CellKey::kRowCount;

QString key(int column, int row) { return CellKey::make(column, row); }

// Row by row, as the grid paints.
const QStringList& allKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 0; column < kColumns; ++column)
                list << key(column, row);
        }
        return list;
    }();
    return keys;
}

void showAll(benchmark::State& state, const Evaluator::Cells& cells, int cellCount = kColumns * kRows)
{
    const QStringList& keys = allKeys();
    for (auto _ : state) {
        const Evaluator evaluator(cells);
        for (int i = 0; i < cellCount; ++i)
            benchmark::DoNotOptimize(evaluator.cellValue(keys[i]));
    }
    state.SetComplexityN(cellCount);
}

Evaluator::Cells deskBudget()
{
    return {{"A1", "Item"},        {"B1", "Cost"},   {"A2", "Desk lamp"}, {"B2", "48"},
            {"A3", "Monitor arm"}, {"B3", "129"},    {"A4", "Fern"},      {"B4", "22.5"},
            {"A5", "Sticky notes"}, {"B5", "6.75"},  {"A6", "Total"},     {"B6", "=SUM(B2:B5)"}};
}

// Each row adds a share of the row above to itself, reading it twice.
Evaluator::Cells doublingColumn(int rows)
{
    Evaluator::Cells cells{{"B1", "1"}, {"C1", "0.5"}};
    for (int row = 2; row <= rows; ++row)
        cells.insert(key(1, row), QStringLiteral("=B%1+B%1*$C$1").arg(row - 1));
    return cells;
}

Evaluator::Cells runningTotals(int rows)
{
    Evaluator::Cells cells{{"B1", "3"}};
    for (int row = 2; row <= rows; ++row)
        cells.insert(key(1, row), QStringLiteral("=SUM(B$1:B%1)").arg(row - 1));
    return cells;
}

// Every cell sums the whole row above it.
Evaluator::Cells rowSums(int rows)
{
    Evaluator::Cells cells;
    for (int column = 0; column < kColumns; ++column)
        cells.insert(key(column, 1), QString::number(column + 1));
    for (int row = 2; row <= rows; ++row) {
        for (int column = 0; column < kColumns; ++column)
            cells.insert(key(column, row), QStringLiteral("=SUM(A%1:Z%1)").arg(row - 1));
    }
    return cells;
}

// Every cell mixes calls over the row above: IF, ROUND and MAX.
Evaluator::Cells mixedCalls(int rows)
{
    Evaluator::Cells cells;
    for (int column = 0; column < kColumns; ++column)
        cells.insert(key(column, 1), QString::number(column * 1.5 + 1));
    for (int row = 2; row <= rows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QString above = key(column, row - 1);
            const QString beside = key((column + 1) % kColumns, row - 1);
            cells.insert(key(column, row), QStringLiteral("=IF(%1>%2, ROUND(%1*1.01, 2), MAX(%2, %1) + 1)")
                                               .arg(above, beside));
        }
    }
    return cells;
}

// n cells in reading order, each adding one to its neighbour: toNext means
// the first cell waits on the whole chain, the worst order for the grid.
Evaluator::Cells chain(int n, bool toNext)
{
    Evaluator::Cells cells;
    const QStringList& keys = allKeys();
    for (int i = 0; i < n; ++i) {
        const int neighbour = toNext ? i + 1 : i - 1;
        if (neighbour < 0 || neighbour >= n)
            cells.insert(keys[i], QStringLiteral("1"));
        else
            cells.insert(keys[i], QStringLiteral("=") + keys[neighbour] + QStringLiteral("+1"));
    }
    return cells;
}

void BM_DeskBudget(benchmark::State& state) { showAll(state, deskBudget()); }

void BM_DoublingColumn(benchmark::State& state)
{
    const int rows = int(state.range(0));
    showAll(state, doublingColumn(rows), rows * kColumns);
}

void BM_RunningTotals(benchmark::State& state)
{
    const int rows = int(state.range(0));
    showAll(state, runningTotals(rows), rows * kColumns);
}

void BM_MixedCalls(benchmark::State& state)
{
    const int rows = int(state.range(0));
    showAll(state, mixedCalls(rows), rows * kColumns);
}

void BM_RowSums(benchmark::State& state)
{
    const int rows = int(state.range(0));
    showAll(state, rowSums(rows), rows * kColumns);
}

void BM_ChainToPrevious(benchmark::State& state)
{
    const int n = int(state.range(0));
    showAll(state, chain(n, false), n);
}

void BM_ChainToNext(benchmark::State& state)
{
    const int n = int(state.range(0));
    showAll(state, chain(n, true), n);
}

// A ring of every cell: each one shows "#LOOP".
void BM_Ring(benchmark::State& state)
{
    const int n = int(state.range(0));
    Evaluator::Cells cells = chain(n, true);
    cells.insert(allKeys()[n - 1], QStringLiteral("=A1"));
    showAll(state, cells, n);
}

} // namespace

BENCHMARK(BM_DeskBudget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedCalls)->Arg(25)->Arg(50)->Arg(100)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoublingColumn)->Arg(25)->Arg(50)->Arg(100)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunningTotals)->Arg(25)->Arg(50)->Arg(100)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowSums)->Arg(25)->Arg(50)->Arg(100)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainToPrevious)->Arg(650)->Arg(1300)->Arg(2600)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainToNext)->Arg(650)->Arg(1300)->Arg(2600)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ring)->Arg(650)->Arg(1300)->Arg(2600)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

