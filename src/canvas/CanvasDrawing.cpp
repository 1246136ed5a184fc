#include "canvas/CanvasDrawing.h"

#include "canvas/CanvasEditing.h"
#include "canvas/CanvasStrokes.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTextLayout.h"

#include <QCache>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QLineF>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace CanvasDrawing {

namespace {

// Text bigger than any sane canvas is not laid out: FreeType's fixed-point
// sizes and Qt's glyph caches are not made for it.
constexpr double kMaxTextSize = 2 * kMaxCanvasSide;
// Colour emoji are drawn at most this large on the device and scaled beyond,
// so a huge sticker at a high zoom can't ask for gigabytes.
constexpr double kMaxEmojiDevicePixels = 512;
// A sticker's picture is at most this many pixels a side.
constexpr int kMaxStickerSide = 4096;

struct Context {
    QPainter& painter;
    const CanvasDoc& doc;
    const Pictures& pictures;
    double unit; // the base unit of strokes
    int dpi;
    QRectF visible; // the view, in the painter's coordinates before the canvas transform
    QRectF deviceVisible; // the same in device pixels
    QRectF deviceCanvas;  // the whole canvas in device pixels
    const Stop& stop;
    StrokeParts* parts;
    Target target;
    bool stopped = false; // stop() gave up part way

    bool shouldStop()
    {
        stopped = stopped || (stop && stop());
        return stopped;
    }

