#include "sheet/view/SheetValues.h"

#include "sheet/view/SheetSelection.h"

using namespace SheetRefs;

void SheetValues::setCells(const QMap<QString, QString>& cells)
{
    // A map shared with the last one compares by its data pointer at once.
    if (m_haveCells && cells == m_cells)
        return;
    m_cells = cells;
    m_haveCells = true;
    m_evaluator.reset();
    m_table.assign(std::size_t(kColumnCount * kLastRow), std::nullopt);
}

Evaluator& SheetValues::evaluator()
{
    if (!m_evaluator) {
        Evaluator::Cells cells;
        cells.reserve(m_cells.size());
        for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
            cells.insert(it.key(), it.value());
        m_evaluator.emplace(std::move(cells));
        ++m_snapshots;
    }
    return *m_evaluator;
}

const CellValue& SheetValues::value(int column, int row)
{
    if (m_table.empty())
        m_table.assign(std::size_t(kColumnCount * kLastRow), std::nullopt);
    auto& slot = m_table[std::size_t((row - 1) * kColumnCount + column)];
    if (!slot) {
        slot = evaluator().cellValue(refText(column, row));
        ++m_evaluations;
    }
    return *slot;
}

const CellValue& SheetValues::value(const QString& ref)
{
    const CellPos pos = parseRef(ref);
    return value(pos.column, pos.row);
}
