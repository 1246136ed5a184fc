#include "notes/view/NoteEditor.h"

#include "notes/NoteText.h"
#include "notes/view/NotesViewModel.h"
#include "platform/ColourEmoji.h"
#include "platform/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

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

// The line feeds of the text the editor shows, as opening the note counts
// them (every block break is one; a CR LF pair is one).
qsizetype displayFeeds(const EditorText& text)
{
    const QString& stored = text.stored();
    const auto breaks =
        std::count_if(stored.cbegin(), stored.cend(), [](QChar c) { return isEditorBlockBreak(c.unicode()); });
    return breaks - (stored.size() - text.displayLength());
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
    setTabChangesFocus(false);
    setFont(Fonts::hasRounded() ? Fonts::rounded(11.5) : Fonts::system(11.5));
    // Qt has no caret colour: the caret is drawn by hand in the accent.
    setCursorWidth(0);
    // 4 points at the sides and 6 above and below.
    document()->setDocumentMargin(4);
    setViewportMargins(0, 2, 0, 2);

    // A note of many lines comes into the document in parts, one per turn
    // of the event loop: the document's cost is per line, and the window
    // must stay responsive while a long note opens.
    const QString display = m_text.display();
    m_breaks.place(display);
    m_loaded = partEnd(display, 0);
    m_updating = true;
    setPlainText(documentPart(QStringView(display).first(m_loaded), 0, false));
    m_updating = false;
    // The editor keeps its history on the note's text (see EditHistory).
    document()->setUndoRedoEnabled(false);
    m_loader.setSingleShot(true);
    m_loader.setInterval(0);
    connect(&m_loader, &QTimer::timeout, this, &NoteEditor::loadMore);
    if (m_loaded < display.size())
        m_loader.start();

    connect(document(), &QTextDocument::contentsChange, this, &NoteEditor::documentChanged);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &NoteEditor::selectionMoved);
    connect(this, &QPlainTextEdit::selectionChanged, this, &NoteEditor::selectionMoved);
    connect(&m_state, &NotesViewModel::revisionChanged, this, &NoteEditor::applyState);
    nameForAssistiveTechnology();
    connect(&m_state.store(), &NotesStore::notesChanged, this, &NoteEditor::nameForAssistiveTechnology);
    // A selection the tool kept (coming back from the formatted view) shows again.
    applyState();
}

qsizetype NoteEditor::partEnd(QStringView rest, qsizetype offset) const
{
    // A part ends at the line feed that ends its last line, or, when its
    // text grows too long inside a line, at one of that line's soft breaks.
    // Lines that share blocks cost the document a character each, so there
    // only the length bounds a part.
    qsizetype at = 0;
    int line = 0;
    if (m_breaks.groupsLines()) {
        if (rest.size() <= kLoadUnits)
            return rest.size();
        at = std::max<qsizetype>(0, rest.first(kLoadUnits + 1).lastIndexOf(u'\n'));
        line = at > 0 ? 1 : 0;
    } else {
        for (; line < kLoadLines; ++line) {
            const qsizetype next = rest.indexOf(u'\n', at + 1);
            if ((next < 0 ? rest.size() : next) > kLoadUnits)
                break;
            if (next < 0)
                return rest.size();
            at = next;
        }
        if (line == kLoadLines)
            return at;
    }
    const qsizetype next = rest.indexOf(u'\n', at + 1);
    const qsizetype end = next < 0 ? rest.size() : next;
    const qsizetype soft = m_breaks.lastAtOrBefore(offset + kLoadUnits) - offset;
    if (soft > at)
        return soft;
    if (line > 0)
        return at;
    const qsizetype first = m_breaks.firstAfter(offset + at);
    return first >= 0 && first - offset < end ? first - offset : end;
}

