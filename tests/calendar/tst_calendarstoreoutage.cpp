#include "calendar/CalendarStore.h"
#include "platform/CalendarBackend.h"
#include "platform/CalendarServiceFixture.h"
#include "platform/CalendarServiceProcess.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <ctime>

// The store over the real calendar service on the test's private bus while
// that service is slow, stopped or killed: it never makes a day look free
// that it doesn't know to be, it says when the service isn't answering, and
// it is back as soon as the service is.
class TestCalendarStoreOutage : public QObject
{
    Q_OBJECT

    static constexpr int kServiceWaitMs = 90'000;
    static constexpr int kShortWaitMs = 1500;

    QTemporaryDir m_dir;
    std::unique_ptr<CalendarServiceFixture> m_service;
    QString m_personal;
    const QDate m_day {2024, 3, 15};

    static QString vevent(const QString& uid, const QString& lines)
    {
        return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20240101T000000Z\r\n%2END:VEVENT\r\n").arg(uid, lines);
    }

    std::unique_ptr<CalendarStore> makeStore()
    {
        auto store =
            std::make_unique<CalendarStore>(CalendarBackend::createDesktop(m_dir.filePath(QStringLiteral("consent"))));
        store->setAnswerWait(kShortWaitMs);
        store->requestAccess();
        return store;
    }

    // Wakes the service after it died, as another calendar program would.
    void reachService()
    {
        m_service->forgetConnections();
        m_service->events(m_personal);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QVERIFY(m_dir.isValid());
        m_service = std::make_unique<CalendarServiceFixture>();
        QVERIFY2(m_service->error().isEmpty(), qPrintable(m_service->error()));
        m_personal = m_service->defaultCalendar();
        QVERIFY(m_service->addEvent(m_personal, vevent("dentist", "SUMMARY:Dentist\r\nDTSTART:20240315T090000\r\n"
                                                                  "DTEND:20240315T100000\r\n")));
    }

    // A service that is there but doesn't answer (stopped) leaves the tool
    // waiting for a bounded time only; then it says so, and carries on once
    // the service answers.
    void aServiceStoppedAtStartIsTold()
    {
        const uint pid = calendarServicePid();
        QVERIFY2(pid > 0, "the calendar process is not on the bus");
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
        auto resume = qScopeGuard([&] { ::kill(pid_t(pid), SIGCONT); });
        auto store = makeStore();
        QVERIFY(store->connecting());
        QVERIFY(!store->notAnswering());
        QTRY_VERIFY_WITH_TIMEOUT(store->notAnswering(), kShortWaitMs + 3000);
        QVERIFY(store->connecting());
        QVERIFY(!store->authorized());

        QCOMPARE(::kill(pid_t(pid), SIGCONT), 0);
        QTRY_VERIFY_WITH_TIMEOUT(store->authorized(), kServiceWaitMs);
        QVERIFY(!store->notAnswering());
        store->events(m_day);
        QTRY_VERIFY_WITH_TIMEOUT(store->isCurrent(m_day), 20'000);
        QCOMPARE(store->events(m_day).size(), 1);
    }

    // With a busy calendar every month takes a while to read: the month on
    // screen is read before the months beside it.
    void theShownMonthComesFirst()
    {
        const QString busy = m_service->addCalendar(QStringLiteral("Busy"), QStringLiteral("#884400"));
        QVERIFY(!busy.isEmpty());
        auto disable = qScopeGuard([&] { m_service->setEnabled(busy, false); });
        QStringList events;
        for (int i = 0; i < 300; ++i) {
            events.append(vevent(QStringLiteral("busy-%1").arg(i),
                                 QStringLiteral("SUMMARY:Busy %1\r\nDTSTART:20240101T%2\r\nDURATION:PT15M\r\n"
                                                "RRULE:FREQ=DAILY\r\n")
                                     .arg(i)
                                     .arg(QTime(6, 0).addSecs(i * 180).toString(QStringLiteral("HHmmss")))));
        }
        QVERIFY(m_service->addEvents(busy, events));

        auto store = makeStore();
        QTRY_VERIFY_WITH_TIMEOUT(store->authorized(), kServiceWaitMs);
        const QDate june(2024, 6, 10);
        QElapsedTimer shown;
        shown.start();
        store->eventDays(june);
        store->events(june);
        QTRY_VERIFY_WITH_TIMEOUT(store->isLoaded(june), 30'000);
        qInfo("the shown month took %lld ms", shown.elapsed());
        QVERIFY(!store->isLoaded(june.addMonths(-1)));
        QVERIFY(!store->isLoaded(june.addMonths(1)));
        QCOMPARE(store->events(june).size(), 300);
        QCOMPARE(store->eventDays(june).size(), 30);
    }

    // The calendar process dies again and again: at no moment does the
    // store hold the day as read and free; it keeps the dentist, says the
    // service isn't answering, and is back at once when a new process takes
    // the service's name, however long its own pause has grown.
    void anOutageNeverMakesADayLookFree()
    {
        auto store = makeStore();
        QTRY_VERIFY_WITH_TIMEOUT(store->authorized(), kServiceWaitMs);
        store->events(m_day);
        QTRY_VERIFY_WITH_TIMEOUT(store->isCurrent(m_day), 20'000);

        QStringList wrong;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!store->isLoaded(m_day))
                wrong.append(QStringLiteral("forgot the day"));
            else if (store->events(m_day).isEmpty())
                wrong.append(store->isCurrent(m_day) ? QStringLiteral("the day looks free")
                                                     : QStringLiteral("the dentist is gone"));
        });
        watch.start(5);

        // Each death soon after the last doubles the pause: 1, 2, 4, 8 s.
        for (int death = 1; death <= 4; ++death) {
            const uint pid = calendarServicePid();
            QVERIFY2(pid > 0, "the calendar process is not on the bus");
            QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
            QTRY_VERIFY_WITH_TIMEOUT(store->notAnswering(), 10'000);
            QVERIFY(!store->isCurrent(m_day));
            QCOMPARE(store->events(m_day).size(), 1);
            if (death < 4) {
                // Our own next try brings a new process.
                QTRY_VERIFY_WITH_TIMEOUT(store->isCurrent(m_day) && !store->notAnswering(), 30'000);
            }
        }
        // Another program brings the service back during our longest pause.
        QElapsedTimer back;
        back.start();
        reachService();
        QTRY_VERIFY_WITH_TIMEOUT(store->isCurrent(m_day) && !store->notAnswering(), 30'000);
        qInfo("back after %lld ms", back.elapsed());
        QVERIFY2(back.elapsed() < 6000, qPrintable(QString::number(back.elapsed())));
        QCOMPARE(store->events(m_day).size(), 1);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String(", "))));
    }
};

QTEST_GUILESS_MAIN(TestCalendarStoreOutage)
#include "tst_calendarstoreoutage.moc"
