#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QMenu;
class QWidget;

// Small pieces every component of the kit shares.
namespace Kit {

// User text on a button or menu action: '&' would otherwise start a
// keyboard mnemonic, so it is doubled and shows as itself.
QString escapeMnemonic(const QString& text);

// A control's label: its tooltip and, the same text, the name assistive
// technology reads out.
void setLabel(QWidget* widget, const QString& label);

// A drop-down menu that takes its palette and font from `parent`, so it shows
// the panel's accent and typeface like the view it belongs to.
QMenu* menu(QWidget* parent);

// How a kit widget presents itself to assistive technology.
struct AccessibleTraits {
    // Report the button's checked state also as "selected" (current tool, active toggle).
    bool selectable = false;
    // Present but hidden from assistive technology (decorations, invisible controls).
    bool hidden = false;
    // The role; Button by default for buttons, Client otherwise.
    QAccessible::Role role = QAccessible::NoRole;
    // Named actions; each runs the widget's slot `accessibleAction(QString)`.
    QStringList actions;
};
// Call before the widget's accessible name or tooltip is set: assistive
// technology may look at the widget from then on.
void setAccessibleTraits(QWidget* widget, const AccessibleTraits& traits);
void setAccessibleHidden(QWidget* widget, bool hidden);

} // namespace Kit
