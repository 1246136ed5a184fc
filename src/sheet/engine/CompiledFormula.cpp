#include "sheet/engine/CompiledFormula.h"

#include "sheet/engine/CellKey.h"

#include <QCache>

#include <cmath>
#include <deque>

using Characters::Character;
using Code = FormulaError::Code;
using Op = FormulaParser::Criterion::Op;

// One step. A node that fails stops the evaluation there; a syntax error is a
// `fail` node (or a node whose last step is one) standing where the reader
// stopped.
struct CompiledFormula::Node {
    enum class Kind : unsigned char {
        literal, // `value`
        cell,    // the cell `first`
        fail,    // fails with `code`
        then,    // children[0], then fails with `code`
        chain,   // children[0], then each operator in `operators` with the next child, left to right
        compare, // children[0] `op` children[1]
        negate,  // children[0] with `negations` applied, the last read first
        call,    // each child as an argument (a `range` child gives its values), then `function`
        range,   // the cells from `first` to `second`, row by row (only as a call's argument)
    };
    Kind kind = Kind::fail;
    Code code = Code::Err;
    Op op = Op::Equal;
    // A call whose closing bracket is missing fails after its arguments.
    bool unclosed = false;
    int first = -1;
    int second = -1;
    V value;
    const FormulaParser::Function* function = nullptr;
    std::vector<Node> children;
    std::vector<char16_t> operators;
    std::vector<bool> negations;

    static Node failing(Code code)
    {
        Node n;
        n.code = code;
        return n;
    }
    static Node then(Node before, Code code)
    {
        Node n;
        n.kind = Kind::then;
        n.code = code;
        n.children.push_back(std::move(before));
        return n;
    }
};

// Reads a formula the way FormulaParser does, step for step, and writes down
// the steps instead of taking them. Each reader returns false at a syntax
// error, having put into `out` the steps up to it, ending in the failure.
class CompiledFormula::Compiler : private FormulaReader
{
public:
    explicit Compiler(const FormulaParser::Formula& formula)
        : FormulaReader(formula.text, formula.chars)
    {
    }

    Node compile()
    {
        Node root;
        if (!comparison(root))
            return root;
        skipWhiteSpace();
        if (!atEnd())
            return Node::then(std::move(root), Code::Err);
        return root;
    }

private:
    bool fail(Node& out, Code code)
    {
        out = Node::failing(code);
        return false;
    }

    bool comparison(Node& out)
    {
        if (++m_depth > FormulaParser::kMaxNesting)
            return fail(out, Code::Err);
        Node left;
        if (!concatenation(left)) {
            out = std::move(left);
            return false;
        }
        static const struct {
            char16_t first;
            char16_t second;
            Op op;
        } operators[] = {
            {u'<', u'>', Op::NotEqual}, {u'<', u'=', Op::LessEqual}, {u'>', u'=', Op::GreaterEqual},
            {u'<', 0, Op::Less},        {u'>', 0, Op::Greater},      {u'=', 0, Op::Equal},
        };
        for (const auto& o : operators) {
            if (o.second ? eat(o.first, o.second) : eat(o.first)) {
                Node right;
                const bool ok = concatenation(right);
                Node compare;
                compare.kind = Node::Kind::compare;
                compare.op = o.op;
                compare.children.push_back(std::move(left));
                compare.children.push_back(std::move(right));
                out = std::move(compare);
                if (!ok)
                    return false;
                --m_depth;
                return true;
            }
        }
        out = std::move(left);
        --m_depth;
        return true;
    }

    // One level of left-to-right operators: the operands come from `operand`,
    // the operators from `next` (which eats the one it finds, or gives 0).
    template <typename Operand, typename Next>
    bool chain(Node& out, Operand operand, Next next)
    {
        Node first;
        if (!(this->*operand)(first)) {
            out = std::move(first);
            return false;
        }
        char16_t op = next();
        if (!op) {
            out = std::move(first);
            return true;
        }
        Node chain;
        chain.kind = Node::Kind::chain;
        chain.children.push_back(std::move(first));
        for (; op; op = next()) {
            Node following;
            const bool ok = (this->*operand)(following);
            chain.operators.push_back(op);
            chain.children.push_back(std::move(following));
            if (!ok) {
                out = std::move(chain);
                return false;
            }
        }
        out = std::move(chain);
        return true;
    }

