#include "canvas/CanvasDrawing.h"
#include "canvas/CanvasEditing.h"
#include "canvas/view/CanvasRaster.h"

#include <QPainter>
#include <QTest>

// The cached pictures of the canvas tool: what they paint must be what the
// renderer paints directly, with an item set apart or not, after a drag step,
// after a stroke was added, after a scale change drawn on the worker, and in the
// part of a large drawing that is in view. And drag steps must not draw the
// pictures again.
class TestCanvasRaster : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void idlePaintsWhatTheRendererPaints();
    void liveItemIsDrawnBetweenThePictures();
    void dragStepsKeepThePictures();
    void newStrokeIsDrawnIntoTheLowerPicture();
    void largeSceneIsDrawnOnTheWorker();
    void largeDrawingCoversTheViewOnly();
    void hiddenLiveItemIsNotDrawn();
    void movedLongStrokeIsDrawnFromItsPicture();
    void costlyItemsAreNotSetApart();
    void textsGoToTheWorkerByTheirCost_data();
    void textsGoToTheWorkerByTheirCost();
    void shiftedStrokeIsDrawnWhereItsMoveLeadsIt_data();
    void shiftedStrokeIsDrawnWhereItsMoveLeadsIt();

private:
    static CanvasDoc sample();
    static QImage direct(const CanvasDoc& doc, double scale, QSize size, const std::optional<QUuid>& hidden = {},
                         QPointF offset = {});
    static QImage viaRaster(const CanvasRaster& raster, QSize size, QPointF offset = {});
    // What the raster paints once its pictures are whole: a render that took
    // a few ms too long (a loaded machine, a sanitizer build) goes to the
    // worker, and the pictures painted meanwhile are the old ones.
    static QImage settled(CanvasRaster& raster, QSize size, QPointF offset = {});
    static void compare(const QImage& a, const QImage& b);
};

namespace {

// A stroke through `points`, turned by 20° (so its frame's centre counts).
CanvasItem turnedStroke(const QList<CanvasPoint>& points)
{
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    stroke.color = 7;
    stroke.rotation = 20;
    stroke.points = points;
    return CanvasEditing::fittedToPoints(stroke);
}

} // namespace

CanvasDoc TestCanvasRaster::sample()
{
    CanvasDoc doc = makeCanvasDoc("Sample");
    doc.width = 400;
    doc.height = 300;
    doc.background = 18;
    const QStringList kinds {"rect", "ellipse", "triangle", "line", "arrow", "rect"};
    for (int i = 0; i < kinds.size(); ++i) {
        CanvasItem item;
        item.id = QUuid::createUuid();
        item.kind = kinds[i];
        item.x = 20 + 50 * i;
        item.y = 30 + 25 * i;
        item.w = 120;
        item.h = kinds[i] == "line" || kinds[i] == "arrow" ? 40 : 90;
        item.color = 3 + i;
        if (i == 2)
            item.rotation = 30;
        doc.items.append(item);
    }
    return doc;
}

QImage TestCanvasRaster::direct(const CanvasDoc& doc, double scale, QSize size, const std::optional<QUuid>& hidden,
                                QPointF offset)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(-offset);
    CanvasDrawing::render(p, doc, scale, std::nullopt, hidden, Qt::blue);
    return image;
}

QImage TestCanvasRaster::viaRaster(const CanvasRaster& raster, QSize size, QPointF offset)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(-offset);
    raster.paint(p, std::nullopt, Qt::blue);
    return image;
}

QImage TestCanvasRaster::settled(CanvasRaster& raster, QSize size, QPointF offset)
{
    raster.finish();
    return viaRaster(raster, size, offset);
}

void TestCanvasRaster::compare(const QImage& a, const QImage& b)
{
    QCOMPARE(a.size(), b.size());
    int worst = 0;
    QPoint at;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > worst) {
                worst = d;
                at = QPoint(x, y);
            }
        }
    }
    // Edges blended through a picture may differ by a rounding step or two.
    QVERIFY2(worst <= 3, qPrintable(QStringLiteral("%1 at %2,%3").arg(worst).arg(at.x()).arg(at.y())));
}

void TestCanvasRaster::idlePaintsWhatTheRendererPaints()
{
    CanvasRaster raster;
    const CanvasDoc doc = sample();
    raster.setScene({doc, 0.75, 1, QRectF(0, 0, 300, 225), std::nullopt, false});
    QVERIFY(!raster.isRendering());
    compare(settled(raster, {300, 225}), direct(doc, 0.75, {300, 225}));
}

