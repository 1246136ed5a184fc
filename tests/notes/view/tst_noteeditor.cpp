#include "NoteShapes.h"
#include "NotesFixture.h"

#include "notes/FormattingButton.h"
#include "notes/view/NoteEditor.h"
#include "support/OutsideWriter.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>

#include <random>

namespace {

const FormattingButton& button(const QString& label)
{
    for (const FormattingButton& b : formattingButtons()) {
        if (b.label == label)
            return b;
    }
    qFatal("no button %s", qPrintable(label));
}

// The editor made for the current note, shown and focused.
struct EditorFixture : NotesStateFixture {
    std::unique_ptr<NoteEditor> editor;

    explicit EditorFixture(const QString& text)
    {
        store.setText(text);
        editor = std::make_unique<NoteEditor>(state);
        editor->resize(300, 300);
        editor->show();
        editor->activateWindow();
        editor->setFocus();
        if (!QTest::qWaitForWindowActive(editor.get()))
            qWarning("the editor did not become active");
    }

    void caretAt(int position)
    {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(position);
        editor->setTextCursor(cursor);
    }
};

// One edit made as a user makes it: a range of the document selected (all
// of it for from -1, the caret at the end for -2), then the text typed, or
// pasted, or Delete pressed when there is none.
struct UserEdit {
    int from = -1;
    int to = -1;
    QString text;
    bool paste = false;
};

const QString kImported = QStringLiteral("one\r\ntwo\u00A0three\u2028four\uFDD0five \U0001F600 six\r\n");

} // namespace

Q_DECLARE_METATYPE(QList<UserEdit>)

class TestNoteEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void setUp();
    void namedByItsNote();
    void keysDuringALoadWaitForTheWholeNote();
    void longNotesOfEveryBreakComeBackExactly_data();
    void longNotesOfEveryBreakComeBackExactly();
    void keysAtTheEndReachTheNote_data();
    void keysAtTheEndReachTheNote();
    void typingChangesOneLetter_data();
    void typingChangesOneLetter();
    void inputMethodCommitChangesOnlyItsText();
    void selectionIsReportedInStoredUnits();
    void formattingIsOneUndoableEdit();
    void storeTextComesBackOnlyWithANewRevision();
    void staleSelectionIsNotApplied();
    void outsideChangeShowsWithTheCaretKept_data();
    void outsideChangeShowsWithTheCaretKept();
    void caretStaysOnTheLineBeingTyped_data();
    void caretStaysOnTheLineBeingTyped();
    void undoTakesBackOnlyTheUsersEdits_data();
    void undoTakesBackOnlyTheUsersEdits();
    void outsideLongLineShowsInBlocks_data();
    void outsideLongLineShowsInBlocks();
    void outsideManyLinesShareBlocks_data();
    void outsideManyLinesShareBlocks();
    void lateChangesGoToTheirOwnNote();
    void droppedFilesAreNotInserted();
    void everyShapeOpensAndTakesAKey_data();
    void everyShapeOpensAndTakesAKey();
    void softBreaksNeverReachTheNote();
    void keptSelectionWaitsForItsPart();
    void pastedLongLineGetsSoftBreaks();
    void pastedManyLinesShareBlocks();
    void randomEditsAroundSoftBreaks();
    void keysAtSoftBreaksLandWhereTyped_data();
    void keysAtSoftBreaksLandWhereTyped();
    void undoAndRedoGiveBackExactBytes_data();
    void undoAndRedoGiveBackExactBytes();
    void contextMenuUndoesTheNotesText();
};

