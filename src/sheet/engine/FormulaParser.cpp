/*
 * Evaluates a formula by recursive descent straight from its characters, with no tree in between.
 * Each precedence level, from comparison() down to primary(), asks the next tighter one for an
 * operand, then folds in its own operators from left to right. The levels share the reading
 * position m_i, and a false return ends the whole pass, with the reason left in m_error or
 * m_pendingSlot. Cell values come from the CellSource; when it answers Pending, evaluate() hands
 * back that slot, and the formula must be evaluated again from its start once the cell is known.
 */
#include "sheet/engine/FormulaParser.h"

#include "sheet/engine/CellKey.h"

#include <cmath>

using Characters::Character;

// ---------------------------------------------------------------------------
// Reading a formula

bool FormulaParser::isFormula(const QString& raw)
{
    // A lone "=" is too short to be a formula and so counts as a literal.
    return raw.size() >= 2 && Characters::startsWith(raw, u'=');
}

// Leaves `out` untouched when the text is not a formula.
bool FormulaParser::prepare(const QString& raw, Formula& out)
{
    if (!isFormula(raw))
        return false;
    out.text = raw;
    Characters::split(raw, out.chars);
    // Only the character list loses the "=": reading starts at index 0 with the first character of
    // the expression, while out.text keeps the whole text. Indexes into the two therefore don't
    // match.
    out.chars.erase(out.chars.begin());
    return true;
}

std::optional<FormulaParser::Formula> FormulaParser::formulaOf(const QString& raw)
{
    Formula f;
    if (!prepare(raw, f))
        return std::nullopt;
    return f;
}

FormulaParser::FormulaParser(const Formula& formula, CellSource& source)
    : FormulaReader(formula.text, formula.chars)
    , m_source(source)
{
}

FormulaParser::Outcome FormulaParser::evaluate(const Formula& formula, CellSource& source)
{
    FormulaParser p(formula, source);
    V v;
    bool ok = p.comparison(v);
    if (ok) {
        // Whatever the grammar could not use fails here: in "=1 2" the 1 is a complete expression
        // and the 2 is left over.
        p.skipWhiteSpace();
        if (!p.atEnd())
            ok = p.fail(FormulaError::Code::Err);
    }
    // Only the final value must be finite; infinities may flow through the
    // formula into comparisons and texts.
    if (ok && v.isNum() && !std::isfinite(v.numValue()))
        ok = p.fail(FormulaError::Code::Num);
    if (ok)
        return {std::move(v), -1};
    // A pending stop sets no error, so the slot has to be looked at before m_error. The blank
    // value beside it is only a filler.
    if (p.m_pendingSlot >= 0)
        return {V(), p.m_pendingSlot};
    return {p.m_error, -1};
}

// Returns false so that a reader can record the code and stop in a single return statement.
bool FormulaParser::fail(FormulaError::Code code)
{
    m_error = FormulaError(code);
    return false;
}

// Leaves `out` unchanged when the value has no numeric reading.
bool FormulaParser::toNumber(const V& v, double& out)
{
    const std::optional<double> x = number(v);
    if (!x)
        return fail(FormulaError::Code::Value);
    out = *x;
    return true;
}

// A failed cell passes its own error on, so the formula shows the code of the cell it refers to. A
// pending cell is no error: only its slot is noted, and the pass unwinds like a failure.
bool FormulaParser::readCell(int slot, V& out)
{
    FormulaError error;
    switch (m_source.cell(slot, out, error)) {
    case CellSource::Status::Ready:
        return true;
    case CellSource::Status::Failed:
        m_error = error;
        return false;
    case CellSource::Status::Pending:
        break;
    }
    m_pendingSlot = slot;
    return false;
}

