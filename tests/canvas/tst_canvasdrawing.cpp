#include "canvas/CanvasDrawing.h"
#include "canvas/CanvasExport.h"
#include "canvas/CanvasStyle.h"
#include "platform/ColourEmoji.h"
#include "support/PixelCompare.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

Q_DECLARE_METATYPE(CanvasItem)

// The renderer checked pixel by pixel at known coordinates: shapes, stroke
// widths, caps and dashes, arrow heads, text placement, stickers, pictures,
// turns and selection marks; and the export's size, alpha and JPEG backdrop.
class TestCanvasDrawing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void palette();
    void shapes();
    void strokeWidthsAndCaps_data();
    void strokeWidthsAndCaps();
    void dashesRunOnAcrossChunks();
    void arrowHeads();
    void dots();
    void thinnedStrokesStayWithinTheTolerance_data();
    void thinnedStrokesStayWithinTheTolerance();
    void thinnedStrokeDrawsLikeTheWholeOne();
    void textPlacement_data();
    void textPlacement();
    void textSizeFollowsTheDevice();
    void longWordsWrap();
    void colourEmojiDrawAsQtDrawsThem_data();
    void colourEmojiDrawAsQtDrawsThem();
    void stickerDrawsInColour();
    void emojiInTextsAreInColour_data();
    void emojiInTextsAreInColour();
    void lineBreaksStartNewLines_data();
    void lineBreaksStartNewLines();
    void pictures();
    void turnedItems();
    void selectionMarks_data();
    void selectionMarks();
    void hostileNumbersPaint();
    void farAwayPointsAreDrawnWhereTheyAre_data();
    void farAwayPointsAreDrawnWhereTheyAre();
    void exportSizeAndAlpha();
    void exportRefusesSizesThatAreNotSane_data();
    void exportRefusesSizesThatAreNotSane();
};

