#include "calendar/view/CalendarViewModel.h"

#include "calendar/CalendarDays.h"
#include "calendar/CalendarStore.h"
#include "calendar/CalendarTexts.h"
#include "platform/WallClock.h"

#include <QTimer>

CalendarViewModel::CalendarViewModel(CalendarStore& store, Clock now, QObject* parent)
    : QObject(parent), m_store(store), m_now(std::move(now))
{
    m_today = today();
    m_month = m_today;
    m_selected = m_month;
    m_newTime = this->now().toLocalTime().time();
    connect(&WallClock::instance(), &WallClock::dayChanged, this, &CalendarViewModel::followToday);
}

QDateTime CalendarViewModel::now() const
{
    return m_now ? m_now() : WallClock::now();
}

void CalendarViewModel::followToday()
{
    const QDate today = this->today();
    if (today == m_today)
        return;
    // A selection left on the day that was today moves on with it, and the
    // grid with it if it showed that day's month; a day the user picked, or
    // one the open form is adding to, stays.
    if (m_selected == m_today && !m_adding) {
        if (m_month.year() == m_today.year() && m_month.month() == m_today.month())
            m_month = today;
        m_selected = today;
    }
    m_today = today;
    Q_EMIT changed();
}

QDate CalendarViewModel::today() const
{
    return now().toLocalTime().date();
}

bool CalendarViewModel::canAdd() const
{
    return !m_saving && !CalendarTexts::trimmedTitle(m_newTitle).isEmpty();
}

QList<MonthGrid::DayCell> CalendarViewModel::cells() const
{
    // Asked once per drawing of the grid.
    const QSet<int> eventDays = m_store.eventDays(m_month);
    const QDate today = this->today();
    QList<MonthGrid::DayCell> cells;
    for (const QDate date : MonthGrid::monthCells(m_month, locale().firstDayOfWeek()))
        cells.append(MonthGrid::dayCell(date, m_month, today, m_selected, eventDays));
    return cells;
}

CalendarViewModel::Agenda CalendarViewModel::agenda() const
{
    const Agenda waiting = m_store.notAnswering() ? Agenda::notAnswering : Agenda::loading;
    if (!m_store.authorized())
        return m_store.connecting() ? waiting : Agenda::prompt;
    if (!m_store.isLoaded(m_selected))
        return waiting;
    if (eventsStale() && m_store.events(m_selected).isEmpty())
        return Agenda::notAnswering;
    return Agenda::events;
}

bool CalendarViewModel::eventsStale() const
{
    // What was read before the service stopped answering may have changed
    // since.
    return !m_store.isCurrent(m_selected) || m_store.notAnswering();
}

QList<AgendaEvent> CalendarViewModel::events() const
{
    return m_store.events(m_selected);
}

void CalendarViewModel::shiftMonth(int months)
{
    const QDate shifted = m_month.addMonths(months);
    if (!shifted.isValid())
        return;
    m_month = shifted;
    Q_EMIT changed();
}

void CalendarViewModel::goToToday()
{
    m_month = today();
    m_selected = m_month;
    Q_EMIT changed();
}

void CalendarViewModel::beginAdding()
{
    ++m_formGeneration;
    m_saving = false;
    m_waitingLong = false;
    m_newTitle.clear();
    m_newTime = CalendarDays::defaultEventTime(now()).toLocalTime().time();
    m_addFailed = false;
    m_adding = true;
    Q_EMIT changed();
    Q_EMIT titleFocusRequested();
}

void CalendarViewModel::cancelAdding()
{
    if (!m_adding)
        return;
    ++m_formGeneration;
    m_saving = false;
    m_waitingLong = false;
    m_adding = false;
    Q_EMIT changed();
}

void CalendarViewModel::pick(QDate day, bool inMonth)
{
    m_selected = day;
    if (!inMonth)
        m_month = day;
    Q_EMIT changed();
}

void CalendarViewModel::requestAccess()
{
    m_store.requestAccess();
}

void CalendarViewModel::setNewTitle(const QString& title)
{
    if (m_newTitle == title)
        return;
    m_newTitle = title;
    Q_EMIT changed();
}

void CalendarViewModel::setNewTime(QTime time)
{
    if (m_newTime == time || !time.isValid())
        return;
    m_newTime = time;
    Q_EMIT changed();
}

void CalendarViewModel::add()
{
    const QString title = CalendarTexts::trimmedTitle(m_newTitle);
    if (title.isEmpty() || m_saving)
        return;
    const QTime time = m_newTime.isValid() ? QTime(m_newTime.hour(), m_newTime.minute()) : QTime(9, 0);
    QDateTime start = CalendarDays::localTime(m_selected, time);
    if (!start.isValid())
        start = CalendarDays::dayStart(m_selected);
    // Saving may be a trip to an online calendar: the form waits for the
    // answer instead of the interface, and can't send the event twice.
    m_saving = true;
    Q_EMIT changed();
    const int generation = m_formGeneration;
    QTimer::singleShot(kWaitingLongMs, this, [this, generation] {
        if (generation != m_formGeneration || !m_saving)
            return;
        m_waitingLong = true;
        Q_EMIT changed();
    });
    m_store.addEvent(title, start, this, [this, generation](bool saved) {
        if (generation != m_formGeneration)
            return; // the form was closed or opened afresh meanwhile
        m_saving = false;
        m_waitingLong = false;
        if (saved)
            m_adding = false;
        else
            m_addFailed = true;
        Q_EMIT changed();
    });
}

QJsonObject CalendarViewModel::draft() const
{
    if (!m_adding || m_saving || CalendarTexts::trimmedTitle(m_newTitle).isEmpty())
        return {};
    return {{QStringLiteral("title"), m_newTitle},
            {QStringLiteral("day"), m_selected.toString(Qt::ISODate)},
            {QStringLiteral("time"), m_newTime.toString(QStringLiteral("HH:mm"))}};
}

bool CalendarViewModel::restoreDraft(const QJsonObject& draft)
{
    const QString title = draft.value(QStringLiteral("title")).toString();
    if (CalendarTexts::trimmedTitle(title).isEmpty())
        return false;
    // A day or time that doesn't read (an edited settings file) falls back
    // to what a fresh form would show; the title is what matters.
    beginAdding();
    const QDate day = QDate::fromString(draft.value(QStringLiteral("day")).toString(), Qt::ISODate);
    if (day.isValid()) {
        m_selected = day;
        m_month = day;
    }
    const QTime time = QTime::fromString(draft.value(QStringLiteral("time")).toString(), QStringLiteral("HH:mm"));
    if (time.isValid())
        m_newTime = time;
    m_newTitle = title;
    Q_EMIT changed();
    return true;
}
