#include "canvas/view/CanvasTextEditor.h"

#include "canvas/CanvasStore.h"
#include "canvas/CanvasStyle.h"
#include "canvas/CanvasTextLayout.h"
#include "canvas/view/CanvasViewModel.h"
#include "panel/PanelPalette.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace {

// Room around the turned frame for the caret and the selection's edges.
constexpr double kMargin = 4;

// A line edit that takes keys and input methods but draws nothing: the
// editor paints its text turned with the item.
class EditorField : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

CanvasTextEditor::CanvasTextEditor(CanvasViewModel& model, QWidget* surface)
    : QWidget(surface)
    , m_model(model)
    , m_field(new EditorField(this))
{
    setObjectName(QStringLiteral("canvas.textEditor"));
    setCursor(Qt::IBeamCursor);
    setFocusProxy(m_field);
    m_field->setObjectName(QStringLiteral("canvas.textField"));
    m_field->setAccessibleName(QStringLiteral("The selected text"));
    m_field->setPlaceholderText(QStringLiteral("Text"));
    m_field->setFrame(false);
    // The default of 32,767 characters would cut longer texts silently.
    m_field->setMaxLength(std::numeric_limits<int>::max());
    m_field->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_field->installEventFilter(this);
    hide();

    // Typing only: setText (when the item changes elsewhere) writes nothing.
    connect(m_field, &QLineEdit::textEdited, &model, &CanvasViewModel::editText);
    connect(m_field, &QLineEdit::returnPressed, &model, &CanvasViewModel::submitEditing);
    connect(m_field, &QLineEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(m_field, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
    connect(m_field, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
    connect(&model, &CanvasViewModel::editingChanged, this, &CanvasTextEditor::refresh);
    connect(&model, &CanvasViewModel::zoomChanged, this, &CanvasTextEditor::refresh);
    connect(&model, &CanvasViewModel::areaSizeChanged, this, &CanvasTextEditor::refresh);
    connect(&model, &CanvasViewModel::selectAllRequested, m_field, &QLineEdit::selectAll);
    connect(&model.store(), &CanvasStore::docsChanged, this, &CanvasTextEditor::refresh);
    connect(&model.store(), &CanvasStore::currentIDChanged, this, &CanvasTextEditor::refresh);
}

void CanvasTextEditor::setOrigin(QPointF origin)
{
    if (origin == m_origin)
        return;
    m_origin = origin;
    refresh();
}

std::optional<CanvasItem> CanvasTextEditor::editedItem() const
{
    const std::optional<QUuid>& id = m_model.editingText();
    if (!id)
        return std::nullopt;
    for (const CanvasItem& item : m_model.current().items) {
        if (item.id == *id)
            return item;
    }
    return std::nullopt;
}

void CanvasTextEditor::refresh()
{
    const std::optional<CanvasItem> item = editedItem();
    const double scale = m_model.scale();
    if (!item || !(scale > 0) || !std::isfinite(scale)) {
        if (m_field->hasFocus())
            m_field->clearFocus();
        hide();
        return;
    }
    m_item = *item;
    const QRectF f = frameOf(*item).normalized();
    m_frame = QRectF(m_origin + f.topLeft() * scale, f.size() * scale);
    m_rotation = rotationOf(*item);
    const QString text = item->text.value_or(QString());
    if (m_field->text() != text)
        m_field->setText(text);
    // The field's own place only matters to input methods.
    QRectF turned = QTransform()
                        .translate(m_frame.center().x(), m_frame.center().y())
                        .rotate(m_rotation)
                        .translate(-m_frame.center().x(), -m_frame.center().y())
                        .mapRect(m_frame);
    turned.adjust(-kMargin, -kMargin, kMargin, kMargin);
    const QRect bounds = turned.toAlignedRect() & QRect(-100'000, -100'000, 200'000, 200'000);
    setGeometry(bounds);
    m_field->setGeometry(QRectF(m_frame.topLeft() - QPointF(bounds.topLeft()), m_frame.size()).toAlignedRect());
    m_field->setFont(canvasFont(*item, std::max(1.0, f.height() * 0.78 * scale), logicalDpiY()));
    if (m_model.textFocused() && !m_field->hasFocus()) {
        show();
        raise();
        m_field->setFocus(Qt::OtherFocusReason);
    }
    show();
    raise();
    update();
}

QTransform CanvasTextEditor::toWidget() const
{
    const QPointF c = m_frame.center() - QPointF(pos());
    return QTransform().translate(c.x(), c.y()).rotate(m_rotation).translate(-m_frame.width() / 2, -m_frame.height() / 2);
}

std::unique_ptr<QTextLayout> CanvasTextEditor::layOut(const QString& text, QPointF& origin) const
{
    // As the renderer lays the item out, at the scale of the screen, and as
    // far as it can be seen.
    CanvasTextLayout::Laid laid;
    std::unique_ptr<QTextLayout> layout = CanvasTextLayout::layOut(
        text, m_field->font(), const_cast<CanvasTextEditor*>(this), m_frame.width(),
        CanvasTextLayout::reach(m_model.current(), m_item) * m_model.scale(), laid);
    const CanvasAlign align = alignOf(m_item);
    double left = 0;
    if (align == CanvasAlign::center)
        left = m_frame.width() / 2 - laid.width / 2;
    else if (align == CanvasAlign::right)
        left = m_frame.width() - laid.width;
    CanvasTextLayout::alignLines(*layout, laid, m_frame.width(),
                                 align == CanvasAlign::center  ? Qt::AlignHCenter
                                 : align == CanvasAlign::right ? Qt::AlignRight
                                                               : Qt::AlignLeft);
    origin = QPointF(left, m_frame.height() / 2 - laid.height / 2);
    return layout;
}

void CanvasTextEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(toWidget());
    const QColor ink = paletteColor(m_item.color);
    const QString text = m_field->text();
    QPointF origin;
    const std::unique_ptr<QTextLayout> laid = layOut(text.isEmpty() ? m_field->placeholderText() : text, origin);
    QTextLayout& layout = *laid;
    if (text.isEmpty()) {
        p.setPen(PanelPalette::withOpacity(ink, 0.35));
        layout.draw(&p, origin);
    } else {
        QList<QTextLayout::FormatRange> selections;
        if (m_field->hasSelectedText()) {
            QTextLayout::FormatRange range;
            range.start = m_field->selectionStart();
            range.length = m_field->selectionLength();
            range.format.setBackground(PanelPalette::withOpacity(PanelPalette::accent(palette()), 0.35));
            range.format.setForeground(ink);
            selections.append(range);
        }
        p.setPen(ink);
        layout.draw(&p, origin, selections);
    }
    if (m_field->hasFocus() && !m_field->hasSelectedText()) {
        p.setPen(QPen(PanelPalette::accent(palette()), std::max(1.5, m_field->font().pointSizeF() / 24)));
        layout.drawCursor(&p, origin, text.isEmpty() ? 0 : m_field->cursorPosition(), 2);
    }
}

std::optional<int> CanvasTextEditor::cursorAt(QPointF widgetPoint) const
{
    bool invertible = false;
    const QPointF q = toWidget().inverted(&invertible).map(widgetPoint);
    if (!invertible || !QRectF(QPointF(0, 0), m_frame.size()).adjusted(-kMargin, -kMargin, kMargin, kMargin).contains(q))
        return std::nullopt;
    QPointF origin;
    const std::unique_ptr<QTextLayout> laid = layOut(m_field->text(), origin);
    const QTextLayout& layout = *laid;
    if (layout.lineCount() == 0)
        return 0;
    const QPointF at = q - origin;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (at.y() < line.y() + line.height() || i == layout.lineCount() - 1)
            return line.xToCursor(at.x() - line.x());
    }
    return 0;
}

void CanvasTextEditor::mousePressEvent(QMouseEvent* event)
{
    const std::optional<int> at = cursorAt(event->position());
    // Beside the turned text: the press belongs to the drawing below.
    if (!at || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_field->setFocus(Qt::MouseFocusReason);
    if (event->modifiers() & Qt::ShiftModifier) {
        m_field->setSelection(m_anchor, *at - m_anchor);
    } else {
        m_anchor = *at;
        m_field->setCursorPosition(*at);
    }
    m_selecting = true;
}

void CanvasTextEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting)
        return;
    if (const std::optional<int> at = cursorAt(event->position()))
        m_field->setSelection(m_anchor, *at - m_anchor);
}

void CanvasTextEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selecting) {
        event->ignore();
        return;
    }
    m_selecting = false;
}

void CanvasTextEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!cursorAt(event->position())) {
        event->ignore();
        return;
    }
    m_field->selectAll();
}

bool CanvasTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            m_model.setTextFocused(true);
        else if (event->type() == QEvent::FocusOut)
            m_model.setTextFocused(false);
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            update();
    }
    return QWidget::eventFilter(watched, event);
}
