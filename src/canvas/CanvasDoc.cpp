/*
 * Makes an empty canvas and answers questions about canvases and items. No function keeps state or
 * alters its argument: absent fields and negative extents are resolved on each call, not written
 * back.
 */
#include "canvas/CanvasDoc.h"

#include <cmath>

CanvasDoc makeCanvasDoc(const QString& name)
{
    CanvasDoc doc;
    doc.id = QUuid::createUuid();
    doc.name = name;
    doc.width = 1080;
    doc.height = 1080;
    doc.background = 1;
    return doc;
}

// Infinity fails the upper bound, so it needs no test of its own; a side of exactly kMaxCanvasSide
// passes.
bool hasSaneSize(const CanvasDoc& doc)
{
    // Written so that NaN fails every comparison.
    return doc.width > 0 && doc.height > 0 && doc.width <= kMaxCanvasSide && doc.height <= kMaxCanvasSide;
}

bool isLineLike(const CanvasItem& item)
{
    return item.kind == CanvasKind::line || item.kind == CanvasKind::arrow;
}

QRectF frameOf(const CanvasItem& item)
{
    return QRectF(item.x, item.y, item.w, item.h).normalized();
}

QPointF centreOf(const CanvasItem& item)
{
    // QRectF::center() of a normalised rectangle, written out so that a huge
    // frame does not overflow in x + w.
    const double left = item.w < 0 ? item.x + item.w : item.x;
    // With y 470 and h -70 the top is 400, and the centre's y is 400 + 35 = 435.
    const double top = item.h < 0 ? item.y + item.h : item.y;
    return {left + std::abs(item.w) / 2, top + std::abs(item.h) / 2};
}

double rotationOf(const CanvasItem& item)
{
    return item.rotation.value_or(0);
}

bool keepsRatio(const CanvasItem& item)
{
    if (item.kind == CanvasKind::sticker)
        return true;
    // keepRatio counts for pictures alone: set on a rect, it is ignored here.
    return item.kind == CanvasKind::image && item.keepRatio.value_or(true);
}

CanvasAlign alignOf(const CanvasItem& item)
{
    // An absent align equals no string, so it falls through to left.
    if (item.align == QLatin1String("center"))
        return CanvasAlign::center;
    if (item.align == QLatin1String("right"))
        return CanvasAlign::right;
    return CanvasAlign::left;
}

bool isFinite(const CanvasItem& item)
{
    if (!std::isfinite(item.x) || !std::isfinite(item.y) || !std::isfinite(item.w) || !std::isfinite(item.h))
        return false;
    if (item.rotation && !std::isfinite(*item.rotation))
        return false;
    if (item.points) {
        for (const CanvasPoint& p : *item.points) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
            // One NaN among a point's extra numbers fails the whole item too.
            for (double e : p.extra) {
                if (!std::isfinite(e))
                    return false;
            }
        }
    }
    return true;
}
