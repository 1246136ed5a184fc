#pragma once

#include "canvas/CanvasDoc.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CanvasViewModel;

// What the element bar offers for the selected item, without widgets: the
// inspector's controls for the item's kind (each with its label, symbol, on
// state and what it does) and the five actions every item has. The bar draws
// them; tests run them on a view model and read the file.
namespace CanvasInspector {

// One entry of a control's menu; choosing it runs `choose`.
struct MenuEntry {
    QString name;
    bool checked = false;
};

struct Control {
    enum class Type {
        colour, // a colour chip that opens a picker
        menu, // a drop-down of entries
        button, // a ToolButton (a toggle or a command)
    };
    Type type = Type::button;
    QString label; // the help text and accessibility label
    QString symbol;
    QString faceText; // "Aa" for the font menu
    bool on = false;
    bool enabled = true;
    std::optional<qint64> chip; // colour buttons: the palette index shown, none for "None"
    QList<MenuEntry> entries;
    // Buttons and colour buttons: the click. Menus: the entry chosen.
    std::function<void(CanvasViewModel&, int entry)> run;

    // Everything shown (not the action): the bar is rebuilt only when this changes.
    bool looksLike(const Control& other) const;
};

// The controls for `item`, in order from the leading edge; none for a kind
// without an inspector. `editingText` and `pickingStickerChange` give the
// on states of "Edit text" and "Change sticker".
QList<Control> controls(const CanvasItem& item, bool editingText, bool pickingStickerChange);

// Duplicate, Rotate 90°, Bring forward, Send backward, Delete.
QList<Control> actions(const std::optional<CanvasItem>& selected);

// "Rotate 90°, now 45°": the rotation without its fraction. A rotation too
// large for a whole number is read modulo 360, and one that is not a number as 0.
QString rotateLabel(const std::optional<CanvasItem>& selected);

// The name of a palette index, clamped ("Black" for −3, "Navy" for 25).
QString colourName(qint64 index);

// "left" → "center" → "right" → absent (reads as "left").
std::optional<QString> nextAlignment(const QString& key);

} // namespace CanvasInspector
