#pragma once

#include "sheet/engine/Sheet.h"
#include "sheet/engine/Value.h"

#include <QLocale>
#include <QString>
#include <Qt>

#include <optional>

// What one cell shows, from its shown value and its format: the text, where it
// sits, and which colour it takes. No painting here.
namespace CellDisplay {

QString displayText(const CellValue& value, const CellFormat& format, const QLocale& locale = QLocale());

// Always vertically centred. "l", "c" and "r" decide; otherwise numbers sit
// right and everything else left.
Qt::Alignment alignment(const CellValue& value, const CellFormat& format);

// The palette index of the text colour, or nothing for the primary text
// colour. Errors are always red, whatever the format says.
enum class Ink { primary, error, palette };
Ink ink(const CellValue& value, const CellFormat& format);

// "B2, 42" or "D4, empty".
QString accessibleLabel(const QString& ref, const QString& displayText);

} // namespace CellDisplay
