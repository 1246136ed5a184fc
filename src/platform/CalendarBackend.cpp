#include "platform/CalendarBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QTimeZone>

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <algorithm>
#include <mutex>
#include <vector>

// The desktop's calendars live in Evolution Data Server: GNOME Calendar,
// Evolution and online accounts all keep theirs there. Everything runs on the
// service's asynchronous calls; Qt's event loop runs GLib's main context, so
// their replies arrive on the main thread. Only the expansion of occurrences
// runs on worker threads; its results are handed back through the
// application's event queue.

namespace {

constexpr char kConsentText[] = "granted\n";
// Used for a calendar that has no colour of its own (or one we can't read).
const QColor kFallbackColor(0x35, 0x84, 0xe4);
// The library waits this long for a client to connect; all ones means "don't
// wait" (zero blocked for close to a minute here).
constexpr guint32 kDontWait = guint32(-1);

template<typename T>
struct GObjectRef
{
    T* ptr = nullptr;
    GObjectRef() = default;
    explicit GObjectRef(T* adopted) : ptr(adopted) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() { reset(); }
    void reset(T* adopted = nullptr)
    {
        if (ptr)
            g_object_unref(ptr);
        ptr = adopted;
    }
    T* get() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

// This computer's time zone as libical knows it, UTC when it has no match.
ICalTimezone* localZone()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty()) {
        if (ICalTimezone* zone = i_cal_timezone_get_builtin_timezone(id.constData()))
            return zone;
    }
    return i_cal_timezone_get_utc_timezone();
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
    if (i_cal_time_is_date(time))
        return date.startOfDay();
    gint hour = 0, minute = 0, second = 0;
    i_cal_time_get_time(time, &hour, &minute, &second);
    const QTime clock(hour, minute, std::min(second, 59));
    if (i_cal_time_is_utc(time))
        return QDateTime(date, clock, Qt::UTC).toLocalTime();
    if (ICalTimezone* zone = i_cal_time_get_timezone(time)) {
        const time_t secs = i_cal_time_as_timet_with_zone(time, zone);
        return QDateTime::fromSecsSinceEpoch(qint64(secs));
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

class DesktopCalendarBackend;

// One enabled calendar: its source, and once connected its client and the
// live view that tells us about changes.
struct Calendar
{
    QString uid;
    QString name;
    GObjectRef<ESource> source;
    GObjectRef<ECalClient> client;
    GObjectRef<ECalClientView> view;
    QColor color;
    bool connecting = false;
    std::vector<gulong> viewHandlers;
    gulong diedHandler = 0;
    // How long to wait before connecting again after the service went away;
    // doubled while it keeps going away soon after each connection.
    int retryMs = 1000;
    QElapsedTimer connectedFor;

    ~Calendar() { disconnect(); }

    void disconnect()
    {
        if (view) {
            for (gulong id : viewHandlers)
                g_signal_handler_disconnect(view.get(), id);
            e_cal_client_view_stop(view.get(), nullptr);
            view.reset();
        }
        viewHandlers.clear();
        if (client && diedHandler)
            g_signal_handler_disconnect(client.get(), diedHandler);
        diedHandler = 0;
        client.reset();
    }
};

// What an asynchronous call needs to find its way back: the backend (gone
// when it was deleted meanwhile) and the calendar it concerns.
struct CallContext
{
    QPointer<DesktopCalendarBackend> backend;
    QString calendarUid;
    int attempt = 0;
};

// One fetch over all connected calendars, answered when the last one is done.
struct FetchJob
{
    QPointer<QObject> backend; // a backend deleted meanwhile gives no answer
    QPointer<QObject> context;
    CalendarBackend::InstancesReply reply;
    QDateTime from, to;
    std::mutex lock;
    std::vector<QList<CalendarInstance>> parts;
};

// A connected calendar as a fetch sees it: the client (a reference of its
// own) and the colour.
struct FetchSource
{
    std::shared_ptr<ECalClient> client;
    QColor color;
};

struct FetchPart
{
    std::shared_ptr<FetchJob> job;
    size_t index = 0;
    QColor color;
};

struct SaveJob
{
    QPointer<QObject> context;
    CalendarBackend::SaveReply reply;
};

void answerLater(const QPointer<QObject>& context, std::function<void()> answer)
{
    // Posted to the application object, which outlives every caller, and
    // checked there on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context, answer = std::move(answer)] {
            if (context)
                answer();
        },
        Qt::QueuedConnection);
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

class DesktopCalendarBackend final : public CalendarBackend
{
public:
    explicit DesktopCalendarBackend(QString consentFile) : m_consentFile(std::move(consentFile))
    {
        m_cancel.reset(g_cancellable_new());
        m_workers.setMaxThreadCount(2);
    }

