#pragma once

#include "todo/TodoItem.h"
#include "todo/view/TodoRow.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>

class TodoStore;

// The scrolling list of the to-do tool: one TodoRow per item of the store, in
// list order. Only the rows on screen exist (plus one being edited or
// dragged), so a list of a thousand items opens as fast as one of ten. Each
// row belongs to its item's identifier: when items move, a row's hover and
// editing state moves with it. Rows are reordered by dragging; the drop hands
// the positions to the store's move.
// The list is one Tab stop: the current row (the first at the start, then
// the one the keyboard was last on) takes Tab, Up and Down move the keyboard
// from row to row, scrolling as needed, and a row deleted from the keyboard
// hands it to its neighbour.
class TodoList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kInset = 4; // scroll room above the first row and below the last

    explicit TodoList(TodoStore& store, QWidget* parent = nullptr);
    ~TodoList() override;

    // The row of an item while it is on screen, else none.
    TodoRow* rowFor(const QUuid& id) const;
    // The rows that exist now, top to bottom.
    QList<TodoRow*> rows() const;
    // Scrolls so the item's row is on screen and returns it.
    TodoRow* ensureVisible(const QUuid& id);
    // The keyboard goes to the item's row, or to the current row when the
    // item is gone.
    void focusItem(const QUuid& id);
    // An open editor hands its text to the store (the view is going away).
    void finishEditing();
    // The row that takes Tab, while the list has items.
    TodoRow* tabStop() const;

    // Where a drop at `y` (in list coordinates, scroll included) lands: before
    // the first row whose middle lies below it, else after the last row.
    static int dropDestination(const QList<int>& tops, const QList<int>& heights, int y);
    // The drop position a drag would use now, or -1 while nothing is dragged.
    int pendingDrop() const { return m_dragRow ? m_dropAt : -1; }

Q_SIGNALS:
    void pickTime(const TodoItem& item);
    // Another row takes Tab now (rows made as they scroll into view join the
    // window's Tab order at its end: the view puts this one in its place).
    void tabStopChanged(TodoRow* row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void reload();
    // The position in the store's list of the item shown at `index`: rows
    // kept for items another program removed are not counted.
    int storePosition(int index) const;
    void syncHover();
    void measure();
    void place();
    TodoRow* makeRow(const TodoItem& item);
    int indexOf(const QUuid& id) const;
    void step(TodoRow* from, int rows);
    void focusRow(int index);
    void dragStarted(TodoRow* row, QPoint globalPos);
    void dragMoved(QPoint globalPos);
    void dragEnded(QPoint globalPos);

    TodoStore& m_store;
    // The store's items, with the rows of items another program removed
    // while they were edited kept in their places until the editing ends.
    QList<TodoItem> m_items;
    QList<int> m_tops;
    QList<int> m_heights;
    int m_total = 0;
    QHash<QUuid, TodoRow*> m_rows;
    QUuid m_current;
    QPointer<TodoRow> m_dragRow;
    int m_dragSource = -1;
    int m_dropAt = -1;
    QWidget* m_dropLine;
};
