#include "platform/CalendarBackend.h"

#include "platform/DayStart.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTimeZone>

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// The desktop's calendars live in Evolution Data Server: GNOME Calendar,
// Evolution and online accounts all keep theirs there.
//
// Every call of ours into the library, and into libical whose times it hands
// out, runs on one thread of the backend's own, the calendar thread, which
// runs a GLib main context of its own: the library's replies and signals come
// back there. The library keeps per-client state (its default zone, its zone
// cache) that is not safe to touch from two threads, and a service that stops
// answering would otherwise hold up the interface. The main thread only posts
// requests to that thread and takes its answers from the application's event
// queue; quitting never waits on the service.

namespace {

constexpr char kConsentText[] = "granted\n";
// Used for a calendar that has no colour of its own (or one we can't read).
const QColor kFallbackColor(0x35, 0x84, 0xe4);
// The library waits this long for a client to connect; all ones means "don't
// wait" (zero blocked for close to a minute here).
constexpr guint32 kDontWait = guint32(-1);
// How long going away waits for the calendar thread to let go of the service.
// A thread held up by a service that doesn't answer is left behind instead:
// quitting must not wait for the bus's 25-second timeout.
constexpr auto kTeardownWait = std::chrono::milliseconds(300);
// A save the service has not answered by then counts as failed.
constexpr int kSaveAnswerMs = 30'000;
// The longest pause before connecting again to a calendar whose service died.
constexpr int kMaxRetryMs = 60'000;
// The calendar process's names on the session bus lie in this namespace.
constexpr char kServiceNamespace[] = "org.gnome.evolution.dataserver";
constexpr char kCalendarServicePrefix[] = "org.gnome.evolution.dataserver.Calendar";
// The calendar every registry of a running service holds.
constexpr char kBuiltinCalendar[] = "system-calendar";

// The default calendar for new events, if the registry knows any. A registry
// without a service behind it is empty, and asking it for its default logs
// complaints of the library: it is asked only when it holds the built-in
// calendar that every running service has.
ESource* refDefaultCalendar(ESourceRegistry* registry)
{
    ESource* builtin = registry ? e_source_registry_ref_source(registry, kBuiltinCalendar) : nullptr;
    if (!builtin)
        return nullptr;
    g_object_unref(builtin);
    return e_source_registry_ref_default_calendar(registry);
}

template<typename T>
struct GObjectRef
{
    T* ptr = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* adopted) : ptr(adopted) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~GObjectRef() { reset(); }
    void reset(T* adopted = nullptr)
    {
        if (ptr)
            g_object_unref(ptr);
        ptr = adopted;
    }
    T* get() const { return ptr; }
    T* release() { return std::exchange(ptr, nullptr); }
    explicit operator bool() const { return ptr != nullptr; }
};

using SharedCancel = std::shared_ptr<GCancellable>;

SharedCancel newCancellable()
{
    return SharedCancel(g_cancellable_new(), &g_object_unref);
}

template<typename T>
GObjectRef<T> share(T* object)
{
    return GObjectRef<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// A time zone by its identifier as libical knows it, UTC when it has no match.
ICalTimezone* zoneFor(const QByteArray& id)
{
    if (!id.isEmpty()) {
        if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(id.constData()))
            return zone;
    }
    return i_cal_timezone_get_utc_timezone();
}

qint64 offsetAt(ICalTimezone* zone, qint64 utcSecs)
{
    ICalTime* utc = i_cal_time_new_from_timet_with_zone(time_t(utcSecs), FALSE, i_cal_timezone_get_utc_timezone());
    const qint64 offset = i_cal_timezone_get_utc_offset_of_utc_time(zone, utc, nullptr);
    g_object_unref(utc);
    return offset;
}

// A wall-clock time of `zone` (given as seconds as if it were UTC) as a moment,
// read as iCalendar reads it: a time the clocks show twice is its first
// occurrence, and a time they skip is read with the offset in force before
// the change, so 02:30 on a night the clocks jump from 02:00 to 03:00 is 03:30.
qint64 zonedWallToUtc(ICalTimezone* zone, qint64 wall)
{
    // Any offset in force around that wall time is in force within a day of it.
    const qint64 offsets[] = {offsetAt(zone, wall - 86400), offsetAt(zone, wall), offsetAt(zone, wall + 86400)};
    std::optional<qint64> first;
    for (qint64 offset : offsets) {
        const qint64 candidate = wall - offset;
        if (offsetAt(zone, candidate) == offset && (!first || candidate < *first))
            first = candidate;
    }
    return first ? *first : wall - offsets[0];
}

// Whether the clocks of `zone` show a wall time (seconds as if UTC) twice.
bool wallTimeIsAmbiguous(ICalTimezone* zone, qint64 wall)
{
    const qint64 offsets[] = {offsetAt(zone, wall - 86400), offsetAt(zone, wall), offsetAt(zone, wall + 86400)};
    std::vector<qint64> moments;
    for (qint64 offset : offsets) {
        const qint64 candidate = wall - offset;
        if (offsetAt(zone, candidate) == offset
            && std::find(moments.begin(), moments.end(), candidate) == moments.end())
            moments.push_back(candidate);
    }
    return moments.size() > 1;
}

// A length in hours, minutes and seconds (DURATION) is elapsed time, also
// across a clock change; the library adds it to the wall clock instead.
// Days and weeks are calendar days, which the library gets right.
std::optional<qint64> exactDuration(ICalComponent* component)
{
    ICalProperty* property = i_cal_component_get_first_property(component, I_CAL_DURATION_PROPERTY);
    if (!property)
        return std::nullopt;
    ICalDuration* duration = i_cal_property_get_duration(property);
    std::optional<qint64> exact;
    if (duration && i_cal_duration_get_days(duration) == 0 && i_cal_duration_get_weeks(duration) == 0
        && !i_cal_duration_is_neg(duration))
        exact = i_cal_duration_as_int(duration);
    g_clear_object(&duration);
    g_object_unref(property);
    return exact;
}

// A time's wall-clock fields counted as seconds as if they were UTC.
qint64 wallSecs(ICalTime* time)
{
    gint year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    i_cal_time_get_date(time, &year, &month, &day);
    i_cal_time_get_time(time, &hour, &minute, &second);
    return QDateTime(QDate(year, month, day), QTime(hour, minute, std::min(second, 59)), Qt::UTC).toSecsSinceEpoch();
}

// The rule of a recurring event whose every occurrence keeps the start's time
// of day in its zone: one RRULE of days or longer without hours, minutes or
// seconds of its own, no extra dates, and a start at a time of day in a zone
// or floating (no zone: the local clock's). The library's expansion drifts
// for these after an occurrence that falls into a skipped hour (daily at
// 02:30: the day after the spring change comes out at 03:30), so their
// occurrences are put back on the start's time of day.
struct Series {
    qint64 wallTimeOfDay = 0; // seconds after midnight
    // The excluded occurrences' wall times in the start's zone, and their
    // moments where they were given in UTC.
    std::vector<qint64> exdateWalls;
    std::vector<qint64> exdateMoments;
};

