/*
 * Shows the store's items as a scrolling column, with row widgets only for the items in sight and
 * a few that must outlive scrolling. A store change runs reload, which takes a fresh copy of the
 * items and matches the existing rows to them by id. Then measure works out each item's top and
 * height, and place makes, moves and drops rows from those numbers, so measure has to run first
 * whenever items or heights change. Scrolling alone needs only place. A drag picks a gap between
 * items and hands the move to the store; the list itself changes order only in reload.
 */
#include "todo/view/TodoList.h"

#include "panel/PanelPalette.h"
#include "todo/TodoStore.h"
#include "todo/view/TodoRow.h"

#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

// The line that shows where a dragged row would land.
class DropLine : public QWidget
{
public:
    explicit DropLine(QWidget* parent)
        : QWidget(parent)
    {
        // The line lies over the rows, and mouse events must still reach the row beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PanelPalette::accent(palette()));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// Near the top or bottom edge a drag scrolls the list, a little per move.
constexpr int kScrollMargin = 12;
constexpr int kScrollStep = 8;

} // namespace

TodoList::TodoList(TodoStore& store, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_store(store)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->installEventFilter(this);
    verticalScrollBar()->setSingleStep(20);
    m_dropLine = new DropLine(viewport());
    connect(&m_store, &TodoStore::itemsChanged, this, &TodoList::reload);
    reload();
}

TodoList::~TodoList()
{
    // Cut off first: if ending an edit changes the store, reload must not run on a list that is
    // being destroyed.
    disconnect(&m_store, nullptr, this, nullptr);
    finishEditing();
}

void TodoList::finishEditing()
{
    // A copy, because ending an edit can lead to reload, which changes m_rows. Rows dropped on the
    // way are deleted later, so the pointers last through the loop.
    const QList<TodoRow*> all = rows();
    for (TodoRow* row : all) {
        if (row->isEditing())
            row->finishEditing();
    }
}

TodoRow* TodoList::tabStop() const
{
    return m_rows.value(m_current);
}

int TodoList::indexOf(const QUuid& id) const
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [&](const TodoItem& i) { return i.id == id; });
    return it == m_items.cend() ? -1 : int(it - m_items.cbegin());
}

void TodoList::step(TodoRow* from, int rows)
{
    const int index = indexOf(from->item().id);
    if (index < 0)
        return;
    // Steps past either end stop there: of five items, index 3 plus 4 gives 7, clamped to 4.
    focusRow(std::clamp(index + rows, 0, int(m_items.size()) - 1));
}

void TodoList::focusItem(const QUuid& id)
{
    const int index = indexOf(id);
    // An unknown id falls back to the current row; with no current row either, the index is -1 and
    // focusRow does nothing.
    focusRow(index >= 0 ? index : indexOf(m_current));
}

void TodoList::focusRow(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Set before ensureVisible, so that place makes this row if needed and moves the tab stop to
    // it before it takes the focus.
    m_current = m_items.at(index).id;
    if (TodoRow* row = ensureVisible(m_current))
        row->setFocus(Qt::TabFocusReason);
}

TodoRow* TodoList::rowFor(const QUuid& id) const
{
    return m_rows.value(id);
}

QList<TodoRow*> TodoList::rows() const
{
    QList<TodoRow*> list;
    for (const TodoItem& item : m_items) {
        if (TodoRow* row = m_rows.value(item.id))
            list.append(row);
    }
    return list;
}

TodoRow* TodoList::ensureVisible(const QUuid& id)
{
    const int index = indexOf(id);
    if (index < 0)
        return nullptr;
    QScrollBar* bar = verticalScrollBar();
    const int top = m_tops.at(index);
    const int bottom = top + m_heights.at(index);
    if (top < bar->value())
        bar->setValue(top - kInset);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom + kInset - viewport()->height());
    // Moving the bar already runs place, but when the value did not change the row may still lack
    // a widget or the tab stop.
    place();
    return rowFor(id);
}

int TodoList::storePosition(int index) const
{
    // Orphaned rows stand in m_items but not in the store, so they are not counted: with A, an
    // orphan, then B, list index 2 is store position 1.
    int position = 0;
    for (int i = 0; i < index && i < m_items.size(); ++i) {
        const TodoRow* row = m_rows.value(m_items.at(i).id);
        if (!row || !row->isOrphaned())
            ++position;
    }
    return position;
}

// The result is a gap, from 0 to the number of rows, chosen by row middles. With tops 4 and 34 and
// heights of 30, y 18 gives 0, y 20 gives 1 and y 60 gives 2.
int TodoList::dropDestination(const QList<int>& tops, const QList<int>& heights, int y)
{
    for (int i = 0; i < tops.size(); ++i) {
        if (y < tops.at(i) + heights.at(i) / 2)
            return i;
    }
    return int(tops.size());
}

