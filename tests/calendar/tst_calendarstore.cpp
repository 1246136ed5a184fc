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

private Q_SLOTS:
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

    void monthsLoadInTheBackground()
    {
        auto store = grantedStore();
        QVERIFY(store);
        const QDate day(2024, 3, 15);
        m_fake->instances = {event("a", QDateTime(day, QTime(9, 0))), event("b", QDateTime(QDate(2024, 4, 2), QTime(9, 0)))};
        m_fake->holdFetches = true;
        const int before = store->version();
        QVERIFY(store->events(day).isEmpty());
        QVERIFY(!store->isLoaded(day));
        QVERIFY(store->eventDays(day).isEmpty());
        // March once, and the months either side of it.
        QCOMPARE(m_fake->pendingFetches.size(), 3);
        QCOMPARE(m_fake->pendingFetches.first().from, day.addDays(-14).startOfDay());
        QCOMPARE(m_fake->pendingFetches.first().to, QDate(2024, 4, 1).startOfDay());
        store->events(day);
        store->eventDays(day);
        QCOMPARE(m_fake->fetchCount, 3); // asked again, not fetched again
        m_fake->releaseFetches();
        QTRY_VERIFY(store->isLoaded(day));
        QTRY_VERIFY(store->isLoaded(QDate(2024, 4, 1)));
        QCOMPARE(store->version(), before + 3); // each arrival, February's too: it ends the wait
        QCOMPARE(store->events(day).size(), 1);
        QCOMPARE(store->events(day).first().id, QStringLiteral("a-0"));
        QCOMPARE(store->eventDays(QDate(2024, 4, 20)), QSet<int>{2});
        // A day of a loaded month without events is known to be free.
        QVERIFY(store->isLoaded(QDate(2024, 3, 16)));
        QVERIFY(store->events(QDate(2024, 3, 16)).isEmpty());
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
