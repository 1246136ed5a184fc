#pragma once

#include "canvas/CanvasDoc.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

// The tables that give canvas fields their looks: the 20-colour palette, the
// text faces, stroke thicknesses and outline widths, with the labels the
// pickers and the inspector show. The renderer and the pickers read the same
// tables, so what is offered is what is drawn.

struct CanvasPaletteEntry {
    QString name; // "Black" … "Navy"
    QColor color; // opaque sRGB
};

inline constexpr int kCanvasPaletteSize = 20;

// The palette in index order, built once.
const QList<CanvasPaletteEntry>& canvasPalette();
// The colour of a palette index; indexes are clamped into 0 … 19.
QColor paletteColor(qint64 index);

// One choice of a text-valued field: the key written to the file and the
// label shown for it.
struct CanvasChoice {
    QString key;
    QString label;
};

// "rounded" Rounded, "regular" Regular, "serif" Serif, "mono" Mono, "hand" Handwritten.
const QList<CanvasChoice>& canvasFontChoices();
// "thin" Thin, "medium" Medium, "thick" Thick.
const QList<CanvasChoice>& canvasThicknessChoices();
// "thin" Thin, "thick" Thick.
const QList<CanvasChoice>& canvasOutlineWidthChoices();

// The base unit of strokes: the longer canvas side ÷ 130.
double canvasBaseUnit(const CanvasDoc& doc);
// 0.5 for "thin", 2 for "thick", 1 for anything else or absent.
double thicknessFactor(const CanvasItem& item);
// The stroke width of a line, arrow shaft or freehand stroke.
double strokeWidth(const CanvasItem& item, const CanvasDoc& doc);
// Outline and border width: longer side ÷ 90 for "thick", ÷ 260 otherwise.
double outlineWidth(const CanvasItem& item, const CanvasDoc& doc);

// The face of a text item at `size` canvas points: its font key's family
// ("rounded" for anything unknown), bold unless bold is false, italic only
// when italic is true. `logicalDpi` is the paint device's: Qt sizes fonts in
// typographic points, so the size is converted per device.
QFont canvasFont(const CanvasItem& item, double size, int logicalDpi = 96);
// The face of sticker emoji: the colour emoji font first (Qt ignores the
// emoji presentation selector U+FE0F), then the system font.
QFont canvasStickerFont(double size, int logicalDpi = 96);