    // Whether a rectangle in the current (item) coordinates reaches into the view.
    bool inView(const QRectF& rect) const { return painter.worldTransform().mapRect(rect).intersects(visible); }
};

bool placeable(const CanvasPoint& p)
{
    return std::abs(p.x) <= kFarthestPoint && std::abs(p.y) <= kFarthestPoint;
}

// The part of the segment a→b within `r`, as a share of its length from a
// (Liang and Barsky's clipping, in doubles); nothing when none is.
std::optional<std::pair<double, double>> clipped(QPointF a, QPointF b, const QRectF& r)
{
    double t0 = 0, t1 = 1;
    const QPointF d = b - a;
    const auto edge = [&](double p, double q) {
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!edge(-d.x(), a.x() - r.left()) || !edge(d.x(), r.right() - a.x()) || !edge(-d.y(), a.y() - r.top())
        || !edge(d.y(), r.bottom() - a.y()))
        return std::nullopt;
    return std::pair(t0, t1);
}

// A stroke's path cut to what lies within `area`, its pieces apart by gaps
// (CanvasStrokes::gapOf) that tell how much of the path lies between them.
// Qt's filler works in fixed point and leaves out a path whose points lie
// far beyond the device, so what is handed to it is cut here first.
QList<QPointF> piecesWithin(const QList<QPointF>& points, const QRectF& area)
{
    if (points.isEmpty() || std::all_of(points.cbegin(), points.cend(), [&](QPointF p) { return area.contains(p); }))
        return points;
    QList<QPointF> pieces;
    pieces.reserve(points.size());
    double skipped = 0; // path left out since the last point kept
    bool open = area.contains(points.first()); // the last piece reaches the last point
    if (open)
        pieces.append(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (const auto part = clipped(a, b, area)) {
            const auto [t0, t1] = *part;
            if (!open || t0 > 0) {
                pieces.append(CanvasStrokes::gapOf(skipped + length * t0));
                pieces.append(a + (b - a) * t0);
            }
            pieces.append(t1 >= 1 ? b : a + (b - a) * t1);
            open = t1 >= 1;
            skipped = length * (1 - t1);
        } else {
            open = false;
            skipped += length;
        }
    }
    return pieces;
}

QPen strokePen(const CanvasItem& item, const Context& c)
{
    QPen pen(paletteColor(item.color), strokeWidth(item, c.doc));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setMiterLimit(10);
    if (isDashed(item)) {
        // Qt measures dashes in pen widths: 2.5 widths on, 2 off.
        pen.setDashPattern({2.5, 2});
        pen.setCapStyle(Qt::FlatCap);
    } else {
        pen.setCapStyle(Qt::RoundCap);
    }
    return pen;
}

// Outlines and picture borders use plain line ends and mitred corners.
QPen outlinePen(const CanvasItem& item, const Context& c)
{
    QPen pen(paletteColor(*item.outline), outlineWidth(item, c.doc));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// A rounded rectangle in the continuous-corner style: each corner curve starts
// a little further along the edges than a circular arc would and bends more
// gently into them.
QPainterPath continuousRoundedRect(const QRectF& r, double radius)
{
    const double k = std::min(radius * 1.28, std::min(r.width(), r.height()) / 2);
    const double h = k * (1 - 0.78); // handle reach from the corner
    QPainterPath path;
    path.moveTo(r.left() + k, r.top());
    path.lineTo(r.right() - k, r.top());
    path.cubicTo(r.right() - h, r.top(), r.right(), r.top() + h, r.right(), r.top() + k);
    path.lineTo(r.right(), r.bottom() - k);
    path.cubicTo(r.right(), r.bottom() - h, r.right() - h, r.bottom(), r.right() - k, r.bottom());
    path.lineTo(r.left() + k, r.bottom());
    path.cubicTo(r.left() + h, r.bottom(), r.left(), r.bottom() - h, r.left(), r.bottom() - k);
    path.lineTo(r.left(), r.top() + k);
    path.cubicTo(r.left(), r.top() + h, r.left() + h, r.top(), r.left() + k, r.top());
    path.closeSubpath();
    return path;
}

QPainterPath shapePath(const CanvasItem& item)
{
    const QRectF frame = frameOf(item);
    QPainterPath path;
    if (item.kind == CanvasKind::rect) {
        if (isRounded(item))
            return continuousRoundedRect(frame, 0.15 * std::min(frame.width(), frame.height()));
        path.addRect(frame);
    } else if (item.kind == CanvasKind::ellipse) {
        path.addEllipse(frame);
    } else {
        path.moveTo(frame.center().x(), frame.top());
        path.lineTo(frame.right(), frame.bottom());
        path.lineTo(frame.left(), frame.bottom());
        path.closeSubpath();
    }
    return path;
}

void drawShape(const CanvasItem& item, Context& c)
{
    const QPainterPath path = shapePath(item);
    c.painter.fillPath(path, paletteColor(item.color));
    if (item.outline)
        c.painter.strokePath(path, outlinePen(item, c));
}

// Strokes a polyline in pieces that share their end points, carrying the dash
// phase over so that the pattern runs on as if it were one path; pieces that
// `inView` (given a rectangle in the painter's coordinates) says lie out of
// view are left out. With `cutLong`, a segment longer than a piece is cut
// too. False when `stop` gave up between two pieces.
bool strokePolyline(QPainter& painter, const QList<QPointF>& points, QPen pen, const Stop& stop = {},
                    const std::function<bool(const QRectF&)>& inView = {}, bool cutLong = false)
{
    const bool dashed = pen.style() == Qt::CustomDashLine;
    const double width = pen.widthF();
    // Qt's filler slows down sharply with the length of a path, more than
    // its area would say, and where the edges of one path cross many times,
    // as long segments in every direction do: a piece ends after
    // kStrokeChunk points or kStrokeChunkPixels of length on the device.
    // A longer segment of a reduced stroke is cut where its ends are round
    // (their overlap lies inside the stroke, as where its pieces meet); Qt
    // draws a single line with flat ends quickly.
    const double devicePerPoint = std::sqrt(std::abs(painter.deviceTransform().determinant()));
    const double maxLength = devicePerPoint > 0 ? kStrokeChunkPixels / devicePerPoint : qInf();
    const bool cut = cutLong && pen.capStyle() == Qt::RoundCap && !dashed;
    const double reach = width / 2 + (devicePerPoint > 0 ? 1 / devicePerPoint : 0);
    double travelled = 0; // in pen widths, for the dash phase
    qsizetype next = 1;   // the next point of the polyline
    QPointF from = points.isEmpty() ? QPointF() : points.first();
    // The next point along the polyline from `at`.
    const auto step = [&](QPointF at) {
        const QPointF to = points[next];
        const double length = QLineF(at, to).length();
        if (cut && length > maxLength)
            return at + (to - at) * (maxLength / length);
        ++next;
        return to;
    };
    while (next < points.size()) {
        if (next > 1 && stop && stop())
            return false;
        QPainterPath path(from);
        double length = 0;
        double left = from.x(), right = left, top = from.y(), bottom = top;
        for (qsizetype n = 0; next < points.size() && n < kStrokeChunk && (n == 0 || length < maxLength); ++n) {
            const QPointF to = step(from);
            length += QLineF(from, to).length();
            path.lineTo(to);
            left = std::min(left, to.x());
            right = std::max(right, to.x());
            top = std::min(top, to.y());
            bottom = std::max(bottom, to.y());
            from = to;
        }
        if (dashed)
            pen.setDashOffset(travelled);
        if (!inView
            || inView(QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-reach, -reach, reach, reach)))
            painter.strokePath(path, pen);
        if (dashed && width > 0)
            travelled += length / width;
    }
    return true;
}

void drawLine(const CanvasItem& item, Context& c)
{
    const QPen pen = strokePen(item, c);
    const QPointF start(item.x, item.y);
    const QPointF end(item.x + item.w, item.y + item.h);
    // Qt paints a path of zero length as nothing, even with round caps; a
    // tenth of a point shows the dot a round cap makes.
    strokePolyline(c.painter, {start, start == end ? end + QPointF(0.1, 0) : end}, pen);
    if (item.kind != CanvasKind::arrow)
        return;
    const double a = std::atan2(item.h, item.w);
    const double length = 4.5 * std::max(pen.widthF(), c.unit);
    QPen head = pen;
    head.setStyle(Qt::SolidLine);
    head.setCapStyle(Qt::RoundCap);
    head.setJoinStyle(Qt::RoundJoin);
    QPainterPath path(end - length * QPointF(std::cos(a - 0.45), std::sin(a - 0.45)));
    path.lineTo(end);
    path.lineTo(end - length * QPointF(std::cos(a + 0.45), std::sin(a + 0.45)));
    c.painter.strokePath(path, head);
}

// Strokes the runs of a reduced stroke; with `bounds`, only those that reach
// the view.
void strokeRuns(const CanvasItem& item, const QList<QPolygonF>& runs, const QList<QRectF>& bounds, QPen pen, Context& c)
{
    // Dashes come as runs of their own, stroked solid.
    if (isDashed(item))
        pen.setStyle(Qt::SolidLine);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if ((i & 0xff) == 0 && c.shouldStop())
            return;
        if (!bounds.isEmpty() && !c.inView(bounds[i]))
            continue;
        if (!strokePolyline(
                c.painter, runs[i], pen, c.stop, [&](const QRectF& rect) { return c.inView(rect); }, true)) {
            c.stopped = true;
            return;
        }
    }
}

