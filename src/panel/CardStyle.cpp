/*
 * Draws a card as one blended fill behind the content and a hairline over it. The overrides at the
 * end pass the widget's rectangle, radius and palette to the static painters, which code without a
 * card widget can call for the same look. Colours are worked out from the palette on each call and
 * are not stored.
 */
#include "panel/CardStyle.h"

#include "panel/Frost.h"
#include "panel/PanelPalette.h"
#include "panel/RoundedBox.h"

#include <QPainter>
#include <QPainterPath>

CardStyle::CardStyle(double radius, QWidget* parent)
    : Surface(parent)
    , m_radius(radius)
{
}

CardStyle* CardStyle::wrap(QWidget* content, double radius, QWidget* parent)
{
    auto* card = new CardStyle(radius, parent);
    card->setContent(content);
    return card;
}

QPainterPath CardStyle::shape(const QRectF& rect, double radius)
{
    // A circular corner of the same radius stands in for the continuous one.
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QColor CardStyle::tint(const QPalette& palette)
{
    return QColor::fromRgbF(1, 1, 1, PanelPalette::isDark(palette) ? 0.07f : 0.5f);
}

// Mixes each channel as wash × alpha + frost × (1 − alpha): in the light appearance a frost
// channel of 0.8 becomes 1 × 0.5 + 0.8 × 0.5 = 0.9. The frost's own alpha is kept, since the mix
// holds only over an opaque base.
QColor CardStyle::fill(const QPalette& palette)
{
    // Full-strength frost is opaque, and the wash lies evenly over it: one colour.
    const QColor frost = Frost::color(1, palette);
    const QColor wash = tint(palette);
    const double a = wash.alphaF();
    return QColor::fromRgbF(float(wash.redF() * a + frost.redF() * (1 - a)),
                            float(wash.greenF() * a + frost.greenF() * (1 - a)),
                            float(wash.blueF() * a + frost.blueF() * (1 - a)), frost.alphaF());
}

void CardStyle::paintBackground(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette)
{
    RoundedBox::fill(painter, rect, RoundedBox::Radii::all(radius), fill(palette));
}

void CardStyle::paintHairline(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette)
{
    // One point wide, wholly inside the edge.
    RoundedBox::line(painter, rect, RoundedBox::Radii::all(radius), hairline(palette));
}

QColor CardStyle::hairline(const QPalette& palette)
{
    return PanelPalette::withOpacity(PanelPalette::primary(palette), 0.1);
}

void CardStyle::paintBackground(QPainter& painter) const
{
    paintBackground(painter, QRectF(rect()), m_radius, palette());
}

void CardStyle::paintOutline(QPainter& painter) const
{
    paintHairline(painter, QRectF(rect()), m_radius, palette());
}
