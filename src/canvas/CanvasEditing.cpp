#include "canvas/CanvasEditing.h"

#include <QLineF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace CanvasEditing {

namespace {

constexpr double kMinSide = 20; // no resize or scale makes a side smaller
constexpr double kDegree = std::numbers::pi / 180;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The editing operations never hand back a number that could not be saved;
// arithmetic that overflowed leaves the item as it was.
CanvasItem finiteOr(const CanvasItem& original, CanvasItem result)
{
    return isFinite(result) ? result : original;
}

// The unit direction of a line, with a zero-length line counting as 0.001
// long so that its handles sit on its ends without dividing by zero.
QPointF lineDirection(const CanvasItem& item)
{
    const double length = std::max(0.001, std::hypot(item.w, item.h));
    return {item.w / length, item.h / length};
}

// The rewritten stroke: every point as exactly two numbers, kept as drawn
// ones are.
QList<CanvasPoint> mappedPoints(const QList<CanvasPoint>& points, auto map)
{
    QList<CanvasPoint> out;
    out.reserve(points.size());
    for (const CanvasPoint& p : points)
        out.append(strokePoint(map(p.toPointF())));
    return out;
}

// A vector of length ℓ whose direction is rounded to the nearest multiple of 45°.
QPointF snapped45(QPointF v)
{
    const double length = std::hypot(v.x(), v.y());
    const double k = std::round(std::atan2(v.y(), v.x()) / (45 * kDegree));
    return {roundedToThousandths(length * std::cos(k * 45 * kDegree)),
            roundedToThousandths(length * std::sin(k * 45 * kDegree))};
}

CanvasItem resized(const CanvasItem& item, double dx, double dy, bool snap)
{
    CanvasItem out = item;
    // The travel in the item's own axes.
    const QPointF uv = turned({dx, dy}, {0, 0}, -rotationOf(item));
    const double u = uv.x();
    const double v = uv.y();
    if (isLineLike(item)) {
        const QPointF extent(item.w + u, item.h + v);
        const QPointF e = snap ? snapped45(extent) : extent;
        out.w = e.x();
        out.h = e.y();
        return out;
    }
    if (keepsRatio(item) && item.w > 0 && item.h > 0) {
        // The top-left corner stays; the larger relative growth wins and
        // neither side drops below the minimum.
        const double f = std::max({kMinSide / item.w, kMinSide / item.h, (item.w + u) / item.w, (item.h + v) / item.h});
        out.w = item.w * f;
        out.h = item.h * f;
        return out;
    }
    const double sumW = item.w + u;
    const double sumH = item.h + v;
    out.w = std::isnan(sumW) ? kMinSide : std::max(kMinSide, sumW);
    out.h = std::isnan(sumH) ? kMinSide : std::max(kMinSide, sumH);
    if (item.w > 0 && item.h > 0 && item.points) {
        const double sx = out.w / item.w;
        const double sy = out.h / item.h;
        out.points = mappedPoints(*item.points, [&](QPointF p) {
            return QPointF(item.x + (p.x() - item.x) * sx, item.y + (p.y() - item.y) * sy);
        });
    }
    return out;
}

CanvasItem resizedStart(const CanvasItem& item, double dx, double dy, bool snap)
{
    CanvasItem out = item;
    const QPointF end(item.x + item.w, item.y + item.h);
    const QPointF start(item.x + dx, item.y + dy);
    QPointF g = start - end;
    if (snap)
        g = snapped45(g);
    out.x = end.x() + g.x();
    out.y = end.y() + g.y();
    out.w = -g.x();
    out.h = -g.y();
    return out;
}

} // namespace

QPointF turned(QPointF p, QPointF c, double degrees)
{
    const double a = degrees * kDegree;
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    const double px = p.x() - c.x();
    const double py = p.y() - c.y();
    return {c.x() + px * cosA - py * sinA, c.y() + px * sinA + py * cosA};
}

