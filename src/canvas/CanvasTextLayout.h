#pragma once

#include "canvas/CanvasDoc.h"
#include "platform/ColourEmoji.h"

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPaintDevice;
class QPainter;

// Laying a text out only as far as it can be seen. Qt lays out (and shapes)
// whatever text it is given, so a megabyte of text costs a second or more
// on every paint; here the layout is given a growing start of the text and
// stops once its lines are taller than can be seen. The lines kept are those
// the whole text would have, since lines are broken from the start.
namespace CanvasTextLayout {

// At most this many characters are laid out, whatever the height allows.
inline constexpr qsizetype kMaxLaidChars = 200'000;

// What a text item with no ink of its own shows in its place on screen, in
// its colour made this faint: an empty text in the editor, a text of line
// breaks alone also on the canvas. Exported pictures never show it.
inline constexpr QStringView kPlaceholder = u"Text";
inline constexpr double kPlaceholderOpacity = 0.35;

// Whether `text` holds something, and only line feeds, carriage returns and
// line separators.
bool onlyLineBreaks(QStringView text);

// What laying out and drawing a text costs, in plain characters (see
// ColourEmoji::cost).
qsizetype layoutCost(const QString& text);

struct Laid {
    double width = 0; // the widest line's natural width
    double height = 0; // the lines' total height
    qsizetype chars = 0; // how much of the text the lines hold
    bool cut = false; // the text goes on past the lines
    // The colour emoji among the lines (positions in the text), and the text
    // they come from: see draw.
    using Colour = ColourEmoji::Colour;
    QList<Colour> colour;
    QString text;
    // The faces the colour emoji come from (Colour::font): the text's own,
    // then the colour emoji face.
    QList<QFont> fonts;
};

// How tall a text item's lines may get (canvas points) before the rest can't
// be seen: twice the canvas's diagonal and the frame's height past the
// frame's middle, whatever the item's turn. A text taller than that shows
// its beginning, centred as the whole would be.
double reach(const CanvasDoc& doc, const CanvasItem& item);

// Lays `text` out (for `device`'s resolution) in lines of `wrapWidth`,
// breaking between words or, inside a word wider than a line, anywhere;
// lines are made until they are taller than `maxHeight` (at least one line).
//
// Colour emoji are laid out as stand-ins (see ColourEmoji) and drawn by
// draw; emoji are taken from the colour emoji face ahead of `font`
// (ColourEmoji::asksForColour). A line feed, a carriage return or both
// together end a line. Positions, lines and carets are those of the text
// itself.
// `expected` is how much of the text the lines probably hold (what they
// held before a key, say): the first try takes that much.
std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font, QPaintDevice* device, double wrapWidth,
                                    double maxHeight, Laid& laid, qsizetype expected = 0);

// Draws a laid text as QTextLayout::draw does (`clip` in the painter's
// coordinates, `selections` as there), with its colour emoji, on a painter
// of the device it was laid out for. Only the lines within `clip` (or the
// painter's clip, or its window) are drawn.
void draw(const QTextLayout& layout, const Laid& laid, QPainter* painter, QPointF origin,
          const QList<QTextLayout::FormatRange>& selections = {}, const QRectF& clip = {});

// How many emoji pictures have been drawn into the cache (tests).
int emojiPicturesMade();

// Places the lines of a laid text as an alignment says within their own
// block (the smaller of the wrap width and the widest line).
void alignLines(QTextLayout& layout, const Laid& laid, double wrapWidth, int alignment);

} // namespace CanvasTextLayout
