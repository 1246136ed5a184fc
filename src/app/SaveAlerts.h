#pragma once

#include "panel/AlertHost.h"

#include <QObject>

class SaveFailures;
class QWidget;

// Tells the user of documents that could not be saved: each alert the
// failure list raises comes up over the panel, one at a time. The alert is
// shown on the next turn of the event loop, never inside the store's change
// that failed, and only while the panel is on screen: a failure while it is
// closed waits for it to open.
class SaveAlerts : public QObject
{
    Q_OBJECT
public:
    SaveAlerts(SaveFailures& failures, QWidget& owner);

    // Tests record the alerts instead of showing windows.
    void setAlertSink(AlertHost::AlertSink sink) { m_host.setAlertSink(std::move(sink)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showWaiting();

    SaveFailures& m_failures;
    QWidget& m_owner;
    AlertHost m_host;
    // An alert is up: those raised meanwhile follow it, not on top of it.
    bool m_showing = false;
};
