#include "todo/view/AddField.h"

#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>

AddField::AddField(const QString& placeholder, QWidget* parent)
    : PieceEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFont(Fonts::rounded(11));
    setPlaceholderText(placeholder);
    // One line: each piece is one line of the document, and the field shows
    // the caret's, scrolled sideways to the caret.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setViewportMargins(0, 0, 0, 0);
    setFixedHeight(QFontMetrics(font()).lineSpacing());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setBackgroundVisible(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette own = palette();
    own.setColor(QPalette::Base, Qt::transparent);
    setPalette(own);
    // The caret is drawn again by hand in the accent, over the editor's own:
    // its width still counts when the field scrolls to the caret.
    setCursorWidth(1);
    connect(this, &QPlainTextEdit::cursorPositionChanged, viewport(), qOverload<>(&QWidget::update));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (document()->isModified())
            Q_EMIT edited();
    });
}

bool AddField::isEmpty() const
{
    return document()->isEmpty();
}

QSize AddField::sizeHint() const
{
    return {120, height()};
}

QSize AddField::minimumSizeHint() const
{
    // Takes the width it is offered rather than the width of its text.
    return {20, height()};
}

QRect AddField::caretRect() const
{
    // At the end of the widest line the editor scrolls the caret only up to
    // the edge: it is drawn on the last column then.
    QRect caret = cursorRect();
    caret.setWidth(1);
    caret.moveLeft(std::clamp(caret.left(), 0, viewport()->width() - 1));
    return caret & viewport()->rect();
}

void AddField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        Q_EMIT submitted();
        return;
    // A line field has no lines to go to: these go to the surroundings.
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Escape: event->ignore(); return;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // The whole text's start and end, not the piece's.
        if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
            break;
        QTextCursor cursor = textCursor();
        cursor.movePosition(event->key() == Qt::Key_Home ? QTextCursor::Start : QTextCursor::End,
                            event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        setTextCursor(cursor);
        event->accept();
        return;
    }
    default: break;
    }
    if (stepOverPieceBreak(event))
        return;
    PieceEdit::keyPressEvent(event);
}

bool AddField::stepOverPieceBreak(QKeyEvent* event)
{
    if (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int inBlock = cursor.position() - block.position();
    const bool atStart = inBlock == 0 && block.previous().isValid();
    const bool atEnd = inBlock == block.length() - 1 && block.next().isValid();
    const auto mode = event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    switch (event->key()) {
    case Qt::Key_Right:
        if (!atEnd || (cursor.hasSelection() && mode == QTextCursor::MoveAnchor))
            return false;
        cursor.setPosition(cursor.position() + 1, mode);
        cursor.movePosition(QTextCursor::NextCharacter, mode);
        break;
    case Qt::Key_Left:
        if (!atStart || (cursor.hasSelection() && mode == QTextCursor::MoveAnchor))
            return false;
        cursor.setPosition(cursor.position() - 1, mode);
        cursor.movePosition(QTextCursor::PreviousCharacter, mode);
        break;
    case Qt::Key_Backspace:
        if (!atStart || cursor.hasSelection())
            return false;
        cursor.setPosition(cursor.position() - 1);
        cursor.deletePreviousChar();
        break;
    case Qt::Key_Delete:
        if (!atEnd || cursor.hasSelection())
            return false;
        cursor.setPosition(cursor.position() + 1);
        cursor.deleteChar();
        break;
    default: return false;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    event->accept();
    return true;
}

void AddField::focusInEvent(QFocusEvent* event)
{
    PieceEdit::focusInEvent(event);
    viewport()->update();
    Q_EMIT editingChanged(true);
}

void AddField::focusOutEvent(QFocusEvent* event)
{
    PieceEdit::focusOutEvent(event);
    viewport()->update();
    // The window going to the back, or a context menu, does not end editing.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Q_EMIT editingChanged(false);
}

void AddField::paintEvent(QPaintEvent* event)
{
    PieceEdit::paintEvent(event);
    if (!hasFocus() || textCursor().hasSelection() || isReadOnly())
        return;
    QPainter p(viewport());
    p.fillRect(caretRect(), PanelPalette::accent(palette()));
}

void AddField::wheelEvent(QWheelEvent* event)
{
    // One line: nothing to scroll to with the wheel.
    event->ignore();
}
