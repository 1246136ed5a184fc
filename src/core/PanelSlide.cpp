#include "core/PanelSlide.h"

#include "core/Prefs.h"

#include <algorithm>
#include <cmath>

namespace PanelSlide {

double progress(double elapsedSeconds, double durationSeconds)
{
    if (!(durationSeconds > 0))
        return 1;
    return std::clamp(elapsedSeconds / durationSeconds, 0.0, 1.0);
}

double easeOut(double p)
{
    const double rest = 1 - std::clamp(p, 0.0, 1.0);
    return 1 - rest * rest * rest * rest;
}

int heightAt(double h0, double target, double p)
{
    const double h = std::round(h0 + (target - h0) * easeOut(p));
    return static_cast<int>(std::max<double>(kClosedHeight, h));
}

int nextTickDelayMs(double elapsedSeconds)
{
    const double tick = 1.0 / kTicksPerSecond;
    const double elapsed = std::max(0.0, elapsedSeconds);
    // A tick that lands a hair early would otherwise count as the same slot.
    const double next = (std::floor(elapsed / tick + 1e-6) + 1) * tick;
    return std::max(1, static_cast<int>(std::ceil((next - elapsed) * 1000 - 1e-6)));
}

double panelLeft(const QRectF& anchor, const QRectF& screen, double width, std::optional<double> currentLeft)
{
    double x = currentLeft.value_or(anchor.center().x() - width / 2);
    if (x <= screen.left() + kScreenMargin)
        x = screen.left() + kScreenMargin;
    if (screen.right() - width - kScreenMargin < x)
        x = screen.right() - width - kScreenMargin;
    return x;
}

Side panelSide(const QRectF& anchor, const QRectF& area, double fullHeight)
{
    const double roomBelow = area.bottom() - anchor.bottom();
    const double roomAbove = anchor.top() - area.top();
    if (fullHeight <= roomBelow)
        return Side::below;
    if (fullHeight <= roomAbove)
        return Side::above;
    return roomAbove > roomBelow ? Side::above : Side::below;
}

PanelPlace panelPlace(const QRectF& anchor, const QRectF& area, double width, double height, double fullHeight,
                      std::optional<double> currentLeft, std::optional<Side> keptSide)
{
    PanelPlace place;
    place.side = keptSide.value_or(panelSide(anchor, area, fullHeight));
    // The full panel stays inside the area: against the anchor where it
    // fits, else pushed back in (over the anchor, on a short screen). An
    // area shorter than the panel keeps its top edge, where the header is.
    if (place.side == Side::below) {
        const double top = std::min(anchor.bottom(), area.bottom() - fullHeight);
        place.fixedEdge = std::max(top, area.top());
    } else {
        const double bottom = std::min(anchor.top(), area.bottom());
        place.fixedEdge = std::max(bottom, area.top() + fullHeight);
    }
    const QRectF start(panelLeft(anchor, area, width, currentLeft), 0, width, 0);
    place.frame = frameAtHeight(start, place.side, place.fixedEdge, height);
    return place;
}

QRectF frameAtHeight(const QRectF& frame, Side side, double fixedEdge, double height)
{
    const double top = side == Side::below ? fixedEdge : fixedEdge - height;
    return {frame.x(), top, frame.width(), height};
}

GrowDirection growDirection(double left, const QRectF& screen)
{
    // Half a point of slack: a panel of the largest width against the margin
    // grows to the left like every narrower one there.
    const bool roomToTheRight = left + Prefs::kMaxWidth < screen.right() - kScreenMargin - 0.5;
    return roomToTheRight ? GrowDirection::right : GrowDirection::left;
}

QSizeF clampPanelSize(double width, double height)
{
    double w = Prefs::kMinWidth;
    if (width > Prefs::kMaxWidth)
        w = Prefs::kMaxWidth;
    else if (width > Prefs::kMinWidth)
        w = std::round(width);
    double h = Prefs::kMinHeight;
    if (height > Prefs::kMinHeight)
        h = std::round(std::min(height, Prefs::kMaxHeight));
    return {w, h};
}

ClickAction leftClickAction(bool panelVisible, bool closing)
{
    return panelVisible && !closing ? ClickAction::close : ClickAction::open;
}

} // namespace PanelSlide
