/*
 * Holds notification requests in memory until their second comes, then sends them to the desktop's
 * notification service over D-Bus. A request enters through add(), which drops it or stores it and
 * sets the timer through arm(); wake() takes out what is due, records it, posts it and arms again.
 * The timer, pending table and delivered record change together, so code that changes the pending
 * table must call arm() afterwards. post() learns once whether the server reads markup, then
 * sendNotify() makes the call and reports the result by signal.
 */
#include "platform/NotificationCentre.h"

#include "platform/Defaults.h"
#include "platform/WallClock.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QJsonObject>
#include <QVariantMap>

#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kAppName = QStringLiteral("Tindelle");
const QString kAppIcon = QStringLiteral("tindelle");
const QString kDesktopEntry = QStringLiteral("tindelle");
const QString kSound = QStringLiteral("message-new-instant");
// Records saved by earlier runs are found under this name; after a rename they would no longer be
// read.
const QString kDeliveredKey = QStringLiteral("deliveredNotifications");

// Whole seconds since the epoch, rounded down also before 1970.
qint64 secondOf(const QDateTime& moment)
{
    const qint64 ms = moment.toMSecsSinceEpoch();
    // Division alone truncates toward zero and would put -1 ms in second 0; here (1 + 999) / 1000
    // gives second -1, while -1000 ms gives 1999 / 1000 = 1 and so also -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

NotificationCentre::NotificationCentre(const QDBusConnection& bus, Defaults* delivered, Clock clock,
                                       QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_deliveredStore(delivered)
    , m_clock(clock ? std::move(clock) : Clock([] { return WallClock::now().toUTC(); }))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NotificationCentre::wake);
    // The timer counts time the machine was awake; a wake from sleep or a
    // clock set ahead can put a moment behind us while it still sleeps.
    connect(&WallClock::instance(), &WallClock::jumped, this, &NotificationCentre::wake);
    // Only the delivered record survives a restart. The pending table starts empty, so requests
    // must be added again, and the record keeps those already shown from repeating. Values that
    // aren't numbers are skipped.
    if (m_deliveredStore) {
        const QJsonObject record = m_deliveredStore->value(kDeliveredKey).toObject();
        for (auto it = record.begin(); it != record.end(); ++it) {
            if (it.value().isDouble())
                m_delivered.insert(it.key(), qint64(it.value().toDouble()));
        }
    }
}

NotificationCentre::~NotificationCentre() = default;

// `delivered` counts only on the first call and must outlive the centre, which is never deleted.
NotificationCentre& NotificationCentre::instance(Defaults* delivered)
{
    static auto* shared = new NotificationCentre(QDBusConnection::sessionBus(), delivered);
    return *shared;
}

// A dropped request still withdraws the pending one under its identifier, since the new request
// was meant to replace it. The current second still counts as ahead: at 12:00:05.900 a request for
// 12:00:05.200 is accepted and the timer fires at once.
NotificationCentre::Added NotificationCentre::add(const NotificationRequest& request)
{
    const qint64 due = secondOf(request.when);
    if (!request.when.isValid() || due < secondOf(m_clock())) {
        removePending({request.identifier});
        return Added::alreadyPassed;
    }
    if (wasDelivered(request.identifier, request.when)) {
        removePending({request.identifier});
        return Added::alreadyDelivered;
    }
    NotificationRequest kept = request;
    kept.when = QDateTime::fromSecsSinceEpoch(due, Qt::UTC);
    m_pending.insert(request.identifier, kept);
    arm();
    return Added::pending;
}

void NotificationCentre::removePending(const QStringList& identifiers)
{
    bool removed = false;
    // remove() stands left of the || so that it runs for every identifier, even after one was
    // found.
    for (const QString& id : identifiers)
        removed = m_pending.remove(id) || removed;
    if (removed)
        arm();
}

// The empty identifier goes into the signals too, and nothing is written to the delivered record.
void NotificationCentre::present(const QString& title, const QString& body)
{
    post(QString(), title, body);
}

QList<NotificationRequest> NotificationCentre::pendingRequests() const
{
    // The hash gives its values in no fixed order, so the identifier settles ties between equal
    // moments.
    QList<NotificationRequest> list = m_pending.values();
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.when != b.when ? a.when < b.when : a.identifier < b.identifier;
    });
    return list;
}