    bool concatenation(Node& out)
    {
        return chain(out, &Compiler::additive, [this]() -> char16_t { return eat(u'&') ? u'&' : 0; });
    }

    bool additive(Node& out)
    {
        return chain(out, &Compiler::multiplicative, [this]() -> char16_t {
            if (eat(u'+'))
                return u'+';
            return eat(u'-') ? u'-' : 0;
        });
    }

    bool multiplicative(Node& out)
    {
        return chain(out, &Compiler::power, [this]() -> char16_t {
            if (eat(u'*'))
                return u'*';
            return eat(u'/') ? u'/' : 0;
        });
    }

    bool power(Node& out)
    {
        return chain(out, &Compiler::unary, [this]() -> char16_t { return eat(u'^') ? u'^' : 0; });
    }

    bool unary(Node& out)
    {
        const size_t signsStart = m_i;
        int signs = 0;
        while (eat(u'-') || eat(u'+'))
            ++signs;
        if (signs == 0)
            return primary(out);
        if (m_depth + signs > FormulaParser::kMaxNesting)
            return fail(out, Code::Err);
        std::vector<bool> negations;
        negations.reserve(size_t(signs));
        for (size_t k = signsStart; negations.size() < size_t(signs); ++k) {
            if (m_chars[k].is(u'-') || m_chars[k].is(u'+'))
                negations.push_back(m_chars[k].is(u'-'));
        }
        m_depth += signs;
        Node operand;
        if (!primary(operand)) {
            out = std::move(operand);
            return false;
        }
        m_depth -= signs;
        // "+" leaves its operand as it is, text included.
        if (std::find(negations.begin(), negations.end(), true) == negations.end()) {
            out = std::move(operand);
            return true;
        }
        Node negate;
        negate.kind = Node::Kind::negate;
        negate.negations = std::move(negations);
        negate.children.push_back(std::move(operand));
        out = std::move(negate);
        return true;
    }

    bool primary(Node& out)
    {
        skipWhiteSpace();
        if (atEnd())
            return fail(out, Code::Err);
        const Character& ch = current();
        if (ch.is(u'(')) {
            ++m_i;
            Node inner;
            if (!comparison(inner)) {
                out = std::move(inner);
                return false;
            }
            if (!eat(u')')) {
                out = Node::then(std::move(inner), Code::Err);
                return false;
            }
            out = std::move(inner);
            return true;
        }
        if (ch.is(u'"'))
            return quotedText(out);
        if (ch.is(u'#'))
            return fail(out, refMarkerFollows() ? Code::Ref : Code::Err);
        if (ch.isNumeric() || ch.is(u'.'))
            return numberLiteral(out);
        if (ch.isLetter() || ch.is(u'$'))
            return name(out);
        return fail(out, Code::Err);
    }

    bool quotedText(Node& out)
    {
        std::optional<QString> text = FormulaReader::quotedText();
        if (!text)
            return fail(out, Code::Err);
        out = literal(V::str(std::move(*text)));
        return true;
    }

    bool numberLiteral(Node& out)
    {
        const std::optional<double> x = FormulaReader::numberLiteral();
        if (!x)
            return fail(out, Code::Err);
        out = literal(V::num(*x));
        return true;
    }

    static Node literal(V value)
    {
        Node n;
        n.kind = Node::Kind::literal;
        n.value = std::move(value);
        return n;
    }

    static Node cell(int slot)
    {
        Node n;
        n.kind = Node::Kind::cell;
        n.first = slot;
        return n;
    }

    bool name(Node& out)
    {
        const size_t end = nameEnd(true);
        const size_t nameStart = m_i;
        const bool ascii = isAsciiRun(nameStart, end);
        m_i = end;
        skipWhiteSpace();
        if (ascii && (atEnd() || !current().is(u'('))) {
            int slot = -1;
            switch (asciiCellKey(nameStart, end, slot)) {
            case NameKey::Key: out = cell(slot); return true;
            case NameKey::OffSheet: return fail(out, Code::Ref);
            case NameKey::None: break;
            }
        }
        const QString name = nameText(nameStart, end);
        if (!atEnd() && current().is(u'(')) {
            ++m_i;
            return call(name, out);
        }
        if (name == QLatin1String("TRUE")) {
            out = literal(V::boolean(true));
            return true;
        }
        if (name == QLatin1String("FALSE")) {
            out = literal(V::boolean(false));
            return true;
        }
        int slot = -1;
        switch (cellKey(name, slot)) {
        case NameKey::None: return fail(out, Code::Name);
        case NameKey::OffSheet: return fail(out, Code::Ref);
        case NameKey::Key: break;
        }
        out = cell(slot);
        return true;
    }

