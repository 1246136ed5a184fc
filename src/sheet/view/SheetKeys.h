#pragma once

#include <QString>
#include <Qt>

// What the grid does with one key press while it holds the keyboard. Pure, so
// the rules can be checked without a widget.
//
// Modifier names follow the desktop: "command" is Control (Qt reports the
// Command key of a Mac keyboard the same way) and "control" is Meta.
// Control-Tab is not the grid's: it takes the keyboard out of the grid. Alt
// never types (AltGr, the group switch, does).
struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat = false;
};

struct KeyDecision {
    enum Action {
        ignore,        // not the grid's: let it go on
        move,          // SheetView.move by (dc, dr), extending or not
        beginEditing,  // open the in-cell editor with the stored text
        clear,         // clear the selected cells' texts
        type,          // open the in-cell editor with `text` replacing the cell's text
    };
    Action action = ignore;
    int dc = 0;
    int dr = 0;
    bool extend = false;
    QString text;
    bool operator==(const KeyDecision&) const = default;
    bool handled() const { return action != ignore; }
};

KeyDecision decideKey(const KeyPress& press);
