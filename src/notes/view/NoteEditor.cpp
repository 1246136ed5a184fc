#include "notes/view/NoteEditor.h"

#include "notes/view/NotesViewModel.h"
#include "platform/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

namespace {

bool hasFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

} // namespace

NoteEditor::NoteEditor(NotesViewModel& state, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_state(state)
    , m_noteId(state.store().current().id)
    , m_text(state.store().current().text)
    , m_revision(state.revision())
{
    setObjectName(QStringLiteral("notes.editor"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    setFont(Fonts::hasRounded() ? Fonts::rounded(11.5) : Fonts::system(11.5));
    // Qt has no caret colour: the caret is drawn by hand in the accent.
    setCursorWidth(0);
    // 4 points at the sides and 6 above and below.
    document()->setDocumentMargin(4);
    setViewportMargins(0, 2, 0, 2);

    m_updating = true;
    setPlainText(m_text.display());
    m_updating = false;

    connect(document(), &QTextDocument::contentsChange, this, &NoteEditor::documentChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &NoteEditor::selectionMoved);
    connect(this, &QPlainTextEdit::selectionChanged, this, &NoteEditor::selectionMoved);
    connect(&m_state, &NotesViewModel::revisionChanged, this, &NoteEditor::applyState);
    // A selection the tool kept (coming back from the formatted view) shows again.
    applyState();
}

void NoteEditor::documentChanged(int position, int removed, int added)
{
    if (m_updating)
        return;
    QTextCursor cursor(document());
    const int end = std::min(position + added, document()->characterCount() - 1);
    cursor.setPosition(std::min(position, end));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // What the edit was made from, so an outside change the store took
    // meanwhile is merged with it rather than written over.
    const QString base = m_text.stored();
    if (m_text.documentChanged(position, removed, cursor.selectedText()))
        m_state.store().setText(m_noteId, m_text.stored(), base);
}

void NoteEditor::selectionMoved()
{
    if (m_updating || m_state.store().currentID() != m_noteId)
        return;
    const QTextCursor cursor = textCursor();
    const TextRange display{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    m_state.setSelection(m_text.toStored(display));
    viewport()->update();
}

void NoteEditor::applyState()
{
    const NotesStore& store = m_state.store();
    if (store.currentID() != m_noteId)
        return;
    m_updating = true;
    const bool pushed = m_state.revision() != m_revision;
    if (pushed) {
        const EditorText::DisplayEdit edit = m_text.setStored(store.current().text);
        // One edit block: the command is one step of undo, and the rest of
        // the document (and the scroll position) stays as it was.
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.setPosition(int(edit.position));
        cursor.setPosition(int(edit.position + edit.removed), QTextCursor::KeepAnchor);
        // Text that arrives right at the caret goes after it, so the user's
        // next key follows what they typed (Qt would move the caret along).
        const bool caretAtEdit = !textCursor().hasSelection() && textCursor().position() == edit.position;
        cursor.insertText(edit.inserted);
        cursor.endEditBlock();
        if (caretAtEdit) {
            QTextCursor caret = textCursor();
            caret.setPosition(int(edit.position));
            setTextCursor(caret);
        }
        m_revision = m_state.revision();
    }
    if (const std::optional<TextRange> selection = m_state.selection();
        selection && selection->end() <= m_text.stored().size()) {
        const TextRange display = m_text.toDisplay(*selection);
        QTextCursor cursor = textCursor();
        if (cursor.selectionStart() != display.location || cursor.selectionEnd() != display.end()) {
            cursor.setPosition(int(display.location));
            cursor.setPosition(int(display.end()), QTextCursor::KeepAnchor);
            setTextCursor(cursor);
            ensureCursorVisible();
        }
    }
    m_updating = false;
    // New text with no selection to show (another program changed the
    // note): the caret stays where it was in the text; the tool learns it.
    if (pushed && !m_state.selection())
        selectionMoved();
}

void NoteEditor::paintEvent(QPaintEvent* event)
{
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus() || textCursor().hasSelection())
        return;
    QPainter painter(viewport());
    QRect caret = cursorRect();
    caret.setWidth(2);
    painter.fillRect(caret, palette().color(QPalette::Highlight));
}

void NoteEditor::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    viewport()->update();
}

void NoteEditor::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    viewport()->update();
}

bool NoteEditor::canInsertFromMimeData(const QMimeData* source) const
{
    // Dropped or pasted files are not text to insert.
    if (hasFiles(source))
        return false;
    return QPlainTextEdit::canInsertFromMimeData(source);
}

void NoteEditor::insertFromMimeData(const QMimeData* source)
{
    if (hasFiles(source))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void NoteEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void NoteEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void NoteEditor::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        if (m_dropHandler && m_dropHandler(event->mimeData()->urls()))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}
