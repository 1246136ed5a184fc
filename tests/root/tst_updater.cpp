/*
 * Drives Updater in both ways it can be made: as in a test run, where there is no checker, and
 * around a checker handed in. A request goes in through checkForUpdates() and the answer is read
 * from the first argument of updateCheckFinished. Each test names a settings file of its own in
 * one shared temporary folder, so that nothing stored by one test reaches another.
 */
#include "root/Updater.h"
#include "platform/Defaults.h"
#include "platform/LoopbackFeed.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestUpdater : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void testRunsStartNoChecker()
    {
        Defaults settings(m_dir.filePath(QStringLiteral("test-run.json")));
        Updater updater(settings, true);
        QVERIFY(!updater.checker());
        // The spies come before the first call, because a QSignalSpy records only what is emitted
        // after it was made.
        QSignalSpy changed(&updater, &Updater::automaticallyChecksForUpdatesChanged);
        QSignalSpy finished(&updater, &Updater::updateCheckFinished);
        QVERIFY(!updater.automaticallyChecksForUpdates());
        updater.setAutomaticallyChecksForUpdates(true);
        QVERIFY(!updater.automaticallyChecksForUpdates());
        // Asked to check, it says why it won't rather than nothing at all.
        updater.checkForUpdates();
        // The answer may come during the call or later from the event loop. The count covers the
        // first case, since wait() notices only a new signal.
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        const auto result = finished.at(0).at(0).value<UpdateCheckResult>();
        QCOMPARE(result.outcome, UpdateCheckResult::Outcome::offInTestRun);
        QVERIFY(result.userInitiated);
        // The refused switch must announce nothing, or listeners would take it as turned on.
        QCOMPARE(changed.count(), 0);
    }

    void switchReachesTheChecker()
    {
        Defaults settings(m_dir.filePath(QStringLiteral("switch.json")));
        Updater updater(new UpdateChecker(settings, QStringLiteral("1.0.0")), nullptr);
        QSignalSpy changed(&updater, &Updater::automaticallyChecksForUpdatesChanged);
        QVERIFY(!updater.automaticallyChecksForUpdates());
        updater.setAutomaticallyChecksForUpdates(true);
        QVERIFY(updater.automaticallyChecksForUpdates());
        QCOMPARE(changed.count(), 1);
        updater.setAutomaticallyChecksForUpdates(false);
        QVERIFY(!updater.automaticallyChecksForUpdates());
        QCOMPARE(changed.count(), 2);
        // Switching off stores false and does not remove the key, so a choice to stay off differs
        // from no choice.
        QCOMPARE(settings.boolValue(QStringLiteral("automaticallyChecksForUpdates")), std::optional<bool>(false));
    }

    void checkWithoutAFeedSaysSo()
    {
        Defaults settings(m_dir.filePath(QStringLiteral("nofeed.json")));
        Updater updater(new UpdateChecker(settings, QStringLiteral("1.0.0")), nullptr);
        QSignalSpy finished(&updater, &Updater::updateCheckFinished);
        updater.checkForUpdates();
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        const auto result = finished.at(0).at(0).value<UpdateCheckResult>();
        QCOMPARE(result.outcome, UpdateCheckResult::Outcome::notConfigured);
    }

    void checkAgainstAConfiguredFeed()
    {
        LoopbackFeed feed;
        QVERIFY(feed.isListening());
        // 2.0 is above the 1.0.0 given to the checker below, so the outcome is an available
        // update.
        feed.body = "{\"version\":\"2.0\",\"url\":\"https://example.org/tindelle\",\"notes\":\"New tools.\"}";
        Defaults settings(m_dir.filePath(QStringLiteral("feed.json")));
        settings.setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        Updater updater(new UpdateChecker(settings, QStringLiteral("1.0.0")), nullptr);
        QSignalSpy started(&updater, &Updater::updateCheckStarted);
        QSignalSpy finished(&updater, &Updater::updateCheckFinished);
        updater.checkForUpdates();
        // Waits without looking at the count first: the reply comes over a loopback connection and
        // needs the event loop, which runs only from here on.
        QVERIFY(finished.wait(10'000));
        QCOMPARE(started.count(), 1);
        const auto result = finished.at(0).at(0).value<UpdateCheckResult>();
        QCOMPARE(result.outcome, UpdateCheckResult::Outcome::updateAvailable);
        QCOMPARE(result.latestVersion, QStringLiteral("2.0"));
        QCOMPARE(result.downloadUrl, QUrl(QStringLiteral("https://example.org/tindelle")));
        QCOMPARE(result.notes, QStringLiteral("New tools."));
        QVERIFY(result.userInitiated);
    }
};

// No window or clipboard is used, so a plain core application is enough; its event loop serves the
// waits and the loopback connection.
QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