void drawStroke(const CanvasItem& item, Context& c)
{
    if (!item.points || item.points->isEmpty())
        return;
    const double devicePerPoint = std::sqrt(std::abs(c.painter.deviceTransform().determinant()));
    // Reduced for the whole canvas by an earlier part of the picture.
    if (c.parts) {
        const auto it = c.parts->strokes.constFind(item.id);
        if (it != c.parts->strokes.cend() && it->devicePerPoint == devicePerPoint) {
            strokeRuns(item, it->runs, it->bounds, strokePen(item, c), c);
            return;
        }
    }
    std::optional<QList<QPointF>> points = thinnedStroke(*item.points, devicePerPoint, c.stop);
    if (!points) {
        c.stopped = true;
        return;
    }
    if (points->isEmpty())
        return;
    QPen pen = strokePen(item, c);
    // One point, or a click that stored the same point twice: a dot.
    const QPointF first = points->first();
    if (std::all_of(points->cbegin(), points->cend(), [&](QPointF p) { return p == first; })) {
        strokePolyline(c.painter, {first, first + QPointF(0.1, 0)}, pen);
        return;
    }
    // Only the path within reach of what is drawn is reduced and stroked.
    const QRectF deviceArea = c.parts ? c.deviceCanvas : c.deviceVisible;
    const QTransform toDevice = c.painter.deviceTransform();
    const double margin = pen.widthF() + 4 / std::max(devicePerPoint, 1e-300);
    const QRectF area =
        toDevice.inverted().mapRect(deviceArea).adjusted(-margin, -margin, margin, margin);
    const std::optional<CanvasStrokes::Reduced> reduced = CanvasStrokes::reduce(
        piecesWithin(*points, area), toDevice, deviceArea, {pen.widthF(), isDashed(item)}, c.stop);
    if (!reduced) {
        c.stopped = true;
        return;
    }
    if (!c.parts) {
        strokeRuns(item, reduced->runs, {}, pen, c);
        return;
    }
    StrokeParts::Stroke& kept = c.parts->strokes[item.id];
    kept = {devicePerPoint, reduced->runs, {}};
    kept.bounds.reserve(kept.runs.size());
    const double reach = pen.widthF() / 2 + 1 / devicePerPoint;
    for (const QPolygonF& run : std::as_const(kept.runs))
        kept.bounds.append(run.boundingRect().adjusted(-reach, -reach, reach, reach));
    strokeRuns(item, kept.runs, kept.bounds, pen, c);
}

