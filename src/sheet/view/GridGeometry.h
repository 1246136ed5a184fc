#pragma once

#include "sheet/view/SheetSelection.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

// Where everything of the grid lies, from the column widths and row heights of
// the current sheet. Two coordinate systems: the cell area (origin at the
// top-left corner of A1, headers excluded) and the grid area as shown (the
// header strips along the top and left, the cells scrolled by an offset).
class GridGeometry
{
public:
    static constexpr double kRowHeaderWidth = 24;
    static constexpr double kColumnHeaderHeight = 16;
    static constexpr double kColumnHandleWidth = 7;
    static constexpr double kRowHandleHeight = 5;
    static constexpr double kDragThreshold = 4;
    static constexpr double kPointsPerLine = 14;

    GridGeometry();
    GridGeometry(const std::array<double, SheetRefs::kColumnCount>& widths,
                 const std::array<double, SheetRefs::kLastRow>& heights);

    double width(int column) const { return m_widths[column]; }
    double height(int row) const { return m_heights[row - 1]; }
    // Left edge of a column and top edge of a row in the cell area.
    double columnLeft(int column) const { return m_left[column]; }
    double rowTop(int row) const { return m_top[row - 1]; }
    QRectF cellRect(int column, int row) const;
    QSizeF cellAreaSize() const { return {m_left[SheetRefs::kColumnCount], m_top[SheetRefs::kLastRow]}; }
    // The scrolled content: the cells padded by the header strips.
    QSizeF contentSize() const;

    // The cell under a point of the cell area; points outside clamp to the
    // nearest edge cell.
    SheetRefs::CellPos cellAt(QPointF point) const;

    // The offset that brings a cell into view, or nothing when it already is
    // or the grid has not reported a usable size.
    std::optional<QPointF> scrollTarget(SheetRefs::CellPos cell, QPointF offset, QSizeF viewport) const;
    // Offsets stay between zero and the content beyond the viewport.
    QPointF clampOffset(QPointF offset, QSizeF viewport) const;

    // The columns and rows at least partly inside the grid area.
    SheetRefs::Span visibleColumns(QPointF offset, QSizeF viewport) const;
    SheetRefs::Span visibleRows(QPointF offset, QSizeF viewport) const;

    // What a point of the grid area falls on.
    struct Hit {
        // `none`: past the last column or row, where nothing is drawn.
        enum Kind { none, corner, columnHeader, columnHandle, rowHeader, rowHandle, cell };
        Kind kind = corner;
        int column = 0;
        int row = 1;
        bool operator==(const Hit&) const = default;
    };
    Hit hitTest(QPointF point, QPointF offset) const;

    // Lines a cell of that height shows: one per 14 points, at least one.
    static int lineLimit(double height);

private:
    std::array<double, SheetRefs::kColumnCount> m_widths;
    std::array<double, SheetRefs::kLastRow> m_heights;
    std::array<double, SheetRefs::kColumnCount + 1> m_left;
    std::array<double, SheetRefs::kLastRow + 1> m_top;
};
