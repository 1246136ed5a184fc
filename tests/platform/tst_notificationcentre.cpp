/*
 * Checks the scheduling of reminders and their delivery over D-Bus. The scheduling tests use a
 * connection that is not open, so a delivery attempt surfaces as postFailed, and they either move
 * a fake clock and call wake() by hand or let real timers run. The D-Bus tests run a mock
 * notification server on a private bus and read back the calls it recorded. initTestCase starts
 * that bus and stores its address, which startMock, stopMock and mockCalls depend on; the mock
 * process is shared, so a test that needs a certain server state sets it up first.
 */
#include "platform/Defaults.h"
#include "platform/NotificationCentre.h"
#include "platform/WallClock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A clock the test moves by hand.
struct FakeClock {
    // A whole second in UTC, so the rounding of due times and the day-long jumps are exact
    // whatever the machine's time zone.
    QDateTime now = QDateTime(QDate(2025, 3, 9), QTime(14, 5, 0), Qt::UTC);
    NotificationCentre::Clock clock()
    {
        // Captures this object, so a FakeClock has to outlive the centre that uses it; the tests
        // declare it first. Changing `now` moves the centre's time without any event.
        return [this] { return now; };
    }
};

NotificationRequest request(const QString& id, const QDateTime& when, const QString& body = QStringLiteral("Call Mo"))
{
    return {id, QStringLiteral("To Do"), body, when};
}

QDBusConnection notConnected()
{
    // No connection was ever opened under this name, so the object is not connected and nothing
    // can be sent through it.
    return QDBusConnection(QStringLiteral("no bus"));
}

// One recorded method call of python-dbusmock's mock object.
struct MockCall {
    QString method;
    QVariantList args;
};

// Unwraps D-Bus variants, also nested ones, until an ordinary value is left, so that arguments can
// be compared directly.
QVariant plain(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        return plain(v.value<QDBusVariant>().variant());
    return v;
}

} // namespace

class TestNotificationCentre : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void requestsWaitForTheirSecond();
    void sleepIsCappedAtAMinute_data();
    void sleepIsCappedAtAMinute();
    void clockJumps_data();
    void clockJumps();
    void addingReplacesAndRemovingWithdraws();
    void passedAndShownRequestsAreDropped();
    void deliveredRecordOutlivesTheRun();
    void timerDeliversWithoutHelp();
    void aWakeFromSleepDeliversAtOnce_data();
    void aWakeFromSleepDeliversAtOnce();
    void bodyEscaping_data();
    void bodyEscaping();

    void notifyCarriesTheRequest();
    void plainServerGetsTheBodyAsItIs();
    void noServiceIsAFailedPost();

private:
    // True once the mock owns the notification service's name on the bus. An empty string leaves
    // the template's own capabilities in place.
    bool startMock(const QString& capabilities = {});
    void stopMock();
    QList<MockCall> mockCalls();

    QProcess m_daemon;
    QProcess m_mock;
    // Address of the private bus, as printed by the daemon. The mock gets it through its
    // environment and the test connects to it directly.
    QString m_address;
    QTemporaryDir m_dir;
};

void TestNotificationCentre::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // --nofork keeps the daemon a direct child, so that terminate() reaches it; --print-address=1
    // writes the address to standard output, where it is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon (package dbus) is needed for this test");
    // A started process has not necessarily printed its address yet, so this waits for the whole
    // line.
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 5000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
}

void TestNotificationCentre::cleanupTestCase()
{
    // The order matters: stopMock still asks the bus about the service name, so the daemon has to
    // be the last to go.
    stopMock();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    m_daemon.terminate();
    m_daemon.waitForFinished(3000);
}

