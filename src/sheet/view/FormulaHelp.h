#pragma once

#include "sheet/engine/SheetFunction.h"

#include <QList>
#include <QString>

#include <optional>

// What the formula bar's help shows for the draft being typed: the list of
// functions whose names match the letters just typed, or, once a function's
// brackets are open, its signature with the argument being typed picked out
// and a line about that argument. Pure text rules; the widgets draw them.
namespace FormulaHelp {

// The help follows the draft only while it is being typed: in the formula
// bar or in the cell.
bool shows(bool barHasKeyboard, bool inCell);

// One stretch of the signature line and how it is drawn.
struct Piece {
    enum Role { normal, other, current }; // current: accent, underlined; other: secondary
    QString text;
    Role role = normal;
    bool operator==(const Piece&) const = default;
};

struct ArgumentHelp {
    const SheetFunction* function = nullptr;
    // More values than the function takes (or any value for one that takes none).
    bool over = false;
    // The parameter described; meaningless while over.
    int parameter = 0;
    QList<Piece> signature;
    QString hint;
    // The hint is a warning (red): too many values for a function that takes some.
    bool warning = false;

    QString signatureText() const;
};

// The help card for a function F typed up to its argument `argument`.
ArgumentHelp argumentHelp(const SheetFunction& function, int argument);
// The card for the draft, when it ends inside a known function's brackets.
std::optional<ArgumentHelp> argumentHelp(const QString& draft);

// A suggestion row's second line: "Rounds to that many decimals, 1 to 2 values."
QString suggestionDetail(const SheetFunction& function);
// A suggestion row's accessible label: the signature, then the second line.
QString suggestionLabel(const SheetFunction& function);

// The draft after choosing a function: the letters typed at its end give way
// to the name and an opening bracket ("=A1+su" becomes "=A1+SUM(").
QString withFunction(const QString& draft, const QString& name);

} // namespace FormulaHelp
