#pragma once

// A year of a busy user's calendar for the calendar benchmarks: 5,000 events,
// 200 of them weekly, expanded into their occurrences.

#include "platform/CalendarBackend.h"

#include <QRandomGenerator>

namespace CalendarYear {

constexpr int kEvents = 5000;
constexpr int kWeekly = 200;
inline const QDate kYearStart(2024, 1, 1);

// Every occurrence of the year: single events of 15 minutes to 3 hours, a few
// all-day ones, and the weekly events expanded over the whole year.
inline const QList<CalendarInstance>& yearOfEvents()
{
    static const QList<CalendarInstance> all = [] {
        QList<CalendarInstance> list;
        QRandomGenerator random(20240315);
        const QColor colors[] = {QColor(0x35, 0x84, 0xe4), QColor(0xe6, 0x61, 0x00), QColor(0x26, 0xa2, 0x69)};
        for (int i = 0; i < kEvents - kWeekly; ++i) {
            const QDate day = kYearStart.addDays(random.bounded(366));
            CalendarInstance event;
            event.eventId = QStringLiteral("E%1").arg(i);
            event.title = QStringLiteral("Event %1").arg(i);
            event.color = colors[i % 3];
            if (i % 20 == 0) {
                event.allDay = true;
                event.start = day.startOfDay();
                event.end = day.addDays(1 + random.bounded(3)).startOfDay();
            } else {
                event.start = QDateTime(day, QTime(7 + random.bounded(13), random.bounded(4) * 15));
                event.end = event.start.addSecs(900 * (1 + random.bounded(12)));
            }
            list.append(event);
        }
        for (int w = 0; w < kWeekly; ++w) {
            const QDateTime first(kYearStart.addDays(w % 7), QTime(8 + w % 10, 0));
            for (int week = 0; week < 53; ++week) {
                const QDateTime start = first.addDays(7 * week);
                list.append({QStringLiteral("W%1").arg(w), QStringLiteral("Weekly %1").arg(w), start, start.addSecs(1800),
                             false, colors[w % 3]});
            }
        }
        return list;
    }();
    return all;
}

} // namespace CalendarYear
