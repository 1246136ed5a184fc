#pragma once

#include "canvas/CanvasDoc.h"

#include <QLineEdit>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <optional>

class CanvasViewModel;
class QTextLayout;

// The in-place editor of a text item, laid over the drawing exactly where the
// renderer paints the item (which leaves it out meanwhile), turned with it and
// scaled with the zoom. Qt widgets cannot be turned, so a QLineEdit that
// paints nothing takes the typing, the shortcuts and the input methods, and
// this widget paints its text, selection and caret turned with the item, laid
// out as the renderer lays the item's text out. Clicks and drags on the text
// place the caret and select; clicks beside it go on to the drawing.
class CanvasTextEditor : public QWidget
{
    Q_OBJECT
public:
    // `surface` is the drawing widget this editor lies on.
    CanvasTextEditor(CanvasViewModel& model, QWidget* surface);

    QLineEdit* field() const { return m_field; }
    // Where the editor lies: the drawing's top-left corner in the surface.
    void setOrigin(QPointF origin);
    // The item's frame as shown (surface coordinates, before the turn) and
    // the turn, for tests and the surface.
    QRectF frame() const { return m_frame; }
    double rotation() const { return m_rotation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    std::optional<CanvasItem> editedItem() const;
    // The item's text laid out in the frame's own coordinates (unturned),
    // as far as it can be seen.
    std::unique_ptr<QTextLayout> layOut(const QString& text, QPointF& origin) const;
    // Frame coordinates → this widget and back.
    QTransform toWidget() const;
    std::optional<int> cursorAt(QPointF widgetPoint) const;

    CanvasViewModel& m_model;
    QLineEdit* m_field;
    QPointF m_origin;
    QRectF m_frame; // in this widget's parent, unturned
    double m_rotation = 0;
    CanvasItem m_item;
    bool m_selecting = false;
    int m_anchor = 0;
};
