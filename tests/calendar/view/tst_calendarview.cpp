/*
 * Drives the calendar tool as a user would, with clicks and keys, and checks both what the widgets
 * show and what reaches the calendar service. Each test builds a Tool: a view over a store over an
 * in-memory backend, usually with a fixed clock. Input goes through the view and its model to the
 * store and on to the backend, whose switches hold, fail or cut short its answers. Answers may
 * come back through the event loop, so checks on them poll with QTRY macros. Widgets are found by
 * object name, which makes those names part of what is tested.
 */
#include "calendar/CalendarStore.h"
#include "calendar/FakeCalendarBackend.h"
#include "calendar/view/AccessPrompt.h"
#include "calendar/view/AgendaView.h"
#include "calendar/view/CalendarView.h"
#include "calendar/view/MonthGridView.h"
#include "calendar/view/NewEventForm.h"
#include "core/Prefs.h"
#include "panel/KitSupport.h"
#include "panel/PanelHeader.h"
#include "panel/SteadyTextField.h"
#include "panel/TypedText.h"
#include "panel/TypedTimeEdit.h"
#include "platform/Defaults.h"
#include "platform/WallClock.h"
#include "support/TimeParts.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The calendar tool driven through its widgets, over a calendar service in
// memory and a fixed clock.
class TestCalendarView : public QObject
{
    Q_OBJECT

    struct Tool
    {
        // Not owned: the store owns the backend, so this pointer is good just as long as the store
        // lives.
        FakeCalendarBackend* fake = nullptr;
        std::unique_ptr<CalendarStore> store;
        // Declared after the store because members are destroyed in reverse order: the view holds
        // a reference to the store and has to go first.
        std::unique_ptr<CalendarView> view;

        // Searches the view's descendants by object name and type. The result is null when nothing
        // matches, so a renamed widget shows up as a failed check in click() or as a null pointer
        // where the result is used directly.
        template<typename T = QWidget>
        T* find(const QString& name) const
        {
            return view->findChild<T*>(name);
        }
        // The name ends in the ISO date, such as calendar.day.2024-03-15. Days of neighbouring
        // months have cells too while the grid shows them; a date outside the grid gives null.
        // Tests look the cell up again after the month changes instead of keeping the pointer.
        DayCellButton* cell(QDate day) const
        {
            return find<DayCellButton>(QStringLiteral("calendar.day.") + day.toString(Qt::ISODate));
        }
        QString monthTitle() const { return find<HeaderTitle>(QStringLiteral("calendar.month"))->text(); }
    };

    // 14:20 on Friday 15 March 2024.
    static QDateTime now() { return QDateTime(QDate(2024, 3, 15), QTime(14, 20)); }

    // Returns null when access or the window doesn't come in time, since QVERIFY can't be used in
    // a function that returns a value; callers check the result with QVERIFY(tool). With granted
    // false the store is never asked to connect, so the view starts at the access prompt.
    static std::unique_ptr<Tool> makeTool(bool granted, QList<CalendarInstance> instances = {}, QDateTime at = now(),
                                          QSize size = QSize(230, 280), Prefs* drafts = nullptr)
    {
        auto tool = std::make_unique<Tool>();
        auto backend = std::make_unique<FakeCalendarBackend>();
        // The pointer is taken before the backend is moved into the store, as the unique_ptr is
        // empty afterwards.
        tool->fake = backend.get();
        tool->fake->instances = std::move(instances);
        tool->store = std::make_unique<CalendarStore>(std::move(backend));
        if (granted) {
            // The request has to be made before the fake can finish connecting. Authorization is
            // then awaited with the event loop running, so the view is built on a store that
            // already has access.
            tool->store->requestAccess();
            tool->fake->finishConnecting();
            if (!QTest::qWaitFor([&] { return tool->store->authorized(); }))
                return nullptr;
        }
        // An invalid moment leaves the view on the application's clock.
        CalendarViewModel::Clock clock;
        if (at.isValid())
            clock = [at] { return at; };
        tool->view = std::make_unique<CalendarView>(*tool->store, clock, drafts);
        // The size is set before the window is shown, so that the first layout is already the one
        // under test.
        tool->view->resize(size);
        tool->view->show();
        if (!QTest::qWaitForWindowExposed(tool->view.get()))
            return nullptr;
        return tool;
    }

    // Clicks the middle of a widget that must exist and be visible. QVERIFY returns from this
    // helper alone: a failure is recorded, but the calling test goes on to its next line. Whether
    // the widget is enabled is not checked, which lets a test click a disabled button on purpose.
    static void click(QWidget* widget)
    {
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    // A timed event lasts 1800 s, half an hour. An all-day event ends at the start of the next
    // day, which is no longer part of it: one on 15 March ends on 16 March at 00:00.
    static CalendarInstance event(const QString& id, const QString& title, const QDateTime& start, bool allDay = false)
    {
        return {id, title, start, allDay ? start.date().addDays(1).startOfDay() : start.addSecs(1800), allDay,
                QColor(0x26, 0xa2, 0x69)};
    }

private Q_SLOTS:
    // Runs before each test and each data row. Some tests replace the default locale, and without
    // this reset the English texts and the Sunday week start expected elsewhere would depend on
    // the order of the tests.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("en_US"))); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // The locale decides the first weekday, and the weekday of the 1st decides how many days come
    // before it. Seven months for each of two locales cover the fourteen combinations.
    void gridCellsForEveryFirstWeekday_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QDate>("firstCell");
        QTest::addColumn<QString>("firstSymbol");
        // 2024: January starts on a Monday, October a Tuesday, May a Wednesday,
        // February a Thursday, March a Friday, June a Saturday, September a Sunday.
        QTest::newRow("US, Monday start") << "en_US" << QDate(2024, 1, 10) << 35 << QDate(2023, 12, 31) << "S";
        QTest::newRow("US, Tuesday start") << "en_US" << QDate(2024, 10, 10) << 35 << QDate(2024, 9, 29) << "S";
        QTest::newRow("US, Wednesday start") << "en_US" << QDate(2024, 5, 10) << 35 << QDate(2024, 4, 28) << "S";
        QTest::newRow("US, Thursday start") << "en_US" << QDate(2024, 2, 10) << 35 << QDate(2024, 1, 28) << "S";
        // The 1st is a Friday, so five February days come before it, from the 25th to the 29th of
        // a leap year. 5 + 31 = 36 cells don't fit five rows, so there are 42.
        QTest::newRow("US, Friday start") << "en_US" << QDate(2024, 3, 10) << 42 << QDate(2024, 2, 25) << "S";
        QTest::newRow("US, Saturday start") << "en_US" << QDate(2024, 6, 10) << 42 << QDate(2024, 5, 26) << "S";
        QTest::newRow("US, Sunday start") << "en_US" << QDate(2024, 9, 10) << 35 << QDate(2024, 9, 1) << "S";
        QTest::newRow("UK, Monday start") << "en_GB" << QDate(2024, 1, 10) << 35 << QDate(2024, 1, 1) << "M";
        QTest::newRow("UK, Tuesday start") << "en_GB" << QDate(2024, 10, 10) << 35 << QDate(2024, 9, 30) << "M";
        QTest::newRow("UK, Wednesday start") << "en_GB" << QDate(2024, 5, 10) << 35 << QDate(2024, 4, 29) << "M";
        QTest::newRow("UK, Thursday start") << "en_GB" << QDate(2024, 2, 10) << 35 << QDate(2024, 1, 29) << "M";
        QTest::newRow("UK, Friday start") << "en_GB" << QDate(2024, 3, 10) << 35 << QDate(2024, 2, 26) << "M";
        QTest::newRow("UK, Saturday start") << "en_GB" << QDate(2024, 6, 10) << 35 << QDate(2024, 5, 27) << "M";
        QTest::newRow("UK, Sunday start") << "en_GB" << QDate(2024, 9, 10) << 42 << QDate(2024, 8, 26) << "M";
    }