// Texts are laid out in canvas points, for the paint device (or the font
// is sized for the screen's resolution), breaking inside a word that is
// wider than the frame (drawText with word wrap would clip it), and only as
// far as can be seen (CanvasTextLayout::reach).
// Lays a text out as a text item shows it: its lines placed as the item's
// alignment says; returns the left edge of the text's block.
double layOutText(const QString& text, const QFont& font, const CanvasItem& item, Context& c,
                  std::unique_ptr<QTextLayout>& layout, CanvasTextLayout::Laid& laid)
{
    const QRectF frame = frameOf(item);
    layout = CanvasTextLayout::layOut(text, font, c.painter.device(), frame.width(),
                                      CanvasTextLayout::reach(c.doc, item), laid);
    const CanvasAlign align = alignOf(item);
    // Each line sits in the text's own block as the alignment says.
    CanvasTextLayout::alignLines(*layout, laid, frame.width(),
                                 align == CanvasAlign::center  ? Qt::AlignHCenter
                                 : align == CanvasAlign::right ? Qt::AlignRight
                                                               : Qt::AlignLeft);
    if (align == CanvasAlign::center)
        return frame.center().x() - laid.width / 2;
    if (align == CanvasAlign::right)
        return frame.right() - laid.width;
    return frame.left();
}

// A text of line breaks alone has no ink to show where it is: on screen its
// faint placeholder stands on its last line, where the editor shows it too
// (the caret goes after the whole text when editing starts).
void drawPlaceholder(const CanvasItem& item, Context& c, const QFont& font, double lineTop)
{
    CanvasTextLayout::Laid laid;
    std::unique_ptr<QTextLayout> layout;
    const double left = layOutText(CanvasTextLayout::kPlaceholder.toString(), font, item, c, layout, laid);
    const QPointF origin(left, lineTop);
    if (!c.inView(QRectF(origin, QSizeF(laid.width, laid.height))))
        return;
    QColor ink = paletteColor(item.color);
    ink.setAlphaF(float(ink.alphaF() * CanvasTextLayout::kPlaceholderOpacity));
    c.painter.setPen(ink);
    CanvasTextLayout::draw(*layout, laid, &c.painter, origin);
}

void drawText(const CanvasItem& item, Context& c)
{
    const QString text = item.text.value_or(QString());
    const QRectF frame = frameOf(item);
    const double size = frame.height() * 0.78;
    if (text.isEmpty() || !(size > 0) || size > kMaxTextSize)
        return;
    const QFont font = canvasFont(item, size, c.dpi);
    CanvasTextLayout::Laid laid;
    std::unique_ptr<QTextLayout> layout;
    const double left = layOutText(text, font, item, c, layout, laid);
    const double blockWidth = std::min(frame.width(), laid.width);
    const QPointF origin(left, frame.center().y() - laid.height / 2);
    if (c.target == Target::screen && layout->lineCount() > 0 && CanvasTextLayout::onlyLineBreaks(text)) {
        drawPlaceholder(item, c, font, origin.y() + layout->lineAt(layout->lineCount() - 1).y());
        return;
    }
    if (!c.inView(QRectF(origin, QSizeF(std::max(blockWidth, laid.width), laid.height))))
        return;
    c.painter.setPen(paletteColor(item.color));
    CanvasTextLayout::draw(*layout, laid, &c.painter, origin);
}