bool FormulaParser::comparison(V& out)
{
    // Every level of brackets and call arguments passes through here; the
    // bound keeps a formula of thousands of brackets from exhausting the stack.
    if (++m_depth > kMaxNesting)
        return fail(FormulaError::Code::Err);
    if (!concatenation(out))
        return false;
    // Two-character operators come first. If "<" were tried before "<=", "=1<=2" would lose its
    // "<" and then fail on a right operand starting with "=".
    static const struct {
        char16_t first;
        char16_t second;
        Criterion::Op op;
    } operators[] = {
        {u'<', u'>', Criterion::Op::NotEqual}, {u'<', u'=', Criterion::Op::LessEqual},
        {u'>', u'=', Criterion::Op::GreaterEqual}, {u'<', 0, Criterion::Op::Less},
        {u'>', 0, Criterion::Op::Greater}, {u'=', 0, Criterion::Op::Equal},
    };
    for (const auto& o : operators) {
        // A second character of 0 marks a one-character operator.
        if (o.second ? eat(o.first, o.second) : eat(o.first)) {
            if (!compareWithRight(o.op, out))
                return false;
            break;
        }
    }
    // Failing returns skip this step, which does no harm: a false return is never recovered from,
    // so the depth is not used again in that pass.
    --m_depth;
    return true;
}

// At most one comparison: its right operand is a concatenation, so a second
// operator is left over and fails the formula.
Q_NEVER_INLINE bool FormulaParser::compareWithRight(Criterion::Op op, V& left)
{
    V right;
    if (!concatenation(right))
        return false;
    Criterion test;
    test.hasOperator = true;
    test.op = op;
    // `right` is moved from here on; the comparison below has to use test.operand.
    test.operand = std::move(right);
    left = V::boolean(test.holdsFor(compare(left, test.operand)));
    return true;
}

// The value is turned into text only when an "&" follows. Without one it keeps its kind, so a
// number stays a number.
bool FormulaParser::concatenation(V& out)
{
    if (!additive(out))
        return false;
    while (eat(u'&')) {
        V next;
        if (!additive(next))
            return false;
        QString joined = out.text();
        const QString tail = next.text();
        // A text that doubles through a chain of cells would soon fill memory.
        if (joined.size() + tail.size() > kMaxTextLength)
            return fail(FormulaError::Code::Value);
        joined += tail;
        out = V::str(std::move(joined));
    }
    return true;
}

// Operators group from the left: "=10-4-3" gives 6, then 3. A single operand passes through
// without being coerced to a number.
bool FormulaParser::additive(V& out)
{
    if (!multiplicative(out))
        return false;
    for (;;) {
        const bool plus = eat(u'+');
        if (!plus && !eat(u'-'))
            return true;
        double a = 0;
        double b = 0;
        V next;
        // The order decides which failure is reported: a left operand that is no number fails
        // before the right one is read, and so before any cell in it is asked for.
        if (!toNumber(out, a) || !multiplicative(next) || !toNumber(next, b))
            return false;
        out = V::num(plus ? a + b : a - b);
    }
}

bool FormulaParser::multiplicative(V& out)
{
    if (!power(out))
        return false;
    for (;;) {
        if (eat(u'*')) {
            double a = 0;
            double b = 0;
            V next;
            if (!toNumber(out, a) || !power(next) || !toNumber(next, b))
                return false;
            out = V::num(a * b);
        } else if (eat(u'/')) {
            // The divisor is read and checked before the dividend is coerced.
            double d = 0;
            double a = 0;
            V next;
            if (!power(next) || !toNumber(next, d))
                return false;
            // Because the dividend is still unchecked, a text divided by zero reports DivZero,
            // whereas a text times zero reports Value.
            if (d == 0)
                return fail(FormulaError::Code::DivZero);
            if (!toNumber(out, a))
                return false;
            out = V::num(a / d);
        } else {
            return true;
        }
    }
}

// Signs bind tighter than "^", and powers group from the left: "=-2^2" is 4, "=2^3^2" is 8^2 = 64,
// and "=2^-1" is 0.5. A NaN from std::pow turns into the Num error in evaluate() if it is the
// final value.
bool FormulaParser::power(V& out)
{
    if (!unary(out))
        return false;
    while (eat(u'^')) {
        double a = 0;
        double b = 0;
        V next;
        if (!toNumber(out, a) || !unary(next) || !toNumber(next, b))
            return false;
        out = V::num(std::pow(a, b));
    }
    return true;
}

