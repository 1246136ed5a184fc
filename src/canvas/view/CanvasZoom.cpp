#include "canvas/view/CanvasZoom.h"

#include <cmath>

namespace CanvasZoom {

namespace {

// The percentage as text without going through an integer: a scale from a
// broken file can be far beyond any integer's range.
QString percentNumber(double scale)
{
    const double p = std::round(scale * 100);
    if (!std::isfinite(p))
        return QStringLiteral("–");
    // -0 would print as "-0".
    return QString::number(p == 0 ? 0.0 : p, 'f', 0);
}

} // namespace

bool isUsable(double zoom)
{
    return std::isfinite(zoom);
}

double clamped(double zoom)
{
    if (zoom < kMinZoom)
        zoom = kMinZoom;
    if (zoom > kMaxZoom)
        zoom = kMaxZoom;
    return zoom;
}

double zoomedIn(double zoom)
{
    return clamped(zoom * kStep);
}

double zoomedOut(double zoom)
{
    return clamped(zoom / kStep);
}

double pinched(double zoom, double magnification)
{
    return clamped(zoom * (1 + magnification));
}

QString percentText(double scale)
{
    return percentNumber(scale) + u'%';
}

QString pillAccessibleLabel(double scale)
{
    return QStringLiteral("Zoom ") + percentNumber(scale) + QStringLiteral(" percent. Fit the whole canvas");
}

} // namespace CanvasZoom
