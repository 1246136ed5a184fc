/*
 * Builds small edit functions from toolbar commands and runs them over a map of cell formats.
 * formatEdit() reads the reference format once and stores the outcome in the returned function, so
 * the reference may change or vanish before the edit is used. applyFormatEdit() then runs that
 * function on each key and hands back the changed map.
 */
#include "sheet/engine/CellFormatCommands.h"

namespace {

constexpr int kMaxDecimals = 8;

// Toggles an optional text: off when the reference already has it, else on.
std::optional<QString> toggled(const std::optional<QString>& reference, const QString& value)
{
    // An unset reference never equals a value, so it switches on: unset gives "l", "l" gives
    // unset, and "r" gives "l".
    if (reference == value)
        return std::nullopt;
    return value;
}

// The decimals a reference shows when it sets none: a percent shows whole
// numbers, everything else two places.
int shownDecimals(const CellFormat& r)
{
    // A stored 0 counts as set, since the test asks whether there is a value and not what it is.
    if (r.decimals)
        return *r.decimals;
    return r.number == QStringLiteral("percent") ? 0 : 2;
}

} // namespace

FormatEdit formatEdit(FormatCommand command, const CellFormat& r, int paletteIndex)
{
    switch (command) {
    case FormatCommand::bold: return [v = !r.bold](CellFormat& f) { f.bold = v; };
    case FormatCommand::italic: return [v = !r.italic](CellFormat& f) { f.italic = v; };
    case FormatCommand::underline: return [v = !r.underline](CellFormat& f) { f.underline = v; };
    case FormatCommand::strikethrough: return [v = !r.strike](CellFormat& f) { f.strike = v; };
    case FormatCommand::border: return [v = !r.border](CellFormat& f) { f.border = v; };
    case FormatCommand::alignLeft:
        return [v = toggled(r.align, QStringLiteral("l"))](CellFormat& f) { f.align = v; };
    case FormatCommand::alignCentre:
        return [v = toggled(r.align, QStringLiteral("c"))](CellFormat& f) { f.align = v; };
    case FormatCommand::alignRight:
        return [v = toggled(r.align, QStringLiteral("r"))](CellFormat& f) { f.align = v; };
    case FormatCommand::currency:
        return [v = toggled(r.number, QStringLiteral("currency"))](CellFormat& f) { f.number = v; };
    case FormatCommand::percent:
        return [v = toggled(r.number, QStringLiteral("percent"))](CellFormat& f) { f.number = v; };
    case FormatCommand::fewerDecimals: {
        // Compared before adding, so a hand-edited extreme value can't overflow.
        const int b = shownDecimals(r);
        // An unset plain number shows 2 and goes to 1, while a stored -5 goes to 0.
        const int v = b <= 0 ? 0 : b - 1;
        return [v](CellFormat& f) { f.decimals = v; };
    }
    case FormatCommand::moreDecimals: {
        const int b = shownDecimals(r);
        // An unset percent goes from 0 to 1, and a stored 20 comes back to 8.
        const int v = b >= kMaxDecimals ? kMaxDecimals : b + 1;
        return [v](CellFormat& f) { f.decimals = v; };
    }
    case FormatCommand::fillColour: return [paletteIndex](CellFormat& f) { f.fill = paletteIndex; };
    case FormatCommand::noFill: return [](CellFormat& f) { f.fill.reset(); };
    case FormatCommand::textColour: return [paletteIndex](CellFormat& f) { f.color = paletteIndex; };
    case FormatCommand::automaticTextColour: return [](CellFormat& f) { f.color.reset(); };
    }
    // Reached only by a value outside the enumerators. The edit does nothing but can still be
    // called, whereas an empty std::function would throw.
    return [](CellFormat&) {};
}

FormatEdit clearFormatEdit()
{
    return [](CellFormat& f) { f = CellFormat(); };
}

QMap<QString, CellFormat> applyFormatEdit(QMap<QString, CellFormat> formats, const QStringList& keys,
                                          const FormatEdit& edit)
{
    for (const QString& key : keys) {
        // A key without an entry yields a default format, so cells never formatted before are
        // edited like the others.
        CellFormat f = formats.value(key);
        edit(f);
        if (f.isDefault())
            formats.remove(key);
        else
            formats.insert(key, f);
    }
    return formats;
}