std::optional<Series> seriesOf(ICalComponent* event)
{
    if (i_cal_component_count_properties(event, I_CAL_RRULE_PROPERTY) != 1
        || i_cal_component_count_properties(event, I_CAL_RDATE_PROPERTY) != 0
        || i_cal_component_count_properties(event, I_CAL_RECURRENCEID_PROPERTY) != 0)
        return std::nullopt;
    ICalProperty* start = i_cal_component_get_first_property(event, I_CAL_DTSTART_PROPERTY);
    if (!start)
        return std::nullopt;
    ICalParameter* tzid = i_cal_property_get_first_parameter(start, I_CAL_TZID_PARAMETER);
    ICalTime* time = i_cal_property_get_dtstart(start);
    std::optional<Series> series;
    if (time && !i_cal_time_is_date(time) && !i_cal_time_is_utc(time)) {
        series = Series {wallSecs(time) % 86400, {}, {}};
        if (series->wallTimeOfDay < 0)
            series->wallTimeOfDay += 86400;
    }
    g_clear_object(&time);
    g_clear_object(&tzid);
    g_object_unref(start);
    if (!series)
        return std::nullopt;

    ICalProperty* ruleProperty = i_cal_component_get_first_property(event, I_CAL_RRULE_PROPERTY);
    ICalRecurrence* rule = ruleProperty ? i_cal_property_get_rrule(ruleProperty) : nullptr;
    bool keepsTime = false;
    if (rule) {
        const ICalRecurrenceFrequency freq = i_cal_recurrence_get_freq(rule);
        keepsTime = (freq == I_CAL_DAILY_RECURRENCE || freq == I_CAL_WEEKLY_RECURRENCE
                     || freq == I_CAL_MONTHLY_RECURRENCE || freq == I_CAL_YEARLY_RECURRENCE)
                    && i_cal_recurrence_get_by_hour(rule, 0) == I_CAL_RECURRENCE_ARRAY_MAX
                    && i_cal_recurrence_get_by_minute(rule, 0) == I_CAL_RECURRENCE_ARRAY_MAX
                    && i_cal_recurrence_get_by_second(rule, 0) == I_CAL_RECURRENCE_ARRAY_MAX;
    }
    g_clear_object(&rule);
    g_clear_object(&ruleProperty);
    if (!keepsTime)
        return std::nullopt;

    for (ICalProperty* exdate = i_cal_component_get_first_property(event, I_CAL_EXDATE_PROPERTY); exdate;) {
        if (ICalTime* excluded = i_cal_property_get_exdate(exdate)) {
            if (i_cal_time_is_utc(excluded))
                series->exdateMoments.push_back(qint64(i_cal_time_as_timet(excluded)));
            else if (!i_cal_time_is_date(excluded))
                series->exdateWalls.push_back(wallSecs(excluded));
            g_object_unref(excluded);
        }
        g_object_unref(exdate);
        exdate = i_cal_component_get_next_property(event, I_CAL_EXDATE_PROPERTY);
    }
    return series;
}

// An instance time as a local date-time. Dates are whole local days; times
// without a zone ("floating") are read as local wall-clock times.
QDateTime toLocal(ICalTime* time)
{
    if (!time || i_cal_time_is_null_time(time) || !i_cal_time_is_valid_time(time))
        return {};
    gint year = 0, month = 0, day = 0;
    i_cal_time_get_date(time, &year, &month, &day);
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    if (i_cal_time_is_date(time)) {
        const QDateTime start = dayStart(date);
        return start.isValid() ? start.toLocalTime() : date.startOfDay();
    }
    gint hour = 0, minute = 0, second = 0;
    i_cal_time_get_time(time, &hour, &minute, &second);
    const QTime clock(hour, minute, std::min(second, 59));
    if (i_cal_time_is_utc(time))
        return QDateTime(date, clock, Qt::UTC).toLocalTime();
    if (ICalTimezone* zone = i_cal_time_get_timezone(time)) {
        const qint64 wall = QDateTime(date, clock, Qt::UTC).toSecsSinceEpoch();
        return QDateTime::fromSecsSinceEpoch(zonedWallToUtc(zone, wall));
    }
    return QDateTime(date, clock);
}

QString fromUtf8(const gchar* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QColor colorOf(ESource* source)
{
    if (!e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR))
        return kFallbackColor;
    auto* selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    gchar* spec = e_source_selectable_dup_color(selectable);
    QColor color = spec ? QColor(QString::fromUtf8(spec)) : QColor();
    g_free(spec);
    if (!color.isValid())
        return kFallbackColor;
    color.setAlpha(255);
    return color;
}

bool overlaps(const CalendarInstance& i, const QDateTime& from, const QDateTime& to)
{
    if (i.start >= to)
        return false;
    // An event without length belongs to the span its start lies in.
    if (i.end == i.start)
        return i.start >= from;
    return i.end > from;
}

class CalendarThread;

// What the main side and the calendar thread share. It outlives both: a
// calendar thread left behind at teardown keeps it until it ends.
struct Bridge
{
    std::mutex lock;
    // The main side; none once it is gone, and then answers are dropped.
    QObject* receiver = nullptr;
    bool finished = false;
    std::condition_variable finishedChanged;

    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GCancellable* cancel = g_cancellable_new();
    // Set and read on the calendar thread only.
    CalendarThread* owner = nullptr;

    ~Bridge()
    {
        g_object_unref(cancel);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Runs `answer` on the main thread, unless the main side is gone by then.
    template<typename Main>
    void toMain(std::function<void(Main&)> answer)
    {
        std::lock_guard guard(lock);
        if (!receiver)
            return;
        // Posted to the receiver itself: an answer still queued when it is
        // deleted is dropped with it.
        auto* main = static_cast<Main*>(receiver);
        QMetaObject::invokeMethod(
            receiver, [main, answer = std::move(answer)] { answer(*main); }, Qt::QueuedConnection);
    }

    // Runs `task` on the calendar thread; posted from any thread.
    void post(std::function<void(CalendarThread&)> task)
    {
        struct Task
        {
            Bridge* bridge;
            std::function<void(CalendarThread&)> run;
        };
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        // A task runs only while the thread runs, and so while the bridge is
        // there; one never run goes with the context.
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* task = static_cast<Task*>(data);
                if (task->bridge->owner)
                    task->run(*task->bridge->owner);
                return G_SOURCE_REMOVE;
            },
            new Task{this, std::move(task)}, [](gpointer data) { delete static_cast<Task*>(data); });
        g_source_attach(source, context);
        g_source_unref(source);
    }
};

// One enabled calendar: its source, and once connected its client and the
// live view that tells us about changes. Calendar thread only.
struct Calendar
{
    QString uid;
    QString name;
    GObjectRef<ESource> source;
    GObjectRef<ECalClient> client;
    GObjectRef<ECalClientView> view;
    QColor color;
    bool connecting = false;
    // Its service went away, and it has not been connected again since.
    bool lost = false;
    std::vector<gulong> viewHandlers;
    gulong diedHandler = 0;
    // The zone last given to the client for times without one.
    QByteArray zoneId;
    // How long to wait before connecting again after the service went away;
    // doubled while it keeps going away soon after each connection.
    int retryMs = 1000;
    QElapsedTimer connectedFor;