namespace {

const QUuid kA = QUuid::fromString(QLatin1String("00000000-0000-0000-0000-00000000000A"));
const QColor kAccent(0x00, 0x7a, 0xff);

CanvasItem item(const char* kind, double x, double y, double w, double h, qint64 color = 7)
{
    CanvasItem it;
    it.id = QUuid::createUuid();
    it.kind = QString::fromLatin1(kind);
    it.x = x;
    it.y = y;
    it.w = w;
    it.h = h;
    it.color = color;
    return it;
}

CanvasDoc canvas(double width, double height, QList<CanvasItem> items, std::optional<qint64> background = {})
{
    CanvasDoc doc;
    doc.id = QUuid::createUuid();
    doc.width = width;
    doc.height = height;
    doc.background = background;
    doc.items = std::move(items);
    return doc;
}

QImage paint(const CanvasDoc& doc, double scale = 1, std::optional<QUuid> selected = {},
             std::optional<QUuid> hidden = {}, const CanvasDrawing::Pictures& pictures = {})
{
    QImage image(int(std::ceil(doc.width * scale)), int(std::ceil(doc.height * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    CanvasDrawing::render(painter, doc, scale, selected, hidden, kAccent, pictures);
    return image;
}

bool painted(const QImage& image, double x, double y)
{
    return image.valid(int(x), int(y)) && qAlpha(image.pixel(int(x), int(y))) > 128;
}

bool isColour(const QImage& image, double x, double y, const QColor& colour, int tolerance = 8)
{
    if (!image.valid(int(x), int(y)))
        return false;
    const QColor c = image.pixelColor(int(x), int(y));
    return c.alpha() > 245 && std::abs(c.red() - colour.red()) <= tolerance
           && std::abs(c.green() - colour.green()) <= tolerance && std::abs(c.blue() - colour.blue()) <= tolerance;
}

// The bounding box of every pixel more than half opaque.
QRect paintedBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 128)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

bool fullyTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

void TestCanvasDrawing::initTestCase()
{
    // The faces the canvas offers come from Debian packages (scripts/setup.sh).
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Quicksand", "Caladea", "JetBrains Mono", "Comic Neue", "Noto Color Emoji"})
        QVERIFY2(families.contains(QLatin1String(family)), family);
}

void TestCanvasDrawing::palette()
{
    QCOMPARE(canvasPalette().size(), 20);
    QCOMPARE(canvasPalette().first().name, QStringLiteral("Black"));
    QCOMPARE(canvasPalette().last().name, QStringLiteral("Navy"));
    QCOMPARE(paletteColor(7), QColor(0x00, 0x7a, 0xff));
    QCOMPARE(paletteColor(-3), QColor(0x1d, 0x1d, 0x1f));
    QCOMPARE(paletteColor(42), QColor(0x1c, 0x2e, 0x5c));
    QCOMPARE(paletteColor(std::numeric_limits<qint64>::min()), paletteColor(0));
    // An item in colour 42 is painted Navy.
    const QImage image = paint(canvas(100, 100, {item("rect", 10, 10, 50, 50, 42)}));
    QVERIFY(isColour(image, 30, 30, paletteColor(19)));
}

void TestCanvasDrawing::shapes()
{
    CanvasItem rounded = item("rect", 10, 10, 100, 100);
    rounded.rounded = true;
    CanvasItem outlined = item("rect", 150, 10, 100, 100);
    outlined.outline = 3; // Red
    const QImage image = paint(canvas(1080, 1080,
                                      {item("rect", 10, 150, 100, 100), rounded, outlined, item("ellipse", 300, 10, 100, 100),
                                       item("triangle", 450, 10, 100, 100)}));
    QVERIFY(isColour(image, 11, 151, paletteColor(7))); // sharp corner
    QVERIFY(!painted(image, 12, 12)); // rounded corner
    QVERIFY(isColour(image, 60, 60, paletteColor(7)));
    // The outline is centred on the edge, 1080 ÷ 260 ≈ 4.15 wide.
    QVERIFY(isColour(image, 150, 60, paletteColor(3)));
    QVERIFY(isColour(image, 148.5, 60, paletteColor(3)));
    QVERIFY(!painted(image, 146.5, 60));
    QVERIFY(isColour(image, 154, 60, paletteColor(7)));
    // Ellipse: centre filled, corners of its frame empty.
    QVERIFY(isColour(image, 350, 60, paletteColor(7)));
    QVERIFY(!painted(image, 305, 15));
    // Triangle: apex at the top middle, base along the bottom.
    QVERIFY(isColour(image, 500, 15, paletteColor(7)));
    QVERIFY(!painted(image, 460, 15));
    QVERIFY(isColour(image, 452, 108, paletteColor(7)));
    // Nothing outside the items; an unknown kind paints nothing.
    QVERIFY(!painted(image, 700, 700));
    QVERIFY(fullyTransparent(paint(canvas(200, 200, {item("hexagon", 0, 0, 200, 200)}))));
}

void TestCanvasDrawing::strokeWidthsAndCaps_data()
{
    QTest::addColumn<QString>("thickness");
    QTest::addColumn<bool>("dashed");
    QTest::addColumn<double>("halfWidth"); // on a 1080 canvas: 8.31 × factor ÷ 2

    QTest::newRow("medium") << QString() << false << 1080 / 130.0 / 2;
    QTest::newRow("thin") << QStringLiteral("thin") << false << 1080 / 130.0 / 4;
    QTest::newRow("thick") << QStringLiteral("thick") << false << 1080 / 130.0;
    QTest::newRow("unknown is medium") << QStringLiteral("huge") << false << 1080 / 130.0 / 2;
    QTest::newRow("dashed medium") << QString() << true << 1080 / 130.0 / 2;
}

void TestCanvasDrawing::strokeWidthsAndCaps()
{
    QFETCH(QString, thickness);
    QFETCH(bool, dashed);
    QFETCH(double, halfWidth);
    CanvasItem line = item("line", 100, 500, 800, 0, 0);
    if (!thickness.isEmpty())
        line.thickness = thickness;
    line.dashed = dashed;
    const QImage image = paint(canvas(1080, 1080, {line}));
    const double x = 110; // inside the first dash
    QVERIFY(isColour(image, x, 500 + halfWidth - 1, paletteColor(0), 40));
    QVERIFY(isColour(image, x, 500 - halfWidth + 0.5, paletteColor(0), 40));
    QVERIFY(!painted(image, x, 500 + halfWidth + 1));
    QVERIFY(!painted(image, x, 500 - halfWidth - 1.5));
    // Round caps stick out by half the width; dashed strokes end flat.
    QCOMPARE(painted(image, 100 - halfWidth + 1, 500), !dashed);
}

void TestCanvasDrawing::dashesRunOnAcrossChunks()
{
    // A dashed stroke far longer than one chunk: every dash stays where one
    // unbroken pattern would put it.
    CanvasItem stroke = item("draw", 10, 100, 1060, 0, 0);
    stroke.dashed = true;
    QList<CanvasPoint> points;
    for (int i = 0; i <= 2120; ++i)
        points.append({10 + i * 0.5, 100, {}});
    stroke.points = points;
    const QImage image = paint(canvas(1080, 200, {stroke}));
    const double u = 1080 / 130.0;
    const double on = 2.5 * u;
    const double period = 4.5 * u;
    int checked = 0;
    for (double d = 0; d < 1050; d += 1.3) {
        const double phase = std::fmod(d, period);
        if (phase > 1.5 && phase < on - 1.5)
            QVERIFY2(painted(image, 10 + d, 100), qPrintable(QString::number(d)));
        else if (phase > on + 1.5 && phase < period - 1.5)
            QVERIFY2(!painted(image, 10 + d, 100), qPrintable(QString::number(d)));
        else
            continue;
        ++checked;
    }
    QVERIFY(checked > 500);
}

void TestCanvasDrawing::arrowHeads()
{
    const double u0 = 1080 / 130.0;
    for (const char* thickness : {"thin", "medium", "thick"}) {
        CanvasItem arrow = item("arrow", 100, 500, 400, 0, 3);
        arrow.thickness = QString::fromLatin1(thickness);
        arrow.dashed = true;
        const QImage image = paint(canvas(1080, 1080, {arrow}));
        const double u = thicknessFactor(arrow) * u0;
        const double length = 4.5 * std::max(u, u0);
        // Both strokes of the head, solid although the shaft is dashed.
        for (const double a : {-0.45, 0.45}) {
            for (double t = 0.2; t < 0.95; t += 0.1) {
                const QPointF p = QPointF(500, 500) - t * length * QPointF(std::cos(a), std::sin(a));
                QVERIFY2(isColour(image, p.x(), p.y(), paletteColor(3), 60), thickness);
            }
            // Round ends: the cap reaches past the end of each stroke.
            const QPointF tip = QPointF(500, 500) - (length + u / 2 - 1) * QPointF(std::cos(a), std::sin(a));
            QVERIFY2(painted(image, tip.x(), tip.y()), thickness);
            const QPointF beyond = QPointF(500, 500) - (length + u / 2 + 2) * QPointF(std::cos(a), std::sin(a));
            QVERIFY2(!painted(image, beyond.x(), beyond.y()), thickness);
        }
        // The dashed shaft: a gap where the pattern is off, flat at the start.
        QVERIFY(!painted(image, 100 + 2.5 * u + u, 500));
        QVERIFY(!painted(image, 98, 500));
    }
}

namespace {

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0;
    const QPointF q = a + t * ab - p;
    return std::hypot(q.x(), q.y());
}

double distanceToPolyline(QPointF p, const QList<QPointF>& line)
{
    double best = std::hypot(p.x() - line.first().x(), p.y() - line.first().y());
    for (qsizetype i = 1; i < line.size(); ++i)
        best = std::min(best, distanceToSegment(p, line[i - 1], line[i]));
    return best;
}

} // namespace

void TestCanvasDrawing::thinnedStrokesStayWithinTheTolerance_data()
{
    QTest::addColumn<QList<CanvasPoint>>("points");
    QTest::addColumn<double>("devicePerPoint");
    QTest::addColumn<int>("mostKept");
    const auto make = [](int n, auto at) {
        QList<CanvasPoint> points;
        for (int i = 0; i < n; ++i) {
            const QPointF p = at(i);
            points.append({p.x(), p.y(), {}});
        }
        return points;
    };
    QTest::newRow("zig-zag inside a quarter pixel")
        << make(2000, [](int i) { return QPointF(50 + 0.1 * (i % 2), 50 + 0.1 * (i % 3)); }) << 1.0 << 2;
    QTest::newRow("dense line across the canvas")
        << make(2000, [](int i) { return QPointF(i * 0.05, 10 + i * 0.01); }) << 1.0 << 420;
    QTest::newRow("dense circle at a small scale")
        << make(2000, [](int i) { return QPointF(300 + 200 * std::cos(i / 300.0), 300 + 200 * std::sin(i / 300.0)); })
        << 0.37 << 2000;
    QTest::newRow("wide zig-zag keeps every point")
        << make(500, [](int i) { return QPointF(i % 2 ? 1000 : 0, i); }) << 0.5 << 500;
    QTest::newRow("jitter at a high zoom")
        << make(2000, [](int i) { return QPointF(i * 0.1 + 0.05 * std::sin(i * 1.7), 0.04 * (i % 5)); }) << 16.0
        << 2000;
    QTest::newRow("one point") << make(1, [](int) { return QPointF(3, 4); }) << 1.0 << 1;
    QTest::newRow("scale that is not a number keeps every point")
        << make(4, [](int i) { return QPointF(i / 2, 0); }) << std::nan("") << 4;
}

void TestCanvasDrawing::thinnedStrokesStayWithinTheTolerance()
{
    QFETCH(QList<CanvasPoint>, points);
    QFETCH(double, devicePerPoint);
    QFETCH(int, mostKept);
    const std::optional<QList<QPointF>> thinned = CanvasDrawing::thinnedStroke(points, devicePerPoint);
    QVERIFY(thinned);
    QVERIFY2(thinned->size() <= mostKept, qPrintable(QString::number(thinned->size())));
    // Counting the kept points agrees, and stops one past the limit.
    QCOMPARE(CanvasDrawing::thinnedSize(points, devicePerPoint, thinned->size()), thinned->size());
    QCOMPARE(CanvasDrawing::thinnedSize(points, devicePerPoint, thinned->size() - 1), thinned->size());
    if (thinned->size() > 2)
        QCOMPARE(CanvasDrawing::thinnedSize(points, devicePerPoint, 1), 2);
    // Ends kept, and nothing but points of the stroke, in order.
    QCOMPARE(thinned->first(), points.first().toPointF());
    QCOMPARE(thinned->last(), points.last().toPointF());
    qsizetype from = 0;
    for (const QPointF& p : *thinned) {
        while (from < points.size() && points[from].toPointF() != p)
            ++from;
        QVERIFY(from < points.size());
    }
    // Within half a device pixel of the stroke, both ways.
    const double tolerance = std::isfinite(devicePerPoint) ? 0.5 / devicePerPoint : 0;
    QList<QPointF> whole;
    for (const CanvasPoint& p : points)
        whole.append(p.toPointF());
    for (const QPointF& p : whole)
        QVERIFY(distanceToPolyline(p, *thinned) <= tolerance + 1e-9);
    for (qsizetype i = 1; i < thinned->size(); ++i) {
        const QPointF mid = ((*thinned)[i - 1] + (*thinned)[i]) / 2;
        QVERIFY(distanceToPolyline(mid, whole) <= tolerance + 1e-9);
    }
}

void TestCanvasDrawing::thinnedStrokeDrawsLikeTheWholeOne()
{
    // 200,000 points wandering within a pixel of a line still draw that line.
    CanvasDoc doc = makeCanvasDoc("Thin");
    doc.width = 200;
    doc.height = 200;
    CanvasItem stroke;
    stroke.id = QUuid::createUuid();
    stroke.kind = CanvasKind::draw;
    stroke.color = 0;
    QList<CanvasPoint> points;
    for (int i = 0; i < 200'000; ++i)
        points.append({20 + 160.0 * i / 200'000, 100.5 + 0.2 * std::sin(i), {}});
    stroke.points = points;
    doc.items = {stroke};
    QImage thinned(200, 200, QImage::Format_ARGB32_Premultiplied);
    thinned.fill(Qt::white);
    QPainter painter(&thinned);
    CanvasDrawing::render(painter, doc, 1, std::nullopt, std::nullopt, Qt::blue);
    painter.end();
    QCOMPARE(thinned.pixelColor(100, 100), paletteColor(0));
    QCOMPARE(thinned.pixelColor(100, 90), QColor(Qt::white));
    QCOMPARE(thinned.pixelColor(10, 100), QColor(Qt::white));
    // A stop asked for at once leaves the picture untouched.
    QImage stopped(200, 200, QImage::Format_ARGB32_Premultiplied);
    stopped.fill(Qt::white);
    QPainter again(&stopped);
    QVERIFY(!CanvasDrawing::render(again, doc, 1, std::nullopt, std::nullopt, Qt::blue, {}, [] { return true; }));
    again.end();
    QCOMPARE(stopped.pixelColor(100, 100), QColor(Qt::white));
}

void TestCanvasDrawing::dots()
{
    const double half = 1080 / 130.0 / 2;
    CanvasItem single = item("draw", 100, 100, 1, 1, 0);
    single.points = QList<CanvasPoint> {{100, 100, {}}};
    // A click in draw mode stores the same point twice.
    CanvasItem click = item("draw", 300, 100, 1, 1, 0);
    click.points = QList<CanvasPoint> {{300, 100, {}}, {300, 100, {}}};
    CanvasItem dashed = single;
    dashed.points = QList<CanvasPoint> {{500, 100, {}}};
    dashed.dashed = true;
    const QImage image = paint(canvas(1080, 200, {single, click, dashed}));
    for (const double x : {100.0, 300.0}) {
        QVERIFY(painted(image, x, 100));
        QVERIFY(painted(image, x, 100 + half - 1.5));
        QVERIFY(painted(image, x - half + 1.5, 100));
        QVERIFY(!painted(image, x, 100 + half + 1.5));
    }
    // Dashed: flat ends leave a sliver 0.1 long, never a round dot.
    QVERIFY(!painted(image, 500, 100 + half - 1.5));
    QVERIFY(fullyTransparent(paint(canvas(100, 100, {item("draw", 10, 10, 50, 50)}))));
}

void TestCanvasDrawing::textPlacement_data()
{
    QTest::addColumn<QString>("align");
    QTest::addColumn<int>("expectedLeft"); // -1: centred on the frame
    QTest::newRow("absent is left") << QString() << 100;
    QTest::newRow("left") << QStringLiteral("left") << 100;
    QTest::newRow("center") << QStringLiteral("center") << -1;
    QTest::newRow("right") << QStringLiteral("right") << -2;
}

void TestCanvasDrawing::textPlacement()
{
    QFETCH(QString, align);
    QFETCH(int, expectedLeft);
    CanvasItem text = item("text", 100, 100, 800, 100, 0);
    text.text = QStringLiteral("Hello");
    if (!align.isEmpty())
        text.align = align;
    const QRect bounds = paintedBounds(paint(canvas(1000, 300, {text})));
    QVERIFY(!bounds.isEmpty());
    // Side bearings leave a few points between the frame and the ink.
    if (expectedLeft == 100)
        QVERIFY2(bounds.left() >= 100 && bounds.left() <= 110, qPrintable(QString::number(bounds.left())));
    else if (expectedLeft == -1)
        QVERIFY2(std::abs(bounds.center().x() - 500) <= 6, qPrintable(QString::number(bounds.center().x())));
    else
        QVERIFY2(bounds.right() <= 900 && bounds.right() >= 888, qPrintable(QString::number(bounds.right())));
    // Centred vertically on the frame, at about 0.78 of its height.
    QVERIFY2(std::abs(bounds.center().y() - 150) <= 12, qPrintable(QString::number(bounds.center().y())));
    QVERIFY2(bounds.height() > 40 && bounds.height() < 100, qPrintable(QString::number(bounds.height())));
}

void TestCanvasDrawing::textSizeFollowsTheDevice()
{
    // Qt sizes fonts in points: the canvas converts per device, so text comes
    // out the same on a 96 and a 192 dpi picture.
    CanvasItem text = item("text", 10, 10, 500, 100, 0);
    text.text = QStringLiteral("Hello");
    const CanvasDoc doc = canvas(600, 150, {text});
    QImage ordinary(600, 150, QImage::Format_ARGB32_Premultiplied);
    QImage dense = ordinary;
    dense.setDotsPerMeterX(7559);
    dense.setDotsPerMeterY(7559);
    QCOMPARE(dense.logicalDpiY(), 192);
    QList<QRect> bounds;
    for (QImage* image : {&ordinary, &dense}) {
        image->fill(Qt::transparent);
        QPainter painter(image);
        CanvasDrawing::render(painter, doc, 1, {}, {}, kAccent);
        painter.end();
        bounds << paintedBounds(*image);
    }
    QCOMPARE(bounds[0], bounds[1]);
    // A size of 0 paints nothing and does not fail.
    text.h = 0;
    QVERIFY(fullyTransparent(paint(canvas(600, 150, {text}))));
}

void TestCanvasDrawing::colourEmojiDrawAsQtDrawsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("scale");
    const QString flags = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    const QString couple = QStringLiteral("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468");
    const QString work = QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F680\U0001F468\U0001F3FF\u200D\U0001F373");
    const QString banners = QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308\U0001F3F4\U000E0067\U000E0062"
                                           "\U000E0065\U000E006E\U000E0067\U000E007F");
    // Keycaps, and a chain holding a heart among right-to-left words, are
    // taken whole from the colour emoji face, where Qt would piece them
    // together from the letters' faces: emojiInTextsAreInColour has them.
    for (const double scale : {1.0, 2.0, 2.5}) {
        QTest::addRow("flags that wrap, at %g", scale) << flags.repeated(12) << scale;
        QTest::addRow("ZWJ chains that wrap, at %g", scale)
            << QString(family + couple + work + banners).repeated(2) << scale;
        QTest::addRow("ZWJ chains right to left, at %g", scale)
            << QStringLiteral("\u05E9\u05DC\u05D5\u05DD ") + family + work + QStringLiteral(" \u05E2\u05D5 ")
            << scale;
        QTest::addRow("flags among words, at %g", scale)
            << QStringLiteral("Party time ") + flags + QStringLiteral(" and ") + family + QStringLiteral(" more words here")
            << scale;
        QTest::addRow("right to left with flags, at %g", scale)
            << QString::fromUtf8("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 ") + flags + QString::fromUtf8(" \xD8\xB9\xD8\xA7\xD9\x84\xD9\x85")
            << scale;
    }
}

void TestCanvasDrawing::colourEmojiDrawAsQtDrawsThem()
{
    // Colour emoji are laid out as stand-ins and drawn from kept pictures:
    // what shows is what Qt draws from the text itself.
    QFETCH(QString, text);
    QFETCH(double, scale);
    CanvasItem it = item("text", 20, 20, 260, 30, 0);
    it.text = text;
    const CanvasDoc doc = canvas(300, 200, {it});
    const QImage drawn = paint(doc, scale);
    QImage direct(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        QPainter painter(&direct);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        // Emoji come from the colour emoji face before any face that holds
        // them in black and white.
        QFont font = canvasFont(it, it.h * 0.78, direct.logicalDpiY());
        QStringList families = font.families();
        families.insert(1, ColourEmoji::face(font).families().first());
        font.setFamilies(families);
        QTextLayout layout(text, font, &direct);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        double height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(it.w);
            line.setPosition({0, height});
            height += line.height();
        }
        layout.endLayout();
        painter.setPen(paletteColor(it.color));
        layout.draw(&painter, {it.x, it.y + it.h / 2 - height / 2});
    }
    // At a whole scale each emoji's picture lands on the pixels Qt draws it
    // on, ZWJ chains of several glyphs included. At others pictures are
    // scaled smoothly where Qt takes the nearest pixels: they are compared in
    // blocks of eight pixels.
    if (scale == std::floor(scale)) {
        const PixelCompare pixels(drawn, direct, 8);
        QVERIFY(pixels.inked > 10);
        QVERIFY2(pixels.apart * 1000 <= pixels.inked,
                 qPrintable(QStringLiteral("%1 of %2").arg(pixels.apart).arg(pixels.inked)));
        return;
    }
    const QSize coarse = drawn.size() / 8;
    const PixelCompare blocks(drawn.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                              direct.scaled(coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 64);
    QVERIFY(blocks.inked > 10);
    QVERIFY2(blocks.apart * 10 < blocks.inked,
             qPrintable(QStringLiteral("%1 of %2").arg(blocks.apart).arg(blocks.inked)));
}

void TestCanvasDrawing::emojiInTextsAreInColour_data()
{
    QTest::addColumn<QString>("font");
    QTest::addColumn<qint64>("color");
    for (const char* font : {"rounded", "regular", "serif", "mono", "hand"}) {
        for (const qint64 color : {0, 7}) // black, blue
            QTest::addRow("%s, colour %lld", font, color) << QString::fromLatin1(font) << color;
    }
}

void TestCanvasDrawing::emojiInTextsAreInColour()
{
    QFETCH(QString, font);
    QFETCH(qint64, color);
    const QColor ink = paletteColor(color);
    // Pixels of a colour of their own, neither the ink nor a shade of it.
    const auto colouredShare = [&](const QImage& image) {
        int inked = 0;
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() < 200)
                    continue;
                ++inked;
                const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
                const int off = std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green())
                                + std::abs(c.blue() - ink.blue());
                coloured += spread > 40 && off > 60;
            }
        }
        return inked ? double(coloured) / inked : 0.0;
    };

    // The grinning face, the heart eyes, a heart and a coffee with the emoji
    // selector, a coffee without, a couple with a heart, a keycap: all shown
    // as emoji, in colour.
    for (const QString& emoji :
         {QStringLiteral("\U0001F600"), QStringLiteral("\U0001F60D"), QStringLiteral("\u2764\uFE0F"),
          QStringLiteral("\u2615\uFE0F"), QStringLiteral("\u2615"),
          QStringLiteral("\U0001F469\u200D\u2764\uFE0F\u200D\U0001F468"), QStringLiteral("7\uFE0F\u20E3")}) {
        CanvasItem text = item("text", 10, 10, 380, 60, color);
        text.font = font;
        text.text = emoji;
        const double share = colouredShare(paint(canvas(400, 80, {text}), 2));
        QVERIFY2(share > 0.1, qPrintable(QStringLiteral("%1: %2").arg(emoji).arg(share)));
        text.text = QStringLiteral("I ") + emoji + QStringLiteral(" you");
        const QImage drawn = paint(canvas(400, 80, {text}), 2);
        // The letters keep their face: the words before the emoji are drawn
        // as they are alone.
        text.text = QStringLiteral("I");
        const QImage letters = paint(canvas(400, 80, {text}), 2);
        const QRect word = paintedBounds(letters);
        QVERIFY(!word.isEmpty());
        QCOMPARE(drawn.copy(word), letters.copy(word));
    }
    // The text selector keeps a heart a letter, in the text's colour.
    CanvasItem plain = item("text", 10, 10, 380, 60, color);
    plain.font = font;
    plain.text = QStringLiteral("\u2764\uFE0E");
    QVERIFY(colouredShare(paint(canvas(400, 80, {plain}), 2)) < 0.02);
}