double roundedToThousandths(double v)
{
    return std::round(v * 1000) / 1000;
}

CanvasPoint strokePoint(QPointF p)
{
    return {roundedToThousandths(p.x()), roundedToThousandths(p.y()), {}};
}

QPointF resizeHandle(const CanvasItem& item)
{
    if (isLineLike(item))
        return {item.x + item.w, item.y + item.h};
    const QRectF frame = frameOf(item);
    return {frame.right(), frame.bottom()};
}

QPointF rotateHandle(const CanvasItem& item, double offset)
{
    const QRectF frame = frameOf(item);
    if (isLineLike(item))
        return {centreOf(item).x(), frame.top() - offset};
    return frame.topLeft();
}

std::optional<Hit> hit(const CanvasDoc& doc, const std::optional<QUuid>& selected, QPointF p, double radius)
{
    if (doc.items.isEmpty())
        return std::nullopt;
    const double r = radius;
    if (selected) {
        const auto it = std::find_if(doc.items.cbegin(), doc.items.cend(),
                                     [&](const CanvasItem& item) { return item.id == *selected; });
        if (it != doc.items.cend()) {
            const CanvasItem& item = *it;
            const QPointF c = centreOf(item);
            const double theta = rotationOf(item);
            if (isLineLike(item)) {
                // The end handles sit 11/18 of the radius beyond the ends.
                const QPointF d = lineDirection(item) * (11 * r / 18);
                const QPointF start = turned(QPointF(item.x, item.y) - d, c, theta);
                const QPointF end = turned(QPointF(item.x + item.w, item.y + item.h) + d, c, theta);
                if (distance(p, start) <= 0.8 * r)
                    return Hit {Drag::resizeStart, item};
                if (distance(p, end) <= 0.8 * r)
                    return Hit {Drag::resize, item};
            } else {
                const QPointF rotate = turned(rotateHandle(item, 14 * r / 18), c, theta);
                if (distance(p, rotate) <= 11 * r / 18)
                    return Hit {Drag::rotate, item};
            }
            // A square, not a circle; for lines centred on the end point itself.
            const QPointF handle = turned(resizeHandle(item), c, theta);
            if (std::abs(p.x() - handle.x()) <= r && std::abs(p.y() - handle.y()) <= r)
                return Hit {Drag::resize, item};
        }
    }
    const double grow = 0.6 * r;
    for (auto it = doc.items.crbegin(); it != doc.items.crend(); ++it) {
        // Most items are not turned: their frame is tested as it stands,
        // without the sine and cosine (a hundred thousand items are tried
        // on every press).
        const double theta = rotationOf(*it);
        const QPointF q = theta == 0 ? p : turned(p, centreOf(*it), -theta);
        const QRectF frame = frameOf(*it);
        // Left and top edges inside, right and bottom edges outside.
        if (q.x() >= frame.left() - grow && q.x() < frame.right() + grow && q.y() >= frame.top() - grow
            && q.y() < frame.bottom() + grow)
            return Hit {Drag::move, *it};
    }
    return std::nullopt;
}

CanvasItem apply(Drag drag, const CanvasItem& original, double dx, double dy, bool snap)
{
    switch (drag) {
    case Drag::move: {
        // A click is a move by nothing: a long stroke is not copied for it.
        if (dx == 0 && dy == 0)
            return original;
        CanvasItem out = original;
        out.x += dx;
        out.y += dy;
        if (original.points)
            out.points = mappedPoints(*original.points, [&](QPointF p) { return p + QPointF(dx, dy); });
        return finiteOr(original, out);
    }
    case Drag::resize: return finiteOr(original, resized(original, dx, dy, snap));
    case Drag::resizeStart: return finiteOr(original, resizedStart(original, dx, dy, snap));
    case Drag::draw:
    case Drag::rotate: break;
    }
    return original;
}

