#include "sheet/engine/Evaluator.h"

#include "sheet/engine/FormulaParser.h"

#include <vector>

// The cells of one snapshot, each worked out at most once.
class Evaluator::State : public FormulaParser::CellSource {
public:
    // `blocked` holds the cells an outside caller declared as being visited.
    State(const Cells& cells, const QSet<QString>& blocked) : m_cells(cells), m_slots(FormulaParser::kSlots)
    {
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
            const int slot = FormulaParser::slotOf(it.key());
            if (slot >= 0)
                m_slots[size_t(slot)].raw = it.value();
        }
        for (const QString& key : blocked) {
            const int slot = FormulaParser::slotOf(key);
            if (slot >= 0)
                m_slots[size_t(slot)].blocked = true;
        }
    }

    FormulaResult value(const QString& key, const QSet<QString>& visiting)
    {
        const int slot = FormulaParser::slotOf(key);
        if (slot < 0)
            return valueOfOddKey(key, visiting);
        Slot& s = classified(slot);
        switch (s.kind) {
        case Kind::Empty:
            return V::blank();
        case Kind::Literal:
            return s.result;
        case Kind::Formula:
        case Kind::Unread:
            break;
        }
        if (s.blocked)
            return FormulaError(FormulaError::Code::Loop);
        if (!s.done)
            run(slot, nullptr);
        return s.result;
    }

    Status cell(int slot, V& value, FormulaError& error) override
    {
        Slot& s = classified(slot);
        switch (s.kind) {
        case Kind::Empty:
            value = V::blank();
            return Status::Ready;
        case Kind::Literal:
            value = s.result.value();
            return Status::Ready;
        case Kind::Formula:
        case Kind::Unread:
            break;
        }
        if (s.blocked || s.onPath) {
            error = FormulaError(FormulaError::Code::Loop);
            return Status::Failed;
        }
        if (!s.done)
            return Status::Pending;
        if (s.result.isError()) {
            error = s.result.error();
            return Status::Failed;
        }
        value = s.result.value();
        return Status::Ready;
    }

private:
    enum class Kind : unsigned char { Unread, Empty, Literal, Formula };

    struct Slot {
        QString raw;
        Kind kind = Kind::Unread;
        bool blocked = false;
        bool onPath = false;
        bool done = false;
        FormulaResult result = V();
        std::unique_ptr<FormulaParser::Formula> formula;
    };

    Slot& classified(int slot)
    {
        Slot& s = m_slots[size_t(slot)];
        if (s.kind != Kind::Unread)
            return s;
        if (s.raw.isEmpty()) {
            s.kind = Kind::Empty;
        } else if (std::optional<FormulaParser::Formula> f = FormulaParser::formulaOf(s.raw)) {
            s.kind = Kind::Formula;
            s.formula = std::make_unique<FormulaParser::Formula>(std::move(*f));
        } else {
            s.kind = Kind::Literal;
            s.result = FormulaParser::literal(s.raw);
        }
        return s;
    }

    // A key that no formula can name (not of the canonical form) is read
    // straight from the cells and never cached.
    FormulaResult valueOfOddKey(const QString& key, const QSet<QString>& visiting)
    {
        const QString raw = m_cells.value(key);
        if (raw.isEmpty())
            return V::blank();
        const std::optional<FormulaParser::Formula> f = FormulaParser::formulaOf(raw);
        if (!f)
            return FormulaParser::literal(raw);
        if (visiting.contains(key))
            return FormulaError(FormulaError::Code::Loop);
        return run(-1, &*f);
    }

    // Works out the formula in `root` (or the free formula when root is -1)
    // and every formula cell it needs, deepest first, on an explicit stack.
    // The cells on the stack are the evaluation path: meeting one of them
    // again is a cycle.
    FormulaResult run(int root, const FormulaParser::Formula* freeFormula)
    {
        std::vector<int> path{root};
        if (root >= 0)
            m_slots[size_t(root)].onPath = true;
        while (!path.empty()) {
            const int top = path.back();
            const FormulaParser::Formula& f = top >= 0 ? *m_slots[size_t(top)].formula : *freeFormula;
            FormulaParser::Outcome outcome = FormulaParser::evaluate(f, *this);
            if (outcome.pendingSlot >= 0) {
                path.push_back(outcome.pendingSlot);
                m_slots[size_t(outcome.pendingSlot)].onPath = true;
                continue;
            }
            path.pop_back();
            if (top < 0)
                return outcome.result;
            Slot& s = m_slots[size_t(top)];
            s.onPath = false;
            s.done = true;
            s.result = std::move(outcome.result);
        }
        return m_slots[size_t(root)].result;
    }

    const Cells& m_cells;
    std::vector<Slot> m_slots;
};

Evaluator::Evaluator() = default;
Evaluator::Evaluator(Cells cells) : m_cells(std::move(cells)) {}
Evaluator::Evaluator(const Evaluator& other) : m_cells(other.m_cells) {}
Evaluator& Evaluator::operator=(const Evaluator& other)
{
    if (this != &other) {
        m_cells = other.m_cells;
        m_state.reset();
    }
    return *this;
}
Evaluator::Evaluator(Evaluator&& other) noexcept : m_cells(std::move(other.m_cells))
{
    other.m_state.reset();
}
Evaluator& Evaluator::operator=(Evaluator&& other) noexcept
{
    if (this != &other) {
        m_cells = std::move(other.m_cells);
        m_state.reset();
        other.m_state.reset();
    }
    return *this;
}
Evaluator::~Evaluator() = default;

Evaluator::State& Evaluator::state() const
{
    if (!m_state)
        m_state = std::make_unique<State>(m_cells, QSet<QString>());
    return *m_state;
}

FormulaResult Evaluator::value(const QString& key, const QSet<QString>& visiting) const
{
    if (visiting.isEmpty())
        return state().value(key, visiting);
    // Cells declared as visited change what their neighbours evaluate to, so
    // such a call works on a cache of its own.
    State scratch(m_cells, visiting);
    return scratch.value(key, visiting);
}

CellValue Evaluator::cellValue(const QString& key) const { return shown(value(key)); }

CellValue Evaluator::shown(const FormulaResult& result)
{
    if (result.isError())
        return CellValue::ofError(result.error().code());
    const V& v = result.value();
    switch (v.kind()) {
    case V::Kind::Num:
        return CellValue::ofNumber(v.numValue());
    case V::Kind::Str:
        return CellValue::ofText(v.strValue());
    case V::Kind::Bool:
        return CellValue::ofText(v.text());
    case V::Kind::Blank:
        break;
    }
    return CellValue::empty();
}
