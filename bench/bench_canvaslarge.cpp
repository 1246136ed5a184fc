// The canvas tool on canvases far beyond everyday ones, where the main thread
// must stay free: no step below may take more than 100 ms on 100,000 items,
// and none more than 16 ms on 1,000.
//  - opening the tool: the view made, shown and painted (the drawing itself
//    is made on the worker; "wholeMs" is the time until it is whole);
//  - a click on an item (press and release, with the write of the release,
//    whose encoding and writing BM_Save times alone),
//    a drag step and a zoom step, each with its repaint;
//  - ten 4000 × 3000 photos: zoom and scroll steps once every picture was
//    read, how many reads that took, and the resident memory; and the
//    export's rendering from the full-size pictures.
// Long items alone (a 1 MB text, a 1 MB sticker, 3,000,000 random points,
// solid and dashed, also with thin and thick pens on the largest canvas) drawn
// for the screen and exported, and the largest canvas exported.
// A keystroke in a long text edited in place (a megabyte of words, of emoji,
// of one word, of short lines), from the key to the painted editor.
// Canvases: 1,000 and 100,000 items of every kind, one freehand stroke of
// 30,000, 100,000 and 3,000,000 points across the canvas, 2,400,000 scribble
// points in 2,000 strokes, the ten photos, and one dashed stroke of 3,000,000
// random points.

#include "CanvasSamples.h"
#include "canvas/CanvasDrawing.h"
#include "canvas/CanvasEditing.h"
#include "canvas/CanvasExport.h"
#include "canvas/CanvasFile.h"
#include "canvas/CanvasStore.h"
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
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr QSize kPanel(400, 480);

enum Canvas { items1k, items100k, stroke30k, stroke100k, stroke3M, scribbles, photos, dashed3M };
const char* const kNames[] = {"1k items",  "100k items",     "stroke 30k", "stroke 100k",
                              "stroke 3M", "scribbles 2.4M", "10 photos",  "dashed 3M random"};
constexpr int kPhotos = 10;

// One stroke from the left edge to the right, waving, with the jitter of a
// real pointer.
CanvasDoc longStroke(int count)
{
    QRandomGenerator random(9);
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Stroke"));
    CanvasItem stroke = sampleItem(QStringLiteral("draw"), 0, 0, 1, 1, 7);
    QList<CanvasPoint> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / count;
        // Hundredths, as a pointer gives them: 3,000,000 points make 53 MB.
        points.append({std::round((20 + 1040 * t + random.bounded(1.0)) * 100) / 100,
                       std::round((540 + 400 * std::sin(t * 60) + random.bounded(1.0)) * 100) / 100,
                       {}});
    }
    stroke.points = std::move(points);
    doc.items = {CanvasEditing::fittedToPoints(stroke)};
    return doc;
}

// 2,000 scribbles of 1,200 points, each filling a small box.
CanvasDoc scribbleCanvas()
{
    QRandomGenerator random(13);
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Scribbles"));
    for (int s = 0; s < 2000; ++s) {
        const QPointF origin(random.bounded(950.0), random.bounded(950.0));
        CanvasItem stroke = sampleItem(QStringLiteral("draw"), 0, 0, 1, 1, s % 20);
        QList<CanvasPoint> points;
        points.reserve(1200);
        for (int i = 0; i < 1200; ++i)
            points.append({std::round(origin.x() + 60 + 60 * std::sin(i / 7.0)),
                           std::round(origin.y() + 60 + 60 * std::cos(i / 11.0)),
                           {}});
        stroke.points = std::move(points);
        doc.items.append(CanvasEditing::fittedToPoints(stroke));
    }
    return doc;
}

// A photo-like 4000 × 3000 PNG (gradients and noise), made once.
const QByteArray& photoPng()
{
    static const QByteArray bytes = [] {
        const QImage photo = samplePhoto();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(80);
        writer.write(photo);
        return png;
    }();
    return bytes;
}

CanvasDoc photoCanvas()
{
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Photos"));
    for (int i = 0; i < kPhotos; ++i) {
        CanvasItem picture = sampleItem(QStringLiteral("image"), 30 + 40 * i, 30 + 40 * i, 640, 480, 0);
        picture.image = QStringLiteral("photo%1.png").arg(i);
        doc.items.append(picture);
    }
    return doc;
}

