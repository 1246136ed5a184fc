#pragma once

#include "calendar/AgendaEvent.h"
#include "platform/CalendarBackend.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>

#include <array>

// The occurrences of whole months, laid out by local day, so that the grid's
// and the agenda's questions are answered without asking the service.
class CalendarIndex
{
public:
    // Replaces what the index holds for the month of `month` with the
    // occurrences that overlap it. False when that changed nothing.
    bool setMonth(QDate month, const QList<CalendarInstance>& instances);
    void dropMonth(QDate month);
    void clear();

    bool hasMonth(QDate day) const;
    QList<QDate> months() const;

    // The day's events in agenda order: all-day events first, each group by
    // start, ties in the service's order. Empty when its month isn't held.
    QList<AgendaEvent> events(QDate day) const;
    // The days of the month on which an event starts.
    QSet<int> eventDays(QDate month) const;

    static bool eventOrder(const CalendarInstance& a, const CalendarInstance& b);

private:
    struct Month
    {
        QList<CalendarInstance> instances;
        std::array<QList<AgendaEvent>, 31> days;
        QSet<int> startDays;
    };

    QHash<int, Month> m_months;
};