    ~Calendar() { release(); }

    // Lets go of the client and its view without a word to the service: a
    // service that has stopped would hold a goodbye up for the bus's timeout.
    void release()
    {
        if (view) {
            for (gulong id : viewHandlers)
                g_signal_handler_disconnect(view.get(), id);
            view.reset();
        }
        viewHandlers.clear();
        if (client && diedHandler)
            g_signal_handler_disconnect(client.get(), diedHandler);
        diedHandler = 0;
        client.reset();
        zoneId.clear();
    }
};

// The main thread's side: requests go to the calendar thread, answers come
// back through the event queue.
class DesktopCalendarBackend final : public CalendarBackend
{
public:
    explicit DesktopCalendarBackend(QString consentFile);
    ~DesktopCalendarBackend() override;

    bool consentGiven() const override
    {
        QFile file(m_consentFile);
        if (!QFileInfo(m_consentFile).isFile() || !file.open(QIODevice::ReadOnly))
            return false;
        return file.read(64) == QByteArrayLiteral("granted\n");
    }

    void giveConsent() override
    {
        if (!consentGiven()) {
            QSaveFile file(m_consentFile);
            QFileInfo(m_consentFile).dir().mkpath(QStringLiteral("."));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(kConsentText);
                file.commit();
            }
        }
        connectService();
    }

    Status status() const override { return m_status; }
    void connectService() override;
    void fetchInstances(const QDateTime& from, const QDateTime& to, QObject* context, InstancesReply reply) override;
    void addEvent(const QString& title, const QDateTime& start, const QDateTime& end, QObject* context,
                  SaveReply reply) override;

    // Answers of the calendar thread.
    void serviceStatus(Status status)
    {
        // A late "unreachable" of an attempt given up meanwhile changes nothing.
        if (m_status == Status::idle)
            return;
        setStatus(status);
    }

    // Several reports in one turn become one signal.
    void noteChange()
    {
        if (m_changePosted)
            return;
        m_changePosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_changePosted = false;
                Q_EMIT calendarsChanged();
            },
            Qt::QueuedConnection);
    }

    void fetched(quint64 id, const CalendarFetch& found) { answer(m_fetches, id, found); }
    void saved(quint64 id, bool ok) { answer(m_saves, id, ok); }

private:
    // Answers a request once, unless its caller is gone by then.
    template<typename Pending, typename Value>
    static void answer(std::map<quint64, Pending>& pending, quint64 id, const Value& value)
    {
        const auto it = pending.find(id);
        if (it == pending.end())
            return;
        Pending request = std::move(it->second);
        pending.erase(it);
        if (request.context)
            request.reply(value);
    }

    struct PendingFetch
    {
        QPointer<QObject> context;
        InstancesReply reply;
    };
    struct PendingSave
    {
        QPointer<QObject> context;
        SaveReply reply;
        SharedCancel cancel;
    };

    void setStatus(Status status)
    {
        if (m_status == status)
            return;
        m_status = status;
        Q_EMIT statusChanged();
    }

    // An answer without asking the service, in a later turn.
    template<typename Reply, typename Value>
    void answerLater(QObject* context, Reply reply, Value value)
    {
        QMetaObject::invokeMethod(
            this,
            [context = QPointer<QObject>(context), reply = std::move(reply), value] {
                if (context)
                    reply(value);
            },
            Qt::QueuedConnection);
    }

    QString m_consentFile;
    Status m_status = Status::idle;
    bool m_changePosted = false;
    std::shared_ptr<Bridge> m_bridge;
    std::thread m_thread;
    quint64 m_nextId = 0;
    std::map<quint64, PendingFetch> m_fetches;
    std::map<quint64, PendingSave> m_saves;
};

struct SaveJob
{
    CalendarThread* owner;
    quint64 id;
    GObjectRef<ECalClient> client;
    GObjectRef<ICalComponent> event;
    SharedCancel cancel;
};

// What an asynchronous call needs to find its way back: the calendar it
// concerns and the connection attempt it belongs to.
struct CallContext
{
    CalendarThread* owner;
    QString calendarUid;
    int attempt = 0;
};

// Where a report of the library goes. The library reports some changes on
// threads of its own (the registry tells of a calendar turned off on the
// thread that heard it from the service), so every report is handed to the
// calendar thread first, as long as there is one.
struct SignalTarget
{
    std::weak_ptr<Bridge> bridge;
};

// What one stored event gives each of its occurrences.
struct EventShape {
    // Its length in elapsed time where it starts at a time of day: the span
    // between DTSTART and DTEND as moments, or a DURATION in hours and
    // minutes. The library works it out on the wall clock instead, and gets
    // it wrong across a clock change.
    std::optional<qint64> exactLength;
    std::optional<Series> series;
};

// One fetch's gathering over one calendar.
struct FetchPart
{
    struct Found {
        CalendarInstance instance;
        // The event's rule keeps a time of day in `zone`: the wall time the
        // library gave, counted as if it were UTC, for putting back a drifted
        // occurrence.
        const Series* series = nullptr;
        ICalTimezone* zone = nullptr;
        qint64 wallStart = 0;
        // From a changed occurrence (an event with a RECURRENCE-ID).
        bool detached = false;
    };
    std::vector<Found> found;
    QColor color;
    // The zone that floating times are read in.
    ICalTimezone* localZone = nullptr;
    // The event being expanded.
    EventShape* shape = nullptr;
    bool detached = false;
};
// The backend's state on the calendar thread: the registry, the calendars and
// their clients. Every method runs there, and so does every callback of the
// library, through the thread's own main context.
class CalendarThread
{
public:
    explicit CalendarThread(const std::shared_ptr<Bridge>& bridge) : m_bridge(*bridge), m_signalTarget(bridge) {}
    ~CalendarThread() { close(); }

    void connectService()
    {
        if (m_closed)
            return;
        // A registry from a failed attempt doesn't see a service that came up
        // since: start again from scratch.
        dropRegistry();
        m_ready = false;
        ++m_attempt;
        watchServiceName();
        // Made here, and not through the asynchronous call: that one sets the
        // registry up on a worker thread, which then reports the calendars'
        // changes on the application's main thread instead of on this one.
        GError* error = nullptr;
        GObjectRef<ESourceRegistry> registry(e_source_registry_new_sync(m_bridge.cancel, &error));
        g_clear_error(&error);
        registryOpened(std::move(registry));
    }

