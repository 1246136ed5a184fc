#pragma once

#include "calendar/AgendaEvent.h"
#include "calendar/MonthGrid.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QTime>

#include <functional>

class CalendarStore;

// The calendar tool's state and operations, without widgets: the shown month,
// the selected day and the new-event form. It lives as long as the tool is
// shown; switching tools starts a fresh one on today.
class CalendarViewModel : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // What the agenda's place shows.
    enum class Agenda {
        prompt,  // no access: the access prompt
        loading, // access, but the selected day's month is still being read
        // The service hasn't answered for a while, and nothing known of the
        // selected day may be shown as its agenda: a day without events may
        // only look free because a calendar is missing.
        notAnswering,
        events, // the selected day's events, or the text that it has none
    };

    // `now` stands in for the application's clock in tests.
    explicit CalendarViewModel(CalendarStore& store, Clock now = {}, QObject* parent = nullptr);

    CalendarStore& store() const { return m_store; }
    QDate today() const;
    QLocale locale() const { return QLocale(); }

    QDate month() const { return m_month; }
    QDate selected() const { return m_selected; }
    bool adding() const { return m_adding; }
    QString newTitle() const { return m_newTitle; }
    QTime newTime() const { return m_newTime; }
    bool addFailed() const { return m_addFailed; }
    // A save is with the calendar service: "Add Event" and Return wait for it.
    bool saving() const { return m_saving; }
    // The service has not answered a save for a while: the form says so.
    bool waitingLong() const { return m_waitingLong; }
    static constexpr int kWaitingLongMs = 3000;
    bool canAdd() const;

    // The grid's cells for the shown month, with their marks.
    QList<MonthGrid::DayCell> cells() const;
    Agenda agenda() const;
    QList<AgendaEvent> events() const;
    // The events shown were read while a calendar's service was away: they
    // may be out of date or miss some.
    bool eventsStale() const;

    void shiftMonth(int months);
    void goToToday();
    void beginAdding();
    void cancelAdding();
    void pick(QDate day, bool inMonth);
    void requestAccess();
    void setNewTitle(const QString& title);
    void setNewTime(QTime time);
    // Saves the form's event on the selected day; the form closes when the
    // service has saved it, and shows the failure otherwise.
    void add();

    // The open form as it stands (title as typed, day, time), to be kept when
    // the tool is left; empty when the form is closed, its title is blank or
    // its event is already with the service.
    QJsonObject draft() const;
    // Opens the form again as a kept draft left it, on the draft's day.
    // Answers false, changing nothing, for a value that holds no title.
    bool restoreDraft(const QJsonObject& draft);

Q_SIGNALS:
    // Any of the state above changed.
    void changed();
    // The form opened (or opened afresh): its title field takes the focus.
    void titleFocusRequested();

private:
    QDateTime now() const;
    // The clock reached another day: the today mark, the agenda's words and
    // a selection that was on today follow it.
    void followToday();

    CalendarStore& m_store;
    Clock m_now;
    // The day that was today when last looked.
    QDate m_today;
    QDate m_month;
    QDate m_selected;
    bool m_adding = false;
    QString m_newTitle;
    QTime m_newTime;
    bool m_addFailed = false;
    bool m_saving = false;
    bool m_waitingLong = false;
    // Which opening of the form a pending save belongs to.
    int m_formGeneration = 0;
};