    bool call(const QString& name, Node& out)
    {
        Node call;
        call.kind = Node::Kind::call;
        call.function = FormulaParser::function(name);
        const qsizetype liveBefore = m_liveRangeValues;
        if (!arguments(call.children)) {
            out = std::move(call);
            return false;
        }
        if (!eat(u')')) {
            call.unclosed = true;
            out = std::move(call);
            return false;
        }
        // The range values are let go once the call has run (had it failed,
        // nothing after it would be read).
        m_liveRangeValues = liveBefore;
        out = std::move(call);
        return true;
    }

    // The arguments of a call; at a syntax error the last child is the failure.
    bool arguments(std::vector<Node>& out)
    {
        skipWhiteSpace();
        if (!atEnd() && current().is(u')'))
            return true;
        for (;;) {
            const size_t p = m_i;
            const int first = reference();
            if (first >= 0 && eat(u':')) {
                const int second = reference();
                if (second < 0) {
                    out.push_back(Node::failing(Code::Ref));
                    return false;
                }
                const int c1 = std::min(first / CellKey::kRowCount, second / CellKey::kRowCount);
                const int c2 = std::max(first / CellKey::kRowCount, second / CellKey::kRowCount);
                const int r1 = std::min(first % CellKey::kRowCount, second % CellKey::kRowCount);
                const int r2 = std::max(first % CellKey::kRowCount, second % CellKey::kRowCount);
                const qsizetype count = qsizetype(c2 - c1 + 1) * (r2 - r1 + 1);
                if (m_liveRangeValues + count > FormulaParser::kMaxRangeValues) {
                    out.push_back(Node::failing(Code::Err));
                    return false;
                }
                m_liveRangeValues += count;
                Node range;
                range.kind = Node::Kind::range;
                range.first = first;
                range.second = second;
                out.push_back(std::move(range));
            } else {
                m_i = p;
                Node value;
                const bool ok = comparison(value);
                out.push_back(std::move(value));
                if (!ok)
                    return false;
            }
            if (!eat(u','))
                return true;
        }
    }

    int m_depth = 0;
    qsizetype m_liveRangeValues = 0;
};

// The steps laid out flat for the evaluation: a formula's steps sit in one
// array, each step's children next to one another, so reading a formula
// again touches a few hundred bytes in a row instead of a tree of separate
// allocations.
struct CompiledFormula::Step {
    Node::Kind kind = Node::Kind::fail;
    Code code = Code::Err;
    Op op = Op::Equal;
    bool unclosed = false;
    // cell: the cell; range: its two corners; literal: the index of its value;
    // negate: `second` counts the signs.
    int first = -1;
    int second = -1;
    // The first child's index in the steps, and how many children follow it.
    int children = 0;
    int count = 0;
    // chain: the index of its first operator; negate: of its first sign.
    int extra = 0;
    const FormulaParser::Function* function = nullptr;
};

void CompiledFormula::place(size_t at, const Node& node)
{
    Step step;
    step.kind = node.kind;
    step.code = node.code;
    step.op = node.op;
    step.unclosed = node.unclosed;
    step.first = node.first;
    step.second = node.second;
    step.function = node.function;
    switch (node.kind) {
    case Node::Kind::literal:
        step.first = int(m_values.size());
        m_values.push_back(node.value);
        break;
    case Node::Kind::chain:
        step.extra = int(m_operators.size());
        m_operators.insert(m_operators.end(), node.operators.begin(), node.operators.end());
        break;
    case Node::Kind::negate:
        step.extra = int(m_negations.size());
        step.second = int(node.negations.size());
        m_negations.insert(m_negations.end(), node.negations.begin(), node.negations.end());
        break;
    default: break;
    }
    step.children = int(m_steps.size());
    step.count = int(node.children.size());
    m_steps.resize(m_steps.size() + node.children.size());
    m_steps[at] = step;
    for (size_t k = 0; k < node.children.size(); ++k)
        place(size_t(step.children) + k, node.children[k]);
}

