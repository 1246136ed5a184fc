#include "NotesFixture.h"
#include "support/OutsideShapes.h"
#include "support/OutsideWriter.h"

#include "core/SettledFile.h"
#include "notes/view/FormattingBar.h"
#include "notes/view/MarkdownPreview.h"
#include "notes/view/NoteEditor.h"
#include "notes/view/PreviewRows.h"
#include "panel/PanelHeader.h"
#include "panel/TitleMenu.h"
#include "panel/ToolButton.h"

#include <QApplication>
#include <QDir>
#include <QToolButton>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>

#include <cerrno>

namespace {

// Separators become "---", so one list comparison covers the grouping as well as the order.
QStringList menuTexts(NotesView& view)
{
    QMenu menu;
    view.fillTitleMenu(menu);
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// The action is used after this returns, so the menu belongs to the caller and has to outlive that
// use. Callers trigger the result without a null check, so the text must match exactly.
QAction* menuAction(NotesView& view, QMenu& menu, const QString& text)
{
    view.fillTitleMenu(menu);
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Looks the button up by object name: the label "Bold" finds "notes.format.Bold". A renamed label
// gives null here.
ToolButton* formatButton(NotesView& view, const QString& label)
{
    return view.findChild<ToolButton*>(QStringLiteral("notes.format.") + label);
}

// QApplication delivers a drop to the widget that accepted the drag enter before it, so both
// events are needed, in this order. The mime data is only pointed to by the events and has to
// outlive both.
void drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

} // namespace

// QTest calls initTestCase once, ahead of the other slots, so the short settle timing is in place
// before the first fixture is built.
class TestNotesView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Short moments for another program's changes to settle in.
    void initTestCase() { SettledFile::setDefaultTiming({50, 300, 5'000}); }
    void titleMenuListsNotesAndCommands();
    void newNoteFromThePreviewShowsTheEditor();
    void previewSwitchFadesTheFormattingBar();
    void formattingButtonsRewriteTextAndSelection();
    void formattingKeepsTheKeyboardInTheEditor();
    void newNoteTakesTheCaret();
    void typingReachesTheFile();
    void switchingNotesMakesAFreshEditor();
    void openingAFile();
    void openingFailsWithItsAlert_data();
    void openingFailsWithItsAlert();
    void launchImportIsTold_data();
    void launchImportIsTold();
    void droppingImportsTheFirstFile();
    void droppingOnTheEditorImports();
    void exportWritesTheChosenFile();
    void exportFailureAlerts();
    void deleteAsksAndMovesToTheTrash();
    void failedTrashKeepsTheNoteAndAlerts();
    void longTitlesAreShortened();
    void withoutAPanelFileCommandsDoNothing();
    void byKeyboard();
    void renameFieldOutlivesAnOutsideTitleChange();
    void outsideVersionThatIsNoTextIsToldOf();
    void renamedOnBothSidesIsToldOnce_data();
    void renamedOnBothSidesIsToldOnce();
    void keysAfterTheFormattedViewReachTheNote_data();
    void keysAfterTheFormattedViewReachTheNote();
};

void TestNotesView::titleMenuListsNotesAndCommands()
{
    NotesViewFixture f;
    // The new note becomes current and is listed first, which puts "Second" above "Welcome" in the
    // menu.
    f.store().newNote(QStringLiteral("# Second"));
    QCOMPARE(menuTexts(*f.view), QStringList({"Second", "Welcome", "---", "New Note", "Open Markdown File\u2026",
                                              "Export Note\u2026", "Delete Note\u2026"}));
    QCOMPARE(f.view->titleMenu()->title(), QStringLiteral("Second"));
    QMenu menu;
    menuAction(*f.view, menu, QStringLiteral("Welcome"))->trigger();
    QCOMPARE(f.store().current().title(), QStringLiteral("Welcome"));
    QCOMPARE(f.view->titleMenu()->title(), QStringLiteral("Welcome"));
    f.view->titleMenu()->beginRename();
    // The spaces around the name are there to be trimmed: "  Renamed " is stored as "Renamed".
    f.view->titleMenu()->renameField()->setText(QStringLiteral("  Renamed "));
    f.view->titleMenu()->commitRename();
    QCOMPARE(f.store().current().name, std::optional<QString>("Renamed"));
}

void TestNotesView::newNoteFromThePreviewShowsTheEditor()
{
    NotesViewFixture f;
    f.view->previewButton()->click();
    QVERIFY(f.view->preview());
    // Only one of the two exists at a time; the accessor of the other returns null.
    QVERIFY(!f.view->editor());
    f.view->newButton()->click();
    QCOMPARE(f.store().text(), QStringLiteral("# "));
    QVERIFY(f.view->editor());
    QVERIFY(!f.view->preview());
    QCOMPARE(f.view->editor()->toPlainText(), QStringLiteral("# "));
}

void TestNotesView::previewSwitchFadesTheFormattingBar()
{
    NotesViewFixture f;
    FormattingBar* bar = f.view->formattingBar();
    // A fixed count, so adding or removing a formatting button means changing it here.
    QCOMPARE(bar->buttons().size(), 18);
    QVERIFY(bar->isEnabled());
    QVERIFY(f.view->sourceButton()->isOn());
    f.view->previewButton()->click();
    QVERIFY(f.view->previewButton()->isOn());
    QVERIFY(!f.view->sourceButton()->isOn());
    QVERIFY(!bar->isEnabled());
    QCOMPARE(bar->opacity(), 0.35);
    const QString before = f.store().text();
    // Clicks a button on the disabled bar; the note's text must come out unchanged.
    QTest::mouseClick(formatButton(*f.view, QStringLiteral("Bold")), Qt::LeftButton);
    QCOMPARE(f.store().text(), before);
    // The way back to the Markdown has to stay usable while the formatting bar is faded.
    QVERIFY(f.view->sourceButton()->isEnabled());
    f.view->sourceButton()->click();
    QVERIFY(bar->isEnabled());
    QCOMPARE(bar->opacity(), 1.0);
}

void TestNotesView::formattingButtonsRewriteTextAndSelection()
{
    NotesViewFixture f;
    f.store().setText(QStringLiteral("a word here"));
    // Leaving the note and choosing it again from the menu makes a fresh editor, which loads the
    // text just set in the store. The menu lists the note by its first line.
    f.view->newButton()->click();
    QMenu menu;
    menuAction(*f.view, menu, QStringLiteral("a word here"))->trigger();
    NoteEditor* editor = f.view->editor();
    QTextCursor cursor = editor->textCursor();
    // Positions 2 to 6 span "word" in "a word here".
    cursor.setPosition(2);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    QTest::mouseClick(formatButton(*f.view, QStringLiteral("Bold")), Qt::LeftButton);
    QCOMPARE(f.store().text(), QStringLiteral("a **word** here"));
    // Read right after the click with no waiting, so the button's change has to be on disk by the
    // time it returns.
    QCOMPARE(QString::fromUtf8(f.currentFile()), QStringLiteral("a **word** here"));
    QCOMPARE(editor->toPlainText(), QStringLiteral("a **word** here"));
    // The selection moves along with its word: two asterisks go in ahead of it, so 2 to 6 becomes
    // 4 to 8.
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("word"));
    // A list works on whole lines: with only "word" selected, the full line gets its number and
    // the selection grows to cover it.
    QTest::mouseClick(formatButton(*f.view, QStringLiteral("Numbered list")), Qt::LeftButton);
    QCOMPARE(editor->toPlainText(), QStringLiteral("1. a **word** here"));
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("1. a **word** here"));
    // Matches the two formatting clicks above.
    QCOMPARE(f.view->state().revision(), 2);
}

// The panel takes clicks on empty space (so fields lose the keyboard); the
// tool's own host does the same here. A formatting button must still leave
// the keyboard, and the rewritten selection, in the editor.
void TestNotesView::formattingKeepsTheKeyboardInTheEditor()
{
    NotesViewFixture f;
    f.view->setFocusPolicy(Qt::ClickFocus);
    f.store().setText(QStringLiteral("a word here"));
    f.view->newButton()->click();
    QMenu menu;
    menuAction(*f.view, menu, QStringLiteral("a word here"))->trigger();
    NoteEditor* editor = f.view->editor();
    editor->setFocus(Qt::MouseFocusReason);
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(2);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);

    QTest::mouseClick(formatButton(*f.view, QStringLiteral("Bold")), Qt::LeftButton);
    // Polled, since the keyboard may come back only after further events have run.
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("word"));
    // Typed over, then both steps undone, all by keys to whoever has them.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("X"));
    QCOMPARE(f.store().text(), QStringLiteral("a **X** here"));
    // The bold rewrite must be a step in the editor's own undo history. The first undo takes back
    // the X and restores "word" between its asterisks; the second takes back the asterisks
    // themselves.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.store().text(), QStringLiteral("a **word** here"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.store().text(), QStringLiteral("a word here"));

