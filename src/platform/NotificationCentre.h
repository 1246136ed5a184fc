#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class Defaults;

// One notification waiting for its moment.
struct NotificationRequest {
    QString identifier; // adding a request under a pending identifier replaces it
    QString title;
    QString body;
    QDateTime when; // an absolute moment; fractions of a second are dropped

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};

// The application's notification centre. The freedesktop notification service
// can only show a notification now, so the pending requests live in a table
// here and a timer delivers them: the timer never sleeps longer than a minute
// and every wake re-reads the wall clock, so a suspended machine, a clock
// change or Qt's int-millisecond timers cannot skip or misfire a reminder.
// The application's WallClock says within a second when the clock jumped (a
// resume, a clock set ahead), and the centre looks at once.
// Moments are compared as absolute seconds, never as local clock readings, so
// a time-zone change or a repeated daylight-saving hour moves nothing.
//
// Every D-Bus call is asynchronous: a hung or slow notification daemon never
// blocks the panel. Requests only go out at delivery time, since a daemon that
// is started on demand is not on the bus until the first call wakes it.
class NotificationCentre : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kMaxWakeMs = 60'000;
    static constexpr int kReplyTimeoutMs = 25'000;

    // What happened to a request given to add().
    enum class Added {
        pending,          // waits in the table (it may have replaced an earlier one)
        alreadyPassed,    // its second was over before it was added: dropped
        alreadyDelivered, // this identifier was shown for this very second: dropped
    };

    // `delivered`, when given, keeps the record of shown requests across runs
    // (the "deliveredNotifications" key). `clock` defaults to WallClock::now().
    explicit NotificationCentre(const QDBusConnection& bus, Defaults* delivered = nullptr, Clock clock = {},
                                QObject* parent = nullptr);
    ~NotificationCentre() override;

    // The application's one centre on the session bus, made on first use.
    static NotificationCentre& instance(Defaults* delivered);

    // Adds a request, replacing a pending one with the same identifier. A
    // request whose moment is already over is dropped, and so is one whose
    // identifier was already shown at that moment: nothing is shown twice.
    Added add(const NotificationRequest& request);
    // Withdraws pending requests; shown notifications are never touched, and
    // an identifier with nothing pending is ignored.
    void removePending(const QStringList& identifiers);
    // Shows a notification at once, outside the table.
    void present(const QString& title, const QString& body);

    // The pending requests, soonest first.
    QList<NotificationRequest> pendingRequests() const;
    // Whether the request `identifier` was shown for the second of `when`
    // (in this run or, with a record, an earlier one).
    bool wasDelivered(const QString& identifier, const QDateTime& when) const;
    void removeAllDelivered();

    // Milliseconds until the scheduler next wakes, or nothing while idle.
    std::optional<int> nextWakeMs() const;

    // The body as it is sent: servers that read markup get it escaped, since
    // the text is the user's and never markup.
    static QString bodyForServer(const QString& body, bool serverReadsMarkup);

public Q_SLOTS:
    // Delivers every pending request whose second has come, then sleeps again.
    void wake();

Q_SIGNALS:
    // The server accepted the notification and answered with its own id.
    void posted(const QString& identifier, uint serverId);
    // The call failed (no service, an error or no answer): nothing is retried.
    void postFailed(const QString& identifier, const QString& error);

private:
    void arm();
    void post(const QString& identifier, const QString& title, const QString& body);
    void sendNotify(const QString& identifier, const QString& title, const QString& body);
    void recordDelivered(const QString& identifier, qint64 second);

    QDBusConnection m_bus;
    Defaults* m_deliveredStore;
    Clock m_clock;
    QTimer m_timer;
    QHash<QString, NotificationRequest> m_pending;
    QHash<QString, qint64> m_delivered; // identifier -> the second it was due
    std::optional<bool> m_serverReadsMarkup;
};
