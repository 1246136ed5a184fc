#pragma once

// Evaluates every reference anew with a path of visited cells, exactly as the
// language defines it, with no cache at all: the reference the cached
// evaluator must agree with. Shared by the evaluator tests and the formula
// fuzz target.

#include "sheet/engine/Evaluator.h"
#include "sheet/engine/CellKey.h"
#include "sheet/engine/FormulaParser.h"

#include <QSet>

#include <optional>

class UncachedEvaluator : public FormulaParser::CellSource {
public:
    // With a budget, gives up after that many formula evaluations, so that
    // fan-out cannot stall a fuzzing run.
    explicit UncachedEvaluator(const Evaluator::Cells& cells, std::optional<int> budget = std::nullopt)
        : m_cells(cells)
        , m_budget(budget)
    {
    }

    // Nothing when the budget ran out.
    std::optional<CellValue> shown(const QString& key)
    {
        m_path.clear();
        m_left = m_budget.value_or(0);
        V v;
        FormulaError e;
        const Status status = cell(CellKey::slotOf(key), v, e);
        if (m_budget && m_left < 0)
            return std::nullopt;
        return status == Status::Failed ? Evaluator::shown(e) : Evaluator::shown(v);
    }

    Status cell(int slot, V& value, FormulaError& error) override
    {
        const QString raw = m_cells.value(CellKey::keyOf(slot));
        if (raw.isEmpty()) {
            value = V::blank();
            return Status::Ready;
        }
        const std::optional<FormulaParser::Formula> f = FormulaParser::formulaOf(raw);
        if (!f) {
            value = FormulaParser::literal(raw);
            return Status::Ready;
        }
        if (m_path.contains(slot) || (m_budget && --m_left < 0)) {
            error = FormulaError(FormulaError::Code::Loop);
            return Status::Failed;
        }
        m_path.insert(slot);
        const FormulaParser::Outcome outcome = FormulaParser::evaluate(*f, *this);
        m_path.remove(slot);
        if (outcome.result.isError()) {
            error = outcome.result.error();
            return Status::Failed;
        }
        value = outcome.result.value();
        return Status::Ready;
    }

private:
    const Evaluator::Cells& m_cells;
    std::optional<int> m_budget;
    int m_left = 0;
    QSet<int> m_path;
};