// Takes the steps of a compiled formula against a source of cell values.
class CompiledFormula::Run
{
public:
    Run(const CompiledFormula& formula, FormulaParser::CellSource& source)
        : m_formula(formula)
        , m_source(source)
    {
    }

    FormulaParser::Outcome outcome()
    {
        V v;
        bool ok = evaluate(m_formula.m_steps.front(), v);
        // Only the final value must be finite; infinities may flow through
        // the formula into comparisons and texts.
        if (ok && v.isNum() && !std::isfinite(v.numValue()))
            ok = fail(Code::Num);
        if (ok)
            return {std::move(v), -1};
        if (m_pendingSlot >= 0)
            return {V(), m_pendingSlot};
        return {m_error, -1};
    }

private:
    const Step& child(const Step& step, int k) const { return m_formula.m_steps[size_t(step.children + k)]; }

    bool fail(Code code)
    {
        m_error = FormulaError(code);
        return false;
    }

    bool toNumber(const V& v, double& out)
    {
        if (v.isNum()) {
            out = v.numValue();
            return true;
        }
        const std::optional<double> x = FormulaParser::number(v);
        if (!x)
            return fail(Code::Value);
        out = *x;
        return true;
    }

    bool readCell(int slot, V& out)
    {
        FormulaError error;
        switch (m_source.cell(slot, out, error)) {
        case FormulaParser::CellSource::Status::Ready: return true;
        case FormulaParser::CellSource::Status::Failed: m_error = error; return false;
        case FormulaParser::CellSource::Status::Pending: break;
        }
        m_pendingSlot = slot;
        return false;
    }

    bool readRange(const Step& range, QList<V>& values)
    {
        const int c1 = std::min(range.first / CellKey::kRowCount, range.second / CellKey::kRowCount);
        const int c2 = std::max(range.first / CellKey::kRowCount, range.second / CellKey::kRowCount);
        const int r1 = std::min(range.first % CellKey::kRowCount, range.second % CellKey::kRowCount);
        const int r2 = std::max(range.first % CellKey::kRowCount, range.second % CellKey::kRowCount);
        values.resize(qsizetype(c2 - c1 + 1) * (r2 - r1 + 1));
        V* next = values.data();
        for (int r = r1; r <= r2; ++r) {
            for (int c = c1; c <= c2; ++c) {
                if (!readCell(c * CellKey::kRowCount + r, *next++))
                    return false;
            }
        }
        return true;
    }

    bool evaluate(const Step& step, V& out)
    {
        switch (step.kind) {
        case Node::Kind::literal: out = m_formula.m_values[size_t(step.first)]; return true;
        case Node::Kind::cell: return readCell(step.first, out);
        case Node::Kind::fail: return fail(step.code);
        case Node::Kind::then: return evaluate(child(step, 0), out) && fail(step.code);
        case Node::Kind::chain: return chain(step, out);
        case Node::Kind::compare: {
            V right;
            if (!evaluate(child(step, 0), out) || !evaluate(child(step, 1), right))
                return false;
            FormulaParser::Criterion test;
            test.hasOperator = true;
            test.op = step.op;
            out = V::boolean(test.holdsFor(FormulaParser::compare(out, right)));
            return true;
        }
        case Node::Kind::negate: {
            if (!evaluate(child(step, 0), out))
                return false;
            // The sign nearest the operand is applied first.
            for (int k = step.second - 1; k >= 0; --k) {
                if (!m_formula.m_negations[size_t(step.extra + k)])
                    continue;
                double x = 0;
                if (!toNumber(out, x))
                    return false;
                out = V::num(-x);
            }
            return true;
        }
        case Node::Kind::call: return call(step, out);
        case Node::Kind::range: break;
        }
        return fail(Code::Err);
    }

