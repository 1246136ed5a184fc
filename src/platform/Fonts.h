#pragma once

#include <QFont>
#include <QString>

// The panel's typefaces. Text is sized in layout points (one point is one
// device-independent pixel), so a size never depends on the screen's DPI.
namespace Fonts {

// Registers the rounded faces (Quicksand, Debian package fonts-quicksand) with
// the application. Returns false when none could be read; the default font
// then stands in for the rounded design. Safe to call more than once.
bool registerRounded(const QString& folder = QStringLiteral("/usr/share/fonts/truetype/quicksand"));
bool hasRounded();

// The point size Qt needs so that text is `layoutPoints` pixels high.
double pointSizeFor(double layoutPoints);

// The rounded design at a weight; the nearest registered face is used. The
// first call registers the faces when nobody has tried to yet.
QFont rounded(double layoutPoints, QFont::Weight weight = QFont::Normal);
// The application's default design.
QFont system(double layoutPoints, QFont::Weight weight = QFont::Normal);
QFont monospaced(double layoutPoints, QFont::Weight weight = QFont::Normal);

} // namespace Fonts
