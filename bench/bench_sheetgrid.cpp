// The sheet grid's speed targets, at the panel's largest size (400 × 480) on
// a sheet whose 2,600 cells all hold formulas:
//  - painting the visible grid: under 4 ms;
//  - 100 selection moves and a 100-step column resize: no evaluation at all
//    (the "evaluations" counter must read 0);
//  - a key typed into the in-cell editor, to its repaint: under 2 ms.

#include "platform/Defaults.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetSelection.h"
#include "sheet/view/SheetValues.h"
#include "sheet/view/SheetViewModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

using namespace SheetRefs;

namespace {

// A store in a temporary folder whose current sheet is full of formulas:
// row 1 holds numbers, every other cell adds to the one above, and column Z
// sums its row.
struct FullSheet {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    SheetStore store{dir.path(), defaults, [](const QString&) { return false; }};
    SheetViewModel model{store};
    SheetGrid grid{model};

    FullSheet()
    {
        for (int r = 1; r <= kLastRow; ++r) {
            for (int c = 0; c < kColumnCount; ++c) {
                QString text;
                if (c == kLastColumn)
                    text = QStringLiteral("=SUM(A%1:Y%1)").arg(r);
                else if (r == 1)
                    text = QString::number(c * 1.25);
                else
                    text = QStringLiteral("=%1%2*1.01+1").arg(columnLetter(c)).arg(r - 1);
                store.set(refText(c, r), text);
            }
        }
        grid.resize(400, 480);
        grid.show();
        grid.setFocus();
        model.setField(SheetViewModel::Field::onGrid());
    }

    void key(QWidget* target, int k, Qt::KeyboardModifiers mods = {}, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods, text);
        QApplication::sendEvent(target, &release);
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, grid.mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
    }
};

FullSheet& sheet()
{
    static FullSheet* s = new FullSheet;
    return *s;
}

void BM_PaintVisibleGrid(benchmark::State& state)
{
    FullSheet& s = sheet();
    s.model.select(QStringLiteral("C5"));
    QImage image(s.grid.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    s.grid.render(&image); // the one evaluation after the cells were written
    for (auto _ : state) {
        s.grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintVisibleGrid)->Unit(benchmark::kMillisecond);

// Every visible cell shows a text of two million characters (A1's, by
// reference), left, centred and right aligned, on one line and wrapped over
// several: a cell lays out only what it can show, so this paints about as
// fast as the sheet of numbers above.
void BM_PaintHugeTexts(benchmark::State& state)
{
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    SheetStore store{dir.path(), defaults, [](const QString&) { return false; }};
    SheetViewModel model{store};
    SheetGrid grid{model};
    store.set(QStringLiteral("A1"), QString(2'000'000, u'w') + QStringLiteral(" end"));
    for (int r = 1; r <= 30; ++r) {
        for (int c = 0; c < 8; ++c) {
            if (r > 1 || c > 0)
                store.set(refText(c, r), QStringLiteral("=$A$1"));
        }
        store.setHeight(r, r % 3 == 0 ? 60 : 20, true);
    }
    store.updateFormats({QStringLiteral("B1"), QStringLiteral("B2")}, formatEdit(FormatCommand::alignCentre, {}));
    store.updateFormats({QStringLiteral("C1"), QStringLiteral("C2")}, formatEdit(FormatCommand::alignRight, {}));
    grid.resize(400, 480);
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    grid.render(&image);
    for (auto _ : state) {
        grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintHugeTexts)->Unit(benchmark::kMillisecond);

void BM_EvaluationsWhileSelectingAndResizing(benchmark::State& state)
{
    FullSheet& s = sheet();
    QImage image(s.grid.size(), QImage::Format_ARGB32_Premultiplied);
    s.grid.render(&image);
    quint64 evaluations = 0;
    for (auto _ : state) {
        s.model.select(QStringLiteral("A1"));
        s.grid.render(&image);
        const quint64 before = s.model.values().evaluations();
        for (int i = 0; i < 100; ++i) {
            s.key(&s.grid, i % 2 ? Qt::Key_Down : Qt::Key_Right, Qt::ShiftModifier);
            s.grid.render(&image);
        }
        const QPoint handle = s.grid.columnHeaderRect(0).topRight().toPoint() + QPoint(-3, 8);
        s.mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton);
        for (int i = 0; i < 100; ++i) {
            s.mouse(QEvent::MouseMove, handle + QPoint(i, 0), Qt::LeftButton);
            s.grid.render(&image);
        }
        s.mouse(QEvent::MouseButtonRelease, handle + QPoint(99, 0), Qt::NoButton);
        s.grid.render(&image);
        evaluations += s.model.values().evaluations() - before;
    }
    state.counters["evaluations"] = double(evaluations);
}
BENCHMARK(BM_EvaluationsWhileSelectingAndResizing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KeyToRepaintWhileTyping(benchmark::State& state)
{
    FullSheet& s = sheet();
    s.model.select(QStringLiteral("C5"));
    s.model.beginEditing(QStringLiteral("="));
    QApplication::processEvents();
    CellEditor* editor = s.grid.editor();
    int typed = 0;
    for (auto _ : state) {
        // A key, then everything it leaves to do: the editor's repaint and
        // whatever else the draft's change touches.
        s.key(editor, Qt::Key_1, {}, QStringLiteral("1"));
        QApplication::processEvents();
        if (++typed == 40) {
            state.PauseTiming();
            s.model.setDraft(QStringLiteral("="));
            typed = 0;
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    s.model.cancelEdit();
}
BENCHMARK(BM_KeyToRepaintWhileTyping)->Unit(benchmark::kMicrosecond);

// For reference: what one change of the cells costs the grid, evaluating the
// whole sheet in one snapshot.
void BM_EvaluateFullSheetOnce(benchmark::State& state)
{
    FullSheet& s = sheet();
    const QMap<QString, QString> cells = s.store.current().cells;
    for (auto _ : state) {
        SheetValues values;
        values.setCells(cells);
        benchmark::DoNotOptimize(values.value(kLastColumn, kLastRow));
    }
}
BENCHMARK(BM_EvaluateFullSheetOnce)->Unit(benchmark::kMillisecond);

} // namespace