    ~DesktopCalendarBackend() override
    {
        g_cancellable_cancel(m_cancel.get());
        m_workers.clear();
        m_workers.waitForDone();
        dropRegistry();
    }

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

    void connectService() override
    {
        if (m_status == Status::connecting || m_status == Status::ready)
            return;
        // A registry from a failed attempt doesn't see a service that came up
        // since: start again from scratch.
        dropRegistry();
        ++m_attempt;
        setStatus(Status::connecting);
        auto* call = new CallContext{this, {}, m_attempt};
        e_source_registry_new(m_cancel.get(), &DesktopCalendarBackend::registryOpened, call);
    }

    void fetchInstances(const QDateTime& from, const QDateTime& to, QObject* context,
                        InstancesReply reply) override
    {
        auto job = std::make_shared<FetchJob>();
        job->backend = this;
        job->context = context;
        job->reply = std::move(reply);
        job->from = from;
        job->to = to;
        std::vector<Calendar*> clients;
        if (m_status == Status::ready && from.isValid() && to.isValid() && from < to) {
            for (auto& calendar : m_calendars)
                if (calendar->client)
                    clients.push_back(calendar.get());
        }
        if (clients.empty()) {
            finish(job);
            return;
        }
        job->parts.resize(clients.size());
        // A day on each side: the service's own idea of the edges (zero-length
        // events, all-day dates) must not decide; `overlaps` does.
        const time_t start = time_t(from.toSecsSinceEpoch() - 86400);
        const time_t end = time_t(to.toSecsSinceEpoch() + 86400);
        ICalTimezone* zone = localZone();
        auto sources = std::make_shared<std::vector<FetchSource>>();
        for (Calendar* calendar : clients) {
            if (e_cal_client_get_default_timezone(calendar->client.get()) != zone)
                e_cal_client_set_default_timezone(calendar->client.get(), zone);
            sources->push_back({std::shared_ptr<ECalClient>(E_CAL_CLIENT(g_object_ref(calendar->client.get())),
                                                            &g_object_unref),
                                calendar->color});
        }
        std::shared_ptr<GCancellable> cancel(G_CANCELLABLE(g_object_ref(m_cancel.get())), &g_object_unref);
        // The library expands recurrences on the calling thread: a busy month
        // took 50-200 ms here. That work goes to a worker, so a month switch
        // never waits for it; the answer comes back on the main thread.
        m_workers.start([job, sources, start, end, cancel] {
            for (size_t i = 0; i < sources->size(); ++i) {
                FetchPart part{job, i, (*sources)[i].color};
                e_cal_client_generate_instances_sync((*sources)[i].client.get(), start, end, cancel.get(),
                                                     &DesktopCalendarBackend::instanceFound, &part);
            }
            finish(job);
        });
    }