// A scaled picture drawn with antialiasing goes through Qt's path filler with
// a texture, some twenty times slower than a plain scaled draw. Its edges only
// need smoothing when the item is turned.
void sharpPictureEdges(const CanvasItem& item, QPainter& painter)
{
    if (rotationOf(item) == 0)
        painter.setRenderHint(QPainter::Antialiasing, false);
}

// Emoji are bitmaps inside the font that FreeType inflates from PNG at every
// new size, which costs more than all other items together. Each sticker text
// is therefore drawn once per size step (steps of √2 on the device, so a step
// is never scaled down by more than that) and kept as a picture; beyond the
// largest step the bitmap is scaled up, as it would be anyway.
constexpr double kStickerSteps[] = {16, 23, 32, 45, 64, 91, 128, 181, 256, 362, kMaxEmojiDevicePixels};

// Canvas pictures are also drawn on a worker thread, so the cache is shared
// under a lock and hands out copies (a QImage copy shares its pixels).
QImage stickerPicture(const QString& text, double step, double wrapRatio)
{
    static QMutex lock;
    static QCache<QString, QImage> cache(32 * 1024 * 1024); // bytes
    // The wrap width matters only for texts of several emoji; 1/16 of the
    // size is finer than any visible difference.
    const int ratio = int(std::clamp(std::round(wrapRatio * 16), 0.0, 1e6));
    const QString key = text + QChar(0x1f) + QString::number(step) + QChar(0x1f) + QString::number(ratio);
    {
        const QMutexLocker locked(&lock);
        if (const QImage* hit = cache.object(key))
            return *hit;
    }
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Lines below the picture's largest size would not be in it.
    CanvasTextLayout::Laid laid;
    const std::unique_ptr<QTextLayout> layout =
        CanvasTextLayout::layOut(text, canvasStickerFont(step), &probe, ratio / 16.0 * step, kMaxStickerSide, laid);
    const QSize size(std::clamp(int(std::ceil(laid.width)), 1, kMaxStickerSide),
                     std::clamp(int(std::ceil(laid.height)), 1, kMaxStickerSide));
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    CanvasTextLayout::draw(*layout, laid, &painter, {0, 0});
    painter.end();
    const QMutexLocker locked(&lock);
    cache.insert(key, new QImage(picture), qsizetype(picture.sizeInBytes()));
    return picture;
}

void drawSticker(const CanvasItem& item, Context& c)
{
    const QString text = item.text.value_or(QString());
    const QRectF frame = frameOf(item);
    const double size = std::min(frame.width(), frame.height()) * 0.82;
    if (text.isEmpty() || !(size > 0) || size > kMaxTextSize)
        return;
    const double deviceSize = size * std::sqrt(std::abs(c.painter.deviceTransform().determinant()));
    const double* step = std::find_if(std::begin(kStickerSteps), std::end(kStickerSteps),
                                      [&](double s) { return s >= deviceSize; });
    const double drawn = step == std::end(kStickerSteps) ? kMaxEmojiDevicePixels : *step;
    const QImage picture = stickerPicture(text, drawn, frame.width() / size);
    if (!c.inView(QRectF(frame.topLeft(), QSizeF(picture.size()) * (size / drawn))))
        return;
    c.painter.save();
    sharpPictureEdges(item, c.painter);
    c.painter.translate(frame.topLeft());
    c.painter.scale(size / drawn, size / drawn);
    c.painter.drawImage(QPointF(0, 0), picture);
    c.painter.restore();
}

void drawImage(const CanvasItem& item, Context& c)
{
    const QRectF frame = frameOf(item);
    if (item.image && c.pictures) {
        // What the frame covers on the device, turned or not.
        const double devicePerPoint = std::sqrt(std::abs(c.painter.deviceTransform().determinant()));
        const auto side = [&](double v) { return int(std::clamp(std::ceil(v * devicePerPoint), 1.0, 1e5)); };
        const QImage picture = c.pictures(*item.image, QSize(side(frame.width()), side(frame.height())));
        if (!picture.isNull()) {
            c.painter.save();
            sharpPictureEdges(item, c.painter);
            c.painter.drawImage(frame, picture);
            c.painter.restore();
        }
    }
    if (item.outline) {
        c.painter.setBrush(Qt::NoBrush);
        c.painter.setPen(outlinePen(item, c));
        c.painter.drawRect(frame);
    }
}

