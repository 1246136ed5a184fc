#include "sheet/view/SheetKeys.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace {

bool isOneCharacter(const QString& text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    return finder.toNextBoundary() == text.size();
}

// Control characters, Delete, and the private-use range where key events carry
// function keys, arrows, Home, End and the page keys.
bool isPrintable(const QString& text)
{
    const char32_t first = text.toUcs4().value(0);
    if (first <= 0x1F || first == 0x7F)
        return false;
    return !(first >= 0xF700 && first <= 0xF8FF);
}

} // namespace

KeyDecision decideKey(const KeyPress& press)
{
    // Holding a key moves or types once: repeats are not the grid's.
    if (press.autoRepeat)
        return {};
    const bool extend = press.modifiers.testFlag(Qt::ShiftModifier);
    switch (press.key) {
    case Qt::Key_Up:
        return {KeyDecision::move, 0, -1, extend, {}};
    case Qt::Key_Down:
        return {KeyDecision::move, 0, 1, extend, {}};
    case Qt::Key_Left:
        return {KeyDecision::move, -1, 0, extend, {}};
    case Qt::Key_Right:
        return {KeyDecision::move, 1, 0, extend, {}};
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Control-Tab is how the keyboard leaves a widget that keeps Tab for
        // itself: the focus moves on instead.
        if (press.modifiers.testFlag(Qt::ControlModifier))
            return {};
        return {KeyDecision::move, extend || press.key == Qt::Key_Backtab ? -1 : 1, 0, false, {}};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {KeyDecision::beginEditing, 0, 0, false, {}};
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return {KeyDecision::clear, 0, 0, false, {}};
    default:
        break;
    }
    if (press.text == QStringLiteral("\x7f"))
        return {KeyDecision::clear, 0, 0, false, {}};
    if (press.modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return {};
    // Alt combinations are the desktop's and the menus' (Alt+2 would type
    // "2"); AltGr, which reaches us as the group switch, types characters.
    if (press.modifiers.testFlag(Qt::AltModifier) && !press.modifiers.testFlag(Qt::GroupSwitchModifier))
        return {};
    if (!isOneCharacter(press.text) || !isPrintable(press.text))
        return {};
    return {KeyDecision::type, 0, 0, false, press.text};
}
