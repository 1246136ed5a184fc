#pragma once

#include "sheet/view/GridGeometry.h"

#include <QFont>
#include <QPointF>
#include <QWidget>

#include <array>
#include <functional>

class CellEditor;
class QMenu;
class SheetViewModel;

// The grid area of the sheet tool: the 26 × 100 cells of the current sheet,
// painted, with the column headers along the top and the row headers along
// the left that follow the scrolling, the resize handles on the header edges
// and the in-cell editor. It hands clicks, drags and keys to the view model and
// repaints from it; it keeps only the scroll offset and the pointer press.
class SheetGrid : public QWidget
{
    Q_OBJECT
public:
    SheetGrid(SheetViewModel& model, QWidget* parent = nullptr);
    ~SheetGrid() override;

    SheetViewModel& model() const { return m_model; }
    CellEditor* editor() const { return m_editor; }

    // The content offset; kept within the content and reported to the model.
    QPointF offset() const { return m_offset; }
    void scrollTo(QPointF offset);

    // Where a cell or header lies in the grid's own coordinates (it may lie
    // outside the widget or under the header strips).
    QRectF cellRect(int column, int row) const;
    QRectF columnHeaderRect(int column) const;
    QRectF rowHeaderRect(int row) const;
    SheetRefs::Span visibleColumns() const;
    SheetRefs::Span visibleRows() const;
    // The text a cell shows, as painted.
    QString displayText(int column, int row) const;

    // Context menus. Each filler adds its items; an empty menu is not shown.
    using CellMenuFiller = std::function<void(QMenu& menu)>;
    using HeaderMenuFiller = std::function<void(QMenu& menu, int index)>;
    void setCellMenu(CellMenuFiller filler) { m_cellMenu = std::move(filler); }
    void setColumnMenu(HeaderMenuFiller filler) { m_columnMenu = std::move(filler); }
    void setRowMenu(HeaderMenuFiller filler) { m_rowMenu = std::move(filler); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Fonts;
    const QFont& cellFont(bool bold, bool italic, bool underline, bool strike);
    void paintCells(QPainter& p, const QRect& dirty);
    void paintHeaders(QPainter& p);
    void report();
    void placeEditor();
    // Moves keyboard focus to the grid or the in-cell editor as the model says.
    void followField();
    void updateCursor(QPointF point);
    // Ends whatever the pointer was doing when its release can no longer come.
    void abandonPress();
    QPointF toCellArea(QPointF gridPoint) const;
    void showMenu(const QPoint& globalPos, const std::function<void(QMenu&)>& fill, bool firstActive = false);
    // The menu key and Shift+F10: the selection's menu at the selected cell.
    void openKeyboardMenu();

    SheetViewModel& m_model;
    CellEditor* m_editor;
    QPointF m_offset;

    // The press under way, if any.
    struct Press {
        GridGeometry::Hit hit;
        QPointF start;       // cell-area coordinates of the press
        QPointF startGlobal; // screen coordinates, which resize drags measure in
        bool active = false;
    };
    Press m_press;

    // The menu key's context-menu request came first and opened the menu.
    bool m_menuKeyOpened = false;

    CellMenuFiller m_cellMenu;
    HeaderMenuFiller m_columnMenu;
    HeaderMenuFiller m_rowMenu;

    std::array<QFont, 16> m_cellFonts;
    std::array<bool, 16> m_haveCellFont{};
    QFont m_headerFont;
    QFont m_headerBoldFont;
};
