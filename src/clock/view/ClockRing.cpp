/*
 * Draws a countdown ring from three values cached out of the view model: the share still to go,
 * the time text and the caption. refresh() pulls them and schedules a repaint if one differs, so
 * paintEvent() works from the cached copies and never asks the model. circleRect() is the geometry
 * that both strokes and the centred text are measured from. The view model is held by reference
 * and must outlive the widget.
 */
#include "clock/view/ClockRing.h"

#include "clock/view/ClockViewModel.h"
#include "panel/CardStyle.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/TabularText.h"
#include "platform/Fonts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kTrackOpacity = 0.18;

} // namespace

QColor ClockRing::trackColor(const QPalette& palette)
{
    // The faint accent laid over the card's own colour, worked out here: Qt
    // strokes a translucent circle some fifteen times slower than an opaque
    // one, and the ring redraws every second.
    const QColor accent = PanelPalette::accent(palette);
    const QColor card = CardStyle::fill(palette);
    const double a = kTrackOpacity * accent.alphaF();
    // With an opaque accent a is 0.18, so an accent channel of 1.0 over a card channel of 0.5
    // gives 0.18 + 0.41 = 0.59. The result takes the card's alpha, so it is opaque only where the
    // card is.
    const auto mix = [a](double over, double under) { return over * a + under * (1 - a); };
    return QColor::fromRgbF(float(mix(accent.redF(), card.redF())), float(mix(accent.greenF(), card.greenF())),
                            float(mix(accent.blueF(), card.blueF())), card.alphaF());
}

ClockRing::ClockRing(const ClockViewModel& view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("clock.ring"));
    Kit::setAccessibleTraits(this, {.role = QAccessible::StaticText});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    refresh();
}

void ClockRing::refresh()
{
    const double share = m_view.ringShare();
    const QString time = m_view.ringTimeText();
    const QString caption = m_view.ringCaption();
    // The accessible label is built from the same remaining time and break flag as these texts, so
    // it can't go stale behind this return. On the first call m_time is still empty and differs,
    // which gets the label set.
    if (share == m_share && time == m_time && caption == m_caption)
        return;
    m_share = share;
    m_time = time;
    m_caption = caption;
    setAccessibleName(m_view.ringAccessibleLabel());
    update();
}

QRectF ClockRing::circleRect() const
{
    // The stroke straddles the circle, so the circle sits half a line inside
    // the padded square and the stroke just touches the padding.
    const QRectF padded = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // At 110 by 110 the padded square is 102 wide and the side 94, so the circle starts at 8 and
    // its stroke covers 4 to 12. The clamp keeps a tiny widget from giving a negative size.
    const double side = std::max(0.0, std::min(padded.width(), padded.height()) - kLineWidth);
    return QRectF(padded.center().x() - side / 2, padded.center().y() - side / 2, side, side);
}

void ClockRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = PanelPalette::accent(palette());
    const QRectF circle = circleRect();

    QPen track(trackColor(palette()), kLineWidth, Qt::SolidLine, Qt::FlatCap);
    p.setPen(track);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);

    // Qt's angles run counter-clockwise from three o'clock in sixteenths of a
    // degree: start at twelve and sweep clockwise.
    QPen arc(accent, kLineWidth, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    const double share = std::clamp(m_share, 0.0, 1.0);
    // A full ring is drawn as a closed ellipse, without arc ends to meet at the top. Below that, a
    // share of 0.25 sweeps -90 degrees, from twelve to three o'clock.
    if (share >= 1) {
        p.drawEllipse(circle);
    } else {
        QPainterPath path;
        path.arcMoveTo(circle, 90);
        path.arcTo(circle, 90, -360 * share);
        p.drawPath(path);
    }

    const QFont timeFont = Fonts::rounded(19, QFont::Bold);
    const QFont captionFont = Fonts::system(9.5);
    const QFontMetricsF timeMetrics(timeFont), captionMetrics(captionFont);
    const double height = timeMetrics.height() + captionMetrics.height();
    const double top = circle.center().y() - height / 2;
    // The text gets the width inside the stroke, 94 - 8 = 86 for a circle 94 wide.
    const double inner = std::max(0.0, circle.width() - kLineWidth);
    p.setPen(PanelPalette::primary(palette()));
    TabularText::drawLine(p, timeFont, QRectF(circle.center().x() - inner / 2, top, inner, timeMetrics.height()),
                          m_time, Qt::AlignHCenter);
    p.setPen(PanelPalette::secondary(palette()));
    p.setFont(captionFont);
    const QRectF captionRect(circle.center().x() - inner / 2, top + timeMetrics.height(), inner,
                             captionMetrics.height());
    p.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine,
               captionMetrics.elidedText(m_caption, Qt::ElideRight, captionRect.width()));
}

void ClockRing::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are looked up while painting, so a repaint is enough to pick up a new palette.
    if (event->type() == QEvent::PaletteChange)
        update();
}
