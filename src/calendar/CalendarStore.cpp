/*
 * Answers the tool from an index of months and keeps that index filled from the backend. A read
 * marks its month as wanted, fetchNext sends one request at a time, and arrived stores the answer
 * and raises the version, on which readers ask again. The backend's status decides whether reading
 * is authorized at all, and losing that empties the index. One timer watches both the connection
 * and the fetches for a service that stays silent.
 */
#include "calendar/CalendarStore.h"

#include "calendar/CalendarDays.h"
#include "platform/CalendarBackend.h"

#include <QMetaObject>

#include <algorithm>

using Status = CalendarBackend::Status;

CalendarStore::CalendarStore(std::unique_ptr<CalendarBackend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_answerTimer(new QTimer(this))
{
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(kAnswerWaitMs);
    connect(m_answerTimer, &QTimer::timeout, this, [this] {
        if (connecting() || m_fetching)
            setOverdue(true);
    });
    // Connected before connectService, so a status reported during that call is heard.
    connect(m_backend.get(), &CalendarBackend::statusChanged, this, &CalendarStore::backendStatusChanged);
    connect(m_backend.get(), &CalendarBackend::calendarsChanged, this, &CalendarStore::calendarsChanged);
    if (m_backend->consentGiven())
        m_backend->connectService();
    if (connecting())
        m_answerTimer->start();
}

// Defined here because the unique_ptr needs the complete CalendarBackend to delete it; the header
// only declares that class.
CalendarStore::~CalendarStore() = default;

bool CalendarStore::connecting() const
{
    return m_backend->consentGiven() && m_backend->status() == Status::connecting;
}

bool CalendarStore::serviceUnavailable() const
{
    return m_backend->consentGiven() && m_backend->status() == Status::unreachable;
}

bool CalendarStore::notAnswering() const
{
    if (!m_backend->consentGiven())
        return false;
    return m_overdue || (m_authorized && m_missing);
}

void CalendarStore::setAnswerWait(int ms)
{
    m_answerTimer->setInterval(ms);
}

QList<AgendaEvent> CalendarStore::events(QDate on) const
{
    if (!m_authorized || !on.isValid())
        return {};
    // For a month not held yet this queues the fetch, and the empty list returned now is filled in
    // after the version rises.
    want(on, false);
    return m_index.events(on);
}

QSet<int> CalendarStore::eventDays(QDate inMonthOf) const
{
    if (!m_authorized || !inMonthOf.isValid())
        return {};
    // Comes first because want may start a fetch at once: a neighbour asked before it could take
    // the only slot.
    want(inMonthOf, false);
    // The months either side too, so the chevrons rarely wait; they come
    // after every month that is shown.
    want(inMonthOf.addMonths(-1), true);
    want(inMonthOf.addMonths(1), true);
    return m_index.eventDays(inMonthOf);
}

bool CalendarStore::isLoaded(QDate day) const
{
    return m_authorized && m_index.hasMonth(day);
}

bool CalendarStore::isCurrent(QDate day) const
{
    if (!isLoaded(day))
        return false;
    const auto state = m_months.constFind(CalendarDays::monthKey(day));
    return state != m_months.cend() && state->current;
}

void CalendarStore::requestAccess()
{
    // The answer is already known here, but takes the same deferred path as a new one.
    if (m_backend->consentGiven() && m_backend->status() == Status::ready) {
        accessAnswered(true);
        return;
    }
    // The answer arrives with the backend's status.
    m_backend->giveConsent();
}

void CalendarStore::accessAnswered(bool granted)
{
    QPointer<CalendarStore> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, granted] {
            if (!self)
                return;
            // Authorization is settled before the version rises, so a listener that reads again
            // gets answers under the new state. The version rises even when the authorization
            // stays the same.
            self->setAuthorized(granted);
            self->raiseVersion();
        },
        Qt::QueuedConnection);
}

void CalendarStore::addEvent(const QString& title, const QDateTime& start, QObject* context,
                             std::function<void(bool)> done)
{
    QPointer<QObject> target(context);
    // A save raises the version even if the context has gone. A null context counts as gone, so
    // `done` isn't run for it.
    auto reply = [this, target, done = std::move(done)](bool saved) {
        if (saved)
            raiseVersion();
        if (target)
            done(saved);
    };
    if (!m_authorized || !start.isValid()) {
        // A refusal is posted too, so `done` doesn't run before addEvent has returned.
        QMetaObject::invokeMethod(this, [reply] { reply(false); }, Qt::QueuedConnection);
        return;
    }
    // Exactly an hour, so it may end on the next day.
    m_backend->addEvent(title, start, start.addSecs(3600), this, reply);
}

void CalendarStore::raiseVersion()
{
    ++m_version;
    Q_EMIT versionChanged();
}

void CalendarStore::setAuthorized(bool authorized)
{
    // Done before the comparison below, so a repeated refusal clears everything again.
    if (!authorized) {
        // Nothing read under the old answer is kept.
        m_index.clear();
        m_months.clear();
        // The answer still under way will be dropped for its old epoch and so can't reset this
        // flag. Left set, it would block every later fetch.
        m_fetching = false;
        m_missing = false;
        ++m_epoch;
    }
    if (m_authorized == authorized)
        return;
    m_authorized = authorized;
    Q_EMIT authorizedChanged();
}

