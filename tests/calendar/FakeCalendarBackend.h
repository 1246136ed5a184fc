/*
 * Answers fetches and saves from plain lists instead of a running service. Each request joins a
 * pending queue, and unless the matching hold flag is set the queue is released within the same
 * call. A release works out the answers from the status and flags of that moment, then posts them
 * through the event loop, so a reply never runs inside the request. Connecting takes two steps:
 * connectService() goes to connecting, and the test calls finishConnecting() to settle it as ready
 * or unreachable.
 */
#pragma once

#include "platform/CalendarBackend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

// A calendar service in memory, for tests that need control over when and
// how it answers: answers wait in queues until the test releases them.
class FakeCalendarBackend : public CalendarBackend
{
public:
    struct Fetch
    {
        QDateTime from, to;
        // Turns null when the receiver is deleted, which tells a late answer that nobody is left
        // to take it.
        QPointer<QObject> context;
        InstancesReply reply;
    };
    struct Save
    {
        QString title;
        QDateTime start, end;
        QPointer<QObject> context;
        SaveReply reply;
    };

    // Every occurrence the "service" holds; fetches answer from it.
    QList<CalendarInstance> instances;
    bool consent = false;
    bool reachable = true;
    // Answer fetches and saves only when the test says so.
    bool holdFetches = false;
    bool holdSaves = false;
    bool saveSucceeds = true;
    // False while a calendar's service is away: answers miss its events.
    bool complete = true;
    QList<Fetch> pendingFetches;
    QList<Save> pendingSaves;
    QList<Save> saved;
    int fetchCount = 0;

    bool consentGiven() const override { return consent; }
    void giveConsent() override
    {
        consent = true;
        connectService();
    }
    Status status() const override { return m_status; }
    void connectService() override
    {
        // From idle or unreachable a call starts over, so a failed connection can be tried again.
        if (m_status == Status::connecting || m_status == Status::ready)
            return;
        setStatus(Status::connecting);
    }
    // The service answers the connection.
    void finishConnecting() { setStatus(reachable ? Status::ready : Status::unreachable); }

    void fetchInstances(const QDateTime& from, const QDateTime& to, QObject* context, InstancesReply reply) override
    {
        ++fetchCount;
        pendingFetches.append({from, to, context, std::move(reply)});
        if (!holdFetches)
            releaseFetches();
    }
    void releaseFetches()
    {
        const QList<Fetch> due = std::exchange(pendingFetches, {});
        for (const Fetch& f : due) {
            CalendarFetch found;
            // Decided on release, not on request: a held fetch sees the instances and flags as
            // they are now. Unless the service is ready, the answer is empty and incomplete.
            found.complete = m_status == Status::ready && complete;
            if (m_status == Status::ready) {
                for (const CalendarInstance& i : instances) {
                    // The range is half open: an event that ends at from or starts at to is out. A
                    // zero-length event at from fails the end test too, so the last clause lets it
                    // in.
                    const bool overlaps = i.start < f.to && (i.end > f.from || (i.end == i.start && i.start >= f.from));
                    if (overlaps)
                        found.instances.append(i);
                }
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [f, found] {
                    if (f.context)
                        f.reply(found);
                },
                Qt::QueuedConnection);
        }
    }

    void addEvent(const QString& title, const QDateTime& start, const QDateTime& end, QObject* context,
                  SaveReply reply) override
    {
        pendingSaves.append({title, start, end, context, std::move(reply)});
        if (!holdSaves)
            releaseSaves();
    }
    void releaseSaves()
    {
        const QList<Save> due = std::exchange(pendingSaves, {});
        for (const Save& s : due) {
            const bool ok = saveSucceeds && m_status == Status::ready;
            if (ok) {
                saved.append(s);
                // Later fetches return the saved event. It is already counted in saved, so the
                // first id is NEW-1.
                instances.append({QStringLiteral("NEW-%1").arg(saved.size()), s.title, s.start, s.end, false,
                                  QColor(0x35, 0x84, 0xe4)});
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [s, ok] {
                    if (s.context)
                        s.reply(ok);
                },
                Qt::QueuedConnection);
        }
    }

    // Another program changed the calendars.
    void announceChange() { Q_EMIT calendarsChanged(); }

private:
    void setStatus(Status status)
    {
        if (m_status == status)
            return;
        // Set before the signal, so a slot that asks status() gets the new value.
        m_status = status;
        Q_EMIT statusChanged();
    }

    Status m_status = Status::idle;
};
