#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Rounded boxes for the panel's backgrounds and hairlines, drawn as nine
// patches: the straight parts as plain rectangles, the corners from small
// tiles rendered once and cached. Stroking and filling curved paths on every
// frame costs far more than the whole panel's other drawing.
namespace RoundedBox {

struct Radii {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static Radii all(double r) { return {r, r, r, r}; }
};

// Fills the box's shape.
void fill(QPainter& painter, const QRectF& rect, const Radii& radii, const QColor& color);
// A one-point line lying just inside the box's outline; `bottomEdge` false
// leaves the bottom side open (the sides then run to the bottom).
void line(QPainter& painter, const QRectF& rect, const Radii& radii, const QColor& color, bool bottomEdge = true);

} // namespace RoundedBox