void TestCanvasDrawing::lineBreaksStartNewLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // drawn
    QTest::addColumn<int>("rows");  // lines of room taken
    QTest::newRow("one line") << QStringLiteral("Hello second") << 1 << 1;
    QTest::newRow("line feed") << QStringLiteral("Hello\nsecond") << 2 << 2;
    QTest::newRow("CR LF") << QStringLiteral("Hello\r\nsecond") << 2 << 2;
    QTest::newRow("carriage return") << QStringLiteral("Hello\rsecond") << 2 << 2;
    QTest::newRow("blank line") << QStringLiteral("Hello\n\nthird") << 2 << 3;
    QTest::newRow("blank CR LF lines") << QStringLiteral("Hello\r\n\r\n\r\nfourth") << 2 << 4;
    QTest::newRow("three lines") << QStringLiteral("a\nb\nc") << 3 << 3;
    // No ink: on screen the faint placeholder shows where it is, on its last line.
    QTest::newRow("line breaks alone") << QStringLiteral("\n\r\n") << 0 << 3;
}

void TestCanvasDrawing::lineBreaksStartNewLines()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(int, rows);
    CanvasItem it = item("text", 20, 200, 500, 40, 0);
    it.text = text;
    const CanvasDoc doc = canvas(600, 600, {it});
    const QImage screen = paint(doc);
    const double spacing = QFontMetricsF(canvasFont(it, it.h * 0.78, screen.logicalDpiY()), &screen).lineSpacing();
    // On screen and in the export alike.
    const std::optional<QImage> exported = CanvasExport::renderCanvasImage(doc, {});
    QVERIFY(exported);
    for (const QImage& image : {screen, *exported}) {
        // Bands of rows holding ink.
        QList<std::pair<int, int>> bands;
        for (int y = 0; y < image.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < image.width() && !ink; ++x)
                ink = qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128;
            if (!ink)
                continue;
            if (!bands.isEmpty() && bands.last().second >= y - 3)
                bands.last().second = y;
            else
                bands.append({y, y});
        }
        QCOMPARE(bands.size(), lines);
        if (lines == 0)
            continue;
        // The first line starts with the text's start, not a line further down.
        QVERIFY(paintedBounds(image).left() < 40);
        if (lines > 1) {
            // Blank lines take their room: the lines lie one to `rows` - 1
            // line spacings apart.
            const double apart = bands.last().first - bands.first().first;
            QVERIFY2(std::abs(apart - (rows - 1) * spacing) < spacing / 3,
                     qPrintable(QStringLiteral("%1 apart, spacing %2").arg(apart).arg(spacing)));
        }
    }
    if (lines > 0)
        return;
    // The placeholder: on screen only, faint, at the start of the last of
    // the rows, which are centred on the frame.
    QVERIFY(fullyTransparent(*exported));
    QRect faint;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (qAlpha(screen.pixel(x, y)) > 0)
                faint |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY(!faint.isEmpty());
    QVERIFY2(faint.left() >= 18 && faint.left() < 40 && faint.width() < 200, qPrintable(QString::number(faint.left())));
    const double lastRow = 220 + (rows - 1) * spacing / 2;
    QVERIFY2(std::abs(faint.center().y() - lastRow) < spacing / 2,
             qPrintable(QStringLiteral("at %1, last row at %2").arg(faint.center().y()).arg(lastRow)));
}

