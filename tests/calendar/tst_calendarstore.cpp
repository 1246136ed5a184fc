#include "FakeCalendarBackend.h"
#include "calendar/CalendarStore.h"

#include <QSignalSpy>
#include <QTest>

// The store's access flow, index and counting, over a calendar service in
// memory whose answers the test releases.
class TestCalendarStore : public QObject
{
    Q_OBJECT

    FakeCalendarBackend* m_fake = nullptr;

    std::unique_ptr<CalendarStore> makeStore(bool consent, bool reachable = true)
    {
        auto fake = std::make_unique<FakeCalendarBackend>();
        fake->consent = consent;
        fake->reachable = reachable;
        m_fake = fake.get();
        return std::make_unique<CalendarStore>(std::move(fake));
    }

    std::unique_ptr<CalendarStore> grantedStore()
    {
        auto store = makeStore(false);
        store->requestAccess();
        m_fake->finishConnecting();
        if (!QTest::qWaitFor([&] { return store->authorized(); }))
            return nullptr;
        return store;
    }

    static CalendarInstance event(const QString& id, const QDateTime& start)
    {
        return {id, id, start, start.addSecs(3600), false, QColor(Qt::red)};
    }

    static void setZone(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private Q_SLOTS:
    void cleanupTestCase() { setZone("UTC"); }

    // Where the clocks fall back over midnight, 0:00 comes twice and the day
    // starts at the first: an event in the hour between is on its day, also
    // when that day is a month's first and the months are read apart.
    void everyEventIsOnItsDay_data()
    {
        QTest::addColumn<QDate>("fallBack");
        // Havana's clocks go back from 1:00 to 0:00 on the first Sunday of November.
        QTest::newRow("0:00 twice on a month's first day") << QDate(2026, 11, 1);
        QTest::newRow("0:00 twice within the month") << QDate(2027, 11, 7);
    }

    void everyEventIsOnItsDay()
    {
        QFETCH(QDate, fallBack);
        setZone("America/Havana");
        // Before the change Havana is four hours behind UTC, after it five.
        const QDateTime firstMidnight(fallBack, QTime(4, 0), Qt::UTC);
        QCOMPARE(firstMidnight.toLocalTime().time(), QTime(0, 0));
        QCOMPARE(firstMidnight.addSecs(3600).toLocalTime().time(), QTime(0, 0));
        auto store = grantedStore();
        QVERIFY(store);
        // A daily 00:30 series around the change, and single events in the
        // repeated hour: in its first and its second turn.
        // Ten minutes each, so none reaches past the repeated hour.
        const auto brief = [](const QString& id, const QDateTime& start) {
            CalendarInstance i = event(id, start);
            i.end = start.addSecs(600);
            return i;
        };
        QList<CalendarInstance> instances;
        for (int d = -2; d <= 2; ++d) {
            const QDate day = fallBack.addDays(d);
            const QDateTime start = d == 0 ? firstMidnight.addSecs(1800) : QDateTime(day, QTime(0, 30));
            instances.append(brief(QStringLiteral("series"), start));
        }
        instances.append(brief(QStringLiteral("first turn"), firstMidnight.addSecs(2700)));
        instances.append(brief(QStringLiteral("second turn"), firstMidnight.addSecs(3600 + 900)));
        m_fake->instances = instances;
        for (int d = -2; d <= 2; ++d) {
            const QDate day = fallBack.addDays(d);
            store->events(day);
            QTRY_VERIFY(store->isLoaded(day));
            QStringList titles;
            for (const AgendaEvent& e : store->events(day))
                titles.append(e.title);
            QStringList expected {QStringLiteral("series")};
            if (d == 0)
                expected << QStringLiteral("first turn") << QStringLiteral("second turn");
            QCOMPARE(titles, expected);
            QVERIFY2(store->eventDays(day).contains(day.day()), qPrintable(day.toString(Qt::ISODate)));
        }
    }

    void nothingBeforeTheUserAgrees()
    {
        auto store = makeStore(false);
        QVERIFY(!store->authorized());
        QCOMPARE(store->version(), 0);
        QVERIFY(!store->connecting());
        QVERIFY(!store->serviceUnavailable());
        QCOMPARE(m_fake->status(), CalendarBackend::Status::idle);
        QVERIFY(store->events(QDate(2024, 3, 15)).isEmpty());
        QVERIFY(store->eventDays(QDate(2024, 3, 15)).isEmpty());
        QCOMPARE(m_fake->fetchCount, 0);
        std::optional<bool> saved;
        store->addEvent(QStringLiteral("x"), QDateTime(QDate(2024, 3, 15), QTime(9, 0)), this,
                        [&](bool ok) { saved = ok; });
        QTRY_VERIFY(saved.has_value());
        QCOMPARE(*saved, false);
        QVERIFY(m_fake->saved.isEmpty());
        QCOMPARE(store->version(), 0);
    }

    void allowingConnectsAndAnswers()
    {
        auto store = makeStore(false);
        QSignalSpy authorized(store.get(), &CalendarStore::authorizedChanged);
        QSignalSpy version(store.get(), &CalendarStore::versionChanged);
        store->requestAccess();
        QVERIFY(m_fake->consent);
        QVERIFY(store->connecting());
        QVERIFY(!store->authorized());
        m_fake->finishConnecting();
        // The answer lands in a later turn.
        QVERIFY(!store->authorized());
        QTRY_VERIFY(store->authorized());
        QCOMPARE(authorized.count(), 1);
        QCOMPARE(version.count(), 1);
        QCOMPARE(store->version(), 1);
        QVERIFY(!store->connecting());
    }

    void anEarlierConsentConnectsAtLaunch()
    {
        auto store = makeStore(true);
        QVERIFY(store->connecting());
        QVERIFY(!store->authorized());
        m_fake->finishConnecting();
        QTRY_VERIFY(store->authorized());
        QCOMPARE(store->version(), 1);
    }

    void anUnreachableServiceIsARefusal()
    {
        auto store = makeStore(false, false);
        store->requestAccess();
        m_fake->finishConnecting();
        QTRY_COMPARE(store->version(), 1);
        QVERIFY(!store->authorized());
        QVERIFY(store->serviceUnavailable());
        QVERIFY(m_fake->consent); // the user's yes is kept
        // Asking again tries again.
        m_fake->reachable = true;
        store->requestAccess();
        QVERIFY(store->connecting());
        m_fake->finishConnecting();
        QTRY_VERIFY(store->authorized());
        QCOMPARE(store->version(), 2);
        QVERIFY(!store->serviceUnavailable());
    }

    void answersAreCountedWhateverTheyAre()
    {
        auto store = grantedStore();
        QVERIFY(store);
        const int before = store->version();
        store->accessAnswered(false);
        QTRY_COMPARE(store->version(), before + 1);
        QVERIFY(!store->authorized());
        store->accessAnswered(true);
        QTRY_COMPARE(store->version(), before + 2);
        QVERIFY(store->authorized());
    }

    // Months come one at a time, the shown one first: the service answers in
    // order, and a month asked for early must not hold up the one on screen.
    void monthsLoadInTheBackground()
    {
        auto store = grantedStore();
        QVERIFY(store);
        const QDate day(2024, 3, 15);
        m_fake->instances = {event("a", QDateTime(day, QTime(9, 0))), event("b", QDateTime(QDate(2024, 4, 2), QTime(9, 0)))};
        m_fake->holdFetches = true;
        const int before = store->version();
        QVERIFY(store->eventDays(day).isEmpty());
        QVERIFY(store->events(day).isEmpty());
        QVERIFY(!store->isLoaded(day));
        // March alone goes out; the months either side of it wait for it.
        QCOMPARE(m_fake->pendingFetches.size(), 1);
        QCOMPARE(m_fake->pendingFetches.first().from, day.addDays(-14).startOfDay());
        QCOMPARE(m_fake->pendingFetches.first().to, QDate(2024, 4, 1).startOfDay());
        store->events(day);
        store->eventDays(day);
        QCOMPARE(m_fake->fetchCount, 1); // asked again, not fetched again

        QList<QDate> order;
        auto releaseOne = [&] {
            if (!QTest::qWaitFor([&] { return m_fake->pendingFetches.size() == 1; }))
                return false;
            order.append(m_fake->pendingFetches.first().from.date());
            m_fake->releaseFetches();
            return true;
        };
        QVERIFY(releaseOne());
        QTRY_VERIFY(store->isLoaded(day));
        QVERIFY(store->isCurrent(day));
        QCOMPARE(store->events(day).size(), 1);
        QCOMPARE(store->events(day).first().id, QStringLiteral("a-0"));
        // A neighbour is under way when the user turns to June: June goes
        // before the other neighbour, and its own come last.
        QTRY_COMPARE(m_fake->pendingFetches.size(), 1);
        store->eventDays(QDate(2024, 6, 10));
        for (int i = 0; i < 5; ++i)
            QVERIFY(releaseOne());
        QCOMPARE(order.first(), QDate(2024, 3, 1));
        QCOMPARE(order.at(2), QDate(2024, 6, 1));
        QCOMPARE(QSet<QDate>(order.begin(), order.end()).size(), 6);
        QTest::qWait(20);
        QVERIFY(m_fake->pendingFetches.isEmpty());
        QVERIFY(store->isLoaded(QDate(2024, 4, 1)));
        QVERIFY(store->isLoaded(QDate(2024, 2, 1)));
        QCOMPARE(store->version(), before + 6); // each arrival, empty months too: it ends the wait
        QCOMPARE(store->eventDays(QDate(2024, 4, 20)), QSet<int>{2});
        // A day of a loaded month without events is known to be free.
        QVERIFY(store->isLoaded(QDate(2024, 3, 16)));
        QVERIFY(store->isCurrent(QDate(2024, 3, 16)));
        QVERIFY(store->events(QDate(2024, 3, 16)).isEmpty());
    }

    // While a calendar's service is away the store never makes a day look
    // free: what it knew stays, marked as not current, and it says that the
    // service isn't answering until a whole answer comes.
    void aCalendarAwayKeepsWhatWasKnown()
    {
        auto store = grantedStore();
        QVERIFY(store);
        const QDate day(2024, 3, 15);
        m_fake->instances = {event("a", QDateTime(day, QTime(9, 0)))};
        store->events(day);
        QTRY_VERIFY(store->isCurrent(day));
        QVERIFY(!store->notAnswering());

        QSignalSpy connection(store.get(), &CalendarStore::connectionChanged);
        const QList<CalendarInstance> known = m_fake->instances;
        m_fake->complete = false;
        m_fake->instances.clear();
        m_fake->announceChange();
        QTRY_VERIFY(store->notAnswering());
        QVERIFY(connection.count() > 0);
        QVERIFY(store->isLoaded(day));
        QVERIFY(!store->isCurrent(day));
        QCOMPARE(store->events(day).size(), 1);
        QCOMPARE(store->eventDays(day), QSet<int> {15});
        // A month first read while the service is away holds what the others
        // gave, and is not current either.
        store->events(QDate(2024, 7, 1));
        QTRY_VERIFY(store->isLoaded(QDate(2024, 7, 1)));
        QVERIFY(!store->isCurrent(QDate(2024, 7, 1)));

        m_fake->complete = true;
        m_fake->instances = known;
        m_fake->instances.append(event("b", QDateTime(day, QTime(11, 0))));
        m_fake->announceChange();
        QTRY_VERIFY(store->isCurrent(day));
        QVERIFY(!store->notAnswering());
        QCOMPARE(store->events(day).size(), 2);
        QTRY_VERIFY(store->isCurrent(QDate(2024, 7, 1)));
    }

    void changesRefreshWhatIsHeld()
    {
        auto store = grantedStore();
        QVERIFY(store);
        const QDate day(2024, 3, 15);
        m_fake->instances = {event("a", QDateTime(day, QTime(9, 0)))};
        store->events(day);
        QTRY_VERIFY(store->isLoaded(day));
        const int fetches = m_fake->fetchCount;
        int before = store->version();

        // A change that doesn't touch what we hold: counted once, nothing arrives.
        m_fake->announceChange();
        QCOMPARE(store->version(), before + 1);
        QTRY_COMPARE(m_fake->fetchCount, fetches + 1);
        QTest::qWait(20);
        QCOMPARE(store->version(), before + 1);

        // A change that does: counted, and its arrival counted.
        before = store->version();
        m_fake->instances.append(event("b", QDateTime(day, QTime(8, 0))));
        m_fake->announceChange();
        QTRY_COMPARE(store->version(), before + 2);
        QCOMPARE(store->events(day).size(), 2);
        QCOMPARE(store->events(day).first().id, QStringLiteral("b-0"));

        // A change while a fetch is out fetches again once it is back.
        m_fake->holdFetches = true;
        m_fake->announceChange();
        m_fake->instances.append(event("c", QDateTime(day, QTime(7, 0))));
        m_fake->announceChange();
        QCOMPARE(m_fake->pendingFetches.size(), 1);
        m_fake->releaseFetches();
        QTRY_COMPARE(m_fake->pendingFetches.size(), 1);
        m_fake->releaseFetches();
        QTRY_COMPARE(store->events(day).size(), 3);
    }

    void aRefusalForgetsWhatWasRead()
    {
        auto store = grantedStore();
        QVERIFY(store);
        const QDate day(2024, 3, 15);
        m_fake->instances = {event("a", QDateTime(day, QTime(9, 0)))};
        m_fake->holdFetches = true;
        store->events(day);
        store->accessAnswered(false);
        QTRY_VERIFY(!store->authorized());
        m_fake->releaseFetches(); // an answer for the old access
        QTest::qWait(20);
        QVERIFY(!store->isLoaded(day));
        QVERIFY(store->events(day).isEmpty());
    }

    void onlyRecentMonthsAreKept()
    {
        auto store = grantedStore();
        QVERIFY(store);
        for (int m = 0; m < 14; ++m)
            store->events(QDate(2024, 1, 1).addMonths(m));
        QTRY_VERIFY(store->isLoaded(QDate(2025, 2, 1)));
        QTest::qWait(20);
        int held = 0;
        for (int m = 0; m < 14; ++m)
            held += store->isLoaded(QDate(2024, 1, 1).addMonths(m)) ? 1 : 0;
        QCOMPARE(held, CalendarStore::kKeptMonths);
        QVERIFY(!store->isLoaded(QDate(2024, 1, 1)));
    }

    void addingSavesAnHourAndCountsOnce()
    {
        auto store = grantedStore();
        QVERIFY(store);
        m_fake->holdSaves = true;
        const QDateTime start(QDate(2024, 3, 15), QTime(23, 30));
        const int before = store->version();
        std::optional<bool> saved;
        int versionSeen = -1;
        store->addEvent(QStringLiteral("Late"), start, this, [&](bool ok) {
            saved = ok;
            versionSeen = store->version();
        });
        QTest::qWait(20);
        QVERIFY(!saved.has_value()); // still with the service
        QCOMPARE(m_fake->pendingSaves.size(), 1);
        QCOMPARE(m_fake->pendingSaves.first().end, QDateTime(QDate(2024, 3, 16), QTime(0, 30)));
        m_fake->releaseSaves();
        QTRY_VERIFY(saved.has_value());
        QCOMPARE(*saved, true);
        QCOMPARE(versionSeen, before + 1);
        QCOMPARE(store->version(), before + 1);

        // A failed save changes nothing.
        m_fake->holdSaves = false;
        m_fake->saveSucceeds = false;
        saved.reset();
        store->addEvent(QStringLiteral("Lost"), start, this, [&](bool ok) { saved = ok; });
        QTRY_VERIFY(saved.has_value());
        QCOMPARE(*saved, false);
        QCOMPARE(store->version(), before + 1);

        // Nobody left to tell: the save still counts.
        m_fake->saveSucceeds = true;
        m_fake->holdSaves = true;
        auto* gone = new QObject;
        bool called = false;
        store->addEvent(QStringLiteral("Orphan"), start, gone, [&](bool) { called = true; });
        delete gone;
        m_fake->releaseSaves();
        QTRY_COMPARE(store->version(), before + 2);
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestCalendarStore)
#include "tst_calendarstore.moc"
