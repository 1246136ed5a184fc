// Speed of the sheet store's heavy paths: importing a file at the size limit,
// exporting a full sheet of formulas, deleting 99 rows of one (with every
// write), and loading a folder of 1,000 sheets.

#include "platform/Defaults.h"
#include "platform/SafeFile.h"
#include "platform/TextImport.h"
#include "sheet/engine/Delimited.h"
#include "sheet/engine/SheetStore.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Trash for benchmarks: nothing needs keeping.
bool removeFile(const QString& path)
{
    return QFile::remove(path);
}

struct Folder {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};

    std::unique_ptr<SheetStore> open() { return std::make_unique<SheetStore>(dir.path(), defaults, removeFile); }
};

// 26 × 100 cells: numbers in column A, and in every other column a formula
// over the cell to its left, a range and a function.
Sheet fullFormulaSheet()
{
    Sheet sheet;
    sheet.id = QUuid::createUuid();
    sheet.name = QStringLiteral("Formulas");
    const QStringList& letters = CellKey::columns();
    for (int r = 1; r <= 100; ++r) {
        sheet.cells.insert(QStringLiteral("A%1").arg(r), QString::number(r * 1.5));
        for (int c = 1; c < 26; ++c) {
            const QString left = letters[c - 1] + QString::number(r);
            const QString formula = (c % 3 == 0) ? QStringLiteral("=SUM($A$1:A%1)+%2").arg(r).arg(left)
                                                 : QStringLiteral("=ROUND(%1*1.01+2,4)").arg(left);
            sheet.cells.insert(letters[c] + QString::number(r), formula);
        }
    }
    return sheet;
}

