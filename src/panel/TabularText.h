#pragma once

#include <QFont>
#include <QString>

class QPainter;
class QPointF;
class QRectF;

// Text whose digits all take the width of the widest one, so a counting
// clock does not jitter and numbered items line up. Qt 6.4 cannot ask the font for its tabular figures,
// so each digit is centred in a cell of that width.
namespace TabularText {

double width(const QFont& font, const QString& text);
void draw(QPainter& painter, const QFont& font, const QPointF& baselineStart, const QString& text);

// The font for `text` in `width`: `font` itself when the text fits, else
// shrunk as needed but never below `smallestScale` of its size.
QFont fitted(const QFont& font, const QString& text, double width, double smallestScale);

// Draws one line in `rect` (left-aligned, vertically centred) with tabular
// digits, cut with "…" when even the fitted font does not fit.
void drawLine(QPainter& painter, const QFont& font, const QRectF& rect, const QString& text,
              Qt::Alignment alignment = Qt::AlignLeft);

} // namespace TabularText