void TodoList::reload()
{
    // Looked up in the old items, before they are exchanged, since the current item may be gone
    // from the new ones.
    const int currentIndex = indexOf(m_current);
    const QList<TodoItem> before = std::exchange(m_items, m_store.items());
    QSet<QUuid> ids;
    ids.reserve(m_items.size());
    for (const TodoItem& item : std::as_const(m_items)) {
        ids.insert(item.id);
        if (TodoRow* row = m_rows.value(item.id)) {
            row->setOrphaned(false);
            row->setItem(item);
        }
    }
    // An item removed by another program while its editor is open keeps its
    // row and what is typed, after the item it followed, until the editing
    // ends and asks for it back: the keyboard stays in the editor and no
    // key meant for it reaches another row.
    for (int i = 0; i < before.size(); ++i) {
        TodoRow* row = m_rows.value(before.at(i).id);
        if (!row || !row->isEditing() || ids.contains(before.at(i).id))
            continue;
        // The nearest earlier item still present decides the place, or the top if none is. With A,
        // B, C before and A, C now, an open B finds A at 0 and goes back in at 1.
        int at = 0;
        for (int j = i - 1; j >= 0; --j) {
            if (const int found = indexOf(before.at(j).id); found >= 0) {
                at = found + 1;
                break;
            }
        }
        row->setOrphaned(true);
        m_items.insert(at, before.at(i));
        // Counted as present, so the loop below spares its row.
        ids.insert(before.at(i).id);
    }
    bool keyboardLost = false;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (ids.contains(it.key())) {
            ++it;
            continue;
        }
        // Asked before the row is hidden, because hiding a widget takes its focus away.
        keyboardLost = keyboardLost || (*it)->hasKeyboard();
        // Not deleted at once: the row may be inside its own click handler.
        (*it)->hide();
        (*it)->deleteLater();
        it = m_rows.erase(it);
    }
    // With m_dragRow null, the moves and the end of that drag that may still arrive are ignored.
    if (m_dragRow && !ids.contains(m_dragRow->item().id)) {
        m_dragRow = nullptr;
        m_dropLine->hide();
    }
    // Without its item, the current row gives Tab to the row now in its place.
    if (m_items.isEmpty())
        m_current = QUuid();
    else if (!ids.contains(m_current))
        m_current = m_items.at(std::clamp(currentIndex, 0, int(m_items.size()) - 1)).id;
    measure();
    place();
    syncHover();
    if (keyboardLost) {
        focusRow(indexOf(m_current));
    } else if (TodoRow* row = tabStop(); row && row->hasKeyboard() && !row->isEditing()) {
        // A row ticked from the keyboard may have moved: it stays in sight.
        ensureVisible(m_current);
    }
}

void TodoList::syncHover()
{
    for (TodoRow* row : std::as_const(m_rows))
        row->syncHover();
}