void CalendarStore::backendStatusChanged()
{
    if (connecting()) {
        m_answerTimer->start();
    } else if (!m_fetching) {
        // With a fetch still out, the timer is left running on that fetch's behalf.
        m_answerTimer->stop();
        setOverdue(false);
    }
    Q_EMIT connectionChanged();
    // Reaching the service, or failing to, answers the access request (also
    // the one implied by a consent given in an earlier run).
    if (m_backend->status() == Status::ready)
        accessAnswered(true);
    else if (m_backend->status() == Status::unreachable)
        accessAnswered(false);
}

void CalendarStore::calendarsChanged()
{
    raiseVersion();
    if (!m_authorized)
        return;
    // A month under way may have been read before the change, so it is marked to be read again on
    // arrival. The others are queued, and what they hold is still served meanwhile. Queueing an
    // existing key inserts nothing, so the iterator stays good.
    for (auto it = m_months.begin(); it != m_months.end(); ++it) {
        if (it->fetching)
            it->stale = true;
        else
            queue(it.key());
    }
    fetchNext();
}

void CalendarStore::want(QDate day, bool nearby) const
{
    if (!day.isValid())
        return;
    const int key = CalendarDays::monthKey(day);
    MonthState& state = m_months[key];
    state.lastUse = ++m_uses;
    // The latest request decides the rank: a month once shown becomes a neighbour when it is next
    // asked for as one.
    state.nearby = nearby;
    // A held month is not fetched again here, even if its last answer was incomplete;
    // calendarsChanged queues it.
    if (!state.fetching && !m_index.hasMonth(day))
        queue(key);
    fetchNext();
}

void CalendarStore::queue(int key) const
{
    m_months[key].queued = true;
}

void CalendarStore::fetchNext() const
{
    if (m_fetching)
        return;
    // A shown month before any neighbour; among equals the one asked last,
    // as that is what the user looks at now.
    auto next = m_months.end();
    for (auto it = m_months.begin(); it != m_months.end(); ++it) {
        if (!it->queued)
            continue;
        // A shown month last used at 5 beats a neighbour used at 7, while of two shown months used
        // at 5 and 9 the second wins.
        if (next == m_months.end() || (next->nearby && !it->nearby)
            || (next->nearby == it->nearby && it->lastUse > next->lastUse))
            next = it;
    }
    if (next == m_months.end())
        return;
    const int key = next.key();
    next->queued = false;
    next->fetching = true;
    next->stale = false;
    m_fetching = true;
    const QDate first = CalendarDays::monthFromKey(key);
    auto* self = const_cast<CalendarStore*>(this);
    // A timer already running is not restarted, so a fetch begun during a wait doesn't lengthen
    // it.
    if (!m_answerTimer->isActive())
        m_answerTimer->start();
    // The answer carries the epoch it was asked under, which lets arrived recognise one from
    // before the index was cleared.
    const quint64 epoch = m_epoch;
    m_backend->fetchInstances(CalendarDays::dayStart(first), CalendarDays::dayStart(first.addMonths(1)), self,
                              [self, key, epoch](CalendarFetch found) { self->arrived(key, epoch, found); });
}

void CalendarStore::arrived(int key, quint64 epoch, const CalendarFetch& found)
{
    // Leaves m_fetching alone, as it may by now belong to a fetch of the new epoch.
    if (epoch != m_epoch)
        return;
    m_fetching = false;
    m_answerTimer->stop();
    // While the backend is connecting, the overdue mark speaks for the connection and stays.
    if (!connecting())
        setOverdue(false);
    const auto state = m_months.find(key);
    bool changed = false;
    if (state != m_months.end()) {
        state->fetching = false;
        const QDate month = CalendarDays::monthFromKey(key);
        // An answer that misses a calendar doesn't replace a whole one read
        // before: what was known stays, marked as not current.
        if (found.complete || !state->whole || !m_index.hasMonth(month)) {
            changed = m_index.setMonth(month, found.instances);
            state->whole = found.complete;
        }
        // If a whole month is held and the new answer is incomplete, the events stay but `current`
        // turns false. That alone counts as a change, so readers learn of it.
        if (state->current != found.complete) {
            state->current = found.complete;
            changed = true;
        }
        if (state->stale)
            queue(key);
    }
    setMissing(!found.complete);
    // Evicting before the next fetch is chosen avoids starting one for a month about to be
    // dropped.
    evict();
    fetchNext();
    // Raised last, since a listener may read at once and so queue or start further fetches; the
    // bookkeeping is settled by then.
    if (changed)
        raiseVersion();
}

void CalendarStore::setOverdue(bool overdue)
{
    if (m_overdue == overdue)
        return;
    m_overdue = overdue;
    Q_EMIT connectionChanged();
}

void CalendarStore::setMissing(bool missing)
{
    if (m_missing == missing)
        return;
    m_missing = missing;
    Q_EMIT connectionChanged();
}

// Runs when an answer arrives, so the limit can be exceeded in between. Queued months count as
// well, and one that is evicted loses its place until it is asked for again.
void CalendarStore::evict()
{
    while (m_months.size() > kKeptMonths) {
        auto oldest = m_months.end();
        for (auto it = m_months.begin(); it != m_months.end(); ++it) {
            if (!it->fetching && (oldest == m_months.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        }
        // Only months being fetched are left, and they must stay for their answer; without this
        // return the loop would not end.
        if (oldest == m_months.end())
            return;
        // Index and state go together, so the next request finds the month missing and fetches it
        // anew.
        m_index.dropMonth(CalendarDays::monthFromKey(oldest.key()));
        m_months.erase(oldest);
    }
}
