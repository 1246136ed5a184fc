#include "clock/DaySplit.h"
#include "clock/WorkClock.h"
#include "core/DefaultsFollower.h"
#include "core/SettledFile.h"
#include "platform/Defaults.h"
#include "ZoneGuard.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(QJsonValue)

namespace {

// A work clock on a fresh suite in a temporary folder, with its own wall
// clock and a chime that only counts.
struct Fixture {
    explicit Fixture(bool testing = false, QString folder = {})
        : defaults(dir.filePath(QStringLiteral("suite.json")))
        , testing(testing)
        , folder(folder.isNull() ? dir.path() : folder)
    {
    }

    std::unique_ptr<WorkClock> make(const QDateTime& at)
    {
        wall = at;
        WorkClock::Services services;
        services.currentTime = [this] { return wall; };
        services.chime = [this] { ++chimes; };
        services.folder = folder;
        services.testing = testing;
        return std::make_unique<WorkClock>(defaults, std::move(services), false);
    }

    QJsonObject stored() const { return defaults.value(WorkClock::kDefaultsKey).toObject(); }
    QJsonObject storedDay(const char* field) const { return stored().value(QLatin1String(field)).toObject(); }

    QTemporaryDir dir;
    Defaults defaults;
    bool testing;
    QString folder;
    QDateTime wall;
    int chimes = 0;
};

// n ticks one second apart after `clock.now()`.
void tickFor(WorkClock& clock, int n)
{
    for (int i = 0; i < n; ++i)
        clock.tick(clock.now().addSecs(1));
}

QJsonObject record(std::optional<double> clockedInAt, QJsonObject worked, QJsonObject rounds)
{
    QJsonObject o {{QStringLiteral("worked"), worked}, {QStringLiteral("rounds"), rounds}};
    if (clockedInAt)
        o.insert(QStringLiteral("clockedInAt"), *clockedInAt);
    return o;
}

} // namespace

class TestWorkClock : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clockInAndOut_data();
    void clockInAndOut();
    void openShiftCountsUpToTheTick_data();
    void openShiftCountsUpToTheTick();
    void sleepPausesFocusButNotTheShift();
    void focusBreakFocus_data();
    void focusBreakFocus();
    void roundAfterMidnightGoesToTheNewDay();
    void pauseResumeAndReset();
    void observersHearOnlyRealChanges();
    void restartKeepsTheClockInNotTheTimer();
    void recentDays_data();
    void recentDays();
    void damagedState_data();
    void damagedState();
    void unreadableStateKeptInDefaultsWhenNoFileCanBeWritten();
    void futureClockInAddsNothingYet();
    void timerTicksWithTheWallClock();
    void recordsMerge_data();
    void recordsMerge();
    void recordChangedElsewhereReachesTheClock();
};

void TestWorkClock::clockInAndOut_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QJsonObject>("before");
    QTest::addColumn<QJsonObject>("after");

    QTest::newRow("23:00 to 01:30") << QByteArray("Europe/Berlin") << "2022-06-01T23:00:00"
                                    << "2022-06-02T01:30:00" << QJsonObject {}
                                    << QJsonObject {{"2022-06-01", 3600}, {"2022-06-02", 5400}};
    QTest::newRow("within a second, onto earlier work")
        << QByteArray("Europe/Berlin") << "2022-06-01T10:00:00.100" << "2022-06-01T10:00:00.600"
        << QJsonObject {{"2022-06-01", 60}} << QJsonObject {{"2022-06-01", 60.5}};
    QTest::newRow("over the missing midnight")
        << QByteArray("America/Santiago") << "2022-09-10T23:00:00" << "2022-09-11T02:00:00" << QJsonObject {}
        << QJsonObject {{"2022-09-10", 3600}, {"2022-09-11", 3600}};
    QTest::newRow("over the 25-hour day")
        << QByteArray("Europe/Berlin") << "2022-10-29T20:00:00" << "2022-10-31T04:00:00" << QJsonObject {}
        << QJsonObject {{"2022-10-29", 14400}, {"2022-10-30", 90000}, {"2022-10-31", 14400}};
    QTest::newRow("out before in adds nothing")
        << QByteArray("Europe/Berlin") << "2022-06-01T10:00:00" << "2022-06-01T09:00:00"
        << QJsonObject {{"2022-06-01", 60}} << QJsonObject {{"2022-06-01", 60}};
}

