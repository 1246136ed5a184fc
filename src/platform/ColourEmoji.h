#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPaintDevice;
class QPainter;

// Colour emoji laid out at a letter's cost. Qt 6.4 inflates a colour
// emoji's picture from PNG each time it shapes the glyph and each time it
// draws it (a tenth of a millisecond each, so seconds for a paragraph of
// emoji), so each one is laid out as a stand-in of the same length, width,
// kind of line break and direction, shaped in the font alone and drawn in no
// colour; paint draws the emoji over the laid lines from pictures kept
// between calls. Positions, lines and carets stay those of the text itself.
namespace ColourEmoji {

// What laying out and drawing a code unit costs, in plain letters: a colour
// emoji is looked up, placed and drawn as a picture, some twenty times a
// letter's cost. Told without a font, from the units alone: pictographs,
// flags and keycaps beyond the BMP (U+1F000 and up lead with 0xD83C to
// 0xD83E), and the older symbols a variation selector or their own default
// shows in colour.
inline constexpr qsizetype kCost = 20;
inline qsizetype unitCost(char16_t c)
{
    return (c >= 0xD83C && c <= 0xD83E) || (c >= 0x2600 && c <= 0x27BF) || c == 0xFE0F ? 1 + kCost : 1;
}
qsizetype cost(QStringView text);

// One colour emoji of a text (a grapheme cluster).
struct Colour {
    qsizetype at = 0;
    qsizetype length = 0;
    double advance = 0; // its width in its font
    int font = 0; // which of the fonts given to paint it was measured in
};

struct StandIns {
    QString text; // the text with its colour emoji replaced
    QList<Colour> colour;
    // The ranges that give the stand-ins their emoji's widths and no
    // colour: `base` with the font alone and a letter spacing.
    QList<QTextLayout::FormatRange> formats;
};

// The colour emoji face (Noto Color Emoji, Debian package
// fonts-noto-color-emoji) at the size of `like`.
QFont face(const QFont& like);

// Whether a character (grapheme cluster) asks to be shown as a colour emoji
// whatever face the text is in: one shown as an emoji by default (😀, ☕,
// flags, the pictographs beyond U+1F000), or any with the emoji variation
// selector (❤️) or a keycap; the text variation selector keeps it a letter.
// Faces such as DejaVu Sans hold many of these as black outlines, which
// would otherwise come first.
bool asksForColour(QStringView cluster);

// `text` laid out in `font` (for `device`'s resolution; none is the screen)
// with its colour emoji replaced by stand-ins. Which characters are colour
// emoji is asked of the font once per character and size. With `emoji` (a
// colour emoji face, see face()), characters that ask for colour
// (asksForColour) are taken from it, ahead of `font`, wherever it has them;
// their Colour::font is then `emojiIndex`.
StandIns standIns(const QString& text, const QFont& font, QPaintDevice* device,
                  const QTextCharFormat& base = QTextCharFormat(), int fontIndex = 0, const QFont* emoji = nullptr,
                  int emojiIndex = 1);

// Selections as drawn over a laid text of stand-ins: a selection draws its
// text again in its own colour, never over the stand-ins.
QList<QTextLayout::FormatRange> selectionsAround(const QList<QTextLayout::FormatRange>& selections,
                                                 const QList<Colour>& colour);

// Draws the colour emoji of a laid text over its lines, on a painter of the
// device it was laid out for, as QTextLayout::draw would at `origin` with
// the painter's pen.
// `colour` are the emoji of `text` (the text before stand-ins) in `fonts`;
// `offset` is where the layout's text starts in `text` (a block of a
// document). Only lines within `area` (the painter's coordinates) are drawn.
void paint(const QTextLayout& layout, QStringView text, qsizetype offset, const QList<Colour>& colour,
           const QList<QFont>& fonts, QPainter* painter, QPointF origin, const QRectF& area);

// The area a painter shows, in its coordinates.
QRectF shownArea(const QPainter* painter);

// How many emoji pictures have been drawn into the cache (tests).
int picturesMade();

} // namespace ColourEmoji
