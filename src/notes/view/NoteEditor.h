#pragma once

#include "notes/EditHistory.h"
#include "notes/EditorText.h"
#include "notes/SoftBreaks.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NotesViewModel;
class QMenu;

// The markdown source editor of one note. Typing goes to the store on every
// change, and only the units that really changed: the editor's document turns
// some characters into block breaks, so the stored text, not the document's,
// is the truth (see EditorText). Text comes back from the store only after a
// formatting command (the tool's revision moved on), as one undoable edit;
// then the tool's selection is applied when it differs and fits. Nothing the
// editor does to itself is echoed back. An editor is made for one note and
// writes only to that note, even when another one has become current.
// Very long lines are shown in blocks of bounded length (see SoftBreaks), so
// a key costs the same in any note. While a long note is still coming in, the
// keys typed are held and applied in order once it is whole, so every key and
// command acts on the note as the user sees it (Ctrl+End reaches its end,
// Ctrl+A selects all of it). Assistive technology knows the editor by the
// note's title.
class NoteEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    NoteEditor(NotesViewModel& state, QWidget* parent = nullptr);

    const QString& noteId() const { return m_noteId; }
    const EditorText& editorText() const { return m_text; }
    const SoftBreaks& softBreaks() const { return m_breaks; }
    // A long note's lines come in parts; whether some are still to come.
    static constexpr int kLoadLines = 10'000;
    static constexpr qsizetype kLoadUnits = 400'000;
    // Only while the loader is to run again: input is never held with
    // nothing left to let it go.
    bool isLoading() const { return m_loaded < m_text.displayLength() && m_loader.isActive(); }

    // Files dropped on the editor are imported, not inserted as addresses.
    using DropHandler = std::function<bool(const QList<QUrl>& urls)>;
    void setDropHandler(DropHandler handler) { m_dropHandler = std::move(handler); }

    // The update rule: pushes the store's text when the revision moved on,
    // then the tool's selection when it differs and fits.
    void applyState();

    // Undo and redo work on the note's text (see EditHistory), not on the
    // document's own history, which is off; these stand in for the
    // document's, and Ctrl+Z, the redo keys and the context menu reach them.
    bool isUndoRedoEnabled() const { return true; }
    bool isUndoAvailable() const { return m_history.canUndo(); }
    bool isRedoAvailable() const { return m_history.canRedo(); }
    const EditHistory& history() const { return m_history; }
    // The editor's context menu at a point of the viewport.
    std::unique_ptr<QMenu> contextMenu(const QPoint& position);

public Q_SLOTS:
    void undo();
    void redo();

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    qsizetype partEnd(QStringView rest, qsizetype offset) const;
    // The document's text for display text standing at `from`: with its soft
    // breaks and lines sharing blocks, and the soft break at `from` itself
    // when `breakFirst`.
    QString documentPart(QStringView display, qsizetype from, bool breakFirst) const;
    void loadMore();
    void finishLoading();
    // Input that arrived while the note was loading, held until it is whole.
    bool hold(QEvent* event, bool pointer);
    void replayHeld();
    void nameForAssistiveTechnology();
    // Shows a new stored text in the document: only the part that differs
    // is replaced, with soft breaks as a note opened with it would have.
    SoftBreaks::DisplayChange showStored(const QString& text);
    // The change the editor's text just took from `base`, as a step of undo.
    void record(const QString& base, EditHistory::Kind kind);
    void step(bool back);
    // Selects a range of the stored text in the document.
    void selectStored(TextRange range);
    void documentChanged(int position, int removed, int added);
    void selectionMoved();
    // What the units of the document block before a display position cost.
    qsizetype blockRun(qsizetype display) const;
    // A soft break that a key left beside a line feed (or at the text's
    // end) ends no line the text would have: it would show as an empty line
    // the note does not hold, so it goes.
    void dropIdleBreak(qsizetype display);
    // The display position of the last line feed before a display position
    // that decides how lines after it share blocks, or -1.
    qsizetype feedBefore(qsizetype display) const;

    NotesViewModel& m_state;
    QString m_noteId;
    EditorText m_text;
    SoftBreaks m_breaks;
    // The display units in the document so far, and the timer that adds more.
    qsizetype m_loaded = 0;
    QTimer m_loader;
    // Held input, with whether it went to the viewport.
    std::vector<std::pair<std::unique_ptr<QEvent>, bool>> m_held;
    bool m_replaying = false;
    int m_revision = 0;
    bool m_updating = false;
    DropHandler m_dropHandler;
    EditHistory m_history;
    // What the key being handled does, for how its change joins the history.
    EditHistory::Kind m_keyKind = EditHistory::Kind::other;
    bool m_inKey = false;
    // The display range the key being handled changed, from its start to
    // the end of what it put there.
    std::optional<std::pair<qsizetype, qsizetype>> m_changed;
};