// One dashed stroke of 3,000,000 random points across the canvas.
CanvasDoc randomDashedStroke()
{
    QRandomGenerator random(21);
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Dashes"));
    CanvasItem stroke = sampleItem(QStringLiteral("draw"), 0, 0, 1080, 1080, 7);
    QList<CanvasPoint> points;
    points.reserve(3'000'000);
    for (int i = 0; i < 3'000'000; ++i)
        points.append({std::round(random.bounded(1080.0) * 100) / 100, std::round(random.bounded(1080.0) * 100) / 100,
                       {}});
    stroke.points = std::move(points);
    stroke.dashed = true;
    doc.items = {CanvasEditing::fittedToPoints(stroke)};
    return doc;
}

CanvasDoc canvasFor(int kind)
{
    switch (kind) {
    case items1k: return sampleBusyCanvas(1000);
    case items100k: return sampleBusyCanvas(100'000);
    case stroke30k: return longStroke(30'000);
    case stroke100k: return longStroke(100'000);
    case stroke3M: return longStroke(3'000'000);
    case scribbles: return scribbleCanvas();
    case dashed3M: return randomDashedStroke();
    default: return photoCanvas();
    }
}

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// A data folder holding the canvas (and the photos), and the root model over it.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<CanvasView> view;
    double loadMs = 0;  // until the model stands (and the panel could show)
    double readyMs = 0; // until every canvas is read
    double fileMB = 0;

    explicit Fixture(int kind, bool waitForLoading = true)
    {
        const CanvasDoc doc = canvasFor(kind);
        QDir().mkpath(dir.filePath("Canvas"));
        const QByteArray file = *CanvasFile::encode(doc);
        fileMB = file.size() / 1e6;
        SafeFile::write(dir.filePath("Canvas/" + DocumentId::text(doc.id) + ".json"), file);
        if (kind == photos) {
            for (int i = 0; i < kPhotos; ++i)
                SafeFile::write(dir.filePath(QStringLiteral("Canvas/photo%1.png").arg(i)), photoPng());
        }
        defaults = std::make_unique<Defaults>(dir.filePath("prefs.json"));
        QElapsedTimer clock;
        clock.start();
        model = std::make_unique<AppModel>(
            *defaults, [path = dir.path()] { return path; }, true, [](const QString&) { return false; });
        loadMs = clock.nsecsElapsed() / 1e6;
        // A large canvas is read on the store's loader meanwhile.
        if (!waitForLoading)
            return;
        model->canvas->finishLoading();
        readyMs = clock.nsecsElapsed() / 1e6;
    }

    void open()
    {
        view = std::make_unique<CanvasView>(*model);
        view->setPalette(
            PanelPalette::forScheme(ColorScheme::light, PanelPalette::standardPink(ColorScheme::light), Qt::white));
        view->resize(kPanel);
        view->show();
        QCoreApplication::processEvents();
    }
    CanvasSurface* surface() const { return view->area()->surface(); }
    CanvasViewModel& state() const { return view->state(); }
    void finish() const { surface()->raster().finish(); }
    // A point of the drawing widget on the item nearest the canvas's middle.
    QPointF onAnItem() const
    {
        const CanvasDoc& doc = state().current();
        const CanvasItem& item = doc.items[doc.items.size() / 2];
        QPointF at = centreOf(item);
        if (item.points && !item.points->isEmpty())
            at = item.points->at(item.points->size() / 2).toPointF();
        return surface()->fromDrawing(at * state().scale());
    }
};

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, w->mapToGlobal(at), button, buttons, {});
    QApplication::sendEvent(w, &event);
}

