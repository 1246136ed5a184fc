/*
 * Measures and paints text one character at a time, giving each digit a cell as wide as the font's
 * widest digit and every other character its own advance. Measuring and painting share that rule,
 * so a measured width is exactly the distance the drawing covers. Fitting scales a font by that
 * width, and drawing a line uses it to cut and align before painting.
 */
#include "panel/TabularText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace TabularText {

namespace {

double digitCell(const QFontMetricsF& metrics)
{
    double widest = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest;
}

} // namespace

double width(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    double total = 0;
    for (QChar c : text)
        total += c.isDigit() ? cell : metrics.horizontalAdvance(c);
    return total;
}

void draw(QPainter& painter, const QFont& font, const QPointF& baselineStart, const QString& text)
{
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    painter.setFont(font);
    double x = baselineStart.x();
    for (QChar c : text) {
        const double advance = metrics.horizontalAdvance(c);
        if (c.isDigit()) {
            // With a cell of 8 and a digit 5 wide, the glyph starts 1.5 in and the next character
            // still starts 8 further on.
            painter.drawText(QPointF(x + (cell - advance) / 2, baselineStart.y()), QString(c));
            x += cell;
        } else {
            painter.drawText(QPointF(x, baselineStart.y()), QString(c));
            x += advance;
        }
    }
}

QFont fitted(const QFont& font, const QString& text, double available, double smallestScale)
{
    const double full = width(font, text);
    // Text without width, such as an empty string, returns here, so the division below never meets
    // zero.
    if (full <= available || full <= 0)
        return font;
    QFont smaller = font;
    // 120 wide in 90 available gives 0.75; with a smallest scale of 0.8 the result is 0.8 and the
    // text still overflows.
    const double scale = std::max(smallestScale, available / full);
    smaller.setPointSizeF(font.pointSizeF() * scale);
    return smaller;
}

void drawLine(QPainter& painter, const QFont& font, const QRectF& rect, const QString& text,
              Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    QString shown = text;
    if (width(font, shown) > rect.width()) {
        // Cut at the tail, one character at a time: the texts are short.
        while (!shown.isEmpty() && width(font, shown + u'…') > rect.width())
            shown.chop(1);
        // When not even one character fits beside it, the ellipsis is drawn alone.
        shown += u'…';
    }
    const double w = width(font, shown);
    double x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - w / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - w;
    // Centres the box from ascent to descent: around a centre of 10, ascent 12 and descent 4 put
    // the baseline at 14, so the text spans 2 to 18.
    const double baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    draw(painter, font, QPointF(x, baseline), shown);
}

} // namespace TabularText
