// The canvas renderer's speed targets:
//  - a repaint of the canvas view (400 × 400) at fit and at zoom 8 with 100
//    and 1,000 items of every kind: under 8 ms at fit with 1,000;
//  - freehand strokes of 1,000, 10,000 and 50,000 points, solid and dashed
//    (long strokes are stroked in pieces);
//  - exporting a 1080 × 1920 canvas to PNG and to JPEG;
//  - importing a 12-megapixel JPEG, and repainting a canvas that shows it
//    (the picture is decoded and scaled once, not on every repaint).

#include "CanvasSamples.h"
#include "canvas/CanvasDrawing.h"
#include "canvas/CanvasExport.h"
#include "canvas/CanvasPictures.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

namespace {

constexpr int kView = 400;

void repaint(benchmark::State& state, const CanvasDoc& doc, double zoom)
{
    QImage view(kView, kView, QImage::Format_ARGB32_Premultiplied);
    const double fit = kView / doc.width;
    const double scale = fit * zoom;
    // At a zoom the view shows the middle of the canvas.
    const QPointF origin = QPointF(kView, kView) / 2 - QPointF(doc.width, doc.height) * scale / 2;
    for (auto _ : state) {
        view.fill(Qt::white);
        QPainter painter(&view);
        painter.translate(origin);
        CanvasDrawing::render(painter, doc, scale, doc.items.first().id, {}, QColor(0, 122, 255));
        painter.end();
        benchmark::DoNotOptimize(view.constBits());
    }
}

void BM_Repaint(benchmark::State& state)
{
    const CanvasDoc doc = sampleBusyCanvas(int(state.range(0)));
    repaint(state, doc, double(state.range(1)));
}
BENCHMARK(BM_Repaint)->ArgNames({"items", "zoom"})->Args({100, 1})->Args({1000, 1})->Args({100, 8})->Args({1000, 8})
    ->Unit(benchmark::kMillisecond);

void BM_FreehandStroke(benchmark::State& state)
{
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Stroke"));
    CanvasItem stroke = sampleItem(QStringLiteral("draw"), 0, 0, 1080, 1080, 0);
    stroke.dashed = state.range(1) != 0;
    QList<CanvasPoint> points;
    const int count = int(state.range(0));
    // A scribble that winds over the whole canvas.
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / count;
        points.append({540 + 480 * std::sin(t * 31) * std::cos(t * 3), 540 + 480 * std::cos(t * 17), {}});
    }
    stroke.points = points;
    doc.items = {stroke};
    repaint(state, doc, 1);
}
BENCHMARK(BM_FreehandStroke)->ArgNames({"points", "dashed"})->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state)
{
    const CanvasDoc doc = sampleBusyCanvas(200, 1080, 1920);
    for (auto _ : state) {
        const std::optional<QImage> image = CanvasExport::renderCanvasImage(doc, {});
        const std::optional<QByteArray> bytes = CanvasExport::encodeCanvasImage(*image, int(state.range(0)));
        if (!bytes)
            state.SkipWithError("no picture");
        benchmark::DoNotOptimize(bytes->size());
    }
}
BENCHMARK(BM_Export)->ArgName("jpeg")->Arg(CanvasExport::png)->Arg(CanvasExport::jpeg)->Unit(benchmark::kMillisecond);

// A 4000 × 3000 photo-like JPEG (gradients and noise, so it does not
// compress to nothing), written once.
const QString& photoPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QImage photo = samplePhoto();
        const QString file = dir.filePath(QStringLiteral("photo.jpg"));
        QImageWriter writer(file, "jpeg");
        writer.setQuality(90);
        writer.write(photo);
        return file;
    }();
    return path;
}

void BM_ImportPhoto(benchmark::State& state)
{
    for (auto _ : state) {
        const CanvasPictures::ImportResult result = CanvasPictures::readImport(photoPath());
        if (!result)
            state.SkipWithError("import refused");
        benchmark::DoNotOptimize(result.picture->png.size());
    }
}
BENCHMARK(BM_ImportPhoto)->Unit(benchmark::kMillisecond);

// Repainting a canvas whose picture came from that photo: the first paint
// reads it, every later one draws the kept copy.
void BM_RepaintWithPhoto(benchmark::State& state)
{
    QTemporaryDir folder;
    const CanvasPictures::ImportResult imported = CanvasPictures::readImport(photoPath());
    QFile file(folder.filePath(QStringLiteral("photo.png")));
    if (!imported || !file.open(QIODevice::WriteOnly) || file.write(imported.picture->png) < 0) {
        state.SkipWithError("no picture");
        return;
    }
    file.close();
    CanvasPictureCache cache(folder.path());
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Photo"));
    const QSizeF size = CanvasPictures::fittedSize(imported.picture->pixels, doc.width, doc.height);
    CanvasItem picture = sampleItem(QStringLiteral("image"), (1080 - size.width()) / 2, (1080 - size.height()) / 2,
                                    size.width(), size.height(), 0);
    picture.image = QStringLiteral("photo.png");
    doc.items = {picture};
    QImage view(kView, kView, QImage::Format_ARGB32_Premultiplied);
    const CanvasDrawing::Pictures pictures = [&](const QString& name, QSize shown) { return cache.shown(name, shown); };
    {
        QPainter first(&view);
        CanvasDrawing::render(first, doc, kView / 1080.0, {}, {}, Qt::blue, pictures);
    }
    cache.waitForDecodes();
    for (auto _ : state) {
        QPainter painter(&view);
        CanvasDrawing::render(painter, doc, kView / 1080.0, {}, {}, Qt::blue, pictures);
    }
    state.counters["reads"] = cache.readCount();
}
BENCHMARK(BM_RepaintWithPhoto)->Unit(benchmark::kMillisecond);

} // namespace