void TestCanvasRaster::liveItemIsDrawnBetweenThePictures()
{
    CanvasRaster raster;
    const CanvasDoc doc = sample();
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), std::nullopt, false});
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), doc.items[2].id, false});
    QCOMPARE(raster.liveItem(), doc.items[2].id);
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
}

void TestCanvasRaster::dragStepsKeepThePictures()
{
    CanvasRaster raster;
    CanvasDoc doc = sample();
    const QUuid dragged = doc.items[1].id;
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), dragged, false});
    const int renders = raster.renderCount();
    for (int step = 1; step <= 20; ++step) {
        doc.items[1].x += 3;
        doc.items[1].y += 1;
        raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), dragged, false});
    }
    QCOMPARE(raster.renderCount(), renders);
    // Released: the item stays apart, nothing is drawn again.
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), std::nullopt, false});
    QCOMPARE(raster.renderCount(), renders);
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
    // Another item changes: the pictures are drawn again.
    doc.items[4].color = 11;
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), std::nullopt, false});
    raster.finish();
    QCOMPARE(raster.renderCount(), renders + 1);
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
}

void TestCanvasRaster::newStrokeIsDrawnIntoTheLowerPicture()
{
    CanvasRaster raster;
    CanvasDoc doc = sample();
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), std::nullopt, false});
    const int renders = raster.renderCount();
    for (int n = 0; n < 3; ++n) {
        CanvasItem stroke;
        stroke.id = QUuid::createUuid();
        stroke.kind = CanvasKind::draw;
        stroke.color = 7 + n;
        stroke.points = QList<CanvasPoint> {{10.0 + 40 * n, 200, {}}, {60.0 + 40 * n, 280, {}}, {90.0 + 40 * n, 220, {}}};
        stroke = CanvasEditing::fittedToPoints(stroke);
        doc.items.append(stroke);
        raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), stroke.id, false});
    }
    QCOMPARE(raster.renderCount(), renders);
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
}

void TestCanvasRaster::largeSceneIsDrawnOnTheWorker()
{
    CanvasRaster raster;
    CanvasDoc doc = sample();
    // More items than are drawn at once.
    for (int i = 0; i < 3000; ++i) {
        CanvasItem item = doc.items[i % 6];
        item.id = QUuid::createUuid();
        item.x = (i * 37) % 380;
        item.y = (i * 53) % 280;
        doc.items.append(item);
    }
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), std::nullopt, false});
    QVERIFY(raster.isRendering());
    raster.finish();
    QVERIFY(!raster.isRendering());
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));

    raster.setScene({doc, 1.5, 1, QRectF(0, 0, 600, 450), std::nullopt, false});
    QVERIFY(raster.isRendering());
    // Meanwhile the old pictures stand in, scaled.
    const QImage meanwhile = viaRaster(raster, {600, 450});
    QVERIFY(meanwhile.pixelColor(300, 200) != QColor(Qt::white));
    // A newer scene stops that drawing; only the newest pictures are taken up.
    raster.setScene({doc, 2, 1, QRectF(0, 0, 800, 600), std::nullopt, false});
    const int renders = raster.renderCount();
    raster.finish();
    QCOMPARE(raster.renderCount(), renders);
    compare(settled(raster, {800, 600}), direct(doc, 2, {800, 600}));

    // Another canvas: the old one's pictures do not stand in for it.
    CanvasDoc other = doc;
    other.id = QUuid::createUuid();
    other.items.removeFirst();
    raster.setScene({other, 2, 1, QRectF(0, 0, 800, 600), std::nullopt, false});
    QVERIFY(raster.isRendering());
    QCOMPARE(viaRaster(raster, {800, 600}).pixelColor(5, 5), QColor(Qt::white));
    raster.finish();
    compare(settled(raster, {800, 600}), direct(other, 2, {800, 600}));
}