void TestNoteEditor::setUp()
{
    EditorFixture f(QStringLiteral("a"));
    QCOMPARE(f.editor->objectName(), QStringLiteral("notes.editor"));
    QCOMPARE(f.editor->toPlainText(), QStringLiteral("a"));
    QVERIFY(f.editor->isUndoRedoEnabled());
    QCOMPARE(f.editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

namespace {

// Types keys as a user does: text as typed, and named keys in braces
// ("{Return}", "{Enter}" on the keypad, "{ctrl+a}", "{ctrl+End}",
// "{Backspace}", "{ctrl+z}", "{ctrl+shift+z}").
void typeKeys(QWidget* widget, const QString& keys)
{
    static const QHash<QString, Qt::Key> named {
        {QStringLiteral("Return"), Qt::Key_Return}, {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Backspace"), Qt::Key_Backspace}, {QStringLiteral("End"), Qt::Key_End},
        {QStringLiteral("Home"), Qt::Key_Home}, {QStringLiteral("Up"), Qt::Key_Up},
        {QStringLiteral("a"), Qt::Key_A}, {QStringLiteral("z"), Qt::Key_Z},
    };
    for (qsizetype at = 0; at < keys.size();) {
        const qsizetype open = keys.indexOf(u'{', at);
        if (open != at) {
            QTest::keyClicks(widget, keys.sliced(at, (open < 0 ? keys.size() : open) - at));
            at = open < 0 ? keys.size() : open;
            continue;
        }
        const qsizetype close = keys.indexOf(u'}', open);
        QStringList parts = keys.sliced(open + 1, close - open - 1).split(u'+');
        const QString key = parts.takeLast();
        Qt::KeyboardModifiers modifiers = key == u"Enter" ? Qt::KeypadModifier : Qt::NoModifier;
        if (parts.contains(u"ctrl"))
            modifiers |= Qt::ControlModifier;
        if (parts.contains(u"shift"))
            modifiers |= Qt::ShiftModifier;
        QTest::keyClick(widget, named.value(key), modifiers);
        at = close + 1;
    }
}

} // namespace

void TestNoteEditor::keysAtTheEndReachTheNote_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Return twice after a new note's heading")
        << QStringLiteral("# Shopping") << QStringLiteral("{ctrl+End}{Return}{Return}milk and eggs")
        << QByteArray("# Shopping\n\nmilk and eggs");
    QTest::newRow("Return on the empty last line")
        << QStringLiteral("Shopping\nbread\n") << QStringLiteral("{ctrl+End}{Return}milk")
        << QByteArray("Shopping\nbread\n\nmilk");
    QTest::newRow("after a list item at the end")
        << QStringLiteral("- bread") << QStringLiteral("{ctrl+End}{Return}{Return}milk")
        << QByteArray("- bread\n\nmilk");
    QTest::newRow("CR LF note keeps its breaks")
        << QStringLiteral("Shopping\r\nbread\r\n") << QStringLiteral("{ctrl+End}{Return}{Return}milk")
        << QByteArray("Shopping\r\nbread\r\n\r\n\r\nmilk");
    QTest::newRow("an empty note") << QString() << QStringLiteral("{Return}{Return}milk") << QByteArray("\n\nmilk");
    QTest::newRow("Ctrl+A, Return")
        << QStringLiteral("Shopping\n") << QStringLiteral("{ctrl+a}{Return}milk") << QByteArray("\nmilk");
    QTest::newRow("keypad Enter")
        << QStringLiteral("Shopping\n") << QStringLiteral("{ctrl+End}{Enter}{Enter}milk")
        << QByteArray("Shopping\n\n\nmilk");
    QTest::newRow("Backspace, undo and redo after it")
        << QStringLiteral("Shopping\n")
        << QStringLiteral("{ctrl+End}{Return}{Return}ab{Backspace}{ctrl+z}{ctrl+z}{ctrl+shift+z}c")
        << QByteArray("Shopping\n\n\nabc");
}

// Every key typed at the end of a note, also on an empty last line after
// Return, reaches the note at once, and the keys after it too.
void TestNoteEditor::keysAtTheEndReachTheNote()
{
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QByteArray, expected);
    EditorFixture f(text);
    typeKeys(f.editor.get(), keys);
    QCOMPARE(f.currentFile(), expected);
    QCOMPARE(f.editor->toPlainText(), QString::fromUtf8(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QVERIFY(!f.editor->isLoading());
}

void TestNoteEditor::typingChangesOneLetter_data()
{
    QTest::addColumn<int>("position");
    // Display positions: before the first break, after the no-break space,
    // after the line separator, after the U+FDD0 break, after the emoji, at
    // the end.
    QTest::newRow("start") << 0;
    QTest::newRow("before the CR LF") << 3;
    QTest::newRow("after the CR LF") << 4;
    QTest::newRow("after the no-break space") << 8;
    QTest::newRow("after the line separator") << 14;
    QTest::newRow("after the U+FDD0 break") << 19;
    QTest::newRow("after the emoji") << 27;
    QTest::newRow("end") << -1;
}

void TestNoteEditor::typingChangesOneLetter()
{
    QFETCH(int, position);
    EditorFixture f(kImported);
    const int at = position < 0 ? f.editor->document()->characterCount() - 1 : position;
    f.caretAt(at);
    QTest::keyClicks(f.editor.get(), QStringLiteral("Z"));
    QString expected = kImported;
    expected.insert(EditorText(kImported).toStored(at), u'Z');
    QCOMPARE(QString::fromUtf8(f.currentFile()), expected);
    QCOMPARE(f.store.text(), expected);
}

void TestNoteEditor::inputMethodCommitChangesOnlyItsText()
{
    EditorFixture f(kImported);
    f.caretAt(7);
    QInputMethodEvent preedit(QStringLiteral("e"), {});
    QApplication::sendEvent(f.editor.get(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u00E9"));
    QApplication::sendEvent(f.editor.get(), &commit);
    QString expected = kImported;
    expected.insert(EditorText(kImported).toStored(7), u'\u00E9');
    QCOMPARE(QString::fromUtf8(f.currentFile()), expected);
}

void TestNoteEditor::selectionIsReportedInStoredUnits()
{
    EditorFixture f(QStringLiteral("a\r\nbc\r\nd"));
    QTextCursor cursor = f.editor->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    f.editor->setTextCursor(cursor);
    QCOMPARE(f.state.selection(), std::optional<TextRange>(TextRange{3, 2}));
    f.caretAt(5);
    QCOMPARE(f.state.selection(), std::optional<TextRange>(TextRange{7, 0}));
}

void TestNoteEditor::formattingIsOneUndoableEdit()
{
    EditorFixture f(QStringLiteral("first line\r\na word here"));
    QTextCursor cursor = f.editor->textCursor();
    cursor.setPosition(13);
    cursor.setPosition(17, QTextCursor::KeepAnchor);
    f.editor->setTextCursor(cursor);
    QCOMPARE(f.editor->textCursor().selectedText(), QStringLiteral("word"));
    f.state.apply(button(QStringLiteral("Bold")));
    QCOMPARE(f.store.text(), QStringLiteral("first line\r\na **word** here"));
    QCOMPARE(f.editor->toPlainText(), QStringLiteral("first line\na **word** here"));
    QCOMPARE(f.editor->textCursor().selectedText(), QStringLiteral("word"));
    QCOMPARE(f.state.selection(), std::optional<TextRange>(TextRange{16, 4}));
    f.editor->undo();
    QCOMPARE(f.editor->toPlainText(), QStringLiteral("first line\na word here"));
    QCOMPARE(f.store.text(), QStringLiteral("first line\r\na word here"));
    QCOMPARE(QString::fromUtf8(f.currentFile()), QStringLiteral("first line\r\na word here"));
}

void TestNoteEditor::storeTextComesBackOnlyWithANewRevision()
{
    EditorFixture f(QStringLiteral("abc"));
    f.caretAt(1);
    f.store.setText(QStringLiteral("changed elsewhere"));
    f.editor->applyState();
    QCOMPARE(f.editor->toPlainText(), QStringLiteral("abc"));
    QCOMPARE(f.editor->textCursor().position(), 1);
}

void TestNoteEditor::staleSelectionIsNotApplied()
{
    EditorFixture f(QStringLiteral("abc"));
    f.caretAt(1);
    f.state.setSelection(TextRange{2, 10});
    f.editor->applyState();
    QCOMPARE(f.editor->textCursor().position(), 1);
    f.state.setSelection(TextRange{0, 2});
    f.editor->applyState();
    QCOMPARE(f.editor->textCursor().selectedText(), QStringLiteral("ab"));
}

void TestNoteEditor::outsideChangeShowsWithTheCaretKept_data()
{
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<int>("caret");
    // The caret stood after "two"; it stays after "two".
    QTest::newRow("line added above") << QByteArray("zero\none two\nthree") << 12;
    QTest::newRow("line added below") << QByteArray("one two\nthree\nfour") << 7;
    QTest::newRow("text added right at the caret") << QByteArray("one two and more\nthree") << 7;
    QTest::newRow("the caret's word rewritten") << QByteArray("one twelve\nthree") << 10;
    QTest::newRow("the caret's line emptied") << QByteArray("\nthree") << 0;
}

// Another program's change reaches the open editor, keeps the caret where it
// was in the text, and the tool knows where that is.
void TestNoteEditor::outsideChangeShowsWithTheCaretKept()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(int, caret);
    EditorFixture f(QStringLiteral("one two\nthree"));
    f.caretAt(7);
    QSaveFile file(f.store.notePath(f.store.currentID()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(onDisk);
    QVERIFY(file.commit());
    QTRY_COMPARE(f.editor->toPlainText(), QString::fromUtf8(onDisk));
    QCOMPARE(f.editor->textCursor().position(), caret);
    QCOMPARE(f.state.selection(), std::optional(TextRange{caret, 0}));
    QTest::keyClicks(f.editor.get(), QStringLiteral("!"));
    QCOMPARE(f.currentFile(), QByteArray(onDisk).insert(caret, '!'));
}

void TestNoteEditor::caretStaysOnTheLineBeingTyped_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("outside");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<QByteArray>("expected");
    // Another program's version, made before the last keys: its change runs
    // from a line above the caret's to one below it.
    QTest::newRow("changed above and below") << QStringLiteral("A\nb\ncall") << QStringLiteral(" the e")
                                             << QByteArray("A\nbx\ncall\ny") << QStringLiteral("A\nbx\ncall the e\ny")
                                             << QByteArray("A\nbx\ncall the el\ny");
    // Another machine's line, begun with the same words at the same moment.
    QTest::newRow("same first words there") << QStringLiteral("Shared\n") << QStringLiteral("call the")
                                            << QByteArray("Shared\ncall the p")
                                            << QStringLiteral("Shared\ncall the\ncall the p")
                                            << QByteArray("Shared\ncall thel\ncall the p");
}

// While the user types, another program's change never takes the caret off
// the line being typed, nor that line's text.
void TestNoteEditor::caretStaysOnTheLineBeingTyped()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QByteArray, outside);
    QFETCH(QString, merged);
    QFETCH(QByteArray, expected);
    EditorFixture f(start);
    f.caretAt(int(start.size()));
    QTest::keyClicks(f.editor.get(), typed);
    QCOMPARE(f.currentFile(), (start + typed).toUtf8());
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, f.store.notePath(f.store.currentID()), outside));
    QTRY_COMPARE(f.editor->toPlainText(), merged);
    QTest::keyClicks(f.editor.get(), QStringLiteral("l"));
    QCOMPARE(f.currentFile(), expected);
    QCOMPARE(f.editor->toPlainText(), QString::fromUtf8(expected));
}

void TestNoteEditor::undoTakesBackOnlyTheUsersEdits_data()
{
    QTest::addColumn<QByteArray>("outside");
    QTest::addColumn<QByteArray>("undone");
    // The user typed "s" after "one" and "end" at the end: "ones\nmid\nend".
    QTest::newRow("a line put above") << QByteArray("TOP\nones\nmid\nend") << QByteArray("TOP\none\nmid\n");
    QTest::newRow("a line added below") << QByteArray("ones\nmid\nend\nEND") << QByteArray("one\nmid\n\nEND");
    QTest::newRow("a word changed between") << QByteArray("ones\nMID\nend") << QByteArray("one\nMID\n");
    QTest::newRow("the user's first word rewritten")
        << QByteArray("ONES\nmid\nend") << QByteArray("ONES\nmid\n");
}

// Undo takes back what the user typed, never another program's change: that
// stays, and the user's steps move with it; a step it rewrote is given up,
// with the steps before it, and nothing is lost.
void TestNoteEditor::undoTakesBackOnlyTheUsersEdits()
{
    QFETCH(QByteArray, outside);
    QFETCH(QByteArray, undone);
    EditorFixture f(QStringLiteral("one\nmid\n"));
    f.caretAt(3);
    QTest::keyClicks(f.editor.get(), QStringLiteral("s"));
    QTest::keyClick(f.editor.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(f.editor.get(), QStringLiteral("end"));
    QCOMPARE(f.currentFile(), QByteArray("ones\nmid\nend"));
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, f.store.notePath(f.store.currentID()), outside));
    QTRY_COMPARE(f.editor->toPlainText(), QString::fromUtf8(outside));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(f.editor.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.currentFile(), undone);
    QCOMPARE(f.editor->toPlainText(), QString::fromUtf8(undone));
    // Redo makes the user's steps again, around the other program's text.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(f.editor.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.currentFile(), outside);
    // And the keys typed after it are the user's again.
    QTest::keyClicks(f.editor.get(), QStringLiteral("!"));
    QTest::keyClick(f.editor.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.currentFile(), outside);
}

