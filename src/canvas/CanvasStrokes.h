#pragma once

#include "canvas/CanvasDrawing.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <cmath>
#include <optional>

// A freehand stroke brought down to what a device can show. However many
// points a stroke has and in whatever order, what it paints is bounded by the
// device's pixels: its segments are walked over a grid of device pixels, and
// the parts of a segment whose pixels earlier parts already paint are left
// out; what is left is stroked. So the cost of drawing a stroke follows the
// pixels it covers, not its points (three million random points across a
// canvas paint the canvas once, not three million times).
namespace CanvasStrokes {

struct Pen {
    double width = 1; // in canvas points
    // Dashes of 2.5 widths with gaps of 2, from the stroke's start. Each
    // dash comes back as its own run, to be stroked solid with flat ends.
    bool dashed = false;
};

struct Reduced {
    // Polylines in canvas points: solid runs for round ends and joins, or
    // (dashed) the pieces of dashes.
    QList<QPolygonF> runs;
    // Cells of the grid that some kept part paints (tests look at the bound).
    qint64 coveredCells = 0;
    qint64 gridCells = 0;
    double cellSize = 1; // device pixels a side
    // Dashes whose cells were looked at (tests look at the bound: the
    // others lie over painted cells and cost nothing).
    qint64 dashesLookedAt = 0;
    qsizetype pointCount() const
    {
        qsizetype n = 0;
        for (const QPolygonF& run : runs)
            n += run.size();
        return n;
    }
};

// A point of `points` whose x is not a number stands for a gap: the path
// breaks there, and the stroke's dashes go on as if `y` canvas points of it
// had passed (a stroke cut to what is drawn).
inline QPointF gapOf(double skipped)
{
    return {qQNaN(), skipped};
}
inline bool isGap(QPointF p)
{
    return std::isnan(p.x());
}

// `points` in canvas points; `toDevice` maps them to device pixels (a
// similarity: scale, turn, move); `visible` is the part of the device that
// is drawn (device pixels): what lies beyond it is left out. A cell counts as
// painted when it lies wholly within a kept part (for a hairline, when the
// part passes through it); a part whose own cells are all painted already is
// left out, so nothing is kept twice and every kept part paints at least one
// cell more. Cells are a device pixel a side for pens up to 16 pixels across,
// and grow with the pen beyond (an eighth of its half width), so the grid
// stays small for an export of a huge canvas. A dashed stroke's dashes over
// painted cells are passed over without being looked at, so its cost too
// follows the cells, not the length of its path. Nothing when `stop` gave up.
std::optional<Reduced> reduce(const QList<QPointF>& points, const QTransform& toDevice, const QRectF& visible,
                              const Pen& pen, const CanvasDrawing::Stop& stop = {});

} // namespace CanvasStrokes
