#pragma once

#include "canvas/view/CanvasLayout.h"
#include "canvas/view/CanvasRaster.h"

#include <QPointF>
#include <QWidget>

#include <optional>

class CanvasTextEditor;
class CanvasViewModel;

// The painted drawing of the canvas tool and the content of its scroll area:
// at least as large as the visible area, with the canvas centred in it at
// the view's scale, on a soft shadow, its corners rounded 3. Presses on it
// select, move, resize, turn and draw (through the view model); a double
// click straightens a turned item or edits a text item; the middle button
// pans. It draws from the cached pictures of CanvasRaster.
class CanvasSurface : public QWidget
{
    Q_OBJECT
public:
    explicit CanvasSurface(CanvasViewModel& model, QWidget* parent = nullptr);

    CanvasRaster& raster() { return m_raster; }
    // The in-place text editor lying on the drawing.
    CanvasTextEditor* textEditor() const { return m_editor; }
    CanvasLayout::Content content() const { return m_content; }
    // The drawing's rectangle in this widget's coordinates.
    QRectF drawingRect() const { return {m_content.origin, m_content.drawing}; }
    // A point of this widget in the drawing's own coordinates, and back.
    QPointF toDrawing(QPointF p) const { return p - m_content.origin; }
    QPointF fromDrawing(QPointF p) const { return p + m_content.origin; }

    // The layout for the current area, zoom and canvas; resizes the widget.
    void relayout();
    // The part of this widget the scroll area shows.
    void setVisibleRect(const QRectF& rect);

    // The label read out for the drawing: "Poster, 2 items".
    static QString accessibleLabel(const CanvasDoc& doc);

Q_SIGNALS:
    // A middle-button drag moved this far (screen points).
    void panRequested(QPointF by);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshScene();
    void press(QMouseEvent* event);
    void endDrag();
    void paintCanvas(QPainter& painter) const;

    CanvasViewModel& m_model;
    CanvasRaster m_raster;
    CanvasTextEditor* m_editor;
    CanvasLayout::Content m_content;
    QRectF m_visible;
    bool m_pressing = false;
    QPointF m_start;
    std::optional<QPointF> m_doubleClick;
    std::optional<QPointF> m_panFrom;
};
