#include "panel/CardStyle.h"

#include "panel/Frost.h"
#include "panel/PanelPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Draws the hairline above the content, following the card's shape.
class CardHairline : public QWidget
{
public:
    explicit CardHairline(CardStyle* card)
        : QWidget(card)
        , m_card(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        CardStyle::paintHairline(p, CardStyle::shape(QRectF(rect()), m_card->radius()), palette());
    }

private:
    CardStyle* m_card;
};

} // namespace

CardStyle::CardStyle(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_hairline = new CardHairline(this);
}

CardStyle* CardStyle::wrap(QWidget* content, double radius, QWidget* parent)
{
    auto* card = new CardStyle(radius, parent);
    card->setContent(content);
    return card;
}

void CardStyle::setContent(QWidget* content)
{
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        layout()->addWidget(content);
    m_hairline->raise();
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

void CardStyle::paintBackground(QPainter& painter, const QPainterPath& shape, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    Frost::paint(painter, shape, 1, palette);
    painter.fillPath(shape, tint(palette));
    painter.restore();
}

void CardStyle::paintHairline(QPainter& painter, const QPainterPath& shape, const QPalette& palette)
{
    // One point wide, wholly inside the edge: stroke the shape clipped to itself, twice as wide.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.strokePath(shape, QPen(PanelPalette::withOpacity(PanelPalette::primary(palette), 0.1), 2));
    painter.restore();
}

void CardStyle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintBackground(p, shape(QRectF(rect()), m_radius), palette());
}

void CardStyle::resizeEvent(QResizeEvent*)
{
    m_hairline->setGeometry(rect());
    m_hairline->raise();
}