void TestNoteEditor::outsideLongLineShowsInBlocks_data()
{
    QTest::addColumn<QStringList>("changes");
    const QString mega(1 << 20, u'm');
    const QString words = QStringLiteral("word ").repeated((1 << 20) / 5);
    const QString near(SoftBreaks::kUnits - 10, u'n');
    QTest::newRow("a line of 1 MB added below") << QStringList{QStringLiteral("one two\n") + mega + QStringLiteral("\nthree")};
    QTest::newRow("1 MB of words added to the caret's line")
        << QStringList{QStringLiteral("one two") + words + QStringLiteral("\nthree")};
    QTest::newRow("1 MB with surrogate pairs in the middle of a line")
        << QStringList{QStringLiteral("one t") + QStringLiteral("\U0001F600").repeated(1 << 19) + QStringLiteral("wo\nthree")};
    // Appended again and again to one line, in pieces shorter than a block.
    QTest::newRow("short pieces added to one line") << QStringList{
        QStringLiteral("one two") + near + QStringLiteral("\nthree"),
        QStringLiteral("one two") + near + near + QStringLiteral("\nthree"),
        QStringLiteral("one two") + near + near + near + QStringLiteral("\nthree")};
}

// Text that another program's change brings in shows in blocks of bounded
// length, as it would in the note opened again, and the note keeps it exactly.
void TestNoteEditor::outsideLongLineShowsInBlocks()
{
    QFETCH(QStringList, changes);
    EditorFixture f(QStringLiteral("one two\nthree"));
    f.caretAt(7);
    for (const QString& onDisk : changes) {
        QSaveFile file(f.store.notePath(f.store.currentID()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(onDisk.toUtf8());
        QVERIFY(file.commit());
        QTRY_COMPARE_WITH_TIMEOUT(f.editor->toPlainText().remove(u'\n'), QString(onDisk).remove(u'\n'), 10'000);
        QCOMPARE(f.store.text(), onDisk);
        for (QTextBlock block = f.editor->document()->begin(); block.isValid(); block = block.next())
            QVERIFY2(block.length() <= SoftBreaks::kUnits + 1, qPrintable(QString::number(block.length())));
    }
    // The soft breaks map back exactly: a key at the end reaches the file there.
    const QString last = changes.last();
    f.caretAt(f.editor->document()->characterCount() - 1);
    QTest::keyClicks(f.editor.get(), QStringLiteral("!"));
    QCOMPARE(f.currentFile(), (last + u'!').toUtf8());
    QCOMPARE(f.state.selection(), (TextRange{last.size() + 1, 0}));
}

void TestNoteEditor::outsideManyLinesShareBlocks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("inTheMiddle");
    QTest::newRow("appended") << int(OutsideWriter::Kind::append) << false;
    QTest::newRow("written into the middle") << int(OutsideWriter::Kind::renameOver) << true;
    QTest::newRow("written over in place at the end") << int(OutsideWriter::Kind::rewriteInPlace) << false;
}

// Another program writes 200,000 empty lines into an open note of a few
// hundred: they come in sharing blocks, as the note opened again would show
// them (a block a line took hundreds of megabytes), with the text exact, the
// key typed just before kept, and the caret and the view where they were.
void TestNoteEditor::outsideManyLinesShareBlocks()
{
    QFETCH(int, kind);
    QFETCH(bool, inTheMiddle);
    QString before = QStringLiteral("first\n");
    for (int i = 0; i < 300; ++i)
        before += QStringLiteral("line %1\n").arg(i);
    EditorFixture f(before);
    f.caretAt(5);
    QTest::keyClicks(f.editor.get(), QStringLiteral("!"));
    f.editor->verticalScrollBar()->setValue(20);
    const int scrolled = f.editor->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    const QString lines(200'000, u'\n');
    const qsizetype at = inTheMiddle ? before.indexOf(QStringLiteral("line 200")) : before.size();
    // Written from the text before the key: the key is merged in.
    const QString written = QString(before).insert(at, lines);
    const QString expected = QString(written).insert(5, u'!');
    const QString path = f.store.notePath(f.store.currentID());
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind(kind), path, written.toUtf8(), lines.toUtf8()));
    QTRY_COMPARE_WITH_TIMEOUT(f.store.text(), expected, 10'000);
    QTRY_COMPARE(f.editor->document()->characterCount(), expected.size() + 1);
    QCOMPARE(f.editor->toPlainText(), expected);
    QVERIFY2(f.editor->document()->blockCount() < 1'000,
             qPrintable(QString::number(f.editor->document()->blockCount())));
    QCOMPARE(f.editor->textCursor().position(), 6);
    QCOMPARE(f.state.selection(), (TextRange {6, 0}));
    QCOMPARE(f.editor->verticalScrollBar()->value(), scrolled);

    // Every unit maps back: keys in the new lines and at the end reach the file there.
    f.caretAt(int(at) + 1'000);
    QTest::keyClicks(f.editor.get(), QStringLiteral("A"));
    f.caretAt(f.editor->document()->characterCount() - 1);
    QTest::keyClicks(f.editor.get(), QStringLiteral("Z"));
    QCOMPARE(f.currentFile(), (QString(expected).insert(at + 1'000, u'A') + u'Z').toUtf8());
}

void TestNoteEditor::lateChangesGoToTheirOwnNote()
{
    EditorFixture f(QStringLiteral("first"));
    const QString first = f.store.currentID();
    f.store.newNote(QStringLiteral("second"));
    f.caretAt(5);
    QTest::keyClick(f.editor.get(), Qt::Key_X);
    QCOMPARE(f.store.text(), QStringLiteral("second"));
    QCOMPARE(f.fileOf(first), QByteArray("firstx"));
    QCOMPARE(f.currentFile(), QByteArray("second"));
}

void TestNoteEditor::droppedFilesAreNotInserted()
{
    EditorFixture f(QStringLiteral("text"));
    QList<QUrl> dropped;
    f.editor->setDropHandler([&dropped](const QList<QUrl>& urls) {
        dropped = urls;
        return true;
    });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.md"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.editor->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.editor->viewport(), &drop);
    QCOMPARE(dropped, QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/tmp/a.md"))}));
    QCOMPARE(f.editor->toPlainText(), QStringLiteral("text"));
    QCOMPARE(f.store.text(), QStringLiteral("text"));
}

void TestNoteEditor::everyShapeOpensAndTakesAKey_data()
{
    QTest::addColumn<QString>("text");
    for (const auto& [name, text] : NoteShapes::all())
        QTest::newRow(qPrintable(name)) << text;
}

// Whatever its shape, a note comes in whole, in blocks of bounded length (a
// long line cut, short lines of a note of very many lines sharing blocks, so
// there are few of them), and a key typed in its middle reaches the file with
// nothing else changed.
void TestNoteEditor::everyShapeOpensAndTakesAKey()
{
    QFETCH(QString, text);
    EditorFixture f(text);
    QTRY_VERIFY_WITH_TIMEOUT(!f.editor->isLoading(), 20'000);
    qsizetype longest = 0;
    for (QTextBlock block = f.editor->document()->begin(); block.isValid(); block = block.next())
        longest = std::max<qsizetype>(longest, block.length());
    QVERIFY2(longest <= SoftBreaks::kUnits + SoftBreaks::kGroupUnits + 1, qPrintable(QString::number(longest)));
    const qsizetype lines = text.count(u'\n');
    if (lines > SoftBreaks::kGroupAboveLines)
        QVERIFY(f.editor->document()->blockCount()
                <= text.size() / SoftBreaks::kGroupUnits + 2 * text.size() / SoftBreaks::kUnits + 2);
    QCOMPARE(f.editor->toPlainText().remove(u'\n'), QString(text).remove(u'\n'));

    f.caretAt(f.editor->document()->characterCount() / 2);
    QTest::keyClicks(f.editor.get(), QStringLiteral("Q"));
    const QString typed = f.store.text();
    QCOMPARE(typed.size(), text.size() + 1);
    QCOMPARE(typed.count(u'Q'), text.count(u'Q') + 1);
    QCOMPARE(QString(typed).remove(u'Q'), QString(text).remove(u'Q'));
    QCOMPARE(f.currentFile(), typed.toUtf8());
}

// Soft breaks are the editor's own: deleting one changes no letter of the
// note, undo never brings it back as a line feed, and a copy leaves it out.
void TestNoteEditor::softBreaksNeverReachTheNote()
{
    const QString text = QString(2 * SoftBreaks::kUnits + 10, u'a') + QStringLiteral("\nend");
    EditorFixture f(text);
    QCOMPARE(f.editor->document()->blockCount(), 4);
    const int second = f.editor->document()->findBlockByNumber(1).position();
    f.caretAt(second);
    // Backspace at a soft break takes the letter before it, not the break.
    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
    QCOMPARE(f.store.text(), text.sliced(1));
    QCOMPARE(f.editor->document()->blockCount(), 4);
    QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
    QCOMPARE(f.store.text(), text.sliced(2));
    f.editor->undo();
    f.editor->undo();
    QVERIFY(!f.store.text().contains(QStringLiteral("a\na")));
    QCOMPARE(f.store.text().count(u'\n'), 1);

    f.editor->selectAll();
    f.editor->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), f.store.text());
    // A selection reported across a soft break counts only the note's units.
    QCOMPARE(f.state.selection(), (TextRange{0, f.store.text().size()}));
}

// Coming back from the formatted view with a selection near the end of a
// long note: it shows once the part that holds it has come in.
void TestNoteEditor::keptSelectionWaitsForItsPart()
{
    const QString text = QStringLiteral("line\n").repeated(3 * NoteEditor::kLoadUnits / 5);
    NotesStateFixture f;
    f.store.setText(text);
    f.state.setSelection(TextRange{text.size() - 5, 4});
    NoteEditor editor(f.state);
    QVERIFY(editor.isLoading());
    QTRY_VERIFY(!editor.isLoading());
    QCOMPARE(editor.toPlainText(), text);
    QCOMPARE(editor.textCursor().selectionStart(), text.size() - 5);
    QCOMPARE(editor.textCursor().selectedText(), QStringLiteral("line"));
}

void TestNoteEditor::pastedLongLineGetsSoftBreaks()
{
    EditorFixture f(QStringLiteral("ab\ncd"));
    f.caretAt(1);
    const QString word(3 * SoftBreaks::kUnits, u'w');
    QGuiApplication::clipboard()->setText(word + QStringLiteral("\r\nx"));
    f.editor->paste();
    const QString pasted = QStringLiteral("a") + word + QStringLiteral("\nxb\ncd");
    QCOMPARE(f.store.text(), pasted);
    QCOMPARE(f.currentFile(), pasted.toUtf8());
    for (QTextBlock block = f.editor->document()->begin(); block.isValid(); block = block.next())
        QVERIFY(block.length() <= SoftBreaks::kUnits + 2);
    QCOMPARE(f.state.selection(), (TextRange{qsizetype(word.size()) + 3, 0}));
    QTest::keyClicks(f.editor.get(), QStringLiteral("y"));
    QCOMPARE(f.store.text(), QString(pasted).insert(word.size() + 3, u'y'));
    f.editor->undo();
    f.editor->undo();
    QCOMPARE(f.store.text(), QStringLiteral("ab\ncd"));
}

// A paste of 200,000 lines shares blocks among them as the note opened
// would, and stays one step of undo.
void TestNoteEditor::pastedManyLinesShareBlocks()
{
    EditorFixture f(QStringLiteral("ab\ncd"));
    f.caretAt(1);
    const QString lines = QStringLiteral("x\n\r\n").repeated(100'000);
    QGuiApplication::clipboard()->setText(lines);
    f.editor->paste();
    const QString pasted = QStringLiteral("a") + QString(lines).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                           + QStringLiteral("b\ncd");
    QCOMPARE(f.store.text(), pasted);
    QCOMPARE(f.editor->toPlainText(), pasted);
    QVERIFY2(f.editor->document()->blockCount() < 1'000, qPrintable(QString::number(f.editor->document()->blockCount())));
    const int after = int(pasted.size() - 4);
    QCOMPARE(f.state.selection(), (TextRange{after, 0}));
    QTest::keyClicks(f.editor.get(), QStringLiteral("y"));
    QCOMPARE(f.currentFile(), QString(pasted).insert(after, u'y').toUtf8());
    f.editor->undo();
    f.editor->undo();
    QCOMPARE(f.store.text(), QStringLiteral("ab\ncd"));
}

// Keys, deletions across blocks, Return and undo at random places of a note
// with long lines: the document always shows the note's text with exactly
// the editor's soft breaks added, and the file follows.
void TestNoteEditor::randomEditsAroundSoftBreaks()
{
    const QString text = QString(5'000, u'a') + QStringLiteral("\nshort\r\n") + QStringLiteral("word ").repeated(900)
                         + QStringLiteral("\n\nend");
    EditorFixture f(text);
    std::mt19937 random(29);
    const auto bounded = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    for (int step = 0; step < 300; ++step) {
        const int length = f.editor->document()->characterCount() - 1;
        const int at = bounded(length + 1);
        switch (bounded(6)) {
        case 0:
            f.caretAt(at);
            QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
            break;
        case 1: {
            QTextCursor cursor = f.editor->textCursor();
            cursor.setPosition(at);
            cursor.setPosition(std::min(length, at + bounded(30)), QTextCursor::KeepAnchor);
            f.editor->setTextCursor(cursor);
            QTest::keyClick(f.editor.get(), Qt::Key_Delete);
            break;
        }
        case 2: {
            // Backspace at the start of a block: a soft break or a real one.
            const QTextBlock block = f.editor->document()->findBlock(at);
            f.caretAt(block.position());
            QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
            break;
        }
        case 3:
            f.caretAt(at);
            QTest::keyClick(f.editor.get(), Qt::Key_Return);
            break;
        default: f.editor->undo(); break;
        }
        const QString stored = f.store.text();
        QCOMPARE(f.editor->toPlainText(), f.editor->softBreaks().documentText(EditorText(stored).display(), 0));
        QCOMPARE(f.editor->editorText().stored(), stored);
    }
    QCOMPARE(f.currentFile(), f.store.text().toUtf8());
}

void TestNoteEditor::keysAtSoftBreaksLandWhereTyped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("keys");
    const QList<std::pair<const char*, QString>> lines = {
        {"colour emoji", QStringLiteral("\U0001F600").repeated(3'000)},
        {"flags", QStringLiteral("\U0001F1EB\U0001F1F7\U0001F1EF\U0001F1F5").repeated(800)},
        {"words and emoji", QStringLiteral("so \U0001F44D\U0001F3FD good\t").repeated(400)},
        {"letters", QString(6'000, u'q')},
    };
    // The caret just before the soft break (<) or just after it (>), then
    // keys: a letter, Backspace, Delete, an arrow and a letter, Return, a
    // selection across the break typed over, a letter undone.
    const QStringList keys = {QStringLiteral("<x"), QStringLiteral(">x"), QStringLiteral(">backspace"),
                              QStringLiteral("<delete"), QStringLiteral(">left x"), QStringLiteral("<right x"),
                              QStringLiteral(">return"), QStringLiteral("<select x"), QStringLiteral(">x undo")};
    for (const auto& [name, line] : lines) {
        for (const QString& k : keys)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), k))) << line << k;
    }
}

// Where the editor cut a long line into blocks, a key pressed on either side
// of the cut acts on the note exactly as it would in one block: the letter
// lands there, Backspace and Delete take the character beyond the cut, an
// arrow steps over a character, a selection across the cut is the note's
// text, and undo gives back the exact bytes.
void TestNoteEditor::keysAtSoftBreaksLandWhereTyped()
{
    QFETCH(QString, line);
    QFETCH(QString, keys);
    const QString head = QStringLiteral("intro\r\n");
    const QString text = head + line + QStringLiteral("\r\nend");
    EditorFixture f(text);
    // The break nearest the middle of the line, in the display text (one
    // unit shorter than the note: its first CR LF is one line feed).
    const qsizetype seam = f.editor->softBreaks().firstAfter(head.size() + line.size() / 2);
    QVERIFY(seam > 0 && seam < head.size() + line.size());
    const int after = int(f.editor->softBreaks().toDocument(seam));
    QCOMPARE(f.editor->document()->findBlock(after).position(), after);
    const qsizetype at = seam + 1; // in the note
    f.caretAt(keys.startsWith(u'<') ? after - 1 : after);
    // The characters (grapheme clusters) on either side of the break.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(at);
    QVERIFY(graphemes.isAtBoundary());
    const qsizetype previous = graphemes.toPreviousBoundary();
    graphemes.setPosition(at);
    const qsizetype next = graphemes.toNextBoundary();

    QString expected = text;
    const QString typed = keys.mid(1);
    if (typed == QLatin1String("x")) {
        QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
        expected.insert(at, u'x');
    } else if (typed == QLatin1String("backspace")) {
        QTest::keyClick(f.editor.get(), Qt::Key_Backspace);
        // Backspace takes back one code point, as everywhere in the editor.
        expected.remove(at - (QChar::isLowSurrogate(text[at - 1].unicode()) ? 2 : 1),
                        QChar::isLowSurrogate(text[at - 1].unicode()) ? 2 : 1);
    } else if (typed == QLatin1String("delete")) {
        QTest::keyClick(f.editor.get(), Qt::Key_Delete);
        expected.remove(at, next - at);
    } else if (typed == QLatin1String("left x")) {
        QTest::keyClick(f.editor.get(), Qt::Key_Left);
        QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
        expected.insert(previous, u'x');
    } else if (typed == QLatin1String("right x")) {
        QTest::keyClick(f.editor.get(), Qt::Key_Right);
        QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
        expected.insert(next, u'x');
    } else if (typed == QLatin1String("return")) {
        QTest::keyClick(f.editor.get(), Qt::Key_Return);
        // In the note's own kind of line break.
        expected.insert(at, EditorText(text).breaksWithCrLf() ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    } else if (typed == QLatin1String("select x")) {
        QTextCursor cursor = f.editor->textCursor();
        cursor.setPosition(int(f.editor->softBreaks().toDocument(previous - 1)));
        cursor.setPosition(int(f.editor->softBreaks().toDocument(next - 1)), QTextCursor::KeepAnchor);
        f.editor->setTextCursor(cursor);
        QCOMPARE(f.state.selection(), (TextRange{previous, next - previous}));
        f.editor->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text.sliced(previous, next - previous));
        QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
        expected.replace(previous, next - previous, QStringLiteral("x"));
    } else {
        QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
        QCOMPARE(f.currentFile(), QString(text).insert(at, u'x').toUtf8());
        QTest::keyClick(f.editor.get(), Qt::Key_Z, Qt::ControlModifier);
    }
    QCOMPARE(f.store.text(), expected);
    QCOMPARE(f.currentFile(), expected.toUtf8());
    // The document still shows the note with only the editor's breaks
    // added, and none beside a line feed, where it would show an empty line
    // the note does not have.
    const QString display = EditorText(expected).display();
    const SoftBreaks& breaks = f.editor->softBreaks();
    QCOMPARE(f.editor->toPlainText(), breaks.documentText(display, 0));
    for (qsizetype b = breaks.firstAfter(-1); b >= 0; b = breaks.firstAfter(b))
        QVERIFY2(display[b - 1] != u'\n' && display[b] != u'\n', qPrintable(QString::number(b)));
}

// Screen readers know the editor by the note's title, kept up as it changes.
void TestNoteEditor::namedByItsNote()
{
    EditorFixture f(QStringLiteral("# Shopping list\nmilk"));
    const auto name = [&f] { return QAccessible::queryAccessibleInterface(f.editor.get())->text(QAccessible::Name); };
    QCOMPARE(name(), QStringLiteral("Shopping list"));
    f.store.rename(QStringLiteral("Groceries"));
    QCOMPARE(name(), QStringLiteral("Groceries"));
    f.store.rename(QString());
    f.caretAt(0);
    QTest::keyClicks(f.editor.get(), QStringLiteral("x"));
    QCOMPARE(name(), QStringLiteral("x# Shopping list"));
}

// Keys typed before a long note is whole are held, then land in order on the
// whole note: the caret's keys where it was, Ctrl+End at the true end.
void TestNoteEditor::keysDuringALoadWaitForTheWholeNote()
{
    // Many lines: the note comes in over many turns of the event loop.
    const QString text = NoteShapes::repeated(QStringLiteral("x\n"), 8 * NoteEditor::kLoadUnits);
    EditorFixture f(text);
    QVERIFY(f.editor->isLoading());
    QTest::keyClick(f.editor.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.editor.get(), QStringLiteral("ab"));
    QTest::keyClick(f.editor.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(f.editor.get(), QStringLiteral("Z"));
    QCOMPARE(f.store.text(), text);
    QTRY_VERIFY_WITH_TIMEOUT(!f.editor->isLoading(), 20'000);
    QCOMPARE(f.store.text(), QStringLiteral("ab") + text + QStringLiteral("Z"));
    QCOMPARE(f.currentFile(), f.store.text().toUtf8());

    // Select All during the next load: the key replaces the whole note.
    EditorFixture g(text);
    QVERIFY(g.editor->isLoading());
    QTest::keyClick(g.editor.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(g.editor.get(), QStringLiteral("Y"));
    QTRY_COMPARE_WITH_TIMEOUT(g.store.text(), QStringLiteral("Y"), 20'000);
}

void TestNoteEditor::longNotesOfEveryBreakComeBackExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromOutside");
    // Lines of every break the editor shows as a line feed, and characters
    // it keeps as they are, over several parts of a load and of an outside
    // write, so lines share blocks and parts meet inside pairs.
    const QList<std::pair<QString, QString>> kinds = {
        {QStringLiteral("empty lines"), QStringLiteral("\n")},
        {QStringLiteral("CR LF lines"), QStringLiteral("a\r\n")},
        {QStringLiteral("empty CR LF lines"), QStringLiteral("\r\n")},
        {QStringLiteral("lone CRs"), QStringLiteral("b\r")},
        {QStringLiteral("line separators in the note"), QStringLiteral("c\u2028\n")},
        {QStringLiteral("paragraph separators and U+FDD0"), QStringLiteral("d\u2029e\uFDD0\n")},
        {QStringLiteral("a surrogate pair on every line"), QStringLiteral("\U0001F600\n")},
    };
    const qsizetype size = 3 * NoteEditor::kLoadUnits;
    for (const auto& [name, line] : kinds) {
        const QString text = line.repeated(size / line.size());
        QTest::newRow(qPrintable(name + QStringLiteral(", opened"))) << text << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", written from outside"))) << text << true;
    }
    const QString longLine = QStringLiteral("\n").repeated(size) + QString(size, u'x') + QStringLiteral("\r\nend");
    QTest::newRow("a long line after many, opened") << longLine << false;
    QTest::newRow("a long line after many, written from outside") << longLine << true;
}

// However a long note reaches the editor, opened or written by another
// program into it, the editor holds its text exactly: keys at its two ends
// reach the file around it with no break changed, and a copy of all of it
// is the note's text as shown (every break a line feed), never the editor's
// own grouping of lines.
void TestNoteEditor::longNotesOfEveryBreakComeBackExactly()
{
    QFETCH(QString, text);
    QFETCH(bool, fromOutside);
    EditorFixture f(fromOutside ? QStringLiteral("short") : text);
    if (fromOutside) {
        QVERIFY(OutsideWriter::write(OutsideWriter::Kind::rewriteInPlace, f.store.notePath(f.store.currentID()),
                                     text.toUtf8(), {}));
        QTRY_COMPARE_WITH_TIMEOUT(f.editor->editorText().stored(), text, 10'000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!f.editor->isLoading(), 20'000);
    // The document shows every unit once (plain text reads line separators
    // as line feeds), plus a line feed at each soft break.
    QString shown = f.editor->toPlainText();
    QString display = EditorText(text).display().replace(QChar::LineSeparator, u'\n');
    QCOMPARE(shown.size(), display.size() + f.editor->softBreaks().count());
    QCOMPARE(shown.remove(u'\n'), display.remove(u'\n'));
    f.editor->selectAll();
    f.editor->copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), EditorText(text).display());
    QTest::keyClick(f.editor.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(f.editor.get(), QStringLiteral("Z"));
    QTest::keyClick(f.editor.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(f.editor.get(), QStringLiteral("A"));
    const QString expected = u'A' + text + u'Z';
    QCOMPARE(f.store.text(), expected);
    QCOMPARE(f.currentFile(), expected.toUtf8());
}

void TestNoteEditor::undoAndRedoGiveBackExactBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<UserEdit>>("edits");
    const QString prose = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    const QString paragraph = QStringLiteral("# Long\n") + NoteShapes::repeated(prose, 3'200) + u'\n';
    const QString line = NoteShapes::repeated(prose, 5'000);
    QTest::newRow("a 3,200-unit paragraph typed over")
        << paragraph << QList<UserEdit>{{-1, -1, QStringLiteral("X")}, {-2, -2, QStringLiteral("yz")}};
    QTest::newRow("a 1,600-unit paragraph typed over")
        << paragraph.first(1'600) << QList<UserEdit>{{-1, -1, QStringLiteral("X")}};
    QTest::newRow("a 5,000-unit line pasted after typing")
        << QString() << QList<UserEdit>{{-2, -2, QStringLiteral("AB")}, {-2, -2, line, true}};
    QTest::newRow("a long line deleted from the middle")
        << QStringLiteral("a\n") + line + QStringLiteral("\nb") << QList<UserEdit>{{2, 2'300, {}}, {-2, -2, QStringLiteral("!")}};
    QTest::newRow("a 1 MB line pasted over a selection")
        << QStringLiteral("keep\r\nthis") << QList<UserEdit>{{2, 8, NoteShapes::repeated(prose, 1 << 20), true}};
    QTest::newRow("CR LF lines typed over")
        << QStringLiteral("one\r\ntwo\r\n\r\nthree\r\n") << QList<UserEdit>{{-1, -1, QStringLiteral("X")}};
    QTest::newRow("a CR LF line deleted")
        << QStringLiteral("eggs\r\nmilk\r\nbread\r\n") << QList<UserEdit>{{5, 10, {}}};
    QTest::newRow("a line typed between CR LF lines")
        << QStringLiteral("eggs\r\nbread\r\n") << QList<UserEdit>{{5, 5, QStringLiteral("milk\n")}};
    QTest::newRow("lone CRs typed over")
        << QStringLiteral("one\rtwo\r\rthree\r") << QList<UserEdit>{{-1, -1, QStringLiteral("X")}};
    // A line feed typed right after a lone CR turns it into one (see
    // EditorText): undo brings the CR back.
    QTest::newRow("a break typed after lone CRs")
        << QStringLiteral("one\r\rtwo") << QList<UserEdit>{{5, 5, QStringLiteral("\n")}};
    QTest::newRow("line and paragraph separators typed over")
        << QStringLiteral("one\u2028two\u2029three\uFDD0four\n") << QList<UserEdit>{{-1, -1, QStringLiteral("X")}};
    QTest::newRow("line and paragraph separators around a deletion")
        << QStringLiteral("one\u2028two\u2029three") << QList<UserEdit>{{2, 10, {}}, {1, 1, QStringLiteral("q")}};
}

// Every step undone gives back the note's bytes before it, every step redone
// those after it, whatever the length of its lines and the kind of its
// breaks, and again when undone once more.
void TestNoteEditor::undoAndRedoGiveBackExactBytes()
{
    QFETCH(QString, text);
    QFETCH(QList<UserEdit>, edits);
    EditorFixture f(text);
    QList<QByteArray> states{f.currentFile()};
    for (const UserEdit& edit : edits) {
        if (edit.from == -1) {
            QTest::keyClick(f.editor.get(), Qt::Key_A, Qt::ControlModifier);
        } else if (edit.from == -2) {
            QTest::keyClick(f.editor.get(), Qt::Key_End, Qt::ControlModifier);
        } else {
            QTextCursor cursor = f.editor->textCursor();
            cursor.setPosition(edit.from);
            cursor.setPosition(edit.to, QTextCursor::KeepAnchor);
            f.editor->setTextCursor(cursor);
        }
        if (edit.paste) {
            QGuiApplication::clipboard()->setText(edit.text);
            QTest::keyClick(f.editor.get(), Qt::Key_V, Qt::ControlModifier);
        } else if (edit.text.isEmpty()) {
            QTest::keyClick(f.editor.get(), Qt::Key_Delete);
        } else {
            const QStringList lines = edit.text.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(f.editor.get(), Qt::Key_Return);
                QTest::keyClicks(f.editor.get(), lines[i]);
            }
        }
        QVERIFY(f.currentFile() != states.last());
        states << f.currentFile();
    }
    const auto key = [&f](bool back) {
        QTest::keyClick(f.editor.get(), Qt::Key_Z, back ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    };
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = states.size() - 2; i >= 0; --i) {
            key(true);
            QCOMPARE(f.currentFile(), states[i]);
        }
        key(true);
        QCOMPARE(f.currentFile(), states.first());
        QCOMPARE(f.store.text().toUtf8(), states.first());
        if (round == 1)
            break;
        for (qsizetype i = 1; i < states.size(); ++i) {
            key(false);
            QCOMPARE(f.currentFile(), states[i]);
        }
        key(false);
        QCOMPARE(f.currentFile(), states.last());
    }
    // The editor shows the note as it was, soft breaks only where a note
    // opened with it has them.
    const QString shown = f.editor->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    QCOMPARE(shown, f.editor->softBreaks().documentText(EditorText(text).display(), 0));
    QCOMPARE(f.editor->softBreaks().count(), EditorFixture(text).editor->softBreaks().count());
}

// The context menu's Undo and Redo are the editor's own.
void TestNoteEditor::contextMenuUndoesTheNotesText()
{
    const QString text = QStringLiteral("one\r\ntwo\r\n");
    EditorFixture f(text);
    QTest::keyClick(f.editor.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(f.editor.get(), QStringLiteral("X"));
    const auto action = [&f](const char* name) {
        const std::unique_ptr<QMenu> menu = f.editor->contextMenu({5, 5});
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String(name)) {
                if (a->isEnabled())
                    a->trigger();
                return a->isEnabled();
            }
        }
        return false;
    };
    QVERIFY(action("edit-undo"));
    QCOMPARE(f.currentFile(), text.toUtf8());
    QVERIFY(!action("edit-undo"));
    QVERIFY(action("edit-redo"));
    QCOMPARE(f.currentFile(), QByteArray("X"));
    QVERIFY(!action("edit-redo"));
}

QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
