#pragma once

#include "clock/WorkClockSaved.h"
#include "platform/WallClock.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class Defaults;
struct DayPiece;

// The work clock: clocking in and out with every shift added to the days it
// touched, and a focus timer of 25-minute periods each followed by a 5-minute
// break. One tick a second from launch for the whole run keeps `now`; every
// derived value reads `now`, never the wall clock. Only the clock-in and the
// totals outlive the run (under "workClock"), never the focus timer.
class WorkClock : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFocusSeconds = 1500;
    static constexpr int kBreakSeconds = 300;
    static constexpr int kTickMs = 1000;
    static inline const QString kDefaultsKey = QStringLiteral("workClock");
    // Where unreadable stored state is kept when it cannot be copied to a file.
    static inline const QString kUnreadableKey = QStringLiteral("workClockUnreadable");

    struct Services {
        // The wall clock; tests pass their own.
        std::function<QDateTime()> currentTime = [] { return WallClock::now(); };
        // The end-of-period sound; empty plays nothing.
        std::function<void()> chime;
        // Where damaged stored state is copied before it is first overwritten.
        QString folder;
        // Test runs play no sound; everything else happens as usual.
        bool testing = false;
    };

    WorkClock(Defaults& defaults, Services services, bool startTimer, QObject* parent = nullptr);

    void tick(const QDateTime& date);
    void toggle(const QDateTime& at);
    void reset();
    void setRunning(bool running);

    QDateTime now() const { return m_now; }
    const WorkClockSaved& saved() const { return m_saved; }
    bool onBreak() const { return m_onBreak; }
    int remaining() const { return m_remaining; }
    bool running() const { return m_running; }
    bool isTimerStarted() const { return m_timer.isActive(); }

    bool isClockedIn() const { return m_saved.clockedInAt.has_value(); }
    int roundsToday() const;
    double worked(const QDateTime& on) const;
    QList<QDateTime> recentDays() const;
    static QString dayKey(const QDateTime& date);
    static QList<DayPiece> split(const QDateTime& from, const QDateTime& to);
    // The wall clock the view acts on (clocking in and out, telling today).
    QDateTime currentTime() const { return m_services.currentTime(); }

    void save();

Q_SIGNALS:
    void nowChanged();
    void savedChanged();
    void onBreakChanged();
    void remainingChanged();
    void runningChanged();

private:
    void setOnBreak(bool onBreak);
    void setRemaining(int remaining);
    void keepUnreadableAside();
    // Another program's record, as the preferences took it in.
    void takeStored();

    Defaults& m_defaults;
    Services m_services;
    QDateTime m_now;
    WorkClockSaved m_saved;
    bool m_onBreak = false;
    int m_remaining = kFocusSeconds;
    bool m_running = false;
    QTimer m_timer;
    // The stored value as it was when it could not be read whole; kept aside
    // at the first save so the user's history survives the overwrite.
    std::optional<QJsonValue> m_unreadable;
};
