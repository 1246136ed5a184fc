#pragma once

#include "todo/TodoItem.h"
#include "todo/view/PieceEdit.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class SymbolButton;
class TodoStore;

// The reminder moment under a row's text: a bell and the time (with the date
// when it is not today) in the accent; a click opens the reminder menu.
class ReminderChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ReminderChip(QWidget* parent = nullptr);

    void setMoment(const QDateTime& moment);
    QString text() const { return m_text; }
    static QFont chipFont();
    static int chipHeight();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
};

// The in-place editor of a row: plain text that wraps and grows from one to
// six lines. Return ends the editing; so does any loss of the focus except to
// the editor's own context menu. The text comes in pieces (see PieceEdit).
class RowEditor : public PieceEdit
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 6;

    explicit RowEditor(QWidget* parent = nullptr);
    // The height the editor wants for its text, padding included.
    int wantedHeight() const;

Q_SIGNALS:
    void finished();
    void heightWanted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// One item of the to-do list: its check box, its text (edited in place on a
// click), its reminder chip and, under the pointer, the bell menu and the
// delete button. Every action is one operation of the store. The row paints
// its text itself and lays its few children out by hand, since a long list
// makes and drops rows as they scroll into view.
// By keyboard the row itself is the item: Space ticks it, Return (or F2)
// edits its text, Up and Down ask for the row above or below, and Tab goes
// on to its check box, chip, bell and delete button, which show while the
// keyboard is in the row as they do under the pointer.
class TodoRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPadding = 2;   // above and below
    static constexpr int kLeading = 5;   // from the page's edge to the check box
    static constexpr int kSpacing = 5;
    static constexpr int kBox = 16;
    static constexpr int kTrailing = 2;

    TodoRow(TodoStore& store, const TodoItem& item, QWidget* parent = nullptr);
    ~TodoRow() override;

    const TodoItem& item() const { return m_item; }
    void setItem(const TodoItem& item);

    bool isHovering() const { return m_hovering; }
    // Rows that moved under a still pointer get no enter or leave event:
    // the list asks them to look where the pointer is.
    void syncHover();
    bool isEditing() const { return m_editing; }
    bool isDragged() const { return m_dragged; }
    // Whether Tab stops on the row and its controls (the list lets one row
    // at a time take Tab, so the list is one stop however long it is).
    void setTabStop(bool stop);
    bool isTabStop() const { return focusPolicy() & Qt::TabFocus; }
    // The keyboard is on the row or one of its controls.
    bool hasKeyboard() const;
    void setDragged(bool dragged);

    // A click on the text: opens the editor on an open item and focuses it a
    // moment later; a done item stays as it is.
    void startEditing();
    // Hands the editor's text to the store and closes the editor.
    void finishEditing();
    // Another program removed the item while its editor is open: the row
    // and what is typed stay, and the end of the editing asks for the item
    // back (putBack) instead of renaming it.
    void setOrphaned(bool orphaned) { m_orphaned = orphaned; }
    bool isOrphaned() const { return m_orphaned; }

    // The row's height for an item that is not being edited.
    static int naturalHeight(const TodoItem& item);
    int wantedHeight() const;

    // The pieces, for the list and for tests.
    SymbolButton* checkBox() const { return m_check; }
    SymbolButton* bellButton() const { return m_bell; }
    SymbolButton* deleteButton() const { return m_delete; }
    ReminderChip* chip() const { return m_chip; }
    RowEditor* editor() const { return m_editor; }
    QRect textRect() const;
    // The text as drawn (cut with "…" when too long).
    QString shownText() const;

    // The entries of the reminder menu for this row's item.
    void fillReminderMenu(QMenu& menu);

Q_SIGNALS:
    // "Remind Me At…" was chosen.
    void pickTime(const TodoItem& item);
    void heightChanged();
    // The pointer entered, left or moved over the row.
    void pointerMoved();
    // A press on the row that moved far enough is a drag; the list follows it.
    void dragStarted(TodoRow* row, QPoint globalPos);
    void dragMoved(QPoint globalPos);
    void dragEnded(QPoint globalPos);
    // Up or Down on the row: the keyboard moves to the row this far away.
    void stepRequested(int rows);
    // The keyboard came to the row or one of its controls.
    void keyboardEntered();
    // The editing of an item another program removed ended: the item, with
    // the text as typed, is to come back.
    void putBack(const TodoItem& item);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void relayout();
    void setHovering(bool hovering);
    void openReminderMenu(QWidget* anchor);
    QFont textFont() const;

    TodoStore& m_store;
    TodoItem m_item;
    bool m_hovering = false;
    bool m_keyboard = false;
    bool m_editing = false;
    bool m_editByKeyboard = false;
    // The editor's text as it opened: closed with just this, it writes nothing.
    QString m_openedText;
    bool m_dragged = false;
    bool m_orphaned = false;
    SymbolButton* m_check;
    SymbolButton* m_bell;
    SymbolButton* m_delete;
    ReminderChip* m_chip;
    QPointer<RowEditor> m_editor;
    std::optional<QPoint> m_pressAt;
    bool m_dragging = false;
};
