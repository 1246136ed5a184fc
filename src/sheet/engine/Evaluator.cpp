#include "sheet/engine/Evaluator.h"

#include "sheet/engine/CellKey.h"
#include "sheet/engine/CompiledFormula.h"
#include "sheet/engine/FormulaParser.h"

#include <array>
#include <vector>

// The cells of one snapshot, each worked out at most once. Only the cells
// that hold text get a slot; a formula cell keeps the compiled form of its
// text, shared with every other cell and snapshot of the same text.
class Evaluator::State : public FormulaParser::CellSource
{
public:
    // `blocked` holds the cells an outside caller declared as being visited.
    State(const Cells& cells, const QSet<QString>& blocked)
        : m_cells(cells)
    {
        // The slots lie in reading order, row by row, as the grid asks for
        // them and as a row's formulas read the row above: neighbours on a
        // row are neighbours in memory.
        std::array<const QString*, CellKey::kSlotCount> raw {};
        qsizetype filled = 0;
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
            const int cell = CellKey::slotOf(it.key());
            if (cell < 0 || it.value().isEmpty())
                continue;
            raw[size_t(cell)] = &it.value();
            ++filled;
        }
        m_index.fill(-1);
        m_slots.reserve(size_t(filled));
        m_cellOf.reserve(size_t(filled));
        for (int row = 0; row < CellKey::kRowCount; ++row) {
            for (int column = 0; column < CellKey::kColumnCount; ++column) {
                const int cell = column * CellKey::kRowCount + row;
                if (!raw[size_t(cell)])
                    continue;
                m_index[size_t(cell)] = qint16(m_slots.size());
                m_slots.push_back(Slot {raw[size_t(cell)]});
                m_cellOf.push_back(qint16(cell));
            }
        }
        for (const QString& key : blocked) {
            const int cell = CellKey::slotOf(key);
            if (cell >= 0 && m_index[size_t(cell)] >= 0)
                m_slots[size_t(m_index[size_t(cell)])].blocked = true;
        }
    }

    FormulaResult value(const QString& key, const QSet<QString>& visiting)
    {
        const int cell = CellKey::slotOf(key);
        if (cell < 0)
            return valueOfOddKey(key, visiting);
        Slot* s = slot(cell);
        if (!s)
            return V::blank();
        if (s->kind == Kind::Formula) {
            if (s->blocked)
                return FormulaError(FormulaError::Code::Loop);
            if (!s->done)
                run(cell, nullptr);
        }
        return s->result;
    }

    Status cell(int cell, V& value, FormulaError& error) override
    {
        Slot* s = slot(cell);
        if (!s) {
            value = V::blank();
            return Status::Ready;
        }
        if (s->kind == Kind::Formula) {
            if (s->blocked || s->onPath) {
                error = FormulaError(FormulaError::Code::Loop);
                return Status::Failed;
            }
            if (!s->done)
                return Status::Pending;
        }
        if (s->result.isError()) {
            error = s->result.error();
            return Status::Failed;
        }
        value = s->result.value();
        return Status::Ready;
    }

