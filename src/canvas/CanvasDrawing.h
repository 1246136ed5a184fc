#pragma once

#include "canvas/CanvasDoc.h"

#include <QColor>
#include <QImage>
#include <QUuid>

#include <functional>
#include <optional>

class QPainter;

// The one renderer of a canvas, for the screen and for exported pictures:
// background, items back to front, then (on screen) the selection frame and
// handles of the selected item. QtGui only, so a test paints into a QImage.
namespace CanvasDrawing {

// Where image items get their pictures: CanvasStore::image(name), or nothing
// (a null image) for a picture that can't be read.
using Pictures = std::function<QImage(const QString& name)>;

// Freehand strokes are stroked in pieces of this many points: Qt's stroker
// slows down sharply on one long path.
inline constexpr qsizetype kStrokeChunk = 500;

// Paints `doc` with the painter's current transform standing for the canvas's
// top-left corner, scaled by `scale` screen units per canvas point (1 for an
// export). The item whose id is `hidden` is left out (the text being edited
// in place); the selection marks of `selected` are drawn in `accent`, at a
// fixed size on screen whatever the scale, even when it is hidden. A canvas
// whose size is not sane (see CanvasExport::isSaneSize) or a scale that is
// not a positive finite number paints nothing. The painter's state is kept.
void render(QPainter& painter, const CanvasDoc& doc, double scale, const std::optional<QUuid>& selected,
            const std::optional<QUuid>& hidden, const QColor& accent, const Pictures& pictures = {});

} // namespace CanvasDrawing
