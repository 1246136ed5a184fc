/*
 * Draws the panel's resize mark and turns a left-button drag on it into sizes for the panel
 * controller. A press records the screen position, moves pass the whole travel since that press to
 * dragChanged, and the release clears the drag's state. Two flags, for side and growth direction,
 * pick the cursor and the sign of each axis.
 */
#include "app/Grip.h"

#include "core/PanelController.h"
#include "core/Prefs.h"
#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "root/AppModel.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

QPainterPath cornerMarkPath(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom() - 2.5);
    path.quadTo(QPointF(r.right(), r.bottom()), QPointF(r.right() - 2.5, r.bottom()));
    path.lineTo(r.left(), r.bottom());
    return path;
}

Grip::Grip(AppModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    Kit::setAccessibleTraits(this, {.hidden = true});
    setObjectName(QStringLiteral("panel.grip"));
    setFixedSize(16, 16);
    setToolTip(QStringLiteral("Drag to resize"));
    updateCursor();
}

void Grip::setOnLeft(bool onLeft)
{
    m_onLeft = onLeft;
    updateCursor();
    update();
}

void Grip::setGrowsUp(bool up)
{
    // No repaint is needed: the painted mark depends on the side alone, the cursor on both flags.
    m_growsUp = up;
    updateCursor();
}

// One flag mirrors the diagonal and both mirror it twice, so left and upward together give the
// same cursor as neither.
void Grip::updateCursor()
{
    // The diagonal the panel grows along.
    setCursor(m_onLeft != m_growsUp ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor);
}

void Grip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_onLeft) {
        // The same mark, mirrored into the bottom-left corner.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    QPen pen(PanelPalette::tertiary(palette()), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // A 7-point mark, 6 points in from the right and bottom edges.
    p.drawPath(cornerMarkPath(QRectF(width() - 6 - 7, height() - 6 - 7, 7, 7)));
}

void Grip::dragChanged(QPointF translation)
{
    // Only the first call of a drag keeps the size from the preferences; later ones find
    // m_startSize set. On the left, from a width of 400, travels of -30 and then +10 ask for 430
    // and then 390.
    const QSizeF start = m_startSize.value_or(m_model.prefs->panelSize());
    m_startSize = start;
    // On the left, the panel widens as the pointer moves left.
    const double dx = m_onLeft ? -translation.x() : translation.x();
    const double dy = m_growsUp ? -translation.y() : translation.y();
    if (PanelController* panel = m_model.panel)
        panel->resize(start.width() + dx, start.height() + dy);
}

void Grip::dragEnded()
{
    m_startSize.reset();
}

void Grip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressAt = event->globalPosition();
    m_dragging = false;
}

void Grip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    const QPointF travel = event->globalPosition() - *m_pressAt;
    // A drag begins once the pointer has moved one point.
    if (!m_dragging && std::hypot(travel.x(), travel.y()) < 1)
        return;
    // Stays set until the release, so coming back within one point of the press still resizes.
    m_dragging = true;
    dragChanged(travel);
}

void Grip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_dragging)
        dragEnded();
    m_dragging = false;
    m_pressAt.reset();
}
