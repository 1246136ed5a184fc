/*
 * Checks how update results turn into message boxes: which of them open a window, what it says,
 * and how one window gives way to the next. Nearly all tests drive the dialog through an updater
 * that just emits its two signals; one runs the real checker against a loopback server. A null
 * dialog.window() is what the tests take as silence. The updater is declared before the dialog
 * that refers to it, so it is destroyed after it.
 */
#include "platform/Defaults.h"
#include "platform/LoopbackFeed.h"
#include "root/Updater.h"
#include "settings/UpdateDialog.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using Outcome = UpdateCheckResult::Outcome;
// Registers the enum with Qt's meta-type system, through which addColumn and QFETCH pass it. The
// macro has to stand at global scope and ahead of its first use.
Q_DECLARE_METATYPE(Outcome)

// An updater whose answers the test hands in.
class ScriptedUpdater : public Updater
{
public:
    // Hands over null where the end-to-end test passes an UpdateChecker, so what the dialog hears
    // comes from answer() and start().
    ScriptedUpdater()
        : Updater(nullptr, nullptr)
    {
    }
    // Tests look at the window straight after this call, with no event loop turn between, so they
    // count on the dialog reacting before the emit returns.
    void answer(const UpdateCheckResult& result) { Q_EMIT updateCheckFinished(result); }
    void start(bool userWaiting) { Q_EMIT updateCheckStarted(userWaiting); }
};

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// its namesake, which then runs once per row with fresh local objects.
class TestUpdateDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rule across the rows: a result the user asked for is shown whatever it is, a scheduled
    // one only if there is a new version. Rows with shown set to false leave the headline empty,
    // as it is not compared.
    void answers_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("headline");
        QTest::newRow("asked: new version") << Outcome::updateAvailable << true << true
                                            << "A new version of Tindelle is available!";
        QTest::newRow("scheduled: new version still speaks up")
            << Outcome::updateAvailable << false << true << "A new version of Tindelle is available!";
        QTest::newRow("asked: up to date") << Outcome::upToDate << true << true << "You\u2019re up to date!";
        QTest::newRow("scheduled: up to date stays quiet") << Outcome::upToDate << false << false << "";
        QTest::newRow("asked: nothing configured says so") << Outcome::notConfigured << true << true
                                                           << "No updates configured";
        QTest::newRow("asked in a test run: checks are off")
            << Outcome::offInTestRun << true << true << "Update checks are off in test runs";
        QTest::newRow("asked: failure") << Outcome::failed << true << true << "Update check failed";
        QTest::newRow("scheduled: failure stays quiet") << Outcome::failed << false << false << "";
    }
    void answers()
    {
        QFETCH(Outcome, outcome);
        QFETCH(bool, asked);
        QFETCH(bool, shown);
        QFETCH(QString, headline);
        ScriptedUpdater updater;
        UpdateDialog dialog(updater);
        UpdateCheckResult result;
        result.outcome = outcome;
        result.userInitiated = asked;
        // The same texts are filled in for each outcome, so the headline must follow from the
        // outcome alone: the up-to-date row also carries version 1.1 and an error, yet neither may
        // change its words.
        result.currentVersion = QStringLiteral("1.0.0");
        result.latestVersion = QStringLiteral("1.1");
        result.error = QStringLiteral("Connection refused");
        updater.answer(result);
        QCOMPARE(dialog.window() != nullptr, shown);
        // A quiet row has no window, so the lines below would dereference null.
        if (!shown)
            return;
        QCOMPARE(dialog.window()->text(), headline);
        QCOMPARE(dialog.window()->windowTitle(), QStringLiteral("Software Update"));
        dialog.window()->close();
    }

    void explanations_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("new version") << Outcome::updateAvailable
                                     << "Tindelle 1.1 is now available\u2014you have 1.0.0.\n\nFaster sheets.";
        QTest::newRow("up to date") << Outcome::upToDate << "Tindelle 1.0.0 is currently the newest version available.";
        QTest::newRow("nothing configured")
            << Outcome::notConfigured
            << "This copy of Tindelle has no update address set, so it can\u2019t look for new versions.";
        QTest::newRow("failure gives the reason") << Outcome::failed << "Connection refused";
    }
    // Needs no dialog, as explanation() is called on the class. Each row gets the same notes and
    // error, which shows that notes appear just with a new version and the error just with a
    // failure.
    void explanations()
    {
        QFETCH(Outcome, outcome);
        QFETCH(QString, text);
        UpdateCheckResult result;
        result.outcome = outcome;
        result.currentVersion = QStringLiteral("1.0.0");
        result.latestVersion = QStringLiteral("1.1");
        result.notes = QStringLiteral("Faster sheets.");
        result.error = QStringLiteral("Connection refused");
        QCOMPARE(UpdateDialog::explanation(result), text);
    }

    // Notes come from outside: markup in them is shown as text.
    void feedTextsAreNeverMarkup()
    {
        ScriptedUpdater updater;
        UpdateDialog dialog(updater);
        UpdateCheckResult result;
        result.outcome = UpdateCheckResult::Outcome::updateAvailable;
        result.userInitiated = true;
        result.latestVersion = QStringLiteral("2.0");
        result.notes = QStringLiteral("<a href=\"https://evil.example\">click</a> <img src=x>");
        updater.answer(result);
        QVERIFY(dialog.window());
        const QString informative = dialog.window()->informativeText();
        // The expected piece stops before the quotation mark, so the check holds whether or not
        // quotes are escaped too.
        QVERIFY2(informative.contains(QStringLiteral("&lt;a href=")), qPrintable(informative));
        QVERIFY(informative.contains(QStringLiteral("click&lt;/a&gt; &lt;img src=x&gt;")));
        // Finding the escaped form does not rule out a raw copy elsewhere in the text, hence these
        // two negative checks.
        QVERIFY(!informative.contains(QStringLiteral("<a ")));
        QVERIFY(!informative.contains(QStringLiteral("<img")));
        // No download link was offered, so there is nothing to press but OK.
        QVERIFY(!dialog.window()->findChild<QPushButton*>(QStringLiteral("update.download")));
        dialog.window()->close();
    }

    // Neither the running check nor its answer blocks the application: a
    // window of the app (standing for the panel) still takes clicks.
    void windowsNeverBlockTheApp_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("while checking") << false;
        QTest::newRow("answer shown") << true;
    }
    void windowsNeverBlockTheApp()
    {
        QFETCH(bool, answered);
        QPushButton other(QStringLiteral("Elsewhere"));
        other.show();
        // Clicks are sent to this window later, so it must really be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QSignalSpy clicked(&other, &QPushButton::clicked);
        ScriptedUpdater updater;
        UpdateDialog dialog(updater);
        updater.start(true);
        if (answered) {
            UpdateCheckResult result;
            result.outcome = Outcome::upToDate;
            result.userInitiated = true;
            updater.answer(result);
        }
        QVERIFY(dialog.window() && dialog.window()->isVisible());
        QCOMPARE(dialog.showsChecking(), !answered);
        QTest::mouseClick(&other, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(dialog.window()->windowModality(), Qt::NonModal);
        // Looks at the whole application, where the line above looks just at the dialog's own
        // window.
        QVERIFY(!QApplication::activeModalWidget());
        dialog.window()->close();
    }

    // A check the user asked for shows at once that it runs; a scheduled
    // one stays quiet. The answer takes the checking window's place.
    void checkingShowsAtOnce()
    {
        ScriptedUpdater updater;
        UpdateDialog dialog(updater);
        updater.start(false);
        QVERIFY(!dialog.window());
        updater.start(true);
        QVERIFY(dialog.showsChecking());
        QCOMPARE(dialog.window()->text(), QStringLiteral("Checking for updates\u2026"));
        // A QPointer turns null when its object is destroyed, which lets the test see the old
        // window go.
        QPointer<QMessageBox> checking = dialog.window();
        // Asked again while it runs: the same window.
        updater.start(true);
        QCOMPARE(dialog.window(), checking.data());
        UpdateCheckResult result;
        result.outcome = Outcome::failed;
        result.userInitiated = true;
        updater.answer(result);
        // Waits with the event loop running, so a deletion put off until then also counts.
        QTRY_VERIFY(!checking);
        QVERIFY(!dialog.showsChecking());
        QCOMPARE(dialog.window()->text(), QStringLiteral("Update check failed"));
        dialog.window()->close();
    }

    // Against a server that falls silent after its headers: "Checking" at
    // once, then the timeout's words; or, cancelled, no answer at all.
    void slowServerEndToEnd_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("waits for the timeout") << false;
        QTest::newRow("cancelled") << true;
    }
    void slowServerEndToEnd()
    {
        QFETCH(bool, cancel);
        LoopbackFeed feed;
        QVERIFY(feed.isListening());
        feed.mode = LoopbackFeed::Mode::silentAfterHeaders;
        QTemporaryDir dir;
        Defaults settings(dir.filePath(QStringLiteral("prefs.json")));
        // Set before the checker is built and the check begins, so the request goes to the
        // loopback server.
        settings.setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        // The pointer is kept after the updater receives it, so the cancel row can ask whether the
        // check has stopped.
        auto* checker = new UpdateChecker(settings, QStringLiteral("1.0.0"));
        checker->setTimeLimits(700, 20'000);
        Updater updater(checker, nullptr);
        UpdateDialog dialog(updater);
        updater.checkForUpdates();
        QVERIFY(dialog.showsChecking());
        QVERIFY(dialog.window()->isVisible());
        if (cancel) {
            auto* button = dialog.window()->button(QMessageBox::Cancel);
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_VERIFY(!checker->isChecking());
            QTRY_VERIFY(!dialog.window());
            // Keeps events flowing for another second, giving a late answer the chance to open a
            // window before the next line looks.
            QTest::qWait(1000);
            QVERIFY(!dialog.window());
            return;
        }
        // Both conditions are needed: showsChecking() could also be false with no window at all.
        // The explicit 10 seconds replace the macro's default of 5.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.window() && !dialog.showsChecking(), 10'000);
        QCOMPARE(dialog.window()->text(), QStringLiteral("Update check failed"));
        QVERIFY2(dialog.window()->informativeText().contains(QStringLiteral("did not answer in time")),
                 qPrintable(dialog.window()->informativeText()));
        dialog.window()->close();
    }

    void downloadButtonOnlyWithAnAddress()
    {
        ScriptedUpdater updater;
        UpdateDialog dialog(updater);
        UpdateCheckResult result;
        result.outcome = UpdateCheckResult::Outcome::updateAvailable;
        result.userInitiated = true;
        result.downloadUrl = QUrl(QStringLiteral("https://example.org/tindelle"));
        updater.answer(result);
        // Found by object name, the same one that must yield null when the result has no address.
        auto* download = dialog.window()->findChild<QPushButton*>(QStringLiteral("update.download"));
        QVERIFY(download);
        QCOMPARE(download->text(), QStringLiteral("Download\u2026"));
        // A second answer replaces the first window.
        QPointer<QMessageBox> first = dialog.window();
        // The address stays in the reused result; just the outcome changes.
        result.outcome = UpdateCheckResult::Outcome::upToDate;
        updater.answer(result);
        QTRY_VERIFY(!first);
        QVERIFY(dialog.window());
        dialog.window()->close();
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
