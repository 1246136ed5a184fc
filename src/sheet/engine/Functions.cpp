// The formula language's 34 built-in functions. Their arguments arrive
// evaluated; a function reads them through the accessors below, whose order
// of reading decides which failure a formula shows first.

#include "platform/WallClock.h"
#include "sheet/engine/FormulaParser.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

using Arg = FormulaParser::Arg;
using Code = FormulaError::Code;

// Thrown inside this file only; call() turns it into a FormulaResult.
struct Failure {
    Code code;
};

// Being noreturn, it can end a branch in functions that return a value. It must run beneath
// FormulaParser::call(), where Failure is caught.
[[noreturn]] void raise(Code code)
{
    throw Failure {code};
}

// A view of one call's arguments that checks presence and type as they are read. It keeps a
// reference, so the list must outlive it. An index past the end raises Code::Args, which is how a
// missing argument is found; surplus arguments go unnoticed by functions that read by index.
class Args
{
public:
    explicit Args(const QList<Arg>& args)
        : m_args(args)
    {
    }

    qsizetype size() const { return m_args.size(); }

    // One value: a range gives its first value (blank when empty).
    V arg(qsizetype i) const
    {
        if (i >= m_args.size())
            raise(Code::Args);
        const Arg& a = m_args[i];
        if (a.kind == Arg::Kind::One)
            return a.one;
        return a.many.isEmpty() ? V::blank() : a.many.front();
    }

    // A single value becomes a list of one, so COUNTIF and SUMIF can treat a cell and a range
    // alike.
    QList<V> values(qsizetype i) const
    {
        if (i >= m_args.size())
            raise(Code::Args);
        const Arg& a = m_args[i];
        if (a.kind == Arg::Kind::One)
            return {a.one};
        return a.many;
    }

    // Every value of every argument in order; stops when f answers false.
    template <typename F>
    void eachValue(F f) const
    {
        for (const Arg& a : m_args) {
            if (a.kind == Arg::Kind::One) {
                if (!f(a.one))
                    return;
                continue;
            }
            for (const V& v : a.many) {
                if (!f(v))
                    return;
            }
        }
    }

    // The numbers of all arguments in order: a range gives only its numbers;
    // a single value must coerce to one.
    template <typename F>
    void eachNumber(F f) const
    {
        for (const Arg& a : m_args) {
            if (a.kind == Arg::Kind::One) {
                f(coerce(a.one));
                continue;
            }
            for (const V& v : a.many) {
                // Texts, booleans and blanks inside a range are skipped without failing, so a
                // header cell such as Cost does not spoil a SUM over its column.
                if (v.isNum())
                    f(v.numValue());
            }
        }
    }

    std::vector<double> numbers() const
    {
        std::vector<double> out;
        eachNumber([&](double x) { out.push_back(x); });
        return out;
    }

    double number(qsizetype i) const { return coerce(arg(i)); }

    bool truth(qsizetype i) const
    {
        const std::optional<bool> t = FormulaParser::truth(arg(i));
        if (!t)
            raise(Code::Value);
        return *t;
    }

    QString text(qsizetype i) const { return arg(i).text(); }

    // Truncated toward zero; counts and positions past a billion fail rather
    // than overflow.
    qint64 wholeNumber(qsizetype i) const
    {
        const double x = number(i);
        // The finite test also refuses not-a-number, which would pass the size comparison. The
        // bound leaves room for sums of two such numbers in qint64, as MID needs.
        if (!std::isfinite(x) || std::fabs(x) >= 1e9)
            raise(Code::Value);
        return qint64(std::trunc(x));
    }

    static double coerce(const V& v)
    {
        if (v.isNum())
            return v.numValue();
        const std::optional<double> x = FormulaParser::number(v);
        if (!x)
            raise(Code::Value);
        return *x;
    }

private:
    const QList<Arg>& m_args;
};

// For results that may grow past the length of their input, as case mapping can make them. The
// length is counted in UTF-16 units, not characters.
V checkedText(QString s)
{
    if (s.size() > FormulaParser::kMaxTextLength)
        raise(Code::Value);
    return V::str(std::move(s));
}

V round(const Args& a, DecimalRounding mode)
{
    const double x = a.number(0);
    double places = 0;
    // Without a second argument the number is rounded to a whole one. A fractional count of places
    // is itself rounded first, so 1.5 places means 2.
    if (a.size() >= 2) {
        places = std::round(a.number(1));
        // Places beyond the integer range make no power of ten.
        if (!std::isfinite(places) || std::fabs(places) >= 9223372036854775808.0)
            raise(Code::Value);
    }
    return V::num(roundDecimal(x, qint64(places), mode));
}

