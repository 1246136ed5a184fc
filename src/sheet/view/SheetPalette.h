#pragma once

#include <QColor>
#include <QString>

#include <array>

// The six named colours a cell's fill and text colour pick from, by index
// modulo six. Each has a light and a dark shade, like the desktop's standard
// colours of the same names.
struct PaletteColor {
    QString name;
    QColor light;
    QColor dark;
    QColor shade(bool darkAppearance) const { return darkAppearance ? dark : light; }
};

const std::array<PaletteColor, 6>& sheetPalette();
// Any stored index, negative ones from hand-edited files included, picks an entry.
const PaletteColor& paletteColor(int index);