    CalendarFetch fetch(const QDateTime& from, const QDateTime& to, const QByteArray& zoneId)
    {
        CalendarFetch result;
        if (m_closed || !m_ready)
            return result;
        result.complete = true;
        // Taken first: nothing that happens during the expansion may pull a
        // client from under it.
        struct Source
        {
            GObjectRef<ECalClient> client;
            QColor color;
        };
        std::vector<Source> sources;
        ICalTimezone* zone = zoneFor(zoneId);
        for (auto& calendar : m_calendars) {
            // A calendar whose service went away, or that is still coming up,
            // is missing from this answer.
            if (calendar->lost || calendar->connecting)
                result.complete = false;
            if (!calendar->client)
                continue;
            // Without it, times without a zone come back as UTC.
            if (calendar->zoneId != zoneId || zoneId.isEmpty()) {
                e_cal_client_set_default_timezone(calendar->client.get(), zone);
                calendar->zoneId = zoneId;
            }
            sources.push_back({share(calendar->client.get()), calendar->color});
        }
        // A day on each side: the service's own idea of the edges (zero-length
        // events, all-day dates) must not decide; `overlaps` does.
        const time_t start = time_t(from.toSecsSinceEpoch() - 86400);
        const time_t end = time_t(to.toSecsSinceEpoch() + 86400);
        for (const Source& source : sources) {
            if (m_closed || g_cancellable_is_cancelled(m_bridge.cancel)) {
                result.complete = false;
                break;
            }
            if (!expand(source.client.get(), source.color, start, end, zone, from, to, result.instances))
                result.complete = false;
        }
        return result;
    }

    // Every occurrence of a calendar's events in a span, appended to `into`;
    // false when the service did not answer. The events are listed in one
    // request and expanded here, where what the library loses on the way is
    // still at hand: the event's own times, for its length in elapsed time
    // and its series' time of day.
    bool expand(ECalClient* client, const QColor& color, time_t start, time_t end, ICalTimezone* localZone,
                const QDateTime& from, const QDateTime& to, QList<CalendarInstance>& into)
    {
        gchar* since = isodate_from_time_t(start);
        gchar* until = isodate_from_time_t(end);
        gchar* query = g_strdup_printf("(occur-in-time-range? (make-time \"%s\") (make-time \"%s\"))", since, until);
        g_free(since);
        g_free(until);
        GSList* events = nullptr;
        GError* error = nullptr;
        const bool ok = e_cal_client_get_object_list_sync(client, query, &events, m_bridge.cancel, &error);
        g_free(query);
        g_clear_error(&error);
        if (!ok)
            return false;

        ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
        ICalTime* spanStart = i_cal_time_new_from_timet_with_zone(start, FALSE, utc);
        ICalTime* spanEnd = i_cal_time_new_from_timet_with_zone(end, FALSE, utc);
        FetchPart part;
        part.color = color;
        part.localZone = localZone;
        const bool storesOccurrences =
            e_client_check_capability(E_CLIENT(client), E_CAL_STATIC_CAPABILITY_RECURRENCES_NO_MASTER);
        std::vector<ICalComponent*> components;
        for (GSList* it = events; it; it = it->next)
            components.push_back(static_cast<ICalComponent*>(it->data));
        GSList* changedOccurrences = nullptr;
        if (!storesOccurrences)
            changedOccurrences = occurrencesOfSeries(client, components);
        for (GSList* it = changedOccurrences; it; it = it->next)
            components.push_back(static_cast<ICalComponent*>(it->data));
        // Changed occurrences by event: the moments of the ones they replace.
        std::map<QString, std::vector<qint64>> replaced;
        // Stable addresses: occurrences point at their event's series.
        std::vector<std::unique_ptr<EventShape>> shapes;
        for (ICalComponent* event : components) {
            if (i_cal_component_isa(event) != I_CAL_VEVENT_COMPONENT)
                continue;
            shapes.push_back(std::make_unique<EventShape>(
                EventShape {exactLength(event, client, m_bridge.cancel), seriesOf(event)}));
            part.shape = shapes.back().get();
            part.detached = false;
            if (ICalProperty* recurrenceId = i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY)) {
                ICalTime* replacedTime = i_cal_property_get_recurrenceid(recurrenceId);
                std::optional<qint64> moment = momentOf(recurrenceId, replacedTime, client, m_bridge.cancel);
                // An all-day series' occurrence starts at the start of its day.
                if (!moment && replacedTime && i_cal_time_is_date(replacedTime)) {
                    const QDateTime day = toLocal(replacedTime);
                    if (day.isValid())
                        moment = day.toSecsSinceEpoch();
                }
                if (moment)
                    replaced[fromUtf8(i_cal_component_get_uid(event))].push_back(*moment);
                g_clear_object(&replacedTime);
                g_object_unref(recurrenceId);
                part.detached = true;
            }
            // A changed occurrence, and every event of a calendar that stores
            // each occurrence on its own, is one occurrence, whatever rule it
            // carries along from its series.
            GObjectRef<ICalComponent> single;
            if ((part.detached || storesOccurrences)
                && i_cal_component_count_properties(event, I_CAL_RRULE_PROPERTY)
                           + i_cal_component_count_properties(event, I_CAL_RDATE_PROPERTY)
                       > 0) {
                single.reset(i_cal_component_clone(event));
                for (ICalPropertyKind kind : {I_CAL_RRULE_PROPERTY, I_CAL_RDATE_PROPERTY}) {
                    while (ICalProperty* rule = i_cal_component_get_first_property(single.get(), kind)) {
                        i_cal_component_remove_property(single.get(), rule);
                        g_object_unref(rule);
                    }
                }
                part.shape->series.reset();
            }
            GError* expandError = nullptr;
            e_cal_recur_generate_instances_sync(single ? single.get() : event, spanStart, spanEnd,
                                                &CalendarThread::instanceFound, &part, &e_cal_client_tzlookup_cb,
                                                client, localZone, m_bridge.cancel, &expandError);
            g_clear_error(&expandError);
        }
        g_object_unref(spanStart);
        g_object_unref(spanEnd);

