/*
 * Drives the calendar view model over a store with a fake backend, checking what the add form does
 * with late answers, times that don't exist, short months and damaged drafts. Each test takes a
 * store with access granted and builds a model on it with a lambda as its clock, so results don't
 * hang on the day of the run. Through a raw pointer to the fake, tests hold, fail or read back
 * saves.
 */
#include "calendar/CalendarStore.h"
#include "calendar/FakeCalendarBackend.h"
#include "calendar/view/CalendarViewModel.h"

#include <QJsonObject>
#include <QTest>

#include <ctime>

// The tool's state rules that the widgets don't show directly.
class TestCalendarViewModel : public QObject
{
    Q_OBJECT

    FakeCalendarBackend* m_fake = nullptr;

    // Gives null if access isn't granted before the wait times out, so callers check it first. The
    // store owns the backend: m_fake is valid only while the returned store lives.
    std::unique_ptr<CalendarStore> grantedStore()
    {
        auto backend = std::make_unique<FakeCalendarBackend>();
        m_fake = backend.get();
        auto store = std::make_unique<CalendarStore>(std::move(backend));
        store->requestAccess();
        m_fake->finishConnecting();
        if (!QTest::qWaitFor([&] { return store->authorized(); }))
            return nullptr;
        return store;
    }

    static void setZone(const QByteArray& zone)
    {
        qputenv("TZ", zone);
        // Until tzset() runs, the C library may keep using the zone it read earlier.
        tzset();
    }

private Q_SLOTS:
    // Runs after each test and each data row, so the Santiago zone can't leak into the next.
    void cleanup() { setZone("UTC"); }

    void aSaveAnsweredAfterCancelLeavesTheFormAlone()
    {
        auto store = grantedStore();
        QVERIFY(store);
        CalendarViewModel model(*store, [] { return QDateTime(QDate(2024, 3, 15), QTime(10, 0)); });
        m_fake->holdSaves = true;
        model.beginAdding();
        model.setNewTitle(QStringLiteral("Call"));
        model.add();
        QVERIFY(model.saving());
        QVERIFY(!model.canAdd());
        model.cancelAdding();
        QVERIFY(!model.saving());
        model.beginAdding(); // opened afresh before the answer
        m_fake->saveSucceeds = false;
        m_fake->releaseSaves();
        // Nothing should change, so there is no condition to wait for: the event loop just gets
        // time to deliver the late answer.
        QTest::qWait(20);
        QVERIFY(model.adding());
        QVERIFY(!model.addFailed()); // the old save's failure is not this form's
    }

    void aStartInAClockGapMovesToTheFirstTimeThatExists()
    {
        // Clocks there went from 00:00 straight to 01:00 on 11 September 2022, so the midnight
        // asked for below doesn't exist; the event starts at 01:00 and still lasts 3600 seconds.
        setZone("America/Santiago");
        auto store = grantedStore();
        QVERIFY(store);
        CalendarViewModel model(*store, [] { return QDateTime(QDate(2022, 9, 10), QTime(12, 0)); });
        model.pick(QDate(2022, 9, 11), true);
        model.beginAdding();
        model.setNewTitle(QStringLiteral("Early"));
        model.setNewTime(QTime(0, 0));
        model.add();
        QTRY_COMPARE(m_fake->saved.size(), 1);
        QCOMPARE(m_fake->saved.first().start.toLocalTime(), QDateTime(QDate(2022, 9, 11), QTime(1, 0)));
        QCOMPARE(m_fake->saved.first().start.secsTo(m_fake->saved.first().end), 3600);
    }

    void monthsShiftFromTheEndOfAMonth()
    {
        auto store = grantedStore();
        QVERIFY(store);
        CalendarViewModel model(*store, [] { return QDateTime(QDate(2024, 1, 31), QTime(10, 0)); });
        // February has no 31st, yet the second step must still land on March, and the selected day
        // stays put.
        model.shiftMonth(1);
        QCOMPARE(model.month().month(), 2);
        model.shiftMonth(1);
        QCOMPARE(model.month().month(), 3);
        QCOMPARE(model.selected(), QDate(2024, 1, 31));
        // March 2024 runs from a Friday to a Sunday: in weeks starting on Monday, 4 leading days +
        // 31 = 35 cells.
        QCOMPARE(model.cells().size(), 35);
    }

    // A kept draft is read back as far as it reads: a day or time spoiled in
    // the settings file falls back to a fresh form's, a draft without a
    // title opens nothing, and an event already with the service is not kept.
    void keptDraftsReadBack_data()
    {
        QTest::addColumn<QJsonObject>("kept");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        const QDate today(2024, 3, 15);
        QTest::newRow("whole") << QJsonObject {{"title", " Dentist "}, {"day", "2024-04-02"}, {"time", "09:30"}}
                               << true << QDate(2024, 4, 2) << QTime(9, 30);
        QTest::newRow("day spoiled") << QJsonObject {{"title", "Dentist"}, {"day", "April"}, {"time", "09:30"}}
                                     << true << today << QTime(9, 30);
        QTest::newRow("time spoiled") << QJsonObject {{"title", "Dentist"}, {"day", "2024-04-02"}, {"time", 930}}
                                      << true << QDate(2024, 4, 2) << QTime(11, 0);
        // The time column goes unused when nothing opens: the test returns before comparing it.
        QTest::newRow("blank title") << QJsonObject {{"title", "  "}, {"day", "2024-04-02"}} << false << today
                                     << QTime(10, 0);
        QTest::newRow("title not text") << QJsonObject {{"title", 7}} << false << today << QTime(10, 0);
    }

    void keptDraftsReadBack()
    {
        QFETCH(QJsonObject, kept);
        QFETCH(bool, opens);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        auto store = grantedStore();
        QVERIFY(store);
        CalendarViewModel model(*store, [] { return QDateTime(QDate(2024, 3, 15), QTime(10, 0)); });
        QCOMPARE(model.restoreDraft(kept), opens);
        QCOMPARE(model.adding(), opens);
        QCOMPARE(model.selected(), day);
        QCOMPARE(model.month(), day);
        if (!opens) {
            QVERIFY(model.draft().isEmpty());
            return;
        }
        QCOMPARE(model.newTime(), time);
        QCOMPARE(model.newTitle(), kept.value("title").toString());
        // Kept again as it stands, until it is with the service.
        QCOMPARE(model.draft().value("title").toString(), kept.value("title").toString());
        QCOMPARE(model.draft().value("day").toString(), day.toString(Qt::ISODate));
        // With the answer held back, the draft must be empty as soon as add() is called, not once
        // the save is confirmed.
        m_fake->holdSaves = true;
        model.add();
        QVERIFY(model.draft().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCalendarViewModel)
#include "tst_calendarviewmodel.moc"
