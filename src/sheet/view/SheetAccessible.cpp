/*
 * Presents the painted sheet grid to assistive technology as a table of headers and cells. Qt
 * calls the installed factory for a grid and gets the table interface, which creates an element
 * the first time one is asked for and caches its id until the table is destroyed. Elements hold
 * only their kind and coordinates and read text, state and geometry live from the grid and its
 * view model. Child indexes cover just the visible part, while table lookups reach the whole
 * sheet. Sheet rows count from 1 and table rows from 0, so calls between the two shift by one.
 */
#include "sheet/view/SheetAccessible.h"

#include "sheet/view/CellDisplay.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetSelection.h"
#include "sheet/view/SheetViewModel.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

using namespace SheetRefs;

namespace {

// One painted element of the grid. Cells are also cells of the grid's table,
// so table navigation can ask them for their row and column.
class GridItemAccessible : public QAccessibleInterface,
                           public QAccessibleActionInterface,
                           public QAccessibleTableCellInterface
{
public:
    // The numeric values (0, 1, 2) become the top part of the cache key in GridAccessible::item().
    enum Kind { cell, column, row };

    // The column counts from 0 and the row from 1. A header still carries the coordinate it has no
    // use for: row 1 for a column header, column 0 for a row header.
    GridItemAccessible(SheetGrid* grid, Kind kind, int column, int row)
        : m_grid(grid)
        , m_kind(kind)
        , m_column(column)
        , m_row(row)
    {
    }

    // The pointer clears itself when the grid is destroyed, so the element then reports itself
    // invalid instead of reaching into a dead widget.
    bool isValid() const override { return !m_grid.isNull(); }
    // There is no QObject behind a painted element, which is why it has to be registered by hand
    // in item() and answers its identifier through text().
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    // Qt hands back the interface it holds for the grid, creating it through gridFactory if
    // needed; table() and the header lookups build on this.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!m_grid)
            return {};
        // Answered ahead of the name, since the check below returns an empty text for whatever is
        // not the name.
        if (t == kAccessibleIdentifier) {
            switch (m_kind) {
            case cell:
                return QStringLiteral("sheet.cell.") + refText(m_column, m_row);
            case column:
                return QStringLiteral("sheet.col.") + columnLetter(m_column);
            case row:
                return QStringLiteral("sheet.row.") + QString::number(m_row);
            }
        }
        if (t != QAccessible::Name)
            return {};
        switch (m_kind) {
        case cell:
            // The label is built from the text the grid displays, so what is spoken matches what
            // is painted.
            return CellDisplay::accessibleLabel(refText(m_column, m_row), m_grid->displayText(m_column, m_row));
        case column:
            return QStringLiteral("Column ") + columnLetter(m_column);
        case row:
            return QStringLiteral("Row ") + QString::number(m_row);
        }
        return {};
    }

    // Cells answer as buttons too, in keeping with their press action; their place in the table
    // comes from the table cell interface.
    QAccessible::Role role() const override { return QAccessible::Button; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_grid)
            return s;
        if (m_kind == cell) {
            const SheetViewModel& model = m_grid->model();
            // Only the active cell counts as selected here, while isSelected() covers the whole
            // selection. With B2:C3 selected and B2 active, C3 has isSelected() true but this
            // state false.
            const bool anchor = model.selected() == refText(m_column, m_row);
            s.selectable = true;
            s.selected = anchor;
            // The keyboard moves through the cells: the selected one has it
            // while the grid does (the in-cell editor has it while editing).
            s.focusable = true;
            s.focused = anchor && m_grid->hasFocus() && !model.inCell();
        }
        const QRectF local = localRect();
        // An element that is partly in view still counts as visible. childAt() relies on this flag
        // to skip what has scrolled away.
        s.invisible = !local.intersects(QRectF(m_grid->rect()));
        s.offscreen = s.invisible;
        return s;
    }

    QRect rect() const override
    {
        if (!m_grid)
            return {};
        // Rounds outwards to whole pixels, then clips to the grid: a left edge of 10.4 and a width
        // of 20.2 become 10 to 31, so 21 wide. An element out of view ends up with an empty
        // rectangle.
        const QRect local = localRect().toAlignedRect().intersected(m_grid->rect());
        return QRect(m_grid->mapToGlobal(local.topLeft()), local.size());
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The casts matter: with several base classes each interface sits at its own address, and
        // a plain this turned into void* would point at the wrong one.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        // The class inherits the table cell interface for all three kinds, but headers must not
        // pass for cells, so they get nullptr.
        if (type == QAccessible::TableCellInterface && m_kind == cell)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // The table cell: rows and columns counted from 0, one cell each.
    bool isSelected() const override
    {
        return m_grid && m_grid->model().selection().contains(m_column, m_row);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return m_column; }
    // Cell B2 answers row 1 and column 1: the sheet row shifts down by one, the column already
    // counts from 0.
    int rowIndex() const override { return m_row - 1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        // Action names other than press are ignored. A press changes the selection through the
        // view model, not through simulated mouse events.
        if (!m_grid || name != pressAction())
            return;
        SheetViewModel& model = m_grid->model();
        switch (m_kind) {
        case cell:
            model.tapCell(refText(m_column, m_row), {});
            break;
        case column:
            model.selectColumn(m_column, {});
            break;
        case row:
            model.selectRow(m_row, {});
            break;
        }
    }

private:
    // In the grid's own coordinates. It uses the grid without checking it, so callers test m_grid
    // first.
    QRectF localRect() const
    {
        switch (m_kind) {
        case cell:
            return m_grid->cellRect(m_column, m_row);
        case column:
            return m_grid->columnHeaderRect(m_column);
        case row:
            return m_grid->rowHeaderRect(m_row);
        }
        return {};
    }

    QPointer<SheetGrid> m_grid;
    Kind m_kind;
    int m_column;
    int m_row;
};

