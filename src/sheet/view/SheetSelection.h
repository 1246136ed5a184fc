#pragma once

#include "sheet/engine/CellKey.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The selection's blocks and the texts that name rows and columns: pure
// rules, no state.
//
// Blocks are rectangles given by two opposite corners; the grid, the
// toolbar, the menus and the name box all read the selection through these.
// The view's vocabulary for cells is the engine's own.
namespace SheetRefs {

using namespace CellKey;

// "Column C", "Columns B–D"; "Row 3", "Rows 3–5".
QString columnsLabel(Span columns);
QString rowsLabel(Span rows);

} // namespace SheetRefs

// One kept block of the selection; the corners are not normalised.
struct CellBlock {
    QString from;
    QString to;
    bool operator==(const CellBlock&) const = default;
};

// The selection as the sheet tool keeps it: the anchor `selected`, the other
// corner `extent` of the current block, and the blocks kept by command-clicks.
struct SheetSelection {
    QString selected = QStringLiteral("A1");
    std::optional<QString> extent;
    QList<CellBlock> extras;

    bool operator==(const SheetSelection&) const = default;

    SheetRefs::Bounds blockBounds() const;
    // The current block first, then the kept ones in order.
    QList<SheetRefs::Bounds> blocks() const;
    // Each block's rows top to bottom, columns left to right; no repeats.
    QStringList selectedRefs() const;
    // Rows of a current block that spans every column but not every row, when
    // no other block is kept.
    std::optional<SheetRefs::Span> wholeRows() const;
    // Columns of a current block that runs from row 1 to 100, when no other
    // block is kept. Unlike whole rows, the whole sheet counts.
    std::optional<SheetRefs::Span> wholeColumns() const;
    bool contains(int column, int row) const;
    // The current block as a kept block.
    CellBlock currentBlock() const { return {selected, extent.value_or(selected)}; }
    // The name box text: a cell count, whole columns or rows, a cell or a range.
    QString barLabel() const;
};