        // An occurrence is there once, however the library came to it twice
        // (a start in the skipped hour and the rule's first day, put back on
        // the same moment).
        std::set<std::pair<QString, qint64>> seen;
        for (FetchPart::Found& found : part.found) {
            if (found.series && !keepSeriesTime(found))
                continue;
            if (!seen.emplace(found.instance.eventId + QLatin1Char(found.detached ? 'd' : 'm'),
                              found.instance.start.toSecsSinceEpoch())
                     .second)
                continue;
            if (!found.detached) {
                const auto changed = replaced.find(found.instance.eventId);
                if (changed != replaced.end()
                    && std::find(changed->second.begin(), changed->second.end(),
                                 found.instance.start.toSecsSinceEpoch())
                           != changed->second.end())
                    continue;
            }
            if (overlaps(found.instance, from, to))
                into.append(std::move(found.instance));
        }
        g_slist_free_full(events, g_object_unref);
        g_slist_free_full(changedOccurrences, g_object_unref);
        return true;
    }

    // The changed occurrences of the series among `listed` that the span
    // query left out. A calendar program that moves one occurrence ("this
    // occurrence only") stores it as an event of the series' UID with the
    // RECURRENCE-ID of the occurrence it replaces; the service's span query
    // lists the series but may not list it, though it replaces an occurrence
    // of the span or lies in the span itself. So every series' events are
    // asked for by UID, in few requests, and those not listed already are
    // returned (owned by the caller). UIDs come from other programs: they go
    // into the query as quoted strings, never as query text.
    GSList* occurrencesOfSeries(ECalClient* client, const std::vector<ICalComponent*>& listed)
    {
        constexpr int kUidsPerQuery = 64;
        std::set<QByteArray> series;
        std::set<QByteArray> known;
        for (ICalComponent* event : listed) {
            if (i_cal_component_isa(event) != I_CAL_VEVENT_COMPONENT)
                continue;
            const QByteArray uid(i_cal_component_get_uid(event));
            if (uid.isEmpty())
                continue;
            if (const std::optional<QByteArray> id = occurrenceId(event))
                known.insert(uid + '\n' + *id);
            else if (i_cal_component_count_properties(event, I_CAL_RRULE_PROPERTY)
                         + i_cal_component_count_properties(event, I_CAL_RDATE_PROPERTY)
                     > 0)
                series.insert(uid);
        }
        GSList* found = nullptr;
        auto next = series.begin();
        while (next != series.end() && !m_closed && !g_cancellable_is_cancelled(m_bridge.cancel)) {
            GString* query = g_string_new("(or");
            for (int n = 0; n < kUidsPerQuery && next != series.end(); ++n, ++next) {
                g_string_append(query, " (uid? ");
                e_sexp_encode_string(query, next->constData());
                g_string_append(query, ")");
            }
            g_string_append(query, ")");
            GSList* events = nullptr;
            GError* error = nullptr;
            if (e_cal_client_get_object_list_sync(client, query->str, &events, m_bridge.cancel, &error)) {
                for (GSList* it = events; it; it = it->next) {
                    auto* event = static_cast<ICalComponent*>(it->data);
                    const std::optional<QByteArray> id = occurrenceId(event);
                    if (id && known.insert(QByteArray(i_cal_component_get_uid(event)) + '\n' + *id).second)
                        found = g_slist_prepend(found, g_object_ref(event));
                }
                g_slist_free_full(events, g_object_unref);
            }
            g_clear_error(&error);
            g_string_free(query, TRUE);
        }
        return g_slist_reverse(found);
    }

    // The RECURRENCE-ID of a changed occurrence, as written; none for a
    // series or a single event.
    static std::optional<QByteArray> occurrenceId(ICalComponent* event)
    {
        ICalProperty* property = i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY);
        if (!property)
            return std::nullopt;
        gchar* text = i_cal_property_as_ical_string(property);
        const QByteArray id(text ? text : "");
        g_free(text);
        g_object_unref(property);
        return id;
    }

    // A time of an event as a moment: in UTC, in the zone its TZID names, or
    // on the local wall clock; none for a date.
    static std::optional<qint64> momentOf(ICalProperty* property, ICalTime* time, ECalClient* client,
                                          GCancellable* cancel)
    {
        if (!time || i_cal_time_is_null_time(time) || i_cal_time_is_date(time))
            return std::nullopt;
        if (i_cal_time_is_utc(time))
            return qint64(i_cal_time_as_timet(time));
        const qint64 wall = wallSecs(time);
        std::optional<qint64> moment;
        if (ICalParameter* tzid = i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER)) {
            const gchar* id = i_cal_parameter_get_tzid(tzid);
            ICalTimezone* zone = id ? e_cal_client_tzlookup_cb(id, client, cancel, nullptr) : nullptr;
            if (!zone && id)
                zone = i_cal_timezone_get_builtin_timezone(id);
            if (zone)
                moment = zonedWallToUtc(zone, wall);
            g_object_unref(tzid);
        }
        if (!moment) {
            const QDateTime utcWall = QDateTime::fromSecsSinceEpoch(wall, Qt::UTC);
            moment = QDateTime(utcWall.date(), utcWall.time()).toSecsSinceEpoch();
        }
        return moment;
    }

    // An event's length in elapsed seconds, where it starts at a time of day.
    static std::optional<qint64> exactLength(ICalComponent* event, ECalClient* client, GCancellable* cancel)
    {
        ICalProperty* startProperty = i_cal_component_get_first_property(event, I_CAL_DTSTART_PROPERTY);
        if (!startProperty)
            return std::nullopt;
        ICalTime* startTime = i_cal_property_get_dtstart(startProperty);
        std::optional<qint64> length;
        if (const std::optional<qint64> start = momentOf(startProperty, startTime, client, cancel)) {
            if (ICalProperty* endProperty = i_cal_component_get_first_property(event, I_CAL_DTEND_PROPERTY)) {
                ICalTime* endTime = i_cal_property_get_dtend(endProperty);
                if (const std::optional<qint64> end = momentOf(endProperty, endTime, client, cancel)) {
                    length = *end - *start;
                    // A start in the hour the clocks skip reads as the hour
                    // after: 02:30 to 03:00 that night would end before it
                    // starts. It lasts what the wall clock says instead.
                    if (*length < 0 && !i_cal_time_is_utc(startTime) && !i_cal_time_is_utc(endTime))
                        length = wallSecs(endTime) - wallSecs(startTime);
                    length = std::max<qint64>(*length, 0);
                }
                g_clear_object(&endTime);
                g_object_unref(endProperty);
            } else if (i_cal_component_count_properties(event, I_CAL_DURATION_PROPERTY) > 0) {
                length = exactDuration(event);
            } else {
                length = 0; // a time without an end is a moment
            }
        }
        g_clear_object(&startTime);
        g_object_unref(startProperty);
        return length;
    }

    // Puts an occurrence back on its series' wall-clock time where the
    // library let it drift; false when that occurrence is one the series
    // excludes.
    static bool keepSeriesTime(FetchPart::Found& found)
    {
        const Series& rule = *found.series;
        qint64 day = found.wallStart - (found.wallStart % 86400 + 86400) % 86400;
        const qint64 timeOfDay = found.wallStart - day;
        if (timeOfDay == rule.wallTimeOfDay)
            return true;
        // The drift is forward by the skipped hour, so an occurrence pushed
        // past midnight belongs to the day before.
        if (timeOfDay < rule.wallTimeOfDay)
            day -= 86400;
        const qint64 wall = day + rule.wallTimeOfDay;
        if (std::find(rule.exdateWalls.begin(), rule.exdateWalls.end(), wall) != rule.exdateWalls.end())
            return false;
        const qint64 moment = zonedWallToUtc(found.zone, wall);
        if (std::find(rule.exdateMoments.begin(), rule.exdateMoments.end(), moment) != rule.exdateMoments.end())
            return false;
        const qint64 shift = moment - found.instance.start.toSecsSinceEpoch();
        found.instance.start = found.instance.start.addSecs(shift);
        found.instance.end = found.instance.end.addSecs(shift);
        return true;
    }

    // Saves a new event in the default calendar, in the desktop's time zone.
    void add(quint64 id, const QString& title, qint64 start, qint64 end, const QByteArray& zoneId,
             SharedCancel cancel)
    {
        Calendar* target = defaultCalendar();
        // A read-only calendar is left to the service to refuse: the client's
        // own flag can stay read-only for good when it connected to a service
        // that was still starting, though the service then takes the event.
        if (m_closed || !target || !target->client) {
            answerSave(id, false);
            return;
        }
        ICalTimezone* zone = zoneFor(zoneId);
        ICalComponent* event = i_cal_component_new_vevent();
        gchar* uid = e_util_generate_uid();
        i_cal_component_set_uid(event, uid);
        g_free(uid);
        const QByteArray summary = title.toUtf8();
        i_cal_component_set_summary(event, summary.constData());
        ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
        ICalTime* stamp = i_cal_time_new_from_timet_with_zone(time_t(QDateTime::currentSecsSinceEpoch()), FALSE, utc);
        i_cal_component_set_dtstamp(event, stamp);
        g_object_unref(stamp);
        // The times keep the desktop's zone (TZID), as other calendar programs
        // write them, so that they show the event as one of this zone. A wall
        // time the clocks show twice is written in UTC instead: readers take
        // it as one of its two moments (iCalendar says the first, the library
        // itself takes the second), so an hour from 02:30 on the night they go
        // back would end at that same 02:30 and last nothing.
        auto addTime = [&](ICalProperty* (*make)(ICalTime*), qint64 secs) {
            ICalTime* time = i_cal_time_new_from_timet_with_zone(time_t(secs), FALSE, zone);
            const bool zoned = zone != utc && !wallTimeIsAmbiguous(zone, wallSecs(time));
            if (zoned) {
                // libical converts the fields to the zone but leaves the time marked as UTC.
                i_cal_time_set_timezone(time, zone);
            } else {
                g_object_unref(time);
                time = i_cal_time_new_from_timet_with_zone(time_t(secs), FALSE, utc);
            }
            ICalProperty* property = make(time);
            g_object_unref(time);
            if (zoned)
                i_cal_property_take_parameter(property, i_cal_parameter_new_tzid(i_cal_timezone_get_tzid(zone)));
            i_cal_component_take_property(event, property);
        };
        addTime(&i_cal_property_new_dtstart, start);
        addTime(&i_cal_property_new_dtend, end);
        auto* job = new SaveJob{this, id, share(target->client.get()), GObjectRef<ICalComponent>(event),
                                std::move(cancel)};
        if (zone == utc) {
            create(job);
            return;
        }
        // The service keeps the zone's rules (its VTIMEZONE) beside the event.
        e_cal_client_add_timezone(job->client.get(), zone, job->cancel.get(), &CalendarThread::zoneAdded, job);
    }

    // Drops everything; later requests do nothing.
    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        m_ready = false;
        m_calendars.clear();
        dropRegistry();
        if (m_bus) {
            if (m_nameWatch)
                g_dbus_connection_signal_unsubscribe(m_bus.get(), m_nameWatch);
            m_nameWatch = 0;
            m_bus.reset();
        }
    }

