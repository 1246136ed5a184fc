#pragma once

#include "canvas/CanvasDoc.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QUuid>

#include <functional>
#include <optional>

class QPainter;

// The one renderer of a canvas, for the screen and for exported pictures:
// background, items back to front, then (on screen) the selection frame and
// handles of the selected item. QtGui only, so a test paints into a QImage.
namespace CanvasDrawing {

// Where image items get their pictures: a copy of the picture of that name
// for drawing it `shown` device pixels large (CanvasStore::pictures, any
// size that is at hand), or nothing (a null image) for a picture that can't
// be read or isn't read yet.
using Pictures = std::function<QImage(const QString& name, QSize shown)>;

// Asked between items and between pieces of a long stroke: true gives up the
// rest of the drawing (a picture drawn on another thread that is no longer
// wanted).
using Stop = std::function<bool()>;

// Freehand strokes are stroked in pieces of this many points: Qt's stroker
// slows down sharply on one long path.
inline constexpr qsizetype kStrokeChunk = 500;
// ... or of this many device pixels of length, where long segments cross.
inline constexpr double kStrokeChunkPixels = 256;

// A point of a freehand stroke closer than this to the last point drawn
// (in device pixels) is left out: it can't change what the device shows.
inline constexpr double kStrokeTolerance = 0.25;

// A point of a freehand stroke farther than this from the canvas on either
// axis can't be placed: the lengths and turns of its segments would pass
// what a double holds. It is left out, and the stroke goes on from the
// point before it to the next point that can be placed.
inline constexpr double kFarthestPoint = 1e150;

// The stroke thinned for a device showing `devicePerPoint` device pixels per
// canvas point: each point closer than kStrokeTolerance device pixels to the
// last point kept is left out, and the last point is always kept; points that
// can't be placed (kFarthestPoint) are left out too. Every point of the result
// is a point of the stroke, and the thinned path stays within that tolerance
// of the original. Points come back in canvas points; nothing when `stop`
// asked to give up.
std::optional<QList<QPointF>> thinnedStroke(const QList<CanvasPoint>& points, double devicePerPoint,
                                            const Stop& stop = {});
// How many points thinnedStroke keeps, counted no further than limit + 1:
// asking whether a stroke of millions of points thins to a few thousand
// stops early and keeps no copy of them.
qsizetype thinnedSize(const QList<CanvasPoint>& points, double devicePerPoint, qsizetype limit);

// Freehand strokes brought down to the device once for a picture drawn in
// parts (the bands of an export): the first part reduces each stroke for the
// whole picture, and every part strokes only the pieces that reach it. Parts
// must differ only in where they lie, not in their scale.
struct StrokeParts {
    struct Stroke {
        double devicePerPoint = 0;
        QList<QPolygonF> runs; // canvas points, in the stroke's own (unturned) frame
        QList<QRectF> bounds;  // of each run, with the pen's reach
    };
    QHash<QUuid, Stroke> strokes;
};

// What a picture is painted for: on screen a text item of line breaks alone
// shows its faint placeholder (CanvasTextLayout::kPlaceholder) where it is;
// an exported picture shows only the canvas.
enum class Target { screen, picture };

// Paints `doc` with the painter's current transform standing for the canvas's
// top-left corner, scaled by `scale` screen units per canvas point (1 for an
// export). The item whose id is `hidden` is left out (the text being edited
// in place); the selection marks of `selected` are drawn in `accent`, at a
// fixed size on screen whatever the scale, even when it is hidden. A canvas
// whose size is not sane (see CanvasExport::isSaneSize) or a scale that is
// not a positive finite number paints nothing. The painter's state is kept.
// Freehand strokes are thinned to the device's pixels (thinnedStroke) and
// reduced to the parts that paint pixels not yet painted
// (CanvasStrokes::reduce); texts are laid out only as far as can be seen.
// With `parts`, strokes are reduced once for the whole canvas and kept there
// for the next part. Returns false when `stop` gave up part way.
bool render(QPainter& painter, const CanvasDoc& doc, double scale, const std::optional<QUuid>& selected,
            const std::optional<QUuid>& hidden, const QColor& accent, const Pictures& pictures = {},
            const Stop& stop = {}, StrokeParts* parts = nullptr, Target target = Target::screen);

} // namespace CanvasDrawing
