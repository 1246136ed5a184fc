#include "canvas/CanvasExport.h"
#include "canvas/CanvasStrokes.h"

#include "support/InkCompare.h"

#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

// Strokes brought down to a device's pixels, solid and dashed, thin and
// thick, in random order, on everyday and the largest canvases: the work of
// the reduction is bounded by the grid's cells, not by the points or the
// length of the path, and what is kept paints what the whole stroke paints.
// The times are measured in bench_canvaslarge.
class TestCanvasStrokes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void workIsBoundedByCells_data();
    void workIsBoundedByCells();
    void keptPartsPaintLikeTheWhole_data();
    void keptPartsPaintLikeTheWhole();
    void paintedOverLeavesNoSpecks_data();
    void paintedOverLeavesNoSpecks();
};

namespace {

// The sanitizer build checks memory, not scale: it draws far fewer points
// on devices a quarter the size, in the same ways.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAtScale = false;
constexpr int kManyPoints = 1'000;
constexpr double kDeviceScale = 0.25;
constexpr double kPaintOverSide = 200;
constexpr int kPaintOverPoints = 8'000;
#else
constexpr bool kAtScale = true;
constexpr int kManyPoints = 300'000;
constexpr double kDeviceScale = 1;
constexpr double kPaintOverSide = 400;
constexpr int kPaintOverPoints = 30'000;
#endif

QList<QPointF> randomPoints(int count, QRectF area, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<QPointF> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append({area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height())});
    return points;
}

double pathLength(const QList<QPointF>& points)
{
    double length = 0;
    for (qsizetype i = 0; i + 1 < points.size(); ++i)
        length += QLineF(points[i], points[i + 1]).length();
    return length;
}

} // namespace

void TestCanvasStrokes::workIsBoundedByCells_data()
{
    QTest::addColumn<double>("side");    // of the square canvas, in points
    QTest::addColumn<double>("scale");   // device pixels per point
    QTest::addColumn<QRectF>("visible"); // device pixels
    QTest::addColumn<double>("width");   // of the pen, in points
    QTest::addColumn<bool>("dashed");
    // The panel shows a canvas 400 points across at two device pixels a
    // point; an export draws one pixel a point, in bands.
    const QRectF panel(0, 0, 800, 800);
    const QRectF band(0, 3000, 16384, 256);
    for (const bool dashed : {false, true}) {
        const QString kind = dashed ? QStringLiteral("dashed") : QStringLiteral("solid");
        QTest::addRow("%s, thin, 1080 canvas on screen", qPrintable(kind))
            << 1080.0 << 800 / 1080.0 << panel << 4.2 << dashed;
        QTest::addRow("%s, thick, 1080 canvas on screen", qPrintable(kind))
            << 1080.0 << 800 / 1080.0 << panel << 16.6 << dashed;
        QTest::addRow("%s, thin, 1080 canvas exported", qPrintable(kind))
            << 1080.0 << 1.0 << QRectF(0, 0, 1080, 1080) << 4.2 << dashed;
        QTest::addRow("%s, thin, largest canvas on screen", qPrintable(kind))
            << 16384.0 << 800 / 16384.0 << panel << 63.0 << dashed;
        QTest::addRow("%s, thick, largest canvas on screen", qPrintable(kind))
            << 16384.0 << 800 / 16384.0 << panel << 252.0 << dashed;
        QTest::addRow("%s, thin, largest canvas, a band of the export", qPrintable(kind))
            << 16384.0 << 1.0 << band << 63.0 << dashed;
        QTest::addRow("%s, thick, largest canvas, a band of the export", qPrintable(kind))
            << 16384.0 << 1.0 << band << 252.0 << dashed;
    }
}

void TestCanvasStrokes::workIsBoundedByCells()
{
    QFETCH(double, side);
    QFETCH(double, scale);
    QFETCH(QRectF, visible);
    QFETCH(double, width);
    QFETCH(bool, dashed);
    scale *= kDeviceScale;
    visible = QRectF(visible.topLeft() * kDeviceScale, visible.size() * kDeviceScale);
    const QList<QPointF> points = randomPoints(kManyPoints, QRectF(0, 0, side, side), 11);
    const std::optional<CanvasStrokes::Reduced> reduced =
        CanvasStrokes::reduce(points, QTransform::fromScale(scale, scale), visible, {width, dashed});
    QVERIFY(reduced);
    QVERIFY(reduced->gridCells > 0);
    QVERIFY(reduced->coveredCells <= reduced->gridCells);
    // Every kept part paints a cell no earlier one did.
    QVERIFY2(reduced->runs.size() <= reduced->gridCells, qPrintable(QString::number(reduced->runs.size())));
    QVERIFY2(reduced->pointCount() <= 2 * reduced->gridCells, qPrintable(QString::number(reduced->pointCount())));
    if (!dashed) {
        QCOMPARE(reduced->dashesLookedAt, 0);
        return;
    }
    // The path is hundreds of thousands of dashes long; only those by
    // unpainted cells were looked at.
    const double dashes = pathLength(points) / (4.5 * width);
    if (kAtScale)
        QVERIFY2(dashes > 4.0 * double(reduced->dashesLookedAt), qPrintable(QString::number(dashes)));
    // (The sanitizer build's few points leave unpainted cells by most
    // dashes: each may be looked at, once.)
    const double bound = kAtScale ? double(reduced->gridCells) : dashes + 1;
    QVERIFY2(double(reduced->dashesLookedAt) <= bound,
             qPrintable(QStringLiteral("%1 of %2 cells").arg(reduced->dashesLookedAt).arg(reduced->gridCells)));
    QVERIFY(reduced->dashesLookedAt >= reduced->runs.size());
}

