// Quitting settles the documents whose last write failed: each is written
// again; what still can't be saved is asked about ("Quit Anyway" or
// "Cancel", which keeps the app), except when a signal asked, which has no
// one to answer. Keys typed as the question comes up never answer it.
#include "support/DocumentChange.h"
#include "support/FileSizeLimit.h"

#include "app/PanelView.h"
#include "app/QuitFlow.h"
#include "app/ToolViews.h"
#include "core/Prefs.h"
#include "core/SaveFailures.h"
#include "notes/NotesStore.h"
#include "panel/TitleMenu.h"
#include "todo/TodoStore.h"
#include "todo/view/TodoRow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace DocumentChange;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file where a store's folder should be: every write into it fails.
void block(const QString& folder)
{
    QVERIFY(QDir(folder).removeRecursively());
    QFile file(folder);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestQuitFlow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aFailedWriteIsSettledAtQuit_data() { addKinds(); }

    void aFailedWriteIsSettledAtQuit()
    {
        QFETCH(Kind, kind);
        ModelFixture f;
        QuitFlow flow(*f);
        QList<Alert> asked;
        bool quitAnyway = false;
        flow.setConfirmSink([&](const Alert& question, const QString& action) {
            asked << question;
            return action == QuitFlow::kQuitAnyway && quitAnyway;
        });
        const Document document = change(f, kind, QStringLiteral("first"));
        const QByteArray old = contents(document.file);
        const QString longer = QString(20'000, u'x') + QStringLiteral("unsaved");
        {
            const FileSizeLimit limit(rlim_t(old.size() + 1));
            QVERIFY(limit.isSet());
            change(f, kind, longer);

            // Still failing: the user is asked, and Cancel keeps the run.
            QVERIFY(!flow.prepare(QuitFlow::Asker::user));
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first().title, QStringLiteral("Tindelle couldn't save \u201c") + document.name + u'\u201d');
            QVERIFY2(asked.first().message.startsWith(QStringLiteral("The file is larger than this system allows.")),
                     qPrintable(asked.first().message));
            QVERIFY(!flow.isApproved());
            QVERIFY(holds(f, kind, longer));
            // A signal has no one to ask.
            QVERIFY(flow.prepare(QuitFlow::Asker::signal));
            QCOMPARE(asked.size(), 1);
            quitAnyway = true;
            QVERIFY(flow.prepare(QuitFlow::Asker::user));
            QCOMPARE(asked.size(), 2);
            QCOMPARE(contents(document.file), old);
        }
        // With room again the retry lands and nothing is asked.
        asked.clear();
        QVERIFY(flow.prepare(QuitFlow::Asker::user));
        QVERIFY(asked.isEmpty());
        QVERIFY(f->saves->failing().isEmpty());
        QVERIFY2(contents(document.file).contains(longer.toUtf8()), qPrintable(document.file));
    }

    void severalDocumentsAreNamedInOneQuestion()
    {
        ModelFixture f;
        block(f->sheets->folder());
        block(f->notes->folder());
        f->sheets->set(QStringLiteral("A1"), QStringLiteral("Lamp"));
        f->notes->setText(QStringLiteral("# Groceries\n"));
        const Alert question = QuitFlow::question(f->saves->failing());
        QCOMPARE(question.title, QStringLiteral("Tindelle couldn't save 2 documents"));
        QVERIFY2(question.message.startsWith(
                     QStringLiteral("\u201cDesk budget\u201d: A file stands where a folder should be.\n"
                                    "\u201cGroceries\u201d: A file stands where a folder should be.\n")),
                 qPrintable(question.message));
    }

    // A field being typed in when the run ends is left as a click elsewhere
    // leaves it: a to-do being edited and a note's new name keep what was
    // typed, whoever asked to quit.
    void whatIsTypedInAFieldIsKeptAtQuit_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<int>("asker");
        QTest::newRow("to-do, Quit") << Tool::todo << int(QuitFlow::Asker::user);
        QTest::newRow("to-do, signal") << Tool::todo << int(QuitFlow::Asker::signal);
        QTest::newRow("note name, Quit") << Tool::notes << int(QuitFlow::Asker::user);
        QTest::newRow("note name, signal") << Tool::notes << int(QuitFlow::Asker::signal);
    }

    void whatIsTypedInAFieldIsKeptAtQuit()
    {
        QFETCH(Tool, tool);
        QFETCH(int, asker);
        ModelFixture f;
        f->prefs->setTool(tool);
        if (tool != Tool::todo)
            f->notes->setText(QStringLiteral("Groceries\n"));
        PanelView view(*f, &makeToolView);
        view.resize(400, 480);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QWidget* field = nullptr;
        const QString first = f->todo->items().isEmpty() ? QString() : f->todo->items().first().text;
        if (tool == Tool::todo) {
            auto* row = view.currentToolView()->findChild<TodoRow*>();
            QVERIFY(row);
            row->startEditing();
            QTRY_VERIFY(row->editor() && row->editor()->hasFocus());
            field = row->editor();
            QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        } else {
            auto* title = view.currentToolView()->findChild<TitleMenu*>();
            QVERIFY(title);
            title->beginRename();
            auto* edit = title->findChild<QLineEdit*>();
            QTRY_VERIFY(edit && edit->hasFocus());
            field = edit;
            QTest::keyClick(field, Qt::Key_End);
        }
        QTest::keyClicks(field, QStringLiteral(" oat"));

        QuitFlow flow(*f);
        QVERIFY(flow.prepare(QuitFlow::Asker(asker)));
        if (tool == Tool::todo) {
            QVERIFY(!f->todo->items().isEmpty());
            QCOMPARE(f->todo->items().first().text, first + QStringLiteral(" oat"));
        } else {
            QCOMPARE(f->notes->current().title(), QStringLiteral("Groceries oat"));
        }
    }

    // Return pressed as the question comes up (a key meant for the note)
    // would choose its default button; it is held back, and the user's
    // click answers.
    void keysTypedAsTheQuestionComesUpDoNotAnswerIt()
    {
        ModelFixture f;
        block(f->sheets->folder());
        f->sheets->set(QStringLiteral("A1"), QStringLiteral("Lamp"));
        QuitFlow flow(*f);
        bool upAfterReturn = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Return);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key_Space);
            QTimer::singleShot(100, box, [&upAfterReturn, box] {
                upAfterReturn = box->isVisible();
                for (QAbstractButton* button : box->buttons()) {
                    if (button->text() == QuitFlow::kQuitAnyway)
                        QTest::mouseClick(button, Qt::LeftButton);
                }
            });
        });
        poll.start();
        QVERIFY(flow.prepare(QuitFlow::Asker::user));
        QVERIFY(upAfterReturn);
    }
};

QTEST_MAIN(TestQuitFlow)
#include "tst_quitflow.moc"