V fnSum(const Args& a)
{
    double total = 0;
    a.eachNumber([&](double x) { total += x; });
    return V::num(total);
}

V fnAverage(const Args& a)
{
    double total = 0;
    double count = 0;
    a.eachNumber([&](double x) {
        total += x;
        ++count;
    });
    // Reached when the arguments are ranges without a number, or when there are no arguments.
    if (count == 0)
        raise(Code::DivZero);
    return V::num(total / count);
}

// The first of equal values stays: a value replaces the running one only
// when it compares strictly less (or greater).
V extreme(const Args& a, bool smallest)
{
    // Tells "no number yet" apart from a running value of 0. If no number turns up, the result is
    // 0 and not a failure.
    bool any = false;
    double m = 0;
    a.eachNumber([&](double x) {
        // Comparisons with not-a-number are false, so one that comes first stays to the end, while
        // a later one is passed over.
        if (!any || (smallest ? x < m : x > m))
            m = x;
        any = true;
    });
    return V::num(m);
}

V fnMin(const Args& a)
{
    return extreme(a, true);
}
V fnMax(const Args& a)
{
    return extreme(a, false);
}

// Counts what eachNumber() delivers, so a single argument that cannot be coerced fails the call,
// whereas the same value inside a range is merely left out.
V fnCount(const Args& a)
{
    double n = 0;
    a.eachNumber([&](double) { ++n; });
    return V::num(n);
}

V fnCountA(const Args& a)
{
    double n = 0;
    a.eachValue([&](const V& v) {
        if (!v.isBlank())
            ++n;
        return true;
    });
    return V::num(n);
}

V fnCountIf(const Args& a)
{
    // The condition is parsed once, ahead of the loop, and then tested against each value.
    const FormulaParser::Criterion test = FormulaParser::criterion(a.arg(1));
    double n = 0;
    for (const V& v : a.values(0)) {
        if (test.test(v))
            ++n;
    }
    return V::num(n);
}

V fnSumIf(const Args& a)
{
    const QList<V> range = a.values(0);
    const FormulaParser::Criterion test = FormulaParser::criterion(a.arg(1));
    // Without a third argument the tested values are themselves summed.
    const QList<V> sums = a.size() >= 3 ? a.values(2) : range;
    double total = 0;
    for (qsizetype k = 0; k < range.size(); ++k) {
        // The two ranges are paired by position, not by cell key. For the self-test's SUMIF, rent
        // matches positions 0 and 2 of A2:A4, which adds 1200 and 100 from B2:B4. Positions past
        // the end of a shorter sum range add nothing.
        if (test.test(range[k]) && k < sums.size() && sums[k].isNum())
            total += sums[k].numValue();
    }
    return V::num(total);
}

V fnMedian(const Args& a)
{
    std::vector<double> xs = a.numbers();
    // Not-a-number sorts last so the order stays a strict weak order.
    std::sort(xs.begin(), xs.end(), [](double x, double y) {
        if (std::isnan(x))
            return false;
        return std::isnan(y) || x < y;
    });
    // Must come before the indexing below: with no elements, n / 2 - 1 would wrap around.
    if (xs.empty())
        raise(Code::Num);
    const size_t n = xs.size();
    if (n % 2 == 1)
        return V::num(xs[n / 2]);
    // With an even count the two middle values are averaged: for n = 4 these are xs[1] and xs[2].
    return V::num((xs[n / 2 - 1] + xs[n / 2]) * 0.5);
}

V fnProduct(const Args& a)
{
    // Starting from 1 means that ranges without a number give 1.
    double p = 1;
    a.eachNumber([&](double x) { p *= x; });
    return V::num(p);
}

V fnRound(const Args& a)
{
    return round(a, DecimalRounding::nearest);
}
V fnRoundUp(const Args& a)
{
    return round(a, DecimalRounding::up);
}
V fnRoundDown(const Args& a)
{
    return round(a, DecimalRounding::down);
}
V fnInt(const Args& a)
{
    // Goes down, not toward zero: -2.5 gives -3, whereas ROUNDDOWN(-2.9,0) gives -2.
    return V::num(std::floor(a.number(0)));
}
V fnAbs(const Args& a)
{
    return V::num(std::fabs(a.number(0)));
}

V fnSqrt(const Args& a)
{
    const double x = a.number(0);
    if (x < 0)
        raise(Code::Num);
    return V::num(std::sqrt(x));
}

V fnPower(const Args& a)
{
    const double x = a.number(0);
    const double y = a.number(1);
    return V::num(std::pow(x, y));
}

