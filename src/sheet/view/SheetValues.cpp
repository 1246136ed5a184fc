#include "sheet/view/SheetValues.h"

#include "sheet/engine/Evaluator.h"
#include "sheet/view/SheetSelection.h"

using namespace SheetRefs;

void SheetValues::setCells(const QMap<QString, QString>& cells)
{
    // A map shared with the last one compares by its data pointer at once.
    if (m_haveCells && cells == m_cells)
        return;
    m_cells = cells;
    m_haveCells = true;
    m_evaluated = false;
}

void SheetValues::evaluateAll()
{
    // Every cell with a text is worked out once, in one snapshot that
    // remembers what it met on the way; a cell without text shows nothing.
    m_table.assign(std::size_t(kSlotCount), CellValue::empty());
    Evaluator::Cells texts;
    texts.reserve(m_cells.size());
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        texts.insert(it.key(), it.value());
    const Evaluator evaluator(std::move(texts));
    ++m_snapshots;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        // Only canonical keys of the sheet: hand-edited oddities show nowhere.
        const int slot = CellKey::slotOf(it.key());
        if (slot < 0)
            continue;
        m_table[std::size_t(slot)] = evaluator.cellValue(it.key());
        ++m_evaluations;
    }
    m_evaluated = true;
}

const CellValue& SheetValues::value(int column, int row)
{
    if (!m_evaluated)
        evaluateAll();
    return m_table[std::size_t(column * kRowCount + row - 1)];
}

const CellValue& SheetValues::value(const QString& ref)
{
    const CellPos pos = parseRef(ref);
    return value(pos.column, pos.row);
}
