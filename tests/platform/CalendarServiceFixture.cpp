/*
 * Acts on the calendar service through blocking libedataserver and libecal calls, so a test can go
 * straight on to what the backend makes of a change. The constructor opens the source registry;
 * calendars are looked up there by UID, and calls on events go through one client per calendar,
 * opened on first use and then reused. The registry and the clients stay open between calls, while
 * other objects are released by the method that asked for them. Check error() first: without a
 * registry the lookups find nothing, and addCalendar() needs one.
 */
#include "platform/CalendarServiceFixture.h"

#include <QHash>
#include <QSet>

#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

struct CalendarServiceFixture::Private
{
    ESourceRegistry* registry = nullptr;
    QHash<QString, ECalClient*> clients;

    // Hands out a new reference that the caller must unref. Null means that the registry didn't
    // open or knows no calendar of this UID.
    ESource* source(const QString& uid) const
    {
        return registry ? e_source_registry_ref_source(registry, uid.toUtf8().constData()) : nullptr;
    }

    // Lends a pointer whose reference stays with the hash, so callers don't unref it and can't
    // keep it past forgetConnections(). A failed connection isn't stored, so the next call tries
    // again.
    ECalClient* client(const QString& uid)
    {
        if (ECalClient* known = clients.value(uid))
            return known;
        ESource* s = source(uid);
        if (!s)
            return nullptr;
        EClient* c = e_cal_client_connect_sync(s, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, nullptr);
        g_object_unref(s);
        if (!c)
            return nullptr;
        clients.insert(uid, E_CAL_CLIENT(c));
        return E_CAL_CLIENT(c);
    }
};

// Failure is left in m_error instead of stopping the test here. A service that answers but has no
// default calendar counts as failed too, though its registry stays open.
CalendarServiceFixture::CalendarServiceFixture() : d(std::make_unique<Private>())
{
    GError* error = nullptr;
    d->registry = e_source_registry_new_sync(nullptr, &error);
    if (!d->registry) {
        m_error = QString::fromUtf8(error ? error->message : "no registry");
        g_clear_error(&error);
        return;
    }
    if (defaultCalendar().isEmpty())
        m_error = QStringLiteral("the calendar service offers no default calendar");
}

CalendarServiceFixture::~CalendarServiceFixture()
{
    forgetConnections();
    if (d->registry)
        g_object_unref(d->registry);
}

QString CalendarServiceFixture::defaultCalendar() const
{
    ESource* s = d->registry ? e_source_registry_ref_default_calendar(d->registry) : nullptr;
    if (!s)
        return {};
    const QString uid = QString::fromUtf8(e_source_get_uid(s));
    g_object_unref(s);
    return uid;
}