    // A click on the bar while the keyboard is elsewhere brings it back too.
    f.view->titleMenu()->titleLabel()->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(formatButton(*f.view, QStringLiteral("Italic")), Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), editor);
    // With nothing selected, Italic puts in a placeholder and selects it, so the next keys replace
    // it.
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("italic text"));
}

void TestNotesView::newNoteTakesTheCaret()
{
    NotesViewFixture f;
    f.view->setFocusPolicy(Qt::ClickFocus);
    QTest::mouseClick(f.view->newButton(), Qt::LeftButton);
    QCOMPARE(f.store().text(), QStringLiteral("# "));
    // Not polled: the new editor must have the keyboard as soon as the click returns, or the first
    // keys would be lost.
    QCOMPARE(QApplication::focusWidget(), f.view->editor());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Plan"));
    // "Plan" lands behind the "# " the note starts with, so this also proves the caret was placed
    // at the end.
    QCOMPARE(QString::fromUtf8(f.currentFile()), QStringLiteral("# Plan"));
}

void TestNotesView::typingReachesTheFile()
{
    NotesViewFixture f;
    NoteEditor* editor = f.view->editor();
    editor->setFocus();
    // The caret is moved first so that the expected file is simply the welcome text with "Hi"
    // added.
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral("Hi"));
    QCOMPARE(QString::fromUtf8(f.currentFile()), NotesStore::kWelcomeText + QStringLiteral("Hi"));
}