bool TestNotificationCentre::startMock(const QString& capabilities)
{
    // The name must be free first, or the wait below could find the earlier mock, with other
    // capabilities, and report success.
    stopMock();
    // The Debian interpreter: python3-dbusmock installs its module there.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                               : QStringLiteral("python3");
    QStringList args{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                     QStringLiteral("notification_daemon")};
    // The template takes its parameters as JSON: "body" becomes {"capabilities": "body"}.
    if (!capabilities.isEmpty())
        args << QStringLiteral("-p") << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Sends the mock to the private bus instead of the session bus of whoever runs the test.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_mock.setProcessEnvironment(env);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_mock.start(python, args);
    if (!m_mock.waitForStarted(5000))
        return false;
    // Connections are kept by name, so later calls with "client" get this same connection until
    // cleanupTestCase closes it.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    // Up to 100 rounds of 50 ms, about 5 seconds. A mock that has already exited, for instance
    // because its module isn't installed, ends the wait early.
    for (int i = 0; i < 100; ++i) {
        if (bus.interface()->isServiceRegistered(kService))
            return true;
        if (m_mock.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return false;
}

void TestNotificationCentre::stopMock()
{
    if (m_mock.state() == QProcess::NotRunning)
        return;
    m_mock.terminate();
    m_mock.waitForFinished(3000);
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    // The process may be gone before the bus has released its name, so this waits up to 2 seconds
    // more for that.
    for (int i = 0; i < 100 && bus.interface()->isServiceRegistered(kService); ++i)
        QTest::qWait(20);
}

// Fetches the calls recorded so far, in the order the mock lists them. An error reply gives an
// empty list, the same as no calls at all.
QList<MockCall> TestNotificationCentre::mockCalls()
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                       QStringLiteral("GetCalls"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    QList<MockCall> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    // The reply is an array of structures holding time, method name and arguments. They must be
    // read in exactly that order; the time is read only to get past it.
    arg.beginArray();
    while (!arg.atEnd()) {
        MockCall c;
        quint64 time = 0;
        arg.beginStructure();
        arg >> time >> c.method >> c.args;
        arg.endStructure();
        for (QVariant& v : c.args)
            v = plain(v);
        calls.append(c);
    }
    arg.endArray();
    return calls;
}

void TestNotificationCentre::requestsWaitForTheirSecond()
{
    FakeClock fake;
    NotificationCentre centre(notConnected(), nullptr, fake.clock());
    // Without a bus, an attempt to show a notification ends in postFailed, so this spy counts
    // deliveries that came due.
    QSignalSpy shown(&centre, &NotificationCentre::postFailed);
    const QDateTime due = fake.now.addMSecs(90'700); // 14:06:30.7 is due at 14:06:30
    QCOMPARE(centre.add(request(QStringLiteral("A"), due)), NotificationCentre::Added::pending);
    // The fraction is dropped, not rounded: 90.7 seconds ahead becomes 90.
    QCOMPARE(centre.pendingRequests().constFirst().when, fake.now.addSecs(90));

    // One second short of the moment: nothing may be shown, and a wake must still be planned.
    fake.now = fake.now.addSecs(89);
    centre.wake();
    QCOMPARE(shown.count(), 0);
    QCOMPARE(centre.nextWakeMs().value_or(-1) > 0, true);

    fake.now = fake.now.addSecs(1);
    centre.wake();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.constFirst().constFirst().toString(), QStringLiteral("A"));
    QVERIFY(centre.pendingRequests().isEmpty());
    QVERIFY(!centre.nextWakeMs()); // nothing left: no timer at all

    // A further wake after the delivery must not show it again.
    centre.wake();
    QCOMPARE(shown.count(), 1);
}

void TestNotificationCentre::sleepIsCappedAtAMinute_data()
{
    QTest::addColumn<qint64>("aheadMs");
    QTest::addColumn<int>("atMostMs");
    QTest::addColumn<int>("atLeastMs");
    // Below the cap the wait follows the moment itself; the lower bound leaves a second for
    // rounding.
    QTest::newRow("ten seconds") << qint64(10'000) << 10'000 << 9'000;
    QTest::newRow("ten minutes") << qint64(600'000) << 60'000 << 59'000;
    // 30 days are 2,592,000,000 ms, more than the 2,147,483,647 an int can hold.
    QTest::newRow("thirty days, past QTimer's int") << qint64(30) * 86'400'000 << 60'000 << 59'000;
    // Cut down to 32 bits this would be just 100 ms, so a narrowing before the cap would wake far
    // too early.
    QTest::newRow("2^32 + 100 ms") << (qint64(1) << 32) + 100 << 60'000 << 59'000;
    QTest::newRow("a thousand years") << qint64(1000) * 365 * 86'400'000 << 60'000 << 59'000;
}

void TestNotificationCentre::sleepIsCappedAtAMinute()
{
    QFETCH(qint64, aheadMs);
    QFETCH(int, atMostMs);
    QFETCH(int, atLeastMs);
    FakeClock fake;
    NotificationCentre centre(notConnected(), nullptr, fake.clock());
    centre.add(request(QStringLiteral("A"), fake.now.addMSecs(aheadMs)));
    const auto wake = centre.nextWakeMs();
    // An empty value would mean that no wake is planned, although a request is pending.
    QVERIFY(wake);
    QVERIFY2(*wake <= atMostMs && *wake >= atLeastMs, qPrintable(QString::number(*wake)));
}

void TestNotificationCentre::clockJumps_data()
{
    QTest::addColumn<qint64>("aheadSecs");
    QTest::addColumn<qint64>("jumpSecs");
    QTest::addColumn<bool>("delivered");
    // Passing the moment by an hour still delivers: a late reminder is shown, not dropped.
    QTest::newRow("forward past the moment (sleep, clock set ahead)") << qint64(3600) << qint64(7200) << true;
    QTest::newRow("forward, still short of it") << qint64(3600) << qint64(3000) << false;
    // Due in 600 seconds, then the clock goes back 86,400: the moment is now 87,000 seconds away
    // and the request has to stay.
    QTest::newRow("back by a day") << qint64(600) << qint64(-86'400) << false;
    QTest::newRow("far future beyond 24.8 days, clock reaches it") << qint64(40) * 86'400 << qint64(40) * 86'400
                                                                   << true;
}

void TestNotificationCentre::clockJumps()
{
    QFETCH(qint64, aheadSecs);
    QFETCH(qint64, jumpSecs);
    QFETCH(bool, delivered);
    FakeClock fake;
    NotificationCentre centre(notConnected(), nullptr, fake.clock());
    QSignalSpy shown(&centre, &NotificationCentre::postFailed);
    centre.add(request(QStringLiteral("A"), fake.now.addSecs(aheadSecs)));
    // One leap with no wake in between, as after a sleep.
    fake.now = fake.now.addSecs(jumpSecs);
    centre.wake();
    QCOMPARE(shown.count(), delivered ? 1 : 0);
    QCOMPARE(centre.pendingRequests().size(), delivered ? 0 : 1);
    // However far away the moment is after the jump, the next look at the clock stays within the
    // cap.
    if (!delivered)
        QVERIFY(centre.nextWakeMs().value_or(-1) <= NotificationCentre::kMaxWakeMs);
}

void TestNotificationCentre::addingReplacesAndRemovingWithdraws()
{
    FakeClock fake;
    NotificationCentre centre(notConnected(), nullptr, fake.clock());
    centre.add(request(QStringLiteral("A"), fake.now.addSecs(600), QStringLiteral("old")));
    centre.add(request(QStringLiteral("B"), fake.now.addSecs(300)));
    // Same identifier as the first request, so it takes over both the body and the moment, leaving
    // two requests instead of three.
    centre.add(request(QStringLiteral("A"), fake.now.addSecs(900), QStringLiteral("new")));
    const auto pending = centre.pendingRequests();
    QCOMPARE(pending.size(), 2);
    // B at 300 seconds comes before A, whose new moment is at 900.
    QCOMPARE(pending.at(0).identifier, QStringLiteral("B"));
    QCOMPARE(pending.at(1).body, QStringLiteral("new"));
    QCOMPARE(pending.at(1).when, fake.now.addSecs(900));

    // An unknown identifier is passed over and does not keep B from being removed.
    centre.removePending({QStringLiteral("unknown"), QStringLiteral("B")});
    QCOMPARE(centre.pendingRequests().size(), 1);
    centre.removePending({QStringLiteral("A")});
    QVERIFY(centre.pendingRequests().isEmpty());
    QVERIFY(!centre.nextWakeMs());
}

void TestNotificationCentre::passedAndShownRequestsAreDropped()
{
    FakeClock fake;
    NotificationCentre centre(notConnected(), nullptr, fake.clock());
    QSignalSpy shown(&centre, &NotificationCentre::postFailed);

    // A past moment withdraws what was pending under that identifier.
    centre.add(request(QStringLiteral("A"), fake.now.addSecs(60)));
    QCOMPARE(centre.add(request(QStringLiteral("A"), fake.now.addSecs(-1))), NotificationCentre::Added::alreadyPassed);
    QVERIFY(centre.pendingRequests().isEmpty());
    // An invalid date counts as passed, so it never becomes a pending request.
    QCOMPARE(centre.add(request(QStringLiteral("A"), QDateTime())), NotificationCentre::Added::alreadyPassed);

    // The current second still counts: it is shown on the next wake.
    QCOMPARE(centre.add(request(QStringLiteral("B"), fake.now.addMSecs(400))), NotificationCentre::Added::pending);
    // Now 14:05:00.5, still within the second the request was cut to, 14:05:00.
    fake.now = fake.now.addMSecs(500);
    centre.wake();
    QCOMPARE(shown.count(), 1);

    // Renaming the item a moment later schedules the same second again: not shown twice.
    QCOMPARE(centre.add(request(QStringLiteral("B"), fake.now.addMSecs(-100), QStringLiteral("renamed"))),
             NotificationCentre::Added::alreadyDelivered);
    centre.wake();
    QCOMPARE(shown.count(), 1);
    // The record is kept by identifier and whole second: 14:05:00.5 matches the delivery for
    // 14:05:00, while one second later does not. The failed post above counts as delivered all the
    // same.
    QVERIFY(centre.wasDelivered(QStringLiteral("B"), fake.now));
    QVERIFY(!centre.wasDelivered(QStringLiteral("B"), fake.now.addSecs(1)));

    // A new moment for the same identifier is a new reminder.
    QCOMPARE(centre.add(request(QStringLiteral("B"), fake.now.addSecs(5))), NotificationCentre::Added::pending);
}

void TestNotificationCentre::deliveredRecordOutlivesTheRun()
{
    const QString path = m_dir.filePath(QStringLiteral("suite.json"));
    FakeClock fake;
    const QDateTime due = fake.now.addSecs(30);
    {
        // The inner block ends the first run: the centre goes before the Defaults it points to,
        // and both are gone before the file is opened again.
        Defaults defaults(path);
        NotificationCentre centre(notConnected(), &defaults, fake.clock());
        centre.add(request(QStringLiteral("A"), due));
        fake.now = due;
        centre.wake();
    }
    Defaults defaults(path);
    NotificationCentre next(notConnected(), &defaults, fake.clock());
    // This centre delivered nothing itself, so the answer can only come from the stored record.
    QVERIFY(next.wasDelivered(QStringLiteral("A"), due));
    next.removeAllDelivered();
    QVERIFY(!next.wasDelivered(QStringLiteral("A"), due));
    // A fresh Defaults reads the file while `defaults` is still alive, so the removal must already
    // have reached the disk.
    QVERIFY(!Defaults(path).contains(QStringLiteral("deliveredNotifications")));
}

void TestNotificationCentre::timerDeliversWithoutHelp()
{
    NotificationCentre centre(notConnected());
    QSignalSpy shown(&centre, &NotificationCentre::postFailed);
    // Uses the real clock. Cutting to the second takes off less than 1000 ms, so the moment stays
    // more than 200 ms ahead and the timer has something to wait for.
    centre.add(request(QStringLiteral("A"), QDateTime::currentDateTimeUtc().addMSecs(1200)));
    QVERIFY(centre.nextWakeMs());
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 5000);
}

// The machine sleeps (or the clock is set ahead) while a reminder waits:
// the scheduler's timer still sleeps, yet the reminder comes within moments
// of the wake, not at the timer's next minute.
void TestNotificationCentre::aWakeFromSleepDeliversAtOnce_data()
{
    QTest::addColumn<qint64>("jumpSecs");
    QTest::addColumn<bool>("delivered");
    // The reminder is set 300 seconds ahead: a jump of 600 passes it, one of 200 leaves about 100
    // to go.
    QTest::newRow("woken past the moment") << qint64(600) << true;
    QTest::newRow("woken before the moment") << qint64(200) << false;
}

void TestNotificationCentre::aWakeFromSleepDeliversAtOnce()
{
    QFETCH(qint64, jumpSecs);
    QFETCH(bool, delivered);
    QDateTime base = QDateTime::currentDateTimeUtc();
    QElapsedTimer since;
    since.start();
    WallClock::instance();
    // Time runs on as usual from `base`, and adding to `base` later makes it leap, as a sleep
    // would. The function holds references to locals of this test.
    WallClock::setSource([&] { return base.addMSecs(since.elapsed()); });
    // Declared after `base` and `since`, so it is destroyed before them and the source is never
    // left pointing at dead variables, even when a check fails and returns early.
    const auto restore = qScopeGuard([] { WallClock::setSource({}); });
    NotificationCentre centre(notConnected());
    QSignalSpy shown(&centre, &NotificationCentre::postFailed);
    centre.add(request(QStringLiteral("A"), base.addSecs(300)));
    // Left to itself, the scheduler would look again only in a minute.
    QVERIFY(centre.nextWakeMs().value_or(0) > NotificationCentre::kMaxWakeMs / 2);
    base = base.addSecs(jumpSecs);
    if (delivered) {
        // Ten clock checks at most. The scheduler's own timer, still waiting for over half of its
        // cap, is not what brings this about.
        QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 10 * WallClock::kCheckMs);
        QVERIFY(centre.pendingRequests().isEmpty());
    } else {
        // Lets three clock checks go by to show that noticing a jump does not by itself deliver
        // anything.
        QTest::qWait(3 * WallClock::kCheckMs);
        QCOMPARE(shown.count(), 0);
        QCOMPARE(centre.pendingRequests().size(), 1);
    }
}

void TestNotificationCentre::bodyEscaping_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("sent");
    // The ampersand has to be replaced before the angle brackets, or the & of a new &lt; would be
    // escaped a second time.
    QTest::newRow("markup server: tags and ampersands escaped")
        << QStringLiteral("<b>Buy</b> milk & eggs") << true << QStringLiteral("&lt;b&gt;Buy&lt;/b&gt; milk &amp; eggs");
    QTest::newRow("markup server: quotes stay") << QStringLiteral("say \"hi\" 'now'") << true
                                                << QStringLiteral("say \"hi\" 'now'");
    // A server without markup would show the entities literally, so the text is passed on
    // unchanged.
    QTest::newRow("plain server: as typed") << QStringLiteral("<i>a</i> & b") << false << QStringLiteral("<i>a</i> & b");
}

void TestNotificationCentre::bodyEscaping()
{
    QFETCH(QString, body);
    QFETCH(bool, markup);
    QFETCH(QString, sent);
    QCOMPARE(NotificationCentre::bodyForServer(body, markup), sent);
}

void TestNotificationCentre::notifyCarriesTheRequest()
{
    QVERIFY2(startMock(), "python3-dbusmock (scripts/setup.sh) is needed for this test");
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    NotificationCentre centre(bus);
    QSignalSpy posted(&centre, &NotificationCentre::posted);
    QSignalSpy failed(&centre, &NotificationCentre::postFailed);
    // Due in the current second, which still counts as pending, so the wake() below sends it at
    // once.
    centre.add(request(QStringLiteral("ID-1"), QDateTime::currentDateTimeUtc(), QStringLiteral("Milk & <bread>")));
    centre.wake();
    // Waits for either outcome, so a failed post ends the wait right away and is reported by the
    // next check.
    QTRY_COMPARE_WITH_TIMEOUT(posted.count() + failed.count(), 1, 10000);
    QCOMPARE(posted.count(), 1);
    QCOMPARE(posted.constFirst().constFirst().toString(), QStringLiteral("ID-1"));

    // The mock records calls to its other methods too, so only Notify is kept.
    QList<MockCall> notifies;
    for (const MockCall& c : mockCalls()) {
        if (c.method == QStringLiteral("Notify"))
            notifies.append(c);
    }
    QCOMPARE(notifies.size(), 1);
    const QVariantList& args = notifies.constFirst().args;
    // In order: application name, id to replace, icon, summary, body, actions, hints and timeout.
    QCOMPARE(args.size(), 8);
    QCOMPARE(args.at(0).toString(), QStringLiteral("Tindelle"));
    // Id 0 asks for a new notification instead of replacing one.
    QCOMPARE(args.at(1).toUInt(), 0u);
    QCOMPARE(args.at(2).toString(), QStringLiteral("tindelle"));
    QCOMPARE(args.at(3).toString(), QStringLiteral("To Do"));
    QCOMPARE(args.at(4).toString(), QStringLiteral("Milk &amp; &lt;bread&gt;")); // the mock lists body-markup
    QVERIFY(args.at(5).toStringList().isEmpty());
    QVariantMap hints;
    // The map may arrive still packed as a QDBusArgument or already converted, so both forms are
    // handled.
    if (args.at(6).canConvert<QDBusArgument>())
        hints = qdbus_cast<QVariantMap>(args.at(6).value<QDBusArgument>());
    else
        hints = args.at(6).toMap();
    QCOMPARE(plain(hints.value(QStringLiteral("desktop-entry"))).toString(), QStringLiteral("tindelle"));
    QCOMPARE(plain(hints.value(QStringLiteral("sound-name"))).toString(), QStringLiteral("message-new-instant"));
    // A timeout of -1 leaves the display time to the server.
    QCOMPARE(args.at(7).toInt(), -1);

    // A second reminder of the same item is a new notification, never a replacement.
    centre.add(request(QStringLiteral("ID-1"), QDateTime::currentDateTimeUtc().addSecs(1)));
    // The offset of one second matters: the same identifier in the same second would be turned
    // down as already delivered. No wake() here, so the centre's own timer does the sending.
    QTRY_COMPARE_WITH_TIMEOUT(posted.count(), 2, 10000);
    const QList<MockCall> after = mockCalls();
    QCOMPARE(after.constLast().method, QStringLiteral("Notify"));
    QCOMPARE(after.constLast().args.at(1).toUInt(), 0u);
    // The second value of the signal is the notification's id, which must differ between the two.
    QVERIFY(posted.at(1).at(1).toUInt() != posted.at(0).at(1).toUInt());
}

void TestNotificationCentre::plainServerGetsTheBodyAsItIs()
{
    // Announces "body" but not "body-markup", so the centre has to find out that this server takes
    // plain text.
    QVERIFY2(startMock(QStringLiteral("body")), "python3-dbusmock (scripts/setup.sh) is needed for this test");
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    NotificationCentre centre(bus);
    QSignalSpy posted(&centre, &NotificationCentre::posted);
    // Shows a notification straight away, with no identifier, moment or wake() involved.
    centre.present(QStringLiteral("To Do"), QStringLiteral("Milk & <bread>"));
    QTRY_COMPARE_WITH_TIMEOUT(posted.count(), 1, 10000);
    const QList<MockCall> calls = mockCalls();
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.constLast().method, QStringLiteral("Notify"));
    QCOMPARE(calls.constLast().args.at(4).toString(), QStringLiteral("Milk & <bread>"));
}

void TestNotificationCentre::noServiceIsAFailedPost()
{
    // Unlike in the scheduling tests, the bus itself is connected here and only the service is
    // absent, which is another way for a post to fail.
    stopMock();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
    NotificationCentre centre(bus);
    QSignalSpy posted(&centre, &NotificationCentre::posted);
    QSignalSpy failed(&centre, &NotificationCentre::postFailed);
    centre.add(request(QStringLiteral("ID-2"), QDateTime::currentDateTimeUtc()));
    centre.wake();
    // The error comes back through the event loop, hence the wait instead of a direct comparison.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(posted.count(), 0);
    QCOMPARE(failed.constFirst().constFirst().toString(), QStringLiteral("ID-2"));
}

// Timers and D-Bus need only the core event loop, so the tests run without a display.
QTEST_GUILESS_MAIN(TestNotificationCentre)
#include "tst_notificationcentre.moc"
