#pragma once

#include <QPointF>
#include <QSizeF>

// Where the canvas tool puts things in its canvas area of W × H points: the
// scale that fits the canvas with 6 points to spare on every side, the
// scrolled content that keeps the canvas centred until it outgrows the area,
// and the room the element bar may be moved in.
namespace CanvasLayout {

// The smaller of (W − 12) ÷ canvas width and (H − 12) ÷ canvas height.
double fitScale(QSizeF area, QSizeF canvas);

// The canvas drawn at `scale`, in whole pixels of the layout (at least 0),
// and the scrolled content around it: at least the area, centred.
struct Content {
    QSizeF drawing; // canvas size × scale
    QSizeF size; // the scrolled content
    QPointF origin; // the drawing's top-left corner in the content
};
Content content(QSizeF area, QSizeF canvas, double scale);

// How far the element bar may move from its resting place at the bottom
// centre: limX either way across, limY upwards.
struct BarLimits {
    double x = 0;
    double y = 0;
};
inline constexpr double kBarBottomRoom = 8;
BarLimits barLimits(QSizeF area, QSizeF barSize);
// Across within [−limX, limX], down within [−limY, 0]: never below rest.
QSizeF clampBarOffset(QSizeF offset, BarLimits limits);

} // namespace CanvasLayout
