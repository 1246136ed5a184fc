/*
 * Drives a CanvasTextBuffer with short scripts of editing steps, which run() turns into calls on
 * the buffer. The table-driven test loads a row's text, plays its script and compares the final
 * text, caret and anchor, so a row checks the end state and not the states between. The long-text
 * test keeps one buffer through a chain of edits, each resting on the state left by the one
 * before, and takes the buffer's count of examined text after every script to hold it under a
 * fixed limit.
 */
#include "canvas/CanvasTextBuffer.h"
#include "support/LongTexts.h"

#include <QTest>

namespace {

// Runs steps written as words: "@4" puts the caret at 4, ">" and "<" move
// one character, "w>" and "w<" one word, "home" and "end"; an "s" before a
// move selects ("s>", "sw<", "send"); "all" selects everything; "t:ab"
// types and "p:ab" pastes (an underscore for a space); "bs", "del", "wbs",
// "wdel", "undo", "redo".
void run(CanvasTextBuffer& b, const QString& steps)
{
    // Steps are split at spaces, which is why typed text has to write a space as an underscore and
    // cannot contain a literal one. An unknown word fails the test but returns only from this
    // function, so the caller still goes on to its own checks.
    for (QString step : steps.split(u' ', Qt::SkipEmptyParts)) {
        // No plain step begins with "s", so stripping the letter is unambiguous: "send" becomes
        // "end" with select set. A new step whose name starts with "s" would lose its first letter
        // here.
        const bool select = step.size() > 1 && step.startsWith(u's') && step != QLatin1String("s");
        if (select)
            step.remove(0, 1);
        if (step.startsWith(u'@'))
            b.setCaret(step.mid(1).toLongLong());
        else if (step == QLatin1String(">") || step == QLatin1String("<"))
            b.moveChar(step == QLatin1String(">"), select);
        else if (step == QLatin1String("w>") || step == QLatin1String("w<"))
            b.moveWord(step == QLatin1String("w>"), select);
        else if (step == QLatin1String("home") || step == QLatin1String("end"))
            b.moveToEnd(step == QLatin1String("end"), select);
        else if (step == QLatin1String("all"))
            b.selectAll();
        else if (step.startsWith(QLatin1String("t:")))
            b.type(step.mid(2).replace(u'_', u' '));
        else if (step.startsWith(QLatin1String("p:")))
            b.insert(step.mid(2).replace(u'_', u' '));
        else if (step == QLatin1String("bs"))
            b.removeBack();
        else if (step == QLatin1String("del"))
            b.removeForward();
        else if (step == QLatin1String("wbs"))
            b.removeWordBack();
        else if (step == QLatin1String("wdel"))
            b.removeWordForward();
        else if (step == QLatin1String("undo"))
            b.undo();
        else if (step == QLatin1String("redo"))
            b.redo();
        else
            QFAIL(qPrintable("unknown step " + step));
    }
}

} // namespace

// The text, caret, selection and undo history of the in-place text editor:
// its steps behave as a line edit's, and in a long text each reads only
// around the caret.
class TestCanvasTextBuffer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a test with its rows by name: the _data slot must keep the test's name plus
    // that suffix.
    void stepsBehaveAsALineEdit_data();
    void stepsBehaveAsALineEdit();
    void stepsInALongTextReadOnlyAroundTheCaret_data();
    void stepsInALongTextReadOnlyAroundTheCaret();
};

