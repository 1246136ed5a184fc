#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// The arithmetic behind the panel's slide and its place under the status item:
// free functions with no window, so every rule can be checked from a table.
namespace PanelSlide {

inline constexpr double kOpenSeconds = 0.42;
inline constexpr double kCloseSeconds = 0.3;
inline constexpr int kTicksPerSecond = 60;
// The panel keeps this far inside the screen's left and right edges.
inline constexpr double kScreenMargin = 6;
// The closed panel is one point tall, never zero (a zero-height window vanishes
// from some window managers' stacking and its content would be laid out anew).
inline constexpr int kClosedHeight = 1;

// How far through a slide the clock is: elapsed over duration, at most 1.
// A slide without duration is already over.
double progress(double elapsedSeconds, double durationSeconds);

// Ease-out: fast at first, settling gently, 1 - (1 - p)^4.
double easeOut(double p);

// The panel's height at progress p of a slide from h0 to target, in whole
// points (halves away from zero), never below the closed height.
int heightAt(double h0, double target, double p);

// Milliseconds until the next 1/60-second tick after `elapsedSeconds`, so the
// ticks stay on the beat instead of drifting with each timer's lateness.
int nextTickDelayMs(double elapsedSeconds);

// The panel's left edge: centred on the anchor, or `currentLeft` when given
// (an open panel keeps its place while resized), then kept kScreenMargin inside
// the screen's area; on an area too narrow for both, the right edge wins.
double panelLeft(const QRectF& anchor, const QRectF& screen, double width,
                 std::optional<double> currentLeft = std::nullopt);

// Which side of the status item the panel opens on: below it, growing
// downward from its top edge, or above it (a tray at the bottom of the
// screen), growing upward from its bottom edge.
enum class Side { below, above };

// Below the anchor when the full height fits there inside the area, else
// above it when it fits there, else on the side with more room.
Side panelSide(const QRectF& anchor, const QRectF& area, double fullHeight);

// Where the panel goes and how it grows.
struct PanelPlace {
    QRectF frame;
    Side side = Side::below;
    // The edge that stays put while the panel slides: the top edge below
    // the anchor, the bottom edge above it.
    double fixedEdge = 0;
    bool operator==(const PanelPlace&) const = default;
};

// The whole place inside `area`, the screen's available area (without the
// desktop's own panels and trays): `width` wide and `height` tall (the start
// height of an opening slide, or the full height) on the side that
// `fullHeight` fits (or `keptSide`, for an open panel being resized),
// against the anchor's edge, moved only as far as needed to keep the full
// panel inside the area. Left and right it keeps kScreenMargin inside the area.
PanelPlace panelPlace(const QRectF& anchor, const QRectF& area, double width, double height, double fullHeight,
                      std::optional<double> currentLeft = std::nullopt, std::optional<Side> keptSide = std::nullopt);

// The frame of a panel `height` tall whose fixed edge is `fixedEdge`.
QRectF frameAtHeight(const QRectF& frame, Side side, double fixedEdge, double height);

// Which way the grip widens the panel. A panel whose left edge leaves no room
// for the largest width to its right (a tray near the screen's right edge,
// where it usually sits) grows to the left: its right edge stays and the
// grip sits at its bottom-left corner, so one drag reaches every width with
// the grip under the pointer.
enum class GrowDirection { right, left };
GrowDirection growDirection(double left, const QRectF& screen);

// A size asked for by the grip, brought inside the panel's limits and rounded
// to whole points (halves away from zero). Something that is not a number
// counts as the smallest size.
QSizeF clampPanelSize(double width, double height);

// What a left click on the status item does.
enum class ClickAction { open, close };
// An open panel closes; a hidden one opens, and so does a closing one (the
// click reverses the slide from where it is).
ClickAction leftClickAction(bool panelVisible, bool closing);

} // namespace PanelSlide
