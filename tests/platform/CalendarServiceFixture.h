#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// The test's own hands on the private calendar service that the test's session
// bus starts: it adds calendars and events through the same library the
// backend uses, so a test sees what another calendar program would have made.
// Only runs under the `bus` test kind (a private HOME and XDG folders exported
// before the bus starts, so the service writes nowhere real).
class CalendarServiceFixture
{
public:
    CalendarServiceFixture();
    ~CalendarServiceFixture();

    // Empty when the service answered; else what went wrong.
    QString error() const { return m_error; }

    QString defaultCalendar() const;
    // A new local calendar; `color` is stored as given ("" for none).
    QString addCalendar(const QString& name, const QString& color);
    bool setColor(const QString& calendarUid, const QString& color);
    bool setEnabled(const QString& calendarUid, bool enabled);
    bool setDefaultCalendar(const QString& calendarUid);
    // The calendar the service fills from the address book: read-only.
    QString birthdaysCalendar() const;

    // Adds one VEVENT given as iCalendar text (without the VCALENDAR wrapper).
    bool addEvent(const QString& calendarUid, const QString& vevent);
    // Adds many in one request.
    bool addEvents(const QString& calendarUid, const QStringList& vevents);
    // Changes one occurrence of a series as another calendar program does
    // for "this occurrence only": `vevent` carries the series' UID and the
    // RECURRENCE-ID of the occurrence it replaces.
    bool changeOccurrence(const QString& calendarUid, const QString& vevent);
    // Removes every event of a calendar.
    bool clear(const QString& calendarUid);
    // The iCalendar text of every event in a calendar.
    QStringList events(const QString& calendarUid);
    // An event's start as the library reads it, with the zone rules the
    // calendar keeps for its TZID (invalid when there is no such event, or
    // the calendar doesn't know its zone).
    QDateTime eventStart(const QString& calendarUid, const QString& eventUid);
    // The same for its end as written (DTEND); invalid when it has none.
    QDateTime eventEnd(const QString& calendarUid, const QString& eventUid);
    // Lets go of the fixture's connections, as a program started anew would
    // (after the calendar process died, say).
    void forgetConnections();

private:
    QDateTime eventTime(const QString& calendarUid, const QString& eventUid, bool end);

    struct Private;
    std::unique_ptr<Private> d;
    QString m_error;
};
