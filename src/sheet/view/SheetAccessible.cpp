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

// One painted element of the grid.
class GridItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    enum Kind { cell, column, row };

    GridItemAccessible(SheetGrid* grid, Kind kind, int column, int row)
        : m_grid(grid)
        , m_kind(kind)
        , m_column(column)
        , m_row(row)
    {
    }

    bool isValid() const override { return !m_grid.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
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
            return CellDisplay::accessibleLabel(refText(m_column, m_row), m_grid->displayText(m_column, m_row));
        case column:
            return QStringLiteral("Column ") + columnLetter(m_column);
        case row:
            return QStringLiteral("Row ") + QString::number(m_row);
        }
        return {};
    }

    QAccessible::Role role() const override { return QAccessible::Button; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_grid)
            return s;
        if (m_kind == cell) {
            s.selectable = true;
            s.selected = m_grid->model().selected() == refText(m_column, m_row);
        }
        const QRectF local = localRect();
        s.invisible = !local.intersects(QRectF(m_grid->rect()));
        s.offscreen = s.invisible;
        return s;
    }

    QRect rect() const override
    {
        if (!m_grid)
            return {};
        const QRect local = localRect().toAlignedRect().intersected(m_grid->rect());
        return QRect(m_grid->mapToGlobal(local.topLeft()), local.size());
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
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
// column headers, row headers and cells, row by row.
class GridAccessible : public QAccessibleWidget
{
public:
    explicit GridAccessible(SheetGrid* grid)
        : QAccessibleWidget(grid, QAccessible::Table, QStringLiteral("Sheet"))
    {
    }

    ~GridAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    SheetGrid* grid() const { return static_cast<SheetGrid*>(widget()); }

    int childCount() const override
    {
        const Span c = grid()->visibleColumns();
        const Span r = grid()->visibleRows();
        const int columns = c.last - c.first + 1;
        const int rows = r.last - r.first + 1;
        return widgetChildCount() + columns + rows + columns * rows;
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        const int widgets = widgetChildCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        index -= widgets;
        const Span c = grid()->visibleColumns();
        const Span r = grid()->visibleRows();
        const int columns = c.last - c.first + 1;
        const int rows = r.last - r.first + 1;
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
        for (int i = 0; i < count; ++i) {
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0, n = childCount(); i < n; ++i) {
            QAccessibleInterface* c = child(i);
            if (c && !c->state().invisible && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

private:
    int widgetChildCount() const { return QAccessibleWidget::childCount(); }

    QAccessibleInterface* item(GridItemAccessible::Kind kind, int column, int row) const
    {
        const quint32 key = quint32(kind) << 16 | quint32(column) << 8 | quint32(row);
        auto it = m_items.constFind(key);
        if (it == m_items.cend()) {
            auto* element = new GridItemAccessible(grid(), kind, column, row);
            it = m_items.insert(key, QAccessible::registerAccessibleInterface(element));
        }
        return QAccessible::accessibleInterface(*it);
    }

    mutable QHash<quint32, QAccessible::Id> m_items;
};

QAccessibleInterface* gridFactory(const QString&, QObject* object)
{
    if (auto* grid = qobject_cast<SheetGrid*>(object))
        return new GridAccessible(grid);
    return nullptr;
}

} // namespace

void installSheetAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(&gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceSelectedCell(SheetGrid* grid)
{
    if (!QAccessible::isActive() || !grid->isVisible())
        return;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(grid);
    const QString identifier = QStringLiteral("sheet.cell.") + grid->model().selected();
    for (int i = 0, n = root ? root->childCount() : 0; i < n; ++i) {
        QAccessibleInterface* child = root->child(i);
        if (child && child->text(kAccessibleIdentifier) == identifier) {
            QAccessibleEvent event(child, QAccessible::Selection);
            QAccessible::updateAccessibility(&event);
            return;
        }
    }
}

QString accessibleIdentifier(QAccessibleInterface* element)
{
    if (!element)
        return {};
    if (QObject* object = element->object())
        return object->objectName();
    return element->text(kAccessibleIdentifier);
}