bool FormulaParser::unary(V& out)
{
    // Remembered because signs are only counted here; signedPrimary() walks them again from this
    // position to learn which are minus.
    const size_t signsStart = m_i;
    int signs = 0;
    while (eat(u'-') || eat(u'+'))
        ++signs;
    if (signs == 0)
        return primary(out);
    return signedPrimary(signsStart, signs, out);
}

// Signs apply innermost first, as the nested reading would; each is a level
// of nesting, bounded like brackets.
Q_NEVER_INLINE bool FormulaParser::signedPrimary(size_t signsStart, int signs, V& out)
{
    if (m_depth + signs > kMaxNesting)
        return fail(FormulaError::Code::Err);
    std::vector<bool> negations;
    negations.reserve(size_t(signs));
    // Characters between the signs are stepped over. The loop needs no end check, since unary()
    // has already read exactly this many signs.
    for (size_t k = signsStart; negations.size() < size_t(signs); ++k) {
        if (m_chars[k].is(u'-') || m_chars[k].is(u'+'))
            negations.push_back(m_chars[k].is(u'-'));
    }
    // The signs stay counted while the operand is read, so brackets inside it share one limit with
    // them.
    m_depth += signs;
    if (!primary(out))
        return false;
    m_depth -= signs;
    // For "=-+-3" the list is minus, plus, minus; walked backwards it gives -3, leaves it, then
    // gives 3.
    for (auto it = negations.rbegin(); it != negations.rend(); ++it) {
        if (!*it)
            continue; // "+" leaves its operand as it is, text included
        double x = 0;
        if (!toNumber(out, x))
            return false;
        out = V::num(-x);
    }
    return true;
}

// The recursive path (brackets, calls) runs through primary(); the readers
// of texts, numbers and names stay out of line so its frames stay small.
bool FormulaParser::primary(V& out)
{
    skipWhiteSpace();
    if (atEnd())
        return fail(FormulaError::Code::Err);
    const Character& ch = current();
    if (ch.is(u'(')) {
        // The bracket restarts at the loosest level, so a comparison may stand inside and serve as
        // an operand, as in "=(1<2)&A1".
        ++m_i;
        if (!comparison(out))
            return false;
        if (!eat(u')'))
            return fail(FormulaError::Code::Err);
        return true;
    }
    if (ch.is(u'"'))
        return quotedText(out);
    // A "#" fails the formula either way; the marker only decides which code is reported.
    if (ch.is(u'#'))
        return fail(refMarkerFollows() ? FormulaError::Code::Ref : FormulaError::Code::Err);
    if (ch.isNumeric() || ch.is(u'.'))
        return numberLiteral(out);
    if (ch.isLetter() || ch.is(u'$'))
        return name(out);
    return fail(FormulaError::Code::Err);
}

Q_NEVER_INLINE bool FormulaParser::quotedText(V& out)
{
    // Qualified because this method hides the base reader of the same name, which does the
    // reading.
    std::optional<QString> text = FormulaReader::quotedText();
    if (!text)
        return fail(FormulaError::Code::Err);
    out = V::str(std::move(*text));
    return true;
}

Q_NEVER_INLINE bool FormulaParser::numberLiteral(V& out)
{
    const std::optional<double> x = FormulaReader::numberLiteral();
    if (!x)
        return fail(FormulaError::Code::Err);
    out = V::num(*x);
    return true;
}

