#pragma once

#include "sheet/engine/Value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

// Evaluates the cells of one sheet from their texts (cell key → raw text).
//
// An Evaluator is a snapshot: build one whenever the cells change and ask it
// for as many cells as needed. Each cell is worked out at most once per
// Evaluator: every outcome met on a real evaluation path (value or failure,
// "#LOOP" included) is the same on every path, because a cell that meets a
// cycle once lies on one that its own evaluation follows. So the shown values
// are exactly those of evaluating each reference anew, in time linear in the
// cells and their formulas.
//
// References are resolved with an explicit stack rather than by recursion:
// when a formula meets a formula cell not yet worked out, that cell is worked
// out first and the formula is read again. Chains of thousands of cells and
// long cycles therefore never deepen the call stack; only brackets nested
// within one formula do, and those are bounded.
//
// Not for concurrent use: the cache fills in as cells are asked for.
class Evaluator {
public:
    using Cells = QHash<QString, QString>;

    Evaluator();
    explicit Evaluator(Cells cells);
    Evaluator(const Evaluator& other);
    Evaluator& operator=(const Evaluator& other);
    Evaluator(Evaluator&&) noexcept;
    Evaluator& operator=(Evaluator&&) noexcept;
    ~Evaluator();

    const Cells& cells() const { return m_cells; }

    // The value of a cell, or the failure of its formula. `visiting` names
    // cells already being evaluated (reaching a formula among them is a
    // cycle); callers outside the engine pass the empty set.
    FormulaResult value(const QString& key, const QSet<QString>& visiting = {}) const;

    // What the grid shows for a cell: a truth value as the text "TRUE" or
    // "FALSE", a blank as empty, a failure as its code.
    CellValue cellValue(const QString& key) const;

    static CellValue shown(const FormulaResult& result);

    class State;

private:
    State& state() const;

    Cells m_cells;
    mutable std::unique_ptr<State> m_state;
};
