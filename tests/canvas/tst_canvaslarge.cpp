#include "canvas/CanvasDrawing.h"
#include "canvas/CanvasExport.h"
#include "canvas/CanvasStrokes.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTextLayout.h"

#include "support/InkCompare.h"

#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <vector>

// Items far beyond everyday ones: what drawing them costs is bounded by the
// pixels they cover, for the screen and for an export, and every size a
// canvas may have can be exported. The times are measured in
// bench_canvaslarge; these tests look at the bounding itself.
class TestCanvasLarge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void longItemsDrawBounded_data();
    void longItemsDrawBounded();
    void reducedStrokeKeepsItsPixels_data();
    void reducedStrokeKeepsItsPixels();
    void textIsLaidOutAsFarAsItCanBeSeen();
    void largestCanvasExports();
    void exportOutcomes();
};

namespace {

// The sanitizer build checks memory, not scale: it draws a thirtieth of the
// points and exports a quarter of the picture (in bands still), in the same
// ways.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kManyPoints = 100'000;
constexpr double kLargestSide = 8192;
#else
constexpr int kManyPoints = 3'000'000;
constexpr double kLargestSide = kMaxCanvasSide;
#endif

CanvasItem item(const QString& kind, double x, double y, double w, double h)
{
    CanvasItem it;
    it.id = QUuid::createUuid();
    it.kind = kind;
    it.x = x;
    it.y = y;
    it.w = w;
    it.h = h;
    it.color = 7;
    return it;
}

QString repeated(const QString& piece, qsizetype size)
{
    QString text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

QList<CanvasPoint> randomPoints(int count, double side, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<CanvasPoint> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append({random.bounded(side), random.bounded(side), {}});
    return points;
}

int paintedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(row[x]) > 0;
    }
    return n;
}

} // namespace

void TestCanvasLarge::longItemsDrawBounded_data()
{
    QTest::addColumn<CanvasItem>("longItem");
    CanvasItem text = item(CanvasKind::text, 100, 400, 600, 80);
    text.text = repeated("word ", 1'000'000);
    QTest::newRow("a 1 MB text") << text;
    CanvasItem sticker = item(CanvasKind::sticker, 100, 100, 800, 800);
    sticker.text = repeated(QString::fromUtf8("😀"), 1'000'000);
    QTest::newRow("a 1 MB sticker") << sticker;
    CanvasItem stroke = item(CanvasKind::draw, 0, 0, 1080, 1080);
    stroke.points = randomPoints(kManyPoints, 1080, 7);
    QTest::newRow("3,000,000 random points") << stroke;
    stroke.dashed = true;
    stroke.points = randomPoints(kManyPoints / 30, 1080, 8);
    QTest::newRow("100,000 random points, dashed") << stroke;
}

void TestCanvasLarge::longItemsDrawBounded()
{
    // On screen in the panel (400 points across) and exported in bands:
    // each ends, and paints.
    QFETCH(CanvasItem, longItem);
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Long"));
    doc.items = {longItem};
    QImage screen(400, 400, QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::transparent);
    QPainter painter(&screen);
    QVERIFY(CanvasDrawing::render(painter, doc, 400 / 1080.0, std::nullopt, std::nullopt, Qt::blue));
    painter.end();
    QVERIFY(paintedPixels(screen) > 1000);
    const QImage band = CanvasExport::renderBand(doc, {}, 500, 100);
    QCOMPARE(band.size(), QSize(1080, 100));
    if (longItem.kind != CanvasKind::text)
        QVERIFY(paintedPixels(band) > 1000);
}