void TestNotesView::switchingNotesMakesAFreshEditor()
{
    NotesViewFixture f;
    NoteEditor* first = f.view->editor();
    f.view->state().newNote();
    // The old pointer is only compared, not followed, because that editor may already be deleted.
    QVERIFY(f.view->editor() != first);
    QCOMPARE(f.view->editor()->noteId(), f.store().currentID());
    QCOMPARE(f.view->editor()->toPlainText(), QStringLiteral("# "));
}

void TestNotesView::openingAFile()
{
    NotesViewFixture f;
    // Must be set before the command runs, as the fixture's panel returns it in place of a dialog.
    f.panel.openAnswer = f.file(QStringLiteral("Shopping List.md"), "- [ ] milk\n");
    QMenu menu;
    menuAction(*f.view, menu, QStringLiteral("Open Markdown File\u2026"))->trigger();
    QCOMPARE(f.panel.openMessage, QStringLiteral("Choose a markdown or text file to view in Tindelle"));
    QVERIFY(f.panel.openExtensions.contains(QStringLiteral("md")));
    QVERIFY(f.panel.openExtensions.contains(QStringLiteral("txt")));
    QCOMPARE(f.store().text(), QStringLiteral("- [ ] milk\n"));
    // The text has no heading, and the title comes from the file's name without its extension.
    QCOMPARE(f.view->titleMenu()->title(), QStringLiteral("Shopping List"));
    QVERIFY(f.view->preview());
    QVERIFY(f.alerts.isEmpty());
}

void TestNotesView::openingFailsWithItsAlert_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("over two million bytes") << QByteArray(2'000'001, 'a');
    // The explicit length keeps the zero byte; built from the literal alone, the array would end
    // after "a".
    QTest::newRow("a zero byte") << QByteArray("a\0b", 3);
}

