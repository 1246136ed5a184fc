#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QMenu;
class QPainter;
class QPalette;
class QRectF;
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

// Keyboard access for the kit's small controls. They are reached with Tab
// (and Shift+Tab) but never take the keyboard on a click, so pressing one
// leaves a field its focus. Space and Return press a button; Return opens a
// menu button's menu.
void takeTabFocus(QWidget* widget);
// The same without changing the focus policy, for controls that manage it
// themselves (the dock moves its one Tab stop along its items).
void trackKeyboardFocus(QWidget* widget);
// Sets the Tab order through `parts` in turn, each a control or a container
// of controls (taken in the order they were made), so Tab follows the view
// from top to bottom however late each part was built.
void chainTabOrder(const QList<QWidget*>& parts);
// Whether the control shows its focus mark now: it has the keyboard, and the
// keyboard brought it there (Tab, an arrow key, a shortcut), not a click or
// the window's activation, which quietly focuses its first control.
bool showsFocusMark(const QWidget* widget);
// The focus mark every control of the panel draws: a ring in the accent,
// 1.5 points wide, just inside `rect`, with corners rounded `radius`.
void paintFocusMark(QPainter& painter, const QRectF& rect, double radius, const QPalette& palette);

} // namespace Kit