void TestWorkClock::clockInAndOut()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QFETCH(QJsonObject, before);
    ZoneGuard guard(zone);
    Fixture f;
    f.defaults.setValue(WorkClock::kDefaultsKey, record(std::nullopt, before, {}));
    auto clock = f.make(local(in.toLatin1()));
    QSignalSpy savedChanged(clock.get(), &WorkClock::savedChanged);

    clock->toggle(local(in.toLatin1()));
    QVERIFY(clock->isClockedIn());
    QVERIFY(f.stored().contains(QStringLiteral("clockedInAt")));
    clock->toggle(local(out.toLatin1()));
    QVERIFY(!clock->isClockedIn());
    QCOMPARE(savedChanged.count(), 2);

    QTEST(f.storedDay("worked"), "after");
    QVERIFY(!f.stored().contains(QStringLiteral("clockedInAt")));
    QCOMPARE(f.storedDay("rounds"), QJsonObject {});
}

void TestWorkClock::openShiftCountsUpToTheTick_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("in");
    QTest::newRow("ordinary midnight") << QByteArray("Europe/Berlin") << "2022-06-01T23:59:57";
    QTest::newRow("midnight that does not exist") << QByteArray("America/Santiago") << "2022-09-10T23:59:57";
}

void TestWorkClock::openShiftCountsUpToTheTick()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, in);
    ZoneGuard guard(zone);
    Fixture f;
    const QDateTime start = local(in.toLatin1());
    auto clock = f.make(start);
    clock->toggle(start);
    const QDateTime firstDay = start;

    for (int second = 1; second <= 3; ++second) {
        clock->tick(start.addSecs(second));
        QCOMPARE(clock->worked(firstDay), double(second));
    }
    const QDateTime nextDay = start.addSecs(5);
    QVERIFY(dayKey(nextDay) != dayKey(firstDay));
    for (int second = 4; second <= 5; ++second) {
        clock->tick(start.addSecs(second));
        // Before midnight stays with the first day, after it goes to the next.
        QCOMPARE(clock->worked(firstDay), 3.0);
        QCOMPARE(clock->worked(nextDay), double(second - 3));
    }
    // Ticks never save.
    QVERIFY(f.storedDay("worked").isEmpty());
}

void TestWorkClock::sleepPausesFocusButNotTheShift()
{
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    const QDateTime start = local("2022-06-01T09:00:00");
    auto clock = f.make(start);
    clock->toggle(start);
    clock->setRunning(true);
    clock->tick(start.addSecs(1));
    // The machine sleeps for an hour: the next tick comes an hour later.
    clock->tick(start.addSecs(3601));
    QCOMPARE(clock->remaining(), 1498);
    QCOMPARE(clock->worked(start), 3601.0);
}

void TestWorkClock::focusBreakFocus_data()
{
    QTest::addColumn<bool>("testing");
    QTest::addColumn<int>("chimesPerPeriod");
    QTest::newRow("ordinary run") << false << 1;
    QTest::newRow("test run plays nothing") << true << 0;
}

void TestWorkClock::focusBreakFocus()
{
    QFETCH(bool, testing);
    QFETCH(int, chimesPerPeriod);
    ZoneGuard guard("Europe/Berlin");
    Fixture f(testing);
    auto clock = f.make(local("2022-06-01T09:00:00"));
    clock->setRunning(true);

    tickFor(*clock, 1499);
    QCOMPARE(clock->remaining(), 1);
    QCOMPARE(f.chimes, 0);
    QVERIFY(!f.defaults.contains(WorkClock::kDefaultsKey));
    tickFor(*clock, 1);
    QCOMPARE(f.chimes, chimesPerPeriod);
    QCOMPARE(clock->roundsToday(), 1);
    QCOMPARE(f.storedDay("rounds"), (QJsonObject {{"2022-06-01", 1}}));
    QVERIFY(clock->onBreak());
    QVERIFY(clock->running());
    QCOMPARE(clock->remaining(), WorkClock::kBreakSeconds);

    tickFor(*clock, 300);
    QCOMPARE(f.chimes, 2 * chimesPerPeriod);
    QCOMPARE(clock->roundsToday(), 1);
    QVERIFY(!clock->onBreak());
    QVERIFY(!clock->running());
    QCOMPARE(clock->remaining(), WorkClock::kFocusSeconds);
    // A stopped focus period waits for the user.
    tickFor(*clock, 10);
    QCOMPARE(clock->remaining(), WorkClock::kFocusSeconds);
}

