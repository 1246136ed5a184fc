/*
 * Takes a CalendarStore through its whole use against a running service: asking for access,
 * reading months, following changes made elsewhere and adding an event. The first events are
 * written before any test, the first test creates and connects the store, and the later ones share
 * both, so they need the order in which they stand. Reads are lazy: asking for a day starts the
 * fetch and answers with what is held so far, so a test asks first and then waits for the month to
 * load.
 */
#include "calendar/CalendarStore.h"
#include "platform/CalendarBackend.h"
#include "platform/CalendarServiceFixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

// The store over the real calendar service on the test's private bus.
class TestCalendarService : public QObject
{
    Q_OBJECT

    static constexpr int kServiceWaitMs = 90'000;

    // Members are destroyed in reverse order: the store goes before the service it talks to, and
    // the directory with the consent path goes last.
    QTemporaryDir m_dir;
    std::unique_ptr<CalendarServiceFixture> m_service;
    // Null until the access test fills it. The tests after it use it without a check.
    std::unique_ptr<CalendarStore> m_store;
    QString m_personal;

    static QString vevent(const QString& uid, const QString& lines)
    {
        // iCalendar lines end in CRLF. The given lines are put straight before END:VEVENT, so they
        // must bring their own final \r\n. The UID becomes the front part of the ids that the
        // tests compare.
        return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20240101T000000Z\r\n%2END:VEVENT\r\n").arg(uid, lines);
    }

    static QStringList ids(const QList<AgendaEvent>& events)
    {
        QStringList out;
        for (const auto& e : events)
            out.append(e.id);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Done before anything reads a local time. A DTSTART such as T090000 names no zone, so it
        // means nine o'clock on the local clock.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QVERIFY(m_dir.isValid());
        m_service = std::make_unique<CalendarServiceFixture>();
        QVERIFY2(m_service->error().isEmpty(), qPrintable(m_service->error()));
        m_personal = m_service->defaultCalendar();
        const QString day = QStringLiteral("20240315");
        // Nine, today, eight, since: written out of agenda order, so that the order expected later
        // can't simply be the order of writing.
        QVERIFY(m_service->addEvent(m_personal, vevent("nine", "SUMMARY:Nine\r\nDTSTART:" + day
                                                                   + "T090000\r\nDTEND:" + day + "T100000\r\n")));
        // VALUE=DATE makes a whole-day event. DTEND is exclusive, so the 16th here means the 15th
        // alone.
        QVERIFY(m_service->addEvent(m_personal, vevent("today", "SUMMARY:Today\r\nDTSTART;VALUE=DATE:20240315\r\n"
                                                                "DTEND;VALUE=DATE:20240316\r\n")));
        QVERIFY(m_service->addEvent(m_personal, vevent("eight", "SUMMARY:Eight\r\nDTSTART:" + day
                                                                    + "T080000\r\nDTEND:" + day + "T083000\r\n")));
        QVERIFY(m_service->addEvent(m_personal, vevent("since", "SUMMARY:Since yesterday\r\n"
                                                                "DTSTART;VALUE=DATE:20240314\r\n"
                                                                "DTEND;VALUE=DATE:20240316\r\n")));
        // Covers 30 and 31 March and 1 and 2 April; the 3rd is the exclusive end.
        QVERIFY(m_service->addEvent(m_personal, vevent("trip", "SUMMARY:Trip\r\nDTSTART;VALUE=DATE:20240330\r\n"
                                                               "DTEND;VALUE=DATE:20240403\r\n")));
        // 1 March is a Friday, so the series falls on 1, 8, 15, 22 and 29 March. UNTIL stops it
        // before 5 April, which leaves April without a start.
        QVERIFY(m_service->addEvent(m_personal, vevent("weekly", "SUMMARY:Standup\r\nDTSTART:20240301T100000\r\n"
                                                                 "DTEND:20240301T101500\r\n"
                                                                 "RRULE:FREQ=WEEKLY;UNTIL=20240331T000000Z\r\n")));
        QVERIFY(m_service->addEvent(m_personal, vevent("untitled", "DTSTART:20240320T120000\r\n")));
    }

