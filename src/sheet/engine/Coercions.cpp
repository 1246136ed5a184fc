// The value rules of the formula language that the parser, the functions,
// sorting and the CSV writer share: reading a cell text that holds no
// formula, the coercions, comparison, and the conditions of COUNTIF and
// SUMIF.

#include "sheet/engine/FormulaParser.h"

#include <cmath>

// Tries the readings in a fixed order: a leading apostrophe, a truth value, a number, then plain
// text. The apostrophe wins, so "'12" is the text "12". Plain text is returned as raw, with the
// outer spaces that the tests ignored.
V FormulaParser::literal(const QString& raw)
{
    const QString t = Characters::trimmed(raw);
    if (Characters::startsWith(t, u'\''))
        return V::str(t.mid(1));
    // Upper-casing never shortens a text, so only short texts can read as a
    // truth value.
    if (t.size() <= 10) {
        const QString up = Characters::upper(t);
        if (up == QLatin1String("TRUE"))
            return V::boolean(true);
        if (up == QLatin1String("FALSE"))
            return V::boolean(false);
    }
    // A cell holding only spaces keeps them. This also has to come before t[0], which needs a
    // character to read.
    if (t.isEmpty())
        return V::str(raw);
    const QChar first = t[0];
    // Only texts that begin like a number reach readNumber(), so a word such as "inf" stays text.
    if (first == u'+' || first == u'-' || first == u'.' || Characters::isNumeric(Characters::firstCodePoint(t))) {
        QString digits = t;
        // Grouping commas are dropped from a copy: "1,234.5" is tried as "1234.5", while a failed
        // reading still returns the commas.
        digits.remove(u',');
        const std::optional<double> x = readNumber(digits);
        // A value too large for a double stays text and does not enter the sheet as infinity.
        if (x && std::isfinite(*x))
            return V::num(*x);
    }
    return V::str(raw);
}

std::optional<double> FormulaParser::number(const V& v)
{
    switch (v.kind()) {
    case V::Kind::Num:
        return v.numValue();
    case V::Kind::Str:
        // Nothing is returned when the text does not read as a number, so callers must tell that
        // from 0, which a blank gives. Commas are not removed here, unlike in literal().
        return readNumber(Characters::trimmed(v.strValue()));
    case V::Kind::Bool:
        return v.boolValue() ? 1.0 : 0.0;
    case V::Kind::Blank:
        break;
    }
    return 0.0;
}

std::optional<bool> FormulaParser::truth(const V& v)
{
    switch (v.kind()) {
    case V::Kind::Num:
        return v.numValue() != 0;
    case V::Kind::Str: {
        // Text counts through its number: "5" is true, "0" is false, and a text that is no number
        // has no truth value.
        const std::optional<double> x = readNumber(Characters::trimmed(v.strValue()));
        if (!x)
            return std::nullopt;
        return *x != 0;
    }
    case V::Kind::Bool:
        return v.boolValue();
    case V::Kind::Blank:
        break;
    }
    return false;
}

int FormulaParser::compare(const V& a, const V& b)
{
    // One text is enough to make both sides compare as texts, with case ignored. Otherwise both
    // become numbers, so TRUE equals 1 and a blank equals both 0 and FALSE.
    if (a.isStr() || b.isStr())
        return Characters::compareTexts(Characters::lower(a.text()), Characters::lower(b.text()));
    const auto asNumber = [](const V& v) {
        if (v.isNum())
            return v.numValue();
        return v.isBool() && v.boolValue() ? 1.0 : 0.0;
    };
    const double x = asNumber(a);
    const double y = asNumber(b);
    if (x < y)
        return -1;
    if (x > y)
        return 1;
    return 0;
}

FormulaParser::Criterion FormulaParser::criterion(const V& condition)
{
    Criterion c;
    c.operand = condition;
    if (!condition.isStr())
        return c;
    const QString& s = condition.strValue();
    // The two-character operators must come first, or "<=5" would match "<" and leave "=5" as its
    // operand.
    static const struct {
        const char16_t* text;
        Criterion::Op op;
    } operators[] = {
        {u"<>", Criterion::Op::NotEqual}, {u"<=", Criterion::Op::LessEqual},
        {u">=", Criterion::Op::GreaterEqual}, {u"<", Criterion::Op::Less},
        {u">", Criterion::Op::Greater}, {u"=", Criterion::Op::Equal},
    };
    for (const auto& candidate : operators) {
        const QStringView op(candidate.text);
        if (!s.startsWith(op))
            continue;
        // The operator's last character must stand alone, not carry a mark.
        if (s.size() > op.size() && s[op.size()].unicode() >= 0x80
            && Characters::split(QStringView(s).mid(op.size() - 1, 3)).front().len != 1)
            continue;
        const QString rest = s.mid(op.size());
        const std::optional<double> x = readNumber(rest);
        c.hasOperator = true;
        c.op = candidate.op;
        // ">=10" becomes GreaterEqual with the number 10, while "<>abc" keeps "abc" as text.
        c.operand = x ? V::num(*x) : V::str(rest);
        return c;
    }
    return c;
}

bool FormulaParser::Criterion::test(const V& v) const
{
    // Blank cells never match, not even a "<>" condition, although compare() would treat a blank
    // as 0.
    if (v.isBlank())
        return false;
    return holdsFor(compare(v, operand));
}

bool FormulaParser::Criterion::holdsFor(int r) const
{
    // r is the sign from compare(), cell value first: a cell of 7 against ">5" gives 1, which
    // satisfies Greater.
    if (!hasOperator)
        return r == 0;
    switch (op) {
    case Op::NotEqual:
        return r != 0;
    case Op::LessEqual:
        return r <= 0;
    case Op::GreaterEqual:
        return r >= 0;
    case Op::Less:
        return r < 0;
    case Op::Greater:
        return r > 0;
    case Op::Equal:
        break;
    }
    return r == 0;
}
