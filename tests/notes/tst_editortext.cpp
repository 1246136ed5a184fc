/*
 * Checks that a note's stored text, with its mix of CR LF pairs and lone breaks, survives editing
 * in a QTextDocument that shows a CR LF pair as one character. Edits made through a cursor reach
 * the EditorText by the document's change signal, and the tests then compare the stored text with
 * a plain string edited by hand and the display text with the document. Two kinds of position run
 * through it, display and stored, and they drift apart by one at each CR LF. The last tests drive
 * EditHistory alone: it hands back steps, and the caller applies them to its own text before
 * asking for the next.
 */
#include "notes/EditHistory.h"
#include "notes/EditorText.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// What the editor's document holds, with line feeds for its block breaks.
QString documentText(const QTextDocument& document)
{
    // toPlainText() would turn no-break spaces into ordinary ones and so hide a lost character;
    // the raw text keeps them and marks block breaks with U+2029.
    QString raw = document.toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

// A document fed from an EditorText, reporting each change back the way the
// note editor does.
struct Bridge {
    explicit Bridge(const QString& stored)
        : text(stored)
    {
        // The document reports changes only once it has a layout, as an editor's does.
        document.documentLayout();
        // Filled before the signal is connected, so loading the note is not reported back as an
        // edit of it.
        document.setPlainText(text.display());
        // The signal gives only counts, so the new characters are read back through a selection,
        // where block breaks come as U+2029. The count can take in the document's closing block
        // mark, which no cursor can stand behind; without the limit setPosition() would refuse the
        // move and the selection would stay empty.
        QObject::connect(&document, &QTextDocument::contentsChange, [this](int position, int removed, int added) {
            QTextCursor cursor(&document);
            cursor.setPosition(position);
            cursor.setPosition(std::min(position + added, document.characterCount() - 1), QTextCursor::KeepAnchor);
            text.documentChanged(position, removed, cursor.selectedText());
        });
    }

    void type(qsizetype position, const QString& s)
    {
        QTextCursor cursor(&document);
        cursor.setPosition(int(position));
        cursor.insertText(s);
    }

    EditorText text;
    QTextDocument document;
};

// Holds CR LF pairs, a lone CR, both Unicode separators, a surrogate pair, a null and U+FFFC,
// along with U+FDD0 and U+FDD1, which QTextDocument uses itself as frame marks. QStringLiteral
// takes its length from the literal, so the null does not cut it short.
const QString kAwkward = QStringLiteral("a\r\nb\u00A0c\u2028d\u2029e\uFDD0f\uFDD1g\rh\U0001F600i\r\n\r\nj\u0000k\uFFFCl\r\n");

// One change to record: [at, at + removed) of the text becomes `inserted`.
struct Change {
    qsizetype at = 0;
    qsizetype removed = 0;
    QString inserted;
    // Rows that leave the kind out record typing, the kind whose neighbouring changes may join.
    EditHistory::Kind kind = EditHistory::Kind::typing;
};

} // namespace

// Lets a test data column hold the list. The macro specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Change>)

class TestEditorText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documentHoldsTheDisplayText();
    void positionsMapBothWays();
    void typingChangesOneLetter();
    void overReportedChangeKeepsUntouchedText();
    void returnAndShiftReturnBecomeLineFeeds();
    void deletingABreakRemovesBothUnits();
    void loneCarriageReturnNextToALineFeedStaysTwoBreaks();
    // Qt Test calls a slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void newStoredTextIsAMinimalEdit_data();
    void newStoredTextIsAMinimalEdit();
    void randomEditsFollowTheDocument();
    void historyJoinsRunsOfKeys_data();
    void historyJoinsRunsOfKeys();
    void historyKeepsTheLatestStepsAndItsOwnText();
    void historyMovesWithAnotherProgramsChange();
};

void TestEditorText::documentHoldsTheDisplayText()
{
    const Bridge bridge(kAwkward);
    QCOMPARE(documentText(bridge.document), bridge.text.display());
    QCOMPARE(bridge.text.display().size(), bridge.text.displayLength());
    QCOMPARE(bridge.text.stored(), kAwkward);
}

