/*
 * Turns column widths and row heights into positions, and points back into cells, for drawing,
 * scrolling and mouse hits. The constructor sums the sizes once into running edges, which the
 * other methods read without changing, so new sizes need a new object. Columns count from 0 and
 * rows from 1, hence the `row - 1` in row lookups. Offsets and cell rectangles exclude the header
 * strips while viewports and hit points include them, so each method adds or takes off the strips
 * before comparing.
 */
#include "sheet/view/GridGeometry.h"

#include "sheet/engine/SheetStore.h"

#include <algorithm>
#include <cmath>

using namespace SheetRefs;

namespace {

std::array<double, kColumnCount> defaultWidths()
{
    std::array<double, kColumnCount> w;
    w.fill(SheetStore::kDefaultWidth);
    return w;
}

std::array<double, kLastRow> defaultHeights()
{
    std::array<double, kLastRow> h;
    h.fill(SheetStore::kDefaultHeight);
    return h;
}

// The axis offset that shows [start, start + length) inside a window of
// `visible` points scrolled to `current`.
double scrollAxis(double start, double length, double current, double visible)
{
    // The near edge is tested first. With a window of 150 at offset 0, a cell from 100 to 180 ends
    // past 150 and gives 180 - 150 = 30, the smallest move that shows its end.
    if (start < current)
        return start;
    if (start + length > current + visible)
        return start + length - visible;
    return current;
}

} // namespace

GridGeometry::GridGeometry()
    : GridGeometry(defaultWidths(), defaultHeights())
{
}

GridGeometry::GridGeometry(const std::array<double, kColumnCount>& widths, const std::array<double, kLastRow>& heights)
    : m_widths(widths)
    , m_heights(heights)
{
    // One entry more than there are columns: the last is the total width, and `m_left[c + 1]` is
    // the right edge of column c. Widths 50 and 70 give 0, 50, 120.
    m_left[0] = 0;
    for (int c = 0; c < kColumnCount; ++c)
        m_left[c + 1] = m_left[c] + m_widths[c];
    m_top[0] = 0;
    for (int r = 0; r < kLastRow; ++r)
        m_top[r + 1] = m_top[r] + m_heights[r];
}

QRectF GridGeometry::cellRect(int column, int row) const
{
    return {m_left[column], m_top[row - 1], m_widths[column], m_heights[row - 1]};
}

QSizeF GridGeometry::contentSize() const
{
    const QSizeF cells = cellAreaSize();
    return {kRowHeaderWidth + cells.width(), kColumnHeaderHeight + cells.height()};
}

CellPos GridGeometry::cellAt(QPointF point) const
{
    CellPos pos{0, 1};
    double left = 0;
    // A point exactly on an edge belongs to the next cell, and a column of zero width is stepped
    // over. Stopping at the last column keeps the index in range for points beyond the end.
    while (pos.column < kLastColumn && point.x() >= left + m_widths[pos.column]) {
        left += m_widths[pos.column];
        ++pos.column;
    }
    double top = 0;
    while (pos.row < kLastRow && point.y() >= top + m_heights[pos.row - 1]) {
        top += m_heights[pos.row - 1];
        ++pos.row;
    }
    return pos;
}

std::optional<QPointF> GridGeometry::scrollTarget(CellPos cell, QPointF offset, QSizeF viewport) const
{
    const double visibleWidth = viewport.width() - kRowHeaderWidth;
    const double visibleHeight = viewport.height() - kColumnHeaderHeight;
    if (visibleWidth <= 0 || visibleHeight <= 0)
        return std::nullopt;
    const QRectF rect = cellRect(cell.column, cell.row);
    const QPointF target(scrollAxis(rect.x(), rect.width(), offset.x(), visibleWidth),
                         scrollAxis(rect.y(), rect.height(), offset.y(), visibleHeight));
    if (target == offset)
        return std::nullopt;
    return target;
}

QPointF GridGeometry::clampOffset(QPointF offset, QSizeF viewport) const
{
    const QSizeF content = contentSize();
    // Content and viewport both include the header strip, so it cancels out. The floor of zero
    // matters when the content is smaller than the viewport: `std::clamp` needs its upper bound
    // not below its lower one.
    const double maxX = std::max(0.0, content.width() - viewport.width());
    const double maxY = std::max(0.0, content.height() - viewport.height());
    return {std::clamp(offset.x(), 0.0, maxX), std::clamp(offset.y(), 0.0, maxY)};
}

Span GridGeometry::visibleColumns(QPointF offset, QSizeF viewport) const
{
    // The cell area starts right of the row headers; what lies under them is hidden.
    const double from = offset.x();
    const double to = offset.x() + std::max(0.0, viewport.width() - kRowHeaderWidth);
    const int first = cellAt({from, 0}).column;
    int last = first;
    // Strictly less, so a column starting right at the far edge is left out. With columns of 100,
    // offset 50 and 250 visible, `to` is 300 and the span is 0 to 2.
    while (last < kLastColumn && m_left[last + 1] < to)
        ++last;
    return {first, last};
}

Span GridGeometry::visibleRows(QPointF offset, QSizeF viewport) const
{
    const double from = offset.y();
    const double to = offset.y() + std::max(0.0, viewport.height() - kColumnHeaderHeight);
    const int first = cellAt({0, from}).row;
    int last = first;
    // Rows count from 1, so `m_top[last]` is already the top of the row after `last`.
    while (last < kLastRow && m_top[last] < to)
        ++last;
    return {first, last};
}

GridGeometry::Hit GridGeometry::hitTest(QPointF point, QPointF offset) const
{
    const bool inColumnHeader = point.y() < kColumnHeaderHeight;
    const bool inRowHeader = point.x() < kRowHeaderWidth;
    // The cell-area point under the grid point.
    const QPointF cellPoint(point.x() - kRowHeaderWidth + offset.x(), point.y() - kColumnHeaderHeight + offset.y());
    if (inColumnHeader && inRowHeader)
        return {Hit::corner, 0, 1};
    const QSizeF cells = cellAreaSize();
    // Must come before the `cellAt` calls, which would clamp a point past the end to the last
    // cell. Only the axis outside a header is tested.
    if ((!inRowHeader && cellPoint.x() >= cells.width()) || (!inColumnHeader && cellPoint.y() >= cells.height()))
        return {Hit::none, 0, 1};
    if (inColumnHeader) {
        const CellPos pos = cellAt({cellPoint.x(), 0});
        // The handle covers the rightmost points of each header.
        const double right = m_left[pos.column + 1];
        // A column from 0 to 100 has its handle from 93 up to 100; one narrower than the handle is
        // all handle.
        const Hit::Kind kind = cellPoint.x() >= right - kColumnHandleWidth && cellPoint.x() < right
                                   ? Hit::columnHandle
                                   : Hit::columnHeader;
        return {kind, pos.column, 1};
    }
    if (inRowHeader) {
        const CellPos pos = cellAt({0, cellPoint.y()});
        const double bottom = m_top[pos.row];
        const Hit::Kind kind =
            cellPoint.y() >= bottom - kRowHandleHeight && cellPoint.y() < bottom ? Hit::rowHandle : Hit::rowHeader;
        return {kind, 0, pos.row};
    }
    const CellPos pos = cellAt(cellPoint);
    return {Hit::cell, pos.column, pos.row};
}

int GridGeometry::lineLimit(double height)
{
    // A height of 30 gives 2 lines; 10 gives 0, raised to 1.
    return std::max(1, int(std::floor(height / kPointsPerLine)));
}