CanvasItem movedFrame(const CanvasItem& item, QPointF by)
{
    CanvasItem frame = item;
    frame.points.reset();
    CanvasItem out = apply(Drag::move, frame, by.x(), by.y(), false);
    out.points = item.points;
    return out;
}

std::optional<double> dragRotation(const CanvasItem& original, QPointF from, QPointF to, bool snap)
{
    const QPointF c = centreOf(original);
    const double a0 = std::atan2(from.y() - c.y(), from.x() - c.x());
    const double a1 = std::atan2(to.y() - c.y(), to.x() - c.x());
    double angle = std::fmod((a1 - a0) / kDegree + rotationOf(original), 360.0);
    if (angle < 0)
        angle += 360;
    if (snap) {
        const double step = isLineLike(original) ? 45 : 15;
        angle = std::round(angle / step) * step;
    }
    if (!std::isfinite(angle))
        return original.rotation;
    if (std::abs(angle) < 0.5 || angle >= 359.5)
        return std::nullopt;
    return angle;
}

CanvasItem rotated90(const CanvasItem& item)
{
    CanvasItem out = item;
    const double theta = rotationOf(item);
    if (isLineLike(item) && theta == 0) {
        // The ends turn about the midpoint; cos 90° comes out as 6.1e-17 and is
        // rounded away with the thousandths.
        const QPointF c = centreOf(item);
        const QPointF start = turned({item.x, item.y}, c, 90);
        const QPointF end = turned({item.x + item.w, item.y + item.h}, c, 90);
        out.x = roundedToThousandths(start.x());
        out.y = roundedToThousandths(start.y());
        out.w = roundedToThousandths(end.x() - start.x());
        out.h = roundedToThousandths(end.y() - start.y());
        return finiteOr(item, out);
    }
    const double angle = std::fmod(std::floor(theta / 90) * 90 + 90, 360.0);
    if (angle == 0)
        out.rotation.reset();
    else
        out.rotation = angle;
    return finiteOr(item, out);
}

CanvasItem fittedToPoints(const CanvasItem& item)
{
    if (!item.points || item.points->isEmpty())
        return item;
    double minX = item.points->first().x;
    double maxX = minX;
    double minY = item.points->first().y;
    double maxY = minY;
    for (const CanvasPoint& p : *item.points) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    CanvasItem out = item;
    out.x = minX;
    out.y = minY;
    out.w = std::max(1.0, maxX - minX);
    out.h = std::max(1.0, maxY - minY);
    return finiteOr(item, out);
}

CanvasItem duplicate(const CanvasItem& item, const CanvasDoc& doc)
{
    const double d = 0.04 * std::min(doc.width, doc.height);
    CanvasItem out = item;
    out.x += d;
    out.y += d;
    if (item.points)
        out.points = mappedPoints(*item.points, [&](QPointF p) { return p + QPointF(d, d); });
    if (!isFinite(out))
        out = item;
    out.id = QUuid::createUuid();
    return out;
}

CanvasItem scaled(const CanvasItem& item, double factor)
{
    if (std::isnan(factor))
        return item;
    const double f = std::max({factor, kMinSide / std::max(item.w, 1.0), kMinSide / std::max(item.h, 1.0)});
    CanvasItem out = item;
    out.w = item.w * f;
    out.h = item.h * f;
    out.x = item.x + (item.w - out.w) / 2;
    out.y = item.y + (item.h - out.h) / 2;
    return finiteOr(item, out);
}

void moveItem(const QUuid& id, int by, QList<CanvasItem>& items)
{
    const auto it = std::find_if(items.cbegin(), items.cend(), [&](const CanvasItem& item) { return item.id == id; });
    if (it == items.cend())
        return;
    const qsizetype index = it - items.cbegin();
    const qsizetype target = std::clamp<qsizetype>(index + by, 0, items.size() - 1);
    if (target != index)
        items.swapItemsAt(index, target);
}

} // namespace CanvasEditing