    // Checks the same arithmetic as the grid's own test, but on the cells shown, together with the
    // row heights, the first weekday letter and the month's title.
    void gridCellsForEveryFirstWeekday()
    {
        QFETCH(QString, locale);
        QFETCH(QDate, month);
        QFETCH(int, cells);
        QFETCH(QDate, firstCell);
        QFETCH(QString, firstSymbol);
        // Set before the tool is made, because the view is handed no locale and takes the default
        // one.
        QLocale::setDefault(QLocale(locale));
        // The view opens on the month of its clock, so the clock is put into the month under test.
        // No access is needed: the grid is there without events.
        auto tool = makeTool(false, {}, QDateTime(month, QTime(10, 0)), QSize(230, 320));
        QVERIFY(tool);
        const QList<DayCellButton*> shown = tool->view->grid()->visibleCells();
        QCOMPARE(shown.size(), cells);
        QCOMPARE(shown.first()->cell().date, firstCell);
        QCOMPARE(shown.first()->cell().inMonth, firstCell.month() == month.month());
        // A sixth row takes room only when there is one.
        const int rows = cells / 7;
        // Index 28 is the first cell of the fifth row. With 35 cells the last one, index 34, is in
        // that same row and ends at the same height; with 42 the last is index 41, a row further
        // down.
        QCOMPARE(shown.last()->geometry().bottom() > shown.at(28)->geometry().bottom(), rows == 6);
        // Relies on the first weekday letter being the first child widget of the grid.
        QCOMPARE(tool->find<QWidget>(QStringLiteral("calendar.grid"))->findChildren<QWidget*>().first()->accessibleName(),
                 firstSymbol);
        QCOMPARE(tool->monthTitle(), QLocale(locale).standaloneMonthName(month.month()));
    }

    // The shown month and the selected day are separate states: paging changes the first and
    // leaves the second on 15 March. From March two steps forward give May, three back give
    // February, and two more cross the new year into December 2023.
    void navigationMovesTheMonthNotTheSelection()
    {
        auto tool = makeTool(false);
        QVERIFY(tool);
        QCOMPARE(tool->monthTitle(), QStringLiteral("March"));
        QCOMPARE(tool->find<HeaderSubtitle>(QStringLiteral("calendar.year"))->text(), QStringLiteral("2024"));
        click(tool->find(QStringLiteral("calendar.next")));
        click(tool->find(QStringLiteral("calendar.next")));
        QCOMPARE(tool->monthTitle(), QStringLiteral("May"));
        QCOMPARE(tool->view->model().selected(), QDate(2024, 3, 15));
        for (int i = 0; i < 3; ++i)
            click(tool->find(QStringLiteral("calendar.previous")));
        QCOMPARE(tool->monthTitle(), QStringLiteral("February"));
        click(tool->find(QStringLiteral("calendar.previous")));
        click(tool->find(QStringLiteral("calendar.previous")));
        QCOMPARE(tool->monthTitle(), QStringLiteral("December"));
        QCOMPARE(tool->find<HeaderSubtitle>(QStringLiteral("calendar.year"))->text(), QStringLiteral("2023"));
        // Today brings back the month of the clock from another year.
        click(tool->find(QStringLiteral("calendar.today")));
        QCOMPARE(tool->monthTitle(), QStringLiteral("March"));
        QCOMPARE(tool->view->model().selected(), QDate(2024, 3, 15));
    }

    // Follows one selection through the cells, the agenda and the model, first inside the shown
    // month and then over its edge.
    void selectingDays()
    {
        auto tool = makeTool(true, {event("a", "Lunch", QDateTime(QDate(2024, 3, 20), QTime(12, 0)))});
        QVERIFY(tool);
        // The dot comes with the month's events, which are read after the view is up, so it is
        // waited for.
        QTRY_VERIFY(tool->cell(QDate(2024, 3, 20))->cell().hasEvent);
        DayCellButton* today = tool->cell(QDate(2024, 3, 15));
        QVERIFY(today->cell().isToday && today->cell().isSelected);
        // Today has no event here, so its name is the bare date; the 20th has one and says so. The
        // dot is just a drawing, and the name is how a screen reader learns of it.
        QCOMPARE(today->accessibleName(), QStringLiteral("Friday, March 15, 2024"));
        QCOMPARE(tool->cell(QDate(2024, 3, 20))->accessibleName(), QStringLiteral("Wednesday, March 20, 2024, has events"));

        click(tool->cell(QDate(2024, 3, 20)));
        QCOMPARE(tool->view->model().selected(), QDate(2024, 3, 20));
        QVERIFY(tool->cell(QDate(2024, 3, 20))->cell().isSelected);
        QVERIFY(!tool->cell(QDate(2024, 3, 15))->cell().isSelected);
        QTRY_COMPARE(tool->view->agenda()->rows().size(), 1);

        // A faded day of the next month selects it and moves the grid there.
        DayCellButton* april = tool->cell(QDate(2024, 4, 2));
        // March 2024 in a Sunday-first grid runs from 25 February to 6 April, so 2 April is there
        // as a faded day.
        QVERIFY(april && !april->cell().inMonth);
        click(april);
        QCOMPARE(tool->monthTitle(), QStringLiteral("April"));
        QCOMPARE(tool->view->model().selected(), QDate(2024, 4, 2));
        // Back in March's grid among April's faded days, the selection still shows.
        click(tool->find(QStringLiteral("calendar.previous")));
        QVERIFY(tool->cell(QDate(2024, 4, 2))->cell().isSelected);
        QVERIFY(!tool->cell(QDate(2024, 4, 2))->cell().inMonth);
        QVERIFY(!tool->cell(QDate(2024, 4, 2))->cell().hasEvent);
    }