private:
    void setStatus(CalendarBackend::Status status)
    {
        m_ready = status == CalendarBackend::Status::ready;
        m_bridge.toMain<DesktopCalendarBackend>(
            [status](DesktopCalendarBackend& main) { main.serviceStatus(status); });
    }

    void noteChange()
    {
        m_bridge.toMain<DesktopCalendarBackend>([](DesktopCalendarBackend& main) { main.noteChange(); });
    }

    void answerSave(quint64 id, bool ok)
    {
        m_bridge.toMain<DesktopCalendarBackend>([id, ok](DesktopCalendarBackend& main) { main.saved(id, ok); });
    }

    // Whether a callback still concerns us: not after closing, nor for an
    // attempt given up since.
    static CalendarThread* current(const CallContext& call)
    {
        CalendarThread* self = call.owner;
        return self->m_closed || call.attempt != self->m_attempt ? nullptr : self;
    }

    void dropRegistry()
    {
        m_calendars.clear();
        if (m_registry) {
            for (gulong id : m_registryHandlers)
                g_signal_handler_disconnect(m_registry.get(), id);
            m_registryHandlers.clear();
            m_registry.reset();
        }
    }

    Calendar* find(const QString& uid) const
    {
        for (auto& calendar : m_calendars)
            if (calendar->uid == uid)
                return calendar.get();
        return nullptr;
    }

    Calendar* defaultCalendar() const
    {
        if (!m_ready || !m_registry)
            return nullptr;
        GObjectRef<ESource> source(refDefaultCalendar(m_registry.get()));
        if (!source)
            return nullptr;
        // A disabled default calendar is not among ours: saving there would
        // put the event where the agenda never shows it.
        return find(fromUtf8(e_source_get_uid(source.get())));
    }

    void registryOpened(GObjectRef<ESourceRegistry> registry)
    {
        CalendarThread* self = this;
        if (m_closed)
            return;
        if (!registry) {
            self->setStatus(CalendarBackend::Status::unreachable);
            return;
        }
        self->m_registry.reset(registry.release());
        for (const char* signal : {"source-added", "source-removed", "source-enabled", "source-disabled",
                                   "source-changed"}) {
            self->m_registryHandlers.push_back(
                self->listen(self->m_registry.get(), signal, G_CALLBACK(&CalendarThread::sourcesChanged), true));
        }
        // Without the service the registry still opens, empty and without a
        // default calendar: that is no calendar service.
        GObjectRef<ESource> fallback(refDefaultCalendar(self->m_registry.get()));
        if (!fallback) {
            self->dropRegistry();
            self->setStatus(CalendarBackend::Status::unreachable);
            return;
        }
        self->reconcile();
        if (!fallback || self->m_calendars.empty()) {
            self->dropRegistry();
            self->setStatus(CalendarBackend::Status::unreachable);
            return;
        }
        self->settleIfConnected();
    }

    static void sourcesChanged(SignalTarget* target)
    {
        hop(target, [](CalendarThread& self) {
            self.reconcile();
            self.noteChange();
        });
    }

    gulong listen(gpointer instance, const char* signal, GCallback handler, bool swapped)
    {
        return g_signal_connect_data(
            instance, signal, handler, new SignalTarget{m_signalTarget},
            [](gpointer data, GClosure*) { delete static_cast<SignalTarget*>(data); },
            swapped ? G_CONNECT_SWAPPED : GConnectFlags(0));
    }

    static void hop(SignalTarget* target, std::function<void(CalendarThread&)> task)
    {
        if (std::shared_ptr<Bridge> bridge = target->bridge.lock())
            bridge->post(std::move(task));
    }

    // Brings the calendar list in line with the registry's enabled calendars.
    void reconcile()
    {
        if (!m_registry || m_closed)
            return;
        GList* sources = e_source_registry_list_enabled(m_registry.get(), E_SOURCE_EXTENSION_CALENDAR);
        std::vector<std::unique_ptr<Calendar>> next;
        for (GList* it = sources; it; it = it->next) {
            auto* source = E_SOURCE(it->data);
            const QString uid = fromUtf8(e_source_get_uid(source));
            if (uid.isEmpty())
                continue;
            std::unique_ptr<Calendar> calendar;
            for (auto& existing : m_calendars) {
                if (existing && existing->uid == uid) {
                    calendar = std::move(existing);
                    break;
                }
            }
            if (!calendar) {
                calendar = std::make_unique<Calendar>();
                calendar->uid = uid;
                calendar->source.reset(E_SOURCE(g_object_ref(source)));
            }
            calendar->name = fromUtf8(e_source_get_display_name(source));
            calendar->color = colorOf(source);
            next.push_back(std::move(calendar));
        }
        g_list_free_full(sources, g_object_unref);
        // A steady order, so instances with equal keys keep one order run to run.
        std::stable_sort(next.begin(), next.end(), [](const auto& a, const auto& b) {
            const int byName = QString::localeAwareCompare(a->name, b->name);
            return byName != 0 ? byName < 0 : a->uid < b->uid;
        });
        // A calendar disabled or removed goes here, client and all.
        m_calendars = std::move(next);
        for (auto& calendar : m_calendars) {
            if (!calendar->client && !calendar->connecting) {
                calendar->connecting = true;
                auto* call = new CallContext{this, calendar->uid, m_attempt};
                e_cal_client_connect(calendar->source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kDontWait,
                                     m_bridge.cancel, &CalendarThread::clientConnected, call);
            }
        }
    }

    // Ready once every calendar has answered its first connection, and at
    // least one of them is there to read.
    void settleIfConnected()
    {
        if (m_ready)
            return;
        bool anyClient = false;
        for (auto& calendar : m_calendars) {
            if (calendar->connecting)
                return;
            anyClient = anyClient || calendar->client;
        }
        if (!anyClient) {
            dropRegistry();
            setStatus(CalendarBackend::Status::unreachable);
            return;
        }
        setStatus(CalendarBackend::Status::ready);
    }

    static void clientConnected(GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<CallContext> call(static_cast<CallContext*>(data));
        GError* error = nullptr;
        GObjectRef<EClient> client(e_cal_client_connect_finish(result, &error));
        g_clear_error(&error);
        CalendarThread* self = current(*call);
        if (!self)
            return;
        Calendar* calendar = self->find(call->calendarUid);
        if (!calendar)
            return;
        if (!client) {
            self->connected(calendar);
            return;
        }
        auto* calClient = E_CAL_CLIENT(client.release());
        calendar->client.reset(calClient);
        calendar->diedHandler =
            self->listen(calClient, "backend-died", G_CALLBACK(&CalendarThread::clientDied), false);
        calendar->connectedFor.start();
        // The calendar counts as connected once its live view runs, so that no
        // change made after we are ready goes unnoticed.
        auto* viewCall = new CallContext{self, calendar->uid, call->attempt};
        e_cal_client_get_view(calClient, "#t", self->m_bridge.cancel, &CalendarThread::viewOpened, viewCall);
    }

    void connected(Calendar* calendar)
    {
        calendar->connecting = false;
        if (calendar->client) {
            calendar->lost = false;
        } else if (calendar->lost) {
            // The service is still not there: try again after a longer pause.
            retryAfter(calendar->retryMs);
            calendar->retryMs = std::min(calendar->retryMs * 2, kMaxRetryMs);
        }
        if (m_ready)
            noteChange(); // a calendar added later brings its events
        else
            settleIfConnected();
    }

    static void viewOpened(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<CallContext> call(static_cast<CallContext*>(data));
        ECalClientView* view = nullptr;
        GError* error = nullptr;
        e_cal_client_get_view_finish(E_CAL_CLIENT(source), result, &view, &error);
        g_clear_error(&error);
        GObjectRef<ECalClientView> owned(view);
        CalendarThread* self = current(*call);
        if (!self)
            return;
        Calendar* calendar = self->find(call->calendarUid);
        // A view of a client that died meanwhile is of no use.
        if (!calendar || E_CAL_CLIENT(source) != calendar->client.get()) {
            if (calendar && calendar->connecting)
                self->connected(calendar);
            return;
        }
        if (!view || calendar->view) {
            // Still readable, only without live changes.
            self->connected(calendar);
            return;
        }
        // Without flags the view would first report every event as added;
        // we only want to hear about changes.
        e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
        for (const char* signal : {"objects-added", "objects-modified", "objects-removed"}) {
            calendar->viewHandlers.push_back(
                self->listen(view, signal, G_CALLBACK(&CalendarThread::viewReported), true));
        }
        calendar->view.reset(owned.release());
        e_cal_client_view_start(view, nullptr);
        self->connected(calendar);
    }

    static void viewReported(SignalTarget* target)
    {
        hop(target, [](CalendarThread& self) { self.noteChange(); });
    }

    // The service behind a calendar went away (it crashed, or was restarted
    // by an update). Its client is dead for good and is let go at once, so
    // that nothing calls it again; after a pause we connect again, which
    // starts the service anew, and the calendar is read again once it is back.
    static void clientDied(EClient* client, SignalTarget* target)
    {
        // Only compared: the client may be gone by the time we look.
        const auto dead = quintptr(client);
        hop(target, [dead](CalendarThread& self) { self.calendarDied(dead); });
    }

    void calendarDied(quintptr dead)
    {
        CalendarThread* self = this;
        for (auto& calendar : self->m_calendars) {
            if (quintptr(calendar->client.get()) != dead)
                continue;
            if (calendar->connectedFor.isValid() && calendar->connectedFor.elapsed() > kMaxRetryMs)
                calendar->retryMs = 1000;
            const int delay = calendar->retryMs;
            calendar->retryMs = std::min(calendar->retryMs * 2, kMaxRetryMs);
            calendar->release();
            calendar->connecting = false;
            calendar->lost = true;
            self->noteChange(); // answers miss its events until it is back
            self->retryAfter(delay);
            return;
        }
    }

    // The calendar process's name on the session bus: when a process takes
    // it again, the calendars that lost theirs are connected at once rather
    // than after their pause, which grows to a minute.
    void watchServiceName()
    {
        if (m_bus)
            return;
        GError* error = nullptr;
        m_bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, m_bridge.cancel, &error));
        g_clear_error(&error);
        if (!m_bus)
            return;
        m_nameWatch = g_dbus_connection_signal_subscribe(
            m_bus.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
            kServiceNamespace, G_DBUS_SIGNAL_FLAGS_MATCH_ARG0_NAMESPACE, &CalendarThread::nameOwnerChanged,
            new SignalTarget {m_signalTarget}, [](gpointer data) { delete static_cast<SignalTarget*>(data); });
    }

    static void nameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer data)
    {
        const gchar* name = nullptr;
        const gchar* oldOwner = nullptr;
        const gchar* newOwner = nullptr;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)")))
            return;
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        if (!g_str_has_prefix(name, kCalendarServicePrefix) || !*newOwner)
            return;
        hop(static_cast<SignalTarget*>(data), [](CalendarThread& self) { self.serviceCameBack(); });
    }

    void serviceCameBack()
    {
        for (auto& calendar : m_calendars) {
            if (calendar->lost && !calendar->connecting) {
                reconcile();
                return;
            }
        }
    }

    void retryAfter(int delayMs)
    {
        struct Retry
        {
            CalendarThread* self;
            int attempt;
        };
        GSource* timer = g_timeout_source_new(guint(delayMs));
        g_source_set_callback(
            timer,
            [](gpointer data) -> gboolean {
                auto* retry = static_cast<Retry*>(data);
                CalendarThread* self = retry->self;
                if (!self->m_closed && retry->attempt == self->m_attempt)
                    self->reconcile();
                return G_SOURCE_REMOVE;
            },
            new Retry{this, m_attempt}, [](gpointer data) { delete static_cast<Retry*>(data); });
        g_source_attach(timer, m_bridge.context);
        g_source_unref(timer);
    }

    static gboolean instanceFound(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data,
                                  GCancellable*, GError**)
    {
        auto* part = static_cast<FetchPart*>(data);
        FetchPart::Found found;
        CalendarInstance& instance = found.instance;
        instance.start = toLocal(start);
        // An occurrence without a start has no day to be shown on; the
        // others of the calendar still count.
        if (!instance.start.isValid())
            return TRUE;
        instance.allDay = start && i_cal_time_is_date(start);
        if (part->shape->exactLength && !instance.allDay)
            instance.end = instance.start.addSecs(*part->shape->exactLength);
        else
            instance.end = toLocal(end);
        if (!instance.end.isValid() || instance.end < instance.start)
            instance.end = instance.start;
        instance.eventId = fromUtf8(i_cal_component_get_uid(component));
        instance.title = fromUtf8(i_cal_component_get_summary(component));
        instance.color = part->color;
        found.detached = part->detached;
        if (part->shape->series && !instance.allDay && !i_cal_time_is_utc(start)) {
            ICalTimezone* zone = i_cal_time_get_timezone(start);
            if (!zone)
                zone = part->localZone;
            if (zone) {
                found.series = &*part->shape->series;
                found.zone = zone;
                found.wallStart = wallSecs(start);
            }
        }
        part->found.push_back(std::move(found));
        return TRUE;
    }

    static void zoneAdded(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* job = static_cast<SaveJob*>(data);
        GError* error = nullptr;
        const bool ok = e_cal_client_add_timezone_finish(E_CAL_CLIENT(source), result, &error);
        g_clear_error(&error);
        if (job->owner->m_closed || !ok) {
            // Without its zone the service could not read the event's times.
            if (!job->owner->m_closed)
                job->owner->answerSave(job->id, false);
            delete job;
            return;
        }
        create(job);
    }

    static void create(SaveJob* job)
    {
        e_cal_client_create_object(job->client.get(), job->event.get(), E_CAL_OPERATION_FLAG_NONE, job->cancel.get(),
                                   &CalendarThread::saved, job);
    }

    static void saved(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
        GError* error = nullptr;
        gchar* uid = nullptr;
        const bool ok = e_cal_client_create_object_finish(E_CAL_CLIENT(source), result, &uid, &error);
        g_free(uid);
        g_clear_error(&error);
        if (!job->owner->m_closed)
            job->owner->answerSave(job->id, ok);
    }

    Bridge& m_bridge;
    std::weak_ptr<Bridge> m_signalTarget;
    bool m_closed = false;
    bool m_ready = false;
    int m_attempt = 0;
    GObjectRef<ESourceRegistry> m_registry;
    std::vector<gulong> m_registryHandlers;
    GObjectRef<GDBusConnection> m_bus;
    guint m_nameWatch = 0;
    std::vector<std::unique_ptr<Calendar>> m_calendars;
};

