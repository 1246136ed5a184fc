/*
 * Works out what a selection covers from its anchor, its optional opposite corner and its kept
 * blocks, computing afresh on each call. The queries build on blockBounds() for the current block,
 * and the whole-row and whole-column answers also serve the menus and the name box text.
 */
#include "sheet/view/SheetSelection.h"

#include <QSet>

#include <algorithm>

namespace SheetRefs {

QString columnsLabel(Span columns)
{
    if (columns.first == columns.last)
        return QStringLiteral("Column ") + columnLetter(columns.first);
    return QStringLiteral("Columns ") + columnLetter(columns.first) + QChar(0x2013) + columnLetter(columns.last);
}

QString rowsLabel(Span rows)
{
    if (rows.first == rows.last)
        return QStringLiteral("Row ") + QString::number(rows.first);
    return QStringLiteral("Rows ") + QString::number(rows.first) + QChar(0x2013) + QString::number(rows.last);
}

} // namespace SheetRefs

using namespace SheetRefs;

Bounds SheetSelection::blockBounds() const
{
    // Without an extent the anchor is both corners, which makes a block of one cell.
    return boundsOf(selected, extent.value_or(selected));
}

QList<Bounds> SheetSelection::blocks() const
{
    QList<Bounds> list;
    list.reserve(extras.size() + 1);
    list.append(blockBounds());
    for (const CellBlock& block : extras)
        list.append(boundsOf(block.from, block.to));
    return list;
}

QStringList SheetSelection::selectedRefs() const
{
    QStringList refs;
    QSet<int> seen;
    for (const Bounds& b : blocks()) {
        for (int r = b.r1; r <= b.r2; ++r) {
            for (int c = b.c1; c <= b.c2; ++c) {
                // Columns run from 0 to kLastColumn, so each cell has its own key. A cell in two
                // blocks is listed once, where it is first met: A1:B2 with B2:C3 gives 7 refs, not
                // 8.
                const int key = r * kColumnCount + c;
                if (seen.contains(key))
                    continue;
                seen.insert(key);
                refs.append(refText(c, r));
            }
        }
    }
    return refs;
}

std::optional<Span> SheetSelection::wholeRows() const
{
    if (!extras.isEmpty())
        return std::nullopt;
    const Bounds b = blockBounds();
    if (b.c1 != 0 || b.c2 != kLastColumn)
        return std::nullopt;
    // The whole sheet spans every column and every row; it is refused here and left to
    // wholeColumns(), so that it never counts as both.
    if (b.r1 == 1 && b.r2 == kLastRow)
        return std::nullopt;
    return Span{b.r1, b.r2};
}

std::optional<Span> SheetSelection::wholeColumns() const
{
    const Bounds b = blockBounds();
    if (!extras.isEmpty() || b.r1 != 1 || b.r2 != kLastRow)
        return std::nullopt;
    return Span{b.c1, b.c2};
}

bool SheetSelection::contains(int column, int row) const
{
    if (blockBounds().contains(column, row))
        return true;
    for (const CellBlock& block : extras) {
        if (boundsOf(block.from, block.to).contains(column, row))
            return true;
    }
    return false;
}

QString SheetSelection::barLabel() const
{
    // Overlapping blocks do not inflate the number, since selectedRefs() drops repeats.
    if (!extras.isEmpty())
        return QString::number(selectedRefs().size()) + QStringLiteral(" cells");
    const Bounds b = blockBounds();
    // Extras are known to be empty from here on, so this is the same test as in wholeColumns(),
    // and the whole sheet is named by its columns.
    if (b.r1 == 1 && b.r2 == kLastRow)
        return columnsLabel({b.c1, b.c2});
    if (const auto rows = wholeRows())
        return rowsLabel(*rows);
    if (b.c1 == b.c2 && b.r1 == b.r2)
        return selected;
    return refText(b.c1, b.r1) + u':' + refText(b.c2, b.r2);
}
