#pragma once

#include <QEvent>

class QWidget;

// What is typed but not yet entered (a cell's draft, a name being typed, a
// to-do row being edited, the add field) is the user's as much as what was
// entered. Whenever its place is left (another tool, the panel closing,
// another sheet, the end of the run) each field that holds such text is asked
// to hand it on as Return would. Focus can't be relied on for that: with the
// panel not the active window no widget has it, and a hidden view loses it.
//
// A widget that holds typed text takes the event below in event() and
// settles its text there; it must not take the focus or open anything.
namespace TypedText {

QEvent::Type settleEvent();

// Sends the event to `root` and every widget under it, the deepest first, so
// a field settles before the view that holds it.
void settle(QWidget* root);
// The same for every widget of the application, each window's included.
void settleEverywhere();

} // namespace TypedText
