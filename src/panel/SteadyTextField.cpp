#include "panel/SteadyTextField.h"

#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>

namespace {

// The line edit draws its caret in the text colour; this style hides that
// caret so the field can draw its own in the accent.
class NoCaretStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle* noCaretStyle()
{
    static QStyle* style = [] {
        auto* s = new NoCaretStyle;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

} // namespace

SteadyTextField::SteadyTextField(const QString& placeholder, double size, std::optional<QString> label,
                                 bool keepsFocus, QWidget* parent)
    : QLineEdit(parent)
    , m_keepsFocus(keepsFocus)
{
    setStyle(noCaretStyle());
    setFrame(false);
    // Only the background is ours to drop; every other colour follows the panel.
    QPalette own;
    own.setColor(QPalette::Base, Qt::transparent);
    setPalette(own);
    setFont(Fonts::rounded(size));
    setPlaceholderText(placeholder);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    if (label)
        setAccessibleName(*label);
    // The caret moves without a text change: repaint for our own caret.
    connect(this, &QLineEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QLineEdit::selectionChanged, this, qOverload<>(&QWidget::update));
}

void SteadyTextField::setBoundText(const QString& text)
{
    if (text != this->text())
        setText(text);
}

QColor SteadyTextField::caretColor() const
{
    return PanelPalette::accent(palette());
}

QRect SteadyTextField::caretRect() const
{
    const int h = fontMetrics().height();
    return QRect(cursorRect().center().x(), (height() - h) / 2, 1, h);
}

QSize SteadyTextField::minimumSizeHint() const
{
    // Takes the width it is offered rather than the width of its text.
    return {20, QLineEdit::minimumSizeHint().height()};
}

void SteadyTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // Every edit has already reported the text: it is current here.
        Q_EMIT submitted();
        if (!m_keepsFocus)
            clearFocus();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SteadyTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    Q_EMIT editingChanged(true);
}

void SteadyTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The window going to the back, or a context menu, does not end editing.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT editingChanged(false);
}

void SteadyTextField::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (!hasFocus() || hasSelectedText() || isReadOnly())
        return;
    QPainter p(this);
    p.fillRect(caretRect(), caretColor());
}
