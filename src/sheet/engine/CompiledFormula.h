#pragma once

#include "sheet/engine/FormulaParser.h"

#include <QString>

#include <memory>
#include <vector>

// A formula read once into the steps its reading takes, so that evaluating
// the same text again skips the reading: no characters split, no names
// upper-cased and looked up, no numbers converted.
//
// The steps are exactly those of FormulaParser::evaluate and come in the same
// order: every cell is read, every value coerced and every failure met where
// that reading meets it. A syntax error becomes a step that fails at the place
// the reader would stop, after everything read before it, so the outcome
// (value, failure or the cell to work out first) is the same for every source.
class CompiledFormula
{
public:
    // The formula of a cell text; the text must hold one (FormulaParser::isFormula).
    explicit CompiledFormula(const FormulaParser::Formula& formula);
    ~CompiledFormula();
    CompiledFormula(const CompiledFormula&) = delete;
    CompiledFormula& operator=(const CompiledFormula&) = delete;

    // One compiled form per distinct text, from a bounded cache of this
    // thread; nothing for a text that holds no formula.
    static std::shared_ptr<const CompiledFormula> of(const QString& raw);
    // Texts of at most this many characters in all stay in each thread's cache.
    static constexpr int kCacheCharacters = 4'000'000;

    FormulaParser::Outcome evaluate(FormulaParser::CellSource& source) const;

    struct Node;
    class Compiler;
    class Run;

private:
    std::unique_ptr<Node> m_root;
};
