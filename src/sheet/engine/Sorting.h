#pragma once

#include "sheet/engine/Sheet.h"
#include "sheet/engine/Value.h"

#include <QString>

#include <optional>

class Evaluator;

// Sorting a band of rows by one column's shown values, and the sum shortcut.
namespace Sorting {

// Where a shown value sorts: numbers (0), texts without regard to case (1),
// errors (2), empty cells (3, always last).
struct SortKey {
    int group = 3;
    QString text;
    double number = 0;
};
SortKey sortKey(const CellValue& shown);

// Whether a row with key a goes before one with key b. Not a strict order
// for not-a-number values, so callers sort with sortRows(), which is safe
// with any answer.
bool sortsBefore(const SortKey& a, const SortKey& b, bool ascending);

struct SortedCells {
    QMap<QString, QString> cells;
    QMap<QString, CellFormat> formats;
};

// Reorders the movable rows of firstRow … lastRow (rows with no formula in
// any column) by the column's shown values, stably, moving whole rows with
// their formats; rows holding a formula keep their place. Nothing when fewer
// than two rows can move.
std::optional<SortedCells> sortRows(const QMap<QString, QString>& cells,
                                    const std::optional<QMap<QString, CellFormat>>& formats, qint64 firstRow,
                                    qint64 lastRow, const QString& column, bool ascending);

// "=SUM(…)" over the run of numbers directly above the cell, else directly to
// its left; nothing when neither touches it or the key is not a cell key.
std::optional<QString> autoSum(const Evaluator& evaluator, const QString& key);

} // namespace Sorting