void TestEditorText::positionsMapBothWays()
{
    const EditorText text(QStringLiteral("a\r\nb\r\n"));
    // display "a\nb\n": the breaks stand at 1 and 3.
    const QList<qsizetype> stored{0, 1, 3, 4, 6};
    // Runs to 4, one past the last character, because a cursor can stand at the end of the text
    // too.
    for (qsizetype d = 0; d <= 4; ++d) {
        QCOMPARE(text.toStored(d), stored[d]);
        QCOMPARE(text.toDisplay(stored[d]), d);
    }
    QCOMPARE(text.toDisplay(2), 1); // between CR and LF: the break's start
    QCOMPARE(text.toDisplay(5), 3);
    // Display 1 to 3 covers the first break and "b", which is stored 1 to 4: three units for two
    // characters.
    QCOMPARE(text.toStored(TextRange{1, 2}), (TextRange{1, 3}));
    QCOMPARE(text.toDisplay(TextRange{3, 3}), (TextRange{2, 2}));
    // A position past the end is held to the stored length, here 6.
    QCOMPARE(text.toStored(99), 6);
}

void TestEditorText::typingChangesOneLetter()
{
    // Each position gets a fresh bridge, so an insertion is always measured against the same text,
    // the end included.
    for (qsizetype p = 0; p <= EditorText(kAwkward).displayLength(); ++p) {
        Bridge bridge(kAwkward);
        bridge.type(p, QStringLiteral("Z"));
        QString expected = kAwkward;
        // One unit goes in and all others must stay. In "a\r\nb", display 1 is stored 1 and
        // display 2 is stored 3, so the letter lands before or after the pair, never inside it.
        expected.insert(EditorText(kAwkward).toStored(p), u'Z');
        QCOMPARE(bridge.text.stored(), expected);
        QCOMPARE(documentText(bridge.document), bridge.text.display());
    }
}

void TestEditorText::overReportedChangeKeepsUntouchedText()
{
    // An input-method commit reports its whole block as removed and added.
    EditorText text(QStringLiteral("x\r\nab\u00A0\u2028c\r\ny"));
    // Display 2 to 7 is "ab", the no-break space, the separator and "c". Only the "é" is new, so
    // the stored separator must not be rewritten as a line feed.
    QVERIFY(text.documentChanged(2, 5, QStringLiteral("ab\u00A0\u2028cé")));
    QCOMPARE(text.stored(), QStringLiteral("x\r\nab\u00A0\u2028cé\r\ny"));
    // The U+2029 stands for the CR LF already there, so nothing differs: the call returns false
    // and the pair is not replaced by a bare line feed.
    QVERIFY(!text.documentChanged(0, 3, QStringLiteral("x\u2029a")));
    QCOMPARE(text.stored(), QStringLiteral("x\r\nab\u00A0\u2028cé\r\ny"));
}

void TestEditorText::returnAndShiftReturnBecomeLineFeeds()
{
    EditorText text(QStringLiteral("a\nb"));
    // Return reaches the text as U+2029 and Shift+Return as U+2028; both are stored as line feeds
    // here.
    QVERIFY(text.documentChanged(3, 0, QStringLiteral("\u2029\u2028")));
    QCOMPARE(text.stored(), QStringLiteral("a\nb\n\n"));
    // In a note of CR LF lines they take its kind, typed or pasted.
    EditorText crlf(QStringLiteral("a\r\nb\nc"));
    QVERIFY(crlf.documentChanged(3, 0, QStringLiteral("\u2029x\ny\u2028")));
    // The three new breaks are stored as CR LF, while the lone line feed before "c" was not part
    // of the change and stays as it was.
    QCOMPARE(crlf.stored(), QStringLiteral("a\r\nb\r\nx\r\ny\r\n\nc"));
    QCOMPARE(crlf.displayLength(), 10);
}

void TestEditorText::deletingABreakRemovesBothUnits()
{
    Bridge bridge(QStringLiteral("a\r\nb\rc"));
    QTextCursor cursor(&bridge.document);
    // Position 1 is before the CR LF, which the document deletes as one character; a CR or LF left
    // behind would show as a break the document no longer has.
    cursor.setPosition(1);
    cursor.deleteChar();
    QCOMPARE(bridge.text.stored(), QStringLiteral("ab\rc"));
    cursor.setPosition(2);
    cursor.deleteChar();
    QCOMPARE(bridge.text.stored(), QStringLiteral("abc"));
}