V fnMod(const Args& a)
{
    const double n = a.number(0);
    const double d = a.number(1);
    if (d == 0)
        raise(Code::DivZero);
    // Flooring the quotient gives the result the sign of the divisor, unlike std::fmod: for -7 and
    // 3 it is -7 + 3 * 3 = 2, and for 7 and -3 it is 7 - 9 = -2.
    return V::num(n - std::floor(n / d) * d);
}

V fnPi(const Args&)
{
    return V::num(3.141592653589793);
}

// Both branches have been evaluated before this runs; it merely picks one. A range given as a
// branch yields its first value, and a false condition without a third argument yields FALSE.
V fnIf(const Args& a)
{
    if (a.truth(0))
        return a.arg(1);
    if (a.size() >= 3)
        return a.arg(2);
    return V::boolean(false);
}

// AND and OR read their values alike and stop at the first value that
// settles the answer: AND at a false one, OR at a true one.
V truthFold(const Args& a, bool identity)
{
    if (a.size() == 0)
        raise(Code::Args);
    // The identity is also the answer when the arguments are empty ranges: TRUE for AND, FALSE for
    // OR.
    bool result = identity;
    a.eachValue([&](const V& v) {
        switch (v.kind()) {
        case V::Kind::Num: result = v.numValue() != 0; break;
        case V::Kind::Str: {
            // A text counts through the number it reads as, and any other text fails. Because
            // reading stops once the answer is settled, AND(FALSE,"abc") is FALSE and never
            // reaches the text.
            const std::optional<double> x = readNumber(Characters::trimmed(v.strValue()));
            if (!x)
                raise(Code::Value);
            result = *x != 0;
            break;
        }
        case V::Kind::Bool: result = v.boolValue(); break;
        // A blank is false, so a single blank cell in its range makes AND answer FALSE.
        case V::Kind::Blank: result = false; break;
        }
        return result == identity;
    });
    return V::boolean(result);
}

V fnAnd(const Args& a)
{
    return truthFold(a, true);
}

V fnOr(const Args& a)
{
    return truthFold(a, false);
}

V fnNot(const Args& a)
{
    return V::boolean(!a.truth(0));
}

V fnConcat(const Args& a)
{
    QString joined;
    a.eachValue([&](const V& v) {
        const QString piece = v.text();
        // Checked before appending, so the joined text never grows past the limit, however many
        // values a range holds.
        if (joined.size() + piece.size() > FormulaParser::kMaxTextLength)
            raise(Code::Value);
        joined += piece;
        return true;
    });
    return V::str(joined);
}

V fnLen(const Args& a)
{
    // Counted through Characters and not QString::size(), since one character may take two units.
    return V::num(double(Characters::count(a.text(0))));
}
V fnUpper(const Args& a)
{
    return checkedText(Characters::upper(a.text(0)));
}
V fnLower(const Args& a)
{
    return checkedText(Characters::lower(a.text(0)));
}

V fnTrim(const Args& a)
{
    // Dropping the empty parts removes outer spaces and shrinks inner runs to one. The split is on
    // the plain space alone, so tabs and other white space stay.
    const QStringList pieces = a.text(0).split(u' ', Qt::SkipEmptyParts);
    return V::str(pieces.join(u' '));
}

// The first or last n characters; n below 1 gives none.
V leftOrRight(const Args& a, bool fromLeft)
{
    // The count is read before the text, so its failure is the one shown when both arguments are
    // bad. It defaults to 1.
    const qint64 n = a.size() >= 2 ? a.wholeNumber(1) : 1;
    const QString s = a.text(0);
    if (n < 1)
        return V::str(QString());
    const Characters::CharacterList chars = Characters::split(s);
    // Besides returning a short text whole, this keeps the index chars[n] below within bounds.
    if (n >= qint64(chars.size()))
        return V::str(s);
    // Cuts fall at character starts, so a two-unit character is never split. For Rent and n = 2,
    // LEFT keeps what precedes chars[2] and gives Re; RIGHT starts at chars[4 - 2] and gives nt.
    if (fromLeft)
        return V::str(s.left(chars[size_t(n)].pos));
    return V::str(s.mid(chars[chars.size() - size_t(n)].pos));
}

V fnLeft(const Args& a)
{
    return leftOrRight(a, true);
}
V fnRight(const Args& a)
{
    return leftOrRight(a, false);
}

