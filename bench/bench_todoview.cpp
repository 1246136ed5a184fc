// The to-do tool with a list of 1,000 items: loading the file and painting
// the tool for the first time, and one toggle with its write and repaint.

#include "panel/PanelPalette.h"
#include "todo/TodoItem.h"
#include "todo/TodoStore.h"
#include "todo/view/TodoView.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QPixmap>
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

} // namespace