void TestCanvasLarge::reducedStrokeKeepsItsPixels_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("width");
    QTest::addColumn<qsizetype>("atMostPoints");
    // Whether to compare with the whole stroke's pixels: a hairline's
    // pixels, drawn without smoothing, hang on where each piece ends.
    QTest::addColumn<bool>("compare");
    QList<QPointF> random;
    for (const CanvasPoint& p : randomPoints(kManyPoints, 200, 3))
        random.append(p.toPointF());
    // Every kept part paints a cell no earlier one did: at most two points a
    // cell, whatever the count.
    QTest::newRow("3,000,000 random points") << random << 6.0 << qsizetype(2 * 200 * 200) << true;
    QList<QPointF> back;
    for (int i = 0; i < kManyPoints / 3; ++i)
        back.append(i % 2 ? QPointF(20, 30) : QPointF(180, 170));
    QTest::newRow("one line over and over") << back << 6.0 << qsizetype(4) << true;
    QList<QPointF> jitter;
    QRandomGenerator random2(5);
    for (int i = 0; i < kManyPoints / 3; ++i)
        jitter.append(i % 2 ? QPointF(20 + random2.bounded(4.0), 30) : QPointF(180, 170 + random2.bounded(4.0)));
    QTest::newRow("a line and its jitter") << jitter << 6.0 << qsizetype(2 * 200 * 200) << true;
    QList<QPointF> hairline;
    for (int i = 0; i < kManyPoints / 3; ++i)
        hairline.append({random2.bounded(200.0), random2.bounded(200.0)});
    QTest::newRow("random points, hairline") << hairline << 0.5 << qsizetype(2 * 200 * 200) << false;
}

void TestCanvasLarge::reducedStrokeKeepsItsPixels()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, width);
    QFETCH(qsizetype, atMostPoints);
    QFETCH(bool, compare);
    const QRectF visible(0, 0, 200, 200);
    const std::optional<CanvasStrokes::Reduced> reduced =
        CanvasStrokes::reduce(points, QTransform(), visible, {width, false});
    QVERIFY(reduced);
    QVERIFY2(reduced->pointCount() <= atMostPoints, qPrintable(QString::number(reduced->pointCount())));
    QVERIFY(reduced->coveredCells <= reduced->gridCells);
    if (!compare)
        return;
    // What the first thousand points paint, whole and reduced, differs at
    // most at the edges: pixels whose centres the left-out parts reach by
    // less than a pixel (drawn without smoothing, so that drawing a part
    // twice darkens nothing).
    const QList<QPointF> some = points.mid(0, 1000);
    const std::optional<CanvasStrokes::Reduced> part =
        CanvasStrokes::reduce(some, QTransform(), visible, {width, false});
    QImage whole(200, 200, QImage::Format_ARGB32_Premultiplied), kept = whole;
    whole.fill(Qt::white);
    kept.fill(Qt::white);
    const QPen pen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    {
        QPainter p(&whole);
        p.setPen(pen);
        for (qsizetype i = 0; i + 1 < some.size(); ++i)
            p.drawLine(some[i], some[i + 1]);
        QPainter q(&kept);
        q.setPen(pen);
        for (const QPolygonF& run : part->runs)
            q.drawPolyline(run);
    }
    // Every pixel one of them paints lies within a pixel of one the other
    // paints, and most are the same.
    const InkCompare ink(whole, kept);
    QVERIFY(ink.painted > 50);
    QCOMPARE(ink.astray, 0);
    QVERIFY2(ink.differing <= ink.painted / 10,
             qPrintable(QStringLiteral("%1 of %2").arg(ink.differing).arg(ink.painted)));
}