    void addEvent(const QString& title, const QDateTime& start, const QDateTime& end, QObject* context,
                  SaveReply reply) override
    {
        Calendar* target = defaultCalendar();
        if (!target || !target->client || e_client_is_readonly(E_CLIENT(target->client.get()))
            || !start.isValid() || !end.isValid()) {
            answerLater(context, [reply] { reply(false); });
            return;
        }
        ICalComponent* event = i_cal_component_new_vevent();
        gchar* uid = e_util_generate_uid();
        i_cal_component_set_uid(event, uid);
        g_free(uid);
        const QByteArray summary = title.toUtf8();
        i_cal_component_set_summary(event, summary.constData());
        ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
        auto setTime = [&](void (*setter)(ICalComponent*, ICalTime*), const QDateTime& when) {
            ICalTime* time = i_cal_time_new_from_timet_with_zone(time_t(when.toSecsSinceEpoch()), FALSE, utc);
            setter(event, time);
            g_object_unref(time);
        };
        setTime(&i_cal_component_set_dtstamp, QDateTime::currentDateTimeUtc());
        setTime(&i_cal_component_set_dtstart, start);
        setTime(&i_cal_component_set_dtend, end);
        auto* job = new SaveJob{context, std::move(reply)};
        e_cal_client_create_object(target->client.get(), event, E_CAL_OPERATION_FLAG_NONE, m_cancel.get(),
                                   &DesktopCalendarBackend::saved, job);
        g_object_unref(event);
    }

private:
    void setStatus(Status status)
    {
        if (m_status == status)
            return;
        m_status = status;
        Q_EMIT statusChanged();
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

    Calendar* find(const QString& uid) const
    {
        for (auto& calendar : m_calendars)
            if (calendar->uid == uid)
                return calendar.get();
        return nullptr;
    }

    Calendar* defaultCalendar() const
    {
        if (m_status != Status::ready || !m_registry)
            return nullptr;
        GObjectRef<ESource> source(e_source_registry_ref_default_calendar(m_registry.get()));
        if (!source)
            return nullptr;
        // A disabled default calendar is not among ours: saving there would
        // put the event where the agenda never shows it.
        return find(fromUtf8(e_source_get_uid(source.get())));
    }

    static void registryOpened(GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<CallContext> call(static_cast<CallContext*>(data));
        GError* error = nullptr;
        ESourceRegistry* registry = e_source_registry_new_finish(result, &error);
        g_clear_error(&error);
        DesktopCalendarBackend* self = call->backend.data();
        if (!self || call->attempt != self->m_attempt) {
            if (registry)
                g_object_unref(registry);
            return;
        }
        if (!registry) {
            self->setStatus(Status::unreachable);
            return;
        }
        self->m_registry.reset(registry);
        for (const char* signal : {"source-added", "source-removed", "source-enabled", "source-disabled",
                                   "source-changed"}) {
            self->m_registryHandlers.push_back(g_signal_connect_swapped(
                registry, signal, G_CALLBACK(&DesktopCalendarBackend::sourcesChanged), self));
        }
        // Without the service the registry still opens, empty and without a
        // default calendar: that is no calendar service.
        GObjectRef<ESource> fallback(e_source_registry_ref_default_calendar(registry));
        self->reconcile();
        if (!fallback || self->m_calendars.empty()) {
            self->dropRegistry();
            self->setStatus(Status::unreachable);
            return;
        }
        self->settleIfConnected();
    }

    static void sourcesChanged(DesktopCalendarBackend* self)
    {
        // Called by the registry on the main thread; the handlers go before
        // the backend does.
        self->reconcile();
        self->noteChange();
    }

    // Brings the calendar list in line with the registry's enabled calendars.
    void reconcile()
    {
        if (!m_registry)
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
        m_calendars = std::move(next);
        for (auto& calendar : m_calendars) {
            if (!calendar->client && !calendar->connecting) {
                calendar->connecting = true;
                auto* call = new CallContext{this, calendar->uid, m_attempt};
                e_cal_client_connect(calendar->source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, kDontWait,
                                     m_cancel.get(), &DesktopCalendarBackend::clientConnected, call);
            }
        }
    }

    // Ready once every calendar has answered its first connection, and at
    // least one of them is there to read.
    void settleIfConnected()
    {
        if (m_status != Status::connecting)
            return;
        bool anyClient = false;
        for (auto& calendar : m_calendars) {
            if (calendar->connecting)
                return;
            anyClient = anyClient || calendar->client;
        }
        if (!anyClient) {
            dropRegistry();
            setStatus(Status::unreachable);
            return;
        }
        setStatus(Status::ready);
    }

    static void clientConnected(GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<CallContext> call(static_cast<CallContext*>(data));
        GError* error = nullptr;
        EClient* client = e_cal_client_connect_finish(result, &error);
        g_clear_error(&error);
        GObjectRef<EClient> owned(client);
        DesktopCalendarBackend* self = call->backend.data();
        if (!self || call->attempt != self->m_attempt)
            return;
        Calendar* calendar = self->find(call->calendarUid);
        if (!calendar)
            return;
        if (!client) {
            self->connected(calendar);
            return;
        }
        auto* calClient = E_CAL_CLIENT(owned.ptr);
        owned.ptr = nullptr;
        calendar->client.reset(calClient);
        calendar->diedHandler =
            g_signal_connect(calClient, "backend-died", G_CALLBACK(&DesktopCalendarBackend::clientDied), self);
        calendar->connectedFor.start();
        // Without it, times without a zone come back as UTC.
        e_cal_client_set_default_timezone(calClient, localZone());
        // The calendar counts as connected once its live view runs, so that no
        // change made after we are ready goes unnoticed.
        auto* viewCall = new CallContext{self, calendar->uid, call->attempt};
        e_cal_client_get_view(calClient, "#t", self->m_cancel.get(), &DesktopCalendarBackend::viewOpened, viewCall);
    }

    void connected(Calendar* calendar)
    {
        calendar->connecting = false;
        if (m_status == Status::ready)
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
        DesktopCalendarBackend* self = call->backend.data();
        if (!self || call->attempt != self->m_attempt)
            return;
        Calendar* calendar = self->find(call->calendarUid);
        // A view of a client that died meanwhile is of no use.
        if (!calendar || E_CAL_CLIENT(source) != calendar->client.get())
            return;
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
                g_signal_connect_swapped(view, signal, G_CALLBACK(&DesktopCalendarBackend::viewReported), self));
        }
        calendar->view.reset(view);
        owned.ptr = nullptr;
        e_cal_client_view_start(view, nullptr);
        self->connected(calendar);
    }

