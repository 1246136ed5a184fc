#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>

class QPainter;

// The status item's icon: a panel hanging from the menu bar with two lines of
// text and three dots, drawn on an 18 by 18 point grid from the top-left.
inline constexpr double kStatusIconPoints = 18;

// Draws the icon into `rect` (scaled from the 18-point grid), in `color`,
// leaving everything outside the strokes and dots untouched.
void drawStatusIcon(QPainter& painter, const QRectF& rect, const QColor& color = Qt::black);

// The icon alone on a transparent image of `points` square at `dpr`.
QImage statusIconImage(double points = kStatusIconPoints, double dpr = 1, const QColor& color = Qt::black);

// The large copy for snapshots: the icon in black filling 144 by 144 points of white.
inline constexpr double kExportIconPoints = 144;
void drawExportIcon(QPainter& painter, const QRectF& rect);
QImage exportIconImage(double dpr = 1);

// The tray's icon at the usual tray sizes. Trays here cannot tint a template
// image, so it takes the colour of the desktop's text and is marked as a mask
// for the platforms that can.
QIcon statusTrayIcon(const QColor& color);
