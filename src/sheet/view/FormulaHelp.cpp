/*
 * Works out the help for a half-typed formula as plain data. SheetFunction::current finds the
 * function and the argument at the draft's end; argumentHelp then picks the parameter to stress,
 * builds the signature in pieces and words the hint. Once a function is chosen, withFunction
 * rewrites the end of the draft.
 */
#include "sheet/view/FormulaHelp.h"

#include "sheet/engine/Characters.h"

namespace FormulaHelp {

bool shows(bool barHasKeyboard, bool inCell)
{
    return barHasKeyboard || inCell;
}

QString ArgumentHelp::signatureText() const
{
    QString text;
    for (const Piece& piece : signature)
        text += piece.text;
    return text;
}

ArgumentHelp argumentHelp(const SheetFunction& function, int argument)
{
    ArgumentHelp help;
    // Kept as a pointer, so the function must outlive the help returned.
    help.function = &function;
    const int n = int(function.params.size());
    // Tested first: with no parameters, n - 1 in the repeating case would give -1 as an index.
    // `argument` counts from 0, so with two parameters 1 is the last, and 3 maps back to 1 if the
    // function repeats and is over if not.
    if (n == 0) {
        help.over = true;
    } else if (argument < n) {
        help.parameter = argument;
    } else if (function.repeats) {
        // Every value past the last parameter is another one of its kind.
        help.parameter = n - 1;
    } else {
        help.over = true;
    }

    help.signature << Piece {function.name + QLatin1Char('('), Piece::normal};
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            help.signature << Piece {QStringLiteral(", "), Piece::normal};
        const SheetFunction::Param& param = function.params.at(i);
        const QString name = param.optional ? QLatin1Char('[') + param.name + QLatin1Char(']') : param.name;
        // While over, no piece is current, whatever `parameter` holds.
        help.signature << Piece {name, !help.over && i == help.parameter ? Piece::current : Piece::other};
    }
    help.signature << Piece {function.repeats ? QStringLiteral(", \u2026)") : QStringLiteral(")"), Piece::normal};

    if (help.over && n > 0) {
        help.hint = QStringLiteral("Too many values: ") + function.name + QStringLiteral(" takes ")
            + function.countHint().toLower();
        help.warning = true;
    } else if (help.over) {
        help.hint = QStringLiteral("Nothing goes in the brackets: ") + function.name + QStringLiteral("()");
    } else {
        const SheetFunction::Param& param = function.params.at(help.parameter);
        help.hint = param.name + QStringLiteral(": ") + param.kind;
        if (param.optional)
            help.hint += QStringLiteral(". Can be left out");
    }
    return help;
}

std::optional<ArgumentHelp> argumentHelp(const QString& draft)
{
    const std::optional<SheetFunction::Position> at = SheetFunction::current(draft);
    // Two cases give no card: no position found in the draft, or a position without a function.
    if (!at || !at->function)
        return std::nullopt;
    return argumentHelp(*at->function, at->argument);
}

QString suggestionDetail(const SheetFunction& function)
{
    return function.about + QStringLiteral(", ") + function.countHint() + QLatin1Char('.');
}

QString suggestionLabel(const SheetFunction& function)
{
    return function.signature() + QStringLiteral(", ") + suggestionDetail(function);
}

QString withFunction(const QString& draft, const QString& name)
{
    const Characters::CharacterList chars = Characters::split(draft);
    // Walks back over the trailing letters. In "=A1+su" it passes u at 5 and s at 4 and stops at
    // "+", so the first four units are kept. Without trailing letters `end` stays at the size and
    // the name is simply appended.
    qsizetype end = draft.size();
    for (auto it = chars.rbegin(); it != chars.rend() && it->isLetter(); ++it)
        end = it->pos;
    return draft.left(end) + name + QLatin1Char('(');
}

} // namespace FormulaHelp