    void accessIsGrantedByReachingTheService()
    {
        // The fresh directory holds no consent yet, so the store must wait for requestAccess() and
        // not connect by itself.
        m_store = std::make_unique<CalendarStore>(CalendarBackend::createDesktop(m_dir.filePath("consent")));
        QVERIFY(!m_store->authorized());
        QVERIFY(!m_store->connecting());
        m_store->requestAccess();
        QVERIFY(m_store->connecting());
        // The first connection gets 90 seconds, where later waits get 20.
        QTRY_VERIFY_WITH_TIMEOUT(m_store->authorized(), kServiceWaitMs);
        // The answer to the request is the one thing counted so far, as no month has been asked
        // for.
        QCOMPARE(m_store->version(), 1);
    }

    void aDayListsItsEventsInAgendaOrder()
    {
        const QDate day(2024, 3, 15);
        QVERIFY(!m_store->isLoaded(day));
        // Empty here means not read yet. The call is also what starts the read that the next line
        // waits for.
        QVERIFY(m_store->events(day).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(m_store->isLoaded(day), 20'000);
        const QList<AgendaEvent> events = m_store->events(day);
        // The standup falls on Fridays: the 15th is one.
        QCOMPARE(ids(events), (QStringList{"since-0", "today-1", "eight-2", "nine-3", "weekly-4"}));
        QCOMPARE(events.at(0).title, QStringLiteral("Since yesterday"));
        // On its second day the event still carries its own start, the 14th.
        QCOMPARE(events.at(0).start, QDate(2024, 3, 14).startOfDay());
        QVERIFY(events.at(0).allDay && events.at(1).allDay && !events.at(2).allDay);
        QCOMPARE(events.at(2).start, QDateTime(day, QTime(8, 0)));
        QVERIFY(events.at(2).color.isValid());
        // The whole of March came with the 15th, so the 20th needs no wait of its own.
        QCOMPARE(ids(m_store->events(QDate(2024, 3, 20))), QStringList{"untitled-0"});
        QCOMPARE(m_store->events(QDate(2024, 3, 20)).first().title, QStringLiteral("Untitled"));
    }

    void monthsMarkTheDaysEventsStart()
    {
        const QDate march(2024, 3, 1), april(2024, 4, 1);
        m_store->eventDays(march);
        // Only March is asked for. The store goes on to read the months on either side by itself,
        // so April arrives too.
        QTRY_VERIFY_WITH_TIMEOUT(m_store->isLoaded(march) && m_store->isLoaded(april), 20'000);
        // The standup gives 1, 8, 15, 22 and 29, the others 14, 15, 20 and 30. The set is exact,
        // and later tests add events on the 16th and 21st, so this one has to run before them.
        QCOMPARE(m_store->eventDays(march), (QSet<int>{1, 8, 14, 15, 20, 22, 29, 30}));
        // The trip runs into April but starts in March.
        QVERIFY(m_store->eventDays(april).isEmpty());
        QCOMPARE(ids(m_store->events(QDate(2024, 4, 2))), QStringList{"trip-0"});
        QVERIFY(m_store->events(QDate(2024, 4, 3)).isEmpty());
    }

    void changesElsewhereReachTheStore()
    {
        const QDate day(2024, 3, 21);
        // The store must hold March before the change: only then is there something to read again,
        // and an empty day to compare with.
        m_store->events(day);
        QTRY_VERIFY_WITH_TIMEOUT(m_store->isLoaded(day), 20'000);
        QVERIFY(m_store->events(day).isEmpty());
        const int before = m_store->version();
        QVERIFY(m_service->addEvent(m_personal, vevent("elsewhere", "SUMMARY:From another program\r\n"
                                                                    "DTSTART:20240321T150000\r\n"
                                                                    "DTEND:20240321T160000\r\n")));
        // Counted once for the notice and once for the data it brought.
        QTRY_COMPARE_WITH_TIMEOUT(m_store->events(day).size(), 1, 20'000);
        // A lower bound, so that further notices from the service don't fail the test.
        QVERIFY(m_store->version() >= before + 2);
    }

    // Another calendar program moves one occurrence of a series ("this
    // occurrence only") while the store runs: the day shows it once, at its
    // new time, and keeps doing so after other changes make it read again.
    void aMovedOccurrenceShowsAtItsNewTimeWhileTheStoreRuns()
    {
        // Asks the store anew on each call, so the waits below can poll it. It returns each start
        // on the day, so a moved occurrence that also stayed at its old time would show as a
        // second entry.
        const auto startsOn = [&](QDate day) {
            QList<QTime> starts;
            for (const AgendaEvent& e : m_store->events(day))
                starts << e.start.time();
            return starts;
        };
        const QDate day(2024, 5, 22);
        // Ten daily occurrences from 20 to 29 May; the 22nd is the third.
        QVERIFY(m_service->addEvent(m_personal, vevent("sync", "SUMMARY:Team sync\r\n"
                                                               "DTSTART;TZID=Europe/Berlin:20240520T100000\r\n"
                                                               "DTEND;TZID=Europe/Berlin:20240520T103000\r\n"
                                                               "RRULE:FREQ=DAILY;COUNT=10\r\n")));
        m_store->events(day);
        QTRY_COMPARE_WITH_TIMEOUT(startsOn(day), QList<QTime> {QTime(10, 0)}, 20'000);
        // The UID ties the change to the series, and RECURRENCE-ID picks the occurrence by its
        // original start, 10:00 on the 22nd. DTSTART then gives the new time.
        QVERIFY(m_service->changeOccurrence(m_personal,
                                            vevent("sync", "SUMMARY:Team sync\r\n"
                                                           "RECURRENCE-ID;TZID=Europe/Berlin:20240522T100000\r\n"
                                                           "DTSTART;TZID=Europe/Berlin:20240522T160000\r\n"
                                                           "DTEND;TZID=Europe/Berlin:20240522T163000\r\n")));
        QTRY_COMPARE_WITH_TIMEOUT(startsOn(day), QList<QTime> {QTime(16, 0)}, 20'000);
        QCOMPARE(m_store->events(day).first().title, QStringLiteral("Team sync"));
        // The next day keeps 10:00, so the change reached one occurrence and not the rest of the
        // series.
        QCOMPARE(startsOn(day.addDays(1)), QList<QTime> {QTime(10, 0)});

        // Something else changes: the month is read again, the moved
        // occurrence still in its place.
        QVERIFY(m_service->addEvent(m_personal, vevent("lunch", "SUMMARY:Lunch\r\n"
                                                                "DTSTART;TZID=Europe/Berlin:20240522T120000\r\n"
                                                                "DTEND;TZID=Europe/Berlin:20240522T130000\r\n")));
        // Lunch appearing proves that the month was read again, so 16:00 beside it comes from the
        // new read.
        QTRY_COMPARE_WITH_TIMEOUT(startsOn(day), (QList<QTime> {QTime(12, 0), QTime(16, 0)}), 20'000);
        QCOMPARE(startsOn(day.addDays(-1)), QList<QTime> {QTime(10, 0)});
    }

    void anEventAddedAtHalfPastElevenRunsIntoTheNextDay()
    {
        const QDate day(2024, 3, 16);
        const QDateTime start(day, QTime(23, 30));
        m_store->events(day);
        QTRY_VERIFY_WITH_TIMEOUT(m_store->isLoaded(day), 20'000);
        const int before = m_store->version();
        // Empty means no answer yet, which a plain bool couldn't tell from a failed save.
        std::optional<bool> saved;
        int versionAtAnswer = -1;
        // The version is noted inside the reply. Read after the wait, it could include a change
        // that was counted only after the answer.
        m_store->addEvent(QStringLiteral("Night train"), start, this, [&](bool ok) {
            saved = ok;
            versionAtAnswer = m_store->version();
        });
        QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 20'000);
        QCOMPARE(*saved, true);
        // The service may tell of the new event before it answers the add;
        // either way the tool is told of a change by the time the answer comes.
        QVERIFY2(versionAtAnswer > before, qPrintable(QStringLiteral("%1 after %2").arg(versionAtAnswer).arg(before)));
        // The answer can come before the month has been read again, so the list is polled.
        QTRY_COMPARE_WITH_TIMEOUT(m_store->events(day).size(), 1, 20'000);
        const AgendaEvent added = m_store->events(day).first();
        QCOMPARE(added.title, QStringLiteral("Night train"));
        QCOMPARE(added.start, start);
        // An added event lasts an hour: from 23:30 it ends at 00:30 on the 17th, so that day lists
        // it too, with its start still on the 16th.
        QTRY_COMPARE_WITH_TIMEOUT(m_store->events(day.addDays(1)).size(), 1, 20'000);
        QCOMPARE(m_store->events(day.addDays(1)).first().start, start);
        QVERIFY(!m_store->eventDays(day).isEmpty());
        QVERIFY(m_store->eventDays(day).contains(16));
    }
};

QTEST_GUILESS_MAIN(TestCalendarService)
#include "tst_calendarservice.moc"
