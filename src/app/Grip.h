#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class AppModel;

// The open corner stroke of the resize grip, drawn in `rect`.
QPainterPath cornerMarkPath(const QRectF& rect);

// The small corner mark at the panel's bottom-right corner; dragging it
// resizes the panel through the panel controller, which keeps the size
// within its limits. Every movement starts again from the size the panel had
// when the drag began, so clamping never accumulates.
//
// The pointer is measured on the screen, not in the window: the controller
// may move the window while it resizes it (keeping it on screen), and a
// window-relative measure would then jump.
//
// On a panel that grows to the left the grip sits at the bottom-left corner,
// mirrored: dragging it left widens the panel, whose right edge stays.
class Grip : public QWidget
{
    Q_OBJECT
public:
    explicit Grip(AppModel& model, QWidget* parent = nullptr);

    void setOnLeft(bool onLeft);
    bool isOnLeft() const { return m_onLeft; }
    // Opened above a tray at the bottom of the screen, the panel's top edge
    // is the one that moves: dragging up makes it taller (below the screen's
    // edge there would be no room to drag).
    void setGrowsUp(bool up);
    bool growsUp() const { return m_growsUp; }

    std::optional<QSizeF> startSize() const { return m_startSize; }

    // The drag handlers, given the pointer's travel since the press.
    void dragChanged(QPointF translation);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateCursor();

    AppModel& m_model;
    std::optional<QSizeF> m_startSize;
    std::optional<QPointF> m_pressAt; // screen position of the press
    bool m_dragging = false;
    bool m_onLeft = false;
    bool m_growsUp = false;
};
