// The to-do tool with a list of 1,000 items: loading the file and painting
// the tool for the first time, and one toggle with its write and repaint.
// Pasting 1 and 10 MB into the add field, and a key typed there with the
// field's repaint (what a caret blink costs too).
// With one item of 10 MB in each of its shapes: launch to the
// first paint, opening the in-place editor on it, and ticking another row.

#include "panel/PanelPalette.h"
#include "support/LongTexts.h"
#include "todo/TodoItem.h"
#include "todo/TodoStore.h"
#include "todo/view/TodoList.h"
#include "todo/view/TodoRow.h"
#include "todo/view/AddField.h"
#include "todo/view/TodoView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <memory>

namespace {

struct ListFolder {
    QTemporaryDir dir;
    ListFolder()
    {
        QList<TodoItem> items;
        const QDateTime soon = QDateTime::currentDateTimeUtc().addDays(1);
        for (int i = 0; i < 1000; ++i) {
            std::optional<QDateTime> remind;
            if (i % 5 == 0)
                remind = soon.addSecs(i * 60);
            items.append({QUuid::createUuid(), QStringLiteral("Item number %1 of a long list").arg(i), i % 3 == 0,
                          remind});
        }
        QFile f(dir.filePath(QStringLiteral("To Do.json")));
        f.open(QIODevice::WriteOnly);
        f.write(writeTodoFile(items));
    }
    std::unique_ptr<TodoStore> open() const
    {
        return std::make_unique<TodoStore>(dir.path(), TodoStore::TrashFunction(), nullptr);
    }
};

std::unique_ptr<TodoView> showView(TodoStore& store)
{
    auto view = std::make_unique<TodoView>(store);
    view->setPalette(PanelPalette::forScheme(ColorScheme::light, PanelPalette::standardPink(ColorScheme::light),
                                             Qt::white));
    view->resize(400, 480);
    return view;
}

void BM_LoadAndFirstPaint(benchmark::State& state)
{
    ListFolder folder;
    for (auto _ : state) {
        auto store = folder.open();
        auto view = showView(*store);
        QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_LoadAndFirstPaint)->Unit(benchmark::kMillisecond);

void BM_ToggleWriteAndRepaint(benchmark::State& state)
{
    ListFolder folder;
    auto store = folder.open();
    auto view = showView(*store);
    view->grab();
    const QUuid id = store->items().at(2).id;
    for (auto _ : state) {
        store->toggle(id);
        QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_ToggleWriteAndRepaint)->Unit(benchmark::kMillisecond);

// A list of three items whose middle one takes 10 MB of the file.
struct LongItemFolder {
    QTemporaryDir dir;
    explicit LongItemFolder(LongShape shape)
    {
        const QList<TodoItem> items {
            {QUuid::createUuid(), QStringLiteral("Water the plants"), false, std::nullopt},
            {QUuid::createUuid(), longText(shape, 10'000'000), false, std::nullopt},
            {QUuid::createUuid(), QStringLiteral("Call the bank"), false, std::nullopt},
        };
        QFile f(dir.filePath(QStringLiteral("To Do.json")));
        f.open(QIODevice::WriteOnly);
        f.write(writeTodoFile(items));
    }
    std::unique_ptr<TodoStore> open() const
    {
        return std::make_unique<TodoStore>(dir.path(), TodoStore::TrashFunction(), nullptr);
    }
};

void longShapeArgs(benchmark::internal::Benchmark* bench)
{
    for (int i = 0; i < longShapes().size(); ++i)
        bench->Arg(i);
}

// The folder of the benchmark's shape, labelled with the shape's name.
LongItemFolder folderFor(benchmark::State& state)
{
    const auto& [name, shape] = longShapes().at(state.range(0));
    state.SetLabel(name);
    return LongItemFolder(shape);
}

// The tool on screen over that folder, painted once.
struct LongItemView {
    std::unique_ptr<TodoStore> store;
    std::unique_ptr<TodoView> view;
    explicit LongItemView(const LongItemFolder& folder)
        : store(folder.open())
        , view(showView(*store))
    {
        view->show();
        view->grab();
    }
    TodoRow* longRow() const { return view->list()->ensureVisible(store->items().at(1).id); }
};

void BM_LongItemLoadAndFirstPaint(benchmark::State& state)
{
    const LongItemFolder folder = folderFor(state);
    for (auto _ : state) {
        auto store = folder.open();
        auto view = showView(*store);
        QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_LongItemLoadAndFirstPaint)->Apply(longShapeArgs)->Unit(benchmark::kMillisecond);

// A click on the long text to the editor on screen with the caret at the
// text's end, and the editor closed again without a change.
void BM_LongItemOpenEditor(benchmark::State& state)
{
    const LongItemFolder folder = folderFor(state);
    const LongItemView tool(folder);
    for (auto _ : state) {
        TodoRow* row = tool.longRow();
        row->startEditing();
        QPixmap picture = tool.view->grab();
        benchmark::DoNotOptimize(picture);
        state.PauseTiming();
        row->finishEditing();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LongItemOpenEditor)->Apply(longShapeArgs)->Unit(benchmark::kMillisecond);

// Typing one letter at the end of the open editor, and handing the edited
// text back to the store (with its write).
void BM_LongItemTypeAndFinish(benchmark::State& state)
{
    const LongItemFolder folder = folderFor(state);
    const LongItemView tool(folder);
    for (auto _ : state) {
        TodoRow* row = tool.longRow();
        row->startEditing();
        row->editor()->insertPlainText(QStringLiteral("x"));
        tool.view->grab();
        row->finishEditing();
        QPixmap picture = tool.view->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_LongItemTypeAndFinish)->Apply(longShapeArgs)->Unit(benchmark::kMillisecond);

void BM_LongItemToggleAnother(benchmark::State& state)
{
    const LongItemFolder folder = folderFor(state);
    const LongItemView tool(folder);
    const QUuid id = tool.store->items().at(0).id;
    for (auto _ : state) {
        tool.store->toggle(id);
        QPixmap picture = tool.view->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_LongItemToggleAnother)->Apply(longShapeArgs)->Unit(benchmark::kMillisecond);

// The add field with a text of the benchmark's size in units pasted in.
struct PastedField {
    QTemporaryDir dir;
    std::unique_ptr<TodoStore> store;
    std::unique_ptr<TodoView> view;
    QString text;
    explicit PastedField(benchmark::State& state)
        : store(std::make_unique<TodoStore>(dir.path(), TodoStore::TrashFunction(), nullptr))
        , view(showView(*store))
        , text(QStringLiteral("buy milk and eggs ").repeated(state.range(0) / 18))
    {
        view->show();
        view->grab();
        QApplication::clipboard()->setText(text);
    }
    AddField* field() const { return view->addField(); }
};

void BM_AddFieldPaste(benchmark::State& state)
{
    PastedField tool(state);
    for (auto _ : state) {
        tool.field()->paste();
        QPixmap picture = tool.view->grab();
        benchmark::DoNotOptimize(picture);
        state.PauseTiming();
        tool.field()->setItemText({});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddFieldPaste)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_AddFieldKeyAndRepaint(benchmark::State& state)
{
    PastedField tool(state);
    tool.field()->paste();
    tool.view->grab();
    for (auto _ : state) {
        tool.field()->insertPlainText(QStringLiteral("x"));
        QPixmap picture = tool.field()->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_AddFieldKeyAndRepaint)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

} // namespace
