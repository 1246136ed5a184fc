#pragma once

#include "sheet/engine/CellKey.h"

#include <QMap>
#include <QString>

#include <algorithm>
#include <functional>
#include <vector>
#include <optional>

// Inserting and deleting rows, columns and blocks, expressed as cell-key
// transforms: pure functions from a cell position to its new position, or to
// nothing when the cell goes away. One transform moves cells, formats and the
// references inside formulas alike, so formulas keep pointing at what they
// meant; a reference to a cell that no longer exists becomes "#REF!".
namespace StructuralEdit {

using Position = CellKey::Position;
// May return a position off the sheet; mapKey() drops such results.
using Transform = std::function<std::optional<Position>(Position)>;
// From a cell key to its new key, or nothing when the cell is gone.
using KeyMapping = std::function<std::optional<QString>(const QString&)>;

// Inclusive bounds of a selected block (first <= last in both directions).
struct BlockBounds {
    int firstColumn = 0;
    int lastColumn = 0;
    int firstRow = 1;
    int lastRow = 1;
};

Transform rowInserted(qint64 row);
Transform rowDeleted(qint64 row);
Transform columnInserted(int column);
Transform columnDeleted(int column);
// down: the block and the cells below it move down; else they move right.
Transform cellsInserted(const BlockBounds& block, bool down);
// up: the cells below the block move up; else the cells right of it move left.
Transform cellsDeleted(const BlockBounds& block, bool up);

// The new key of a cell: nothing when the key does not read as a letter and a
// row, when the transform drops it, or when it lands off the sheet.
std::optional<QString> mapKey(const QString& key, const Transform& transform);

// Rewrites every cell reference outside string literals through the mapping.
// "$" marks stay where they were but do not pin a reference; every kept
// reference comes out upper-case without leading zeros, and a dropped one,
// marks included, becomes "#REF!".
QString rewriteFormula(const QString& formula, const KeyMapping& mapping);

// Moves cell texts through the transform, rewriting formulas (texts that
// start with "="); cells that map to nothing are dropped. When two keys land
// on the same cell (only possible with hand-written keys such as "A05" beside
// "A5"), the key already in canonical form wins, else the first in key order,
// so the outcome never depends on visiting order.
QMap<QString, QString> remapCells(const QMap<QString, QString>& cells, const Transform& transform);

// The same move for any per-cell values (formats), without rewriting.
template <typename T>
QMap<QString, T> remapValues(const QMap<QString, T>& values, const Transform& transform);

// Row heights keyed by row number text: rows at and below `from` move by
// `by`; a deleted row's height goes. Keys that don't read are dropped.
QMap<QString, double> shiftRowHeights(const QMap<QString, double>& heights, qint64 from, qint64 by);
// Column widths keyed by letter: columns at and right of `from` move by `by`;
// widths pushed past "Z" are lost, keys that aren't one letter are dropped.
QMap<QString, double> shiftColumnWidths(const QMap<QString, double>& widths, int from, int by);

namespace detail {
// Whether `key` wins a cell over an earlier key that landed there too.
bool takesPrecedence(const QString& key, const QString& earlier);
// A number that orders keys on the sheet as their texts order ("A1" < "A10"
// < "A2"), so moved entries can be sorted without comparing strings.
int sheetKeyOrder(const CellKey::Position& p);
} // namespace detail

template <typename T>
QMap<QString, T> remapValues(const QMap<QString, T>& values, const Transform& transform)
{
    struct Moved {
        int order;
        QString target;
        typename QMap<QString, T>::const_iterator source;
    };
    std::vector<Moved> moved;
    moved.reserve(size_t(values.size()));
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const std::optional<CellKey::Position> from = CellKey::parse(it.key());
        if (!from)
            continue;
        const std::optional<Position> to = transform(*from);
        if (!to || !CellKey::onSheet(*to))
            continue;
        moved.push_back({detail::sheetKeyOrder(*to), CellKey::make(to->column, to->row), it});
    }
    // Stable, so keys landing on one cell stay in key order for the tie-break.
    std::stable_sort(moved.begin(), moved.end(), [](const Moved& a, const Moved& b) { return a.order < b.order; });
    QMap<QString, T> out;
    for (size_t i = 0; i < moved.size();) {
        size_t winner = i;
        size_t next = i + 1;
        for (; next < moved.size() && moved[next].order == moved[i].order; ++next) {
            if (detail::takesPrecedence(moved[next].source.key(), moved[winner].source.key()))
                winner = next;
        }
        out.insert(out.cend(), moved[winner].target, moved[winner].source.value());
        i = next;
    }
    return out;
}

} // namespace StructuralEdit