// Builds the source in memory, then commits it to the registry, which is when the service learns
// of it. The UID is made with the source, so it is known even when the commit fails; an empty
// result tells of the failure.
QString CalendarServiceFixture::addCalendar(const QString& name, const QString& color)
{
    GError* error = nullptr;
    ESource* s = e_source_new(nullptr, nullptr, &error);
    g_clear_error(&error);
    if (!s)
        return {};
    e_source_set_display_name(s, name.toUtf8().constData());
    e_source_set_parent(s, "local-stub");
    // The extension is created if the source has none and stays owned by it. A calendar extension
    // is both a selectable and a backend one, so both casts work on the same object.
    auto* extension = E_SOURCE_SELECTABLE(e_source_get_extension(s, E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
    e_source_selectable_set_color(extension, color.isEmpty() ? nullptr : color.toUtf8().constData());
    const bool ok = e_source_registry_commit_source_sync(d->registry, s, nullptr, &error);
    g_clear_error(&error);
    const QString uid = QString::fromUtf8(e_source_get_uid(s));
    g_object_unref(s);
    return ok ? uid : QString();
}

// The colour text is passed on unchecked, so a test can store one that nobody can read. The change
// stays in this process until e_source_write_sync() sends it.
bool CalendarServiceFixture::setColor(const QString& calendarUid, const QString& color)
{
    ESource* s = d->source(calendarUid);
    if (!s)
        return false;
    auto* extension = E_SOURCE_SELECTABLE(e_source_get_extension(s, E_SOURCE_EXTENSION_CALENDAR));
    e_source_selectable_set_color(extension, color.isEmpty() ? nullptr : color.toUtf8().constData());
    const bool ok = e_source_write_sync(s, nullptr, nullptr);
    g_object_unref(s);
    return ok;
}

bool CalendarServiceFixture::setEnabled(const QString& calendarUid, bool enabled)
{
    ESource* s = d->source(calendarUid);
    if (!s)
        return false;
    e_source_set_enabled(s, enabled);
    const bool ok = e_source_write_sync(s, nullptr, nullptr);
    g_object_unref(s);
    return ok;
}

// The setter reports nothing, so success is judged by reading the default back.
bool CalendarServiceFixture::setDefaultCalendar(const QString& calendarUid)
{
    ESource* s = d->source(calendarUid);
    if (!s)
        return false;
    e_source_registry_set_default_calendar(d->registry, s);
    g_object_unref(s);
    return defaultCalendar() == calendarUid;
}

QString CalendarServiceFixture::birthdaysCalendar() const
{
    ESource* s = d->registry ? e_source_registry_ref_source(d->registry, "birthdays") : nullptr;
    if (!s)
        return {};
    g_object_unref(s);
    return QStringLiteral("birthdays");
}

void CalendarServiceFixture::forgetConnections()
{
    for (ECalClient* c : std::as_const(d->clients))
        g_object_unref(c);
    d->clients.clear();
}

bool CalendarServiceFixture::addEvent(const QString& calendarUid, const QString& vevent)
{
    ECalClient* c = d->client(calendarUid);
    if (!c)
        return false;
    ICalComponent* component = i_cal_component_new_from_string(vevent.toUtf8().constData());
    if (!component)
        return false;
    gchar* uid = nullptr;
    GError* error = nullptr;
    const bool ok = e_cal_client_create_object_sync(c, component, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    if (error)
        qWarning("adding an event failed: %s", error->message);
    g_clear_error(&error);
    g_free(uid);
    g_object_unref(component);
    return ok;
}

// Text that doesn't parse is left out of the request, so the result speaks for the parsed events
// alone.
bool CalendarServiceFixture::addEvents(const QString& calendarUid, const QStringList& vevents)
{
    ECalClient* c = d->client(calendarUid);
    if (!c)
        return false;
    GSList* components = nullptr;
    for (const QString& vevent : vevents) {
        // Prepending avoids a walk to the list's end for each event; the reversal below brings
        // back the given order.
        if (ICalComponent* component = i_cal_component_new_from_string(vevent.toUtf8().constData()))
            components = g_slist_prepend(components, component);
    }
    components = g_slist_reverse(components);
    GSList* uids = nullptr;
    GError* error = nullptr;
    const bool ok = e_cal_client_create_objects_sync(c, components, E_CAL_OPERATION_FLAG_NONE, &uids, nullptr, &error);
    if (error)
        qWarning("adding events failed: %s", error->message);
    g_clear_error(&error);
    g_slist_free_full(uids, g_free);
    g_slist_free_full(components, g_object_unref);
    return ok;
}

bool CalendarServiceFixture::changeOccurrence(const QString& calendarUid, const QString& vevent)
{
    ECalClient* c = d->client(calendarUid);
    if (!c)
        return false;
    ICalComponent* component = i_cal_component_new_from_string(vevent.toUtf8().constData());
    if (!component)
        return false;
    GError* error = nullptr;
    const bool ok =
        e_cal_client_modify_object_sync(c, component, E_CAL_OBJ_MOD_THIS, E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
    if (error)
        qWarning("changing an occurrence failed: %s", error->message);
    g_clear_error(&error);
    g_object_unref(component);
    return ok;
}

bool CalendarServiceFixture::clear(const QString& calendarUid)
{
    ECalClient* c = d->client(calendarUid);
    if (!c)
        return false;
    GSList* objects = nullptr;
    if (!e_cal_client_get_object_list_as_comps_sync(c, "#t", &objects, nullptr, nullptr))
        return false;
    bool ok = true;
    // A series and its changed occurrences share a UID and go together.
    QSet<QByteArray> removed;
    for (GSList* it = objects; it; it = it->next) {
        ECalComponentId* id = e_cal_component_get_id(E_CAL_COMPONENT(it->data));
        const QByteArray uid(e_cal_component_id_get_uid(id));
        if (!removed.contains(uid)) {
            // A series with one changed occurrence is listed as two components. The first removal
            // takes both, and a second would fail on the missing UID and spoil the result.
            removed.insert(uid);
            // The earlier result is joined in last, so that removal goes on after a failure.
            ok = e_cal_client_remove_object_sync(c, uid.constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                                 E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr)
                 && ok;
        }
        e_cal_component_id_free(id);
    }
    g_slist_free_full(objects, g_object_unref);
    return ok;
}

// An empty list can also mean that the calendar couldn't be opened or read.
QStringList CalendarServiceFixture::events(const QString& calendarUid)
{
    QStringList texts;
    ECalClient* c = d->client(calendarUid);
    GSList* objects = nullptr;
    if (!c || !e_cal_client_get_object_list_sync(c, "#t", &objects, nullptr, nullptr))
        return texts;
    for (GSList* it = objects; it; it = it->next) {
        gchar* text = i_cal_component_as_ical_string(I_CAL_COMPONENT(it->data));
        texts.append(QString::fromUtf8(text));
        g_free(text);
    }
    g_slist_free_full(objects, g_object_unref);
    return texts;
}

QDateTime CalendarServiceFixture::eventStart(const QString& calendarUid, const QString& eventUid)
{
    return eventTime(calendarUid, eventUid, false);
}

QDateTime CalendarServiceFixture::eventEnd(const QString& calendarUid, const QString& eventUid)
{
    return eventTime(calendarUid, eventUid, true);
}

// Reads the property, then resolves its TZID with the zone the calendar holds. For a TZID of
// Europe/Berlin, 09:00 in July gives 07:00 UTC.
QDateTime CalendarServiceFixture::eventTime(const QString& calendarUid, const QString& eventUid, bool end)
{
    ECalClient* c = d->client(calendarUid);
    ICalComponent* event = nullptr;
    if (!c || !e_cal_client_get_object_sync(c, eventUid.toUtf8().constData(), nullptr, &event, nullptr, nullptr))
        return {};
    QDateTime moment;
    const ICalPropertyKind kind = end ? I_CAL_DTEND_PROPERTY : I_CAL_DTSTART_PROPERTY;
    ICalProperty* property = i_cal_component_get_first_property(event, kind);
    ICalTime* time =
        property ? (end ? i_cal_property_get_dtend(property) : i_cal_property_get_dtstart(property)) : nullptr;
    ICalParameter* tzid = property ? i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER) : nullptr;
    ICalTimezone* zone = nullptr;
    if (tzid)
        e_cal_client_get_timezone_sync(c, i_cal_parameter_get_tzid(tzid), &zone, nullptr, nullptr);
    // A TZID without a known zone gives no moment rather than a wrong one. Without a TZID the zone
    // is null and the time counts as UTC, as one ending in Z is.
    if (time && (zone || !tzid))
        moment = QDateTime::fromSecsSinceEpoch(qint64(i_cal_time_as_timet_with_zone(time, zone)));
    // These may be null here, which g_clear_object() accepts. The zone belongs to the client and
    // isn't released.
    g_clear_object(&tzid);
    g_clear_object(&property);
    g_clear_object(&time);
    g_object_unref(event);
    return moment;
}
