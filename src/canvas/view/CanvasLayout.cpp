/*
 * Plain arithmetic without state: sizes go in, and sizes, an origin or limits come out. The limits
 * from barLimits are meant to be passed to clampBarOffset.
 */
#include "canvas/view/CanvasLayout.h"

#include <algorithm>
#include <cmath>

namespace CanvasLayout {

namespace {

// Sizes handed to widgets: a scale from a broken file must not reach an
// integer conversion as infinity or NaN.
double usableLength(double v)
{
    if (!std::isfinite(v) || v < 0)
        return 0;
    // Ten million still fits a 32-bit int.
    return std::min(v, 1e7);
}

} // namespace

double fitScale(QSizeF area, QSizeF canvas)
{
    return std::min((area.width() - 12) / canvas.width(), (area.height() - 12) / canvas.height());
}

Content content(QSizeF area, QSizeF canvas, double scale)
{
    Content c;
    c.drawing = QSizeF(usableLength(canvas.width() * scale), usableLength(canvas.height() * scale));
    c.size = QSizeF(std::max(usableLength(area.width()), c.drawing.width()),
                    std::max(usableLength(area.height()), c.drawing.height()));
    // A 300-wide drawing in a 400-wide area starts at 50; once it outgrows the area, at 0.
    c.origin = QPointF((c.size.width() - c.drawing.width()) / 2, (c.size.height() - c.drawing.height()) / 2);
    return c;
}

BarLimits barLimits(QSizeF area, QSizeF barSize)
{
    // Kept at 0 or above for a bar larger than the area, because std::clamp needs its bounds in
    // order.
    return {std::max(0.0, (area.width() - barSize.width()) / 2),
            std::max(0.0, area.height() - barSize.height() - kBarBottomRoom)};
}

QSizeF clampBarOffset(QSizeF offset, BarLimits limits)
{
    return QSizeF(std::clamp(offset.width(), -limits.x, limits.x), std::clamp(offset.height(), -limits.y, 0.0));
}

} // namespace CanvasLayout