void TestCanvasRaster::largeDrawingCoversTheViewOnly()
{
    CanvasRaster raster;
    const CanvasDoc doc = sample();
    // 400 × 300 at scale 12 is 17 million pixels: only the view and its surroundings.
    const QRectF view(2000, 1200, 300, 200);
    raster.setScene({doc, 12, 1, view, std::nullopt, false});
    raster.finish();
    compare(settled(raster, {300, 200}, view.topLeft()), direct(doc, 12, {300, 200}, {}, view.topLeft()));
    const int renders = raster.renderCount();
    // Within the surroundings: no new pictures; far away: new ones.
    raster.setScene({doc, 12, 1, view.translated(100, 50), std::nullopt, false});
    QCOMPARE(raster.renderCount(), renders);
    const QRectF far(200, 3000, 300, 200);
    raster.setScene({doc, 12, 1, far, std::nullopt, false});
    raster.finish();
    QCOMPARE(raster.renderCount(), renders + 1);
    compare(settled(raster, {300, 200}, far.topLeft()), direct(doc, 12, {300, 200}, {}, far.topLeft()));
}

void TestCanvasRaster::hiddenLiveItemIsNotDrawn()
{
    CanvasRaster raster;
    const CanvasDoc doc = sample();
    raster.setScene({doc, 1, 1, QRectF(0, 0, 400, 300), doc.items[3].id, true});
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}, doc.items[3].id));
}

void TestCanvasRaster::movedLongStrokeIsDrawnFromItsPicture()
{
    CanvasRaster raster;
    CanvasDoc doc = sample();
    QList<CanvasPoint> points;
    for (int i = 0; i < 2000; ++i)
        points.append({60 + 280 * (i / 2000.0), 150 + 60 * std::sin(i / 90.0), {}});
    const CanvasItem stroke = turnedStroke(points);
    doc.items.insert(3, stroke);
    const QRectF view(0, 0, 400, 300);
    raster.setScene({doc, 1, 1, view, stroke.id, false, true});
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
    QCOMPARE(raster.livePictureCount(), 1);

    // Whole-pixel moves during the drag reuse the picture.
    for (const QPointF by : {QPointF(7, -3), QPointF(-25, 40)}) {
        doc.items[3] = CanvasEditing::apply(CanvasEditing::Drag::move, stroke, by.x(), by.y(), false);
        raster.setScene({doc, 1, 1, view, stroke.id, false, true});
        compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
    }
    QCOMPARE(raster.livePictureCount(), 1);

    // Another shape is drawn afresh.
    doc.items[3] = CanvasEditing::apply(CanvasEditing::Drag::resize, stroke, 30, 10, false);
    raster.setScene({doc, 1, 1, view, stroke.id, false, true});
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
    QCOMPARE(raster.livePictureCount(), 2);

    // Once the drag is over, a move by a fraction of a pixel is drawn
    // exactly, and repaints after it copy that picture.
    doc.items[3] = CanvasEditing::apply(CanvasEditing::Drag::move, doc.items[3], 0.4, 0.3, false);
    raster.setScene({doc, 1, 1, view, stroke.id, false, false});
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
    QCOMPARE(raster.livePictureCount(), 3);
}

void TestCanvasRaster::costlyItemsAreNotSetApart()
{
    // A stroke whose points all lie far apart keeps every one of them when
    // thinned, and a very long text is laid out afresh each time: drawn on
    // every repaint they would hold up the panel, so they stay in the
    // pictures (drawn on the worker) even while selected or dragged.
    CanvasDoc doc = sample();
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    stroke.color = 7;
    QList<CanvasPoint> points;
    for (int i = 0; i < CanvasRaster::kLivePoints + 100; ++i)
        points.append({i % 2 ? 380.0 : 20.0, 20 + 260.0 * i / CanvasRaster::kLivePoints, {}});
    stroke.points = points;
    stroke = CanvasEditing::fittedToPoints(stroke);
    CanvasItem text = doc.items[0];
    text.id = QUuid::createUuid();
    text.kind = CanvasKind::text;
    text.text = QString(CanvasRaster::kLiveTextChars + 1, QLatin1Char('a'));
    doc.items.append(stroke);
    doc.items.append(text);
    const QRectF view(0, 0, 400, 300);
    // Laying the text out for the pictures is the worker's.
    CanvasDoc withText = sample();
    withText.items.append(text);
    CanvasRaster first;
    first.setScene({withText, 1, 1, view, std::nullopt, false});
    QVERIFY(first.isRendering());
    CanvasRaster raster;
    for (const QUuid& id : {stroke.id, text.id}) {
        raster.setScene({doc, 1, 1, view, id, false, true});
        raster.finish();
        QCOMPARE(raster.liveItem(), std::nullopt);
    }
    // While it is edited in place the text is set apart (and not drawn);
    // when the editing ends it goes back into the pictures.
    raster.setScene({doc, 1, 1, view, text.id, true});
    QCOMPARE(raster.liveItem(), text.id);
    raster.setScene({doc, 1, 1, view, std::nullopt, false});
    raster.finish();
    QCOMPARE(raster.liveItem(), std::nullopt);
    compare(settled(raster, {400, 300}), direct(doc, 1, {400, 300}));
    // An everyday item still is.
    raster.setScene({doc, 1, 1, view, doc.items[1].id, false, true});
    QCOMPARE(raster.liveItem(), doc.items[1].id);
}

