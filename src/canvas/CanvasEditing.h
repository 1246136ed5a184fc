#pragma once

#include "canvas/CanvasDoc.h"

#include <QList>
#include <QPointF>
#include <QUuid>

#include <optional>

// The geometry of editing canvas items: what lies under the pointer, how a
// drag changes an item, quarter turns, duplicates, scaling, handle positions
// and layer moves. Pure functions of their arguments; the callers put the
// results back through CanvasStore::update. The renderer draws the handles
// where these functions place them, so what is drawn and what is hit agree.
//
// Every result is finite: an operation whose arithmetic would overflow (huge
// frames, huge factors) gives back the item it was handed.
namespace CanvasEditing {

// The mode of a drag on an item, kept for the length of the drag.
enum class Drag {
    move, // the whole item follows the pointer
    resize, // bottom-right corner (lines and arrows: the end point) follows
    resizeStart, // the start point of a line or arrow follows
    draw, // a freehand stroke grows (the caller appends the points)
    rotate, // the item turns about the centre of its frame
};

struct Hit {
    Drag drag;
    CanvasItem item;
};

// The hit tolerance on screen; callers pass kHitRadius / on-screen scale.
inline constexpr double kHitRadius = 18;

// Which item and which handle lie under p, with tolerance radius (canvas
// points). The selected item's handles are tried first; then the bodies from
// the top item down (the selected item is not preferred for a move).
std::optional<Hit> hit(const CanvasDoc& doc, const std::optional<QUuid>& selected, QPointF p, double radius);

// The item as it was when the drag began, moved by the pointer's total travel
// (dx, dy); snap (Shift) keeps lines at multiples of 45°. draw and rotate give
// the item back unchanged (see dragRotation).
CanvasItem apply(Drag drag, const CanvasItem& original, double dx, double dy, bool snap);

// The item's frame moved as apply() moves it by (dx, dy), its points left
// where they are and shared, not copied: a drag step of a stroke of millions
// of points costs what one of a rectangle does.
CanvasItem movedFrame(const CanvasItem& item, QPointF by);

// The new rotation of a rotate drag from `from` to `to`: absent for 0, else
// degrees in [0, 360); snap rounds to 45° for lines, 15° for everything else.
std::optional<double> dragRotation(const CanvasItem& original, QPointF from, QPointF to, bool snap);

// A quarter turn clockwise: lines and arrows without a turn swap their end
// points about the midpoint; everything else steps its rotation to the next
// multiple of 90.
CanvasItem rotated90(const CanvasItem& item);

// The frame set to the bounds of the points (at least 1 by 1), after a stroke.
CanvasItem fittedToPoints(const CanvasItem& item);

// A copy with a fresh id, shifted by 4 % of the canvas's shorter side.
CanvasItem duplicate(const CanvasItem& item, const CanvasDoc& doc);

// Scaled about the centre by factor, never below 20 on either side; points
// are left alone (used for stickers and text).
CanvasItem scaled(const CanvasItem& item, double factor);

// Handle points before the item's turn; callers turn them about centreOf().
QPointF resizeHandle(const CanvasItem& item);
QPointF rotateHandle(const CanvasItem& item, double offset);

// Exchanges the item with its neighbour `by` places towards the top (+1) or
// bottom (-1) of the list, clamped to the list; unknown ids change nothing.
void moveItem(const QUuid& id, int by, QList<CanvasItem>& items);

// p turned by `degrees` about c (positive is clockwise on screen, y down).
QPointF turned(QPointF p, QPointF c, double degrees);

// Halves away from zero, then to thousandths, as the snapping stores values.
double roundedToThousandths(double v);

// A stroke point as strokes keep it, drawn or moved: to thousandths of a
// point, which no screen shows, so a file holds a few digits a number
// instead of seventeen and a long stroke stays within what the reader takes.
CanvasPoint strokePoint(QPointF p);

} // namespace CanvasEditing