void TestCanvasDrawing::longWordsWrap()
{
    CanvasItem text = item("text", 100, 200, 150, 60, 0);
    text.text = QStringLiteral("Unbreakablewordthatisfartoolong");
    const QRect bounds = paintedBounds(paint(canvas(600, 600, {text})));
    QVERIFY2(bounds.left() >= 100 && bounds.right() <= 252, qPrintable(QString::number(bounds.right())));
    // Several lines, centred on the frame and overflowing it above and below.
    QVERIFY(bounds.top() < 190 && bounds.bottom() > 270);
    QVERIFY(std::abs(bounds.center().y() - 230) <= 12);
}

void TestCanvasDrawing::stickerDrawsInColour()
{
    CanvasItem sticker = item("sticker", 20, 20, 200, 200, 0);
    sticker.text = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F"); // ❤️: a red heart, not a black one
    const QImage image = paint(canvas(240, 240, {sticker}));
    const QRect bounds = paintedBounds(image);
    QVERIFY(!bounds.isEmpty());
    QVERIFY(bounds.left() >= 18 && bounds.top() >= 18);
    int red = 0;
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        for (int x = bounds.left(); x <= bounds.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.alpha() > 200 && c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    }
    QVERIFY2(red > 2000, qPrintable(QString::number(red)));
    // At a high zoom the emoji is drawn at a bounded size and scaled up.
    QImage zoomed(240 * 8, 240 * 8, QImage::Format_ARGB32_Premultiplied);
    zoomed.fill(Qt::transparent);
    QPainter painter(&zoomed);
    CanvasDrawing::render(painter, canvas(240, 240, {sticker}), 8, {}, {}, kAccent);
    painter.end();
    const QRect big = paintedBounds(zoomed);
    QVERIFY2(big.width() > bounds.width() * 7 && big.width() < bounds.width() * 9, qPrintable(QString::number(big.width())));
}

