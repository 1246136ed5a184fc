#pragma once

#include "sheet/engine/Characters.h"
#include "sheet/engine/FormulaReader.h"
#include "sheet/engine/Value.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

// Reads one formula by recursive descent and computes while it reads; there
// is no syntax tree. The static members are the language's value rules, which
// the grid, sorting and the CSV writer share with the parser.
class FormulaParser : private FormulaReader {
public:
    // One argument of a function call: an expression's value, or the values
    // of a range, row by row.
    struct Arg {
        enum class Kind : unsigned char { One, Many };
        Kind kind = Kind::One;
        V one;
        QList<V> many;

        static Arg single(V v) { return {Kind::One, std::move(v), {}}; }
        static Arg range(QList<V> values) { return {Kind::Many, V(), std::move(values)}; }
    };

    // A condition of COUNTIF and SUMIF ("> 200", "rent", 5).
    struct Criterion {
        enum class Op : unsigned char { NotEqual, LessEqual, GreaterEqual, Less, Greater, Equal };
        bool hasOperator = false;
        Op op = Op::Equal;
        V operand;

        bool test(const V& v) const;
        // Whether a comparison result (-1, 0, 1) passes the operator.
        bool holdsFor(int r) const;
    };

    // The value of a cell text that holds no formula ("1,200" is 1200,
    // "'007" the text 007, " true " TRUE).
    static V literal(const QString& raw);
    // Coercions; nothing means the formula fails with "#VALUE!".
    static std::optional<double> number(const V& v);
    static std::optional<bool> truth(const V& v);
    // -1, 0 or 1. A text on either side compares both as lower-cased texts.
    static int compare(const V& a, const V& b);
    static Criterion criterion(const V& condition);

    // Applies one of the language's 34 functions to evaluated arguments; the
    // name arrives upper-cased. An unknown name fails with "#NAME?".
    static FormulaResult call(const QString& name, const QList<Arg>& args);
    // The same with the function looked up once (null for an unknown name),
    // for callers that call it again and again.
    class Function;
    static const Function* function(const QString& name);
    static FormulaResult call(const Function* function, const QList<Arg>& args);

    // A formula cell's text split for reading: the characters after its "=".
    struct Formula {
        QString text;
        Characters::CharacterList chars;
    };
    // The formula of a cell text: it begins with the character "=" and has at
    // least one more character. Nothing for any other text.
    static std::optional<Formula> formulaOf(const QString& raw);
    static bool isFormula(const QString& raw);
    // formulaOf into a Formula whose storage is reused; false when raw holds
    // no formula.
    static bool prepare(const QString& raw, Formula& out);

    // The cells a formula reads, reached through its evaluator. A cell is a
    // slot number (see CellKey::slotOf); its value may not be known yet.
    class CellSource {
    public:
        enum class Status : unsigned char { Ready, Failed, Pending };
        virtual ~CellSource() = default;
        virtual Status cell(int slot, V& value, FormulaError& error) = 0;
    };

    // The outcome of reading one formula through a source: a value, a failure,
    // or the slot of a referenced formula cell the source must work out
    // first (the read is then repeated from the start).
    struct Outcome {
        FormulaResult result = V();
        int pendingSlot = -1;
    };
    static Outcome evaluate(const Formula& formula, CellSource& source);

    // Limits that keep hostile formulas from exhausting the stack or memory.
    static constexpr int kMaxNesting = 200;
    static constexpr qsizetype kMaxRangeValues = 1'000'000;
    static constexpr qsizetype kMaxTextLength = 4'000'000;
    // All the texts the formulas of one sheet work out, together: 128 MB.
    // Each text alone may be long, but 2,600 of them would exhaust memory.
    static constexpr qsizetype kMaxSheetTextLength = 64'000'000;

    using NameKey = FormulaReader::NameKey;
    using FormulaReader::cellKey;

private:
    FormulaParser(const Formula& formula, CellSource& source);

    bool comparison(V& out);
    bool concatenation(V& out);
    bool additive(V& out);
    bool multiplicative(V& out);
    bool power(V& out);
    bool unary(V& out);
    bool signedPrimary(size_t signsStart, int signs, V& out);
    bool compareWithRight(Criterion::Op op, V& left);
    bool primary(V& out);
    bool arguments(QList<Arg>& out);
    bool rangeArgument(int first, int second, QList<Arg>& out);
    bool quotedText(V& out);
    bool numberLiteral(V& out);
    bool name(V& out);
    bool callWithArguments(const QString& name, V& out);

    bool fail(FormulaError::Code code);
    bool toNumber(const V& v, double& out);
    bool readCell(int slot, V& out);

    CellSource& m_source;
    int m_depth = 0;
    qsizetype m_liveRangeValues = 0;
    FormulaError m_error;
    int m_pendingSlot = -1;
};
