/*
 * Table-driven check of decideKey, which turns one key press into a decision to move, begin
 * editing, clear, type or ignore. Each row of decide_data pairs a press with the decision it must
 * give, and Qt Test runs decide once per row. The helpers fill in what a row leaves out, so a row
 * shows just the key, text, modifiers or repeat flag that matters to it.
 */
#include "sheet/view/SheetKeys.h"

#include <QTest>

// The data table stores these types through Qt's meta-type system. The macro must stand at global
// scope, outside the unnamed namespace, and before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(KeyPress)
Q_DECLARE_METATYPE(KeyDecision)

namespace {

// Takes text before modifiers, while KeyPress is filled with modifiers before text; keep the two
// orders apart when adding a field.
KeyPress press(int key, QString text = {}, Qt::KeyboardModifiers mods = {}, bool repeat = false)
{
    return {key, mods, text, repeat};
}

// Positive dc goes right and positive dr goes down, so the up arrow is (0, -1).
KeyDecision moveBy(int dc, int dr, bool extend = false)
{
    return {KeyDecision::move, dc, dr, extend, {}};
}

KeyDecision act(KeyDecision::Action a, QString text = {})
{
    return {a, 0, 0, false, text};
}

} // namespace

class TestSheetKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decide_data()
    {
        QTest::addColumn<KeyPress>("key");
        QTest::addColumn<KeyDecision>("decision");
        QTest::newRow("up arrow") << press(Qt::Key_Up) << moveBy(0, -1);
        QTest::newRow("down arrow") << press(Qt::Key_Down) << moveBy(0, 1);
        QTest::newRow("left arrow") << press(Qt::Key_Left) << moveBy(-1, 0);
        QTest::newRow("shift+right extends") << press(Qt::Key_Right, {}, Qt::ShiftModifier) << moveBy(1, 0, true);
        QTest::newRow("control+arrow still moves") << press(Qt::Key_Down, {}, Qt::ControlModifier) << moveBy(0, 1);
        QTest::newRow("held arrow repeats are ignored") << press(Qt::Key_Down, {}, {}, true) << act(KeyDecision::ignore);
        QTest::newRow("tab moves right") << press(Qt::Key_Tab, "\t") << moveBy(1, 0);
        // Qt reports Shift+Tab as Key_Backtab with Shift still set, so here Shift must not turn
        // into extend as it does for arrows.
        QTest::newRow("shift+tab moves left without extending")
            << press(Qt::Key_Backtab, "\t", Qt::ShiftModifier) << moveBy(-1, 0);
        QTest::newRow("control+tab leaves the grid") << press(Qt::Key_Tab, "\t", Qt::ControlModifier)
                                                     << act(KeyDecision::ignore);
        QTest::newRow("control+shift+tab leaves the grid")
            << press(Qt::Key_Backtab, "\t", Qt::ControlModifier | Qt::ShiftModifier) << act(KeyDecision::ignore);
        QTest::newRow("return starts editing") << press(Qt::Key_Return, "\r") << act(KeyDecision::beginEditing);
        QTest::newRow("keypad enter starts editing") << press(Qt::Key_Enter, "\r") << act(KeyDecision::beginEditing);
        QTest::newRow("backspace clears") << press(Qt::Key_Backspace, "\b") << act(KeyDecision::clear);
        QTest::newRow("forward delete clears") << press(Qt::Key_Delete, "\x7f") << act(KeyDecision::clear);
        // The key code says nothing here, so the decision has to come from the character.
        QTest::newRow("a delete character clears") << press(Qt::Key_unknown, "\x7f") << act(KeyDecision::clear);
        QTest::newRow("equals sign types") << press(Qt::Key_Equal, "=") << act(KeyDecision::type, "=");
        QTest::newRow("shifted letter types") << press(Qt::Key_A, "A", Qt::ShiftModifier)
                                              << act(KeyDecision::type, "A");
        // Two code points and four UTF-16 units, yet one visible character: a test on QString
        // length would wrongly reject it, while "ab" below must be refused.
        QTest::newRow("an emoji is one character") << press(Qt::Key_unknown, "\U0001F44D\U0001F3FD")
                                                   << act(KeyDecision::type, "\U0001F44D\U0001F3FD");
        // On macOS Qt reports Command as ControlModifier and Control as MetaModifier, which is why
        // the row names and flags differ.
        QTest::newRow("command+C is a shortcut") << press(Qt::Key_C, "c", Qt::ControlModifier)
                                                 << act(KeyDecision::ignore);
        QTest::newRow("control+A is a shortcut") << press(Qt::Key_A, "a", Qt::MetaModifier)
                                                 << act(KeyDecision::ignore);
        QTest::newRow("alt+digit is not typing") << press(Qt::Key_2, "2", Qt::AltModifier) << act(KeyDecision::ignore);
        QTest::newRow("alt+shift+letter is not typing") << press(Qt::Key_A, "A", Qt::AltModifier | Qt::ShiftModifier)
                                                        << act(KeyDecision::ignore);
        QTest::newRow("altgr types its character") << press(Qt::Key_E, "\u20ac", Qt::GroupSwitchModifier)
                                                   << act(KeyDecision::type, "\u20ac");
        // GroupSwitchModifier outranks Alt: the same press with Alt alone would be ignored, like
        // alt+digit above.
        QTest::newRow("altgr reported with alt still types") << press(Qt::Key_At, "@", Qt::AltModifier | Qt::GroupSwitchModifier)
                                                             << act(KeyDecision::type, "@");
        QTest::newRow("alt+arrow still moves") << press(Qt::Key_Up, {}, Qt::AltModifier) << moveBy(0, -1);
        QTest::newRow("an F-key carries no text") << press(Qt::Key_F5) << act(KeyDecision::ignore);
        // A single private-use code unit passes any one-character test, so it has to be excluded
        // by its range.
        QTest::newRow("function-key private range") << press(Qt::Key_unknown, QString(QChar(0xF704)))
                                                    << act(KeyDecision::ignore);
        QTest::newRow("escape is a control character") << press(Qt::Key_Escape, "\x1b") << act(KeyDecision::ignore);
        QTest::newRow("two characters at once are not typing") << press(Qt::Key_unknown, "ab")
                                                               << act(KeyDecision::ignore);
        QTest::newRow("typing repeats are ignored") << press(Qt::Key_A, "a", {}, true) << act(KeyDecision::ignore);
    }
    void decide()
    {
        QFETCH(KeyPress, key);
        QFETCH(KeyDecision, decision);
        QCOMPARE(decideKey(key), decision);
    }
};

QTEST_GUILESS_MAIN(TestSheetKeys)
#include "tst_sheetkeys.moc"