void TestCanvasTextBuffer::stepsBehaveAsALineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("result");
    // Caret and anchor are QString indexes, so they count UTF-16 units and not visible characters.
    // They are equal when nothing is selected.
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("anchor");
    const QString words = QStringLiteral("one two.three  four");
    // The stops are 4, 7 (the full stop), 8 and 15, past both spaces.
    QTest::newRow("words forward stop after spaces and at punctuation")
        << words << "@0 w> w> w> w>" << words << 15 << 15;
    // Without an "@" step the caret starts where setText leaves it, at the end: 19, then 15, 8 and
    // 7.
    QTest::newRow("words backward") << words << "w< w< w<" << words << 7 << 7;
    QTest::newRow("a word selected backwards") << words << "sw<" << words << 15 << 19;
    QTest::newRow("an emoji of two code points is one character")
        << QStringLiteral("a\U0001F389b") << "@1 >" << QStringLiteral("a\U0001F389b") << 3 << 3;
    // Each of the two code points takes two units, so one move goes from 0 to 4.
    QTest::newRow("a skin tone joins its emoji")
        << QStringLiteral("\U0001F44D\U0001F3FDx") << "@0 >" << QStringLiteral("\U0001F44D\U0001F3FDx") << 4 << 4;
    // The family takes 2 + 1 + 2 units and the "!" one more: the caret goes from 6 to 5, then
    // straight to 0.
    QTest::newRow("a joined family is one character")
        << QStringLiteral("\U0001F469\u200D\U0001F467!") << "end < <"
        << QStringLiteral("\U0001F469\u200D\U0001F467!") << 0 << 0;
    QTest::newRow("flags pair from the start of their run")
        << QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") << "end <"
        << QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") << 4 << 4;
    QTest::newRow("Backspace takes the accent alone") << QStringLiteral("e\u0301x") << "@2 bs" << "ex" << 1 << 1;
    QTest::newRow("Delete takes the letter with its accent") << QStringLiteral("e\u0301x") << "@0 del" << "x" << 0 << 0;
    QTest::newRow("Backspace takes a surrogate pair whole")
        << QStringLiteral("a\U0001F389") << "bs" << "a" << 1 << 1;
    // The selection runs from 1 to 3; a plain move only drops it, so the caret stays at 3 and does
    // not go on to 4.
    QTest::newRow("a selection collapses to its edge") << "abcdef" << "@1 s> s> >" << "abcdef" << 3 << 3;
    QTest::newRow("typing replaces the selection") << "abcdef" << "@1 s> s> t:XY" << "aXYdef" << 3 << 3;
    // X replaces "bc" and Y joins the same run, so a single undo restores the letters along with
    // caret 3 and anchor 1.
    QTest::newRow("undo brings the selection back") << "abcdef" << "@1 s> s> t:X t:Y undo" << "abcdef" << 3 << 1;
    QTest::newRow("a run of typing is undone at once") << "" << "t:Hello t:_world undo" << "" << 0 << 0;
    QTest::newRow("a caret move ends the run") << "abc" << "t:d @1 t:e undo" << "abcd" << 1 << 1;
    QTest::newRow("deleting after typing is a step of its own") << "abcdef" << "bs t:X undo" << "abcde" << 5 << 5;
    QTest::newRow("a run of Backspace is undone at once") << "abcdef" << "bs bs bs undo" << "abcdef" << 6 << 6;
    QTest::newRow("a run of Delete is undone at once") << "abcdef" << "@1 del del undo" << "abcdef" << 1 << 1;
    QTest::newRow("redo types again") << "ab" << "t:cd undo redo" << "abcd" << 4 << 4;
    // The final redo finds nothing to bring back, so the "c" stays gone.
    QTest::newRow("a change after undo forgets redo") << "ab" << "t:c undo t:d redo" << "abd" << 3 << 3;
    QTest::newRow("a paste is a step of its own") << "ab" << "t:c p:XY undo" << "abc" << 3 << 3;
    // The first delete takes "four" and leaves the two spaces before it; the second takes "one"
    // together with its space.
    QTest::newRow("word deletes") << words << "wbs @0 wdel" << "two.three  " << 0 << 0;
    QTest::newRow("select all and type") << words << "all t:Z" << "Z" << 1 << 1;
    QTest::newRow("Shift+End from the start") << "abc" << "home send" << "abc" << 3 << 0;
}

void TestCanvasTextBuffer::stepsBehaveAsALineEdit()
{
    QFETCH(QString, text);
    QFETCH(QString, steps);
    QFETCH(QString, result);
    QFETCH(int, caret);
    QFETCH(int, anchor);
    CanvasTextBuffer b;
    b.setText(text);
    run(b, steps);
    QCOMPARE(b.text(), result);
    QCOMPARE(b.caret(), caret);
    QCOMPARE(b.anchor(), anchor);
}

void TestCanvasTextBuffer::stepsInALongTextReadOnlyAroundTheCaret_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : longEditedTexts())
        QTest::newRow(name) << text;
}

void TestCanvasTextBuffer::stepsInALongTextReadOnlyAroundTheCaret()
{
    QFETCH(QString, text);
    CanvasTextBuffer b;
    b.setText(text);
    // A caret step reads one window, or a few inside a character longer than it.
    const qsizetype most = 4 * CanvasTextBuffer::kWindow;
    // All the words of one call share a single limit, since the count is taken only after the
    // whole script has run.
    const auto step = [&](const QString& steps) {
        run(b, steps);
        const qsizetype examined = b.takeExamined();
        QVERIFY2(examined <= most, qPrintable(QStringLiteral("%1 read %2").arg(steps).arg(examined)));
    };
    // Half the length may fall inside a character, so the start is moved on to a character
    // boundary.
    const qsizetype middle = b.nextChar(text.size() / 2);
    // Drops what loading and the search above have counted, so that the first step answers only
    // for itself.
    b.takeExamined();
    step(QStringLiteral("@%1").arg(middle));
    step(QStringLiteral("> > <"));
    const qsizetype at = b.caret();
    QVERIFY(at > middle);
    step(QStringLiteral("t:Z"));
    QCOMPARE(b.text().size(), text.size() + 1);
    // Four units on either side of the Z show that it went in at the caret and disturbed nothing
    // next to it.
    QCOMPARE(b.text().mid(at - 4, 9), text.mid(at - 4, 4) + u'Z' + text.mid(at, 4));
    step(QStringLiteral("s> s>"));
    const QString selected = b.selectedText();
    // The Z shifted the rest by one, so the text after the caret is found at the old index in the
    // original.
    QCOMPARE(selected, text.mid(at, selected.size()));
    // Delete removes the selection, then Backspace removes the Z before it, leaving the original
    // less the selected part.
    step(QStringLiteral("del bs"));
    QCOMPARE(b.text().size(), text.size() - selected.size());
    // Typing, Delete and Backspace are three separate steps, so three undos reach the original and
    // the redo below brings back only the Z.
    step(QStringLiteral("undo undo undo"));
    QCOMPARE(b.text(), text);
    step(QStringLiteral("redo"));
    QCOMPARE(b.text().size(), text.size() + 1);
    // Jumps to both ends must keep to the same limit. The Z and the two marks make up the three
    // added units.
    step(QStringLiteral("end t:! home t:!"));
    QCOMPARE(b.text().size(), text.size() + 3);
    QVERIFY(b.text().startsWith(u'!'));
    QVERIFY(b.text().endsWith(u'!'));
}

QTEST_GUILESS_MAIN(TestCanvasTextBuffer)
#include "tst_canvastextbuffer.moc"
