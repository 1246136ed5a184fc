#include "app/SaveAlerts.h"

#include "core/SaveFailures.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

SaveAlerts::SaveAlerts(SaveFailures& failures, QWidget& owner)
    : QObject(&owner)
    , m_failures(failures)
    , m_owner(owner)
    , m_host(owner)
{
    connect(&failures, &SaveFailures::alertWaiting, this, &SaveAlerts::showWaiting, Qt::QueuedConnection);
    owner.installEventFilter(this);
}

bool SaveAlerts::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_owner && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, &SaveAlerts::showWaiting);
    return QObject::eventFilter(watched, event);
}

void SaveAlerts::showWaiting()
{
    if (m_showing)
        return;
    m_showing = true;
    while (m_owner.isVisible()) {
        const std::optional<Alert> alert = m_failures.takeWaiting();
        if (!alert)
            break;
        m_host.alert(*alert);
    }
    m_showing = false;
}