void TestCanvasDrawing::pictures()
{
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(paletteColor(3));
    CanvasItem picture = item("image", 100, 100, 800, 400, 0);
    picture.image = QStringLiteral("A.png");
    CanvasItem missing = item("image", 100, 600, 800, 300, 0);
    missing.image = QStringLiteral("missing.png");
    missing.outline = 6; // a border 1000 ÷ 260 ≈ 3.85 wide
    QStringList asked;
    QList<QSize> sizes;
    const CanvasDrawing::Pictures pictures = [&](const QString& name, QSize shown) {
        asked << name;
        sizes << shown;
        return name == QLatin1String("A.png") ? red : QImage();
    };
    const QImage image = paint(canvas(1000, 1000, {picture, missing}), 1, {}, {}, pictures);
    QCOMPARE(asked, (QStringList {"A.png", "missing.png"}));
    // Asked for at the size the device shows, not the picture's own.
    QCOMPARE(sizes, (QList<QSize> {QSize(800, 400), QSize(800, 300)}));
    // Stretched to the frame.
    QVERIFY(isColour(image, 102, 102, paletteColor(3)));
    QVERIFY(isColour(image, 897, 497, paletteColor(3)));
    QVERIFY(!painted(image, 920, 300));
    // A missing picture leaves only its border.
    QVERIFY(isColour(image, 100, 750, paletteColor(6)));
    QVERIFY(!painted(image, 500, 750));
}