void BM_OpenTool(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    double wholeMs = 0;
    for (auto _ : state) {
        f.open();
        QPixmap picture = f.view->grab();
        benchmark::DoNotOptimize(picture);
        state.PauseTiming();
        QElapsedTimer clock;
        clock.start();
        f.finish();
        wholeMs = clock.nsecsElapsed() / 1e6;
        f.view.reset();
        state.ResumeTiming();
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["loadMs"] = f.loadMs;
    state.counters["readyMs"] = f.readyMs;
    state.counters["fileMB"] = f.fileMB;
    state.counters["items"] = double(f.model->canvas->current().items.size());
    state.counters["wholeMs"] = wholeMs;
}

// Starting with the 3,000,000-point canvas (53 MB) remembered as the
// current one and the canvas tool shown: the model made and the tool shown
// and painted ("panelMs", while the canvas is still read), and the time
// until the canvas is read ("readyMs").
void BM_StartWithLargeCanvas(benchmark::State& state)
{
    double panelMs = 0, readyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f(stroke3M, false);
        QElapsedTimer clock;
        clock.start();
        f.open();
        QPixmap picture = f.view->grab();
        benchmark::DoNotOptimize(picture);
        panelMs = f.loadMs + clock.nsecsElapsed() / 1e6;
        f.model->canvas->finishLoading();
        readyMs = f.loadMs + clock.nsecsElapsed() / 1e6;
        state.ResumeTiming();
    }
    state.counters["panelMs"] = panelMs;
    state.counters["readyMs"] = readyMs;
}