// A function call, TRUE or FALSE, or a cell reference.
Q_NEVER_INLINE bool FormulaParser::name(V& out)
{
    const size_t end = nameEnd(true);
    const size_t nameStart = m_i;
    const bool ascii = isAsciiRun(nameStart, end);
    m_i = end;
    // White space is skipped before looking for "(", so a name separated from its bracket by
    // spaces is still a call.
    skipWhiteSpace();
    // Most names are plain cell references: read those in place.
    if (ascii && (atEnd() || !current().is(u'('))) {
        int slot = -1;
        switch (asciiCellKey(nameStart, end, slot)) {
        case NameKey::Key:
            return readCell(slot, out);
        case NameKey::OffSheet:
            return fail(FormulaError::Code::Ref);
        // Not a failure yet: the name may still be TRUE or FALSE, which are tested below.
        case NameKey::None:
            break;
        }
    }
    const QString name = nameText(nameStart, end);
    // Tested before TRUE and FALSE, so either word followed by a bracket is taken as a function
    // name.
    if (!atEnd() && current().is(u'(')) {
        ++m_i;
        return callWithArguments(name, out);
    }
    if (name == QLatin1String("TRUE")) {
        out = V::boolean(true);
        return true;
    }
    if (name == QLatin1String("FALSE")) {
        out = V::boolean(false);
        return true;
    }
    int slot = -1;
    switch (cellKey(name, slot)) {
    case NameKey::None:
        return fail(FormulaError::Code::Name);
    case NameKey::OffSheet:
        return fail(FormulaError::Code::Ref);
    case NameKey::Key:
        break;
    }
    return readCell(slot, out);
}

// Expects m_i just past the "(". All arguments are evaluated before the function is called, so an
// error or a pending cell in any of them stops the formula whatever the function would do with it.
bool FormulaParser::callWithArguments(const QString& name, V& out)
{
    QList<Arg> args;
    const qsizetype liveBefore = m_liveRangeValues;
    if (!arguments(args))
        return false;
    if (!eat(u')'))
        return fail(FormulaError::Code::Err);
    FormulaResult result = call(name, args);
    // The range values of this call no longer count once it has run. With a 10-cell range, then a
    // nested call over 10 cells, then a 5-cell range, the count goes 10, 20, back to 10, then 15.
    m_liveRangeValues = liveBefore;
    if (result.isError()) {
        m_error = result.error();
        return false;
    }
    out = result.value();
    return true;
}

bool FormulaParser::arguments(QList<Arg>& out)
{
    // An empty list is accepted and the ")" is left for the caller to consume.
    skipWhiteSpace();
    if (!atEnd() && current().is(u')'))
        return true;
    for (;;) {
        // A reference is only a range if ":" follows. Otherwise reading returns to this position
        // and starts over as an expression, since the reference may be just the beginning of one,
        // as in "A1+1".
        const size_t p = m_i;
        const int first = reference();
        if (first >= 0 && eat(u':')) {
            const int second = reference();
            if (second < 0)
                return fail(FormulaError::Code::Ref);
            if (!rangeArgument(first, second, out))
                return false;
        } else {
            m_i = p;
            V v;
            if (!comparison(v))
                return false;
            out.append(Arg::single(std::move(v)));
        }
        // After a comma another argument is required: in "(1,)" the next round meets ")" and fails
        // with Err.
        if (!eat(u','))
            return true;
    }
}

// The values of a range, row by row, as one argument.
Q_NEVER_INLINE bool FormulaParser::rangeArgument(int first, int second, QList<Arg>& out)
{
    // A slot is column * kRowCount + row, so division and remainder recover both. The corners may
    // come in any order: slots kRowCount + 2 and 0 give columns 0 to 1 and rows 0 to 2, six cells.
    const int c1 = std::min(first / CellKey::kRowCount, second / CellKey::kRowCount);
    const int c2 = std::max(first / CellKey::kRowCount, second / CellKey::kRowCount);
    const int r1 = std::min(first % CellKey::kRowCount, second % CellKey::kRowCount);
    const int r2 = std::max(first % CellKey::kRowCount, second % CellKey::kRowCount);
    const qsizetype count = qsizetype(c2 - c1 + 1) * (r2 - r1 + 1);
    // Each call holds its range values until it runs; bound what one formula
    // may hold at once.
    if (m_liveRangeValues + count > kMaxRangeValues)
        return fail(FormulaError::Code::Err);
    m_liveRangeValues += count;
    QList<V> values;
    values.reserve(count);
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            V v;
            // One failing cell fails the whole formula, and the first in reading order decides the
            // code. A pending cell stops the pass too, so a range may need several passes, each
            // getting further than the last.
            if (!readCell(c * CellKey::kRowCount + r, v))
                return false;
            values.append(std::move(v));
        }
    }
    out.append(Arg::range(std::move(values)));
    return true;
}