void TestCanvasStrokes::keptPartsPaintLikeTheWhole_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("dashed");
    const QRectF area(10, 10, 180, 180);
    for (const bool dashed : {false, true}) {
        const QString kind = dashed ? QStringLiteral("dashed") : QStringLiteral("solid");
        QTest::addRow("%s, thin, random order", qPrintable(kind)) << randomPoints(150, area, 3) << 2.0 << dashed;
        QTest::addRow("%s, thick, random order", qPrintable(kind)) << randomPoints(60, area, 4) << 14.0 << dashed;
        QList<QPointF> wave;
        for (int i = 0; i < 400; ++i)
            wave.append({10 + i * 0.45, 100 + 60 * std::sin(i / 15.0)});
        QTest::addRow("%s, a wave of short segments", qPrintable(kind)) << wave << 5.0 << dashed;
        QList<QPointF> back;
        for (int i = 0; i < 2000; ++i)
            back.append(i % 2 ? QPointF(20, 30) : QPointF(180 - (i % 7), 170));
        QTest::addRow("%s, one line over and over", qPrintable(kind)) << back << 6.0 << dashed;
    }
}

void TestCanvasStrokes::keptPartsPaintLikeTheWhole()
{
    // The whole stroke as Qt strokes it (dashes of 2.5 widths and gaps of 2
    // from its start, flat ends) against the kept parts, without smoothing
    // so that drawing a part twice darkens nothing: the same pixels, but
    // where a left-out part reaches a pixel's centre by less than a pixel.
    QFETCH(QList<QPointF>, points);
    QFETCH(double, width);
    QFETCH(bool, dashed);
    const std::optional<CanvasStrokes::Reduced> reduced =
        CanvasStrokes::reduce(points, QTransform(), QRectF(0, 0, 200, 200), {width, dashed});
    QVERIFY(reduced);
    QImage whole(200, 200, QImage::Format_ARGB32_Premultiplied), kept = whole;
    whole.fill(Qt::white);
    kept.fill(Qt::white);
    QPen pen(Qt::black, width, Qt::SolidLine, dashed ? Qt::FlatCap : Qt::RoundCap, Qt::RoundJoin);
    {
        QPainter q(&kept);
        q.setPen(pen);
        for (const QPolygonF& run : reduced->runs)
            q.drawPolyline(run);
        if (dashed)
            pen.setDashPattern({2.5, 2});
        QPainter p(&whole);
        p.setPen(pen);
        p.drawPolyline(QPolygonF(points));
    }
    const InkCompare ink(whole, kept);
    QVERIFY(ink.painted > 200);
    QCOMPARE(ink.astray, 0);
    QVERIFY2(ink.differing <= ink.painted / 20,
             qPrintable(QStringLiteral("%1 of %2").arg(ink.differing).arg(ink.painted)));
}

void TestCanvasStrokes::paintedOverLeavesNoSpecks_data()
{
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<QString>("thickness");
    // Pens wide enough to paint a pixel wholly (a pixel and a half and more;
    // the sanitizer build's smaller canvas has only its thick pen so wide).
    QTest::newRow("solid, thick") << false << QStringLiteral("thick");
    QTest::newRow("dashed, thick") << true << QStringLiteral("thick");
    if (kAtScale) {
        QTest::newRow("solid") << false << QString();
        QTest::newRow("dashed") << true << QString();
    }
}

void TestCanvasStrokes::paintedOverLeavesNoSpecks()
{
    // Random points all over an exported canvas paint it over and over, as
    // the whole stroke does: no pixel inside is left partly painted because
    // the parts that would have painted it whole were left out.
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Over"));
    doc.width = doc.height = kPaintOverSide;
    doc.background.reset();
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    stroke.w = stroke.h = kPaintOverSide;
    stroke.color = 7;
    QFETCH(bool, dashed);
    QFETCH(QString, thickness);
    stroke.dashed = dashed;
    if (!thickness.isEmpty())
        stroke.thickness = thickness;
    QList<CanvasPoint> points;
    for (const QPointF& p : randomPoints(kPaintOverPoints, QRectF(0, 0, kPaintOverSide, kPaintOverSide), 5))
        points.append({p.x(), p.y(), {}});
    stroke.points = points;
    doc.items = {stroke};
    const std::optional<QImage> image = CanvasExport::renderCanvasImage(doc, {});
    QVERIFY(image);
    int light = 0;
    const int inner = int(kPaintOverSide) - 20;
    for (int y = 20; y < inner; ++y)
        for (int x = 20; x < inner; ++x)
            light += qAlpha(image->pixel(x, y)) < 250;
    QCOMPARE(light, 0);
}

QTEST_MAIN(TestCanvasStrokes)
#include "tst_canvasstrokes.moc"
