#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

class CanvasElementBar;
class CanvasSurface;
class CanvasViewModel;
class QLabel;
class QScrollArea;
class ZoomPill;

// The canvas tool's canvas area: the drawing in a scroll area without
// indicators that scrolls only once the zoomed canvas outgrows it, the zoom
// pill in the bottom-right corner (raised 34 while the element bar shows),
// and the element bar's place along the bottom edge. Its size is the area
// the canvas is fitted into.
//
// Zooming keeps a point of the canvas where it was on screen: the centre of
// the view for the buttons, the pointer for pinching and Ctrl+wheel. With a
// plain mouse the wheel pans (Shift+wheel sideways), a diagonal wheel or
// trackpad movement pans both ways at once, and so does a middle-button drag.
class CanvasArea : public QWidget
{
    Q_OBJECT
public:
    explicit CanvasArea(CanvasViewModel& model, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }
    CanvasSurface* surface() const { return m_surface; }
    ZoomPill* pill() const { return m_pill; }
    // The message shown in place of a canvas whose size can't be drawn.
    QLabel* undrawableMessage() const { return m_undrawable; }
    // "Exporting… 40%" while an export runs.
    QLabel* exportMessage() const { return m_exporting; }

    // The element bar, laid along the bottom edge while the view model shows it.
    void setElementBar(CanvasElementBar* bar);
    CanvasElementBar* elementBar() const { return m_bar; }

    // Pans by a distance in screen points (both axes at once).
    void panBy(QPointF by);
    // A pinch or Ctrl+wheel of magnification m around a point of this widget.
    void zoomAround(QPointF at, double magnification);
    // The point of the drawing (canvas points) at a point of this widget.
    QPointF canvasPointAt(QPointF at) const;

    // A wheel event over the area as it pans or zooms; true when used.
    bool handleWheel(QWheelEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void zoomChanged();
    void placeOverlays();
    void reportVisible();
    void showDrawable();
    void tintMessage();
    void showExport();

    CanvasViewModel& m_model;
    QScrollArea* m_scroll;
    CanvasSurface* m_surface;
    ZoomPill* m_pill;
    QLabel* m_undrawable;
    QLabel* m_exporting;
    CanvasElementBar* m_bar = nullptr;
    // The canvas point kept in place by the next zoom change, and where.
    std::optional<std::pair<QPointF, QPointF>> m_anchor;
    double m_scale = 0;
};