void TestEditorText::loneCarriageReturnNextToALineFeedStaysTwoBreaks()
{
    Bridge bridge(QStringLiteral("a\rb\nc"));
    QTextCursor cursor(&bridge.document);
    cursor.setPosition(2);
    // Taking out "b" would leave CR and LF side by side, to be read as one break where the
    // document shows two. The CR is therefore stored as a line feed.
    cursor.deleteChar();
    QCOMPARE(bridge.text.stored(), QStringLiteral("a\n\nc"));
    QCOMPARE(documentText(bridge.document), bridge.text.display());
    // A run of them: each would pair with the next once that one turned.
    Bridge run(QStringLiteral("\r\rx\ny"));
    QTextCursor inRun(&run.document);
    inRun.setPosition(2);
    inRun.deleteChar();
    // Without "x" the second CR meets the line feed and turns into one, which then puts the first
    // CR in the same place, so the change has to run back through the whole row of them.
    QCOMPARE(run.text.stored(), QStringLiteral("\n\n\ny"));
    QCOMPARE(documentText(run.document), run.text.display());
    // Reading the stored text afresh must give the same display as the one kept up edit by edit.
    QCOMPARE(run.text.display(), EditorText(run.text.stored()).display());
}

void TestEditorText::newStoredTextIsAMinimalEdit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<qsizetype>("position");
    QTest::addColumn<qsizetype>("removed");
    QTest::addColumn<QString>("inserted");

    QTest::newRow("bold around a word") << QStringLiteral("a word\r\nhere") << QStringLiteral("a **word**\r\nhere")
                                        << qsizetype(2) << qsizetype(4) << QStringLiteral("**word**");
    // The edit is at stored 3 but display 2, as the CR LF before it counts once.
    QTest::newRow("heading on the second CRLF line")
        << QStringLiteral("a\r\nb\r\nc") << QStringLiteral("a\r\n# b\r\nc") << qsizetype(2) << qsizetype(0)
        << QStringLiteral("# ");
    // With no difference the common start runs through the whole text, so the empty edit stands at
    // its end, display 2.
    QTest::newRow("same text") << QStringLiteral("a\r\n") << QStringLiteral("a\r\n") << qsizetype(2) << qsizetype(0)
                               << QString();
    // Both texts begin with "a\r", but in the new one that ends inside a pair. The edit starts
    // before the break instead, replacing one break with another though the display reads the
    // same.
    QTest::newRow("LF after a lone CR joins it") << QStringLiteral("a\rb") << QStringLiteral("a\r\nb") << qsizetype(1)
                                                 << qsizetype(1) << QStringLiteral("\n");
}

void TestEditorText::newStoredTextIsAMinimalEdit()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(qsizetype, position);
    QFETCH(qsizetype, removed);
    QFETCH(QString, inserted);

    Bridge bridge(before);
    // Only the EditorText changes here; the bridge's document still holds the old text, so it is
    // not compared.
    const EditorText::DisplayEdit edit = bridge.text.setStored(after);
    QCOMPARE(edit.position, position);
    QCOMPARE(edit.removed, removed);
    QCOMPARE(bridge.text.display(edit.position, edit.position + edit.added), inserted);
    QCOMPARE(bridge.text.stored(), after);
    QCOMPARE(bridge.text.display(), EditorText(after).display());
}