void TestNotesView::openingFailsWithItsAlert()
{
    QFETCH(QByteArray, bytes);
    NotesViewFixture f;
    f.view->importFile(f.file(QStringLiteral("bad.md"), bytes));
    QCOMPARE(f.alerts, QList<Alert>{NotesView::openFailedAlert()});
    QCOMPARE(f.alerts.first().title, QStringLiteral("That file couldn't be opened"));
    QCOMPARE(f.alerts.first().message, QStringLiteral("Tindelle opens markdown and plain text files up to 2 MB."));
    QCOMPARE(f.store().notes().size(), 1);
    // The failure flag must be down again once the alert has been given, or the same refusal could
    // be told twice.
    QVERIFY(!f.view->state().openFailed);
}

// The told column also sets the expected import result: a refused file leaves one note, a whole
// one makes two.
void TestNotesView::launchImportIsTold_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("toolShown");
    QTest::addColumn<bool>("told");
    QTest::newRow("not text, tool shown") << QByteArray("PK\x03\x04\0\0", 6) << true << true;
    QTest::newRow("not text, tool made later") << QByteArray("PK\x03\x04\0\0", 6) << false << true;
    QTest::newRow("too large") << QByteArray(2'000'001, 'a') << true << true;
    QTest::newRow("whole: nothing to tell") << QByteArray("# Plan\n") << true << false;
}

// A file handed over at launch has no dialog of its own: a refusal is told
// by the notes tool as if the file had been opened there, once, also when
// the tool is made only afterwards.
void TestNotesView::launchImportIsTold()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, toolShown);
    QFETCH(bool, told);
    NotesViewFixture f;
    const QString path = f.file(QStringLiteral("in.md"), bytes);
    // With no view, nobody can show the refusal yet, so it has to be kept until one is made.
    if (!toolShown)
        f.view.reset();
    const ImportOutcome outcome = f.store().importAndTell(path);
    QCOMPARE(outcome, told ? ImportOutcome::refused : ImportOutcome::imported);
    QCOMPARE(f.store().notes().size(), told ? 1 : 2);
    if (!toolShown) {
        // Lets the event loop run, so an alert that came too early would show up in the list.
        QTest::qWait(50);
        QVERIFY(f.alerts.isEmpty());
        f.view = std::make_unique<NotesView>(*f.model);
        // The sink is set only after the constructor has returned, so the kept refusal must be
        // told later from the event loop for this list to catch it.
        f.view->setAlertSink([&f](const Alert& a) { f.alerts << a; });
    }
    if (told)
        QTRY_COMPARE(f.alerts, QList<Alert> {NotesView::openFailedAlert()});
    // Leaves time for a second alert, which would break the count of one, or for an unwanted one
    // where nothing should be told.
    QTest::qWait(100);
    QCOMPARE(f.alerts.size(), told ? 1 : 0);
}

void TestNotesView::droppingImportsTheFirstFile()
{
    NotesViewFixture f;
    const QUrl a = QUrl::fromLocalFile(f.file(QStringLiteral("a.md"), "first"));
    const QUrl b = QUrl::fromLocalFile(f.file(QStringLiteral("b.md"), "second"));
    const QUrl c = QUrl::fromLocalFile(f.file(QStringLiteral("c.md"), "third"));
    drop(f.view.get(), {a, b, c});
    // Polled because the import may finish after the drop event has returned.
    QTRY_COMPARE(f.store().notes().size(), 2);
    QCOMPARE(f.store().text(), QStringLiteral("first"));
    // Gives the second and third files time to arrive, should they be imported by mistake.
    QTest::qWait(50);
    QCOMPARE(f.store().notes().size(), 2);

    // A web address is no local file, so it gets the same alert as an unreadable one and adds no
    // note.
    drop(f.view.get(), {QUrl(QStringLiteral("https://example.com/notes.md"))});
    QTRY_COMPARE(f.alerts.size(), 1);
    QCOMPARE(f.alerts.first(), NotesView::openFailedAlert());

    // The name ends like a markdown file's, but it is a folder: the extension alone must not let
    // it through.
    QDir(f.model.data.path()).mkdir(QStringLiteral("folder.md"));
    drop(f.view.get(), {QUrl::fromLocalFile(f.model.data.filePath(QStringLiteral("folder.md")))});
    QTRY_COMPARE(f.alerts.size(), 2);
    QCOMPARE(f.store().notes().size(), 2);

    // An empty list is reported as not handled.
    QVERIFY(!f.view->handleDrop({}));
}

