/*
 * Holds the fixed catalogue of spreadsheet functions and answers the formula bar's questions from
 * it. The catalogue is built once, on first use, and suggestions, find and current all search that
 * one list. Both suggestions and current take the text up to the caret, insist on a leading "=",
 * and put the name in capitals before comparing it. They scan characters rather than parse a
 * formula, so half-typed input with open brackets or quotes still gets an answer.
 */
#include "sheet/engine/SheetFunction.h"

#include "sheet/engine/Characters.h"

#include <QStringList>

namespace {

// What each kind of parameter accepts, as the help card words it.
const QString& kind(int n)
{
    // The catalogue refers to these wordings by position. The empty entry at 0 makes the numbers
    // start at 1, so n has to be within 1 … 16. Inserting a wording in the middle shifts those
    // after it and changes the help of other functions; add new ones at the end.
    static const QStringList kinds = {
        QString(),
        QStringLiteral("a number, a cell, or a range like B2:B5"),
        QStringLiteral("a cell, or a range like A2:A9"),
        QStringLiteral("a range of cells, like B2:B9"),
        QStringLiteral("a condition in quotes, like \">10\" or \"Rent\""),
        QStringLiteral("a range of cells, like B2:B9 (the cells to check)"),
        QStringLiteral("the cells to add, the same size as range (range itself if left out)"),
        QStringLiteral("a number or a cell"),
        QStringLiteral("how many decimal places (a whole number; 0 if left out)"),
        QStringLiteral("a number or a cell (not 0)"),
        QStringLiteral("a test, like B2>10"),
        QStringLiteral("a number, text in quotes, or a cell"),
        QStringLiteral("a number, text in quotes, or a cell (FALSE if left out)"),
        QStringLiteral("text in quotes, or a cell"),
        QStringLiteral("how many characters (a whole number; 1 if left out)"),
        QStringLiteral("where to start (a whole number; 1 is the first character)"),
        QStringLiteral("how many characters (a whole number)"),
    };
    return kinds[n];
}

SheetFunction::Param param(const char* name, int kindNumber, bool optional = false)
{
    return {QString::fromLatin1(name), kind(kindNumber), optional};
}

// Set repeats only for a function whose last parameter may be given again and again; signature and
// countHint both word their result by it.
SheetFunction entry(const char* name, const QString& about, QList<SheetFunction::Param> params, bool repeats = false)
{
    return {QString::fromLatin1(name), about, std::move(params), repeats};
}

QList<SheetFunction> makeCatalogue()
{
    // Read as UTF-8, unlike the names, because the text for PI holds an ellipsis, which Latin-1
    // does not have.
    const auto about = [](const char* text) { return QString::fromUtf8(text); };
    const QList<SheetFunction::Param> numbers = {param("number1", 1), param("number2", 1, true)};
    return {
        entry("SUM", about("Adds the numbers"), numbers, true),
        entry("AVERAGE", about("The mean"), numbers, true),
        entry("MIN", about("The smallest"), numbers, true),
        entry("MAX", about("The largest"), numbers, true),
        entry("COUNT", about("How many numbers"), numbers, true),
        entry("COUNTA", about("How many filled cells"), {param("value1", 2), param("value2", 2, true)}, true),
        entry("COUNTIF", about("How many match"), {param("range", 3), param("criteria", 4)}),
        entry("SUMIF", about("Adds the ones that match"),
              {param("range", 5), param("criteria", 4), param("sum_range", 6, true)}),
        entry("MEDIAN", about("The middle value"), numbers, true),
        entry("PRODUCT", about("Multiplies the numbers"), numbers, true),
        entry("ROUND", about("Rounds to that many decimals"), {param("number", 7), param("decimals", 8, true)}),
        entry("ROUNDUP", about("Rounds away from zero"), {param("number", 7), param("decimals", 8, true)}),
        entry("ROUNDDOWN", about("Rounds toward zero"), {param("number", 7), param("decimals", 8, true)}),
        entry("INT", about("Rounds down to a whole number"), {param("number", 7)}),
        entry("ABS", about("Without the minus sign"), {param("number", 7)}),
        entry("SQRT", about("Square root"), {param("number", 7)}),
        entry("POWER", about("A number raised to a power"), {param("number", 7), param("power", 7)}),
        entry("MOD", about("What's left after dividing"), {param("number", 7), param("divisor", 9)}),
        entry("PI", about("3.14159\u2026"), {}),
        entry("IF", about("One value or another"),
              {param("test", 10), param("value_if_true", 11), param("value_if_false", 12, true)}),
        entry("AND", about("True if all are true"), {param("test1", 10), param("test2", 10, true)}, true),
        entry("OR", about("True if any is true"), {param("test1", 10), param("test2", 10, true)}, true),
        entry("NOT", about("The opposite"), {param("test", 10)}),
        entry("CONCAT", about("Joins text"), {param("text1", 13), param("text2", 13, true)}, true),
        entry("LEN", about("How many characters"), {param("text", 13)}),
        entry("UPPER", about("ALL CAPITALS"), {param("text", 13)}),
        entry("LOWER", about("all small letters"), {param("text", 13)}),
        entry("TRIM", about("Removes extra spaces"), {param("text", 13)}),
        entry("LEFT", about("The first characters"), {param("text", 13), param("count", 14, true)}),
        entry("RIGHT", about("The last characters"), {param("text", 13), param("count", 14, true)}),
        entry("MID", about("Characters from the middle"), {param("text", 13), param("start", 15), param("count", 16)}),
        entry("TODAY", about("Today's date"), {}),
    };
}

} // namespace