// A rectangle, in the item's own (unturned) coordinates, that holds every
// pixel the item paints; items wholly outside the view are skipped.
QRectF paintBounds(const CanvasItem& item, const Context& c)
{
    const QRectF frame = frameOf(item);
    if (item.kind == CanvasKind::draw) {
        if (!item.points || item.points->isEmpty())
            return {};
        double left = qInf(), right = -qInf();
        double top = qInf(), bottom = -qInf();
        for (const CanvasPoint& p : *item.points) {
            if (!placeable(p))
                continue;
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        if (left > right)
            return {};
        const double margin = strokeWidth(item, c.doc);
        return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-margin, -margin, margin, margin);
    }
    if (isLineLike(item)) {
        // Caps and the arrow head reach at most 4.5 units and a half past the end.
        const double margin = 5 * std::max(strokeWidth(item, c.doc), c.unit);
        return frame.adjusted(-margin, -margin, margin, margin);
    }
    if (item.kind == CanvasKind::text || item.kind == CanvasKind::sticker) {
        // Text may run past its frame in any direction; it is laid out first
        // and tested against the view where it is drawn.
        return QRectF(-1e300, -1e300, 2e300, 2e300);
    }
    const double margin = item.outline ? outlineWidth(item, c.doc) : 0;
    return frame.adjusted(-margin, -margin, margin, margin);
}

void drawItem(const CanvasItem& item, Context& c)
{
    if (item.kind == CanvasKind::rect || item.kind == CanvasKind::ellipse || item.kind == CanvasKind::triangle)
        drawShape(item, c);
    else if (isLineLike(item))
        drawLine(item, c);
    else if (item.kind == CanvasKind::draw)
        drawStroke(item, c);
    else if (item.kind == CanvasKind::text)
        drawText(item, c);
    else if (item.kind == CanvasKind::sticker)
        drawSticker(item, c);
    else if (item.kind == CanvasKind::image)
        drawImage(item, c);
}

// Turns the painter about the item's centre when the item is turned.
void turnFor(QPainter& painter, const CanvasItem& item)
{
    const double theta = rotationOf(item);
    if (theta == 0)
        return;
    const QPointF centre = centreOf(item);
    painter.translate(centre);
    painter.rotate(theta);
    painter.translate(-centre);
}

void drawHandle(QPainter& painter, const QPainterPath& shape, const QColor& accent, double width)
{
    QPen pen(accent, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(shape, Qt::white);
    painter.strokePath(shape, pen);
}

void drawSelection(QPainter& painter, const CanvasItem& item, double s, const QColor& accent)
{
    const double lw = 1.5 / s;
    const double r = 5 / s;
    painter.save();
    turnFor(painter, item);
    if (isLineLike(item)) {
        const double length = std::max(0.001, std::hypot(item.w, item.h));
        const QPointF d = QPointF(item.w / length, item.h / length) * (11 / s);
        for (const QPointF centre : {QPointF(item.x, item.y) - d, QPointF(item.x + item.w, item.y + item.h) + d}) {
            QPainterPath circle;
            circle.addEllipse(centre, r, r);
            drawHandle(painter, circle, accent, 1.4 * lw);
        }
    } else {
        QPen frame(accent, lw);
        // 4 ÷ s on and 3 ÷ s off, in pen widths.
        frame.setDashPattern({4 / 1.5, 3 / 1.5});
        frame.setCapStyle(Qt::FlatCap);
        frame.setJoinStyle(Qt::MiterJoin);
        frame.setMiterLimit(10);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(frame);
        painter.drawRect(frameOf(item));

        QPainterPath circle;
        circle.addEllipse(CanvasEditing::resizeHandle(item), r, r);
        drawHandle(painter, circle, accent, 1.4 * lw);

        const QPointF q = CanvasEditing::rotateHandle(item, 14 / s);
        const double k = 1.3 * r;
        QPainterPath diamond(QPointF(q.x(), q.y() - k));
        diamond.lineTo(q.x() + k, q.y());
        diamond.lineTo(q.x(), q.y() + k);
        diamond.lineTo(q.x() - k, q.y());
        diamond.closeSubpath();
        drawHandle(painter, diamond, accent, 1.4 * lw);
    }
    painter.restore();
}

// Walks the points thinnedStroke keeps, in order, handing each to `keep`;
// false when `keep` or `stop` gave up.
template<typename Keep>
bool thin(const QList<CanvasPoint>& points, double devicePerPoint, const Stop& stop, Keep keep)
{
    const double tolerance =
        devicePerPoint > 0 && std::isfinite(devicePerPoint) ? kStrokeTolerance / devicePerPoint : 0;
    const double reach = tolerance * tolerance;
    // The last point that can be placed is always kept.
    qsizetype end = points.size();
    while (end > 0 && !placeable(points[end - 1]))
        --end;
    qsizetype i = 0;
    while (i < end && !placeable(points[i]))
        ++i;
    if (i >= end)
        return true;
    QPointF last = points[i].toPointF();
    if (!keep(last))
        return false;
    for (++i; i < end; ++i) {
        // A look at the clock costs little next to 65,536 points.
        if ((i & 0xffff) == 0 && stop && stop())
            return false;
        if (!placeable(points[i]))
            continue;
        const QPointF p = points[i].toPointF();
        const double dx = p.x() - last.x();
        const double dy = p.y() - last.y();
        if (dx * dx + dy * dy < reach && i + 1 < end)
            continue;
        if (!keep(p))
            return false;
        last = p;
    }
    return true;
}

} // namespace