void TestWorkClock::roundAfterMidnightGoesToTheNewDay()
{
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    auto clock = f.make(local("2022-06-01T23:50:00"));
    clock->setRunning(true);
    tickFor(*clock, 1500);
    QCOMPARE(dayKey(clock->now()), QStringLiteral("2022-06-02"));
    QCOMPARE(f.storedDay("rounds"), (QJsonObject {{"2022-06-02", 1}}));
    QCOMPARE(clock->roundsToday(), 1);
}

void TestWorkClock::pauseResumeAndReset()
{
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    auto clock = f.make(local("2022-06-01T09:00:00"));
    clock->setRunning(true);
    tickFor(*clock, 900);
    clock->setRunning(false);
    tickFor(*clock, 30);
    QCOMPARE(clock->remaining(), 600);
    clock->setRunning(true);
    tickFor(*clock, 1);
    QCOMPARE(clock->remaining(), 599);

    tickFor(*clock, 599 + 100); // into the break
    QVERIFY(clock->onBreak());
    QCOMPARE(clock->remaining(), 200);
    const QByteArray savedFile = [&] {
        QFile file(f.defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    clock->reset();
    QVERIFY(!clock->onBreak());
    QVERIFY(!clock->running());
    QCOMPARE(clock->remaining(), WorkClock::kFocusSeconds);
    QCOMPARE(clock->roundsToday(), 1);
    // Resetting writes nothing.
    QFile file(f.defaults.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), savedFile);
}

void TestWorkClock::observersHearOnlyRealChanges()
{
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    const QDateTime start = local("2022-06-01T09:00:00");
    auto clock = f.make(start);
    QSignalSpy now(clock.get(), &WorkClock::nowChanged);
    QSignalSpy running(clock.get(), &WorkClock::runningChanged);
    QSignalSpy remaining(clock.get(), &WorkClock::remainingChanged);
    QSignalSpy onBreak(clock.get(), &WorkClock::onBreakChanged);
    clock->tick(start);
    QCOMPARE(now.count(), 0);
    clock->tick(start.addSecs(1));
    QCOMPARE(now.count(), 1);
    QCOMPARE(remaining.count(), 0); // stopped: only `now` moves
    clock->setRunning(true);
    clock->setRunning(true);
    QCOMPARE(running.count(), 1);
    clock->reset();
    clock->reset();
    QCOMPARE(running.count(), 2);
    QCOMPARE(remaining.count(), 0);
    QCOMPARE(onBreak.count(), 0);
}

void TestWorkClock::restartKeepsTheClockInNotTheTimer()
{
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    const QDateTime in = local("2022-06-01T09:00:00");
    {
        auto clock = f.make(in);
        clock->setRunning(true);
        tickFor(*clock, 1500);
        clock->toggle(in.addSecs(1500));
        QVERIFY(clock->onBreak());
    }
    auto clock = f.make(in.addSecs(3600));
    QVERIFY(clock->isClockedIn());
    QCOMPARE(clock->worked(clock->now()), 2100.0);
    QCOMPARE(clock->roundsToday(), 1);
    QVERIFY(!clock->running());
    QVERIFY(!clock->onBreak());
    QCOMPARE(clock->remaining(), WorkClock::kFocusSeconds);
    clock->toggle(in.addSecs(3600));
    QCOMPARE(f.storedDay("worked"), (QJsonObject {{"2022-06-01", 2100}}));
}

void TestWorkClock::recentDays_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("ordinary days") << QByteArray("Europe/Berlin") << "2022-06-02T12:00:00"
                                   << QStringList {"2022-05-29", "2022-05-30", "2022-05-31", "2022-06-01", "2022-06-02"};
    QTest::newRow("over the 23-hour day") << QByteArray("Europe/Berlin") << "2022-03-29T23:30:00"
                                          << QStringList {"2022-03-25", "2022-03-26", "2022-03-27", "2022-03-28",
                                                          "2022-03-29"};
    QTest::newRow("over the day without midnight")
        << QByteArray("America/Santiago") << "2022-09-13T00:30:00"
        << QStringList {"2022-09-09", "2022-09-10", "2022-09-11", "2022-09-12", "2022-09-13"};
}

