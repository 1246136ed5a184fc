/*
 * Signals a real calendar process while a CalendarBackend has requests pending, then checks that
 * the backend recovers. A table crosses three outages with four steps, so twelve rows run the same
 * body, each with its own backend but with one fixture and its calendars shared by all rows. Two
 * counters compare requests asked with requests answered, and every row ends by adding an event
 * and reading it back. initTestCase has to run first, because it fixes the time zone, starts the
 * fixture and stores the recurring event that the last check looks for.
 */
#include "platform/CalendarBackend.h"
#include "platform/CalendarServiceFixture.h"
#include "platform/CalendarServiceProcess.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ctime>
#include <optional>

// The calendar process dies, hangs or is replaced while the backend works
// with it: at every step nothing crashes or waits for it, every request is
// answered, and once a service answers again the calendars are read and
// written as before.
class TestCalendarOutage : public QObject
{
    Q_OBJECT

public:
    // A killed process is gone when the step begins, a stopped one is alive but frozen, and for
    // restarted a new process has already replaced the old one before the step begins.
    enum class Outage { killed, stopped, restarted };
    enum class Step { monthSwitch, add, outsideChange, teardown };
    // Gives QMetaEnum the key names from which the row names are built.
    Q_ENUM(Outage)
    Q_ENUM(Step)

private:
    // An upper bound only: the waits that use it poll and end as soon as their condition holds.
    static constexpr int kServiceWaitMs = 90'000;

    QTemporaryDir m_dir;
    std::unique_ptr<CalendarServiceFixture> m_service;
    QString m_personal;
    QString m_work;
    // Raised before each use, so the first row run is number 1. It sets both the row's day and the
    // title of its last event.
    int m_row = 0;

    // Waits with the event loop running until the backend is ready. It returns null on a timeout,
    // since QVERIFY cannot be used in a function that returns a value, so callers must check the
    // result.
    std::unique_ptr<CalendarBackend> readyBackend()
    {
        auto backend = CalendarBackend::createDesktop(m_dir.filePath(QStringLiteral("consent")));
        backend->giveConsent();
        if (!QTest::qWaitFor([&] { return backend->status() == CalendarBackend::Status::ready; }, kServiceWaitMs))
            return nullptr;
        return backend;
    }

    // Wakes a service our connections knew, after it died: the fixture's
    // next call starts a new one.
    void reachService()
    {
        m_service->forgetConnections();
        // The events returned are dropped; the call is made only to reach the service.
        m_service->events(m_personal);
    }