void TestEditorText::randomEditsFollowTheDocument()
{
    // The fixed seed gives the same edits on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    const QString alphabet = QStringLiteral("ab\r\n\u2029\u2028\u00A0\uFDD0\U0001F600");
    // Draws n times, but the length may differ from n: a high surrogate brings its low half along,
    // and a low one drawn by itself is taken off again, so no half pair is put in.
    auto pick = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i) {
            const int at = random.bounded(int(alphabet.size()));
            s += alphabet[at];
            if (alphabet[at].isHighSurrogate())
                s += alphabet[at + 1];
            else if (alphabet[at].isLowSurrogate())
                s.chop(1);
        }
        return s;
    };
    for (int round = 0; round < 200; ++round) {
        Bridge bridge(pick(20));
        for (int step = 0; step < 10; ++step) {
            // A copy from before the edit, needed because the expected text is worked out with the
            // old positions.
            const EditorText was = bridge.text;
            const qsizetype length = was.displayLength();
            // bounded() leaves out its upper limit; the added 1 lets the edit fall at the very
            // end.
            const qsizetype p = random.bounded(int(length) + 1);
            const qsizetype n = random.bounded(int(length - p) + 1);
            QTextCursor cursor(&bridge.document);
            cursor.setPosition(int(p));
            cursor.setPosition(int(p + n), QTextCursor::KeepAnchor);
            const QString typed = random.bounded(2) ? QStringLiteral("x") : QString();
            cursor.insertText(typed);
            // Nothing was edited, so lastChange() would still describe an earlier step and the
            // check below would compare the wrong texts.
            if (n == 0 && typed.isEmpty())
                continue;
            QString expected = was.stored();
            const TextRange range = was.toStored(TextRange{p, n});
            // With "a\rb\nc" and "b" removed, this gives "a\r\nc" with the line feed at the
            // range's start; the loop below then makes it "a\n\nc".
            expected.replace(range.location, range.length, typed);
            // Lone CRs brought next to a line feed turn into line feeds.
            if (expected.mid(range.location, 1) == QStringLiteral("\n")) {
                for (qsizetype i = range.location - 1; i >= 0 && expected[i] == u'\r'; --i)
                    expected[i] = u'\n';
            }
            QCOMPARE(bridge.text.stored(), expected);
            QCOMPARE(documentText(bridge.document), bridge.text.display());
            // The change reported covers every unit it touched: the text
            // before it comes back from its ends alone (undo rests on it).
            const EditorText::StoredChange change = bridge.text.lastChange();
            // The start and the added count refer to the new text, the removed count to the old.
            // In "a\rb\nc" without "b" the turned CR counts as touched, so the change must start
            // at 1, not at 2 where the letter was.
            QCOMPARE(QString(bridge.text.stored()).replace(change.from, change.added, was.stored().mid(change.from, change.removed)),
                     was.stored());
        }
    }
}

void TestEditorText::historyJoinsRunsOfKeys_data()
{
    using K = EditHistory::Kind;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Change>>("changes");
    QTest::addColumn<int>("steps");
    QTest::newRow("keys typed on") << QStringLiteral("ab") << QList<Change>{{2, 0, "c"}, {3, 0, "d"}, {4, 0, "e"}} << 1;
    // The two make one step that puts "xy" in place of "bc", so a single undo brings the selection
    // back.
    QTest::newRow("a key over a selection, then more")
        << QStringLiteral("abcd") << QList<Change>{{1, 2, "x"}, {2, 0, "y"}} << 1;
    QTest::newRow("a line break ends a run")
        << QStringLiteral("a") << QList<Change>{{1, 0, "b"}, {2, 0, "\n"}, {3, 0, "c"}} << 2;
    QTest::newRow("a key elsewhere starts a step") << QStringLiteral("abc") << QList<Change>{{3, 0, "x"}, {0, 0, "y"}} << 2;
    // Each deletion ends where the one before began, so the joined step stands at 3 and gives back
    // "def".
    QTest::newRow("Backspace held")
        << QStringLiteral("abcdef") << QList<Change>{{5, 1, {}, K::backward}, {4, 1, {}, K::backward}, {3, 1, {}, K::backward}} << 1;
    // Delete stays at 1 while the text moves up to it, so the removed characters join in reading
    // order, "bc".
    QTest::newRow("Delete held")
        << QStringLiteral("abcdef") << QList<Change>{{1, 1, {}, K::forward}, {1, 1, {}, K::forward}} << 1;
    QTest::newRow("typing then Backspace") << QStringLiteral("ab") << QList<Change>{{2, 0, "c"}, {2, 1, {}, K::backward}} << 2;
    // The second paste starts just where the first ended, so only its kind keeps the two apart.
    QTest::newRow("pastes never join")
        << QStringLiteral("") << QList<Change>{{0, 0, "one", K::other}, {3, 0, "two", K::other}} << 2;
    QTest::newRow("CR LF and separators given back")
        << QStringLiteral("a\r\nb\u2028c\u2029d\re") << QList<Change>{{0, 12, "X", K::other}, {1, 0, "y"}} << 2;
}

