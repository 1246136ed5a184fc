// The canvas tool on a 1080 × 1920 canvas with 1,000 items of every kind:
//  - opening the tool: the view made, laid out and painted once (under 50 ms);
//  - a zoom step with its repaint, and a scroll step with its repaint, the
//    zoomed pictures being drawn in slices afterwards (under 8 ms each);
//  - the time until the pictures of a new zoom are whole;
//  - one drag step with a 10,000-point stroke selected, from the mouse event
//    to the painted frame (under 4 ms), and the writes of a 200-step drag
//    (exactly one);
//  - a canvas of 50 photos of 12 megapixels under a rectangle: the time until
//    the background and the rectangle show (under 100 ms, the photos filling
//    in after), and until every photo shows.

#include "canvas/CanvasFile.h"
#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasArea.h"
#include "canvas/view/CanvasSurface.h"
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
#include <QFile>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

// Both openView() and BM_OpenTool use this size, so their views show equally large parts of the
// canvas.
constexpr QSize kPanel(440, 640);

// Builds the 1,000 mixed items and, if asked, appends one long stroke. The stroke must stay last
// in the list, because the drag benchmarks fetch it with items.last().
CanvasDoc busyCanvas(bool longStroke)
{
    // The fixed seed gives the same places, sizes and angles on every run, which keeps timings
    // comparable. Adding, removing or reordering the calls to `random` below changes the whole
    // canvas; only the ids are new each time.
    QRandomGenerator random(11);
    const QStringList kinds {"rect", "ellipse", "triangle", "line", "arrow", "draw", "text", "sticker"};
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Busy"));
    doc.width = 1080;
    doc.height = 1920;
    for (int i = 0; i < 1000; ++i) {
        CanvasItem it;
        it.id = QUuid::createUuid();
        // The eight kinds take turns, so there are 125 items of each.
        it.kind = kinds[i % kinds.size()];
        // The limits keep unrotated frames inside the canvas: x stays below 930 and w below 140,
        // so the right edge stays below 1070 of 1080; likewise y and h stay below 1900 of 1920.
        it.x = random.bounded(930.0);
        it.y = random.bounded(1770.0);
        it.w = 40 + random.bounded(100.0);
        // Lines and arrows may be almost flat, the others are at least 30 high. Both branches draw
        // one number, so the kind does not shift the random sequence.
        it.h = it.kind == "line" || it.kind == "arrow" ? random.bounded(60.0) : 30 + random.bounded(100.0);
        it.color = i % 20;
        // Every third item is turned. As 3 and 8 share no factor, this reaches all the kinds in
        // turn.
        if (i % 3 == 0)
            it.rotation = random.bounded(360.0);
        if (it.kind == "draw") {
            QList<CanvasPoint> points;
            // Points are in canvas coordinates, not relative to the item: they run from it.x to
            // it.x + 117, swinging 40 up and down around it.y.
            for (int p = 0; p < 40; ++p)
                points.append({it.x + p * 3, it.y + 40 * std::sin(p / 4.0), {}});
            it.points = points;
        }
        if (it.kind == "text")
            it.text = QStringLiteral("Note %1").arg(i);
        if (it.kind == "sticker")
            it.text = QString::fromUtf8("\xF0\x9F\x8E\x89");
        doc.items.append(it);
    }
    if (longStroke) {
        CanvasItem stroke;
        stroke.id = QUuid::createUuid();
        stroke.kind = CanvasKind::draw;
        stroke.color = 7;
        QList<CanvasPoint> points;
        // The stroke runs from x = 100 to just short of 980 in about twenty waves between y = 600
        // and 1200. Point 5000, which the drags take hold of, lies near (540, 802).
        for (int p = 0; p < 10'000; ++p)
            points.append({100 + 880 * (p / 10'000.0), 900 + 300 * std::sin(p / 80.0), {}});
        stroke.points = points;
        // Only the points were set above, not x, y, w or h, so the item goes through
        // fittedToPoints() before it joins the canvas.
        doc.items.append(CanvasEditing::fittedToPoints(stroke));
    }
    return doc;
}

// A data folder holding the busy canvas, and the root model over it.
struct Fixture {
    // The order of the members is the order of their need: the model, destroyed first, was given
    // the defaults, and both were given paths inside the folder, which is removed last.
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;

    explicit Fixture(bool longStroke)
    {
        const CanvasDoc doc = busyCanvas(longStroke);
        QDir().mkpath(dir.filePath("Canvas"));
        SafeFile::write(dir.filePath("Canvas/" + DocumentId::text(doc.id) + ".json"), *CanvasFile::encode(doc));
        defaults = std::make_unique<Defaults>(dir.filePath("prefs.json"));
        model = std::make_unique<AppModel>(*defaults, [path = dir.path()] { return path; }, true,
                                           [](const QString&) { return false; });
    }
};

// Shows the view and runs one pass of events, so that pending layout and paint events are handled,
// but does not wait for the pictures. The view is built on `model` and must be destroyed before
// it; callers get this by declaring the view later.
std::unique_ptr<CanvasView> openView(AppModel& model)
{
    auto view = std::make_unique<CanvasView>(model);
    view->setPalette(PanelPalette::forScheme(ColorScheme::light, PanelPalette::standardPink(ColorScheme::light),
                                             Qt::white));
    view->resize(kPanel);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// Where this is called decides what a benchmark measures: off the clock in BM_ZoomStepRepaint,
// which times the first repaint, and on it in BM_ZoomUntilSharp, which times the whole pictures.
void finishPictures(CanvasView& view)
{
    view.area()->surface()->raster().finish();
}

void BM_OpenTool(benchmark::State& state)
{
    // One model serves all the iterations, so only the view is made, and destroyed, anew in each.
    Fixture f(false);
    for (auto _ : state) {
        auto view = std::make_unique<CanvasView>(*f.model);
        view->setPalette(PanelPalette::forScheme(ColorScheme::light, PanelPalette::standardPink(ColorScheme::light),
                                                 Qt::white));
        view->resize(kPanel);
        // grab() lays out and paints the widget into a pixmap although it was never shown, so no
        // window has to appear on screen during the measurement.
        QPixmap picture = view->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_OpenTool)->Unit(benchmark::kMillisecond);

// Keeps two times in one loop: the benchmark's own covers opening the view up to the first picture
// of it, and `clock` runs on until the photos are in as well.
void BM_ShapesOverFiftyPhotos(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Canvas"));
    // A photo's size and a gradient for its PNG to hold, as an import stores it.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        // Format_RGB32 stores one QRgb per pixel, so a row can be written through this pointer.
        // Each channel wraps at 256: the pixel at (300, 10) gets 44, 10 and 54.
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
    }
    photo.save(dir.filePath("Canvas/photo0.png"), "png", 80);
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Photos"));
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("photo%1.png").arg(i);
        // The costly encoding is done once and the file copied 49 times, which still gives every
        // item a file of its own to load.
        if (i > 0)
            QFile::copy(dir.filePath("Canvas/photo0.png"), dir.filePath("Canvas/" + name));
        CanvasItem it;
        it.id = QUuid::createUuid();
        it.kind = CanvasKind::image;
        // Seven columns at a pitch of 150: item 49 lands at x = 0, y = 1050. Being 200 wide,
        // neighbours in a row overlap by 50; the 200 × 150 frame keeps the 4:3 shape of the photo.
        it.x = (i % 7) * 150;
        it.y = (i / 7) * 150;
        it.w = 200;
        it.h = 150;
        it.image = name;
        doc.items.append(it);
    }
    CanvasItem rect;
    rect.id = QUuid::createUuid();
    rect.kind = CanvasKind::rect;
    rect.x = 300;
    rect.y = 300;
    rect.w = 400;
    rect.h = 300;
    rect.color = 3;
    doc.items.append(rect);
    SafeFile::write(dir.filePath("Canvas/" + DocumentId::text(doc.id) + ".json"), *CanvasFile::encode(doc));
    double photosMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new model for each iteration, so that no photo held by the previous one shortens the
        // next measurement.
        Defaults defaults(dir.filePath("prefs.json"));
        AppModel model(defaults, [path = dir.path()] { return path; }, true, [](const QString&) { return false; });
        // The canvas itself is loaded before either clock starts, which leaves just the view and
        // its pictures to be timed.
        model.canvas->finishLoading();
        QElapsedTimer clock;
        state.ResumeTiming();
        clock.start();
        auto view = openView(model);
        // Finishes the pictures that can be made by now, without waiting for the photos; that wait
        // comes after the benchmark's timer is paused.
        finishPictures(*view);
        QPixmap shown = view->grab();
        benchmark::DoNotOptimize(shown);
        state.PauseTiming();
        // Pausing stops only the benchmark's timer, not `clock`. The order counts: wait for the
        // photos, let queued events reach the view, then finish the pictures that include them.
        model.canvas->waitForPictures();
        QCoreApplication::processEvents();
        finishPictures(*view);
        photosMs += clock.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    // The total over the iterations becomes a mean per opening, in milliseconds.
    state.counters["untilPhotosMs"] = photosMs / double(state.iterations());
}
// The count is fixed because most of an iteration runs while the timer is paused; left to choose,
// the library could repeat the long wait many times to gather enough measured time.
BENCHMARK(BM_ShapesOverFiftyPhotos)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZoomStepRepaint(benchmark::State& state)
{
    Fixture f(false);
    auto view = openView(*f.model);
    CanvasSurface* surface = view->area()->surface();
    bool in = true;
    for (auto _ : state) {
        // 1 ↔ 1.5: each step changes the scale, so the pictures are redrawn
        // in slices after the repaint.
        if (in)
            view->state().zoomIn();
        else
            view->state().zoomOut();
        in = !in;
        surface->repaint();
        state.PauseTiming();
        // Off the clock, so that the next zoom starts from whole pictures and does not pay for
        // work left over from this one.
        finishPictures(*view);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZoomStepRepaint)->Unit(benchmark::kMillisecond);

void BM_ZoomUntilSharp(benchmark::State& state)
{
    Fixture f(false);
    auto view = openView(*f.model);
    bool in = true;
    for (auto _ : state) {
        if (in)
            view->state().zoomIn();
        else
            view->state().zoomOut();
        in = !in;
        // Here the slices are part of the measurement, and the repaint follows them so that the
        // frame shows the finished pictures.
        finishPictures(*view);
        view->area()->surface()->repaint();
    }
}
BENCHMARK(BM_ZoomUntilSharp)->Unit(benchmark::kMillisecond);

void BM_ScrollRepaint(benchmark::State& state)
{
    Fixture f(false);
    auto view = openView(*f.model);
    // The zoom is set once, before the loop, and its pictures finished, so the steps measure
    // scrolling alone.
    for (int i = 0; i < int(state.range(0)); ++i)
        view->state().zoomIn();
    finishPictures(*view);
    QScrollBar* bar = view->area()->scrollArea()->verticalScrollBar();
    QWidget* viewport = view->area()->scrollArea()->viewport();
    int step = 40;
    for (auto _ : state) {
        // Turns round at either end: with a maximum of 1000, a bar at 980 would reach 1020, so the
        // step becomes -40 and the bar goes to 940. Without this it would stop at the end and
        // later steps would scroll nothing.
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        // repaint() paints at once, inside the timed step, rather than at some later pass of
        // events.
        viewport->repaint();
        // Pictures of a new part in view come in slices, off the clock.
        state.PauseTiming();
        finishPictures(*view);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScrollRepaint)->ArgName("zoomSteps")->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state)
{
    Fixture f(true);
    auto view = openView(*f.model);
    CanvasSurface* surface = view->area()->surface();
    CanvasViewModel& model = view->state();
    // A copy, so the point taken from it below stays as it was while the drag changes the model's
    // item.
    const CanvasItem stroke = model.current().items.last();
    model.setSelected(stroke.id);
    finishPictures(*view);
    // Press on the stroke's body (one of its points), then move it back and forth.
    const CanvasPoint& on = stroke.points->at(5000);
    const QPointF at = surface->fromDrawing(QPointF(on.x, on.y) * model.scale());
    // Taken before the press, so the counter covers the whole gesture, release included.
    const int writes = model.store().writeCount();
    QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(surface, &press);
    // Paints what the press changed now, so that it does not count towards the first timed step.
    surface->repaint();
    int i = 0;
    for (auto _ : state) {
        // Offsets are from the fixed press point, so the stroke stays within 10 pixels either way
        // however many iterations run. The two different periods keep the target changing from
        // step to step.
        const QPointF to = at + QPointF(10 * std::sin(i / 10.0), 10 * std::cos(i / 7.0));
        ++i;
        QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(surface, &move);
        surface->repaint();
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(surface, &release);
    // Both counters are totals for the one long drag: writes rising along with steps would mean
    // that moves write to disk.
    state.counters["writes"] = model.store().writeCount() - writes;
    state.counters["steps"] = i;
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

// One iteration is a whole gesture: press, 200 moves and release, with no repaint between. Unlike
// in BM_DragStep, nothing is selected beforehand.
void BM_DragOf200StepsWritesOnce(benchmark::State& state)
{
    Fixture f(true);
    auto view = openView(*f.model);
    CanvasSurface* surface = view->area()->surface();
    CanvasViewModel& model = view->state();
    const CanvasItem stroke = model.current().items.last();
    const CanvasPoint& on = stroke.points->at(5000);
    int writes = 0;
    for (auto _ : state) {
        const QPointF at = surface->fromDrawing(QPointF(on.x, on.y) * model.scale());
        const int before = model.store().writeCount();
        QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(surface, &press);
        for (int i = 1; i <= 200; ++i) {
            // The moves creep steadily away from the press point, ending 40 pixels across and 20
            // down at i = 200.
            const QPointF to = at + QPointF(i * 0.2, i * 0.1);
            QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(surface, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(surface, &release);
        // Overwritten each time, so the counter shows the writes of the last drag and not a sum:
        // one write per drag reads as 1, not 5.
        writes = model.store().writeCount() - before;
    }
    state.counters["writes"] = writes;
}
BENCHMARK(BM_DragOf200StepsWritesOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