V fnMid(const Args& a)
{
    const QString s = a.text(0);
    const qint64 start = a.wholeNumber(1);
    const qint64 count = a.wholeNumber(2);
    if (start < 1 || count < 0)
        raise(Code::Value);
    const Characters::CharacterList chars = Characters::split(s);
    const qint64 size = qint64(chars.size());
    if (start > size)
        return V::str(QString());
    // The end is exclusive and capped at the text's length. For MID("Rent",2,2) it is min(4, 2 - 1
    // + 2) = 3, so the cut runs from chars[1] up to chars[3] and gives en.
    const qint64 end = std::min(size, start - 1 + count);
    const qsizetype from = chars[size_t(start - 1)].pos;
    const qsizetype to = end < size ? chars[size_t(end)].pos : s.size();
    return V::str(s.mid(from, to - from));
}

// Gives a text and not a number. The zero padding makes the order of such texts match the order of
// the dates. The clock is read anew at each call.
V fnToday(const Args&)
{
    const QDate today = WallClock::today();
    return V::str(QString::asprintf("%04d-%02d-%02d", today.year(), today.month(), today.day()));
}

using Body = V (*)(const Args&);

// Keys are upper-case and looked up exactly. AVG and CONCATENATE are second names sharing a body
// with AVERAGE and CONCAT.
const QHash<QString, Body>& functions()
{
    static const QHash<QString, Body> table = {
        {QStringLiteral("SUM"), fnSum},         {QStringLiteral("AVERAGE"), fnAverage},
        {QStringLiteral("AVG"), fnAverage},     {QStringLiteral("MIN"), fnMin},
        {QStringLiteral("MAX"), fnMax},         {QStringLiteral("COUNT"), fnCount},
        {QStringLiteral("COUNTA"), fnCountA},   {QStringLiteral("COUNTIF"), fnCountIf},
        {QStringLiteral("SUMIF"), fnSumIf},     {QStringLiteral("MEDIAN"), fnMedian},
        {QStringLiteral("PRODUCT"), fnProduct}, {QStringLiteral("ROUND"), fnRound},
        {QStringLiteral("ROUNDUP"), fnRoundUp}, {QStringLiteral("ROUNDDOWN"), fnRoundDown},
        {QStringLiteral("INT"), fnInt},         {QStringLiteral("ABS"), fnAbs},
        {QStringLiteral("SQRT"), fnSqrt},       {QStringLiteral("POWER"), fnPower},
        {QStringLiteral("MOD"), fnMod},         {QStringLiteral("PI"), fnPi},
        {QStringLiteral("IF"), fnIf},           {QStringLiteral("AND"), fnAnd},
        {QStringLiteral("OR"), fnOr},           {QStringLiteral("NOT"), fnNot},
        {QStringLiteral("CONCAT"), fnConcat},   {QStringLiteral("CONCATENATE"), fnConcat},
        {QStringLiteral("LEN"), fnLen},         {QStringLiteral("UPPER"), fnUpper},
        {QStringLiteral("LOWER"), fnLower},     {QStringLiteral("TRIM"), fnTrim},
        {QStringLiteral("LEFT"), fnLeft},       {QStringLiteral("RIGHT"), fnRight},
        {QStringLiteral("MID"), fnMid},         {QStringLiteral("TODAY"), fnToday},
    };
    return table;
}

} // namespace

// The body of one function, as a stable address in the table above.
class FormulaParser::Function
{
public:
    // Left implicit so that entries() can insert a plain function pointer as the value.
    Function(Body body)
        : body(body)
    {
    }
    Body body;
};

namespace {

// Wraps the bodies as Function objects that callers can hold by pointer. The table is filled once
// and const from then on; adding to it later could move its entries and leave those pointers
// dangling.
const QHash<QString, FormulaParser::Function>& entries()
{
    static const QHash<QString, FormulaParser::Function> table = [] {
        QHash<QString, FormulaParser::Function> out;
        for (auto it = functions().cbegin(); it != functions().cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }();
    return table;
}

} // namespace

// The pointer belongs to the static table, so callers may keep it and must not delete it.
const FormulaParser::Function* FormulaParser::function(const QString& name)
{
    const auto it = entries().constFind(name);
    return it == entries().cend() ? nullptr : &it.value();
}

FormulaResult FormulaParser::call(const QString& name, const QList<Arg>& args)
{
    return call(function(name), args);
}

// The boundary where a raised Failure becomes an ordinary error result. Other exceptions, such as
// std::bad_alloc, pass through.
FormulaResult FormulaParser::call(const Function* function, const QList<Arg>& args)
{
    if (!function)
        return FormulaError(Code::Name);
    try {
        // The temporary Args lives until the body returns, and the list it refers to belongs to
        // the caller, so a body must not keep either.
        return function->body(Args(args));
    } catch (const Failure& failure) {
        return FormulaError(failure.code);
    }
}