void TestCanvasDrawing::turnedItems()
{
    CanvasItem bar = item("rect", 0, 90, 200, 20);
    bar.rotation = 90; // stands upright about its centre (100, 100)
    const QImage image = paint(canvas(200, 200, {bar}));
    QVERIFY(isColour(image, 100, 20, paletteColor(7)));
    QVERIFY(isColour(image, 100, 180, paletteColor(7)));
    QVERIFY(!painted(image, 20, 100));
    QVERIFY(!painted(image, 180, 100));
}

void TestCanvasDrawing::selectionMarks_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("fit") << 1.0;
    QTest::newRow("zoom 2") << 2.0;
    QTest::newRow("zoom 0.5") << 0.5;
}

void TestCanvasDrawing::selectionMarks()
{
    QFETCH(double, scale);
    CanvasItem rect = item("rect", 100, 100, 200, 100);
    rect.id = kA;
    // Selected and hidden (being edited in place): no fill, but its marks.
    const QImage image = paint(canvas(400, 300, {rect}), scale, kA, kA);
    auto at = [&](QPointF canvasPoint, QPointF screenOffset) { return canvasPoint * scale + screenOffset; };
    QVERIFY(!painted(image, 200 * scale, 150 * scale));
    // The resize handle: a white circle of radius 5 on screen, ringed in the
    // accent colour, at the bottom-right corner, whatever the zoom.
    const QPointF corner = at({300, 200}, {0.5, 0.5});
    QVERIFY(isColour(image, corner.x(), corner.y(), Qt::white, 30));
    const QPointF ring = corner + QPointF(0, 4.5);
    QVERIFY(isColour(image, ring.x(), ring.y(), kAccent, 90));
    QVERIFY(!painted(image, corner.x() + 8, corner.y()));
    // The rotate diamond at the top-left corner reaches 6.5 on screen.
    const QPointF diamond = at({100, 100}, {0.5, 0.5});
    QVERIFY(isColour(image, diamond.x(), diamond.y(), Qt::white, 30));
    QVERIFY(!painted(image, diamond.x() - 9, diamond.y()));
    // The dashed frame: a 1.5 wide accent line along the top edge.
    int dashes = 0;
    const double from = 100 * scale + 12;
    const double to = 300 * scale - 12;
    for (double x = from; x < to; x += 1)
        dashes += painted(image, x, 100 * scale) ? 1 : 0;
    // 4 on and 3 off: about 4/7 of the edge.
    QVERIFY2(dashes > (to - from) * 0.45 && dashes < (to - from) * 0.7, qPrintable(QString::number(dashes)));

    // Lines: two circles 11 on screen beyond the ends.
    CanvasItem line = item("line", 100, 150, 200, 0);
    line.id = kA;
    const QImage lineImage = paint(canvas(400, 300, {line}), scale, kA, kA);
    for (const double screenX : {100 * scale - 11, 300 * scale + 11})
        QVERIFY2(isColour(lineImage, screenX + 0.5, 150 * scale + 0.5, Qt::white, 30), qPrintable(QString::number(screenX)));
    QVERIFY(!painted(lineImage, 200 * scale, 150 * scale));
}