// Runs of keys are one step each; every step undone gives back the text
// before it exactly, and redone the text after it.
void TestEditorText::historyJoinsRunsOfKeys()
{
    QFETCH(QString, text);
    QFETCH(QList<Change>, changes);
    QFETCH(int, steps);
    EditHistory history;
    QString now = text;
    for (const Change& change : changes) {
        // Taken before the replacement, since undo needs the characters that were there.
        const QString removed = now.mid(change.at, change.removed);
        now.replace(change.at, change.removed, change.inserted);
        history.record(change.at, removed, change.inserted, change.kind);
    }
    const QString last = now;
    // The second round shows that redoing everything leaves the same steps to undo again.
    for (int round = 0; round < 2; ++round) {
        int undone = 0;
        while (const std::optional<EditHistory::Step> step = history.undo(now)) {
            now.replace(step->at, step->inserted.size(), step->removed);
            ++undone;
        }
        QCOMPARE(undone, steps);
        QCOMPARE(now, text);
        while (const std::optional<EditHistory::Step> step = history.redo(now))
            now.replace(step->at, step->removed.size(), step->inserted);
        QCOMPARE(now, last);
    }
}

void TestEditorText::historyKeepsTheLatestStepsAndItsOwnText()
{
    // Past its budget the oldest steps go, never the latest, however large.
    EditHistory history(10);
    history.record(0, {}, QStringLiteral("abcd"), EditHistory::Kind::other);
    history.record(4, {}, QStringLiteral("efgh"), EditHistory::Kind::other);
    history.record(8, {}, QString(20, u'z'), EditHistory::Kind::other);
    // The third step alone exceeds the budget of 10, so both earlier ones are dropped and its 20
    // units stay.
    QVERIFY(history.keptUnits() == 20);
    QString now = QStringLiteral("abcdefgh") + QString(20, u'z');
    QVERIFY(history.undo(now));
    // The text is what undoing the last step leaves; it fits the dropped step, but there is
    // nothing to give back.
    QVERIFY(!history.undo(now.first(8)));
    // A new step drops what could be redone.
    history.record(0, {}, QStringLiteral("x"), EditHistory::Kind::other);
    QVERIFY(!history.canRedo());
    // A text the history no longer fits (another program changed it) ends it.
    QVERIFY(!history.undo(QStringLiteral("different")));
    // The refused undo also empties the history: the step expected "x" at 0 and found "d".
    QVERIFY(!history.canUndo());
    QCOMPARE(history.keptUnits(), 0);
}

// Steps on both sides move with another program's change and still give back
// their own text; one the change touched goes, with the steps before it.
void TestEditorText::historyMovesWithAnotherProgramsChange()
{
    EditHistory history;
    QString text = QStringLiteral("abcde");
    history.record(3, {}, QStringLiteral("d"), EditHistory::Kind::other);
    history.record(4, {}, QStringLiteral("e"), EditHistory::Kind::other);
    // Undo puts the removed text over the inserted, redo the reverse. The history does not touch
    // the text, so each step must be applied before the next is asked for.
    const auto apply = [&text](const EditHistory::Step& step, bool back) {
        if (back)
            text.replace(step.at, step.inserted.size(), step.removed);
        else
            text.replace(step.at, step.removed.size(), step.inserted);
    };
    apply(*history.undo(text), true);
    QCOMPARE(text, QStringLiteral("abcd"));
    // Put before both: the undo step and the redo step move.
    text.prepend(QStringLiteral("XY"));
    // Tells the history of a change already made: at 0, none removed, two added. The waiting undo
    // step moves from 3 to 5, the redo step from 4 to 6.
    history.rebase(0, 0, 2);
    apply(*history.redo(text), false);
    QCOMPARE(text, QStringLiteral("XYabcde"));
    apply(*history.undo(text), true);
    apply(*history.undo(text), true);
    QCOMPARE(text, QStringLiteral("XYabc"));
    // After the steps: nothing moves. Over one: it goes, the later stays.
    apply(*history.redo(text), false);
    apply(*history.redo(text), false);
    text.append(QStringLiteral("!"));
    // The "!" goes in at 7, just where the step for "e" ends; touching its edge does not count as
    // changing it.
    history.rebase(7, 0, 1);
    text.replace(5, 1, QStringLiteral("D"));
    // Position 5 held the "d" of the first step, so that step is lost, while the one for "e" at 6
    // stays.
    history.rebase(5, 1, 1);
    apply(*history.undo(text), true);
    QCOMPARE(text, QStringLiteral("XYabcD!"));
    QVERIFY(!history.undo(text));
    // The unit left is the "e", whose step now waits to be redone.
    QCOMPARE(history.keptUnits(), 1);
}

// Laying out a document needs fonts and so a GUI application, which this macro sets up.
QTEST_MAIN(TestEditorText)
#include "tst_editortext.moc"
