#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Sets the process time zone for one test case and puts the old one back.
// Dates must be made after the zone is set: a local date keeps the offset it
// was made with.
class ZoneGuard
{
public:
    explicit ZoneGuard(const QByteArray& zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard&) = delete;
    ZoneGuard& operator=(const ZoneGuard&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// A local date and time from "yyyy-MM-ddTHH:mm:ss[.zzz]" in the current zone.
inline QDateTime local(const char* text)
{
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    Q_ASSERT(t.isValid());
    return t;
}
