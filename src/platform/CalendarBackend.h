#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// One occurrence of an event as the desktop's calendar service reports it:
// a recurring event gives one of these per occurrence.
struct CalendarInstance
{
    QString eventId;   // the event's identifier; empty when the service gives none
    QString title;     // empty when the event has none
    QDateTime start;   // in local time; an all-day event starts at the start of its first day
    QDateTime end;     // never before `start`; equal to it for an event without length
    bool allDay = false;
    QColor color;      // the colour of the calendar that holds it

    bool operator==(const CalendarInstance&) const = default;
};

// What one fetch found.
struct CalendarFetch {
    QList<CalendarInstance> instances;
    // Every enabled calendar was read. False while the service behind a
    // calendar is away (it died and is being connected again), and when no
    // service could be asked: a day without instances may not be free then.
    bool complete = false;
};

// The user's calendar database. The desktop has no permission prompt for its
// calendar service, so the layer keeps the user's consent itself, as the
// platform's own permission record would: nothing is read before the user has
// agreed once. Every operation answers later on the main thread and none
// waits for the service; a fresh service can take seconds to come up.
class CalendarBackend : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        idle,        // not asked to connect
        connecting,
        ready,       // calendars are listed and their clients are up
        unreachable, // no calendar service answered, or it offers no calendar
    };

    using InstancesReply = std::function<void(CalendarFetch)>;
    using SaveReply = std::function<void(bool saved)>;

    explicit CalendarBackend(QObject* parent = nullptr) : QObject(parent) {}

    // The desktop's calendars through Evolution Data Server. The consent is
    // kept in `consentFile` (by default in this user's configuration folder).
    static std::unique_ptr<CalendarBackend> createDesktop(const QString& consentFile = defaultConsentFile());
    static QString defaultConsentFile();

    virtual bool consentGiven() const = 0;
    // Records the consent (kept across runs) and connects.
    virtual void giveConsent() = 0;

    virtual Status status() const = 0;
    // Starts connecting when idle or unreachable; reaches `statusChanged`.
    virtual void connectService() = 0;

    // Every occurrence, in every enabled calendar, that overlaps [from, to),
    // recurrences expanded. The reply comes once, on the main thread, and not
    // at all when `context` is gone by then; empty and incomplete unless
    // ready. Requests are served one after another, in the order asked.
    virtual void fetchInstances(const QDateTime& from, const QDateTime& to, QObject* context,
                                InstancesReply reply) = 0;

    // Saves a new event in the default calendar for new events. Refused (false)
    // unless ready, and when that calendar is missing, disabled or read-only.
    virtual void addEvent(const QString& title, const QDateTime& start, const QDateTime& end,
                          QObject* context, SaveReply reply) = 0;

Q_SIGNALS:
    void statusChanged();
    // Something in the calendars may have changed: an event in any enabled
    // calendar, or the list of calendars. Several changes in one turn of the
    // event loop come as one signal.
    void calendarsChanged();
};