void TestNotesView::droppingOnTheEditorImports()
{
    NotesViewFixture f;
    const QString before = f.view->editor()->toPlainText();
    // In a scrolling text widget the viewport is what lies under the pointer, so a real drop
    // arrives there. The editor must pass the file on to be imported and not insert its path as
    // text.
    drop(f.view->editor()->viewport(), {QUrl::fromLocalFile(f.file(QStringLiteral("Dropped.txt"), "dropped"))});
    QTRY_COMPARE(f.store().text(), QStringLiteral("dropped"));
    QCOMPARE(f.store().current().title(), QStringLiteral("Dropped"));
    // The imported note goes to the front, and the note that was open moves to index 1 with its
    // text untouched.
    QCOMPARE(f.store().notes()[1].text, NotesStore::kWelcomeText);
    Q_UNUSED(before);
}

void TestNotesView::exportWritesTheChosenFile()
{
    NotesViewFixture f;
    f.store().setText(QStringLiteral("# a/b:c\nbody"));
    const QString path = f.model.data.filePath(QStringLiteral("out.txt"));
    // The answer pairs the path with an index into the offered formats; 1 is Plain Text.
    f.panel.saveAnswer = std::pair{path, 1};
    f.view->exportNote();
    // The title is "a/b:c"; the slash and the colon can't be relied on in file names, so both
    // become dashes.
    QCOMPARE(f.panel.offeredName, QStringLiteral("a-b-c"));
    QCOMPARE(f.panel.offeredFormats,
             (QList<SaveFormat>{{"Markdown (.md)", "md"}, {"Plain Text (.txt)", "txt"}}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Plain text is the note exactly as stored, with its "# " still there.
    QCOMPARE(file.readAll(), QByteArray("# a/b:c\nbody"));
    QVERIFY(f.alerts.isEmpty());
}

void TestNotesView::exportFailureAlerts()
{
    NotesViewFixture f;
    // The parent folder doesn't exist, and exporting must not create it.
    f.panel.saveAnswer = std::pair{f.model.data.filePath(QStringLiteral("missing/out.md")), 0};
    f.view->exportNote();
    QCOMPARE(f.alerts, QList<Alert>{NotesView::exportFailedAlert()});
    QCOMPARE(f.alerts.first().title, QStringLiteral("The note couldn't be saved there"));
}

void TestNotesView::deleteAsksAndMovesToTheTrash()
{
    NotesViewFixture f;
    const QString id = f.store().currentID();
    // The answer the confirm sink gives: first a refusal, which must change nothing, then a yes.
    f.confirm = false;
    f.view->askDelete();
    QCOMPARE(f.questions.size(), 1);
    QCOMPARE(f.questions.first().title, QStringLiteral("Delete \u201cWelcome\u201d?"));
    QCOMPARE(f.questions.first().message, QStringLiteral("The note goes to the Trash, so you can still get it back."));
    QCOMPARE(f.store().currentID(), id);
    f.confirm = true;
    f.view->askDelete();
    // Still one note, though the only one was deleted: an empty one takes its place, so the view
    // has something to edit.
    QCOMPARE(f.store().notes().size(), 1);
    QCOMPARE(f.store().text(), QStringLiteral("# "));
    QVERIFY(!QFile::exists(f.store().notePath(id)));
    QCOMPARE(f.model.data.trashed, QStringList(f.store().folder() + u'/' + id + QStringLiteral(".md")));
    QCOMPARE(f.view->editor()->toPlainText(), QStringLiteral("# "));
    QVERIFY(f.alerts.isEmpty());
}

void TestNotesView::failedTrashKeepsTheNoteAndAlerts()
{
    // Built by hand and not from the fixture, as this model needs a Trash that fails. The folder
    // is declared first because the model's callbacks refer to it.
    DataFolder data;
    AppModel model(
        *data.defaults, [&data] { return data.path(); }, true,
        [](const QString&) { return Trash::Result(Trash::Failure::infoNotWritten, EACCES); });
    NotesView view(model);
    QList<Alert> alerts;
    view.setAlertSink([&alerts](const Alert& a) { alerts << a; });
    view.setConfirmSink([](const Alert&, const QString&) { return true; });
    const QString id = model.notes->currentID();
    view.askDelete();
    // EACCES, given by the failing Trash above, is what appears in the message as "permission
    // denied".
    QCOMPARE(alerts, (QList<Alert> {{QStringLiteral("The note couldn't be moved to the Trash"),
                                     QStringLiteral("The Trash can't be written to (permission denied). Nothing was "
                                                    "deleted.")}}));
    QCOMPARE(model.notes->currentID(), id);
    QCOMPARE(model.notes->notes().size(), 1);
    // A failed move must leave the note in the list and its file where it was.
    QVERIFY(QFile::exists(model.notes->notePath(id)));
}

void TestNotesView::longTitlesAreShortened()
{
    NotesViewFixture f;
    f.store().setText(QStringLiteral("# ") + QString(300, u'w'));
    const QStringList texts = menuTexts(*f.view);
    QVERIFY(texts.first().endsWith(QChar(0x2026)));
    QVERIFY(texts.first().size() < 100);
    // The question's own wording, "Delete " with two quotes and a question mark, takes 10
    // characters; the rest leaves room for a title as short as the menu's.
    QVERIFY(f.view->deleteQuestion().title.size() < 110);
    QMenu menu;
    f.view->fillTitleMenu(menu);
    // The menu has to stay narrow too, as one long title would otherwise stretch all its entries.
    QVERIFY(menu.sizeHint().width() < 400);
    // The header cuts it to fit; renaming starts from the whole title.
    QVERIFY(f.view->minimumSizeHint().width() < 300);
    f.view->titleMenu()->beginRename();
    QCOMPARE(f.view->titleMenu()->renameField()->text(), QString(300, u'w'));
}

void TestNotesView::withoutAPanelFileCommandsDoNothing()
{
    NotesViewFixture f(false);
    // An answer is prepared even though the view has no panel, so a file opened by mistake would
    // show up as a second note.
    f.panel.openAnswer = f.file(QStringLiteral("x.md"), "x");
    f.view->openFile();
    f.view->exportNote();
    QCOMPARE(f.store().notes().size(), 1);
    QVERIFY(f.alerts.isEmpty());
}

// Tab walks the header, the strip's buttons and the formatting bar, each
// named, to the text; Space on the eye shows the formatted view, reached next.
void TestNotesView::byKeyboard()
{
    NotesViewFixture f;
    f.store().setText(QStringLiteral("# Plan\n- [ ] call\n"));
    const auto focus = [] { return QApplication::focusWidget(); };
    f.view->titleMenu()->titleLabel()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(focus(), f.view->titleMenu()->titleLabel());
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), f.view->titleMenu()->menuButton());
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), f.view->newButton());
    QList<QWidget*> visited;
    // The limit of 40 ends the walk if Tab never reaches the editor; the comparison after the loop
    // then fails.
    for (int i = 0; i < 40 && focus() != f.view->editor(); ++i) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        visited << focus();
        // An unnamed widget is reported by its class, which tells which stop on the way lacks a
        // name.
        QVERIFY2(focus() == f.view->editor() || !focus()->accessibleName().isEmpty(),
                 focus()->metaObject()->className());
    }
    QCOMPARE(focus(), f.view->editor());
    QVERIFY(visited.contains(f.view->previewButton()));
    QVERIFY(visited.indexOf(f.view->previewButton()) < visited.indexOf(f.view->sourceButton()));
    for (ToolButton* button : f.view->formattingBar()->buttons())
        QVERIFY(visited.contains(button));

    QTest::keyClick(f.view->previewButton(), Qt::Key_Space);
    QTRY_VERIFY(f.view->preview() && f.view->preview()->isVisible());
    // Row 1 is the check item; the heading before it is row 0. Rows may appear after the preview
    // itself, so this is polled separately.
    QTRY_VERIFY(f.view->preview()->rowFor(1) && f.view->preview()->rowFor(1)->isVisible());
    f.view->sourceButton()->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && !qobject_cast<CheckRow*>(focus()); ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    auto* row = qobject_cast<CheckRow*>(focus());
    QVERIFY(row);
    // Space on the check row edits the Markdown behind it: "[ ]" becomes "[x]" and the rest stays
    // as it was.
    QTest::keyClick(row, Qt::Key_Space);
    QCOMPARE(f.store().text(), QStringLiteral("# Plan\n- [x] call\n"));
}

