/*
 * Turns one month's flat list of occurrences into a list of agenda entries per local day, plus the
 * set of days on which something starts. setMonth does this work once and stores the result under
 * the month's number, so a later read is one hash lookup and one array subscript.
 */
#include "calendar/CalendarIndex.h"

#include "calendar/CalendarDays.h"

#include <algorithm>

namespace {

// The day is the half-open span from `from` to `to`. An event from 22:00 to 0:00 ends exactly at
// the next day's `from`, so it is listed on its first day only.
bool coversDay(const CalendarInstance& instance, const QDateTime& from, const QDateTime& to)
{
    if (instance.start >= to)
        return false;
    // An event without length belongs to the day it happens on, also at
    // local midnight.
    if (instance.end <= instance.start)
        return instance.start >= from;
    return instance.end > from;
}

} // namespace

bool CalendarIndex::eventOrder(const CalendarInstance& a, const CalendarInstance& b)
{
    if (a.allDay != b.allDay)
        return a.allDay;
    return a.start < b.start;
}

// The comparison uses the raw list as it was handed in, order included. An equal answer therefore
// returns before any day is laid out again.
bool CalendarIndex::setMonth(QDate month, const QList<CalendarInstance>& instances)
{
    const QDate first = CalendarDays::firstOfMonth(month);
    const int key = CalendarDays::monthKey(first);
    const auto known = m_months.constFind(key);
    if (known != m_months.cend() && known->instances == instances)
        return false;

    Month built;
    built.instances = instances;
    QList<CalendarInstance> sorted;
    sorted.reserve(instances.size());
    for (const CalendarInstance& i : instances)
        if (i.start.isValid())
            sorted.append(i);
    std::stable_sort(sorted.begin(), sorted.end(), &CalendarIndex::eventOrder);

    const QDateTime monthStart = CalendarDays::dayStart(first);
    const QDateTime monthEnd = CalendarDays::dayStart(first.addMonths(1));
    const int dayCount = first.daysInMonth();
    // Each day's span once, not once per event.
    std::array<QDateTime, 32> edges;
    // One edge more than the month has days, as edges[d + 1] closes day d: a 31-day month fills 0
    // to 31.
    for (int d = 0; d <= dayCount; ++d)
        edges[d] = CalendarDays::dayStart(first.addDays(d));

    for (const CalendarInstance& instance : sorted) {
        // An event from 30 April to 2 May is listed under 1 and 2 May, but marks no start day in
        // May.
        if (instance.start >= monthStart && instance.start < monthEnd)
            built.startDays.insert(instance.start.toLocalTime().date().day());
        // The days it may touch, from its start's day to its end's.
        const QDate from = std::max(instance.start.toLocalTime().date(), first);
        // An end before the start counts as the start, so the start's day is still visited. An
        // occurrence outside the month gives `from` after `last`, and the loop doesn't run.
        const QDate last = std::min(std::max(instance.end, instance.start).toLocalTime().date(),
                                    first.addDays(dayCount - 1));
        for (QDate day = from; day <= last; day = day.addDays(1)) {
            const int d = day.day() - 1;
            if (!coversDay(instance, edges[d], edges[d + 1]))
                continue;
            QList<AgendaEvent>& list = built.days[d];
            AgendaEvent event;
            // The size before the append is the position: the day's second entry, of event "abc",
            // becomes "abc-1".
            event.id = instance.eventId + QLatin1Char('-') + QString::number(list.size());
            event.title = instance.title.isEmpty() ? QStringLiteral("Untitled") : instance.title;
            event.start = instance.start;
            event.allDay = instance.allDay;
            event.color = instance.color;
            list.append(std::move(event));
        }
    }
    m_months.insert(key, std::move(built));
    return true;
}

void CalendarIndex::dropMonth(QDate month)
{
    m_months.remove(CalendarDays::monthKey(month));
}

void CalendarIndex::clear()
{
    m_months.clear();
}

bool CalendarIndex::hasMonth(QDate day) const
{
    return day.isValid() && m_months.contains(CalendarDays::monthKey(day));
}

QList<QDate> CalendarIndex::months() const
{
    QList<QDate> months;
    for (auto it = m_months.cbegin(); it != m_months.cend(); ++it)
        months.append(CalendarDays::monthFromKey(it.key()));
    // QHash has no useful order of its own.
    std::sort(months.begin(), months.end());
    return months;
}

QList<AgendaEvent> CalendarIndex::events(QDate day) const
{
    if (!day.isValid())
        return {};
    const auto month = m_months.constFind(CalendarDays::monthKey(day));
    if (month == m_months.cend())
        return {};
    return month->days[day.day() - 1];
}

QSet<int> CalendarIndex::eventDays(QDate month) const
{
    if (!month.isValid())
        return {};
    const auto found = m_months.constFind(CalendarDays::monthKey(month));
    return found == m_months.cend() ? QSet<int>() : found->startDays;
}