void TestCanvasDrawing::hostileNumbersPaint()
{
    // Numbers a file may hold: nothing crashes, hangs or asks for gigabytes.
    const double huge = 1e300;
    CanvasItem text = item("text", 0, 0, 500, 1e12, 0);
    text.text = QStringLiteral("big");
    CanvasItem sticker = item("sticker", -5e5, -5e5, 1e6, 1e6, 0);
    sticker.text = QString::fromUtf8("\xF0\x9F\x8E\x89");
    CanvasItem dashed = item("line", -1e9, 50, 2e9, 0, 0);
    dashed.dashed = true;
    CanvasItem turned = item("rect", 0, 0, 10, 10);
    turned.rotation = 1e300;
    const CanvasDoc doc = canvas(100, 100,
                                 {item("rect", huge, huge, huge, huge), item("ellipse", -huge, -huge, huge, huge), text,
                                  sticker, dashed, turned, item("triangle", 0, 0, -huge, -huge)});
    QElapsedTimer timer;
    timer.start();
    paint(doc);
    paint(doc, 8);
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // A canvas whose own size is not sane paints nothing at any scale.
    for (const double side : {0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), 1e9}) {
        QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CanvasDrawing::render(painter, canvas(side, 100, {item("rect", 0, 0, 50, 50)}, 1), 1, {}, {}, kAccent);
        painter.end();
        QVERIFY(fullyTransparent(image));
    }
}

void TestCanvasDrawing::farAwayPointsAreDrawnWhereTheyAre_data()
{
    QTest::addColumn<CanvasItem>("drawn");
    QTest::addColumn<QList<QPointF>>("inked"); // canvas points the item must paint
    QTest::addColumn<QList<QPointF>>("clear"); // and must leave alone
    const auto stroke = [](QList<CanvasPoint> points, bool dashed = false) {
        CanvasItem it = item("draw", 0, 0, 0, 0, 0);
        it.thickness = QStringLiteral("thick");
        it.dashed = dashed;
        it.points = std::move(points);
        return it;
    };
    const double huge = 1e300;
    QTest::newRow("thick segment to 1e12") << stroke({{100, 300}, {1e12, 300}}) << QList<QPointF> {{150, 300}, {990, 300}}
                                           << QList<QPointF> {{50, 300}, {500, 200}};
    QTest::newRow("segment from -1e10 to 1e10")
        << stroke({{-1e10, 700}, {1e10, 700}}) << QList<QPointF> {{5, 700}, {500, 700}, {995, 700}}
        << QList<QPointF> {{500, 600}};
    QTest::newRow("dashed segment from -1e10 to 1e10")
        << stroke({{-1e10, 700}, {1e10, 700}}, true) << QList<QPointF> {} << QList<QPointF> {{500, 600}};
    QTest::newRow("points of 1e300 beside canvas points")
        << stroke({{100, 100}, {400, 100}, {huge, huge}, {400, 400}, {-huge, 5}, {700, 400}})
        << QList<QPointF> {{250, 100}, {400, 250}, {550, 400}} << QList<QPointF> {{700, 100}};
    CanvasItem line = item("line", 100, 300, 1e12, 0, 0);
    line.thickness = QStringLiteral("thick");
    QTest::newRow("line to 1e12") << line << QList<QPointF> {{150, 300}, {990, 300}} << QList<QPointF> {{50, 300}};
}