void TestCanvasRaster::textsGoToTheWorkerByTheirCost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atOnce");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("9,000 letters") << QString(9000, QLatin1Char('a')) << true;
    QTest::newRow("a few emoji among letters") << QString(200, QLatin1Char('a')) + face.repeated(5) << true;
    // Under the length that sends a text to the worker, but each emoji is
    // shaped from its PNG.
    QTest::newRow("4,999 emoji") << face.repeated(4999) << false;
    QTest::newRow("2,000 flags") << flag.repeated(2000) << false;
    QTest::newRow("hearts shown in colour") << QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F").repeated(3000) << false;
}

void TestCanvasRaster::textsGoToTheWorkerByTheirCost()
{
    QFETCH(QString, text);
    QFETCH(bool, atOnce);
    CanvasDoc doc = sample();
    CanvasItem item = doc.items[0];
    item.id = QUuid::createUuid();
    item.kind = CanvasKind::text;
    item.text = text;
    doc.items.append(item);
    const QRectF view(0, 0, 400, 300);
    CanvasRaster raster;
    raster.setScene({doc, 1, 1, view, std::nullopt, false});
    QCOMPARE(!raster.isRendering(), atOnce);
    // Selected, it is set apart (drawn on every repaint) only when cheap.
    raster.setScene({doc, 1, 1, view, item.id, false});
    raster.finish();
    QCOMPARE(raster.liveItem() == item.id, atOnce);
}

void TestCanvasRaster::shiftedStrokeIsDrawnWhereItsMoveLeadsIt_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("apart");
    QTest::newRow("short: drawn on every repaint") << 200 << true;
    QTest::newRow("long: moved as its picture") << 2000 << true;
    QTest::newRow("costly: drawn into the pictures") << CanvasRaster::kLivePoints + 100 << false;
}

// A stroke being moved keeps its points where they are stored, its frame
// moved, and is drawn off by the move: it must look like the stroke moved.
void TestCanvasRaster::shiftedStrokeIsDrawnWhereItsMoveLeadsIt()
{
    QFETCH(int, points);
    QFETCH(bool, apart);
    CanvasDoc doc = sample();
    QList<CanvasPoint> list;
    for (int i = 0; i < points; ++i) {
        // The costly one zigzags a pixel apart, so thinning keeps its points.
        const double x = points > 2000 ? (i % 2 ? 300.0 : 80.0) : 60 + 280.0 * i / points;
        // Kept as drawn points are, so a move by whole points is exact.
        list.append(CanvasEditing::strokePoint({x, 60 + 160.0 * i / points + 30 * std::sin(i / 90.0)}));
    }
    const CanvasItem stroke = turnedStroke(list);
    doc.items.insert(3, stroke);
    const QRectF view(0, 0, 400, 300);
    CanvasRaster raster;
    raster.setScene({doc, 1, 1, view, stroke.id, false, true});
    for (const QPointF by : {QPointF(7, -3), QPointF(-25, 40)}) {
        CanvasDoc moved = doc;
        moved.items[3] = CanvasEditing::apply(CanvasEditing::Drag::move, stroke, by.x(), by.y(), false);
        doc.items[3] = CanvasEditing::movedFrame(stroke, by);
        CanvasRaster::Scene scene {doc, 1, 1, view, stroke.id, false, true};
        scene.liveShift = by;
        raster.setScene(scene);
        raster.finish();
        QCOMPARE(raster.liveItem().has_value(), apart);
        compare(settled(raster, {400, 300}), direct(moved, 1, {400, 300}));
    }
}

QTEST_MAIN(TestCanvasRaster)
#include "tst_canvasraster.moc"
