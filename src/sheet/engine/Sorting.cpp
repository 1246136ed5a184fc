/*
 * Reorders a band of rows by one column's evaluated values and proposes a SUM formula for a cell.
 * A sort first picks the rows without formulas, then turns each one's evaluated cell into a key,
 * orders the keys, and writes whole rows with their formats into copies of the maps. The input
 * maps are never changed, so reads during the move always see the contents from before the sort.
 */
#include "sheet/engine/Sorting.h"

#include "sheet/engine/Characters.h"
#include "sheet/engine/Evaluator.h"

#include <QHash>

#include <vector>

namespace Sorting {

SortKey sortKey(const CellValue& shown)
{
    switch (shown.kind) {
    case CellValue::Kind::Number: return {0, {}, shown.number};
    case CellValue::Kind::Text: return {1, Characters::lower(shown.text), 0};
    case CellValue::Kind::Error: return {2, shown.text, 0};
    case CellValue::Kind::Empty: break;
    }
    return {3, {}, 0};
}

// Equal keys answer false in both directions, and so do two empty cells; the stable order in
// sortRows() rests on that. Descending order gives errors, texts, numbers, then empties.
bool sortsBefore(const SortKey& a, const SortKey& b, bool ascending)
{
    // Empty cells go last whichever way the band is sorted.
    if (a.group == 3 || b.group == 3)
        return a.group < b.group;
    if (a.group != b.group)
        return ascending ? a.group < b.group : a.group > b.group;
    if (a.number != b.number)
        return ascending ? a.number < b.number : a.number > b.number;
    const int order = Characters::compareTexts(a.text, b.text);
    return ascending ? order < 0 : order > 0;
}

std::optional<SortedCells> sortRows(const QMap<QString, QString>& cells,
                                    const std::optional<QMap<QString, CellFormat>>& formats, qint64 firstRow,
                                    qint64 lastRow, const QString& column, bool ascending)
{
    const QStringList& letters = CellKey::columns();
    // Only the sheet's own rows can be sorted.
    firstRow = qMax<qint64>(firstRow, 1);
    lastRow = qMin<qint64>(lastRow, CellKey::kRowCount);

    std::vector<qint64> movable;
    // Bounds that are reversed or wholly off the sheet give no pass here, so the result is
    // nullopt.
    for (qint64 row = firstRow; row <= lastRow; ++row) {
        const QString number = QString::number(row);
        bool holdsFormula = false;
        for (const QString& letter : letters) {
            const auto it = cells.constFind(letter + number);
            if (it != cells.cend() && it->startsWith(u'=')) {
                holdsFormula = true;
                break;
            }
        }
        if (!holdsFormula)
            movable.push_back(row);
    }
    if (movable.size() < 2)
        return std::nullopt;

    // Keys come from the cells as they were before the sort; the shown value
    // of a cell does not change while rows are compared, so each is read once.
    const Evaluator evaluator(Evaluator::Cells(cells.begin(), cells.end()));
    struct Entry {
        qint64 row;
        SortKey key;
    };
    std::vector<Entry> sorted;
    sorted.reserve(movable.size());
    for (qint64 row : movable)
        sorted.push_back({row, sortKey(evaluator.cellValue(column + QString::number(row)))});
    // A stable insertion sort: at most 100 rows, and it stays in bounds and
    // terminates whatever the comparison answers (not-a-number keys).
    for (size_t i = 1; i < sorted.size(); ++i) {
        Entry entry = std::move(sorted[i]);
        size_t j = i;
        // Stops at the first key that entry does not strictly precede, so rows with equal keys
        // keep their order.
        while (j > 0 && sortsBefore(entry.key, sorted[j - 1].key, ascending)) {
            sorted[j] = std::move(sorted[j - 1]);
            --j;
        }
        sorted[j] = std::move(entry);
    }

    const QMap<QString, CellFormat> oldFormats = formats.value_or(QMap<QString, CellFormat>());
    // Starting from full copies keeps formula rows and everything outside the band as they were.
    SortedCells out{cells, oldFormats};
    // Slot p receives the p-th row in sorted order. With rows 2 to 5 and a formula in row 3,
    // movable is 2, 4, 5; if the sorted rows are 5, 2, 4, row 2 gets row 5, row 4 gets row 2 and
    // row 5 gets row 4.
    for (size_t p = 0; p < movable.size(); ++p) {
        const QString target = QString::number(movable[p]);
        const QString source = QString::number(sorted[p].row);
        for (const QString& letter : letters) {
            const QString from = letter + source;
            const QString to = letter + target;
            const auto text = cells.constFind(from);
            // A missing source must clear the target, or the target row's old text would survive
            // in the moved row.
            if (text != cells.cend())
                out.cells.insert(to, *text);
            else
                out.cells.remove(to);
            const auto format = oldFormats.constFind(from);
            if (format != oldFormats.cend())
                out.formats.insert(to, *format);
            else
                out.formats.remove(to);
        }
    }
    return out;
}

std::optional<QString> autoSum(const Evaluator& evaluator, const QString& key)
{
    const std::optional<CellKey::Position> position = CellKey::parse(key);
    if (!position)
        return std::nullopt;
    const QStringList& letters = CellKey::columns();
    const QString& letter = letters[position->column];
    const qint64 r = position->row;
    const auto isNumber = [&](const QString& k) {
        return evaluator.cellValue(k).kind == CellValue::Kind::Number;
    };

    // For B5 with numbers in B2 to B4 and text in B1, t goes from 5 to 2, giving =SUM(B2:B4). The
    // bound keeps t - 1 at row 1 or below it.
    qint64 t = r;
    while (t >= 2 && isNumber(letter + QString::number(t - 1)))
        --t;
    if (t < r)
        return u"=SUM(" + letter + QString::number(t) + u':' + letter + QString::number(r - 1) + u')';

    // Reached only when no number sits directly above. For D3 with numbers in B3 and C3 but not
    // A3, k goes from 3 to 1, giving =SUM(B3:C3).
    int k = position->column;
    while (k >= 1 && isNumber(letters[k - 1] + QString::number(r)))
        --k;
    if (k < position->column)
        return u"=SUM(" + letters[k] + QString::number(r) + u':' + letters[position->column - 1]
               + QString::number(r) + u')';
    return std::nullopt;
}

} // namespace Sorting