void runCalendarThread(std::shared_ptr<Bridge> bridge)
{
    // Everything the library starts from here reports back to this context.
    g_main_context_push_thread_default(bridge->context);
    {
        CalendarThread owner(bridge);
        bridge->owner = &owner;
        g_main_loop_run(bridge->loop);
        owner.close();
        bridge->owner = nullptr;
    }
    g_main_context_pop_thread_default(bridge->context);
    {
        std::lock_guard guard(bridge->lock);
        bridge->finished = true;
    }
    bridge->finishedChanged.notify_all();
}

DesktopCalendarBackend::DesktopCalendarBackend(QString consentFile)
    : m_consentFile(std::move(consentFile)), m_bridge(std::make_shared<Bridge>())
{
    m_bridge->receiver = this;
    m_thread = std::thread(runCalendarThread, m_bridge);
}

DesktopCalendarBackend::~DesktopCalendarBackend()
{
    {
        std::lock_guard guard(m_bridge->lock);
        m_bridge->receiver = nullptr;
    }
    // Whatever the service is doing, our calls stop waiting for it.
    g_cancellable_cancel(m_bridge->cancel);
    for (auto& [id, save] : m_saves)
        g_cancellable_cancel(save.cancel.get());
    m_bridge->post([loop = m_bridge->loop](CalendarThread& owner) {
        owner.close();
        g_main_loop_quit(loop);
    });
    std::unique_lock guard(m_bridge->lock);
    if (m_bridge->finishedChanged.wait_for(guard, kTeardownWait, [this] { return m_bridge->finished; })) {
        guard.unlock();
        m_thread.join();
    } else {
        // Stuck in a call to a service that doesn't answer: it ends on its
        // own once the call gives up, and touches nothing of ours by then.
        guard.unlock();
        m_thread.detach();
    }
}

