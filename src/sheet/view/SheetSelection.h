#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Cell references and the selection's blocks: pure rules, no state.
//
// A reference is a column letter "A" to "Z" followed by a row 1 to 100
// ("B6"). Blocks are rectangles given by two opposite corners; the grid, the
// toolbar, the menus and the name box all read the selection through these.
namespace SheetRefs {

inline constexpr int kLastColumn = 25;
inline constexpr int kLastRow = 100;
inline constexpr int kColumnCount = kLastColumn + 1;

// A column index (0 for "A") and a row number.
struct CellPos {
    int column = 0;
    int row = 1;
    bool operator==(const CellPos&) const = default;
};

// Bounds of a block: least and greatest column index, least and greatest row.
struct Bounds {
    int c1 = 0;
    int c2 = 0;
    int r1 = 1;
    int r2 = 1;
    bool operator==(const Bounds&) const = default;
    bool contains(int column, int row) const { return column >= c1 && column <= c2 && row >= r1 && row <= r2; }
};

// A row or column range, inclusive.
struct Span {
    int first = 0;
    int last = 0;
    bool operator==(const Span&) const = default;
};

// The first character names the column ("A"…"Z", anything else gives 0); the
// rest is the row, 1 when it is empty or not a whole number.
CellPos parseRef(const QString& ref);
QString columnLetter(int column);
// Column letter followed by the row; both clamped to the grid.
QString refText(int column, int row);
QString refText(CellPos pos);
Bounds boundsOf(const QString& from, const QString& to);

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
