#include "calendar/CalendarStore.h"

#include "calendar/CalendarDays.h"
#include "platform/CalendarBackend.h"

#include <QMetaObject>

#include <algorithm>

using Status = CalendarBackend::Status;

CalendarStore::CalendarStore(std::unique_ptr<CalendarBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
    connect(m_backend.get(), &CalendarBackend::statusChanged, this, &CalendarStore::backendStatusChanged);
    connect(m_backend.get(), &CalendarBackend::calendarsChanged, this, &CalendarStore::calendarsChanged);
    if (m_backend->consentGiven())
        m_backend->connectService();
}

CalendarStore::~CalendarStore() = default;

bool CalendarStore::connecting() const
{
    return m_backend->consentGiven() && m_backend->status() == Status::connecting;
}

bool CalendarStore::serviceUnavailable() const
{
    return m_backend->consentGiven() && m_backend->status() == Status::unreachable;
}

QList<AgendaEvent> CalendarStore::events(QDate on) const
{
    if (!m_authorized || !on.isValid())
        return {};
    want(on);
    return m_index.events(on);
}

QSet<int> CalendarStore::eventDays(QDate inMonthOf) const
{
    if (!m_authorized || !inMonthOf.isValid())
        return {};
    // The months either side too, so the chevrons rarely wait.
    want(inMonthOf.addMonths(-1));
    want(inMonthOf.addMonths(1));
    want(inMonthOf);
    return m_index.eventDays(inMonthOf);
}

bool CalendarStore::isLoaded(QDate day) const
{
    return m_authorized && m_index.hasMonth(day);
}

void CalendarStore::requestAccess()
{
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
            self->setAuthorized(granted);
            self->raiseVersion();
        },
        Qt::QueuedConnection);
}

void CalendarStore::addEvent(const QString& title, const QDateTime& start, QObject* context,
                             std::function<void(bool)> done)
{
    QPointer<QObject> target(context);
    auto reply = [this, target, done = std::move(done)](bool saved) {
        if (saved)
            raiseVersion();
        if (target)
            done(saved);
    };
    if (!m_authorized || !start.isValid()) {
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
    if (!authorized) {
        // Nothing read under the old answer is kept.
        m_index.clear();
        m_months.clear();
        ++m_epoch;
    }
    if (m_authorized == authorized)
        return;
    m_authorized = authorized;
    Q_EMIT authorizedChanged();
}

void CalendarStore::backendStatusChanged()
{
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
    for (auto it = m_months.begin(); it != m_months.end(); ++it) {
        if (it->fetching)
            it->stale = true;
        else
            fetch(it.key());
    }
}

void CalendarStore::want(QDate day) const
{
    if (!day.isValid())
        return;
    const int key = CalendarDays::monthKey(day);
    MonthState& state = m_months[key];
    state.lastUse = ++m_uses;
    if (!state.fetching && !m_index.hasMonth(day))
        fetch(key);
}

void CalendarStore::fetch(int key) const
{
    MonthState& state = m_months[key];
    state.fetching = true;
    state.stale = false;
    const QDate first = CalendarDays::monthFromKey(key);
    auto* self = const_cast<CalendarStore*>(this);
    const quint64 epoch = m_epoch;
    m_backend->fetchInstances(CalendarDays::dayStart(first), CalendarDays::dayStart(first.addMonths(1)), self,
                              [self, key, epoch](QList<CalendarInstance> instances) {
                                  self->arrived(key, epoch, instances);
                              });
}

void CalendarStore::arrived(int key, quint64 epoch, const QList<CalendarInstance>& instances)
{
    const auto state = m_months.find(key);
    if (epoch != m_epoch || state == m_months.end())
        return;
    state->fetching = false;
    const bool changed = m_index.setMonth(CalendarDays::monthFromKey(key), instances);
    if (state->stale)
        fetch(key);
    evict();
    if (changed)
        raiseVersion();
}

void CalendarStore::evict()
{
    while (m_months.size() > kKeptMonths) {
        auto oldest = m_months.end();
        for (auto it = m_months.begin(); it != m_months.end(); ++it) {
            if (!it->fetching && (oldest == m_months.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        }
        if (oldest == m_months.end())
            return;
        m_index.dropMonth(CalendarDays::monthFromKey(oldest.key()));
        m_months.erase(oldest);
    }
}