private:
    enum class Kind : unsigned char { Unread, Literal, Formula };

    struct Slot {
        const QString* raw = nullptr; // into the snapshot's cells, which never change
        Kind kind = Kind::Unread;
        bool blocked = false;
        bool onPath = false;
        bool done = false;
        FormulaResult result = V();
        std::shared_ptr<const CompiledFormula> compiled;
    };

    // A cell's text as this thread last classified it (see classify).
    struct Known {
        QString text;
        Kind kind = Kind::Unread;
        FormulaResult literal = V();
        std::shared_ptr<const CompiledFormula> compiled;
    };
    static constexpr qsizetype kKnownTextLength = 256;
    static std::vector<Known>& knownCells()
    {
        thread_local std::vector<Known> known(static_cast<size_t>(CellKey::kSlotCount));
        return known;
    }

    // The slot of a cell holding text, classified on first use; nothing for
    // an empty cell.
    inline Slot* slot(int cell)
    {
        const qint16 index = m_index[size_t(cell)];
        if (index < 0)
            return nullptr;
        Slot& s = m_slots[size_t(index)];
        if (s.kind == Kind::Unread) [[unlikely]]
            classify(s);
        return &s;
    }

    // What a cell's text is: a formula, compiled, or a literal, read. A text
    // that is the very string this thread met in the same cell before (shared,
    // not merely equal: every snapshot of a sheet shares the texts its edits
    // left alone) is taken as it was found then.
    void classify(Slot& s)
    {
        // Kept in reading order, like the slots.
        const int cell = m_cellOf[size_t(&s - m_slots.data())];
        const int reading = (cell % CellKey::kRowCount) * CellKey::kColumnCount + cell / CellKey::kRowCount;
        Known& known = knownCells()[size_t(reading)];
        const QString& raw = *s.raw;
        if (known.text.isSharedWith(raw) && known.text.constData() == raw.constData()
            && known.text.size() == raw.size()) {
            s.kind = known.kind;
            s.result = known.literal;
            s.compiled = known.compiled;
            return;
        }
        if (FormulaParser::isFormula(raw)) {
            s.kind = Kind::Formula;
            s.compiled = CompiledFormula::of(raw);
        } else {
            s.kind = Kind::Literal;
            s.result = FormulaParser::literal(raw);
        }
        // Long texts are not kept past their sheet.
        if (raw.size() <= kKnownTextLength) {
            known.text = raw;
            known.kind = s.kind;
            known.literal = s.result;
            known.compiled = s.compiled;
        } else {
            known = Known();
        }
    }

    // A key that no formula can name (not of the canonical form) is read
    // straight from the cells and never cached.
    FormulaResult valueOfOddKey(const QString& key, const QSet<QString>& visiting)
    {
        const QString raw = m_cells.value(key);
        if (raw.isEmpty())
            return V::blank();
        if (!FormulaParser::isFormula(raw))
            return FormulaParser::literal(raw);
        if (visiting.contains(key))
            return FormulaError(FormulaError::Code::Loop);
        return run(-1, &raw);
    }

    // Works out the formula of `root` (or the free formula text when root is
    // -1) and every formula cell it needs, deepest first, on an explicit
    // stack. The cells on the stack are the evaluation path: meeting one of
    // them again is a cycle. A formula that meets a cell not yet worked out
    // stops; that cell goes on the stack, and the formula is read again once
    // it is done.
    FormulaResult run(int root, const QString* freeText)
    {
        // A free formula text (an odd key's) is compiled here, once per run.
        const std::shared_ptr<const CompiledFormula> free = root < 0 ? CompiledFormula::of(*freeText) : nullptr;
        std::vector<int>& path = m_path;
        path.assign(1, root);
        if (root >= 0)
            slot(root)->onPath = true;
        while (!path.empty()) {
            const int top = path.back();
            FormulaParser::Outcome outcome = (top >= 0 ? compiled(top) : *free).evaluate(*this);
            if (outcome.pendingSlot >= 0) {
                path.push_back(outcome.pendingSlot);
                slot(outcome.pendingSlot)->onPath = true;
                continue;
            }
            path.pop_back();
            if (top < 0)
                return outcome.result;
            Slot* s = slot(top);
            s->onPath = false;
            s->done = true;
            s->result = withinTextBudget(std::move(outcome.result));
        }
        return slot(root)->result;
    }

    // The compiled form of a formula cell, looked up once per snapshot.
    const CompiledFormula& compiled(int cell)
    {
        Slot* s = slot(cell);
        if (!s->compiled)
            s->compiled = CompiledFormula::of(*s->raw);
        return *s->compiled;
    }

    // A formula's text result is kept only while all the texts the sheet's
    // formulas made stay within the budget; past it the formula fails with
    // "#VALUE!". A text shared with one already kept (a plain reference to
    // it) costs nothing more. The budget is far beyond what the cells of a
    // sheet of a dozen formulas can reach, so it only ever meets sheets
    // built to exhaust memory.
    FormulaResult withinTextBudget(FormulaResult result)
    {
        if (result.isError() || !result.value().isStr())
            return result;
        const QString& text = result.value().strValue();
        if (text.isEmpty() || m_keptTexts.contains(text.constData()))
            return result;
        if (text.size() > m_textLeft)
            return FormulaError(FormulaError::Code::Value);
        m_textLeft -= text.size();
        m_keptTexts.insert(text.constData());
        return result;
    }

    const Cells& m_cells;
    qsizetype m_textLeft = FormulaParser::kMaxSheetTextLength;
    // The evaluation path of run(), its storage kept between runs.
    std::vector<int> m_path;
    QSet<const QChar*> m_keptTexts;
    std::array<qint16, CellKey::kSlotCount> m_index;
    std::vector<Slot> m_slots;
    // The cell of each slot.
    std::vector<qint16> m_cellOf;
};

Evaluator::Evaluator() = default;
Evaluator::Evaluator(Cells cells)
    : m_cells(std::move(cells))
{
}
Evaluator::Evaluator(const Evaluator& other)
    : m_cells(other.m_cells)
{
}
Evaluator& Evaluator::operator=(const Evaluator& other)
{
    if (this != &other) {
        m_cells = other.m_cells;
        m_state.reset();
    }
    return *this;
}
Evaluator::Evaluator(Evaluator&& other) noexcept
    : m_cells(std::move(other.m_cells))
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

CellValue Evaluator::cellValue(const QString& key) const
{
    return shown(value(key));
}

CellValue Evaluator::shown(const FormulaResult& result)
{
    if (result.isError())
        return CellValue::ofError(result.error().code());
    const V& v = result.value();
    switch (v.kind()) {
    case V::Kind::Num: return CellValue::ofNumber(v.numValue());
    case V::Kind::Str: return CellValue::ofText(v.strValue());
    case V::Kind::Bool: return CellValue::ofText(v.text());
    case V::Kind::Blank: break;
    }
    return CellValue::empty();
}
