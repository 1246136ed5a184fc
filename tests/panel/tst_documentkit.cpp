/*
 * Drives the panel's alerts, confirmations, document menu and file drops with real widgets and
 * events, and compares what comes out. Alerts and confirmations go two ways: to sinks set on the
 * host, which answer at once, or to a modal message box. A box blocks the calling test, so its
 * answer has to be queued on a timer before the call that opens it. Drop events are sent straight
 * to the view, while opening a dropped file is put off until the event loop runs again, so that
 * test first checks that nothing has happened yet.
 */
#include "panel/AlertHost.h"
#include "panel/DocumentMenu.h"
#include "panel/FileDropTarget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>

namespace {

// Clicks `button` in the next message box and tells what the box showed and
// whether a flag was raised while it was up.
struct BoxAnswer {
    QString text;
    QString informative;
    QStringList buttons;
    bool flagWhileShown = false;
};
// Call this before the code that opens the box. `seen` and `flag` are used when the timer fires,
// so both must still be alive then.
void answerNextBox(const QString& button, BoxAnswer& seen, const bool* flag = nullptr)
{
    // The caller is about to block inside the box's own event loop, and a zero timer fires from
    // within that loop, when the box is already the active modal widget.
    QTimer::singleShot(0, [button, &seen, flag] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Everything is copied out before the click, because the click ends the box.
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.flagWhileShown = flag && *flag;
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        // The match is on the exact visible text. If no button carries it, nothing is clicked and
        // the box stays up.
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == button)
                b->click();
        }
    });
}

QStringList actionTexts(const QMenu& menu)
{
    // Separators become a dash, so one list comparison checks the entries, their order and where
    // the divider falls.
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

} // namespace

