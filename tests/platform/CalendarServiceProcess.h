#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>

// The process id of the calendar service on the test's session bus, 0 while
// there is none: tests stop, kill and wait for it by this.
inline uint calendarServicePid()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return 0;
    for (const QString& name : bus->registeredServiceNames().value())
        if (name.startsWith(QLatin1String("org.gnome.evolution.dataserver.Calendar")))
            return bus->servicePid(name).value();
    return 0;
}