void NoteEditor::loadMore()
{
    const qsizetype length = m_text.displayLength();
    if (m_loaded >= length)
        return;
    // No part reaches further than this, so each turn copies only its own.
    const QString rest = m_text.display(m_loaded, std::min(length, m_loaded + kLoadUnits + 1));
    const qsizetype end = partEnd(rest, m_loaded);
    // A part that starts at a soft break starts with it.
    const QString text = documentPart(QStringView(rest).first(end), m_loaded, true);
    m_updating = true;
    {
        // Qt sizes the scroll range after every change by laying out the
        // document's last blocks, and a layout stays with its block (one of
        // lines sharing a block keeps a record per line): part after part
        // that left hundreds of megabytes behind in a long note. The range
        // grows by the lines come in instead, and is sized once, when the
        // note is whole.
        const QSignalBlocker quiet(document()->documentLayout());
        // Nor, in an edit block, does the cursor lay out its block to find
        // its x.
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        cursor.endEditBlock();
    }
    m_updating = false;
    m_loaded += end;
    verticalScrollBar()->setMaximum(std::max(verticalScrollBar()->maximum(), document()->lineCount() - 1));
    viewport()->update();
    if (m_loaded < length) {
        m_loader.start();
        return;
    }
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    Q_EMIT layout->documentSizeChanged(layout->documentSize());
    // Loaded: a selection the tool kept past the first part shows now, and
    // then the keys typed meanwhile land.
    applyState();
    replayHeld();
}

QString NoteEditor::documentPart(QStringView display, qsizetype from, bool breakFirst) const
{
    const bool lead = breakFirst && m_breaks.contains(from);
    if (m_breaks.isEmpty() && !m_breaks.groupsLines()) {
        QString text;
        text.reserve(display.size() + 1);
        if (lead)
            text += u'\n';
        return text += display;
    }
    const QString text = m_breaks.documentText(display, from, feedBefore(from));
    return lead ? u'\n' + text : text;
}

void NoteEditor::finishLoading()
{
    while (m_loaded < m_text.displayLength())
        loadMore();
}

bool NoteEditor::hold(QEvent* event, bool pointer)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        if (pointer)
            return false;
        break;
    // A click after held keys waits for them, so the keys land where the
    // caret was when they were typed.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (!pointer || m_held.empty())
            return false;
        break;
    default: return false;
    }
    if (m_replaying || (!isLoading() && m_held.empty()))
        return false;
    m_held.emplace_back(event->clone(), pointer);
    event->accept();
    return true;
}

void NoteEditor::replayHeld()
{
    if (isLoading() || m_held.empty())
        return;
    const auto held = std::exchange(m_held, {});
    m_replaying = true;
    for (const auto& [event, pointer] : held)
        QApplication::sendEvent(pointer ? viewport() : static_cast<QWidget*>(this), event.get());
    m_replaying = false;
}

bool NoteEditor::event(QEvent* event)
{
    if (hold(event, false))
        return true;
    return QPlainTextEdit::event(event);
}

bool NoteEditor::viewportEvent(QEvent* event)
{
    if (hold(event, true))
        return true;
    return QPlainTextEdit::viewportEvent(event);
}

void NoteEditor::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu's commands (Select All, Paste) act on the whole note.
    finishLoading();
    contextMenu(event->pos())->exec(event->globalPos());
}

std::unique_ptr<QMenu> NoteEditor::contextMenu(const QPoint& position)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(position));
    // Its Undo and Redo are the editor's own.
    for (QAction* action : menu->actions()) {
        const bool back = action->objectName() == QLatin1String("edit-undo");
        if (!back && action->objectName() != QLatin1String("edit-redo"))
            continue;
        action->disconnect();
        action->setEnabled(back ? m_history.canUndo() : m_history.canRedo());
        connect(action, &QAction::triggered, this, back ? &NoteEditor::undo : &NoteEditor::redo);
    }
    return menu;
}

void NoteEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        step(event->matches(QKeySequence::Undo));
        event->accept();
        return;
    }
    const bool typed = !event->text().isEmpty() && event->text().front().isPrint()
                       && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    m_keyKind = event->key() == Qt::Key_Backspace ? EditHistory::Kind::backward
                : event->key() == Qt::Key_Delete  ? EditHistory::Kind::forward
                : typed                           ? EditHistory::Kind::typing
                                                  : EditHistory::Kind::other;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        m_keyKind = EditHistory::Kind::typing;
    // Any other key (an arrow, Home, Select All) ends a run of typing.
    if (m_keyKind == EditHistory::Kind::other)
        m_history.close();
    m_inKey = true;
    // A soft break is the editor's own, no character of the note: Backspace
    // and Delete beside one act on the character beyond it, and an arrow
    // that only crossed one steps on, so no key is spent on it.
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    const int before = textCursor().position();
    if (!textCursor().hasSelection() && !m_breaks.isEmpty()
        && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        // The document positions on either side of the break.
        const qsizetype display = m_breaks.toDisplay(before);
        const int after = int(m_breaks.toDocument(display));
        const bool back = event->key() == Qt::Key_Backspace;
        if (m_breaks.contains(display) && before == (back ? after : after - 1)) {
            QTextCursor cursor = textCursor();
            cursor.setPosition(back ? after - 1 : after);
            setTextCursor(cursor);
        }
    }
    m_changed.reset();
    QPlainTextEdit::keyPressEvent(event);
    if (arrow && textCursor().position() != before
        && m_breaks.toDisplay(textCursor().position()) == m_breaks.toDisplay(before))
        QPlainTextEdit::keyPressEvent(event);
    if (m_changed) {
        dropIdleBreak(m_changed->first);
        dropIdleBreak(m_changed->second);
    }
    m_inKey = false;
    m_keyKind = EditHistory::Kind::other;
}

void NoteEditor::undo()
{
    step(true);
}

void NoteEditor::redo()
{
    step(false);
}

void NoteEditor::step(bool back)
{
    // A step acts on the whole note, as the user sees it.
    finishLoading();
    const QString base = m_text.stored();
    const std::optional<EditHistory::Step> step = back ? m_history.undo(base) : m_history.redo(base);
    if (!step)
        return;
    QString text = base;
    if (back)
        text.replace(step->at, step->inserted.size(), step->removed);
    else
        text.replace(step->at, step->removed.size(), step->inserted);
    m_updating = true;
    showStored(text);
    // The caret goes after what the step gave back or made again.
    selectStored({step->at + (back ? step->removed : step->inserted).size(), 0});
    m_updating = false;
    m_state.store().setText(m_noteId, m_text.stored(), base);
    selectionMoved();
}

void NoteEditor::record(const QString& base, EditHistory::Kind kind)
{
    const EditorText::StoredChange& change = m_text.lastChange();
    m_history.record(change.from, base.mid(change.from, change.removed),
                     m_text.stored().mid(change.from, change.added), kind);
}