// Another program changes the note's first line while the rename field is
// open: the title follows, and what is typed stays in the field.
void TestNotesView::renameFieldOutlivesAnOutsideTitleChange()
{
    NotesViewFixture f;
    TitleMenu* menu = f.view->titleMenu();
    menu->beginRename();
    QTRY_VERIFY(menu->renameField()->hasFocus());
    QTest::keyClicks(menu->renameField(), QStringLiteral("Typed name"));
    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::renameOver, f.store().notePath(f.store().currentID()),
                                 "# Retitled elsewhere\n"));
    // Polled, since the outside change is taken up only after it has settled. By then the field
    // holds typed text that the new title must not overwrite.
    QTRY_COMPARE(menu->title(), QStringLiteral("Retitled elsewhere"));
    QVERIFY(menu->isEditing());
    QVERIFY(menu->renameField()->hasFocus());
    QCOMPARE(menu->renameField()->text(), QStringLiteral("Typed name"));
    QTest::keyClick(menu->renameField(), Qt::Key_Return);
    QVERIFY(!menu->isEditing());
    // Return stores the typed name apart from the text, so the other program's first line stays in
    // the note.
    QCOMPARE(f.store().current().name, std::optional<QString>("Typed name"));
    QCOMPARE(f.store().text(), QStringLiteral("# Retitled elsewhere\n"));
}

