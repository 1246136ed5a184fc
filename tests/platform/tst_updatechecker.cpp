/*
 * Runs UpdateChecker against small HTTP servers on this machine and checks what it reports. The
 * feed address, the automatic setting and the time of the last look come from a Defaults file, so
 * a test fills that in first, then makes the checker, spies on its signals and calls checkNow for
 * a user's request or start for a scheduled one. The answer arrives in checkFinished with an
 * outcome, the versions, an error text and whether the user asked. Comparing versions, judging
 * addresses and parsing feeds are static calls, tested without a server.
 */
#include "platform/Defaults.h"
#include "platform/UpdateChecker.h"
#include "platform/LoopbackFeed.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using Outcome = UpdateCheckResult::Outcome;
Q_DECLARE_METATYPE(Outcome)

namespace {
// Feeds written with single quotes read better here than escaped ones.
QByteArray json(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}
} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    // Gives settings over a file name not used before, prefs1.json, then prefs2.json and so on, so
    // nothing one test stores reaches the next. The tests hold the pointer in a local made before
    // the checker, so the settings outlive the checker made over them.
    std::unique_ptr<Defaults> freshSettings()
    {
        return std::make_unique<Defaults>(m_dir.filePath(QStringLiteral("prefs%1.json").arg(++m_counter)));
    }

    // Takes the oldest result out of the spy, waiting up to ten seconds if there is none yet.
    // Looking first matters: wait() only notices signals that come after it is called. A default
    // result comes back when time runs out, and the spy's count afterwards tells of further
    // results only.
    static UpdateCheckResult waitForResult(QSignalSpy& spy)
    {
        if (spy.isEmpty() && !spy.wait(10'000))
            return {};
        return spy.takeFirst().at(0).value<UpdateCheckResult>();
    }

private Q_SLOTS:
    void versionsCompareAsDottedNumbers_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("newer minor") << "1.3" << "1.2.9" << 1;
        // A missing part counts as 0.
        QTest::newRow("trailing zero is equal") << "1.2" << "1.2.0" << 0;
        // Compared as text, 1.10 would come before 1.9.
        QTest::newRow("numbers, not text") << "1.10" << "1.9" << 1;
        QTest::newRow("older") << "0.9" << "1.0.0" << -1;
        QTest::newRow("unknown current is older than anything") << "1.0" << "?" << 1;
        QTest::newRow("two unknowns are equal") << "x" << "?" << 0;
    }
    void versionsCompareAsDottedNumbers()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = UpdateChecker::compareVersions(a, b);
        // Reduces the answer to 1, 0 or -1, so compareVersions is free to return any number of the
        // right sign.
        QCOMPARE((c > 0) - (c < 0), sign);
    }

    void feedAddressMustBeSecure_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("https") << "https://updates.example.org/feed.json" << true;
        QTest::newRow("plain http elsewhere is refused") << "http://updates.example.org/feed.json" << false;
        // Plain http passes for this machine alone, where the traffic doesn't cross a network.
        QTest::newRow("plain http to this machine") << "http://127.0.0.1:8080/feed.json" << true;
        QTest::newRow("localhost") << "http://localhost/feed.json" << true;
        QTest::newRow("file address") << "file:///tmp/feed.json" << false;
        QTest::newRow("no host") << "https:///feed.json" << false;
    }
    void feedAddressMustBeSecure()
    {
        QFETCH(QString, address);
        QFETCH(bool, acceptable);
        QCOMPARE(UpdateChecker::isAcceptableFeedAddress(QUrl(address)), acceptable);
    }

    void feedParsing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("download");
        QTest::newRow("full entry") << json("{'version':'1.3','url':'https://example.org/get','notes':'Faster.'}")
                                    << true << "https://example.org/get";
        // The entry itself stays usable: the new version can be reported, with an empty link.
        QTest::newRow("plain http download link is dropped")
            << json("{'version':'1.3','url':'http://example.org/get'}") << true << "";
        QTest::newRow("version must be text") << json("{'version':1.3}") << false << "";
        QTest::newRow("version must be dotted numbers") << json("{'version':'soon'}") << false << "";
        QTest::newRow("not an object") << QByteArray("[1,2]") << false << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << false << "";
    }
    void feedParsing()
    {
        // Hides the json() helper within this function.
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QString, download);
        const auto entry = UpdateChecker::parseFeed(json);
        QCOMPARE(entry.has_value(), readable);
        // An unreadable feed has no entry to look into, so its download column goes unused.
        if (entry)
            QCOMPARE(entry->downloadUrl.toString(), download);
    }

    void nothingConfiguredSaysSo()
    {
        auto settings = freshSettings();
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QVERIFY(!checker.isConfigured());
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        // Asking by hand gets an answer even with no address set, so the user isn't left waiting.
        checker.checkNow();
        const UpdateCheckResult result = waitForResult(spy);
        QCOMPARE(result.outcome, Outcome::notConfigured);
        QVERIFY(result.userInitiated);
    }

    void checkAgainstLoopbackFeed_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("latest");
        // The checker is given 1.0.0 as its own version, so 1.2 is newer, 1.0 equal and 0.9.5
        // older. latestVersion carries the feed's version in all three cases and is empty after a
        // failure.
        QTest::newRow("newer version is offered")
            << QByteArray("200 OK") << json("{'version':'1.2','url':'https://example.org/dl'}")
            << Outcome::updateAvailable << "1.2";
        QTest::newRow("same version is up to date")
            << QByteArray("200 OK") << json("{'version':'1.0'}") << Outcome::upToDate << "1.0";
        QTest::newRow("older version is up to date")
            << QByteArray("200 OK") << json("{'version':'0.9.5'}") << Outcome::upToDate << "0.9.5";
        QTest::newRow("unreadable feed fails") << QByteArray("200 OK") << QByteArray("nonsense") << Outcome::failed << "";
        QTest::newRow("missing feed fails") << QByteArray("404 Not Found") << QByteArray("{}") << Outcome::failed << "";
        QTest::newRow("oversized feed fails")
            << QByteArray("200 OK") << QByteArray(UpdateChecker::kMaxFeedBytes + 10, ' ') << Outcome::failed << "";
    }
    void checkAgainstLoopbackFeed()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(Outcome, outcome);
        QFETCH(QString, latest);

        LoopbackFeed feed;
        QVERIFY(feed.isListening());
        feed.status = status;
        feed.body = body;
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        checker.checkNow();
        const UpdateCheckResult result = waitForResult(spy);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.latestVersion, latest);
        QCOMPARE(result.currentVersion, QStringLiteral("1.0.0"));
        QVERIFY(result.userInitiated);
        QCOMPARE(feed.requests, 1);
        // The space after the path ends it, so a query added to the address would fail here.
        QVERIFY(feed.lastRequest.startsWith("GET /feed.json "));
        if (outcome == Outcome::failed)
            QVERIFY(!result.error.isEmpty());
    }

    // A server that keeps the check alive with a byte every few moments, and
    // one whose answer never ends: each check ends in time, and memory stays
    // bounded by the feed's cap, not by what the server sends.
    void misbehavingServerEndsTheCheck_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("trickles") << int(LoopbackFeed::Mode::trickle);
        QTest::newRow("never ends") << int(LoopbackFeed::Mode::endless);
    }
    void misbehavingServerEndsTheCheck()
    {
        QFETCH(int, mode);
        LoopbackFeed feed;
        feed.mode = LoopbackFeed::Mode(mode);
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        // Nothing is ever silent for the 1 s transfer timeout; the 3 s
        // deadline ends the trickle.
        checker.setTimeLimits(1'000, 3'000);
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        QElapsedTimer clock;
        clock.start();
        checker.checkNow();
        // A second request while the first runs is answered by it.
        checker.checkNow();
        const UpdateCheckResult result = waitForResult(spy);
        QCOMPARE(result.outcome, Outcome::failed);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(result.userInitiated);
        // Eight seconds leave room above the 3 s deadline and stay under the ten of waitForResult,
        // so a check that hangs fails.
        QVERIFY(clock.elapsed() < 8'000);
        QVERIFY(!checker.isChecking());
        // The first result was taken out of the spy; the second checkNow must not have added
        // another.
        QCOMPARE(spy.count(), 0);
        if (feed.mode == LoopbackFeed::Mode::trickle) {
            // The trickle has to last until about the deadline, with bytes arriving meanwhile, to
            // show that it was the deadline that ended it. The endless answer has no lower bound,
            // since it may reach the cap at once.
            QVERIFY(clock.elapsed() >= 2'500);
            QVERIFY(feed.sent >= 5);
        }
        // The reader held at most the cap and one read buffer of the answer.
        rusage usage = {};
        QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
        // ru_maxrss is the peak of the whole process so far, in kilobytes on Linux, so dividing by
        // 1024 gives megabytes.
        QVERIFY2(usage.ru_maxrss / 1024 < 300, qPrintable(QString::number(usage.ru_maxrss / 1024) + " MB"));
    }

    // A server that sends its headers and then nothing: the check ends after
    // the silence limit with the timeout's own words.
    void silenceAfterHeadersIsATimeout()
    {
        LoopbackFeed feed;
        feed.mode = LoopbackFeed::Mode::silentAfterHeaders;
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        // Silence ends the check after 0.5 s; the 20 s deadline is far beyond the time allowed
        // below, so it can't be what ended it.
        checker.setTimeLimits(500, 20'000);
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        QElapsedTimer clock;
        clock.start();
        checker.checkNow();
        const UpdateCheckResult result = waitForResult(spy);
        QCOMPARE(feed.requests, 1);
        QCOMPARE(result.outcome, Outcome::failed);
        QCOMPARE(result.error, QStringLiteral("The update server did not answer in time."));
        QCOMPARE(result.error, UpdateChecker::timeoutText());
        // 450 rather than 500 leaves slack for timers that fire a little early.
        QVERIFY2(clock.elapsed() >= 450 && clock.elapsed() < 10'000, QByteArray::number(clock.elapsed()));
    }

    // A user who asks while a scheduled look runs is told it runs; a
    // cancelled look ends without an answer, and the next one starts afresh.
    void startedTellsWhoWaitsAndCancelEndsSilently()
    {
        LoopbackFeed feed;
        // The silent answer keeps the look running while the test asks and cancels.
        feed.mode = LoopbackFeed::Mode::silentAfterHeaders;
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        settings->setValue(QStringLiteral("automaticallyChecksForUpdates"), true);
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QSignalSpy started(&checker, &UpdateChecker::checkStarted);
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        // No last look is stored, so one is due and begins without being asked.
        checker.start();
        QTRY_VERIFY(checker.isChecking());
        QCOMPARE(started.count(), 1);
        // The signal's argument tells whether a user asked: false for the scheduled look.
        QCOMPARE(started.at(0).at(0).toBool(), false);
        checker.checkNow();
        // The running look is announced again, now with true, as a user is waiting for it.
        QCOMPARE(started.count(), 2);
        QCOMPARE(started.at(1).at(0).toBool(), true);
        checker.cancel();
        QTRY_VERIFY(!checker.isChecking());
        QVERIFY(!finished.wait(300));

        feed.mode = LoopbackFeed::Mode::whole;
        feed.body = json("{'version':'1.0'}");
        checker.checkNow();
        // finished is still empty here, so the result taken belongs to the new look and not to the
        // cancelled one.
        const UpdateCheckResult result = waitForResult(finished);
        QCOMPARE(result.outcome, Outcome::upToDate);
        QVERIFY(result.userInitiated);
    }

    // Every hop must pass the feed address rule: https, or http to this machine.
    void redirectsFollowTheAddressRule_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("to http on 0.0.0.0") << "http://0.0.0.0:%1/next.json" << false;
        QTest::newRow("to http elsewhere") << "http://updates.example.org/next.json" << false;
        QTest::newRow("to a file") << "file:///etc/passwd" << false;
        QTest::newRow("to loopback http") << "http://127.0.0.1:%1/next.json" << true;
    }
    void redirectsFollowTheAddressRule()
    {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        // Two servers: feed answers with the redirect, target holds the version 2.0 it may lead
        // to.
        LoopbackFeed target;
        target.body = json("{'version':'2.0'}");
        LoopbackFeed feed;
        feed.status = "302 Found";
        feed.headers = "Location: " + location.arg(target.port()).toUtf8() + "\r\n";
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        checker.checkNow();
        const UpdateCheckResult result = waitForResult(spy);
        QCOMPARE(feed.requests, 1);
        QCOMPARE(result.outcome, followed ? Outcome::updateAvailable : Outcome::failed);
        // A refused hop must fail before the target is asked, not after its answer came.
        QCOMPARE(target.requests, followed ? 1 : 0);
    }

    void insecureFeedIsNeverFetched()
    {
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), QStringLiteral("http://updates.example.org/feed.json"));
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QSignalSpy started(&checker, &UpdateChecker::checkStarted);
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        checker.checkNow();
        QCOMPARE(waitForResult(spy).outcome, Outcome::failed);
        // Refused before a look begins, so the user sees a failure without a start.
        QCOMPARE(started.count(), 0);
    }

    void automaticSettingIsKept()
    {
        auto settings = freshSettings();
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QVERIFY(!checker.automaticallyChecks());
        QSignalSpy spy(&checker, &UpdateChecker::automaticallyChecksChanged);
        checker.setAutomaticallyChecks(true);
        // Setting the same value again changes nothing and sends no signal.
        checker.setAutomaticallyChecks(true);
        QCOMPARE(spy.count(), 1);
        // A second Defaults over the same file reads true, so the setting has been written out and
        // not just kept in memory.
        QVERIFY(Defaults(settings->filePath()).boolValue(QStringLiteral("automaticallyChecksForUpdates")).value());
        checker.setAutomaticallyChecks(false);
        QCOMPARE(spy.count(), 2);
        QVERIFY(!UpdateChecker(*settings, QStringLiteral("1.0.0")).automaticallyChecks());
    }

    // A hand-edited date far out of range (or not a number at all) can't be
    // turned into a time: the look is simply due.
    void implausibleLastCheckIsDue_data()
    {
        QTest::addColumn<double>("last");
        // Three of the four lie far in the future, where a plain comparison would never find the
        // look due.
        QTest::newRow("1e17") << 1e17;
        QTest::newRow("1e300") << 1e300;
        QTest::newRow("-1e300") << -1e300;
        QTest::newRow("just past 1e12") << 1.000001e12;
    }
    void implausibleLastCheckIsDue()
    {
        QFETCH(double, last);
        LoopbackFeed feed;
        feed.body = json("{'version':'1.0'}");
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        settings->setValue(QStringLiteral("automaticallyChecksForUpdates"), true);
        settings->setValue(QStringLiteral("lastUpdateCheck"), last);
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        checker.start();
        QCOMPARE(waitForResult(spy).outcome, Outcome::upToDate);
        QCOMPARE(feed.requests, 1);
    }

    // A scheduled look happens once a day at most and speaks only through
    // a result marked as not asked for.
    void scheduledLookOnlyWhenDue_data()
    {
        QTest::addColumn<bool>("automatic");
        // -1 means that no last look is stored.
        QTest::addColumn<double>("hoursSinceLast");
        QTest::addColumn<int>("requests");
        QTest::newRow("never looked: looks") << true << -1.0 << 1;
        // 25 hours is just over the day that has to pass.
        QTest::newRow("looked a day ago: looks") << true << 25.0 << 1;
        QTest::newRow("looked an hour ago: waits") << true << 1.0 << 0;
        QTest::newRow("automatic checks off: never") << false << -1.0 << 0;
    }
    void scheduledLookOnlyWhenDue()
    {
        QFETCH(bool, automatic);
        QFETCH(double, hoursSinceLast);
        QFETCH(int, requests);

        LoopbackFeed feed;
        feed.body = json("{'version':'1.0'}");
        auto settings = freshSettings();
        settings->setValue(QStringLiteral("updateFeedURL"), feed.url().toString());
        settings->setValue(QStringLiteral("automaticallyChecksForUpdates"), automatic);
        if (hoursSinceLast >= 0) {
            // The stored number is seconds since the start of 2001 in UTC. An hour ago is now less
            // 3600 s, 25 hours ago now less 90000 s.
            const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
            const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(qint64(-hoursSinceLast * 3600));
            settings->setValue(QStringLiteral("lastUpdateCheck"), double(reference.secsTo(last)));
        }
        UpdateChecker checker(*settings, QStringLiteral("1.0.0"));
        QSignalSpy spy(&checker, &UpdateChecker::checkFinished);
        checker.start();
        if (requests > 0) {
            const UpdateCheckResult result = waitForResult(spy);
            QCOMPARE(result.outcome, Outcome::upToDate);
            QVERIFY(!result.userInitiated);
            // A finished look stores its own time as a number, which the next one is measured
            // against.
            QVERIFY(settings->value(QStringLiteral("lastUpdateCheck")).isDouble());
        } else {
            // Half a second of quiet stands for no look; the request count below confirms it at
            // the server.
            QVERIFY(!spy.wait(500));
        }
        QCOMPARE(feed.requests, requests);
    }
};

// The network and the signal waits need an event loop, so this one runs with a QCoreApplication
// but no window system.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
