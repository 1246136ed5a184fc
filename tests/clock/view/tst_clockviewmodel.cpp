/*
 * Checks ClockViewModel without any widget: the texts, shares and chart days it derives from a
 * WorkClock, and the button actions it passes on to it. init() builds a new zone guard, defaults
 * file and clock before each test or data row, and cleanup() takes them down again. The tests then
 * move m_wall, which stands in for the system time, or tick the clock by hand, and read the view
 * model straight afterwards.
 */
#include "clock/WorkClock.h"
#include "clock/view/ClockViewModel.h"
#include "platform/Defaults.h"
#include "../ZoneGuard.h"

#include <QTemporaryDir>
#include <QTest>

class TestClockViewModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void ringTexts_data();
    void ringTexts();
    void buttons();
    void tiles();
    void chartDays();
    void header();

private:
    std::unique_ptr<ZoneGuard> m_zone;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<WorkClock> m_clock;
    // The time service reads this member through a captured this, so a new value shows in the next
    // call without rebuilding the clock.
    QDateTime m_wall;
};

void TestClockViewModel::init()
{
    // The zone is set before local() makes the wall time below, so that 14:05 is meant in Berlin
    // wherever the test runs.
    m_zone = std::make_unique<ZoneGuard>("Europe/Berlin");
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<Defaults>(m_dir->filePath(QStringLiteral("suite.json")));
    m_wall = local("2024-06-04T14:05:00");
    WorkClock::Services services;
    services.currentTime = [this] { return m_wall; };
    services.testing = true;
    m_clock = std::make_unique<WorkClock>(*m_defaults, std::move(services), false);
}

void TestClockViewModel::cleanup()
{
    // Reverse order of init(): the clock was built on a reference to the defaults, and their file
    // lies in the temporary directory, which is deleted with its QTemporaryDir.
    m_clock.reset();
    m_defaults.reset();
    m_dir.reset();
    m_zone.reset();
}

void TestClockViewModel::ringTexts_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("share");
    QTest::newRow("fresh") << 0 << "25:00" << "focus left" << "25 minutes 0 seconds of focus left" << 1.0;
    // 1500 - 61 = 1439 seconds left, which is 23 minutes and 59 seconds.
    QTest::newRow("a minute and a second in") << 61 << "23:59" << "focus left"
                                              << "23 minutes 59 seconds of focus left" << 1439.0 / 1500;
    QTest::newRow("break, 59 left") << 1500 + 241 << "0:59" << "break left" << "0 minutes 59 seconds of break left"
                                    << 59.0 / 300;
}

void TestClockViewModel::ringTexts()
{
    QFETCH(int, ticks);
    ClockViewModel view(*m_clock);
    view.startPause();
    // now() is read again on each pass because a tick moves it on; a value kept from before the
    // loop would repeat the same second.
    for (int i = 0; i < ticks; ++i)
        m_clock->tick(m_clock->now().addSecs(1));
    QTEST(view.ringTimeText(), "time");
    QTEST(view.ringCaption(), "caption");
    QTEST(view.ringAccessibleLabel(), "label");
    QFETCH(double, share);
    QVERIFY(qFuzzyCompare(view.ringShare(), share));
}

void TestClockViewModel::buttons()
{
    ClockViewModel view(*m_clock);
    QCOMPARE(view.clockButtonText(), QStringLiteral("Clock In"));
    QVERIFY(view.clockButtonProminent());
    // Clocking in takes the wall clock, not the last tick.
    m_wall = m_wall.addSecs(30);
    view.toggleClock();
    // The clock's own now() is still at 14:05:00 here, while m_wall is at 14:05:30, so the two
    // cannot be confused.
    QCOMPARE(*m_clock->saved().clockedInAt, m_wall);
    QCOMPARE(view.clockButtonText(), QStringLiteral("Clock Out"));
    QVERIFY(!view.clockButtonProminent());

    QCOMPARE(view.startPauseText(), QStringLiteral("Start"));
    view.startPause();
    QCOMPARE(view.startPauseText(), QStringLiteral("Pause"));
    m_clock->tick(m_clock->now().addSecs(1));
    view.startPause();
    // This tick falls into the pause and must not count: one second has run, so the ring shows
    // 24:59.
    m_clock->tick(m_clock->now().addSecs(1));
    QCOMPARE(view.ringTimeText(), QStringLiteral("24:59"));
    view.startPause();
    m_clock->tick(m_clock->now().addSecs(1));
    QCOMPARE(view.ringTimeText(), QStringLiteral("24:58"));
    view.reset();
    QCOMPARE(view.ringTimeText(), QStringLiteral("25:00"));
    QCOMPARE(view.ringCaption(), QStringLiteral("focus left"));
    QCOMPARE(view.startPauseText(), QStringLiteral("Start"));
}