void DesktopCalendarBackend::connectService()
{
    if (m_status == Status::connecting || m_status == Status::ready)
        return;
    setStatus(Status::connecting);
    m_bridge->post([](CalendarThread& owner) { owner.connectService(); });
}

void DesktopCalendarBackend::fetchInstances(const QDateTime& from, const QDateTime& to, QObject* context,
                                            InstancesReply reply)
{
    if (m_status != Status::ready || !from.isValid() || !to.isValid() || from >= to) {
        answerLater(context, std::move(reply), CalendarFetch());
        return;
    }
    const quint64 id = ++m_nextId;
    m_fetches.emplace(id, PendingFetch{context, std::move(reply)});
    // The library expands recurrences on the calling thread (a busy month
    // took 50-200 ms here): on the calendar thread, a month switch never
    // waits for it.
    m_bridge->post([id, from, to, zone = QTimeZone::systemTimeZoneId(),
                    bridge = m_bridge.get()](CalendarThread& owner) {
        CalendarFetch found = owner.fetch(from, to, zone);
        bridge->toMain<DesktopCalendarBackend>(
            [id, found = std::move(found)](DesktopCalendarBackend& main) { main.fetched(id, found); });
    });
}

void DesktopCalendarBackend::addEvent(const QString& title, const QDateTime& start, const QDateTime& end,
                                      QObject* context, SaveReply reply)
{
    if (m_status != Status::ready || !start.isValid() || !end.isValid()) {
        answerLater(context, std::move(reply), false);
        return;
    }
    const quint64 id = ++m_nextId;
    const SharedCancel cancel = newCancellable();
    m_saves.emplace(id, PendingSave{context, std::move(reply), cancel});
    m_bridge->post([id, title, from = start.toSecsSinceEpoch(), to = end.toSecsSinceEpoch(),
                    zone = QTimeZone::systemTimeZoneId(), cancel](CalendarThread& owner) {
        owner.add(id, title, from, to, zone, cancel);
    });
    // A service that never answers gets a failure in the end, not silence.
    QTimer::singleShot(kSaveAnswerMs, this, [this, id] {
        const auto it = m_saves.find(id);
        if (it == m_saves.end())
            return;
        g_cancellable_cancel(it->second.cancel.get());
        saved(id, false);
    });
}

} // namespace

std::unique_ptr<CalendarBackend> CalendarBackend::createDesktop(const QString& consentFile)
{
    return std::make_unique<DesktopCalendarBackend>(consentFile);
}

QString CalendarBackend::defaultConsentFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/tindelle/calendar-access");
}