// A version another program left that is no text is kept aside, the note
// stays as typed, and the user is told where the version went.
void TestNotesView::outsideVersionThatIsNoTextIsToldOf()
{
    NotesViewFixture f;
    f.view->editor()->setFocus();
    f.view->editor()->moveCursor(QTextCursor::End);
    {
        bool done = false;
        // Calls back while the note is being written, so the other program's bytes land in the
        // middle of our own save. The block around it removes the hook before the checks.
        const OutsideWriter::DuringWrite during(
            [&](const QString& at) {
                // std::exchange gives back false on the first call and true afterwards, so only
                // one write is disturbed, even if the hook runs again.
                if (!std::exchange(done, true))
                    QVERIFY(OutsideWriter::write(OutsideWriter::Kind::rewriteInPlace, at, QByteArray("\0\xff", 2)));
            },
            false);
        QTest::keyClicks(f.view->editor(), QStringLiteral("x"));
    }
    QTRY_COMPARE(f.alerts.size(), 1);
    QCOMPARE(f.alerts.constFirst().title,
             QStringLiteral("Another program's version of \u201CWelcome\u201D can't be read"));
    // Only the opening is compared, as the name of the kept file follows it.
    QVERIFY(f.alerts.constFirst().message.startsWith(QStringLiteral("It was kept in the notes folder as \u201C")));
    QCOMPARE(f.currentFile(), NotesStore::kWelcomeText.toUtf8() + "x");
}

void TestNotesView::renamedOnBothSidesIsToldOnce_data()
{
    QTest::addColumn<bool>("toolShown");
    QTest::newRow("tool shown") << true;
    QTest::newRow("tool not shown, opened later") << false;
}

