// Every "today" on screen follows the clock while the app runs: the clock
// is the app's own, faked here, and moved across midnight, set forward and
// back, or read in another zone, with the tool shown or the panel closed.
#include "support/ModelFixture.h"

#include "app/PanelView.h"
#include "app/ToolViews.h"
#include "calendar/view/MonthGridView.h"
#include "clock/view/ClockFormat.h"
#include "core/Prefs.h"
#include "panel/PanelHeader.h"
#include "platform/WallClock.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/SheetGrid.h"
#include "todo/ReminderText.h"
#include "todo/TodoStore.h"
#include "todo/view/TodoRow.h"

#include <QElapsedTimer>
#include <QTest>

#include <ctime>

Q_DECLARE_METATYPE(Tool)

namespace {

// The app's clock, running on from a moment the test sets.
struct FakeClock {
    QDateTime base;
    QElapsedTimer since;

    explicit FakeClock(const QDateTime& start)
        : base(start)
    {
        since.start();
        WallClock::setSource([this] { return base.addMSecs(since.elapsed()); });
    }
    ~FakeClock() { WallClock::setSource({}); }
    void set(const QDateTime& moment)
    {
        base = moment;
        since.restart();
    }
};

void setZone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    tzset();
}

// What the tool shows for today, read off its widgets.
QString shownToday(Tool tool, QWidget* view)
{
    switch (tool) {
    case Tool::sheet: {
        auto* grid = view->findChild<SheetGrid*>();
        return grid ? grid->displayText(0, 1) : QString();
    }
    case Tool::calendar:
        for (DayCellButton* cell : view->findChildren<DayCellButton*>())
            if (cell->cell().isToday && cell->cell().inMonth)
                return cell->cell().date.toString(Qt::ISODate);
        return QString();
    case Tool::todo: {
        auto* chip = view->findChild<ReminderChip*>();
        return chip ? chip->text() : QString();
    }
    case Tool::clock: {
        auto* date = view->findChild<ElidedLabel*>(QStringLiteral("clock.date"));
        return date ? date->text() : QString();
    }
    default: return QString();
    }
}

// What it should show with `day` as today.
QString expectedToday(Tool tool, QDate day, const QDateTime& reminder)
{
    switch (tool) {
    case Tool::sheet:
    case Tool::calendar: return day.toString(Qt::ISODate);
    // A reminder due today shows its time alone.
    case Tool::todo: return ReminderText::chip(reminder, reminder);
    case Tool::clock: return QLocale().toString(day, abbreviatedDateFormat(QLocale()));
    default: return QString();
    }
}

} // namespace

class TestDayChange : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { setZone("UTC"); }

    void todayFollowsTheClock_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("start"); // read in `zone`
        QTest::addColumn<QDateTime>("setTo"); // invalid: the clock runs on
        QTest::addColumn<QByteArray>("newZone");
        QTest::addColumn<QDate>("newDay");
        QTest::addColumn<bool>("panelClosed");
        const QDate day(2026, 3, 14);
        const QDateTime noon(day, QTime(12, 0));
        const QList<std::pair<const char*, Tool>> tools {
            {"sheet", Tool::sheet}, {"calendar", Tool::calendar}, {"to-do", Tool::todo}, {"clock", Tool::clock}};
        for (const auto& [name, tool] : tools) {
            QTest::addRow("%s, midnight", name)
                << tool << QByteArray("Europe/Berlin") << QDateTime(day, QTime(23, 59, 58)) << QDateTime()
                << QByteArray() << day.addDays(1) << false;
            QTest::addRow("%s, midnight with the panel closed", name)
                << tool << QByteArray("Europe/Berlin") << QDateTime(day, QTime(23, 59, 58)) << QDateTime()
                << QByteArray() << day.addDays(1) << true;
            QTest::addRow("%s, clock set forward", name) << tool << QByteArray("Europe/Berlin") << noon
                                                         << noon.addDays(1) << QByteArray() << day.addDays(1) << false;
            QTest::addRow("%s, clock set back", name) << tool << QByteArray("Europe/Berlin") << noon << noon.addDays(-1)
                                                      << QByteArray() << day.addDays(-1) << false;
            QTest::addRow("%s, zone changed", name)
                << tool << QByteArray("UTC") << QDateTime(day, QTime(23, 30)) << QDateTime() << QByteArray("Asia/Tokyo")
                << day.addDays(1) << false;
        }
    }

    void todayFollowsTheClock()
    {
        QFETCH(Tool, tool);
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, setTo);
        QFETCH(QByteArray, newZone);
        QFETCH(QDate, newDay);
        QFETCH(bool, panelClosed);
        setZone(zone);
        // Moments read in the zone the row names; the clock gives absolute
        // moments, so a new zone reads them anew.
        start = QDateTime(start.date(), start.time()).toUTC();
        const QDateTime reminder = QDateTime(newDay, QTime(10, 0)).toUTC();
        // A reminder is only taken for a moment ahead.
        FakeClock clock(QDateTime(newDay.addDays(-1), QTime(0, 0)).toUTC());
        ModelFixture m;
        m->sheets->set(QStringLiteral("A1"), QStringLiteral("=TODAY()"));
        m->todo->add(QStringLiteral("Call Mo"));
        m->todo->setReminder(m->todo->items().constFirst().id, reminder);
        clock.set(start);
        m->prefs->setTool(tool);
        PanelView panel(*m, &makeToolView);
        panel.resize(400, 520);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QWidget* view = panel.currentToolView();
        QVERIFY(view);
        // From the start again, now that the panel is up.
        clock.set(start);
        const QString before = shownToday(tool, view);
        QVERIFY(!before.isEmpty());
        QVERIFY(before != expectedToday(tool, newDay, reminder));

        if (panelClosed)
            panel.hide();
        if (setTo.isValid())
            clock.set(QDateTime(setTo.date(), setTo.time()).toUTC());
        if (!newZone.isEmpty())
            setZone(newZone);
        if (panelClosed) {
            QTRY_COMPARE_WITH_TIMEOUT(WallClock::today(), newDay, 5000);
            // Well past the turn before the panel opens again.
            QTest::qWait(WallClock::kCheckMs + 200);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
        }
        QTRY_COMPARE_WITH_TIMEOUT(shownToday(tool, panel.currentToolView()), expectedToday(tool, newDay, reminder),
                                  5000);
    }
};

QTEST_MAIN(TestDayChange)
#include "tst_daychange.moc"