void TestClockViewModel::tiles()
{
    ClockViewModel view(*m_clock);
    QCOMPARE(view.workedTodayText(), QStringLiteral("0m"));
    QCOMPARE(view.roundsText(), QStringLiteral("0 of 8"));
    m_clock->toggle(m_clock->now());
    // A single tick may jump far ahead: the whole 3661 seconds count as worked, not just one.
    m_clock->tick(m_clock->now().addSecs(3661));
    QCOMPARE(view.workedTodayText(), QStringLiteral("1h 1m"));
    view.startPause();
    for (int round = 0; round < 9; ++round) {
        // One round takes 1500 seconds of focus and 300 of break. The timer stops after the break,
        // so startPause() below has to start the next round. Nine rounds take 16200 seconds and
        // end at 19:36:01, still on the same day, so they add up in one count.
        for (int i = 0; i < 1800; ++i)
            m_clock->tick(m_clock->now().addSecs(1));
        view.startPause();
    }
    QCOMPARE(view.roundsText(), QStringLiteral("9 of 8"));
}

void TestClockViewModel::chartDays()
{
    // The stored state is picked up when a clock is constructed, so the clock from init() has to
    // be replaced after this write. The old one is dropped first, so that two clocks are not on
    // the same defaults at once.
    m_defaults->setValue(WorkClock::kDefaultsKey,
                         QJsonObject {{"worked", QJsonObject {{"2024-06-03", 3600}, {"2024-06-04", 7200}}},
                                      {"rounds", QJsonObject {}}});
    m_clock = nullptr;
    WorkClock::Services services;
    services.currentTime = [this] { return m_wall; };
    m_clock = std::make_unique<WorkClock>(*m_defaults, std::move(services), false);
    ClockViewModel view(*m_clock, QLocale(QLocale::English, QLocale::UnitedStates));

    const auto days = view.chartDays();
    QCOMPARE(days.size(), 5);
    QStringList labels, spoken;
    QList<bool> today;
    for (const auto& day : days) {
        labels << day.label;
        spoken << day.accessibleLabel;
        today << day.today;
    }
    QCOMPARE(labels, (QStringList {"Fri", "Sat", "Sun", "Mon", "Today"}));
    // The spoken label keeps the weekday even where the visible one says Today.
    QCOMPARE(spoken.last(), QStringLiteral("Tuesday: 2h 0m worked"));
    QCOMPARE(spoken.at(3), QStringLiteral("Monday: 1h 0m worked"));
    QCOMPARE(today, (QList<bool> {false, false, false, false, true}));
    // The longest day, 7200 seconds, is above the least scale of an hour and so sets it.
    QCOMPARE(ClockViewModel::chartScale(days), 7200.0);

    // "Today" follows the wall clock: after midnight, before the next tick,
    // the last column is yesterday's.
    m_wall = local("2024-06-05T00:00:01");
    QCOMPARE(view.chartDays().last().label, QStringLiteral("Tue"));
}

void TestClockViewModel::header()
{
    ClockViewModel view(*m_clock, QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(view.timeText(), QStringLiteral("2:05 PM"));
    QCOMPARE(view.dateText(), QStringLiteral("Tue, Jun 4"));
    // A second view model on the same clock: only the locale differs, and with it the 24-hour
    // form.
    ClockViewModel german(*m_clock, QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(german.timeText(), QStringLiteral("14:05"));
}

// No widget is created here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestClockViewModel)
#include "tst_clockviewmodel.moc"