void TestCanvasLarge::textIsLaidOutAsFarAsItCanBeSeen()
{
    QImage device(10, 10, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(40);
    // A megabyte of words: laid out only until the lines are taller than asked.
    const QString words = repeated("word ", 1'000'000);
    CanvasTextLayout::Laid laid;
    auto layout = CanvasTextLayout::layOut(words, font, &device, 300, 2000, laid);
    QVERIFY(laid.cut);
    QVERIFY(laid.height > 2000);
    QVERIFY(laid.height < 2000 + 100);
    QVERIFY(laid.chars < 10'000);
    QCOMPARE(layout->text().size(), qMin(words.size(), layout->text().size()));
    QVERIFY(layout->text().size() < 50'000);
    // What fits is laid out whole, in the lines the whole text has.
    const QString some = words.left(3000);
    auto part = CanvasTextLayout::layOut(some, font, &device, 300, 1e9, laid);
    QVERIFY(!laid.cut);
    QCOMPARE(laid.chars, some.size());
    auto cut = CanvasTextLayout::layOut(words, font, &device, 300, laid.height - 1, laid);
    QCOMPARE(cut->lineCount(), part->lineCount());
    for (int i = 0; i < part->lineCount(); ++i) {
        QCOMPARE(cut->lineAt(i).textStart(), part->lineAt(i).textStart());
        QCOMPARE(cut->lineAt(i).textLength(), part->lineAt(i).textLength());
    }
    // A word longer than the text allows is laid out only as far as needed.
    const QString word = QString(1'000'000, u'w');
    layout = CanvasTextLayout::layOut(word, font, &device, 300, 500, laid);
    QVERIFY(laid.cut);
    QVERIFY(laid.chars < 10'000);
}

void TestCanvasLarge::largestCanvasExports()
{
    // 16,384 × 16,384 (a gigabyte of pixels) written band by band.
    const int side = int(kLargestSide);
    QTemporaryDir folder;
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Largest"));
    doc.width = side;
    doc.height = side;
    doc.background.reset();
    doc.items = {item(CanvasKind::rect, side - 384, side - 384, 384, 384)};
    const QString path = folder.filePath(QStringLiteral("largest.png"));
    QList<double> progress;
    QCOMPARE(CanvasExport::exportToFile(doc, {}, CanvasExport::png, path, [&](double done) { progress.append(done); }),
             CanvasExport::Outcome::written);
    QVERIFY(progress.size() > 1);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QCOMPARE(progress.last(), 1.0);
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(side, side));
    // Read back row by row (a whole picture would take a gigabyte): the
    // rectangle in the last rows' corner, transparent beside it.
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "rb");
    QVERIFY(file);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    QVERIFY(png && info);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        QFAIL("the PNG could not be read");
    }
    png_init_io(png, file);
    png_read_info(png, info);
    QCOMPARE(png_get_color_type(png, info), png_byte(PNG_COLOR_TYPE_RGB_ALPHA));
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    const QColor blue = paletteColor(7);
    int blueRows = 0;
    for (int y = 0; y < side; ++y) {
        png_read_row(png, row.data(), nullptr);
        const auto at = [&](int x) { return QColor(row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]); };
        if (y == 100 || y == side - 1)
            QCOMPARE(at(100).alpha(), 0);
        if (y >= side - 384 && at(side - 184) == blue && at(side - 394).alpha() == 0)
            ++blueRows;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    QCOMPARE(blueRows, 384);
}

void TestCanvasLarge::exportOutcomes()
{
    QTemporaryDir folder;
    CanvasDoc doc = makeCanvasDoc(QStringLiteral("Small"));
    QCOMPARE(CanvasExport::exportToFile(doc, {}, CanvasExport::jpeg, folder.filePath(QStringLiteral("missing/a.jpeg"))),
             CanvasExport::Outcome::notSaved);
    QCOMPARE(CanvasExport::exportToFile(doc, {}, CanvasExport::png, folder.filePath(QStringLiteral("a.png")), {},
                                        [] { return true; }),
             CanvasExport::Outcome::stopped);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("a.png"))));
    doc.width = 0;
    QCOMPARE(CanvasExport::exportToFile(doc, {}, CanvasExport::png, folder.filePath(QStringLiteral("a.png"))),
             CanvasExport::Outcome::notMade);
    // A JPEG of a transparent canvas is white.
    doc.width = 300;
    doc.background.reset();
    const QString jpeg = folder.filePath(QStringLiteral("b.jpeg"));
    QCOMPARE(CanvasExport::exportToFile(doc, {}, CanvasExport::jpeg, jpeg), CanvasExport::Outcome::written);
    const QImage image(jpeg);
    QCOMPARE(image.size(), QSize(300, 1080));
    QVERIFY(image.pixelColor(150, 500).lightness() > 250);
}

QTEST_MAIN(TestCanvasLarge)
#include "tst_canvaslarge.moc"