void NoteEditor::selectStored(TextRange range)
{
    const TextRange display = m_text.toDisplay(range);
    const qsizetype start = m_breaks.toDocument(display.location);
    const qsizetype end = m_breaks.toDocument(display.end());
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NoteEditor::nameForAssistiveTechnology()
{
    QString name = QStringLiteral("Note");
    for (const Note& note : m_state.store().notes()) {
        if (note.id == m_noteId) {
            name = note.title();
            break;
        }
    }
    if (name.isEmpty())
        name = QStringLiteral("Note");
    if (accessibleName() != name)
        setAccessibleName(name);
}

void NoteEditor::documentChanged(int position, int removed, int added)
{
    if (m_updating)
        return;
    // A change that reaches the document's end counts its closing paragraph
    // separator, which holds no character of the note: a new block after an
    // empty last one first reports that separator removed and added again.
    // It comes off both sides, or the editor would take the report for a
    // unit gone and count one less than it holds (and, thinking the note
    // still loading, hold every later key).
    const int last = document()->characterCount() - 1;
    position = std::min(position, last);
    const int over = std::max(0, position + added - last);
    added -= over;
    removed = std::max(0, removed - over);
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    QString now = cursor.selectedText();
    qsizetype from = position;
    qsizetype gone = removed;
    if (!m_breaks.isEmpty()) {
        // The document may report more than changed (an input method's commit
        // reports its whole block): what it reports again unchanged, soft
        // breaks included, stays, so a soft break never turns into a real one.
        const QString before =
            m_breaks.documentRange(m_text.display(m_breaks.toDisplay(position), m_breaks.toDisplay(position + removed)),
                                   position, position + removed);
        const auto [head, tail] = sharedDocumentEnds(before, now);
        now = now.mid(head, now.size() - head - tail);
        from += head;
        gone -= head + tail;
    }
    const SoftBreaks::DisplayChange change = m_breaks.documentChanged(from, gone, now.size());
    m_loaded += now.size() - change.removed;
    // What the edit was made from, so an outside change the store took
    // meanwhile is merged with it rather than written over.
    const QString base = m_text.stored();
    m_changed = {change.position, change.position + now.size()};
    if (m_text.documentChanged(change.position, change.removed, now)) {
        record(base, m_keyKind);
        m_state.store().setText(m_noteId, m_text.stored(), base);
    }
}

void NoteEditor::dropIdleBreak(qsizetype display)
{
    if (!m_breaks.contains(display))
        return;
    const qsizetype length = m_text.displayLength();
    if (display > 0 && display < length && m_text.display(display - 1, display + 1).indexOf(u'\n') < 0)
        return;
    // The break's own character stands just before the position it maps to.
    const int at = int(m_breaks.toDocument(display)) - 1;
    m_breaks.documentChanged(at, 1, 0);
    m_updating = true;
    QTextCursor cursor(document());
    cursor.setPosition(at);
    cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_updating = false;
}

qsizetype NoteEditor::feedBefore(qsizetype display) const
{
    // Only a feed in the same run of kGroupUnits matters, so the look back
    // is bounded.
    const qsizetype lookBack = std::max<qsizetype>(0, display - SoftBreaks::kGroupUnits);
    const qsizetype feed = m_text.display(lookBack, display).lastIndexOf(u'\n');
    return feed < 0 ? -1 : lookBack + feed;
}

qsizetype NoteEditor::blockRun(qsizetype display) const
{
    // Only a run that costs less than a block matters, and every unit costs
    // at least one, so the look back is bounded.
    const qsizetype from = std::max({qsizetype(0), display - SoftBreaks::kUnits, m_breaks.lastAtOrBefore(display)});
    QString holder;
    const QStringView run = m_text.display(from, display, holder);
    return ColourEmoji::cost(run.sliced(run.lastIndexOf(u'\n') + 1));
}

void NoteEditor::selectionMoved()
{
    if (m_updating)
        return;
    // The caret put elsewhere (a click) ends a run of typing too.
    if (!m_inKey)
        m_history.close();
    if (m_state.store().currentID() != m_noteId)
        return;
    const QTextCursor cursor = textCursor();
    const qsizetype start = m_breaks.toDisplay(cursor.selectionStart());
    const TextRange display {start, m_breaks.toDisplay(cursor.selectionEnd()) - start};
    m_state.setSelection(m_text.toStored(display));
    viewport()->update();
}

void NoteEditor::applyState()
{
    const NotesStore& store = m_state.store();
    if (store.currentID() != m_noteId)
        return;
    if (m_state.revision() != m_revision)
        finishLoading();
    m_updating = true;
    const bool pushed = m_state.revision() != m_revision;
    if (pushed) {
        const QString base = m_text.stored();
        // Text that arrives right at the caret goes after it, so the user's
        // next key follows what they typed (Qt would move the caret along).
        const int caret = textCursor().hasSelection() ? -1 : textCursor().position();
        const SoftBreaks::DisplayChange change = showStored(store.current().text);
        if (caret == change.position) {
            QTextCursor moved = textCursor();
            moved.setPosition(int(change.position));
            setTextCursor(moved);
        }
        // Another program's change is no step of the user's to undo: it
        // stays, and the user's own steps move with it. A formatting command
        // is one step.
        const EditorText::StoredChange& stored = m_text.lastChange();
        if (m_state.outsideRevision() > m_revision)
            m_history.rebase(stored.from, stored.removed, stored.added);
        else if (stored.removed > 0 || stored.added > 0)
            record(base, EditHistory::Kind::other);
        m_revision = m_state.revision();
    }
    if (const std::optional<TextRange> selection = m_state.selection();
        selection && selection->end() <= m_text.stored().size()) {
        const TextRange display = m_text.toDisplay(*selection);
        if (display.end() > m_loaded) {
            // Applied once the part that holds it is in.
            m_updating = false;
            return;
        }
        const qsizetype start = m_breaks.toDocument(display.location);
        const qsizetype end = m_breaks.toDocument(display.end());
        QTextCursor cursor = textCursor();
        if (cursor.selectionStart() != start || cursor.selectionEnd() != end) {
            cursor.setPosition(int(start));
            cursor.setPosition(int(end), QTextCursor::KeepAnchor);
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

SoftBreaks::DisplayChange NoteEditor::showStored(const QString& text)
{
    const EditorText::DisplayEdit edit = m_text.setStored(text);
    const SoftBreaks::DisplayChange change = m_breaks.displayChanged(edit.position, edit.removed, edit.added);
    QString holder;
    const QStringView incoming = m_text.display(edit.position, edit.position + edit.added, holder);
    // The new text comes in with soft breaks of its own, as it would in
    // a note opened with it: another program's change may bring a line
    // of megabytes, and one block of it would freeze the editor. The
    // breaks continue the block the text lands in.
    SoftBreaks inserted;
    inserted.place(incoming, blockRun(edit.position));
    m_breaks.insert(edit.position, inserted);
    // Lines share blocks as they would in the note opened with its new
    // text: another program may write a million short lines into it.
    m_breaks.setGroupsLines(displayFeeds(m_text) > SoftBreaks::kGroupAboveLines);
    // One edit block: the rest of the document (and the scroll position)
    // stays as it was.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(int(change.position));
    cursor.setPosition(int(change.position + change.removed), QTextCursor::KeepAnchor);
    // In parts, so no copy of a long text stands beside the document's.
    qsizetype at = 0;
    do {
        qsizetype end = std::min(incoming.size(), at + kLoadUnits);
        if (NoteText::splitsPair(incoming, end))
            --end;
        cursor.insertText(documentPart(incoming.sliced(at, end - at), edit.position + at, at > 0));
        at = end;
    } while (at < incoming.size());
    cursor.endEditBlock();
    m_loaded = m_text.displayLength();
    return change;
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

QMimeData* NoteEditor::createMimeDataFromSelection() const
{
    // Copied text is the note's, without the editor's soft breaks.
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(
        m_text.display(m_breaks.toDisplay(cursor.selectionStart()), m_breaks.toDisplay(cursor.selectionEnd())));
    return data;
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
    QString text = source->text();
    const qsizetype feeds = displayFeeds(m_text) + std::count_if(text.cbegin(), text.cend(), [](QChar c) {
                                return isEditorBlockBreak(c.unicode()) || c == QChar::LineSeparator;
                            });
    if (!SoftBreaks::hasLongLine(text) && feeds <= SoftBreaks::kGroupAboveLines) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // A pasted line of megabytes comes in with soft breaks of its own, and
    // a paste of very many lines with lines sharing blocks, as a note that
    // held it would open: one block of a long line would take the editor
    // seconds for every key typed there, and a block a line hundreds of
    // megabytes.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text) {
        if (isEditorBlockBreak(c.unicode()) || c == QChar::LineSeparator)
            c = u'\n';
    }
    SoftBreaks pasted;
    pasted.place(text);
    QTextCursor cursor = textCursor();
    const qsizetype from = cursor.selectionStart();
    const SoftBreaks::DisplayChange change = m_breaks.documentChanged(from, cursor.selectionEnd() - from, text.size());
    m_breaks.insert(change.position, pasted);
    m_breaks.setGroupsLines(feeds > SoftBreaks::kGroupAboveLines);
    m_updating = true;
    cursor.insertText(m_breaks.documentText(text, change.position, feedBefore(change.position)));
    m_updating = false;
    m_loaded += text.size() - change.removed;
    const QString base = m_text.stored();
    if (m_text.documentChanged(change.position, change.removed, text)) {
        record(base, EditHistory::Kind::other);
        m_state.store().setText(m_noteId, m_text.stored(), base);
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    selectionMoved();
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
