#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>

// One event as the agenda lists it.
struct AgendaEvent
{
    // The event's identifier, a hyphen and its position in its day's list, so
    // the occurrences of a recurring event stay apart.
    QString id;
    QString title; // "Untitled" when the event has none
    QDateTime start; // may lie on an earlier day than the one listed
    bool allDay = false;
    QColor color; // the colour of its calendar

    bool operator==(const AgendaEvent&) const = default;
};