std::optional<QList<QPointF>> thinnedStroke(const QList<CanvasPoint>& points, double devicePerPoint, const Stop& stop)
{
    QList<QPointF> out;
    if (!thin(points, devicePerPoint, stop, [&](QPointF p) {
            out.append(p);
            return true;
        }))
        return std::nullopt;
    return out;
}

qsizetype thinnedSize(const QList<CanvasPoint>& points, double devicePerPoint, qsizetype limit)
{
    qsizetype n = 0;
    thin(points, devicePerPoint, {}, [&](QPointF) { return ++n <= limit; });
    return n;
}

bool render(QPainter& painter, const CanvasDoc& doc, double scale, const std::optional<QUuid>& selected,
            const std::optional<QUuid>& hidden, const QColor& accent, const Pictures& pictures, const Stop& stop,
            StrokeParts* parts, Target target)
{
    if (!hasSaneSize(doc) || !(scale > 0) || !std::isfinite(scale))
        return true;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    if (doc.background)
        painter.fillRect(QRectF(0, 0, doc.width, doc.height), paletteColor(*doc.background));
    if (doc.items.isEmpty()) {
        painter.restore();
        return true;
    }
    const QPaintDevice* device = painter.device();
    // The part of the canvas in view, in the painter's coordinates before the
    // canvas's scale: items wholly outside it are not drawn.
    QRectF visible = painter.window();
    if (painter.hasClipping())
        visible &= painter.worldTransform().mapRect(painter.clipBoundingRect());
    const double dpr = device ? device->devicePixelRatioF() : 1;
    const QRectF deviceVisible(visible.topLeft() * dpr, visible.size() * dpr);
    const QRectF deviceCanvas = painter.deviceTransform().mapRect(QRectF(0, 0, doc.width, doc.height));
    Context c {
        painter,      doc,  pictures, canvasBaseUnit(doc), device ? device->logicalDpiY() : 96, visible, deviceVisible,
        deviceCanvas, stop, parts, target};
    for (const CanvasItem& item : doc.items) {
        if (c.shouldStop())
            break;
        if (hidden && item.id == *hidden)
            continue;
        painter.save();
        turnFor(painter, item);
        if (c.inView(paintBounds(item, c)))
            drawItem(item, c);
        painter.restore();
    }
    if (selected && !c.stopped) {
        const auto it = std::find_if(doc.items.cbegin(), doc.items.cend(),
                                     [&](const CanvasItem& item) { return item.id == *selected; });
        if (it != doc.items.cend())
            drawSelection(painter, *it, scale, accent);
    }
    painter.restore();
    return !c.stopped;
}

} // namespace CanvasDrawing
