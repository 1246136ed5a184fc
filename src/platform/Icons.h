#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

// Symbol images by the names the tools use ("gearshape", "plus.circle"):
// monochrome glyphs rendered from SVG and tinted with one colour. Rendered
// pixmaps are cached by name, size, pixel ratio and colour.
namespace Icons {

// Every symbol name that has an image.
QStringList names();
bool exists(const QString& name);

// The glyph tinted in `color`, `side` device-independent pixels square, at the
// given device pixel ratio. An unknown name gives a null pixmap.
QPixmap pixmap(const QString& name, int side, qreal dpr, const QColor& color);

// The side of a glyph drawn beside text of `pointSize` layout points.
int sideForPointSize(double pointSize);

// Draws the glyph for text of `pointSize` points, centred in `box`, at the
// painter's pixel ratio. Draws nothing for an unknown name.
void paint(QPainter& painter, const QRectF& box, const QString& name, double pointSize,
           const QColor& color);

// Number of pixmaps held; the cache forgets everything when it grows large.
int cacheSize();

} // namespace Icons