// Another program renames the note while it is renamed here: ours stays,
// and theirs, kept nowhere else, is named to the user once, also when the
// notes tool was not shown at the time.
void TestNotesView::renamedOnBothSidesIsToldOnce()
{
    QFETCH(bool, toolShown);
    NotesViewFixture f;
    f.store().rename(QStringLiteral("First name"));
    const QString names = f.store().folder() + QStringLiteral("/names.json");
    const auto read = [&names] {
        QFile file(names);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The names file is written some time after the rename, and the outside version below is made
    // from its contents, so the first name must be there before going on.
    QTRY_VERIFY(read().contains("First name"));
    const QByteArray before = read();
    // Created before either side renames, so no signal is missed.
    QSignalSpy told(&f.store(), &NotesStore::renamedOnBothSides);
    if (!toolShown)
        f.view.reset();
    {
        // The other program's file is ours with just the name replaced. The copy is needed because
        // replace changes the array it is called on, and the writer also gets the bytes as they
        // were before.
        OutsideShapes::Writer writer(OutsideShapes::Shape::pieces, names, before,
                                     QByteArray(before).replace("First name", "Their name"), 100);
        // Puts our rename shortly after the other program has begun its write in pieces, so the
        // two overlap.
        QTest::qWait(20);
        f.store().rename(QStringLiteral("Our name"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(told.count(), 1, 5000);
    if (!toolShown) {
        // The conflict has been signalled, but with no view it can't be shown; it has to wait for
        // the view made next.
        QTest::qWait(100);
        QVERIFY(f.alerts.isEmpty());
        f.view = std::make_unique<NotesView>(*f.model);
        f.view->setAlertSink([&f](const Alert& a) { f.alerts << a; });
    }
    QTRY_COMPARE(f.alerts.size(), 1);
    // Our name comes first in the alert, then theirs.
    QCOMPARE(f.alerts.constFirst(), NotesView::renamedOnBothSidesAlert(QStringLiteral("Our name"), QStringLiteral("Their name")));
    // Time for a repeat to turn up; the clash must be told only once.
    QTest::qWait(300);
    QCOMPARE(f.alerts.size(), 1);
}

void TestNotesView::keysAfterTheFormattedViewReachTheNote_data()
{
    QTest::addColumn<QString>("text");
    // All the accents combine with the one letter, so 50,002 characters, line break included, draw
    // as a single sign on one line. The Arabic row does the same with vowel marks.
    QTest::newRow("a letter under 50,000 accents") << u'e' + QString(50'000, QChar(0x0301)) + u'\n';
    QTest::newRow("Arabic with 20,000 harakat") << QStringLiteral("\u0628") + QString(20'000, QChar(0x064E)) + u'\n';
    QTest::newRow("prose") << QStringLiteral("Some words.\n");
}

// Shown formatted, then back to the Markdown by its button: the keys typed
// next reach the note, whatever it holds.
void TestNotesView::keysAfterTheFormattedViewReachTheNote()
{
    QFETCH(QString, text);
    NotesViewFixture f;
    f.store().setText(text);
    QTest::mouseClick(f.view->previewButton(), Qt::LeftButton);
    QVERIFY(f.view->preview());
    // Very long clusters can take a while, so this allows 10 seconds where QTRY macros normally
    // give up after 5.
    QTRY_VERIFY_WITH_TIMEOUT(f.view->preview()->seamsSettled(), 10'000);
    QTest::mouseClick(f.view->sourceButton(), Qt::LeftButton);
    QVERIFY(f.view->editor());
    QTRY_COMPARE(QApplication::focusWidget(), f.view->editor());
    // Ctrl+End goes to the end of the whole text. Each row ends with a line break, so the Q stands
    // alone on the last line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Q"));
    // Compares the whole file, so a mark lost or reordered on the way through the formatted view
    // would show as well.
    QCOMPARE(f.currentFile(), (text + u'Q').toUtf8());
}

QTEST_MAIN(TestNotesView)
#include "tst_notesview.moc"