void BM_Click(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    f.open();
    f.finish();
    const QPointF at = f.onAnItem();
    const int writes = f.model->canvas->writeCount();
    // Where the time goes: the press (hit test, selection), the release (the
    // write) and the repaint.
    double pressMs = 0, releaseMs = 0, repaintMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        send(f.surface(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        pressMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        send(f.surface(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        releaseMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        f.surface()->repaint();
        repaintMs += clock.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    // The whole click as the main thread feels it: press, release with the
    // hand-over of its write, repaint.
    state.counters["clickMs"] = (pressMs + releaseMs + repaintMs) / n;
    state.counters["pressMs"] = pressMs / n;
    state.counters["releaseMs"] = releaseMs / n;
    state.counters["repaintMs"] = repaintMs / n;
    state.SetLabel(kNames[state.range(0)]);
    state.counters["writes"] = f.model->canvas->writeCount() - writes;
    f.model->canvas->finishWrites();
}

void BM_DragStep(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    f.open();
    f.finish();
    const QPointF at = f.onAnItem();
    send(f.surface(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    f.surface()->repaint();
    int i = 0;
    // Where the time goes: the move (the item changed) and the repaint.
    double moveMs = 0, repaintMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        const QPointF to = at + QPointF(10 * std::sin(i / 10.0), 10 * std::cos(i / 7.0));
        ++i;
        clock.start();
        send(f.surface(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        moveMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        f.surface()->repaint();
        repaintMs += clock.nsecsElapsed() / 1e6;
    }
    clock.start();
    send(f.surface(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    state.counters["releaseMs"] = clock.nsecsElapsed() / 1e6;
    f.model->canvas->finishWrites();
    state.counters["moveMs"] = moveMs / double(state.iterations());
    state.counters["repaintMs"] = repaintMs / double(state.iterations());
    state.SetLabel(kNames[state.range(0)]);
}

// Zoom steps 1 ↔ 1.5 with their repaints; the sharp pictures of each new
// zoom are made on the worker meanwhile, as on screen.
void BM_ZoomStep(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    f.open();
    f.finish();
    bool in = true;
    for (auto _ : state) {
        if (in)
            f.state().zoomIn();
        else
            f.state().zoomOut();
        in = !in;
        f.surface()->repaint();
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["pictureReads"] = f.model->canvas->pictureReads();
}

// At zoom 8 over the photos, scrolling and zooming between 8 and 5.3 once
// every picture was read: served from the screen copies.
void BM_PhotoSteps(benchmark::State& state)
{
    Fixture f(photos);
    f.open();
    for (int i = 0; i < 6; ++i)
        f.state().zoomIn();
    f.finish();
    QScrollBar* bar = f.view->area()->scrollArea()->verticalScrollBar();
    QWidget* viewport = f.view->area()->scrollArea()->viewport();
    const bool zooming = state.range(0) != 0;
    int step = 40;
    bool out = true;
    for (auto _ : state) {
        if (zooming) {
            if (out)
                f.state().zoomOut();
            else
                f.state().zoomIn();
            out = !out;
        } else {
            if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
                step = -step;
            bar->setValue(bar->value() + step);
        }
        viewport->repaint();
        // Pictures of the new part in view are made on the worker; wait for
        // them off the clock so each step starts from sharp pictures.
        state.PauseTiming();
        f.finish();
        state.ResumeTiming();
    }
    state.SetLabel(zooming ? "zoom step" : "scroll step");
    // The pictures the cache had to read: ten, once each.
    state.counters["pictureReads"] = f.model->canvas->pictureReads();
    state.counters["rssMB"] = residentMB();
}

// What a click's write costs: encoding the canvas, and the whole atomic
// write on the store's writer; "handOffMs" is the part the main thread waits
// for.
void BM_Save(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    const CanvasDoc& doc = f.model->canvas->current();
    double encodeMs = 0;
    double handOffMs = 0;
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        benchmark::DoNotOptimize(CanvasFile::encode(doc));
        encodeMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        f.model->canvas->save(doc);
        handOffMs += clock.nsecsElapsed() / 1e6;
        f.model->canvas->finishWrites();
    }
    state.counters["encodeMs"] = encodeMs / double(state.iterations());
    state.counters["handOffMs"] = handOffMs / double(state.iterations());
    state.SetLabel(kNames[state.range(0)]);
}

// Exporting the ten photos: the pictures read at full size (several at a
// time) and the canvas drawn at its own size, before the save dialog shows.
void BM_ExportPhotos(benchmark::State& state)
{
    Fixture f(photos);
    const CanvasDoc doc = f.model->canvas->current();
    for (auto _ : state) {
        const std::optional<QImage> image = CanvasExport::renderCanvasImage(doc, f.model->canvas->exportPictures(doc));
        if (!image)
            state.SkipWithError("no picture");
        benchmark::DoNotOptimize(image->constBits());
    }
    state.counters["rssMB"] = residentMB();
}

// Items far beyond everyday ones, each alone on a 1080 × 1080 canvas: what
// drawing one costs follows the pixels it covers, not its characters or
// points. "screen" draws it as the panel shows it (400 points across, two
// device pixels a point), "export" writes the picture as a PNG; the
// largest canvas (16,384 a side, nearly blank) is exported too.
// Then 3,000,000 random points across the largest canvas (16,384 a side),
// where the "thin" pen is 63 points wide and the "thick" one 252.
enum LongItem {
    text1MB,
    sticker1MB,
    random3M,
    randomDashed3M,
    largestCanvas,
    largestThin,
    largestThinDashed,
    largestThick,
    largestThickDashed,
};
const char* const kLongNames[] = {"1 MB text",
                                  "1 MB sticker",
                                  "3M random points",
                                  "3M random points, dashed",
                                  "16384 x 16384",
                                  "16384: 3M random points, thin",
                                  "16384: 3M random points, thin, dashed",
                                  "16384: 3M random points, thick",
                                  "16384: 3M random points, thick, dashed"};

CanvasDoc longItemCanvas(int kind)
{
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Long"));
    CanvasItem item = sampleItem(QStringLiteral("rect"), 100, 400, 600, 80, 7);
    if (kind == text1MB || kind == sticker1MB) {
        item.kind = kind == text1MB ? QStringLiteral("text") : QStringLiteral("sticker");
        const QString piece = kind == text1MB ? QStringLiteral("word ") : QString::fromUtf8("😀");
        QString text;
        while (text.size() < 1'000'000)
            text += piece;
        item.text = text;
        if (kind == sticker1MB)
            item.w = item.h = 800;
    } else if (kind == largestCanvas) {
        doc.width = doc.height = 16384;
        item.x = item.y = 8000;
    } else {
        if (kind >= largestThin)
            doc.width = doc.height = 16384;
        QRandomGenerator random(21);
        item = sampleItem(QStringLiteral("draw"), 0, 0, doc.width, doc.height, 7);
        QList<CanvasPoint> points;
        points.reserve(3'000'000);
        for (int i = 0; i < 3'000'000; ++i)
            points.append({random.bounded(doc.width), random.bounded(doc.height), {}});
        item.points = std::move(points);
        item.dashed = kind == randomDashed3M || kind == largestThinDashed || kind == largestThickDashed;
        if (kind == largestThin || kind == largestThinDashed)
            item.thickness = QStringLiteral("thin");
        if (kind == largestThick || kind == largestThickDashed)
            item.thickness = QStringLiteral("thick");
    }
    doc.items = {item};
    return doc;
}

void BM_LongItemScreen(benchmark::State& state)
{
    const CanvasDoc doc = longItemCanvas(int(state.range(0)));
    for (auto _ : state) {
        QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CanvasDrawing::render(painter, doc, 400 / doc.width, std::nullopt, std::nullopt, Qt::blue);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(kLongNames[state.range(0)]);
}

void BM_LongItemExport(benchmark::State& state)
{
    const CanvasDoc doc = longItemCanvas(int(state.range(0)));
    QTemporaryDir folder;
    for (auto _ : state) {
        if (CanvasExport::exportToFile(doc, {}, CanvasExport::png, folder.filePath(QStringLiteral("long.png")))
            != CanvasExport::Outcome::written)
            state.SkipWithError("not written");
    }
    state.counters["rssMB"] = residentMB();
    state.SetLabel(kLongNames[state.range(0)]);
}

// A keystroke in a long text being edited in place: a letter typed, then
// taken back with Backspace, each with the editor's repaint and its write
// handed over. The text item is as wide as half the canvas, the editor shown
// at the panel's fitted zoom, the caret 20 characters into what shows.
enum EditedText { words1MB, emoji250k, word1MB, lines100k };
const char* const kEditedNames[] = {"1 MB of words", "250,000 emoji", "one 1 MB word", "100,000 short lines"};

void BM_KeystrokeInLongText(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const QString text = kind == words1MB    ? QStringLiteral("word ").repeated(200'000)
                         : kind == emoji250k ? QStringLiteral("\U0001F389").repeated(250'000)
                         : kind == word1MB   ? QString(1'000'000, u'w')
                                             : QStringLiteral("line\n").repeated(100'000);
    QTemporaryDir dir;
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Long"));
    CanvasItem item = sampleItem(QStringLiteral("text"), 100, 300, 600, 80, 0);
    item.text = text;
    doc.items = {item};
    QDir().mkpath(dir.filePath("Canvas"));
    SafeFile::write(dir.filePath("Canvas/" + DocumentId::text(doc.id) + ".json"), *CanvasFile::encode(doc));
    Defaults defaults(dir.filePath("prefs.json"));
    AppModel model(
        defaults, [path = dir.path()] { return path; }, true, [](const QString&) { return false; });
    model.canvas->finishLoading();
    CanvasView view(model);
    view.resize(kPanel);
    view.show();
    QApplication::setActiveWindow(&view);
    view.state().setSelected(item.id);
    view.state().beginEditing(item.id);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    CanvasTextEditor* editor = view.area()->surface()->textEditor();
    const auto key = [&](Qt::Key k, const QString& typed = {}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, typed);
        QApplication::sendEvent(editor, &press);
    };
    key(Qt::Key_Home);
    for (int i = 0; i < 20; ++i)
        key(Qt::Key_Right);
    const int writes = model.canvas->writeCount();
    bool type = true;
    for (auto _ : state) {
        if (type)
            key(Qt::Key_A, QStringLiteral("a"));
        else
            key(Qt::Key_Backspace);
        type = !type;
        editor->repaint();
    }
    model.canvas->finishWrites();
    state.counters["writes"] = model.canvas->writeCount() - writes;
    state.SetLabel(kEditedNames[kind]);
}

} // namespace

BENCHMARK(BM_LongItemScreen)
    ->DenseRange(text1MB, randomDashed3M)
    ->DenseRange(largestThin, largestThickDashed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LongItemExport)->DenseRange(text1MB, largestThickDashed)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeystrokeInLongText)->DenseRange(words1MB, lines100k)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenTool)->DenseRange(items1k, dashed3M)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StartWithLargeCanvas)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Click)->DenseRange(items1k, dashed3M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DragStep)->DenseRange(items1k, dashed3M)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ZoomStep)->DenseRange(items1k, dashed3M)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PhotoSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Save)->Arg(items1k)->Arg(items100k)->Arg(stroke3M)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportPhotos)->Unit(benchmark::kMillisecond)->Iterations(3);
