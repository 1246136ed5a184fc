#pragma once

#include "sheet/engine/Sheet.h"
#include "sheet/engine/Value.h"

#include <QLocale>
#include <QString>
#include <Qt>

#include <functional>
#include <optional>

// What one cell shows, from its shown value and its format: the text, where it
// sits, and which colour it takes. No painting here.
namespace CellDisplay {

QString displayText(const CellValue& value, const CellFormat& format, const QLocale& locale = QLocale());

// How wide a text is drawn, in the units of the width it must fit.
using TextWidth = std::function<double(const QString&)>;

// The text a cell shows within `width`. A number is never cut, since what
// was left would read as another number: when its text is too wide it shows
// with fewer decimals, then (when its format is no currency or percent) in
// scientific form, and when nothing fits, as "#" filling the width. Any other
// value shows its display text, which the frame cuts.
QString fittedText(const CellValue& value, const CellFormat& format, double width, const TextWidth& measure,
                   const QLocale& locale = QLocale());

// Always vertically centred. "l", "c" and "r" decide; otherwise numbers sit
// right and everything else left.
Qt::Alignment alignment(const CellValue& value, const CellFormat& format);

// The part of a cell's text that can show in a cell of `lines` lines: a cell
// is at most 260 points wide and 8 lines high, so a few hundred characters
// cover it, and a text of millions would otherwise be laid out whole on every
// paint. One line shows the first line of the text where the alignment puts
// it (the start, the middle or the end); several lines show the start.
inline constexpr qsizetype kShownCharactersPerLine = 200;
QString visiblePart(const QString& text, Qt::Alignment alignment, int lines);

// The palette index of the text colour, or nothing for the primary text
// colour. Errors are always red, whatever the format says.
enum class Ink { primary, error, palette };
Ink ink(const CellValue& value, const CellFormat& format);

// "B2, 42" or "D4, empty".
QString accessibleLabel(const QString& ref, const QString& displayText);

} // namespace CellDisplay