// The grid: its widget children (the in-cell editor) first, then the visible
// column headers, row headers and cells, row by row. As a table it answers
// for every cell of the sheet, on screen or not.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit GridAccessible(SheetGrid* grid)
        : QAccessibleWidget(grid, QAccessible::Table, QStringLiteral("Sheet"))
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // The two limits differ on purpose of counting: the last valid table row is kLastRow - 1,
        // the last valid column is kLastColumn itself. cellAt(0, 0) is A1.
        if (row < 0 || row >= kLastRow || column < 0 || column > kLastColumn)
            return nullptr;
        return item(GridItemAccessible::cell, column, row + 1);
    }
    int selectedCellCount() const override { return int(grid()->model().selection().selectedRefs().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        // One element for each selected reference, in view or not. They stay cached afterwards, so
        // a large selection leaves as many elements behind.
        for (const QString& ref : grid()->model().selection().selectedRefs()) {
            const CellPos pos = parseRef(ref);
            cells.append(item(GridItemAccessible::cell, pos.column, pos.row));
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        return column >= 0 && column <= kLastColumn ? QStringLiteral("Column ") + columnLetter(column) : QString();
    }
    QString rowDescription(int row) const override
    {
        return row >= 0 && row < kLastRow ? QStringLiteral("Row ") + QString::number(row + 1) : QString();
    }
    int selectedColumnCount() const override { return int(selectedColumns().size()); }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return kColumnCount; }
    int rowCount() const override { return kLastRow; }
    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        // Only a selection of whole columns counts; for any other block wholeColumns() is empty
        // and so is the list.
        if (const auto whole = grid()->model().selection().wholeColumns()) {
            for (int c = whole->first; c <= whole->last; ++c)
                columns.append(c);
        }
        return columns;
    }
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const auto whole = grid()->model().selection().wholeRows()) {
            // Sheet rows 3 to 5 are reported as 2, 3 and 4.
            for (int r = whole->first; r <= whole->last; ++r)
                rows.append(r - 1);
        }
        return rows;
    }
    bool isColumnSelected(int column) const override { return selectedColumns().contains(column); }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= kLastRow)
            return false;
        grid()->model().selectRow(row + 1, {});
        return true;
    }
    bool selectColumn(int column) override
    {
        if (column < 0 || column > kLastColumn)
            return false;
        grid()->model().selectColumn(column, {});
        return true;
    }
    // A selection always holds a cell: there is nothing to take away.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // The header elements of a cell.
    QAccessibleInterface* header(GridItemAccessible::Kind kind, int column, int row) const
    {
        return item(kind, column, row);
    }

    ~GridAccessible() override
    {
        // Qt drops an interface along with its QObject, but these elements have none, so the table
        // has to delete what item() registered.
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The cast holds because gridFactory, the one place that creates this class, passes it nothing
    // but a SheetGrid.
    SheetGrid* grid() const { return static_cast<SheetGrid*>(widget()); }

    int childCount() const override
    {
        const Span c = grid()->visibleColumns();
        const Span r = grid()->visibleRows();
        const int columns = c.last - c.first + 1;
        const int rows = r.last - r.first + 1;
        // With columns A to D and rows 1 to 10 in view and no widget children this gives 4 + 10 +
        // 40 = 54. Scrolling or resizing changes the count and what an index stands for. The order
        // of the groups must match child().
        return widgetChildCount() + columns + rows + columns * rows;
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        const int widgets = widgetChildCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        // Each group takes its own length off the index before the next is tried. With columns A
        // to D and rows 1 to 10 in view, index 20 becomes 16 after the columns and 6 after the
        // rows; 6 % 4 = 2 and 6 / 4 = 1 lead to C2.
        index -= widgets;
        const Span c = grid()->visibleColumns();
        const Span r = grid()->visibleRows();
        const int columns = c.last - c.first + 1;
        const int rows = r.last - r.first + 1;
        // The filler row 1, like the filler column 0 for row headers below, must match what the
        // header lookups pass. Another value would make a second element for the same header.
        if (index < columns)
            return item(GridItemAccessible::column, c.first + index, 1);
        index -= columns;
        if (index < rows)
            return item(GridItemAccessible::row, 0, r.first + index);
        index -= rows;
        if (index < columns * rows)
            return item(GridItemAccessible::cell, c.first + index % columns, r.first + index / columns);
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int count = childCount();
        // Comparing pointers works because item() returns the same element for the same key. A
        // cell outside the visible part gives -1, even though cellAt() can return it.
        for (int i = 0; i < count; ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Takes screen coordinates, as rect() gives them. The first match wins, so an open in-cell
        // editor, being a widget child, is found before the cell beneath it.
        for (int i = 0, n = childCount(); i < n; ++i) {
            QAccessibleInterface* c = child(i);
            if (c && !c->state().invisible && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

private:
    // Names the base class because childCount() is overridden here and calls this method; an
    // unqualified call would recurse without end.
    int widgetChildCount() const { return QAccessibleWidget::childCount(); }

public:
    QAccessibleInterface* item(GridItemAccessible::Kind kind, int column, int row) const
    {
        // Column and row each have eight bits, so keys stay distinct only while both are at most
        // 255. Cell B2 is 0 + 256 + 2 = 258, the header of column B 65536 + 256 + 1 = 65793.
        const quint32 key = quint32(kind) << 16 | quint32(column) << 8 | quint32(row);
        auto it = m_items.constFind(key);
        if (it == m_items.cend()) {
            auto* element = new GridItemAccessible(grid(), kind, column, row);
            // Registering puts the element in Qt's cache and yields the id that is stored here,
            // looked up below and released in the destructor.
            it = m_items.insert(key, QAccessible::registerAccessibleInterface(element));
        }
        return QAccessible::accessibleInterface(*it);
    }

    // Mutable because const queries such as child() and cellAt() fill it on demand.
    mutable QHash<quint32, QAccessible::Id> m_items;
};

// Defined down here because it needs the complete GridAccessible. The cast relies on the grid's
// interface having come from gridFactory.
QList<QAccessibleInterface*> GridItemAccessible::columnHeaderCells() const
{
    auto* table = static_cast<GridAccessible*>(parent());
    if (!table)
        return {};
    // The first argument is the Kind value column, not a coordinate.
    return {table->header(column, m_column, 1)};
}

QList<QAccessibleInterface*> GridItemAccessible::rowHeaderCells() const
{
    auto* table = static_cast<GridAccessible*>(parent());
    if (!table)
        return {};
    return {table->header(row, 0, m_row)};
}

QAccessibleInterface* gridFactory(const QString&, QObject* object)
{
    if (auto* grid = qobject_cast<SheetGrid*>(object))
        return new GridAccessible(grid);
    // A null answer leaves other objects to Qt's remaining factories.
    return nullptr;
}

} // namespace

void installSheetAccessibility()
{
    // The static initialiser runs on the first call only; later calls find it done.
    static const bool installed = [] {
        QAccessible::installFactory(&gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceSelectedCell(SheetGrid* grid)
{
    // Leaving here also avoids creating elements that nobody would read.
    if (!QAccessible::isActive() || !grid->isVisible())
        return;
    const CellPos pos = parseRef(grid->model().selected());
    auto* table = static_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(grid));
    // The active cell B2 parses to row 2, column 1 and is looked up as cellAt(1, 1).
    QAccessibleInterface* cell = table ? table->cellAt(pos.row - 1, pos.column) : nullptr;
    if (!cell)
        return;
    // The event is built from the interface, as the cell has no QObject to name.
    QAccessibleEvent selection(cell, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    // The grid keeps the keyboard while the selection moves, so Qt reports no
    // focus change: report the cell that now has it, which is what a screen
    // reader speaks.
    if (cell->state().focused) {
        // Skipped while the in-cell editor is open or the grid lacks the focus, since the cell's
        // state is then not focused.
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

QString accessibleIdentifier(QAccessibleInterface* element)
{
    if (!element)
        return {};
    // An element with an object gets that object's name, even an empty one; only elements without
    // an object are asked for their text.
    if (QObject* object = element->object())
        return object->objectName();
    return element->text(kAccessibleIdentifier);
}
