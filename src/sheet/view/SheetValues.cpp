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

int SheetValues::slotOf(const QString& key)
{
    // Only canonical keys of the sheet: hand-edited oddities show nowhere.
    if (key.size() < 2 || key.size() > 4)
        return -1;
    const CellPos pos = parseRef(key);
    if (refText(pos) != key)
        return -1;
    return (pos.row - 1) * kColumnCount + pos.column;
}

void SheetValues::evaluateAll()
{
    // Every cell with a text is worked out once, in one snapshot that
    // remembers what it met on the way; a cell without text shows nothing.
    m_table.assign(std::size_t(kColumnCount * kLastRow), CellValue::empty());
    Evaluator::Cells texts;
    texts.reserve(m_cells.size());
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        texts.insert(it.key(), it.value());
    const Evaluator evaluator(std::move(texts));
    ++m_snapshots;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        const int slot = slotOf(it.key());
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
    return m_table[std::size_t((row - 1) * kColumnCount + column)];
}

const CellValue& SheetValues::value(const QString& ref)
{
    const CellPos pos = parseRef(ref);
    return value(pos.column, pos.row);
}
