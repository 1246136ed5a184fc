#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// The application's one reading of the wall clock, and the one place that
// notices the day turning. A tray app runs for days: midnight passes, the
// machine sleeps and wakes, the user sets the clock or moves to another zone.
// A timer aimed at the next local midnight says when the day turns on time;
// a check every second catches what no timer can aim at (a clock set by hand
// or by the network, a new zone, the jump a resume makes) within a second.
//
// Everything that shows "today" or waits for a moment reads now() and listens
// here, so a test that puts its own clock in moves the whole application.
class WallClock : public QObject
{
    Q_OBJECT
public:
    using Source = std::function<QDateTime()>;

    static constexpr int kCheckMs = 1000;
    // A reading further than this from where the elapsed time says the clock
    // should be is a jump (set by hand, or a wake from sleep): the monotonic
    // clock stands still while the machine sleeps, the wall clock does not.
    static constexpr qint64 kJumpMs = 1500;

    explicit WallClock(QObject* parent = nullptr);

    // The application's watcher, made on first use (on the main thread).
    static WallClock& instance();

    // Puts another clock in for the whole process (tests), or the system
    // clock back with nothing; a watcher already made looks at it at once.
    static void setSource(Source source);

    // The current moment, in local time. Safe from any thread, and needs no
    // watcher: the sheet's TODAY() reads it too.
    static QDateTime now();
    // The local date of now().
    static QDate today();

public Q_SLOTS:
    // Reads the clock now: says so if the day changed or the clock jumped,
    // and aims the midnight timer again.
    void check();

Q_SIGNALS:
    // The local date is not the one last seen: midnight passed, the clock
    // was set, or the zone changed.
    void dayChanged(QDate today);
    // The wall clock moved other than by the time that passed.
    void jumped();

private:
    void aim();

    QTimer m_midnight;
    QTimer m_tick;
    QElapsedTimer m_elapsed;
    QDate m_day;
    qint64 m_lastWallMs = 0;
    qint64 m_lastElapsedMs = 0;
};
