/*
 * Frames a content widget as a floating card: the card fills its rounded shape behind the content,
 * and a border child draws the line over it. Fill and border both follow cardRect(), the widget
 * less its outer room, and the layout uses the same room as its margins, so the three line up.
 */
#include "panel/PopupCard.h"

#include "panel/PanelPalette.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// In the order left, top, right, bottom: a widget of 100 by 50 holds a card of 92 by 48 at (4, 2).
constexpr QMargins kRoom {4, 2, 4, 0};
constexpr double kRadius = 7;

QPainterPath cardShape(const QRectF& r)
{
    QPainterPath path;
    path.addRoundedRect(r, kRadius, kRadius);
    return path;
}

class CardBorder : public QWidget
{
public:
    explicit CardBorder(QWidget* parent)
        : QWidget(parent)
    {
        // The border lies over the content, so the pointer has to pass through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.12), 1);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        // Inset by half the line, so the stroke stays within the card.
        p.drawPath(cardShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

} // namespace

PopupCard::PopupCard(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setObjectName(QStringLiteral("popupCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kRoom);
    layout->setSpacing(0);
    layout->addWidget(content);
    m_border = new CardBorder(this);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.2f));
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
}

PopupCard* popupCard(QWidget* content, QWidget* parent)
{
    return new PopupCard(content, parent);
}

QRect PopupCard::cardRect() const
{
    return rect().marginsRemoved(kRoom);
}

void PopupCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cardShape(QRectF(cardRect())), PanelPalette::floatingMaterial(palette()));
}

void PopupCard::resizeEvent(QResizeEvent*)
{
    // The border is in no layout and is placed by hand; raising it puts it back above siblings
    // added since.
    m_border->setGeometry(cardRect());
    m_border->raise();
}