    static void viewReported(DesktopCalendarBackend* self) { self->noteChange(); }

    // The service behind a calendar went away (it crashed, or was restarted
    // by an update). Its client is dead for good: connect again after a
    // pause, which starts the service anew; the calendar is read again once
    // it is back.
    static void clientDied(EClient* client, DesktopCalendarBackend* self)
    {
        for (auto& calendar : self->m_calendars) {
            if (E_CLIENT(calendar->client.get()) != client)
                continue;
            constexpr int kMaxRetryMs = 60'000;
            if (calendar->connectedFor.isValid() && calendar->connectedFor.elapsed() > kMaxRetryMs)
                calendar->retryMs = 1000;
            const int delay = calendar->retryMs;
            calendar->retryMs = std::min(calendar->retryMs * 2, kMaxRetryMs);
            // Let go of the client only once the library is done telling us.
            QTimer::singleShot(0, self, [self, uid = calendar->uid] {
                if (Calendar* dead = self->find(uid)) {
                    dead->disconnect();
                    dead->connecting = false;
                }
            });
            QTimer::singleShot(delay, self, [self, attempt = self->m_attempt] {
                if (attempt == self->m_attempt)
                    self->reconcile();
            });
            return;
        }
    }

    static gboolean instanceFound(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data,
                                  GCancellable*, GError**)
    {
        auto* part = static_cast<FetchPart*>(data);
        CalendarInstance instance;
        instance.start = toLocal(start);
        // An occurrence without a start has no day to be shown on; the
        // others of the calendar still count.
        if (!instance.start.isValid())
            return TRUE;
        instance.end = toLocal(end);
        if (!instance.end.isValid() || instance.end < instance.start)
            instance.end = instance.start;
        instance.allDay = start && i_cal_time_is_date(start);
        instance.eventId = fromUtf8(i_cal_component_get_uid(component));
        instance.title = fromUtf8(i_cal_component_get_summary(component));
        instance.color = part->color;
        if (!overlaps(instance, part->job->from, part->job->to))
            return TRUE;
        std::lock_guard guard(part->job->lock);
        part->job->parts[part->index].append(std::move(instance));
        return TRUE;
    }

    static void finish(const std::shared_ptr<FetchJob>& job)
    {
        answerLater(job->context, [job] {
            if (!job->backend)
                return;
            QList<CalendarInstance> all;
            {
                std::lock_guard guard(job->lock);
                for (auto& part : job->parts)
                    all.append(std::move(part));
            }
            job->reply(std::move(all));
        });
    }

    static void saved(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
        GError* error = nullptr;
        gchar* uid = nullptr;
        const bool ok = e_cal_client_create_object_finish(E_CAL_CLIENT(source), result, &uid, &error);
        g_free(uid);
        g_clear_error(&error);
        answerLater(job->context, [reply = std::move(job->reply), ok] { reply(ok); });
    }

    QString m_consentFile;
    Status m_status = Status::idle;
    int m_attempt = 0;
    bool m_changePosted = false;
    GObjectRef<GCancellable> m_cancel;
    GObjectRef<ESourceRegistry> m_registry;
    std::vector<gulong> m_registryHandlers;
    std::vector<std::unique_ptr<Calendar>> m_calendars;
    QThreadPool m_workers;
};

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
