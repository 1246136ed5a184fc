#pragma once

#include <QString>

// The canvas tool's zoom: a factor of 1 to 8 over the scale that fits the
// whole canvas into its area, changed in steps of 1.5 by the buttons and
// freely by pinching, and shown as a percentage of screen points per canvas
// point in the zoom pill.
namespace CanvasZoom {

inline constexpr double kMinZoom = 1;
inline constexpr double kMaxZoom = 8;
inline constexpr double kStep = 1.5;
// The pill hides this long after the last zoom action.
inline constexpr int kPillHideMs = 2000;

// Below 1 becomes 1 first, then above 8 becomes 8. A value that is not a
// number gives nothing: the caller keeps the zoom it had.
double clamped(double zoom);
bool isUsable(double zoom);

double zoomedIn(double zoom);
double zoomedOut(double zoom);
// A pinch of magnification m multiplies the zoom by 1 + m.
double pinched(double zoom, double magnification);

// The pill's text: the scale as a whole percentage, halves away from zero
// ("37%"); a scale that is not a finite number shows a dash ("–%").
QString percentText(double scale);
// "Zoom 37 percent. Fit the whole canvas"
QString pillAccessibleLabel(double scale);

} // namespace CanvasZoom
