/*
 * Runs CalendarBackend against a real Evolution Data Server, with CalendarServiceFixture in the
 * part of another program that uses the same calendars. What one side writes is read back through
 * the other, and calendarsChanged tells a test that the backend has noticed. The slots build on
 * each other in the order they stand: the first test makes m_backend, the second gives consent and
 * connects, later ones use the events and zone left behind unless they clear or set them, and the
 * last destroys the backend. Run alone, a later slot has no backend to work with.
 */
#include "platform/CalendarBackend.h"
#include "platform/CalendarServiceFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <ctime>
#include <optional>

// The backend against a real calendar service on the test's private bus.
class TestCalendarBackend : public QObject
{
    Q_OBJECT

private:
    // A fresh service can take seconds to come up under load.
    static constexpr int kServiceWaitMs = 90'000;

    // Holds the consent files. It is declared first and so removed last, after the backend that
    // uses it.
    QTemporaryDir m_dir;
    std::unique_ptr<CalendarServiceFixture> m_service;
    // Made by nothingIsReadBeforeConsent() and destroyed by aReplyForSomethingGoneIsDropped().
    std::unique_ptr<CalendarBackend> m_backend;
    QString m_personal;

    // Changes the local zone of the whole process; tzset() makes the C library take it up at once.
    // It stays for the slots that follow, so a test that depends on the zone should set its own.
    static void setZone(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

    // Turns the callback into a return value by running the event loop for up to 20 seconds. No
    // value means that no reply came, which differs from a reply whose `complete` is false.
    std::optional<CalendarFetch> fetchAnswer(const QDateTime& from, const QDateTime& to)
    {
        std::optional<CalendarFetch> answer;
        m_backend->fetchInstances(from, to, this, [&](CalendarFetch found) { answer = found; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20'000))
            return std::nullopt;
        return answer;
    }

    // What every calendar holds in a span; none unless all of them answered.
    std::optional<QList<CalendarInstance>> fetch(const QDateTime& from, const QDateTime& to)
    {
        std::optional<CalendarFetch> answer = fetchAnswer(from, to);
        // A partial answer counts as none, so a test that expects an event to be absent can't pass
        // because its calendar failed to answer.
        if (!answer || !answer->complete)
            return std::nullopt;
        return answer->instances;
    }

    // Saves an event of one hour. The three results differ: true is saved, false refused, none no
    // reply, so comparing with false also proves that an answer came.
    std::optional<bool> add(const QString& title, const QDateTime& start)
    {
        std::optional<bool> answer;
        m_backend->addEvent(title, start, start.addSecs(3600), this, [&](bool saved) { answer = saved; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 20'000))
            return std::nullopt;
        return answer;
    }

    // `lines` holds whole content lines, each ending in CR LF; without the last one END:VEVENT
    // would join the property before it. Passing both arguments to one arg() call keeps a place
    // marker inside `lines` from being replaced.
    static QString vevent(const QString& uid, const QString& lines)
    {
        return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20240101T000000Z\r\n%2END:VEVENT\r\n")
            .arg(uid, lines);
    }

    // The pointer points into `list` and dies with it. Of a series, whose occurrences share the
    // UID, it gives the first one listed.
    static const CalendarInstance* byId(const QList<CalendarInstance>& list, const QString& id)
    {
        for (const auto& i : list)
            if (i.eventId == id)
                return &i;
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setZone("Europe/Berlin");
        m_service = std::make_unique<CalendarServiceFixture>();
        QVERIFY2(m_service->error().isEmpty(), qPrintable(m_service->error()));
        m_personal = m_service->defaultCalendar();
        QVERIFY(m_service->setColor(m_personal, QStringLiteral("#3a7d44")));
    }

    void nothingIsReadBeforeConsent()
    {
        // No such file exists yet, which stands for a user who hasn't agreed.
        m_backend = CalendarBackend::createDesktop(m_dir.filePath(QStringLiteral("consent")));
        QVERIFY(!m_backend->consentGiven());
        QCOMPARE(m_backend->status(), CalendarBackend::Status::idle);
        auto answer = fetchAnswer(QDateTime(QDate(2024, 3, 1), {}), QDateTime(QDate(2024, 4, 1), {}));
        QVERIFY(answer.has_value());
        QVERIFY(answer->instances.isEmpty());
        // The reply comes, but marked incomplete, so a caller can't take the empty list for an
        // empty month.
        QVERIFY(!answer->complete);
        // Saving is refused and, as the idle status below shows, doesn't open a connection either.
        QCOMPARE(add(QStringLiteral("Too early"), QDateTime(QDate(2024, 3, 1), QTime(9, 0))), false);
        QCOMPARE(m_backend->status(), CalendarBackend::Status::idle);
    }

    void consentIsKeptAndConnects()
    {
        QSignalSpy status(m_backend.get(), &CalendarBackend::statusChanged);
        m_backend->giveConsent();
        QCOMPARE(m_backend->status(), CalendarBackend::Status::connecting);
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->status(), CalendarBackend::Status::ready, kServiceWaitMs);
        QVERIFY(m_backend->consentGiven());
        // A second backend on the same file finds the consent but stays idle: reading it doesn't
        // connect by itself.
        auto again = CalendarBackend::createDesktop(m_dir.filePath(QStringLiteral("consent")));
        QVERIFY(again->consentGiven());
        QCOMPARE(again->status(), CalendarBackend::Status::idle);
        // A stranger's file is no consent.
        QFile odd(m_dir.filePath(QStringLiteral("odd")));
        QVERIFY(odd.open(QIODevice::WriteOnly));
        odd.write("yes\n");
        odd.close();
        QVERIFY(!CalendarBackend::createDesktop(odd.fileName())->consentGiven());
    }

    void instancesAreReadAsLocalDays_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        // 2022-09-11 has no midnight there: the clocks went from 24:00 to 01:00.
        QTest::newRow("Santiago") << QByteArray("America/Santiago");
        QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo");
    }

    // Covers the forms a start can take: a date, a local time without a zone, UTC, a named zone,
    // and a start without any end.
    void instancesAreReadAsLocalDays()
    {
        QFETCH(QByteArray, zone);
        setZone(zone);
        QVERIFY(m_service->clear(m_personal));
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        const QString all = QStringLiteral("allday");
        QVERIFY(m_service->addEvent(m_personal, vevent(all, QStringLiteral("SUMMARY:Holiday\r\n"
                                                                            "DTSTART;VALUE=DATE:20220911\r\n"
                                                                            "DTEND;VALUE=DATE:20220912\r\n"))));
        // With neither a zone nor a Z the time floats: it means 08:00 on the local clock in
        // whichever zone the row sets.
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("floating"),
                                                       QStringLiteral("SUMMARY:Breakfast\r\n"
                                                                      "DTSTART:20220911T080000\r\n"
                                                                      "DTEND:20220911T090000\r\n"))));
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("utc"),
                                                       QStringLiteral("SUMMARY:Call\r\n"
                                                                      "DTSTART:20220911T120000Z\r\n"
                                                                      "DTEND:20220911T130000Z\r\n"))));
        // 10:00 in New York is 14:00 UTC on this day (UTC-4), and the length comes from DURATION
        // in place of an end.
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("zoned"),
                                                       QStringLiteral("SUMMARY:New York\r\n"
                                                                      "DTSTART;TZID=America/New_York:20220911T100000\r\n"
                                                                      "DURATION:PT30M\r\n"))));
        // No title and no end: the title stays empty, the event has no length.
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("bare"),
                                                       QStringLiteral("DTSTART:20220911T150000\r\n"))));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 20'000);

        const QDate day(2022, 9, 11);
        // startOfDay() gives the first moment that exists, which is 01:00 in Santiago, where
        // QTime(0, 0) would name a skipped time.
        auto got = fetch(day.startOfDay(), day.addDays(1).startOfDay());
        QVERIFY(got.has_value());
        // The latest of them starts at 14:00 UTC, which is 23:00 in Tokyo, and ends at 23:30, so
        // all five belong to this day in all three zones.
        QCOMPARE(got->size(), 5);

        const CalendarInstance* holiday = byId(*got, all);
        QVERIFY(holiday);
        QVERIFY(holiday->allDay);
        QCOMPARE(holiday->title, QStringLiteral("Holiday"));
        QCOMPARE(holiday->start, day.startOfDay());
        // Compared with the next day's start and not with 24 hours later, as the day lasts 23
        // hours in Santiago.
        QCOMPARE(holiday->end, day.addDays(1).startOfDay());
        QCOMPARE(holiday->color, QColor(0x3a, 0x7d, 0x44));

        const CalendarInstance* breakfast = byId(*got, QStringLiteral("floating"));
        QVERIFY(breakfast);
        QVERIFY(!breakfast->allDay);
        QCOMPARE(breakfast->start.toLocalTime(), QDateTime(day, QTime(8, 0)));
        QCOMPARE(breakfast->end.toLocalTime(), QDateTime(day, QTime(9, 0)));

        const CalendarInstance* call = byId(*got, QStringLiteral("utc"));
        QVERIFY(call);
        QCOMPARE(call->start, QDateTime(day, QTime(12, 0), Qt::UTC));

        const CalendarInstance* zoned = byId(*got, QStringLiteral("zoned"));
        QVERIFY(zoned);
        QCOMPARE(zoned->start, QDateTime(day, QTime(14, 0), Qt::UTC));
        QCOMPARE(zoned->start.secsTo(zoned->end), 1800);

        const CalendarInstance* bare = byId(*got, QStringLiteral("bare"));
        QVERIFY(bare);
        QVERIFY(bare->title.isEmpty());
        QCOMPARE(bare->end, bare->start);
        QCOMPARE(bare->start.toLocalTime().time(), QTime(15, 0));

        // Nothing of that day reaches into the next one.
        auto next = fetch(day.addDays(1).startOfDay(), day.addDays(2).startOfDay());
        QVERIFY(next.has_value());
        QVERIFY2(next->size() <= 1, "only the New York call may reach past midnight in the east");
        for (const auto& i : *next)
            QCOMPARE(i.eventId, QStringLiteral("zoned"));
    }

    // Puts events right on the edge between two days and a series across the change to summer
    // time. The events are left in the calendar, because calendarsComeAndGoWithTheirColours()
    // looks for the weekly series again.
    void spanEdgesAndRecurrence()
    {
        setZone("Europe/Berlin");
        QVERIFY(m_service->clear(m_personal));
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("weekly"),
                                                       QStringLiteral("SUMMARY:Standup\r\n"
                                                                      "DTSTART:20240301T100000\r\n"
                                                                      "DTEND:20240301T101500\r\n"
                                                                      "RRULE:FREQ=WEEKLY;COUNT=10\r\n"))));
        // Has no length and sits on the first moment of the 16th.
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("midnight"),
                                                       QStringLiteral("SUMMARY:Tick\r\n"
                                                                      "DTSTART:20240316T000000\r\n"))));
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("ends-at-midnight"),
                                                       QStringLiteral("SUMMARY:Late\r\n"
                                                                      "DTSTART:20240315T230000\r\n"
                                                                      "DTEND:20240316T000000\r\n"))));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 20'000);

        auto march = fetch(QDate(2024, 3, 1).startOfDay(), QDate(2024, 4, 1).startOfDay());
        QVERIFY(march.has_value());
        QList<QDateTime> standups;
        for (const auto& i : *march)
            if (i.eventId == QLatin1String("weekly"))
                standups.append(i.start);
        // 1, 8, 15, 22 and 29 March, then five more in summer time at the same hour.
        QCOMPARE(standups.size(), 5);
        for (const QDateTime& start : standups)
            QCOMPARE(start.toLocalTime().time(), QTime(10, 0));
        // The series falls on 5, 12, 19 and 26 April; the clocks changed on 31 March, so its UTC
        // time moves from 09:00 to 08:00 while the wall clock stays.
        auto april = fetch(QDate(2024, 4, 1).startOfDay(), QDate(2024, 5, 1).startOfDay());
        QVERIFY(april.has_value());
        int inApril = 0;
        for (const auto& i : *april) {
            if (i.eventId == QLatin1String("weekly")) {
                ++inApril;
                QCOMPARE(i.start.toLocalTime().time(), QTime(10, 0)); // summer time, same wall clock
            }
        }
        QCOMPARE(inApril, 4); // the tenth falls in May

        // A span holds its start but not its end. The event without length at 00:00 belongs to the
        // 16th alone, and the one that ends at 00:00 to the 15th alone, so neighbouring days show
        // neither twice.
        auto day15 = fetch(QDate(2024, 3, 15).startOfDay(), QDate(2024, 3, 16).startOfDay());
        auto day16 = fetch(QDate(2024, 3, 16).startOfDay(), QDate(2024, 3, 17).startOfDay());
        QVERIFY(day15 && day16);
        QVERIFY(!byId(*day15, QStringLiteral("midnight")));
        QVERIFY(byId(*day16, QStringLiteral("midnight")));
        QVERIFY(byId(*day15, QStringLiteral("ends-at-midnight")));
        QVERIFY(!byId(*day16, QStringLiteral("ends-at-midnight")));
    }

    void calendarsComeAndGoWithTheirColours()
    {
        setZone("Europe/Berlin");
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        const QString work = m_service->addCalendar(QStringLiteral("Work"), QStringLiteral("#aa3300"));
        QVERIFY(!work.isEmpty());
        // The backend has to notice the new calendar by itself before an event is put into it.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 30'000);
        QVERIFY(m_service->addEvent(work, vevent(QStringLiteral("review"), QStringLiteral("SUMMARY:Review\r\n"
                                                                                          "DTSTART:20240320T140000\r\n"
                                                                                          "DTEND:20240320T150000\r\n"))));
        // The review, and a standup of the other calendar on the 15th.
        const QDateTime from = QDate(2024, 3, 15).startOfDay(), to = QDate(2024, 3, 21).startOfDay();
        std::optional<QList<CalendarInstance>> got;
        // The assignment inside the condition fetches anew on each try, since the new calendar's
        // events may show up late, and leaves the last answer in `got` for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT((got = fetch(from, to)) && byId(*got, QStringLiteral("review")), 30'000);
        QCOMPARE(byId(*got, QStringLiteral("review"))->color, QColor(0xaa, 0x33, 0x00));
        QVERIFY(byId(*got, QStringLiteral("weekly"))); // the other calendar's events stay

        // A colour the service holds but nobody can read gives the fallback.
        QVERIFY(m_service->setColor(work, QStringLiteral("not a colour")));
        // Waits for any other colour, as the fallback's value is the backend's own affair; the
        // next check makes sure it is a real one.
        QTRY_VERIFY_WITH_TIMEOUT((got = fetch(from, to)) && byId(*got, QStringLiteral("review"))
                                     && byId(*got, QStringLiteral("review"))->color != QColor(0xaa, 0x33, 0x00),
                                 30'000);
        QVERIFY(byId(*got, QStringLiteral("review"))->color.isValid());

        // A disabled calendar is not read.
        QVERIFY(m_service->setEnabled(work, false));
        // The event itself is still stored; it has to vanish because its calendar is off, while
        // the other calendar stays visible.
        QTRY_VERIFY_WITH_TIMEOUT((got = fetch(from, to)) && !byId(*got, QStringLiteral("review")), 30'000);
        QVERIFY(byId(*got, QStringLiteral("weekly")));
    }

    void addingGoesToTheDefaultCalendar()
    {
        setZone("Europe/Berlin");
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        const QDateTime start(QDate(2024, 3, 30), QTime(23, 30));
        // iCalendar escapes semicolons, commas and line breaks in text, so this title shows
        // whether saving and reading undo each other.
        QCOMPARE(add(QStringLiteral("Night \"train\"; a,b\nsecond line"), start), true);
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 20'000); // the live view saw it
        auto got = fetch(start, start.addSecs(1));
        QVERIFY(got.has_value());
        const CalendarInstance* added = nullptr;
        for (const auto& i : *got)
            if (i.title.startsWith(QLatin1String("Night")))
                added = &i;
        QVERIFY(added);
        QCOMPARE(added->title, QStringLiteral("Night \"train\"; a,b\nsecond line"));
        QCOMPARE(added->start, start);
        QCOMPARE(added->end, start.addSecs(3600));
        QVERIFY(!added->eventId.isEmpty());
        // Looks for the UID in the text the fixture reads from the default calendar, which proves
        // where the event was saved.
        bool stored = false;
        for (const QString& text : m_service->events(m_personal))
            stored = stored || text.contains(added->eventId);
        QVERIFY(stored);
    }

    // Times of a zone read as iCalendar means them, also on the nights the
    // clocks change.
    void zonedTimesAreReadAsMeant_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QDateTime>("expected");
        // The clocks jump from 02:00 to 03:00: 02:30 is read with the offset
        // before the jump, so it is the same moment as 03:30.
        QTest::newRow("skipped by the spring change")
            << "DTSTART;TZID=Europe/Berlin:20260329T023000" << QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
        // 03:30 in summer time (UTC+2) is 01:30 UTC, just what the skipped 02:30 gives with UTC+1.
        QTest::newRow("just after the spring change")
            << "DTSTART;TZID=Europe/Berlin:20260329T033000" << QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
        // 02:30 comes twice in autumn: the first one is meant.
        QTest::newRow("shown twice in autumn")
            << "DTSTART;TZID=Europe/Berlin:20261025T023000" << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
        // 02:30 with the winter offset UTC-5 is 07:30 UTC, which the clocks show as 03:30.
        QTest::newRow("skipped in New York")
            << "DTSTART;TZID=America/New_York:20260308T023000" << QDateTime(QDate(2026, 3, 8), QTime(7, 30), Qt::UTC);
    }

    void zonedTimesAreReadAsMeant()
    {
        QFETCH(QString, start);
        QFETCH(QDateTime, expected);
        setZone("Europe/Berlin");
        // The calendar isn't cleared between rows, so each row gets a UID of its own from its
        // start line.
        const QString uid = QStringLiteral("zoned-") + QString::number(qHash(start), 16);
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        QVERIFY(m_service->addEvent(m_personal, vevent(uid, "SUMMARY:Zoned\r\n" + start + "\r\nDURATION:PT30M\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 20'000);
        const QDate day = expected.toLocalTime().date();
        auto got = fetch(day.startOfDay(), day.addDays(1).startOfDay());
        QVERIFY(got.has_value());
        const CalendarInstance* event = byId(*got, uid);
        QVERIFY(event);
        QCOMPARE(event->start.toUTC(), expected);
        QCOMPARE(event->start.secsTo(event->end), 1800);
    }

    // An event added here is one of the desktop's zone for every other
    // calendar program: its times carry the zone, and the calendar keeps the
    // zone's rules, so the library reads back the moment we meant.
    void addedEventsKeepTheDesktopZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("wallTime");
        QTest::newRow("summer morning in Berlin")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 7, 1), QTime(7, 0), Qt::UTC) << "20260701T090000";
        // The form's 02:30 on the spring night saves the first moment after
        // the gap, 03:00, which reads back as itself.
        QTest::newRow("first moment after the spring change")
            << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 3, 29), QTime(1, 0), Qt::UTC) << "20260329T030000";
        QTest::newRow("winter evening in New York") << QByteArray("America/New_York")
                                                    << QDateTime(QDate(2026, 1, 15), QTime(23, 30), Qt::UTC)
                                                    << "20260115T183000";
    }

    void addedEventsKeepTheDesktopZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, start);
        QFETCH(QString, wallTime);
        setZone(zone);
        // Runs on each way out, also when a failed check returns early, so New York doesn't leak
        // into the next row or slot.
        auto restore = qScopeGuard([] { setZone("Europe/Berlin"); });
        const QString title = QStringLiteral("In the zone ") + QString::fromLatin1(QTest::currentDataTag());
        QCOMPARE(add(title, start), true);
        // The calendar holds events of other rows and tests too, so the title picks out this one.
        auto got = fetch(start.addSecs(-60), start.addSecs(60));
        QVERIFY(got.has_value());
        QString uid;
        for (const auto& i : *got) {
            if (i.title == title) {
                uid = i.eventId;
                QCOMPARE(i.start, start);
            }
        }
        QVERIFY(!uid.isEmpty());
        QString text;
        for (const QString& event : m_service->events(m_personal))
            if (event.contains(uid))
                text = event;
        // Long content lines are folded with CR LF and a space, which could split the zone's name
        // and defeat the search.
        text.remove(QStringLiteral("\r\n ")); // unfolded
        // The TZID may carry a prefix before the zone's name, but not a colon or a line break, so
        // the match stays within one property.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("DTSTART;TZID=[^:\r\n]*") + QString::fromLatin1(zone)
                                                  + QLatin1Char(':') + wallTime + QStringLiteral("\r\n"))),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("DTEND;TZID=")), qPrintable(text));
        // Fails if the event names a zone whose rules the calendar doesn't hold: the fixture then
        // returns an invalid time.
        QCOMPARE(m_service->eventStart(m_personal, uid), start);
    }

    // An hour added on the night the clocks go back lasts an hour for every
    // reader: an end whose wall time the clocks show twice, and would be read
    // as its first occurrence, is written in UTC.
    void anHourAddedWhenTheClocksGoBackLastsAnHour_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QStringList>("lines");
        // Matches a zoned property. In the rows below, a time within the repeated hour is expected
        // in UTC and one outside it with the zone, start and end each on its own.
        const QString zoned = QStringLiteral(";TZID=[^:\r\n]*Europe/Berlin:");
        // 02:00 to 02:59 come twice on 25 October 2026 in Berlin: first in
        // summer time (UTC+2), then in winter time (UTC+1).
        QTest::newRow("the first 02:30") << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC)
                                         << QStringList {"DTSTART:20261025T003000Z", "DTEND:20261025T013000Z"};
        // The first minute of the repeated hour; the end at 01:00 UTC is 02:00 again, now in
        // winter time.
        QTest::newRow("the first 02:00") << QDateTime(QDate(2026, 10, 25), QTime(0, 0), Qt::UTC)
                                         << QStringList {"DTSTART:20261025T000000Z", "DTEND:20261025T010000Z"};
        QTest::newRow("the first 02:59") << QDateTime(QDate(2026, 10, 25), QTime(0, 59), Qt::UTC)
                                         << QStringList {"DTSTART:20261025T005900Z", "DTEND:20261025T015900Z"};
        // 23:30 UTC is 01:30 and comes once, so it keeps its zone; the end, 00:30 UTC, is the
        // first 02:30.
        QTest::newRow("01:30 summer time")
            << QDateTime(QDate(2026, 10, 24), QTime(23, 30), Qt::UTC)
            << QStringList {"DTSTART" + zoned + "20261025T013000", "DTEND:20261025T003000Z"};
        // Here the start is repeated, while the end, 02:30 UTC, is 03:30 in winter time and comes
        // once.
        QTest::newRow("the second 02:30")
            << QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC)
            << QStringList {"DTSTART:20261025T013000Z", "DTEND" + zoned + "20261025T033000"};
    }

    void anHourAddedWhenTheClocksGoBackLastsAnHour()
    {
        QFETCH(QDateTime, start);
        QFETCH(QStringList, lines);
        setZone("Europe/Berlin");
        const QString title = QStringLiteral("Fall back ") + QString::fromLatin1(QTest::currentDataTag());
        QCOMPARE(add(title, start), true);
        auto got = fetch(start.addSecs(-60), start.addSecs(60));
        QVERIFY(got.has_value());
        const CalendarInstance* added = nullptr;
        for (const auto& i : *got)
            if (i.title == title)
                added = &i;
        QVERIFY(added);
        QCOMPARE(added->start, start);
        // Counts real seconds: from the first 02:30 to the second the wall clock shows no
        // difference at all, yet an hour passes.
        QCOMPARE(added->start.secsTo(added->end), 3600);

        QString text;
        for (const QString& event : m_service->events(m_personal))
            if (event.contains(added->eventId))
                text = event;
        text.remove(QStringLiteral("\r\n ")); // unfolded
        // Line breaks on both sides make each pattern match a whole line, so a UTC time with a
        // TZID added wouldn't pass.
        for (const QString& line : lines)
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\r\n") + line + QStringLiteral("\r\n"))),
                     qPrintable(line + QStringLiteral(" in ") + text));
        // The library reads the stored times back as the moments meant.
        QCOMPARE(m_service->eventStart(m_personal, added->eventId), start);
        // eventEnd() reads DTEND, so an event saved with a DURATION instead would fail here.
        QCOMPARE(m_service->eventEnd(m_personal, added->eventId), start.addSecs(3600));
    }

    // Every occurrence of a series keeps its wall-clock time on each day that
    // has it; the library lets it drift to 03:30 after the day that skips
    // 02:30. Excluded occurrences stay out.
    void aSeriesKeepsItsTimeAfterTheSpringChange_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<int>("stepDays");
        // An invalid date means that nothing is excluded: it equals no day of the series.
        QTest::addColumn<QDate>("excluded");
        QTest::newRow("daily from 27 March") << "RRULE:FREQ=DAILY" << QDate(2026, 3, 27) << 1 << QDate();
        // The series starts at a time that doesn't exist, yet from 30 March on it must stand at
        // 02:30.
        QTest::newRow("daily from the day that skips it") << "RRULE:FREQ=DAILY" << QDate(2026, 3, 29) << 1 << QDate();
        // From 22 March the second occurrence falls on the day of the change.
        QTest::newRow("weekly on Sundays") << "RRULE:FREQ=WEEKLY" << QDate(2026, 3, 22) << 7 << QDate();
        // `rule` takes a second property here, set off by its own line break; the slot adds the
        // last one.
        QTest::newRow("daily without 30 March") << "RRULE:FREQ=DAILY\r\nEXDATE;TZID=Europe/Berlin:20260330T023000"
                                                << QDate(2026, 3, 27) << 1 << QDate(2026, 3, 30);
    }

    void aSeriesKeepsItsTimeAfterTheSpringChange()
    {
        QFETCH(QString, rule);
        QFETCH(QDate, first);
        QFETCH(int, stepDays);
        QFETCH(QDate, excluded);
        setZone("Europe/Berlin");
        // All events found are taken for the series, so the calendar must be empty first.
        QVERIFY(m_service->clear(m_personal));
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        const QString start = first.toString(QStringLiteral("yyyyMMdd"));
        // The rule has no COUNT and no UNTIL, so the series doesn't end; the spans asked for below
        // bound the result.
        QVERIFY(m_service->addEvent(
            m_personal, vevent(QStringLiteral("series"), "SUMMARY:Night shift\r\nDTSTART;TZID=Europe/Berlin:" + start
                                                             + "T023000\r\nDTEND;TZID=Europe/Berlin:" + start
                                                             + "T030000\r\n" + rule + "\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 20'000);

        // March whole, and April, as the tool asks for them.
        QList<CalendarInstance> occurrences;
        for (const QDate month : {QDate(2026, 3, 1), QDate(2026, 4, 1)}) {
            auto got = fetch(month.startOfDay(), month.addMonths(1).startOfDay());
            QVERIFY(got.has_value());
            occurrences += *got;
        }
        std::sort(occurrences.begin(), occurrences.end(),
                  [](const CalendarInstance& a, const CalendarInstance& b) { return a.start < b.start; });
        // Steps through the dates the rule should give beside the ones found, so a gap or a double
        // entry shows up as a wrong date.
        QDate expected = first;
        for (const CalendarInstance& occurrence : std::as_const(occurrences)) {
            if (expected == excluded)
                expected = expected.addDays(stepDays);
            const QDateTime local = occurrence.start.toLocalTime();
            QCOMPARE(local.date(), expected);
            // 29 March has no 02:30: the clocks jump from 02:00 to 03:00.
            QCOMPARE(local.time(), expected == QDate(2026, 3, 29) ? QTime(3, 30) : QTime(2, 30));
            // On 29 March the start is read as 03:30, later than the 03:00 that DTEND names, but
            // the occurrence must still last half an hour.
            QCOMPARE(occurrence.start.secsTo(occurrence.end), 1800);
            expected = expected.addDays(stepDays);
        }
        // The loop above checks what was found, not how much. The first date past April proves the
        // end: 1 May for the daily rows, 3 May for the weekly one.
        QDate afterApril = first;
        while (afterApril < QDate(2026, 5, 1))
            afterApril = afterApril.addDays(stepDays);
        QCOMPARE(expected, afterApril); // none missing at the end
    }

    // A series shows each occurrence at its own wall-clock time, also after
    // the spring change, whether its start names a zone or is floating (no
    // zone, as many imported files have it: read on the local clock).
    void everySeriesKeepsItsWallClockTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<bool>("floating");
        QTest::addColumn<int>("stepDays");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QTime>("time");
        struct Zone {
            const char* name;
            const char* zone;
            QDate change; // the day of the spring change
            QTime time;   // a time the change skips (none in Kolkata)
        };
        const Zone zones[] = {
            {"New York", "America/New_York", QDate(2026, 3, 8), QTime(2, 15)},
            // The clocks go from 02:00 to 02:30.
            {"Lord Howe", "Australia/Lord_Howe", QDate(2026, 10, 4), QTime(2, 15)},
            {"Dublin", "Europe/Dublin", QDate(2026, 3, 29), QTime(1, 15)},
            // The clocks go from 24:00 to 01:00.
            {"Santiago", "America/Santiago", QDate(2026, 9, 6), QTime(0, 15)},
            {"Kolkata", "Asia/Kolkata", QDate(2026, 3, 8), QTime(2, 15)},
        };
        // Five zones, two forms and two rhythms make 20 rows. Both rhythms reach the day of the
        // change: for New York the daily series starts on 5 March and the weekly one on 22
        // February, and both fall on 8 March.
        for (const Zone& z : zones) {
            for (const bool floating : {true, false}) {
                const char* kind = floating ? "floating" : "zoned";
                QTest::addRow("%s, %s, daily", z.name, kind)
                    << QByteArray(z.zone) << floating << 1 << z.change.addDays(-3) << z.time;
                QTest::addRow("%s, %s, weekly", z.name, kind)
                    << QByteArray(z.zone) << floating << 7 << z.change.addDays(-14) << z.time;
            }
        }
    }

    void everySeriesKeepsItsWallClockTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(bool, floating);
        QFETCH(int, stepDays);
        QFETCH(QDate, first);
        QFETCH(QTime, time);
        setZone(zone);
        QVERIFY(m_service->clear(m_personal));
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        // No zone parameter makes the time floating; setZone() above makes the same zone the local
        // one, so both forms mean the same moments.
        const QString prefix = floating ? QStringLiteral(":") : ";TZID=" + QString::fromLatin1(zone) + ":";
        const QString start =
            first.toString(QStringLiteral("yyyyMMdd")) + u'T' + time.toString(QStringLiteral("HHmmss"));
        const QString end =
            first.toString(QStringLiteral("yyyyMMdd")) + u'T' + time.addSecs(1800).toString(QStringLiteral("HHmmss"));
        QVERIFY(m_service->addEvent(
            m_personal, vevent(QStringLiteral("series"),
                               "SUMMARY:Early shift\r\nDTSTART" + prefix + start + "\r\nDTEND" + prefix + end
                                   + "\r\nRRULE:FREQ=" + (stepDays == 1 ? "DAILY" : "WEEKLY") + "\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 20'000);

        // Read as iCalendar reads a wall time: a time the clocks skip with
        // the offset in force before the change.
        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        // Seconds east of UTC at a given moment; local time minus this is UTC.
        const auto offsetAt = [&](qint64 secs) {
            return tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC));
        };
        // Works out the moment a wall time means without asking the backend. The wall time is
        // first taken as if it were UTC; each offset in force around then gives a candidate, which
        // counts if that offset really holds at that moment. Of two fits the earlier wins, the
        // first showing of a repeated time.
        const auto meant = [&](QDate day) {
            const qint64 wall = QDateTime(day, time, Qt::UTC).toSecsSinceEpoch();
            std::optional<qint64> moment;
            // A day to each side reaches past any difference between local time and UTC, so the
            // offsets before and after a change are both tried.
            for (const qint64 probe : {wall - 86400, wall, wall + 86400}) {
                const qint64 candidate = wall - offsetAt(probe);
                if (offsetAt(candidate) == offsetAt(probe) && (!moment || candidate < *moment))
                    moment = candidate;
            }
            // Nothing fits a skipped time. In New York 02:15 on 8 March gives 07:15 UTC with
            // UTC-5, where UTC-4 already holds, and 06:15 UTC with UTC-4, where UTC-5 still holds.
            // The day before settles it: 07:15 UTC, shown as 03:15.
            return moment.value_or(wall - offsetAt(wall - 86400));
        };

        // Two months from the first, as the tool asks for them.
        const QDate month(first.year(), first.month(), 1);
        QList<CalendarInstance> occurrences;
        for (int m = 0; m < 2; ++m) {
            auto got = fetch(month.addMonths(m).startOfDay(), month.addMonths(m + 1).startOfDay());
            QVERIFY(got.has_value());
            occurrences += *got;
        }
        std::sort(occurrences.begin(), occurrences.end(),
                  [](const CalendarInstance& a, const CalendarInstance& b) { return a.start < b.start; });
        QDate expected = first;
        for (const CalendarInstance& occurrence : std::as_const(occurrences)) {
            QCOMPARE(occurrence.start.toSecsSinceEpoch(), meant(expected));
            QCOMPARE(occurrence.start.secsTo(occurrence.end), 1800);
            expected = expected.addDays(stepDays);
        }
        QVERIFY(expected >= month.addMonths(2).addDays(-stepDays - 1)); // none missing at the end
    }

    // Another calendar program moved one occurrence ("this occurrence
    // only"): the service keeps it as an event of the series' UID with the
    // RECURRENCE-ID of the occurrence it replaces, and its span query may
    // leave it out. It shows once, at its new time, instead of the one it
    // replaces, in every span that holds either.
    void aMovedOccurrenceReplacesItsOwn_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QDate>("movedFrom");
        QTest::addColumn<QDateTime>("movedTo");
        for (const char* form : {"zoned", "floating"}) {
            QTest::addRow("%s, later the same day", form)
                << form << QDate(2026, 6, 22) << QDateTime(QDate(2026, 6, 22), QTime(16, 0));
            QTest::addRow("%s, to another day", form)
                << form << QDate(2026, 6, 22) << QDateTime(QDate(2026, 6, 24), QTime(9, 0));
            // June has to lose this occurrence and July gain it, though each month is fetched
            // alone.
            QTest::addRow("%s, into the next month", form)
                << form << QDate(2026, 6, 30) << QDateTime(QDate(2026, 7, 2), QTime(11, 0));
        }
        // 24 June then holds two with the same start: its own and the moved one.
        QTest::newRow("all-day, to another day") << "all-day" << QDate(2026, 6, 22) << QDate(2026, 6, 24).startOfDay();
    }

    void aMovedOccurrenceReplacesItsOwn()
    {
        QFETCH(QString, form);
        QFETCH(QDate, movedFrom);
        QFETCH(QDateTime, movedTo);
        setZone("Europe/Berlin");
        QVERIFY(m_service->clear(m_personal));
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        const bool allDay = form == u"all-day";
        const QString prefix = allDay                ? QStringLiteral(";VALUE=DATE:")
                               : form == u"floating" ? QStringLiteral(":")
                                                     : QStringLiteral(";TZID=Europe/Berlin:");
        const QTime at = allDay ? QTime(0, 0) : QTime(10, 0);
        // Gives 20260622T100000 for a timed event and 20260622 for an all-day one, to match the
        // prefix.
        const auto stamp = [&](const QDateTime& t) {
            return t.toString(allDay ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyyMMdd'T'HHmmss"));
        };
        const qint64 length = allDay ? 86400 : 1800;
        const QDateTime first(QDate(2026, 6, 15), at);
        QVERIFY(m_service->addEvent(
            m_personal,
            vevent(QStringLiteral("sync"), "SUMMARY:Team sync\r\nDTSTART" + prefix + stamp(first) + "\r\nDTEND" + prefix
                                               + stamp(first.addSecs(length)) + "\r\nRRULE:FREQ=DAILY;COUNT=30\r\n")));
        // The series must be stored first, as this changes one of its occurrences. RECURRENCE-ID
        // names the original start, while DTSTART holds the new one.
        QVERIFY(m_service->changeOccurrence(
            m_personal,
            vevent(QStringLiteral("sync"),
                   "SUMMARY:Team sync\r\nRECURRENCE-ID" + prefix + stamp(QDateTime(movedFrom, at)) + "\r\nDTSTART"
                       + prefix + stamp(movedTo) + "\r\nDTEND" + prefix + stamp(movedTo.addSecs(length)) + "\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 20'000);

        // Every occurrence from 15 June to 14 July, as months and as days.
        const auto expectedOn = [&](QDate day) {
            // The day's own occurrence unless it was moved away, plus the moved one if it lands
            // here: 24 June can hold 09:00 and 10:00, so the list is sorted.
            QList<QDateTime> starts;
            if (day >= QDate(2026, 6, 15) && day <= QDate(2026, 7, 14) && day != movedFrom)
                starts << QDateTime(day, at);
            if (day == movedTo.date())
                starts << movedTo;
            std::sort(starts.begin(), starts.end());
            return starts;
        };
        // One event of another UID or title empties the whole list, so it can't match a day that
        // expects an occurrence.
        const auto startsOf = [](QList<CalendarInstance> list) {
            QList<QDateTime> starts;
            for (const CalendarInstance& i : list) {
                if (i.eventId != u"sync" || i.title != u"Team sync")
                    return QList<QDateTime> {};
                starts << i.start.toLocalTime();
            }
            std::sort(starts.begin(), starts.end());
            return starts;
        };
        for (const QDate day : {movedFrom, movedTo.date(), movedFrom.addDays(-1)}) {
            auto got = fetch(day.startOfDay(), day.addDays(1).startOfDay());
            QVERIFY(got.has_value());
            QCOMPARE(startsOf(*got), expectedOn(day));
        }
        for (const QDate month : {QDate(2026, 6, 1), QDate(2026, 7, 1)}) {
            auto got = fetch(month.startOfDay(), month.addMonths(1).startOfDay());
            QVERIFY(got.has_value());
            QList<QDateTime> expected;
            for (QDate day = month; day < month.addMonths(1); day = day.addDays(1))
                expected += expectedOn(day);
            QCOMPARE(startsOf(*got), expected);
        }
    }

    void addingIsRefusedWhereTheAgendaWouldNotShowIt()
    {
        // The read-only birthdays calendar as the default.
        const QString birthdays = m_service->birthdaysCalendar();
        QVERIFY(!birthdays.isEmpty());
        QVERIFY(m_service->setDefaultCalendar(birthdays));
        // add() follows without a pause, so a default calendar remembered from an earlier save
        // would give the wrong answer here.
        QCOMPARE(add(QStringLiteral("Nope"), QDateTime(QDate(2024, 3, 2), QTime(9, 0))), false);

        // A disabled default calendar.
        const QString hidden = m_service->addCalendar(QStringLiteral("Hidden"), QString());
        QVERIFY(!hidden.isEmpty());
        // An event saved here would be lost from view, as disabled calendars aren't read.
        QVERIFY(m_service->setEnabled(hidden, false));
        QVERIFY(m_service->setDefaultCalendar(hidden));
        QCOMPARE(add(QStringLiteral("Nope"), QDateTime(QDate(2024, 3, 2), QTime(9, 0))), false);
        QVERIFY(m_service->events(hidden).isEmpty());

        // Puts the default back for the slots that follow, and shows that the refusals were due to
        // the calendar and not to a backend that had stopped saving.
        QVERIFY(m_service->setDefaultCalendar(m_personal));
        QCOMPARE(add(QStringLiteral("Yes"), QDateTime(QDate(2024, 3, 2), QTime(9, 0))), true);
    }

    // The calendar process dies (a crash, an update): the next one is found
    // without a restart of ours, for saving and for live changes alike.
    void aServiceThatDiesIsFoundAgain()
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus);
        QString factory;
        // The name on the bus goes on after this prefix, so it is searched for; the full name is
        // needed to ask for its process.
        for (const QString& name : bus->registeredServiceNames().value())
            if (name.startsWith(QLatin1String("org.gnome.evolution.dataserver.Calendar")))
                factory = name;
        QVERIFY2(!factory.isEmpty(), "the calendar process is not on the bus");
        const uint pid = bus->servicePid(factory).value();
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        // Anyone's next call starts a new one at once.
        QTRY_VERIFY_WITH_TIMEOUT(bus->servicePid(factory).value() != pid, 10'000);
        // The fixture's clients belong to the dead process; dropping them makes the addEvent()
        // below connect anew.
        m_service->forgetConnections();

        const QDateTime start(QDate(2024, 5, 6), QTime(10, 0));
        // Tries again until the backend has found the new process. The macro may run add() more
        // than once, so several of these events can exist; nothing below counts them.
        QTRY_VERIFY_WITH_TIMEOUT(add(QStringLiteral("After the restart"), start) == true, kServiceWaitMs);
        QCOMPARE(m_backend->status(), CalendarBackend::Status::ready);

        // Saving could work without a live view, so a change made by the fixture must be reported
        // as well.
        QSignalSpy changed(m_backend.get(), &CalendarBackend::calendarsChanged);
        QVERIFY(m_service->addEvent(m_personal, vevent(QStringLiteral("elsewhere"),
                                                       QStringLiteral("SUMMARY:Made elsewhere\r\n"
                                                                      "DTSTART:20240506T140000Z\r\n"
                                                                      "DTEND:20240506T150000Z\r\n"))));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 30'000);
        auto got = fetch(start.addDays(-1), start.addDays(1));
        QVERIFY(got.has_value());
        QVERIFY(byId(*got, QStringLiteral("elsewhere")));
    }

    // One flag covers both halves: first the receiver goes while a reply is on its way, then the
    // backend itself.
    void aReplyForSomethingGoneIsDropped()
    {
        auto* context = new QObject;
        bool called = false;
        m_backend->fetchInstances(QDate(2024, 3, 1).startOfDay(), QDate(2024, 4, 1).startOfDay(), context,
                                  [&](CalendarFetch) { called = true; });
        // Deleted before the event loop runs again, so the reply is still to come.
        delete context;
        QTest::qWait(1000);
        QVERIFY(!called);
        // The backend itself may go with calls in flight.
        m_backend->fetchInstances(QDate(2024, 3, 1).startOfDay(), QDate(2024, 4, 1).startOfDay(), this,
                                  [&](CalendarFetch) { called = true; });
        // Leaves m_backend null, so this slot has to stay the last one.
        m_backend.reset();
        QTest::qWait(1000);
        QVERIFY(!called);
    }
};

// Gives the slots the event loop that the waits rely on, without a display.
QTEST_GUILESS_MAIN(TestCalendarBackend)
#include "tst_calendarbackend.moc"