void TestCanvasDrawing::farAwayPointsAreDrawnWhereTheyAre()
{
    QFETCH(CanvasItem, drawn);
    QFETCH(QList<QPointF>, inked);
    QFETCH(QList<QPointF>, clear);
    const CanvasDoc doc = canvas(1000, 1000, {drawn});
    // On screen, at a small scale and at the canvas's own.
    for (const double scale : {0.15, 1.0}) {
        const QImage image = paint(doc, scale);
        for (const QPointF p : inked)
            QVERIFY2(painted(image, p.x() * scale, p.y() * scale), qPrintable(QStringLiteral("%1 at %2, %3").arg(scale).arg(p.x()).arg(p.y())));
        for (const QPointF p : clear)
            QVERIFY(!painted(image, p.x() * scale, p.y() * scale));
    }
    // In an export, band by band.
    CanvasDrawing::StrokeParts parts;
    for (int top = 0; top < 1000; top += 250) {
        const QImage band = CanvasExport::renderBand(doc, {}, top, 250, {}, &parts);
        QCOMPARE(band.size(), QSize(1000, 250));
        for (const QPointF p : inked) {
            if (p.y() >= top && p.y() < top + 250)
                QVERIFY2(painted(band, p.x(), p.y() - top), qPrintable(QStringLiteral("band %1 at %2, %3").arg(top).arg(p.x()).arg(p.y())));
        }
        for (const QPointF p : clear) {
            if (p.y() >= top && p.y() < top + 250)
                QVERIFY(!painted(band, p.x(), p.y() - top));
        }
    }
    // A dashed line shows dashes and gaps along the canvas.
    if (drawn.dashed.value_or(false)) {
        const QImage image = paint(doc);
        int changes = 0;
        for (int x = 1; x < 1000; ++x)
            changes += painted(image, x, 700) != painted(image, x - 1, 700);
        QVERIFY2(changes > 10, qPrintable(QString::number(changes)));
    }
}

void TestCanvasDrawing::exportSizeAndAlpha()
{
    CanvasItem rect = item("rect", 100, 100, 200, 200);
    rect.id = kA;
    const CanvasDoc doc = canvas(1920, 1080, {rect});
    const std::optional<QImage> image = CanvasExport::renderCanvasImage(doc, {});
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(1920, 1080));
    QCOMPARE(qAlpha(image->pixel(1000, 1000)), 0);
    QVERIFY(isColour(*image, 200, 200, paletteColor(7)));
    // No selection marks in a picture: it equals the plain render at scale 1.
    QCOMPARE(*image, paint(doc));

    const std::optional<QByteArray> png = CanvasExport::encodeCanvasImage(*image, CanvasExport::png);
    const std::optional<QByteArray> jpeg = CanvasExport::encodeCanvasImage(*image, CanvasExport::jpeg);
    QVERIFY(png && jpeg);
    QVERIFY(png->startsWith("\x89PNG"));
    QVERIFY(jpeg->startsWith("\xFF\xD8"));
    QImage fromPng = QImage::fromData(*png);
    QCOMPARE(fromPng.size(), QSize(1920, 1080));
    QVERIFY(fromPng.hasAlphaChannel());
    QCOMPARE(qAlpha(fromPng.pixel(1000, 1000)), 0);
    const QImage fromJpeg = QImage::fromData(*jpeg);
    QCOMPARE(fromJpeg.size(), QSize(1920, 1080));
    QVERIFY(isColour(fromJpeg, 1000, 1000, Qt::white, 3));
    QVERIFY(isColour(fromJpeg, 200, 200, paletteColor(7), 12));

    // An empty canvas without a background: a fully transparent PNG, a white JPEG.
    const std::optional<QImage> empty = CanvasExport::renderCanvasImage(canvas(300, 200, {}), {});
    QVERIFY(empty && fullyTransparent(*empty));
    QVERIFY(fullyTransparent(QImage::fromData(*CanvasExport::encodeCanvasImage(*empty, 0))));
    const QImage whiteJpeg = QImage::fromData(*CanvasExport::encodeCanvasImage(*empty, 1));
    QVERIFY(isColour(whiteJpeg, 0, 0, Qt::white, 2) && isColour(whiteJpeg, 299, 199, Qt::white, 2));

    // A fractional side is rounded up to whole pixels.
    QCOMPARE(CanvasExport::renderCanvasImage(canvas(1080.5, 10, {}), {})->size(), QSize(1081, 10));
    QVERIFY(!CanvasExport::encodeCanvasImage(QImage(), 0));
}

void TestCanvasDrawing::exportRefusesSizesThatAreNotSane_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<bool>("made");
    QTest::newRow("zero") << 0.0 << 100.0 << false;
    QTest::newRow("negative") << 100.0 << -1.0 << false;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 100.0 << false;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 100.0 << false;
    QTest::newRow("past the side cap") << 16385.0 << 10.0 << false;
    QTest::newRow("the side cap") << 16384.0 << 10.0 << true;
    QTest::newRow("too many pixels") << 16384.0 << 16384.0 << false;
    QTest::newRow("under one pixel") << 0.25 << 0.25 << true;
}

void TestCanvasDrawing::exportRefusesSizesThatAreNotSane()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(bool, made);
    QCOMPARE(CanvasExport::renderCanvasImage(canvas(width, height, {item("rect", 0, 0, 5, 5)}), {}).has_value(), made);
}

QTEST_MAIN(TestCanvasDrawing)
#include "tst_canvasdrawing.moc"