    // Row 1 falls on 4 January 2025, row 2 on 7 January. Three days between rows keep the last
    // check's window, one day to either side, clear of the neighbouring rows' events.
    static QDateTime rowDay(int row) { return QDateTime(QDate(2025, 1, 1).addDays(row * 3), QTime(10, 0)); }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the changed TZ. With the zone fixed, local times in the test
        // do not depend on the machine.
        tzset();
        QVERIFY(m_dir.isValid());
        m_service = std::make_unique<CalendarServiceFixture>();
        QVERIFY2(m_service->error().isEmpty(), qPrintable(m_service->error()));
        m_personal = m_service->defaultCalendar();
        m_work = m_service->addCalendar(QStringLiteral("Work"), QStringLiteral("#aa3300"));
        QVERIFY(!m_work.isEmpty());
        // DTSTART has neither a Z nor a TZID, so it means 09:00 local time. The rule has no COUNT
        // or UNTIL, so there is an instance on every row's day.
        QVERIFY(m_service->addEvent(m_work, QStringLiteral("BEGIN:VEVENT\r\nUID:weekly\r\nDTSTAMP:20240101T000000Z\r\n"
                                                           "SUMMARY:Standup\r\nDTSTART:20250101T090000\r\n"
                                                           "DTEND:20250101T091500\r\nRRULE:FREQ=DAILY\r\n"
                                                           "END:VEVENT\r\n")));
    }

    void outagesAtEachStep_data()
    {
        QTest::addColumn<Outage>("outage");
        QTest::addColumn<Step>("step");
        for (Outage outage : {Outage::killed, Outage::stopped, Outage::restarted}) {
            for (Step step : {Step::monthSwitch, Step::add, Step::outsideChange, Step::teardown}) {
                const QByteArray name = QByteArray(QMetaEnum::fromType<Outage>().valueToKey(int(outage))) + ", "
                                        + QMetaEnum::fromType<Step>().valueToKey(int(step));
                QTest::newRow(name.constData()) << outage << step;
            }
        }
    }

    void outagesAtEachStep()
    {
        QFETCH(Outage, outage);
        QFETCH(Step, step);
        const QDateTime day = rowDay(++m_row);
        std::unique_ptr<CalendarBackend> backend = readyBackend();
        QVERIFY(backend);
        const uint pid = calendarServicePid();
        QVERIFY2(pid > 0, "the calendar process is not on the bus");
        // A failed check returns early, and a process left frozen would then hold up the rows that
        // follow. The guard continues it on every way out.
        auto resume = qScopeGuard([&] { ::kill(pid_t(pid), SIGCONT); });

        // Requests of every kind are under way when the service goes, and more
        // come while it is gone.
        int asked = 0, answered = 0;
        // The month starts at the row's day, not on the first: for row 1, fetchMonth(0) asks for 4
        // January to 4 February.
        auto fetchMonth = [&](int months) {
            ++asked;
            const QDateTime from(day.date().addMonths(months), QTime(0, 0));
            backend->fetchInstances(from, from.addMonths(1), this, [&](CalendarFetch) { ++answered; });
        };
        auto addOne = [&](const QString& title) {
            ++asked;
            backend->addEvent(title, day, day.addSecs(3600), this, [&](bool) { ++answered; });
        };
        fetchMonth(0);
        addOne(QStringLiteral("Before"));

        switch (outage) {
        case Outage::killed:
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
            break;
        case Outage::stopped:
            // A stopped process keeps its bus connection open, so it looks present but answers
            // nothing.
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
            break;
        case Outage::restarted:
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
            // The old process must be off the bus before a new one is asked for. This check also
            // passes at pid 0, with no service there, so the wait after reachService also requires
            // a pid other than 0.
            QTRY_VERIFY_WITH_TIMEOUT(calendarServicePid() != pid, 10'000);
            reachService();
            QTRY_VERIFY_WITH_TIMEOUT(calendarServicePid() != 0 && calendarServicePid() != pid, kServiceWaitMs);
            break;
        }

        switch (step) {
        case Step::monthSwitch:
            // Five fetches from two months back to two months ahead, which with the two requests
            // made earlier brings asked to 7.
            for (int months = -2; months <= 2; ++months)
                fetchMonth(months);
            break;
        case Step::add:
            addOne(QStringLiteral("During"));
            addOne(QStringLiteral("During again"));
            break;
        case Step::outsideChange:
            // Another program turns a calendar off and on (the registry is a
            // process of its own and still answers).
            QVERIFY(m_service->setEnabled(m_work, false));
            fetchMonth(0);
            // Lets the event loop run while the calendar is off, before it is turned on again.
            QTest::qWait(200);
            QVERIFY(m_service->setEnabled(m_work, true));
            fetchMonth(1);
            break;
        case Step::teardown: {
            fetchMonth(1);
            addOne(QStringLiteral("At the end"));
            QElapsedTimer teardown;
            teardown.start();
            // Requests are still pending here, and after SIGSTOP the process is still frozen, as
            // SIGCONT comes only further down. Waiting for its replies would exceed the second
            // allowed.
            backend.reset();
            QVERIFY2(teardown.elapsed() < 1000, qPrintable(QString::number(teardown.elapsed())));
            break;
        }
        }
        if (outage == Outage::stopped) {
            QTest::qWait(1000);
            QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
        }
        // The restarted case has already brought a service back, and a stopped one has just been
        // continued.
        if (outage == Outage::killed)
            reachService();

        // Only the teardown step leaves backend null. Its pending answers are not counted, because
        // the backend that owed them is gone.
        if (backend) {
            // Every request is answered, whether it could be served or not.
            QTRY_COMPARE_WITH_TIMEOUT(answered, asked, 35'000);
        } else {
            // A backend started afresh reads and writes.
            backend = readyBackend();
            QVERIFY(backend);
        }
        // The calendars are read and written again.
        const QString title = QStringLiteral("Recovered %1").arg(m_row);
        std::optional<bool> saved;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The macro runs this lambda again after a failed attempt, so the earlier answer
                // must be cleared or it would be taken for the new one.
                saved.reset();
                backend->addEvent(title, day, day.addSecs(3600), this, [&](bool ok) { saved = ok; });
                return QTest::qWaitFor([&] { return saved.has_value(); }, 35'000) && *saved;
            }(),
            kServiceWaitMs);
        auto seen = [&] {
            std::optional<CalendarFetch> got;
            backend->fetchInstances(day.addDays(-1), day.addDays(1), this, [&](CalendarFetch found) { got = found; });
            if (!QTest::qWaitFor([&] { return got.has_value(); }, 35'000))
                return false;
            bool mine = false, standup = false;
            for (const CalendarInstance& i : got->instances) {
                mine = mine || i.title == title;
                // Standup is in the Work calendar, so finding it also shows that this calendar is
                // read again after being turned off and on.
                standup = standup || i.title == QLatin1String("Standup");
            }
            return mine && standup && got->complete;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seen(), kServiceWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestCalendarOutage)
#include "tst_calendaroutage.moc"
