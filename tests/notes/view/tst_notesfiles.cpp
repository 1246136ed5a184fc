/*
 * Drives the notes tool's open, export and delete commands through a real panel controller, with
 * file dialogs answered from Storage defaults and alerts shown as modal message boxes. Each test
 * runs between init and cleanup, which build a new fixture and controller and clear the shared
 * defaults. A test stores the dialog's answer, runs the command from the title menu or on the
 * view, then checks the store, the view and what the box showed. Where a box is expected, its
 * answer must be queued before the command, because the command does not return until the box is
 * closed.
 */
#include "NotesFixture.h"

#include "app/TrayPanelController.h"
#include "core/Storage.h"
#include "panel/TitleMenu.h"

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace {

// An unopenable file reads the same as an empty one, so this only suits comparisons with text that
// isn't empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills the caller's menu, which must stay alive while the returned action is used. Callers
// trigger the result unchecked, so the text has to match exactly, down to the one-character
// ellipsis.
QAction* titleMenuAction(NotesView& view, QMenu& menu, const QString& text)
{
    view.fillTitleMenu(menu);
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Answers the next modal message box by clicking the button with that text,
// and reports what it showed.
struct BoxAnswer {
    QString text;
    QString informative;
    QStringList buttons;
};

// The zero timer fires on the next turn of an event loop, which is the box's own loop once it is
// open. The caller's BoxAnswer is held by reference and must live until then; with no box active
// it stays empty.
void answerNextBox(const QString& button, BoxAnswer& seen)
{
    QTimer::singleShot(0, [button, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.text = box->text();
        seen.informative = box->informativeText();
        // Goes on after the click, so the list also holds the buttons that follow the clicked one.
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
            if (b->text() == button)
                b->click();
        }
    });
}

} // namespace

// The notes tool's file commands with the panel's real dialog services,
// answered in this test run from "testOpenFile", "testSaveFile" and
// "testSaveFormat", and its alerts as real message boxes.
class TestNotesFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Comes before the clear: if this fails, init returns and leaves the defaults alone.
        QVERIFY(Storage::isTesting());
        Storage::defaults().clear();
        m_tool = std::make_unique<NotesViewFixture>(false);
        m_controller = std::make_unique<TrayPanelController>(
            *m_tool->model, [](Tool, AppModel&, QWidget* parent) { return new QWidget(parent); });
        m_tool->model->panel = m_controller.get();
        // The real windows, not the recording sinks.
        m_tool->view->setAlertSink(nullptr);
        m_tool->view->setConfirmSink(nullptr);
    }
    void cleanup()
    {
        // The model holds a raw pointer to the controller as its panel, so the tool is taken down
        // while the controller still exists.
        m_tool.reset();
        m_controller.reset();
        Storage::defaults().clear();
    }

    void openMarkdownFileFromTheMenu()
    {
        NotesViewFixture& f = *m_tool;
        Storage::defaults().setValue("testOpenFile", f.file(QStringLiteral("Shopping List.md"), "- [ ] tea\n"));
        QMenu menu;
        titleMenuAction(*f.view, menu, QStringLiteral("Open Markdown File\u2026"))->trigger();
        QCOMPARE(f.store().text(), QStringLiteral("- [ ] tea\n"));
        QCOMPARE(f.view->titleMenu()->title(), QStringLiteral("Shopping List"));
        QVERIFY(f.view->state().preview());
    }

    void refusedFileShowsTheAlert()
    {
        NotesViewFixture& f = *m_tool;
        // One byte more than the 2,000,000 that the alert's 2 MB stands for.
        Storage::defaults().setValue("testOpenFile", f.file(QStringLiteral("big.md"), QByteArray(2'000'001, 'a')));
        BoxAnswer seen;
        answerNextBox(QStringLiteral("OK"), seen);
        f.view->openFile();
        QCOMPARE(seen.text, QStringLiteral("That file couldn't be opened"));
        QCOMPARE(seen.informative, QStringLiteral("Tindelle opens markdown and plain text files up to 2 MB."));
        QCOMPARE(seen.buttons, QStringList(QStringLiteral("OK")));
        QCOMPARE(f.store().notes().size(), 1);
        QVERIFY(!f.view->state().openFailed);
    }

    void exportToTheChosenPath()
    {
        NotesViewFixture& f = *m_tool;
        const QString out = f.model.data.filePath(QStringLiteral("Welcome.txt"));
        Storage::defaults().setValue("testSaveFile", out);
        Storage::defaults().setValue("testSaveFormat", 1);
        QMenu menu;
        titleMenuAction(*f.view, menu, QStringLiteral("Export Note\u2026"))->trigger();
        QCOMPARE(readFile(out), NotesStore::kWelcomeText.toUtf8());

        // The folder "missing" is not created, so this write has to fail.
        Storage::defaults().setValue("testSaveFile", f.model.data.filePath(QStringLiteral("missing/out.md")));
        BoxAnswer seen;
        answerNextBox(QStringLiteral("OK"), seen);
        f.view->exportNote();
        QCOMPARE(seen.text, QStringLiteral("The note couldn't be saved there"));
        QCOMPARE(seen.informative, QString());
    }

    void deleteAsksFirst()
    {
        NotesViewFixture& f = *m_tool;
        const QString id = f.store().currentID();
        BoxAnswer seen;
        answerNextBox(QStringLiteral("Cancel"), seen);
        f.view->askDelete();
        QCOMPARE(seen.text, QStringLiteral("Delete \u201cWelcome\u201d?"));
        QCOMPARE(seen.informative, QStringLiteral("The note goes to the Trash, so you can still get it back."));
        // Message boxes order their buttons by platform, so the texts are sorted before comparing.
        seen.buttons.sort();
        QCOMPARE(seen.buttons, QStringList({"Cancel", "Move to Trash"}));
        QCOMPARE(f.store().currentID(), id);
        BoxAnswer again;
        answerNextBox(QStringLiteral("Move to Trash"), again);
        f.view->askDelete();
        QVERIFY(f.store().currentID() != id);
        // Deleting the only note leaves a new one in its place, holding just "# ".
        QCOMPARE(f.store().text(), QStringLiteral("# "));
    }

private:
    std::unique_ptr<NotesViewFixture> m_tool;
    std::unique_ptr<TrayPanelController> m_controller;
};

QTEST_MAIN(TestNotesFiles)
#include "tst_notesfiles.moc"
