#pragma once

#include "calendar/AgendaEvent.h"
#include "calendar/CalendarIndex.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class CalendarBackend;
struct CalendarFetch;

// The calendar tool's window onto the user's calendars in the desktop's
// calendar service. It keeps no file: the calendars stay in the service, and
// the consent to read them with the calendar layer.
//
// Reading the service is a round trip, so the store answers from an index of
// the months the tool asks about; a month it doesn't hold yet is fetched in the
// background and its arrival raises `version`, as every change of the
// calendars does. `isLoaded` tells a fetched empty day from one not read yet,
// and `isCurrent` one read whole from one read while a calendar was away.
// Months are fetched one at a time, the one asked about last first, and the
// months beside it after every month that is shown.
class CalendarStore : public QObject
{
    Q_OBJECT
public:
    // Months kept in the index; those asked about least recently go first.
    static constexpr int kKeptMonths = 8;
    // How long the service may take to answer before the tool says it isn't
    // answering (a fresh service took up to 11 s here).
    static constexpr int kAnswerWaitMs = 12'000;

    // Connects at once when the user agreed before; asks nothing.
    explicit CalendarStore(std::unique_ptr<CalendarBackend> backend, QObject* parent = nullptr);
    ~CalendarStore() override;

    // The user agreed and the calendar service answered.
    bool authorized() const { return m_authorized; }
    // Raised by one whenever what the store answers may have changed.
    int version() const { return m_version; }
    // The user agreed and the service has not answered yet.
    bool connecting() const;
    // The user agreed, but no calendar service could be reached.
    bool serviceUnavailable() const;

    QList<AgendaEvent> events(QDate on) const;
    QSet<int> eventDays(QDate inMonthOf) const;
    // Whether the month of `day` has been read: until then `events` and
    // `eventDays` are empty because nothing is known yet, not because the
    // day is free.
    bool isLoaded(QDate day) const;
    // Whether the month of `day` was read from every calendar, and so a day
    // without events is free. While a calendar's service is away the store
    // keeps what it read before, or what the others gave, and this is false.
    bool isCurrent(QDate day) const;
    // The user agreed, and the service has not answered for a while: a
    // connection or a fetch waits, or the last answer missed a calendar whose
    // service went away.
    bool notAnswering() const;
    // The wait before a silent service counts as not answering
    // (`kAnswerWaitMs` unless a test sets another).
    void setAnswerWait(int ms);

    // The "Allow Calendar Access" button: records the consent and connects.
    // The answer comes through `accessAnswered`.
    void requestAccess();
    // The outcome of an access request: a later turn of the main loop sets
    // `authorized` and raises `version`. Safe from any thread.
    void accessAnswered(bool granted);

    // Saves a one-hour event in the default calendar for new events. `done`
    // runs once, later, with whether it was saved, unless `context` is gone;
    // a save raises `version` first.
    void addEvent(const QString& title, const QDateTime& start, QObject* context, std::function<void(bool)> done);

    CalendarBackend& backend() const { return *m_backend; }

Q_SIGNALS:
    void authorizedChanged();
    void versionChanged();
    // `connecting`, `serviceUnavailable` or `notAnswering` may have changed.
    void connectionChanged();

private:
    struct MonthState
    {
        bool fetching = false;
        bool queued = false; // to be fetched when the one under way is back
        bool stale = false;  // changed while fetching: fetch again on arrival
        // What is held came from an answer of every calendar, and so did
        // the last answer.
        bool whole = false;
        bool current = false;
        // Asked for only as the neighbour of a shown month.
        bool nearby = false;
        quint64 lastUse = 0;
    };

    void raiseVersion();
    void setAuthorized(bool authorized);
    void backendStatusChanged();
    void calendarsChanged();
    // Makes sure the month of `day` is held or on its way.
    void want(QDate day, bool nearby) const;
    void queue(int key) const;
    // Starts the most wanted queued fetch unless one is under way.
    void fetchNext() const;
    void arrived(int key, quint64 epoch, const CalendarFetch& found);
    void evict();
    void setOverdue(bool overdue);
    void setMissing(bool missing);

    std::unique_ptr<CalendarBackend> m_backend;
    bool m_authorized = false;
    int m_version = 0;
    // The reads are const for the tool, but they tell the store what to fetch.
    mutable CalendarIndex m_index;
    mutable QHash<int, MonthState> m_months;
    mutable quint64 m_uses = 0;
    mutable bool m_fetching = false;
    // Bumped when the index is thrown away, so that late answers are dropped.
    quint64 m_epoch = 0;
    // A connection or a fetch has waited longer than `kAnswerWaitMs`.
    bool m_overdue = false;
    // The last answer missed a calendar.
    bool m_missing = false;
    QTimer* m_answerTimer;
};