void TodoList::measure()
{
    m_tops.resize(m_items.size());
    m_heights.resize(m_items.size());
    int y = kInset;
    for (int i = 0; i < m_items.size(); ++i) {
        const TodoRow* row = m_rows.value(m_items.at(i).id);
        // Only an open editor is asked for its height; the others are computed from the item, so
        // the full scroll range is known without making their rows.
        const int height = row && row->isEditing() ? row->wantedHeight() : TodoRow::naturalHeight(m_items.at(i));
        m_tops[i] = y;
        m_heights[i] = height;
        y += height;
    }
    m_total = y + kInset;
    QScrollBar* bar = verticalScrollBar();
    // A smaller range can pull the scroll value back, which runs place at once; the tops and
    // heights are complete by this point.
    bar->setRange(0, std::max(0, m_total - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

TodoRow* TodoList::makeRow(const TodoItem& item)
{
    auto* row = new TodoRow(m_store, item, viewport());
    connect(row, &TodoRow::pickTime, this, &TodoList::pickTime);
    connect(row, &TodoRow::pointerMoved, this, &TodoList::syncHover);
    connect(row, &TodoRow::heightChanged, this, [this] {
        measure();
        place();
    });
    connect(row, &TodoRow::dragStarted, this, &TodoList::dragStarted);
    connect(row, &TodoRow::dragMoved, this, &TodoList::dragMoved);
    connect(row, &TodoRow::dragEnded, this, &TodoList::dragEnded);
    connect(row, &TodoRow::putBack, this,
            [this](const TodoItem& item) { m_store.putBack(item, storePosition(indexOf(item.id))); });
    connect(row, &TodoRow::stepRequested, this, [this, row](int rows) { step(row, rows); });
    connect(row, &TodoRow::keyboardEntered, this, [this, row] {
        const QUuid id = row->item().id;
        if (id != m_current) {
            m_current = id;
            place();
        }
        // A row being edited is not scrolled to here, only made the tab stop.
        if (!row->isEditing())
            ensureVisible(id);
    });
    m_rows.insert(item.id, row);
    return row;
}

void TodoList::place()
{
    const int offset = verticalScrollBar()->value();
    const int visibleHeight = viewport()->height();
    const int width = viewport()->width();
    QSet<TodoRow*> placed;
    // The last item whose top is at or above the offset is the first that can show. With tops 4,
    // 34 and 64 and an offset of 40, upper_bound gives 2, so the loop starts at 1.
    const int first = std::max(0, int(std::upper_bound(m_tops.cbegin(), m_tops.cend(), offset) - m_tops.cbegin()) - 1);
    for (int i = first; i < m_items.size(); ++i) {
        if (m_tops.at(i) >= offset + visibleHeight)
            break;
        if (m_tops.at(i) + m_heights.at(i) <= offset)
            continue;
        TodoRow* row = m_rows.value(m_items.at(i).id);
        if (!row)
            row = makeRow(m_items.at(i));
        row->setGeometry(0, m_tops.at(i) - offset, width, m_heights.at(i));
        row->show();
        placed.insert(row);
    }
    // The row that takes Tab always exists, so Tab can reach the list
    // however far it was scrolled; it scrolls into view when focused.
    if (const int current = indexOf(m_current); current >= 0 && !m_rows.contains(m_current)) {
        TodoRow* row = makeRow(m_items.at(current));
        row->setGeometry(0, m_tops.at(current) - offset, width, m_heights.at(current));
        row->show();
    }
    // Goes through the items rather than m_rows, because rows are taken out of m_rows on the way.
    for (int i = 0; i < m_items.size(); ++i) {
        TodoRow* row = m_rows.value(m_items.at(i).id);
        if (!row)
            continue;
        const bool stop = row->item().id == m_current;
        if (stop != row->isTabStop()) {
            row->setTabStop(stop);
            if (stop)
                Q_EMIT tabStopChanged(row);
        }
        if (placed.contains(row))
            continue;
        // An editor or a drag in progress keeps its row, out of sight, and
        // so does the row that takes Tab.
        if (row->isEditing() || row == m_dragRow || row->item().id == m_current) {
            row->setGeometry(0, m_tops.at(i) - offset, width, m_heights.at(i));
            continue;
        }
        // Scrolling back makes the row anew. It is deleted later because place can run from within
        // one of the row's own signals.
        m_rows.remove(m_items.at(i).id);
        row->hide();
        row->deleteLater();
    }
    // Rows made since then stack above the line, which is older than they are.
    m_dropLine->raise();
}

bool TodoList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && (event->type() == QEvent::Leave || event->type() == QEvent::Enter))
        syncHover();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TodoList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range and page step depend on the viewport's height, so they are worked out again
    // before the rows are placed.
    measure();
    place();
}

void TodoList::scrollContentsBy(int, int)
{
    // The rows are set to their new positions one by one instead of the viewport's contents being
    // shifted.
    place();
}

void TodoList::dragStarted(TodoRow* row, QPoint globalPos)
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(),
                                 [&](const TodoItem& i) { return i.id == row->item().id; });
    if (it == m_items.cend())
        return;
    m_dragRow = row;
    m_dragSource = int(it - m_items.cbegin());
    row->setDragged(true);
    // Run at once so that a drop gap and the line exist before the pointer moves again.
    dragMoved(globalPos);
}

void TodoList::dragMoved(QPoint globalPos)
{
    if (!m_dragRow)
        return;
    QPoint at = viewport()->mapFromGlobal(globalPos);
    QScrollBar* bar = verticalScrollBar();
    if (at.y() < kScrollMargin)
        bar->setValue(bar->value() - kScrollStep);
    else if (at.y() > viewport()->height() - kScrollMargin)
        bar->setValue(bar->value() + kScrollStep);
    // Read after the scroll step, so the gap is sought where the rows are now.
    const int offset = bar->value();
    m_dropAt = dropDestination(m_tops, m_heights, at.y() + offset);
    const int n = int(m_items.size());
    // The line straddles the gap: a top of 34 at offset 10 is 24 in the viewport, and the line, 2
    // high, starts at 23. Past the last row it follows that row's bottom.
    const int lineY = (m_dropAt < n ? m_tops.at(m_dropAt) : (n > 0 ? m_tops.at(n - 1) + m_heights.at(n - 1) : kInset))
                      - offset - 1;
    m_dropLine->setGeometry(TodoRow::kLeading, lineY, std::max(0, viewport()->width() - 2 * TodoRow::kLeading), 2);
    m_dropLine->show();
    m_dropLine->raise();
}

void TodoList::dragEnded(QPoint globalPos)
{
    if (!m_dragRow)
        return;
    dragMoved(globalPos);
    const int source = m_dragSource;
    const int destination = m_dropAt;
    m_dragRow->setDragged(false);
    m_dragRow = nullptr;
    m_dropLine->hide();
    // Dropped onto its own place: nothing moves and nothing is written.
    if (source < 0 || destination == source || destination == source + 1)
        return;
    // A row kept for an item another program removed has no place to move.
    if (const TodoRow* row = m_rows.value(m_items.value(source).id); row && row->isOrphaned())
        return;
    // Both positions are counted with the row still in its old place: moving A below B in A, B, C
    // passes 0 and 2.
    m_store.move({storePosition(source)}, storePosition(destination));
}