    // Tab passes the header's buttons and enters the grid once, on the
    // selected day; the arrow keys move the selection and the keyboard with
    // it, into the next or previous month at its edges.
    void byKeyboard()
    {
        auto tool = makeTool(true);
        QVERIFY(tool);
        // Asked anew at each step, since the key just sent may have moved the focus to another
        // widget.
        const auto focus = [] { return QApplication::focusWidget(); };
        const auto selected = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->state().selected; };
        auto* previous = tool->find(QStringLiteral("calendar.previous"));
        previous->setFocus(Qt::TabFocusReason);
        // This is the order Tab must follow from the previous-month button. The list ends on the
        // selected day, not on the first cell.
        for (const QString& name : {QStringLiteral("calendar.today"), QStringLiteral("calendar.next"),
                                    QStringLiteral("calendar.new"), QStringLiteral("calendar.day.2024-03-15")}) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            QCOMPARE(focus()->objectName(), name);
        }
        QVERIFY(Kit::showsFocusMark(focus()));
        QVERIFY(selected(focus()));
        QTest::keyClick(focus(), Qt::Key_Tab);
        // One more Tab leaves the grid altogether instead of going to the next day, and Shift+Tab
        // comes back to the selected day. Otherwise a keyboard user would have to pass through
        // dozens of cells.
        QVERIFY(!qobject_cast<DayCellButton*>(focus()));
        QTest::keyClick(focus(), Qt::Key_Backtab);
        QCOMPARE(focus(), tool->cell(QDate(2024, 3, 15)));

        QTest::keyClick(focus(), Qt::Key_Right);
        QTest::keyClick(focus(), Qt::Key_Down);
        // Right adds a day and Down a week: 15 + 1 + 7 = 23.
        QCOMPARE(tool->view->model().selected(), QDate(2024, 3, 23));
        QCOMPARE(focus(), tool->cell(QDate(2024, 3, 23)));
        QVERIFY(Kit::showsFocusMark(focus()));
        QVERIFY(selected(focus()));
        QVERIFY(!selected(tool->cell(QDate(2024, 3, 15))));
        // Four weeks up from 23 March is 28 days back. February 2024 has 29 days, so that is 24
        // February, and the grid has to follow into that month with the focus on the new cell.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(focus(), Qt::Key_Up);
        QCOMPARE(tool->monthTitle(), QStringLiteral("February"));
        QCOMPARE(focus(), tool->cell(QDate(2024, 2, 24)));
        QTest::keyClick(focus(), Qt::Key_Left);
        QCOMPARE(tool->view->model().selected(), QDate(2024, 2, 23));

        // In a month without the selected day, the grid's stop is its first
        // day; Space picks it.
        tool->find(QStringLiteral("calendar.next"))->setFocus(Qt::TabFocusReason);
        // Return presses the focused Next button, from February to March to April. The button
        // keeps the focus, so the second key goes to it too.
        QTest::keyClick(focus(), Qt::Key_Return);
        QTest::keyClick(focus(), Qt::Key_Return);
        QCOMPARE(tool->monthTitle(), QStringLiteral("April"));
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Tab);
        // The selection, 23 February, isn't in April's grid, so the stop falls on 1 April. The
        // grid's first cell is 31 March, a faded day, and is passed over. Reaching the day by Tab
        // doesn't select it yet; Space does.
        QCOMPARE(focus(), tool->cell(QDate(2024, 4, 1)));
        QTest::keyClick(focus(), Qt::Key_Space);
        QCOMPARE(tool->view->model().selected(), QDate(2024, 4, 1));

        // Return on New event opens the form on its title; Shift+Tab goes back
        // to the grid.
        tool->find(QStringLiteral("calendar.new"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_COMPARE(focus(), tool->view->form()->titleField());
        QTest::keyClick(focus(), Qt::Key_Backtab);
        QCOMPARE(focus(), tool->cell(QDate(2024, 4, 1)));
    }

    // Every stop of the Tab chain says what it is. The agenda is one only
    // while it holds more than it shows, so that the keys can scroll it.
    void everyTabStopHasAName()
    {
        // Fourteen meetings, half an hour apart from 8:00 to 14:30, are more than the agenda can
        // show at this size, which is what makes it a Tab stop.
        QList<CalendarInstance> busy;
        for (int i = 0; i < 14; ++i)
            busy.append(event(QStringLiteral("e%1").arg(i), QStringLiteral("Meeting %1").arg(i),
                              QDateTime(QDate(2024, 3, 15), QTime(8, 0).addSecs(i * 1800))));
        auto tool = makeTool(true, busy);
        QVERIFY(tool);
        QTRY_COMPARE(tool->view->agenda()->rows().size(), 14);
        const auto focus = [] { return QApplication::focusWidget(); };
        // Walks the Tab chain from the previous-month button and collects the accessible name of
        // each stop. The chain is a ring, so the walk is cut off after twelve steps. A stop
        // without an accessible interface adds an empty string, just as one without a name does,
        // and both fail the check for empty names.
        const auto stops = [&] {
            QStringList names;
            tool->find(QStringLiteral("calendar.previous"))->setFocus(Qt::TabFocusReason);
            for (int i = 0; i < 12; ++i) {
                QWidget* stop = focus();
                if (!stop)
                    break;
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
                names.append(accessible ? accessible->text(QAccessible::Name) : QString());
                QTest::keyClick(stop, Qt::Key_Tab);
            }
            return names;
        };
        // Whether the agenda overflows is known once its rows are laid out, so the focus policy is
        // waited for before the chain is walked.
        QTRY_VERIFY(tool->view->agenda()->focusPolicy() & Qt::TabFocus);
        QStringList names = stops();
        QVERIFY2(!names.contains(QString()), qPrintable(names.join(QLatin1String(" | "))));
        QVERIFY2(names.contains(QStringLiteral("Events")), qPrintable(names.join(QLatin1String(" | "))));
        // The keys scroll it, and it shows that they do.
        tool->view->agenda()->setFocus(Qt::TabFocusReason);
        QVERIFY(Kit::showsFocusMark(tool->view->agenda()));
        QTest::keyClick(tool->view->agenda(), Qt::Key_PageDown);
        QVERIFY(tool->view->agenda()->verticalScrollBar()->value() > 0);

        // A quiet day: nothing to scroll, and no stop.
        click(tool->cell(QDate(2024, 3, 16)));
        QCOMPARE(tool->view->agenda()->message(), QStringLiteral("Nothing on Saturday 16"));
        // When the rows go, the agenda has to leave the Tab chain again; an agenda that stayed
        // focusable would be a stop where the keys do nothing.
        QTRY_VERIFY(!(tool->view->agenda()->focusPolicy() & Qt::TabFocus));
        names = stops();
        QVERIFY2(!names.contains(QString()), qPrintable(names.join(QLatin1String(" | "))));
        QVERIFY(!names.contains(QStringLiteral("Events")));
    }

    // Return adds the event from anywhere in the form, the time field too;
    // Escape closes the form and gives the keyboard back to "New event".
    void theFormByKeyboard_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("in the title") << "calendar.newTitle";
        QTest::newRow("in the time") << "calendar.newTime";
    }

    // Runs the whole life of the form from the keyboard: a refused empty add, an add from the
    // field under test, and an Escape from that same field.
    void theFormByKeyboard()
    {
        QFETCH(QString, field);
        auto tool = makeTool(true, {}, now(), QSize(230, 400));
        QVERIFY(tool);
        // With saves held, a request stays in pendingSaves where it can be counted and read, and
        // the form stays open until releaseSaves.
        tool->fake->holdSaves = true;
        const auto focus = [] { return QApplication::focusWidget(); };
        tool->find(QStringLiteral("calendar.new"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus(), Qt::Key_Return);
        NewEventForm* form = tool->view->form();
        QTRY_COMPARE(focus(), form->titleField());
        QWidget* target = tool->find(field);
        QVERIFY(target);

        // Nothing to add yet: Return does nothing, and the form stays.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        // The title is still empty, so Return must not reach the service from the title or from
        // the time.
        QVERIFY(tool->fake->pendingSaves.isEmpty());
        QVERIFY(form->isVisible());

        QTest::keyClicks(form->titleField(), QStringLiteral("Standup"));
        target->setFocus(Qt::TabFocusReason);
        if (target == form->timeEdit())
            QTest::keyClicks(target, QStringLiteral("0930A"));
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(tool->fake->pendingSaves.size(), 1);
        QCOMPARE(tool->fake->pendingSaves.first().title, QStringLiteral("Standup"));
        if (target == form->timeEdit())
            QCOMPARE(tool->fake->pendingSaves.first().start.time(), QTime(9, 30));
        tool->fake->releaseSaves();
        QTRY_VERIFY(!form->isVisible());

        // Escape closes an open form without saving.
        tool->find(QStringLiteral("calendar.new"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTRY_VERIFY(form->isVisible());
        QTest::keyClicks(form->titleField(), QStringLiteral("Draft"));
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Escape);
        // Escape closes the form at once with no answer from the service to wait for, so nothing
        // is polled here.
        QVERIFY(!form->isVisible());
        QVERIFY(!tool->view->model().adding());
        QCOMPARE(focus(), tool->find(QStringLiteral("calendar.new")));
        QVERIFY(tool->fake->pendingSaves.isEmpty());
    }

    // While the service is away the agenda never says the day is free: it
    // keeps the day's events with a line saying they may be out of date, or
    // says that the service isn't answering.
    void anOutageIsShownNotHidden()
    {
        // The first reading is complete, with one event and no note; the outage that follows is
        // measured against this known state.
        auto tool = makeTool(true, {event("a", "Lunch", QDateTime(QDate(2024, 3, 15), QTime(12, 0)))});
        QVERIFY(tool);
        QTRY_COMPARE(tool->view->agenda()->rows().size(), 1);
        QVERIFY(tool->view->agenda()->note().isEmpty());

        // The next reading is marked incomplete and also comes back empty. If the store took it at
        // its word, the lunch would vanish and the day would look free. The change has to be
        // announced for the store to read again.
        tool->fake->complete = false;
        tool->fake->instances.clear();
        tool->fake->announceChange();
        QTRY_COMPARE(tool->view->agenda()->note(), AgendaView::kStaleText);
        QCOMPARE(tool->view->agenda()->rows().size(), 1);
        QTRY_VERIFY(tool->cell(QDate(2024, 3, 15))->cell().hasEvent);
        // A day without known events is not called free.
        click(tool->cell(QDate(2024, 3, 16)));
        // The 16th was read as free before the outage, but that is no longer certain, so even this
        // day isn't called free.
        QCOMPARE(tool->view->agenda()->message(), AgendaView::kNotAnsweringText);
        // Nor is a month first read while it is away.
        click(tool->find(QStringLiteral("calendar.next")));
        click(tool->cell(QDate(2024, 4, 9)));
        QTRY_COMPARE(tool->view->agenda()->message(), AgendaView::kNotAnsweringText);

        // Now the same empty list comes as a complete answer and may be believed. Days are called
        // free again, and the lunch, really gone from the service, leaves today's agenda.
        tool->fake->complete = true;
        tool->fake->announceChange();
        QTRY_COMPARE(tool->view->agenda()->message(), QStringLiteral("Nothing on Tuesday 9"));
        click(tool->find(QStringLiteral("calendar.today")));
        QTRY_COMPARE(tool->view->agenda()->message(), QStringLiteral("Nothing today"));
        QVERIFY(tool->view->agenda()->note().isEmpty());
    }

    // Goes from the first prompt to a filled agenda. Until Allow is pressed the calendar isn't
    // touched, which the fetch count of 0 shows even though an event is waiting in the backend.
    void thePromptUntilAccessIsAllowed()
    {
        auto tool = makeTool(false, {event("a", "Lunch", QDateTime(QDate(2024, 3, 15), QTime(12, 0)))});
        QVERIFY(tool);
        QVERIFY(tool->view->prompt()->isVisible());
        QVERIFY(!tool->view->agenda()->isVisible());
        QVERIFY(!tool->find(QStringLiteral("calendar.new"))->isVisible());
        QVERIFY(!tool->find(QStringLiteral("calendar.prompt.unavailable"))->isVisible());
        QCOMPARE(tool->fake->fetchCount, 0);

        click(tool->find(QStringLiteral("calendar.allow")));
        // Waiting for the service: no prompt, and no claim about the day.
        QVERIFY(tool->view->agenda()->isVisible());
        // Between Allow and the answer the agenda is visible but says it is loading: "Nothing
        // today" would be a claim nobody has checked.
        QCOMPARE(tool->view->agenda()->message(), QStringLiteral("Loading\u2026"));
        tool->fake->finishConnecting();
        QTRY_COMPARE(tool->view->agenda()->rows().size(), 1);
        QVERIFY(!tool->view->prompt()->isVisible());
        QVERIFY(tool->find(QStringLiteral("calendar.new"))->isVisible());
        QTRY_VERIFY(tool->cell(QDate(2024, 3, 15))->cell().hasEvent);
    }

    // A connection that fails brings the prompt back, now with its line on the missing service,
    // and keeps New event hidden, as there is nowhere to save to.
    void anUnreachableServiceSaysSo()
    {
        auto tool = makeTool(false);
        QVERIFY(tool);
        // Set before Allow is clicked, so that the one attempt made here is the one that fails.
        tool->fake->reachable = false;
        click(tool->find(QStringLiteral("calendar.allow")));
        tool->fake->finishConnecting();
        QTRY_VERIFY(tool->view->prompt()->isVisible());
        QTRY_VERIFY(tool->find(QStringLiteral("calendar.prompt.unavailable"))->isVisible());
        QVERIFY(!tool->find(QStringLiteral("calendar.new"))->isVisible());
    }

    // The prompt drops its detailed text when the room is low, and the Allow button must survive
    // that, as it is the way on from here.
    void promptVariantsByHeight()
    {
        auto tall = makeTool(false, {}, now(), QSize(400, 480));
        QVERIFY(tall);
        QVERIFY(tall->view->prompt()->detailed());
        QVERIFY(tall->find(QStringLiteral("calendar.prompt.detail"))->isVisible());
        // The panel's smallest size leaves the tool about this much above the dock.
        auto small = makeTool(false, {}, now(), QSize(230, 240));
        QVERIFY(small);
        QTRY_VERIFY(!small->view->prompt()->detailed());
        QVERIFY(small->find(QStringLiteral("calendar.allow"))->isVisible());
        // The button stays whole inside the prompt.
        QWidget* allow = small->find(QStringLiteral("calendar.allow"));
        // geometry() is in the coordinates of the button's parent, which makes this comparison
        // right for a button placed directly in the prompt.
        QVERIFY(small->view->prompt()->rect().contains(allow->geometry()));
    }

    // Covers the order of the rows within a day, and then the wait for a month whose events have
    // not arrived.
    void theAgendaWaitsForItsMonth()
    {
        const QDate day(2024, 3, 15);
        // Runs from the start of 14 March to the start of 16 March, which covers the 14th and the
        // 15th. The 15th is therefore its last day, and the 16th must come out empty at the end of
        // the test.
        const CalendarInstance conference{"a", "Conference", day.addDays(-1).startOfDay(), day.addDays(1).startOfDay(),
                                          true, QColor(Qt::blue)};
        // Given out of order on purpose: nine o'clock, all day, eight o'clock. The agenda has to
        // put the all-day event first and then the others by their start.
        auto tool = makeTool(true, {event("b", "Nine", QDateTime(day, QTime(9, 0))), conference,
                                    event("c", "Eight", QDateTime(day, QTime(8, 0)))});
        QVERIFY(tool);
        QTRY_COMPARE(tool->view->agenda()->rows().size(), 3);
        const QList<AgendaRow*> rows = tool->view->agenda()->rows();
        QCOMPARE(rows.at(0)->startText(), QStringLiteral("all day"));
        QCOMPARE(rows.at(1)->event().title, QStringLiteral("Eight"));
        QVERIFY(rows.at(1)->startText().startsWith(QLatin1String("8:00")));
        QCOMPARE(rows.at(2)->event().id, QStringLiteral("b-2"));
        QCOMPARE(rows.at(1)->accessibleName(), rows.at(1)->startText() + QStringLiteral(", Eight"));

        // A day in a month not read yet: quiet until it is.
        tool->fake->holdFetches = true;
        click(tool->find(QStringLiteral("calendar.next")));
        click(tool->find(QStringLiteral("calendar.next")));
        click(tool->cell(QDate(2024, 5, 7)));
        QCOMPARE(tool->view->agenda()->message(), QStringLiteral("Loading\u2026"));
        QVERIFY(tool->view->agenda()->rows().isEmpty());
        // Months come one at a time: the ones asked before go first.
        QTRY_VERIFY([&] {
            // QTRY_VERIFY evaluates this expression again on each try, so each try releases what
            // is held by then. One release isn't enough: the request for May may be made only
            // after an earlier month has been answered.
            tool->fake->releaseFetches();
            return tool->view->agenda()->message() == QStringLiteral("Nothing on Tuesday 7");
        }());
        // The hold is lifted and what still waits is released, so that going back to March isn't
        // stuck behind a held reading.
        tool->fake->holdFetches = false;
        tool->fake->releaseFetches();
        click(tool->find(QStringLiteral("calendar.today")));
        QTRY_COMPARE(tool->view->agenda()->rows().size(), 3);
        click(tool->cell(QDate(2024, 3, 16)));
        QCOMPARE(tool->view->agenda()->message(), QStringLiteral("Nothing on Saturday 16"));
    }

    // The words may appear only after the day has been read, so they are waited for and not
    // expected at once.
    void nothingToday()
    {
        auto tool = makeTool(true);
        QVERIFY(tool);
        QTRY_COMPARE(tool->view->agenda()->message(), QStringLiteral("Nothing today"));
    }

    // Follows a new event from the selected day through the form to the service and back into the
    // agenda and the grid. The selected day is the 12th while today is the 15th, so a form that
    // used today's date would be caught.
    void addingAnEvent()
    {
        auto tool = makeTool(true, {}, now(), QSize(230, 400));
        QVERIFY(tool);
        click(tool->cell(QDate(2024, 3, 12)));
        click(tool->find(QStringLiteral("calendar.new")));
        NewEventForm* form = tool->view->form();
        QVERIFY(form->isVisible());
        QTRY_VERIFY(form->titleField()->hasFocus());
        QCOMPARE(form->titleField()->placeholderText(), QStringLiteral("New event on Mar 12"));
        QCOMPARE(form->timeEdit()->time(), QTime(15, 0)); // the next full hour after 14:20
        QVERIFY(!form->addButton()->isEnabled());
        // Blanks alone are no title: the button stays disabled, and Return, which doesn't go
        // through the button, has to refuse as well.
        QTest::keyClicks(form->titleField(), QStringLiteral("   "));
        QVERIFY(!form->addButton()->isEnabled());
        QTest::keyClick(form->titleField(), Qt::Key_Return);
        QVERIFY(tool->fake->pendingSaves.isEmpty() && tool->fake->saved.isEmpty());

        form->titleField()->clear();
        QTest::keyClicks(form->titleField(), QStringLiteral("  Dentist "));
        QVERIFY(form->addButton()->isEnabled());
        form->timeEdit()->setTime(QTime(9, 30));
        // Holding the save keeps the form in its saving state, in which the second Return below is
        // tried.
        tool->fake->holdSaves = true;
        QTest::keyClick(form->titleField(), Qt::Key_Return);
        // With the service: no second event from a second press.
        QCOMPARE(tool->fake->pendingSaves.size(), 1);
        QVERIFY(!form->addButton()->isEnabled());
        QTest::keyClick(form->titleField(), Qt::Key_Return);
        QCOMPARE(tool->fake->pendingSaves.size(), 1);
        // This refers to an entry of pendingSaves, so it is read before the saves are released.
        const auto& save = tool->fake->pendingSaves.first();
        QCOMPARE(save.title, QStringLiteral("Dentist"));
        QCOMPARE(save.start, QDateTime(QDate(2024, 3, 12), QTime(9, 30)));
        // The form asks for a start alone; the end is set an hour later, here 9:30 to 10:30.
        QCOMPARE(save.end, QDateTime(QDate(2024, 3, 12), QTime(10, 30)));
        tool->fake->releaseSaves();
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(!tool->view->model().adding());
        // The service tells of the new event; the selected day lists it.
        tool->fake->announceChange();
        // The row comes from reading the calendar again after the announced change, not from the
        // form.
        QTRY_COMPARE(tool->view->agenda()->rows().size(), 1);
        QCOMPARE(tool->view->agenda()->rows().first()->event().title, QStringLiteral("Dentist"));
        QTRY_VERIFY(tool->cell(QDate(2024, 3, 12))->cell().hasEvent);
    }

    // A new event typed and not added is kept when the tool is left and
    // opens again, in this run or the next, on its day and at its time; once
    // added or cancelled it is kept no more.
    void aKeptEventOpensAgainOnItsDay_data()
    {
        // The column names the way the draft ends; in each case it must be gone from the file, but
        // only "added" may leave a saved event.
        QTest::addColumn<QString>("end");
        QTest::newRow("added") << QStringLiteral("added");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("Cancel") << QStringLiteral("Cancel");
    }

    void aKeptEventOpensAgainOnItsDay()
    {
        QFETCH(QString, end);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("defaults.json"));
        // Preferences live in a file of their own in a temporary directory, so the test neither
        // reads nor changes those of the user, and a second Defaults can open the same file.
        Defaults defaults(file);
        Prefs prefs(defaults);
        auto tool = makeTool(true, {}, now(), QSize(230, 400), &prefs);
        QVERIFY(tool);
        click(tool->cell(QDate(2024, 3, 12)));
        click(tool->find(QStringLiteral("calendar.new")));
        QTest::keyClicks(tool->view->form()->titleField(), QStringLiteral("Dentist"));
        tool->view->form()->timeEdit()->setTime(QTime(9, 30));
        // The typed text is settled while the view still exists; the view is then destroyed, and
        // what the next view shows can come only from what was kept.
        TypedText::settle(tool->view.get());
        tool->view.reset();
        QVERIFY(tool->fake->saved.isEmpty());

        // A second Defaults on the same file plays the next run of the program. The store is
        // carried over from the first tool, so it is already connected. The view is declared last
        // and is therefore destroyed before the preferences it uses.
        Defaults nextRun(file);
        Prefs nextPrefs(nextRun);
        CalendarView view(*tool->store, [] { return now(); }, &nextPrefs);
        view.resize(230, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        NewEventForm* form = view.form();
        QVERIFY(form->isVisible());
        QCOMPARE(form->titleField()->text(), QStringLiteral("Dentist"));
        QCOMPARE(form->titleField()->placeholderText(), QStringLiteral("New event on Mar 12"));
        QCOMPARE(form->timeEdit()->time(), QTime(9, 30));
        // The clock says the 15th, so the selection on the 12th must come from the kept draft.
        // Without it the event would be added to the wrong day.
        QCOMPARE(view.model().selected(), QDate(2024, 3, 12));

        if (end == QLatin1String("added"))
            QTest::keyClick(form->titleField(), Qt::Key_Return);
        else if (end == QLatin1String("Escape"))
            QTest::keyClick(form->titleField(), Qt::Key_Escape);
        else
            click(form->cancelButton());
        QTRY_VERIFY(!view.model().adding());
        // One saved event if the draft was added, none after Escape or Cancel.
        QCOMPARE(tool->fake->saved.size(), end == QLatin1String("added") ? 1 : 0);
        // A fresh Defaults reads the file itself, so a draft dropped from memory but left on disk
        // would be found.
        QVERIFY(!Defaults(file).contains(CalendarView::kDraftKey));
        // Settling once more must not write the finished draft back; text still on its way at the
        // end would otherwise open the form again next time.
        TypedText::settle(&view);
        QVERIFY(!Defaults(file).contains(CalendarView::kDraftKey));
    }

    // The year is drawn whole at every panel size; the month's name gives
    // way instead, and takes no more room than its own name needs.
    void headerShowsTheYearAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest panel") << QSize(230, 280);
        QTest::newRow("middle") << QSize(300, 320);
        QTest::newRow("widest panel") << QSize(400, 420);
    }

    // Measures the header with a long month name and then a short one in the same widgets, so a
    // width left over from December shows up under May.
    void headerShowsTheYearAtEverySize()
    {
        QFETCH(QSize, size);
        // December is the widest name; May follows it after five steps.
        auto tool = makeTool(true, {}, QDateTime(QDate(2026, 12, 17), QTime(9, 0)), size);
        QVERIFY(tool);
        auto* month = tool->find<HeaderTitle>(QStringLiteral("calendar.month"));
        auto* year = tool->find<HeaderSubtitle>(QStringLiteral("calendar.year"));
        for (int step = 0; step < 2; ++step) {
            // The header's layout settles in a few turns of the event loop.
            for (int turn = 0; turn < 4; ++turn)
                QApplication::processEvents();
            // The year must be visible, shown with its full text and given enough pixels for it;
            // the text alone could be complete and still be cut off when drawn.
            QVERIFY(year->isVisible());
            QCOMPARE(year->shownText(), year->text());
            QVERIFY(year->width() >= year->fontMetrics().horizontalAdvance(year->text()));
            // The month's name may be shortened, but then it has to end in an ellipsis (U+2026),
            // so that the cut can be seen.
            QVERIFY(month->shownText() == month->text() || month->shownText().endsWith(QChar(0x2026)));
            // Beside the month's name as drawn, with the header's spacing.
            QVERIFY2(month->width() <= month->fontMetrics().horizontalAdvance(month->text()) + 2,
                     qPrintable(QStringLiteral("%1 wide for %2").arg(month->width()).arg(month->text())));
            // QRect::right() is the last pixel inside, hence the extra 1: a month ending at pixel
            // 99 and a year starting at 106 have pixels 100 to 105 between them, a gap of 6.
            QCOMPARE(year->geometry().left() - month->geometry().right() - 1, 6);
            // Clicks on the first pass only: five months on from December 2026 is May 2027, which
            // the second pass measures.
            for (int i = 0; step == 0 && i < 5; ++i)
                click(tool->find(QStringLiteral("calendar.next")));
        }
        QCOMPARE(tool->monthTitle(), QStringLiteral("May"));
        QCOMPARE(year->text(), QStringLiteral("2027"));
    }

    // The time typed the way people write it: the half of the day that the
    // letter names is the one saved, never the other one.
    void timeFieldTakesTheHalfDay_data()
    {
        // The locale is en_US with its 12-hour clock. Twelve is the odd case: 12:15 A is 00:15 and
        // 12:15 P is 12:15, while the other hours gain twelve with P, as 11:30 becomes 23:30.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QTime>("saved");
        QTest::newRow("digits and P") << "1130P" << QTime(23, 30);
        QTest::newRow("lower-case p after a space") << "11:30 p" << QTime(23, 30);
        QTest::newRow("a after an afternoon time") << "11:30 a" << QTime(11, 30);
        QTest::newRow("three digits and pm") << "930pm" << QTime(21, 30);
        QTest::newRow("twelve A is midnight") << "12:15A" << QTime(0, 15);
        QTest::newRow("twelve P is noon") << "12:15 p.m." << QTime(12, 15);
        QTest::newRow("in full") << "8:05 AM" << QTime(8, 5);
    }

    // The field starts on 3:00 PM, so the rows with an A also show that the old afternoon doesn't
    // stick to the new time.
    void timeFieldTakesTheHalfDay()
    {
        QFETCH(QString, typed);
        QFETCH(QTime, saved);
        auto tool = makeTool(true, {}, now(), QSize(230, 400));
        QVERIFY(tool);
        click(tool->find(QStringLiteral("calendar.new")));
        NewEventForm* form = tool->view->form();
        QTest::keyClicks(form->titleField(), QStringLiteral("Call"));
        QDateTimeEdit* time = form->timeEdit();
        QCOMPARE(time->time(), QTime(15, 0)); // "3:00 PM"
        // Tabbed into, the field starts at the hour.
        time->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(time, typed);
        tool->fake->holdSaves = true;
        click(form->addButton());
        // Both the time sent to the service and the time shown are checked, since they could
        // differ if the typed text were read just when saving.
        QCOMPARE(tool->fake->pendingSaves.size(), 1);
        QCOMPARE(tool->fake->pendingSaves.first().start.time(), saved);
        QCOMPARE(time->time(), saved);
    }

    // Open across midnight: the today mark and the agenda's words move on
    // with the clock, and a selection on today moves with it.
    void theDayTurnsWhileOpen_data()
    {
        QTest::addColumn<QDate>("picked"); // invalid: left on today
        QTest::addColumn<QString>("messageBefore");
        QTest::addColumn<QDate>("selectedAfter");
        QTest::addColumn<QString>("messageAfter");
        QTest::newRow("left on today") << QDate() << "Nothing today" << QDate(2024, 3, 16) << "Nothing today";
        QTest::newRow("tomorrow picked") << QDate(2024, 3, 16) << "Nothing on Saturday 16" << QDate(2024, 3, 16)
                                         << "Nothing today";
        QTest::newRow("another day picked")
            << QDate(2024, 3, 20) << "Nothing on Wednesday 20" << QDate(2024, 3, 20) << "Nothing on Wednesday 20";
    }

    // Uses the application's clock instead of a fixed one, as a fixed time would never reach
    // midnight.
    void theDayTurnsWhileOpen()
    {
        QFETCH(QDate, picked);
        QFETCH(QString, messageBefore);
        QFETCH(QDate, selectedAfter);
        QFETCH(QString, messageAfter);
        // An hour before midnight leaves room to build the tool and pick a day while it is still
        // the 15th.
        QDateTime base(QDate(2024, 3, 15), QTime(23, 0));
        QElapsedTimer since;
        since.start();
        // The clock is base plus the real time passed since the timer's start, so it runs on by
        // itself. The lambda refers to base and since, both locals; the guard declared after them
        // takes the clock away before they go, and the tool, declared later still, is destroyed
        // before that.
        WallClock::setSource([&] { return base.addMSecs(since.elapsed()); });
        const auto restore = qScopeGuard([] { WallClock::setSource({}); });
        auto tool = makeTool(true, {}, QDateTime(), QSize(230, 400));
        QVERIFY(tool);
        if (picked.isValid())
            click(tool->cell(picked));
        // Jumps to two seconds before midnight and starts counting from zero; base is captured by
        // reference, so the clock follows without being set again.
        base = QDateTime(QDate(2024, 3, 15), QTime(23, 59, 58));
        since.restart();
        QTRY_COMPARE(tool->view->agenda()->message(), messageBefore);
        QVERIFY(tool->cell(QDate(2024, 3, 15))->cell().isToday);
        // The turn comes after about two real seconds; five leave room for the view to notice it.
        QTRY_VERIFY_WITH_TIMEOUT(tool->cell(QDate(2024, 3, 16))->cell().isToday, 5000);
        QVERIFY(!tool->cell(QDate(2024, 3, 15))->cell().isToday);
        // A selection left on today moves to the 16th, while a picked day stays. For the 16th
        // picked beforehand the date is the same but the words change, because it has become
        // today.
        QCOMPARE(tool->view->model().selected(), selectedAfter);
        QTRY_COMPARE(tool->view->agenda()->message(), messageAfter);
    }

    // A time typed after a click on any part of the picker, or after Tab, is
    // the time shown and saved; what reads as no time is refused, visibly,
    // and nothing is saved until a time is typed that reads.
    void aTypedTimeIsTheTimeSaved_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("part"); // "hours", "colon", "minutes" or "tab"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keypad"); // digits and Enter on the keypad
        QTest::addColumn<QTime>("saved"); // invalid: refused
        // One locale shows a 12-hour time and the other a 24-hour time, and the same digits must
        // give the same result in both.
        for (const char* locale : {"en_US", "de_DE"}) {
            // Four digits are a whole time wherever the click landed: 1015 typed on the minutes is
            // 10:15, not a new value for the minutes alone.
            for (const char* part : {"hours", "colon", "minutes", "tab"})
                QTest::addRow("%s, 1015 on the %s", locale, part) << locale << part << "1015" << false << QTime(10, 15);
            QTest::addRow("%s, 1130 and keypad Enter on the hours", locale) << locale << "hours"
                                                                            << "1130" << true << QTime(11, 30);
            QTest::addRow("%s, 1130 and keypad Enter on the minutes", locale) << locale << "minutes"
                                                                              << "1130" << true << QTime(11, 30);
            // Two digits, by contrast, belong to the part clicked: on the minutes 45 turns 3:00
            // into 3:45, and on the hours the same 45 is refused below, as no hour is 45.
            QTest::addRow("%s, 45 on the minutes", locale) << locale << "minutes"
                                                           << "45" << false << QTime(3, 45);
            QTest::addRow("%s, 9:05 with its colon", locale) << locale << "hours"
                                                             << "9:05" << false << QTime(9, 5);
            QTest::addRow("%s, minutes past 59", locale) << locale << "hours"
                                                         << "1075" << false << QTime();
            QTest::addRow("%s, an hour past 23", locale) << locale << "colon"
                                                         << "2515" << false << QTime();
            QTest::addRow("%s, 45 on the hours", locale) << locale << "hours"
                                                         << "45" << false << QTime();
        }
    }

    // Puts the cursor in place by mouse or Tab, types the text, and then either checks the saved
    // time and stops, or goes on to the refusal and the way out of it.
    void aTypedTimeIsTheTimeSaved()
    {
        QFETCH(QString, locale);
        QFETCH(QString, part);
        QFETCH(QString, typed);
        QFETCH(bool, keypad);
        QFETCH(QTime, saved);
        QLocale::setDefault(QLocale(locale));
        // At 2:20 the form proposes 3:00 in the morning. In en_US the typed 10:15 then stays in
        // the morning, so both locales can share the expected times.
        auto tool = makeTool(true, {}, QDateTime(QDate(2024, 3, 15), QTime(2, 20)), QSize(230, 400));
        QVERIFY(tool);
        tool->fake->holdSaves = true;
        click(tool->find(QStringLiteral("calendar.new")));
        NewEventForm* form = tool->view->form();
        QTest::keyClicks(form->titleField(), QStringLiteral("Call"));
        QDateTimeEdit* time = form->timeEdit();
        QCOMPARE(time->time(), QTime(3, 0));
        auto* line = time->findChild<QLineEdit*>();
        QVERIFY(line);
        // Finds where the parts of the time lie in the line as drawn, so that the clicks hit the
        // hours, the colon or the minutes whatever the locale's format.
        const std::optional<TimeParts> parts = TimeParts::of(line);
        QVERIFY2(parts, qPrintable(line->text()));
        // The focus is first put on the title, so that the time field gains it through the click
        // or the Tab under test.
        form->titleField()->setFocus(Qt::OtherFocusReason);
        if (part == u"tab") {
            QTest::keyClick(form->titleField(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), time);
        } else {
            const double x = part == u"hours" ? parts->hours : part == u"colon" ? parts->colon : parts->minutes;
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(int(x), line->height() / 2));
            QTRY_VERIFY(time->hasFocus());
        }
        // Keypad digits carry a modifier, and its Enter is another key than Return; both must work
        // like those of the main keys.
        const Qt::KeyboardModifiers modifiers = keypad ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClicks(time, typed, modifiers);
        QTest::keyClick(time, keypad ? Qt::Key_Enter : Qt::Key_Return, modifiers);
        if (saved.isValid()) {
            QCOMPARE(tool->fake->pendingSaves.size(), 1);
            QCOMPARE(tool->fake->pendingSaves.first().start.time(), saved);
            QCOMPARE(time->time(), saved);
            QVERIFY(!form->refusalShown());
            return;
        }
        // Refused: said, nothing saved, and the time is the one before.
        QVERIFY(tool->fake->pendingSaves.isEmpty());
        QVERIFY(form->refusalShown());
        QCOMPARE(tool->find<ElidedLabel>(QStringLiteral("calendar.notATime"))->text(),
                 TypedTimeEdit::notATimeText(typed));
        // The refused text doesn't become a time: the field's value is still the proposed 3:00,
        // and it must not be saved in place of what was typed.
        QCOMPARE(time->time(), QTime(3, 0));
        QVERIFY(!form->addButton()->isEnabled());
        // The button is disabled, and the click is sent all the same to show that nothing gets
        // through.
        click(form->addButton());
        QVERIFY(tool->fake->pendingSaves.isEmpty());
        // A time that reads is taken again.
        time->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(time, QStringLiteral("1015"));
        // The refusal goes as soon as the new digits read as a time, before Return is pressed.
        QVERIFY(!form->refusalShown());
        QTest::keyClick(time, Qt::Key_Return);
        QCOMPARE(tool->fake->pendingSaves.size(), 1);
        QCOMPARE(tool->fake->pendingSaves.first().start.time(), QTime(10, 15));
    }

    // "Add Event" looks as it acts: faded while it can't be used, and while
    // the calendar takes its time the form says that it is waiting.
    void theAddButtonShowsWhatItCanDo()
    {
        // Takes the button through its states in order: disabled, enabled, saving, saving for
        // long, and enabled again after the failure.
        auto tool = makeTool(true, {}, now(), QSize(230, 400));
        QVERIFY(tool);
        click(tool->find(QStringLiteral("calendar.new")));
        NewEventForm* form = tool->view->form();
        QPushButton* add = form->addButton();
        QVERIFY(!add->isEnabled());
        // A picture of the disabled button, compared below with the enabled one: the two must
        // differ to the eye, not just in their state.
        const QImage disabled = add->grab().toImage();
        QTest::keyClicks(form->titleField(), QStringLiteral("Dentist"));
        QVERIFY(add->isEnabled());
        QVERIFY(add->grab().toImage() != disabled);

        // Both are set before the click: the save first hangs, which gives the waiting line time
        // to appear, and then fails when it is released.
        tool->fake->holdSaves = true;
        tool->fake->saveSucceeds = false;
        const int width = add->width();
        click(add);
        QCOMPARE(add->text(), QStringLiteral("Saving…"));
        QCOMPARE(add->accessibleName(), QStringLiteral("Saving…"));
        QVERIFY(!add->isEnabled());
        // The label changes from "Add Event" to "Saving…", but the width stays, so the button
        // doesn't jump under the pointer.
        QCOMPARE(add->width(), width);
        // The waiting line isn't there at once, so a quick save doesn't flash it; it comes after
        // kWaitingLongMs, with two seconds allowed on top.
        QVERIFY(!form->waitingShown());
        QTRY_VERIFY_WITH_TIMEOUT(form->waitingShown(), CalendarViewModel::kWaitingLongMs + 2000);
        QCOMPARE(tool->find<ElidedLabel>(QStringLiteral("calendar.addWaiting"))->text(),
                 QStringLiteral("Still saving…"));
        // The service gives up in the end: the failure replaces the waiting.
        tool->fake->releaseSaves();
        QTRY_VERIFY(form->failedShown());
        QVERIFY(!form->waitingShown());
        QCOMPARE(add->text(), QStringLiteral("Add Event"));
        QVERIFY(add->isEnabled());
    }

    // After a failure the form keeps what was typed so that it can be sent again; Cancel then
    // clears both the text and the failure for the next time it opens.
    void aFailedAddKeepsTheForm()
    {
        auto tool = makeTool(true, {}, QDateTime(QDate(2024, 3, 15), QTime(23, 40)), QSize(230, 400));
        QVERIFY(tool);
        tool->fake->saveSucceeds = false;
        click(tool->find(QStringLiteral("calendar.new")));
        NewEventForm* form = tool->view->form();
        // At 23:40 the next full hour would be midnight, which belongs to the next day, so the
        // proposal falls back to 23:00 of the selected one.
        QCOMPARE(form->timeEdit()->time(), QTime(23, 0)); // never past 23:00 of the day
        QTest::keyClicks(form->titleField(), QStringLiteral("Late call"));
        click(form->addButton());
        QTRY_VERIFY(form->failedShown());
        QVERIFY(tool->find(QStringLiteral("calendar.addFailed"))->isVisible());
        QVERIFY(form->isVisible());
        QCOMPARE(form->titleField()->text(), QStringLiteral("Late call"));
        QVERIFY(form->addButton()->isEnabled()); // free to try again

        click(form->cancelButton());
        QVERIFY(!form->isVisible());
        click(tool->find(QStringLiteral("calendar.new")));
        QVERIFY(form->isVisible());
        QVERIFY(!form->failedShown());
        // An empty title shows that the cancelled text was dropped and not kept as a draft.
        QVERIFY(form->titleField()->text().isEmpty());
    }
};

// Unlike the tests without windows, this one needs a full QApplication for its widgets, focus and
// accessibility.
QTEST_MAIN(TestCalendarView)
#include "tst_calendarview.moc"
