#pragma once

#include "canvas/CanvasDoc.h"
#include "canvas/CanvasTextBuffer.h"
#include "canvas/CanvasTextLayout.h"

#include <QFont>
#include <QTransform>
#include <QWidget>

#include <memory>
#include <optional>

class CanvasViewModel;
class QTextLayout;

// The in-place editor of a text item, laid over the drawing exactly where the
// renderer paints the item (which leaves it out meanwhile), turned with it and
// scaled with the zoom. Qt's text fields can neither be turned nor hold a long
// text cheaply (they lay their whole text out on every change), so this
// widget takes the keys, the shortcuts and the input methods itself, keeps
// the text in a CanvasTextBuffer, and paints the text, selection and caret
// turned with the item, laid out as the renderer lays the item's text out and
// only as far as it can be seen. Clicks and drags on the text place the caret
// and select; clicks beside it go on to the drawing.
class CanvasTextEditor : public QWidget
{
    Q_OBJECT
public:
    // `surface` is the drawing widget this editor lies on.
    CanvasTextEditor(CanvasViewModel& model, QWidget* surface);
    ~CanvasTextEditor() override;

    const CanvasTextBuffer& buffer() const { return m_buffer; }
    // The font the text is laid out in on screen.
    QFont textFont() const { return m_font; }
    // What an input method is told of the text around the caret, at most
    // this many code units either side of it.
    static constexpr qsizetype kSurroundingChars = 512;
    static inline const QString kPlaceholder = CanvasTextLayout::kPlaceholder.toString();

    void selectAll();
    // Where the editor lies: the drawing's top-left corner in the surface.
    void setOrigin(QPointF origin);
    // The item's frame as shown (surface coordinates, before the turn) and
    // the turn, for tests and the surface.
    QRectF frame() const { return m_frame; }
    double rotation() const { return m_rotation; }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class CanvasTextEditorAccessible;
    void refresh();
    // Lays the widget over the frame and the text's lines.
    void place();
    std::optional<CanvasItem> editedItem() const;
    // Runs a step of the buffer; a changed text goes to the item, and the
    // picture and the input method follow.
    void apply(bool changed);
    bool handleKey(QKeyEvent* event);
    // The text as laid out: the item's text with the input method's
    // composition at the caret (or the placeholder), in canvas points as the
    // renderer lays it out, as far as it can be seen. Kept until the text or
    // the way the item lays it out changes.
    const QTextLayout& layout() const;
    QString laidText() const;
    // The item's frame and the laid lines' rectangle in the layout's
    // coordinates (canvas points from the unturned frame's top-left corner),
    // and where in the laid text the lines end.
    QRectF itemRect() const;
    QRectF textRect() const;
    qsizetype laidEnd() const;
    // A position of the text in the layout and back (the composition shifts
    // what follows the caret).
    qsizetype toLaid(qsizetype at) const;
    qsizetype fromLaid(qsizetype at) const;
    // Layout coordinates → this widget and back.
    QTransform toWidget() const;
    std::optional<qsizetype> cursorAt(QPointF widgetPoint) const;
    // The caret of a position in the laid text, in layout coordinates; and
    // the caret's rectangle in this widget, for input methods.
    std::optional<QRectF> caretBox(qsizetype caret) const;
    QRectF caretRect() const;

    CanvasViewModel& m_model;
    CanvasTextBuffer m_buffer;
    QString m_preedit;
    int m_preeditCaret = 0;
    QFont m_font;     // at the size shown, for input methods
    QFont m_laidFont; // in canvas points
    double m_scale = 1;
    QPointF m_origin;
    QRectF m_frame; // in this widget's parent, unturned
    double m_rotation = 0;
    CanvasItem m_item;
    bool m_selecting = false;
    qsizetype m_anchor = 0;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable CanvasTextLayout::Laid m_laid; // its colour emoji
    mutable QPointF m_layoutOrigin;
};
