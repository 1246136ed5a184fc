#pragma once

#include "sheet/engine/Value.h"

#include <QMap>
#include <QString>

#include <vector>

// The shown values of one sheet, worked out once per change of its cells.
//
// Painting, selecting, scrolling and resizing ask for values again and again;
// they all read one table, filled by a single evaluator snapshot the first
// time a value is asked for after the texts changed. So only a change of the
// cell texts (or of the current sheet) costs an evaluation.
class SheetValues
{
public:
    // Cheap when the texts are the same shared map as last time; a different
    // map drops the table.
    void setCells(const QMap<QString, QString>& cells);

    // Works every value out again at the next ask, though no text changed:
    // a new day changes what TODAY() gives.
    void forget() { m_evaluated = false; }

    // The shown value of a cell on the sheet (column index, row 1…100).
    const CellValue& value(int column, int row);
    const CellValue& value(const QString& ref);

    // How many cells an evaluator worked out since this was made: each cell
    // with a text, once per change of the texts. Reads from the table do not count.
    quint64 evaluations() const { return m_evaluations; }
    // How many evaluator snapshots were built.
    quint64 snapshots() const { return m_snapshots; }

private:
    void evaluateAll();

    QMap<QString, QString> m_cells;
    bool m_haveCells = false;
    bool m_evaluated = false;
    std::vector<CellValue> m_table;
    quint64 m_evaluations = 0;
    quint64 m_snapshots = 0;
};
