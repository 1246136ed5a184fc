#pragma once

#include <QObject>

// The user's calendars. Until the calendar tool lands this only reports that
// no access has been granted.
class CalendarStore : public QObject
{
    Q_OBJECT
public:
    explicit CalendarStore(QObject* parent = nullptr) : QObject(parent) {}
    bool authorized() const { return m_authorized; }

Q_SIGNALS:
    void authorizedChanged();

private:
    bool m_authorized = false;
};