void TestWorkClock::recentDays()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, now);
    ZoneGuard guard(zone);
    Fixture f;
    auto clock = f.make(local(now.toLatin1()));
    QStringList keys;
    for (const QDateTime& day : clock->recentDays())
        keys << dayKey(day);
    QTEST(keys, "keys");
}

void TestWorkClock::damagedState_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<bool>("clockedIn");
    QTest::addColumn<QJsonObject>("worked");
    QTest::addColumn<QJsonObject>("rounds");
    QTest::addColumn<bool>("keptAside");

    const QJsonObject day {{"2022-06-01", 3600}};
    const QJsonObject roundsDay {{"2022-06-01", 2}};
    const double june2022 = 675'734'400; // 2022-06-01 UTC
    QTest::newRow("clean") << QJsonValue(record(june2022, day, roundsDay)) << true << day << roundsDay << false;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false << QJsonObject {} << QJsonObject {} << false;
    QTest::newRow("without clock-in") << QJsonValue(record(std::nullopt, day, roundsDay)) << false << day << roundsDay
                                      << false;
    QTest::newRow("not a record") << QJsonValue(QStringLiteral("{\"worked\":")) << false << QJsonObject {}
                                  << QJsonObject {} << true;
    QTest::newRow("without rounds") << QJsonValue(QJsonObject {{"worked", day}}) << false << QJsonObject {}
                                    << QJsonObject {} << true;
    QTest::newRow("clock-in as text")
        << QJsonValue(QJsonObject {{"worked", day}, {"rounds", roundsDay}, {"clockedInAt", "today"}}) << false
        << QJsonObject {} << QJsonObject {} << true;
    // The year 1000: clocking out would add 375,000 days.
    QTest::newRow("ancient clock-in") << QJsonValue(record(-31'525'459'200.0, day, roundsDay)) << false << day
                                      << roundsDay << true;
    QTest::newRow("clock-in just before 2001") << QJsonValue(record(-1, day, roundsDay)) << false << day << roundsDay
                                               << true;
    QTest::newRow("clock-in beyond any date") << QJsonValue(record(1e300, day, roundsDay)) << false << day
                                              << roundsDay << true;
    QTest::newRow("bad day values")
        << QJsonValue(record(std::nullopt,
                             {{"2022-06-01", -7200}, {"2022-06-02", 1e300}, {"2022-06-03", "1h"}, {"2022-06-04", 60}},
                             {{"2022-06-01", -3}, {"2022-06-02", 2.5}, {"2022-06-03", 1e12}, {"2022-06-04", 4}}))
        << false << QJsonObject {{"2022-06-02", kMaxWorkedSeconds}, {"2022-06-04", 60}}
        << QJsonObject {{"2022-06-03", kMaxRounds}, {"2022-06-04", 4}} << true;
}

void TestWorkClock::damagedState()
{
    QFETCH(QJsonValue, stored);
    QFETCH(bool, clockedIn);
    QFETCH(bool, keptAside);
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    f.defaults.setValue(WorkClock::kDefaultsKey, stored);
    const QDateTime now = local("2022-06-01T12:00:00");
    auto clock = f.make(now);

    QCOMPARE(clock->isClockedIn(), clockedIn);
    QTEST(writeWorkClockSaved(clock->saved()).value(QStringLiteral("worked")).toObject(), "worked");
    QTEST(writeWorkClockSaved(clock->saved()).value(QStringLiteral("rounds")).toObject(), "rounds");
    QVERIFY(std::isfinite(clock->worked(now)) && clock->worked(now) >= 0);
    QVERIFY(clock->roundsToday() >= 0);
    // Loading writes nothing.
    QCOMPARE(f.defaults.value(WorkClock::kDefaultsKey), stored);

    const auto asideFiles = [&] {
        return QDir(f.dir.path()).entryList({QStringLiteral("Work clock, unreadable*.json")}, QDir::Files);
    };
    clock->toggle(now);
    clock->toggle(now.addSecs(60));
    const QStringList aside = asideFiles();
    QCOMPARE(aside.size(), keptAside ? 1 : 0);
    if (keptAside) {
        QFile file(f.dir.filePath(aside.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        const QJsonValue original = doc.isObject() ? QJsonValue(doc.object()) : doc.array().first();
        QCOMPARE(original, stored);
    }
    QCOMPARE(readWorkClockSaved(f.defaults.value(WorkClock::kDefaultsKey)).outcome, SavedReading::clean);
    QVERIFY(!f.defaults.contains(WorkClock::kUnreadableKey));
}

void TestWorkClock::unreadableStateKeptInDefaultsWhenNoFileCanBeWritten()
{
    ZoneGuard guard("Europe/Berlin");
    QTemporaryDir blocked;
    QFile blocker(blocked.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder path that runs through a file can never be created.
    Fixture f(false, blocker.fileName() + QStringLiteral("/folder"));
    const QJsonValue damaged(QStringLiteral("not a record"));
    f.defaults.setValue(WorkClock::kDefaultsKey, damaged);
    auto clock = f.make(local("2022-06-01T12:00:00"));
    clock->toggle(clock->now());
    QCOMPARE(f.defaults.value(WorkClock::kUnreadableKey), damaged);
    QVERIFY(clock->isClockedIn());
}

void TestWorkClock::futureClockInAddsNothingYet()
{
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    const QDateTime now = local("2022-06-01T12:00:00");
    f.defaults.setValue(WorkClock::kDefaultsKey,
                        record(referenceSeconds(now.addSecs(7200)), {{"2022-06-01", 60}}, {}));
    auto clock = f.make(now);
    QVERIFY(clock->isClockedIn());
    QCOMPARE(clock->worked(now), 60.0);
    clock->tick(now.addSecs(7260));
    QCOMPARE(clock->worked(now), 120.0);
}

void TestWorkClock::timerTicksWithTheWallClock()
{
    ZoneGuard guard("Europe/Berlin");
    Fixture f;
    WorkClock::Services services;
    const QDateTime start = local("2022-06-01T12:00:00");
    services.currentTime = [&] { return start.addSecs(60); };
    WorkClock clock(f.defaults, std::move(services), true);
    QVERIFY(clock.isTimerStarted());
    QCOMPARE(clock.now(), start.addSecs(60));
    clock.tick(start);
    QSignalSpy now(&clock, &WorkClock::nowChanged);
    QVERIFY(now.wait(3000));
    QCOMPARE(clock.now(), start.addSecs(60));
}

void TestWorkClock::recordsMerge_data()
{
    QTest::addColumn<QJsonObject>("base");
    QTest::addColumn<QJsonObject>("ours");
    QTest::addColumn<QJsonObject>("theirs");
    QTest::addColumn<QJsonValue>("merged");
    const QJsonObject start = record(std::nullopt, {{"2022-06-01", 100}}, {{"2022-06-01", 1}});
    QTest::newRow("days added on each side all stay")
        << start << record(std::nullopt, {{"2022-06-01", 100}, {"2022-06-02", 60}}, {{"2022-06-01", 1}})
        << record(std::nullopt, {{"2022-06-01", 100}, {"2022-06-03", 30}}, {{"2022-06-01", 1}, {"2022-06-03", 2}})
        << QJsonValue(record(std::nullopt, {{"2022-06-01", 100}, {"2022-06-02", 60}, {"2022-06-03", 30}},
                             {{"2022-06-01", 1}, {"2022-06-03", 2}}));
    QTest::newRow("time and rounds added to one day on both sides add up")
        << start << record(std::nullopt, {{"2022-06-01", 150}}, {{"2022-06-01", 2}})
        << record(std::nullopt, {{"2022-06-01", 130}}, {{"2022-06-01", 4}})
        << QJsonValue(record(std::nullopt, {{"2022-06-01", 180}}, {{"2022-06-01", 5}}));
    QTest::newRow("the same day added on both sides holds both")
        << start << record(std::nullopt, {{"2022-06-01", 100}, {"2022-06-02", 60}}, {{"2022-06-01", 1}})
        << record(std::nullopt, {{"2022-06-01", 100}, {"2022-06-02", 40}}, {{"2022-06-01", 1}})
        << QJsonValue(record(std::nullopt, {{"2022-06-01", 100}, {"2022-06-02", 100}}, {{"2022-06-01", 1}}));
    QTest::newRow("a day corrected by hand there takes the correction with ours")
        << start << record(std::nullopt, {{"2022-06-01", 160}}, {{"2022-06-01", 1}})
        << record(std::nullopt, {{"2022-06-01", 40}}, {{"2022-06-01", 1}})
        << QJsonValue(record(std::nullopt, {{"2022-06-01", 100}}, {{"2022-06-01", 1}}));
    QTest::newRow("a clock-in both changed keeps ours, days of both stay")
        << start << record(1000.0, {{"2022-06-01", 100}, {"2022-06-02", 5}}, {{"2022-06-01", 1}})
        << record(2000.0, {{"2022-06-01", 100}, {"2022-06-04", 7}}, {{"2022-06-01", 1}})
        << QJsonValue(record(1000.0, {{"2022-06-01", 100}, {"2022-06-02", 5}, {"2022-06-04", 7}}, {{"2022-06-01", 1}}));
    const QJsonObject damaged {{QStringLiteral("worked"), QStringLiteral("lots")}};
    QTest::newRow("their damaged record comes back whole")
        << start << record(std::nullopt, {{"2022-06-01", 150}}, {{"2022-06-01", 1}}) << damaged << QJsonValue(damaged);
}

void TestWorkClock::recordsMerge()
{
    QFETCH(QJsonObject, base);
    QFETCH(QJsonObject, ours);
    QFETCH(QJsonObject, theirs);
    QTEST(mergedWorkClockStored(base, ours, theirs), "merged");
}

// The record synced from another machine while this one clocks a shift:
// the file and the clock hold the days of both.
void TestWorkClock::recordChangedElsewhereReachesTheClock()
{
    ZoneGuard guard("Europe/Berlin");
    SettledFile::setDefaultTiming({100, 600, 5'000});
    Fixture f;
    followOutsideWrites(f.defaults);
    f.defaults.setValue(WorkClock::kDefaultsKey, record(std::nullopt, {{"2022-06-01", 100}}, {}));
    auto clock = f.make(local("2022-06-02T09:00:00"));
    QSignalSpy savedChanged(clock.get(), &WorkClock::savedChanged);

    const QString path = f.defaults.filePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject theirs = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    theirs.insert(WorkClock::kDefaultsKey,
                  record(std::nullopt, {{"2022-06-01", 160}, {"2022-05-31", 3600}}, {{"2022-05-31", 4}}));
    // Rewritten in place, as a shell or an editor does.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(theirs).toJson());
    file.close();
    clock->toggle(local("2022-06-02T09:00:00"));
    clock->toggle(local("2022-06-02T10:00:00"));

    const QJsonObject both =
        record(std::nullopt, {{"2022-05-31", 3600}, {"2022-06-01", 160}, {"2022-06-02", 3600}}, {{"2022-05-31", 4}});
    QTRY_COMPARE_WITH_TIMEOUT(f.stored(), both, 3'000);
    QTRY_VERIFY(!f.defaults.isWaiting());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(WorkClock::kDefaultsKey).toObject(), both);
    QCOMPARE(clock->worked(local("2022-05-31T12:00:00")), 3600.0);
    QCOMPARE(clock->worked(local("2022-06-02T12:00:00")), 3600.0);
    QVERIFY(savedChanged.count() >= 3);
}

QTEST_GUILESS_MAIN(TestWorkClock)
#include "tst_workclock.moc"