    bool chain(const Step& step, V& out)
    {
        if (!evaluate(child(step, 0), out))
            return false;
        for (int k = 0; k + 1 < step.count; ++k) {
            const Step& operand = child(step, k + 1);
            const char16_t op = m_formula.m_operators[size_t(step.extra + k)];
            double a = 0;
            double b = 0;
            V next;
            switch (op) {
            case u'&': {
                if (!evaluate(operand, next))
                    return false;
                QString joined = out.text();
                const QString tail = next.text();
                // A text that doubles through a chain of cells would soon fill memory.
                if (joined.size() + tail.size() > FormulaParser::kMaxTextLength)
                    return fail(Code::Value);
                joined += tail;
                out = V::str(std::move(joined));
                break;
            }
            case u'/':
                // The divisor is read and checked before the dividend is coerced.
                if (!evaluate(operand, next) || !toNumber(next, b))
                    return false;
                if (b == 0)
                    return fail(Code::DivZero);
                if (!toNumber(out, a))
                    return false;
                out = V::num(a / b);
                break;
            default:
                // The left operand is coerced before the right one is read.
                if (!toNumber(out, a) || !evaluate(operand, next) || !toNumber(next, b))
                    return false;
                switch (op) {
                case u'+': out = V::num(a + b); break;
                case u'-': out = V::num(a - b); break;
                case u'*': out = V::num(a * b); break;
                default: out = V::num(std::pow(a, b)); break;
                }
            }
        }
        return true;
    }

    bool call(const Step& step, V& out)
    {
        // Each level of nested calls keeps one argument list for the thread,
        // so a call allocates nothing for its list (a deque, so the lists of
        // the outer levels stay where they are while inner ones are added).
        thread_local std::deque<QList<FormulaParser::Arg>> lists;
        thread_local size_t depth = 0;
        struct Level {
            size_t& depth;
            explicit Level(size_t& d)
                : depth(d)
            {
                ++depth;
            }
            ~Level() { --depth; }
        } level(depth);
        if (lists.size() < depth)
            lists.emplace_back();
        // The list and each argument's range keep their room from one call
        // to the next: a formula read again fills them in place.
        QList<FormulaParser::Arg>& args = lists[depth - 1];
        if (args.size() != step.count)
            args.resize(step.count);
        FormulaParser::Arg* const filled = args.data();
        for (int k = 0; k < step.count; ++k) {
            const Step& argument = child(step, k);
            FormulaParser::Arg& arg = filled[k];
            if (argument.kind == Node::Kind::range) {
                arg.kind = FormulaParser::Arg::Kind::Many;
                if (!arg.one.isBlank())
                    arg.one = V();
                if (!readRange(argument, arg.many))
                    return false;
                continue;
            }
            arg.kind = FormulaParser::Arg::Kind::One;
            if (!arg.many.isEmpty())
                arg.many.clear();
            if (!evaluate(argument, arg.one))
                return false;
        }
        if (step.unclosed)
            return fail(Code::Err);
        FormulaResult result = FormulaParser::call(step.function, args);
        if (result.isError()) {
            m_error = result.error();
            return false;
        }
        out = result.value();
        return true;
    }

    const CompiledFormula& m_formula;
    FormulaParser::CellSource& m_source;
    FormulaError m_error;
    int m_pendingSlot = -1;
};

CompiledFormula::CompiledFormula(const FormulaParser::Formula& formula)
{
    const Node root = Compiler(formula).compile();
    m_steps.resize(1);
    place(0, root);
}

CompiledFormula::~CompiledFormula() = default;

std::shared_ptr<const CompiledFormula> CompiledFormula::of(const QString& raw)
{
    // Keyed by the whole cell text; a text too long for the cache is compiled
    // for the caller alone.
    thread_local QCache<QString, std::shared_ptr<const CompiledFormula>> cache(kCacheCharacters);
    if (const std::shared_ptr<const CompiledFormula>* kept = cache.object(raw))
        return *kept;
    const std::optional<FormulaParser::Formula> formula = FormulaParser::formulaOf(raw);
    if (!formula)
        return nullptr;
    auto compiled = std::make_shared<const CompiledFormula>(*formula);
    const qsizetype cost = std::max<qsizetype>(raw.size(), 1);
    if (cost <= kCacheCharacters)
        cache.insert(raw, new std::shared_ptr<const CompiledFormula>(compiled), cost);
    return compiled;
}

FormulaParser::Outcome CompiledFormula::evaluate(FormulaParser::CellSource& source) const
{
    return Run(*this, source).outcome();
}