const QList<SheetFunction>& SheetFunction::all()
{
    // Built at the first call and never changed afterwards, so the pointers that find and current
    // hand out stay valid while the program runs.
    static const QList<SheetFunction> catalogue = makeCatalogue();
    return catalogue;
}

// Compares exactly, case included, so the caller puts the name in capitals first, as current does.
// An unknown name gives a null pointer.
const SheetFunction* SheetFunction::find(const QString& name)
{
    for (const SheetFunction& f : all()) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

QString SheetFunction::signature() const
{
    QStringList parts;
    // Optional parameters get square brackets, as in "ROUND(number, [decimals])". Without
    // parameters only the name and its brackets remain: "PI()".
    for (const Param& p : params)
        parts << (p.optional ? u'[' + p.name + u']' : p.name);
    QString text = name + u'(' + parts.join(QStringLiteral(", "));
    if (repeats)
        text += QStringLiteral(", \u2026");
    return text + u')';
}

QString SheetFunction::countHint() const
{
    const qsizetype total = params.size();
    qsizetype required = 0;
    for (const Param& p : params) {
        if (!p.optional)
            ++required;
    }
    // The order of these tests matters. With no parameters, required equals total, and the later
    // test would say "0 values". A repeating function has no upper limit, so it has to leave
    // before the range is worded: SUM gives "1 or more values", POWER "2 values" and SUMIF "2 to 3
    // values".
    if (total == 0)
        return QStringLiteral("Nothing goes in the brackets");
    if (repeats)
        return QString::number(required) + QStringLiteral(" or more values");
    if (required == total)
        return required == 1 ? QStringLiteral("1 value") : QString::number(required) + QStringLiteral(" values");
    return QString::number(required) + QStringLiteral(" to ") + QString::number(total) + QStringLiteral(" values");
}

QList<SheetFunction> SheetFunction::suggestions(const QString& text)
{
    // Asked at every key: a long text that is no formula is not gone through.
    if (!Characters::startsWith(text, u'='))
        return {};
    const Characters::CharacterList chars = Characters::split(text);
    if (chars.empty() || !chars.front().is(u'='))
        return {};
    // A lone "=" offers the whole catalogue.
    if (chars.size() == 1)
        return all();
    // Walks back over the letters at the end to find where the word being typed begins. For
    // "=A1+co" it stops after the "+" and leaves "co"; for "=SUM(" there are no letters at the
    // end, so nothing is offered.
    size_t start = chars.size();
    while (start > 0 && chars[start - 1].isLetter())
        --start;
    if (start == chars.size())
        return {};
    // start counts characters, while pos is the place in the string, so the cut has to be made at
    // pos.
    const QString typed = Characters::upper(text.mid(chars[start].pos));
    QList<SheetFunction> matches;
    for (const SheetFunction& f : all()) {
        if (f.name.startsWith(typed))
            matches << f;
    }
    return matches;
}

std::optional<SheetFunction::Position> SheetFunction::current(const QString& text)
{
    if (!Characters::startsWith(text, u'='))
        return std::nullopt;
    const Characters::CharacterList chars = Characters::split(text);
    if (chars.empty() || !chars.front().is(u'='))
        return std::nullopt;
    // A bracket still open: the letters directly before it, empty when there were none, and the
    // commas seen so far at its own level.
    struct Bracket {
        QString name;
        int commas = 0;
    };
    QList<Bracket> open;
    QString word;
    bool inQuotes = false;
    // Keeps a stack of open brackets. In "=SUM(A1,ROUND(B2," SUM has one comma when ROUND opens,
    // and ROUND then gets one of its own, so the answer is ROUND, argument 1. Once ROUND is
    // closed, it is SUM, argument 1, again.
    for (size_t i = 1; i < chars.size(); ++i) {
        const Characters::Character& c = chars[i];
        // Commas and brackets inside quotes are text and must not count. A doubled quote within a
        // text flips the state twice and so leaves it as it was.
        if (c.is(u'"')) {
            inQuotes = !inQuotes;
            word.clear();
        } else if (inQuotes) {
            continue;
        } else if (c.isLetter()) {
            word += QStringView(text).mid(c.pos, c.len);
        } else if (c.is(u'(')) {
            open.append({Characters::upper(word), 0});
            word.clear();
        } else if (c.is(u')')) {
            // A closing bracket too many is ignored.
            if (!open.isEmpty())
                open.removeLast();
            word.clear();
        } else if (c.is(u',')) {
            if (!open.isEmpty())
                ++open.last().commas;
            word.clear();
        } else {
            word.clear();
        }
    }
    // The innermost named bracket decides; outer ones are not tried.
    for (auto it = open.crbegin(); it != open.crend(); ++it) {
        // A bracket used only for grouping is passed over, along with its commas: "=SUM((1,2" is
        // still in argument 0 of SUM. An unknown name ends the search instead, so "=SUM(FOO(1"
        // gives nothing.
        if (it->name.isEmpty())
            continue;
        // The comma count is not limited to the parameters listed: "=SUM(1,2,3,4" gives argument
        // 3, though SUM lists two. Check it before using it as an index into params.
        if (const SheetFunction* f = find(it->name))
            return Position{f, it->commas};
        return std::nullopt;
    }
    return std::nullopt;
}
