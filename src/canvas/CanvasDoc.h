#pragma once

#include <QLatin1String>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

// The values a canvas is made of. Every length is in canvas points from the
// canvas's top-left corner, y growing downwards; one canvas point is one pixel
// of an exported picture. Angles are degrees, positive clockwise on screen.
// Colours are indexes into the canvas palette (CanvasStyle.h), kept as they
// were written and clamped only where they are drawn.

// One point of a freehand stroke, in canvas coordinates (not relative to the
// item's frame). A file may give a point more than two numbers: the extra
// ones ride along until the stroke is moved, resized or duplicated, which
// rewrite every point as two numbers.
struct CanvasPoint {
    double x = 0;
    double y = 0;
    QList<double> extra;

    QPointF toPointF() const { return {x, y}; }
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// The kinds the program draws. An item may hold any other kind: it survives
// reading and writing, draws nothing, and can still be selected and moved.
namespace CanvasKind {
inline constexpr QLatin1String rect("rect");
inline constexpr QLatin1String ellipse("ellipse");
inline constexpr QLatin1String triangle("triangle");
inline constexpr QLatin1String line("line");
inline constexpr QLatin1String arrow("arrow");
inline constexpr QLatin1String draw("draw");
inline constexpr QLatin1String text("text");
inline constexpr QLatin1String sticker("sticker");
inline constexpr QLatin1String image("image");
} // namespace CanvasKind

// One item of a canvas. Fields in file order; an absent optional field is
// never written. What an absent field means is answered by the helpers below
// and by CanvasStyle.h, so every reader agrees.
struct CanvasItem {
    QUuid id;
    QString kind;
    // The frame; for "line" and "arrow" the start point (x, y) and the signed
    // extent (w, h) to the end point.
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    qint64 color = 0; // fill of shapes, stroke of lines and strokes, colour of text
    std::optional<QString> text; // words of "text", emoji of "sticker"
    std::optional<QList<CanvasPoint>> points; // the stroke of "draw"
    std::optional<QString> image; // picture file name inside the canvas folder
    std::optional<QString> font; // "rounded", "regular", "serif", "mono" or "hand"
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<QString> align; // "left", "center" or "right"
    std::optional<qint64> outline; // outline of a shape, border of a picture
    std::optional<QString> outlineWidth; // "thin" or "thick"
    std::optional<bool> rounded;
    std::optional<QString> thickness; // "thin", "medium" or "thick"
    std::optional<bool> dashed;
    std::optional<bool> keepRatio;
    std::optional<double> rotation; // degrees about the frame's centre; 0 is stored as absent

    // All 21 fields equal; a NaN never compares equal.
    friend bool operator==(const CanvasItem&, const CanvasItem&) = default;
};

// One canvas: a fixed-size picture of items, back to front (the last item is
// drawn on top and found first by the hit test).
struct CanvasDoc {
    QUuid id;
    QString name;
    double width = 1080;
    double height = 1080;
    std::optional<qint64> background; // absent: transparent
    QList<CanvasItem> items;

    friend bool operator==(const CanvasDoc&, const CanvasDoc&) = default;
};

// The longest side a canvas may have to be drawn or exported; a file can hold
// any number, and a picture of 2^20 pixels a side would not fit in memory.
inline constexpr double kMaxCanvasSide = 16384;
// Width and height finite, above 0 and at most kMaxCanvasSide.
bool hasSaneSize(const CanvasDoc& doc);

// A canvas as the program makes one: fresh id, 1080 by 1080, white, empty.
CanvasDoc makeCanvasDoc(const QString& name);

// --- Reading fields with their defaults.

// Lines and arrows store a start point and a signed extent instead of a frame.
bool isLineLike(const CanvasItem& item);
// The frame made standard: a negative width or height turned positive by
// moving the origin (for lines, the bounding box of the two ends).
QRectF frameOf(const CanvasItem& item);
QPointF centreOf(const CanvasItem& item);
// The turn in degrees, 0 when absent.
double rotationOf(const CanvasItem& item);
// Stickers always keep their proportions; pictures unless keepRatio is false.
bool keepsRatio(const CanvasItem& item);
// Text is bold unless bold is false, italic only when italic is true.
inline bool isBold(const CanvasItem& item) { return item.bold.value_or(true); }
inline bool isItalic(const CanvasItem& item) { return item.italic.value_or(false); }
inline bool isDashed(const CanvasItem& item) { return item.dashed.value_or(false); }
inline bool isRounded(const CanvasItem& item) { return item.rounded.value_or(false); }

enum class CanvasAlign { left, center, right };
// Anything but "center" and "right" is left.
CanvasAlign alignOf(const CanvasItem& item);

// True when every number of the item is finite: the editing operations give
// back the item unchanged rather than a result that could not be saved.
bool isFinite(const CanvasItem& item);