// One second is kept per identifier, the latest delivered; the same identifier at another moment
// counts as new.
bool NotificationCentre::wasDelivered(const QString& identifier, const QDateTime& when) const
{
    const auto it = m_delivered.constFind(identifier);
    return it != m_delivered.constEnd() && *it == secondOf(when);
}

void NotificationCentre::removeAllDelivered()
{
    if (m_delivered.isEmpty())
        return;
    m_delivered.clear();
    if (m_deliveredStore)
        m_deliveredStore->remove(kDeliveredKey);
}

// This is the next look at the clock, not the next delivery: with a request ten minutes away it is
// at most 60000.
std::optional<int> NotificationCentre::nextWakeMs() const
{
    if (!m_timer.isActive())
        return std::nullopt;
    return m_timer.remainingTime();
}

QString NotificationCentre::bodyForServer(const QString& body, bool serverReadsMarkup)
{
    if (!serverReadsMarkup)
        return body;
    // Only the three characters the markup subset knows; servers differ on
    // whether they decode other entities.
    QString escaped;
    escaped.reserve(body.size());
    for (const QChar c : body) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

// Requests whose moment passed during a suspend are still delivered, however late. The due ones
// leave the table before any is posted, because a postFailed handler can run inside post() and
// call add() or removePending().
void NotificationCentre::wake()
{
    const qint64 now = secondOf(m_clock());
    QList<NotificationRequest> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (secondOf(it->when) <= now) {
            due.append(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.when < b.when; });
    for (const NotificationRequest& request : due) {
        // Recorded before the outcome is known, so a failed post counts as delivered too.
        recordDelivered(request.identifier, secondOf(request.when));
        post(request.identifier, request.title, request.body);
    }
    arm();
}

void NotificationCentre::arm()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const NotificationRequest& request : std::as_const(m_pending))
        soonest = std::min(soonest, secondOf(request.when));
    // Compare in milliseconds only to decide how long to sleep; the cap keeps
    // the delay inside QTimer's int and re-reads the clock at least once a minute.
    const qint64 delay = soonest * 1000 - m_clock().toMSecsSinceEpoch();
    // A moment 750 ms away sleeps 750 ms; one 150 s away sleeps 60000 ms, finds nothing due and
    // arms again. A moment already behind gives a negative delay, raised to 0.
    m_timer.start(int(std::clamp<qint64>(delay, 0, kMaxWakeMs)));
}

void NotificationCentre::recordDelivered(const QString& identifier, qint64 second)
{
    m_delivered.insert(identifier, second);
    if (!m_deliveredStore)
        return;
    QJsonObject record;
    for (auto it = m_delivered.constBegin(); it != m_delivered.constEnd(); ++it)
        record.insert(it.key(), double(it.value()));
    m_deliveredStore->setValue(kDeliveredKey, record);
}

void NotificationCentre::post(const QString& identifier, const QString& title, const QString& body)
{
    // This failure is signalled before post() returns; the other results arrive later through the
    // event loop.
    if (!m_bus.isConnected()) {
        Q_EMIT postFailed(identifier, QStringLiteral("no session bus"));
        return;
    }
    // Tests whether the answer is known, not whether it is yes: a server without markup also takes
    // this path.
    if (m_serverReadsMarkup) {
        sendNotify(identifier, title, body);
        return;
    }
    // Asking for the capabilities also starts a daemon that is activated on demand.
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier, title, body] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // On an error the answer stays unknown: this notification still goes out, with its body
        // unescaped, and the next post asks again.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_serverReadsMarkup = reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
        sendNotify(identifier, title, body);
    });
}

void NotificationCentre::sendNotify(const QString& identifier, const QString& title, const QString& body)
{
    // The argument types form the D-Bus signature, so the 0 must stay unsigned. The final -1
    // leaves the expiry time to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), kDesktopEntry},
        {QStringLiteral("sound-name"), kSound},
    };
    // replaces_id is always 0: a notification on screen is never replaced.
    call << kAppName << uint(0) << kAppIcon << title << bodyForServer(body, m_serverReadsMarkup.value_or(false))
         << QStringList() << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            Q_EMIT posted(identifier, reply.arguments().constFirst().toUInt());
        else
            Q_EMIT postFailed(identifier, reply.errorMessage());
    });
}