// 2,000,000 bytes of CSV in four shapes: many short rows (the reader stops
// after row 101), 100 very wide rows, 100 long rows of non-ASCII text with
// quoted fields, and one line of quotes and commas each carrying a combining
// mark (every one needs the character-boundary rules).
QByteArray csvOfShape(int shape)
{
    QByteArray out;
    out.reserve(2'000'000);
    int row = 0;
    while (out.size() < 2'000'000) {
        QByteArray line;
        if (shape == 0) {
            line = QByteArray::number(row) + ",Item " + QByteArray::number(row) + "," + QByteArray::number(row * 0.25)
                   + "\r\n";
        } else if (shape == 1) {
            for (int f = 0; f < 2'000; ++f)
                line += QByteArray::number(f * 7) + ",";
            line += "\r\n";
        } else if (shape == 3) {
            line = "\"\xcc\x81,\xcc\x81";
        } else {
            for (int f = 0; f < 400; ++f)
                line += "\"Gr\xc3\xbc\xc3\x9f""e, \xe2\x82\xac" + QByteArray::number(f) + " \xf0\x9f\x98\x80\",";
            line += "\r\n";
        }
        out += line;
        ++row;
    }
    out.truncate(2'000'000);
    // Never end inside a UTF-8 sequence, which would make the file Latin-1.
    while (!out.isEmpty() && (static_cast<unsigned char>(out.back()) & 0x80))
        out.chop(1);
    out.append(QByteArray(2'000'000 - out.size(), 'x'));
    return out;
}

void BM_ImportCsvAtTheLimit(benchmark::State& state)
{
    Folder folder;
    auto store = folder.open();
    const QString path = folder.dir.filePath(QStringLiteral("import.csv"));
    SafeFile::write(path, csvOfShape(int(state.range(0))));
    for (auto _ : state) {
        const SheetStore::ImportOutcome outcome = store->importFile(path);
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        store->deleteCurrent();
        state.ResumeTiming();
    }
    static const char* const labels[] = {"many rows", "wide rows", "quoted non-ASCII", "marks on every quote"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_ImportCsvAtTheLimit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ParseCsvAtTheLimit(benchmark::State& state)
{
    const QString text = *TextImport::decode(csvOfShape(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(parseDelimited(text, QStringLiteral(",")));
}
BENCHMARK(BM_ParseCsvAtTheLimit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_ExportFullFormulaSheet(benchmark::State& state)
{
    Folder folder;
    const Sheet sheet = fullFormulaSheet();
    SafeFile::write(folder.dir.filePath(QStringLiteral("Sheets/") + SheetFile::fileName(sheet.id)),
                    *SheetFile::encode(sheet));
    auto store = folder.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->exportText(QStringLiteral(",")));
}
BENCHMARK(BM_ExportFullFormulaSheet)->Unit(benchmark::kMillisecond);

// As the sheet view deletes rows 2 … 100: one row delete and one height
// shift per row, from the bottom up, each writing the sheet.
void BM_Delete99RowsOfFullFormulaSheet(benchmark::State& state)
{
    Folder folder;
    Sheet sheet = fullFormulaSheet();
    sheet.heights = QMap<QString, double>{{"5", 30}, {"50", 40}};
    const QString file = folder.dir.filePath(QStringLiteral("Sheets/") + SheetFile::fileName(sheet.id));
    const QByteArray bytes = *SheetFile::encode(sheet);
    for (auto _ : state) {
        state.PauseTiming();
        SafeFile::write(file, bytes);
        auto store = folder.open();
        state.ResumeTiming();
        for (qint64 r = 100; r >= 2; --r) {
            store->remap(StructuralEdit::rowDeleted(r));
            store->shiftRowHeights(r, -1);
        }
        benchmark::DoNotOptimize(store->current().cells.size());
    }
}
BENCHMARK(BM_Delete99RowsOfFullFormulaSheet)->Unit(benchmark::kMillisecond);

// The same delete as one store change, written once.
void BM_Delete99RowsAsOneChange(benchmark::State& state)
{
    Folder folder;
    Sheet sheet = fullFormulaSheet();
    sheet.heights = QMap<QString, double>{{"5", 30}, {"50", 40}};
    const QString file = folder.dir.filePath(QStringLiteral("Sheets/") + SheetFile::fileName(sheet.id));
    const QByteArray bytes = *SheetFile::encode(sheet);
    for (auto _ : state) {
        state.PauseTiming();
        SafeFile::write(file, bytes);
        auto store = folder.open();
        state.ResumeTiming();
        store->deleteRows(2, 100);
        benchmark::DoNotOptimize(store->current().cells.size());
    }
}
BENCHMARK(BM_Delete99RowsAsOneChange)->Unit(benchmark::kMillisecond);

// The same passes in memory only: the cost of moving cells and rewriting
// formulas without any file.
void BM_Remap99RowDeletesInMemory(benchmark::State& state)
{
    const Sheet sheet = fullFormulaSheet();
    for (auto _ : state) {
        QMap<QString, QString> cells = sheet.cells;
        for (qint64 r = 100; r >= 2; --r)
            cells = StructuralEdit::remapCells(cells, StructuralEdit::rowDeleted(r));
        benchmark::DoNotOptimize(cells.size());
    }
}
BENCHMARK(BM_Remap99RowDeletesInMemory)->Unit(benchmark::kMillisecond);

void BM_LoadStoreWith1000Sheets(benchmark::State& state)
{
    Folder folder;
    for (int i = 0; i < 1000; ++i) {
        Sheet sheet;
        sheet.id = QUuid::createUuid();
        sheet.name = QStringLiteral("Sheet %1").arg(i + 1);
        for (int r = 1; r <= 20; ++r) {
            sheet.cells.insert(QStringLiteral("A%1").arg(r), QStringLiteral("Item %1").arg(r));
            sheet.cells.insert(QStringLiteral("B%1").arg(r), QString::number(r * 3.25));
        }
        sheet.cells.insert(QStringLiteral("B21"), QStringLiteral("=SUM(B1:B20)"));
        SafeFile::write(folder.dir.filePath(QStringLiteral("Sheets/") + SheetFile::fileName(sheet.id)),
                        *SheetFile::encode(sheet));
    }
    for (auto _ : state) {
        auto store = folder.open();
        benchmark::DoNotOptimize(store->sheets().size());
    }
}
BENCHMARK(BM_LoadStoreWith1000Sheets)->Unit(benchmark::kMillisecond);

} // namespace
