#include "calendar/CalendarStore.h"
#include "calendar/FakeCalendarBackend.h"
#include "calendar/view/CalendarViewModel.h"

#include <QTest>

#include <ctime>

// The tool's state rules that the widgets don't show directly.
class TestCalendarViewModel : public QObject
{
    Q_OBJECT

    FakeCalendarBackend* m_fake = nullptr;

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
        tzset();
    }

private Q_SLOTS:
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
        QTest::qWait(20);
        QVERIFY(model.adding());
        QVERIFY(!model.addFailed()); // the old save's failure is not this form's
    }

    void aStartInAClockGapMovesToTheFirstTimeThatExists()
    {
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
        model.shiftMonth(1);
        QCOMPARE(model.month().month(), 2);
        model.shiftMonth(1);
        QCOMPARE(model.month().month(), 3);
        QCOMPARE(model.selected(), QDate(2024, 1, 31));
        QCOMPARE(model.cells().size(), 35);
    }
};

QTEST_GUILESS_MAIN(TestCalendarViewModel)
#include "tst_calendarviewmodel.moc"
