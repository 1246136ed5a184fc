#pragma once

#include "sheet/engine/Evaluator.h"
#include "sheet/engine/Value.h"

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

// The shown values of one sheet, worked out once per change of its cells.
//
// Painting, selecting, scrolling and resizing ask for values again and again;
// they all share one evaluator snapshot and one table of results, so only a
// change of the cell texts (or another sheet) costs an evaluation.
class SheetValues
{
public:
    // Cheap when the texts are the same shared map as last time; a different
    // map drops every result.
    void setCells(const QMap<QString, QString>& cells);

    // The shown value of a cell on the sheet (column index, row 1…100).
    const CellValue& value(int column, int row);
    const CellValue& value(const QString& ref);

    // How many cells were worked out by an evaluator since this was made;
    // results served from the table do not count.
    quint64 evaluations() const { return m_evaluations; }
    // How many evaluator snapshots were built.
    quint64 snapshots() const { return m_snapshots; }

private:
    Evaluator& evaluator();

    QMap<QString, QString> m_cells;
    bool m_haveCells = false;
    std::optional<Evaluator> m_evaluator;
    std::vector<std::optional<CellValue>> m_table;
    quint64 m_evaluations = 0;
    quint64 m_snapshots = 0;
};
