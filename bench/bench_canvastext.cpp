// Long texts of colour emoji in the canvas tool, each step from the event to
// the painted frame, with the bound it must keep (the slowest step of a run
// is checked): starting to edit in place (under 500 ms), a typed key, an undo,
// a click on the canvas and a drag step (under 200 ms each). The texts:
//  - 4,999 flags in a 1000 × 12 text on a 1080² canvas;
//  - 4,999 and 5,001 emoji, either side of 10,000 UTF-16 units, in a
//    1000 × 40 text on a 1080² canvas;
//  - 100,000 flags in a 3900 × 20 text on a 4000² canvas.

#include "canvas/CanvasFile.h"
#include "canvas/view/CanvasArea.h"
#include "canvas/view/CanvasSurface.h"
#include "canvas/view/CanvasTextEditor.h"
#include "canvas/view/CanvasView.h"
#include "canvas/view/CanvasViewModel.h"
#include "core/DocumentId.h"
#include "panel/PanelPalette.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"
#include "root/AppModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The view gets this same size for all the samples, so runs differ by their text and canvas and
// not by the window.
constexpr QSize kPanel(440, 640);

// `side` is both the width and the height of the canvas, while `frame` is the size given to the
// text item on it.
struct Sample {
    const char* name;
    QString text;
    double side; // of the canvas
    QSizeF frame;
};