class TestDocumentKit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deleteQuestionNamesTheDocument()
    {
        QCOMPARE(Alert::deleteQuestion(QStringLiteral("Q1/Q2")),
                 (Alert {"Delete \u201cQ1/Q2\u201d?", "This can't be undone."}));
        // A second argument takes the place of the default "can't be undone" message.
        QCOMPARE(Alert::deleteQuestion(QStringLiteral("Ideas"), QStringLiteral("It goes to the Trash.")).message,
                 QString("It goes to the Trash."));
    }

    void sinksTakeTheAlertsAndRaiseTheFlags()
    {
        QWidget owner;
        AlertHost host(owner);
        bool showing = false;
        QList<Alert> shown;
        host.setAlertSink([&](const Alert& alert) {
            // The host has to raise the caller's flag before it hands the alert over, and lower it
            // by the time alert() returns.
            QVERIFY(showing);
            shown << alert;
        });
        host.alert({"That file couldn't be opened", "Only text."}, &showing);
        QVERIFY(!showing);
        QCOMPARE(shown, (QList<Alert> {{"That file couldn't be opened", "Only text."}}));

        bool asking = false;
        QString action;
        host.setConfirmSink([&](const Alert&, const QString& offered) {
            action = offered;
            // Answering with the flag itself makes one check do two jobs: confirm() is true only
            // if the flag was up during the call and the sink's answer came back unchanged.
            return asking;
        });
        QVERIFY(host.confirm(Alert::deleteQuestion("x"), "Delete Note", &asking));
        QCOMPARE(action, QString("Delete Note"));
        QVERIFY(!asking);
    }

    void windowsWithoutSinks()
    {
        QWidget owner;
        owner.show();
        AlertHost host(owner);
        bool showing = false;
        BoxAnswer seen;
        // With no sink set, alert() opens a real box and returns only after this queued click.
        answerNextBox("OK", seen, &showing);
        host.alert({"The note couldn't be saved there", {}}, &showing);
        QCOMPARE(seen.text, QString("The note couldn't be saved there"));
        QCOMPARE(seen.informative, QString());
        QCOMPARE(seen.buttons, QStringList {"OK"});
        QVERIFY(seen.flagWhileShown);
        QVERIFY(!showing);

        BoxAnswer cancelled;
        answerNextBox("Cancel", cancelled);
        QVERIFY(!host.confirm(Alert::deleteQuestion("Plan"), "Move to Trash"));
        QCOMPARE(cancelled.text, QString("Delete \u201cPlan\u201d?"));
        // A confirmation offers two buttons, the named action and Cancel, where a plain alert has
        // OK alone.
        QCOMPARE(cancelled.buttons.size(), 2);
        BoxAnswer chosen;
        answerNextBox("Move to Trash", chosen);
        QVERIFY(host.confirm(Alert::deleteQuestion("Plan"), "Move to Trash"));
    }

    // The title is said once, inside the box, whole (wrapped once it is
    // wider than the box may be) rather than cut short by a window manager
    // in the title bar.
    void alertTitleWrapsAndIsNotRepeated_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("one line") << QStringLiteral("That file isn't a picture Tindelle can open.");
        // Six copies make 270 characters, trailing space included, and the label must hold them
        // all, since its text is compared whole.
        QTest::newRow("wrapped") << QStringLiteral("That file isn't a picture Tindelle can open. ").repeated(6);
    }
    void alertTitleWrapsAndIsNotRepeated()
    {
        QFETCH(QString, title);
        QWidget owner;
        owner.show();
        QString windowTitle;
        bool bold = false;
        bool whole = false;
        // Results are stored here and checked after the box is gone, since a failing check would
        // leave only this lambda, with the box still up. If no box or label is found, `bold` and
        // `whole` stay false and the test fails.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            windowTitle = box->windowTitle();
            // This is the object name Qt gives the label that holds a message box's main text.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
                bold = label->font().bold();
                // Every word of the title fits in the label as laid out.
                const QRect needed =
                    label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), flags, label->text());
                whole = label->text() == title && needed.width() <= label->width() && needed.height() <= label->height()
                        && box->width() < 1000;
            }
            // Whichever button comes first will do; the click only lets showAlert() return.
            box->buttons().first()->click();
        });
        AlertHost::showAlert(&owner, {title, {}});
        QVERIFY(windowTitle != title);
        QCOMPARE(windowTitle, QGuiApplication::applicationDisplayName());
        QVERIFY(bold);
        QVERIFY(whole);
    }

    void documentMenu()
    {
        QMenu menu;
        menu.addAction("stale");
        QStringList ran;
        DocumentMenu::fill(menu, {{"Q&A", [&] { ran << "Q&A"; }}, {"Plan", [&] { ran << "Plan"; }}},
                           {{"New Note", [&] { ran << "new"; }}, {"Delete Note…", [&] { ran << "delete"; }, true}});
        // Refilled from scratch; "&" shows as itself.
        QCOMPARE(actionTexts(menu), (QStringList {"Q&&A", "Plan", "—", "New Note", "Delete Note…"}));
        // Triggering the separator runs nothing, so five actions give four entries in `ran`.
        for (QAction* action : menu.actions())
            action->trigger();
        QCOMPARE(ran, (QStringList {"Q&A", "Plan", "new", "delete"}));
        QVERIFY(menu.actions().last()->property("destructive").toBool());
        // Index 3 is "New Note": two documents come first and the separator takes index 2.
        QVERIFY(!menu.actions().at(3)->property("destructive").toBool());
    }

    void dropTarget()
    {
        QWidget view;
        QList<QUrl> dropped;
        // The handler's return value tells whether the urls were taken.
        new FileDropTarget(view, [&](const QList<QUrl>& urls) {
            dropped = urls;
            return !urls.isEmpty();
        });
        QVERIFY(view.acceptDrops());

        QMimeData text;
        text.setText("plain words");
        // Text without urls must be turned away when the drag enters, before any drop.
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &refused);
        QVERIFY(!refused.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/tmp/a.md"), QUrl::fromLocalFile("/tmp/b.md")});
        QDragEnterEvent offered(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &offered);
        QVERIFY(offered.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(&view, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(dropped.size(), 2);
    }

    void openFirstFileWaitsForTheDropToEnd()
    {
        QObject context;
        QStringList opened;
        int notLocal = 0;
        auto open = [&](const QString& path) { opened << path; };
        auto refuse = [&] { ++notLocal; };
        QVERIFY(!FileDropTarget::openFirstFile(context, {}, open, refuse));
        // True means the drop was taken, not that a file is open yet. Only the first url counts,
        // so two.md is never opened.
        QVERIFY(FileDropTarget::openFirstFile(
            context, {QUrl::fromLocalFile("/tmp/one.md"), QUrl::fromLocalFile("/tmp/two.md")}, open, refuse));
        // A url that isn't a local file still counts as taken, but ends in `refuse` instead of
        // `open`.
        QVERIFY(FileDropTarget::openFirstFile(context, {QUrl("https://example.com/a.md")}, open, refuse));
        QVERIFY(opened.isEmpty() && notLocal == 0);
        // The retrying comparison runs the event loop, which is what lets the delayed callbacks
        // happen.
        QTRY_COMPARE(opened, QStringList {"/tmp/one.md"});
        QTRY_COMPARE(notLocal, 1);
    }
};

QTEST_MAIN(TestDocumentKit)
#include "tst_documentkit.moc"