QList<Sample> samples()
{
    // Each four-byte UTF-8 sequence becomes two UTF-16 units, so a flag takes 4 units and the
    // other emoji 2: 4,999 of the latter make 9,998 units and 5,001 make 10,002. The benchmark
    // picks a sample by its index, so the order of the list matters.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    const QString party = QString::fromUtf8("\xF0\x9F\x8E\x89");
    return {
        {"4,999 flags", flag.repeated(4999), 1080, {1000, 12}},
        {"4,999 emoji", party.repeated(4999), 1080, {1000, 40}},
        {"5,001 emoji", party.repeated(5001), 1080, {1000, 40}},
        {"100,000 flags", flag.repeated(100'000), 4000, {3900, 20}},
    };
}

// Unscoped, so that the values can be passed as benchmark arguments. They also index kStepNames,
// which must keep the same order.
enum Step { startEditing, key, undo, click, drag };
const char* const kStepNames[] = {"start editing", "key", "undo", "click", "drag step"};

// A data folder holding one canvas with the text and a rectangle beside it,
// and the tool open on it.
struct Fixture {
    // Members are destroyed in reverse order: the view goes before the model it was made from,
    // then the defaults, and the folder is removed last.
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<CanvasView> view;
    QUuid text;

    explicit Fixture(const Sample& sample)
    {
        CanvasDoc doc = makeCanvasDoc(QStringLiteral("Emoji"));
        doc.width = doc.height = sample.side;
        CanvasItem item;
        item.id = text = QUuid::createUuid();
        item.kind = CanvasKind::text;
        // Centred across and a quarter of the way down: a 1000-wide text on the 1080 canvas starts
        // at x = 40, y = 270.
        item.x = (sample.side - sample.frame.width()) / 2;
        item.y = sample.side / 4;
        item.w = sample.frame.width();
        item.h = sample.frame.height();
        item.text = sample.text;
        doc.items.append(item);
        QDir().mkpath(dir.filePath("Canvas"));
        // The canvas is written before the model is made, so it is already in the folder whenever
        // the model looks there.
        SafeFile::write(dir.filePath("Canvas/" + DocumentId::text(doc.id) + ".json"), *CanvasFile::encode(doc));
        defaults = std::make_unique<Defaults>(dir.filePath("prefs.json"));
        model = std::make_unique<AppModel>(*defaults, [path = dir.path()] { return path; }, true,
                                           [](const QString&) { return false; });
        view = std::make_unique<CanvasView>(*model);
        view->setPalette(PanelPalette::forScheme(ColorScheme::light, PanelPalette::standardPink(ColorScheme::light),
                                                 Qt::white));
        view->resize(kPanel);
        view->show();
        // A widget has keyboard focus only inside the active window, so this comes before the
        // events are processed.
        QApplication::setActiveWindow(view.get());
        settle();
    }

    CanvasSurface* surface() const { return view->area()->surface(); }
    CanvasViewModel& state() const { return view->state(); }

    // The turns the tool takes (focus, selection), the pictures made and the
    // frame painted.
    void settle() const
    {
        // Several passes, because handling one event can post work or start a zero timer that only
        // a later pass delivers.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        surface()->raster().finish();
        surface()->repaint();
        if (surface()->textEditor()->isVisible())
            surface()->textEditor()->repaint();
    }

    // Scales by the current zoom first, then lets the surface place the point. The result holds
    // only while the zoom and layout stay as they are, so it is worked out after the setup.
    QPointF onScreen(QPointF canvasPoint) const
    {
        return surface()->fromDrawing(canvasPoint * state().scale());
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) const
    {
        // Qt expects a move to name no button as its cause; `buttons` is what is held after the
        // event, hence none for a release.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, surface()->mapToGlobal(at), button, buttons, {});
        QApplication::sendEvent(surface(), &event);
    }
};

void BM_EmojiTextStep(benchmark::State& state)
{
    const Sample sample = samples().at(state.range(0));
    const Step step = Step(state.range(1));
    state.SetLabel(QStringLiteral("%1, %2").arg(sample.name, kStepNames[step]).toStdString());
    Fixture f(sample);
    CanvasViewModel& model = f.state();
    CanvasTextEditor* editor = f.surface()->textEditor();
    const CanvasItem item = model.current().items.first();
    // Keys need an open editor, so it is opened here, outside the loop and off both clocks.
    if (step == key || step == undo) {
        model.beginEditing(f.text);
        f.settle();
        QTest::keyClick(editor, Qt::Key_End);
    }
    if (step == drag) {
        model.setSelected(f.text);
        f.settle();
    }
    const QPointF centre = f.onScreen(QPointF(item.x + item.w / 2, item.y + item.h / 2));
    // At 0.9 of the side this is y = 972 on the 1080 canvas, well below the text's frame, which
    // ends at 310 at the latest.
    const QPointF empty = f.onScreen(QPointF(sample.side / 2, sample.side * 0.9));
    double slowest = 0;
    int i = 0;
    for (auto _ : state) {
        // Types a letter off the clock, so that each timed undo has a fresh edit to take back and
        // the text does not grow from step to step.
        if (step == undo) {
            state.PauseTiming();
            QTest::keyClick(editor, Qt::Key_X);
            f.settle();
            state.ResumeTiming();
        }
        QElapsedTimer clock;
        clock.start();
        switch (step) {
        case startEditing:
            model.beginEditing(f.text);
            break;
        case key:
            // Even steps type a letter and odd ones delete it, so the length only alternates
            // between two values.
            QTest::keyClick(editor, i % 2 ? Qt::Key_Backspace : Qt::Key_X);
            break;
        case undo:
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
            break;
        case click:
            f.mouse(QEvent::MouseButtonPress, empty, Qt::LeftButton);
            f.mouse(QEvent::MouseButtonRelease, empty, Qt::NoButton);
            break;
        case drag: {
            // Pressed once and held through the loop, so the first step also carries the cost of
            // the press; the release follows after the loop.
            if (i == 0)
                f.mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
            // Targets alternate 12 pixels apart around the fixed centre, so each step really moves
            // the text but it never drifts away.
            const QPointF to = centre + QPointF(i % 2 ? 6 : -6, 3);
            f.mouse(QEvent::MouseMove, to, Qt::LeftButton);
            break;
        }
        }
        // Unlike settle(), this does not finish the raster: the clock stops at the first painted
        // frame, not when the pictures are whole.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        f.surface()->repaint();
        if (editor->isVisible())
            editor->repaint();
        slowest = std::max(slowest, clock.nsecsElapsed() / 1e6);
        ++i;
        state.PauseTiming();
        // Closes the editor off the clock, so that the next beginEditing() starts from a closed
        // one.
        if (step == startEditing) {
            model.endEditing();
            f.settle();
        }
        state.ResumeTiming();
    }
    if (step == drag)
        f.mouse(QEvent::MouseButtonRelease, centre, Qt::NoButton);
    const double bound = step == startEditing ? 500 : 200;
    state.counters["slowest_ms"] = slowest;
    state.counters["bound_ms"] = bound;
    // Judged by the slowest step, since an average can hide one: five steps of 50 ms and one of
    // 260 average 85 ms, yet break the 200 ms bound.
    if (slowest > bound)
        state.SkipWithError(QStringLiteral("the slowest step took %1 ms").arg(slowest).toStdString().c_str());
}
// The first argument is the index into samples(), the second the Step: 20 runs in all, each on a
// fixture of its own.
BENCHMARK(BM_EmojiTextStep)
    ->ArgsProduct({{0, 1, 2, 3}, {startEditing, key, undo, click, drag}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);

} // namespace
