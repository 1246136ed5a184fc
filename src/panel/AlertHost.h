#pragma once

#include "core/Alert.h"

#include <QString>

#include <functional>

class QWidget;

// Shows a tool's alerts and confirmations as small modal windows above the
// panel: an alert with one "OK", a question with the tool's destructive
// action and "Cancel". Keys typed for the document just before a window
// comes up never answer it: its buttons take keys only a moment after it
// shows. Tests hand in sinks that record what would be shown
// and answer the questions, so no window comes up.
class AlertHost
{
public:
    // Shows an alert and returns once it is closed.
    using AlertSink = std::function<void(const Alert& alert)>;
    // Asks a question with one action button; true when the action was chosen.
    using ConfirmSink = std::function<bool(const Alert& question, const QString& action)>;

    // The windows come up over `owner`'s window.
    explicit AlertHost(QWidget& owner);

    void setAlertSink(AlertSink sink) { m_alert = std::move(sink); }
    void setConfirmSink(ConfirmSink sink) { m_confirm = std::move(sink); }

    // Returns once the alert is closed; `showing`, when given, reads true
    // meanwhile (the tool's state flag for that alert).
    void alert(const Alert& alert, bool* showing = nullptr);
    // True when the user chose `action`; `asking` reads true meanwhile.
    bool confirm(const Alert& question, const QString& action, bool* asking = nullptr);

    // The windows themselves: the title in bold, wrapped to the box's width,
    // the message the smaller text below it, both shown as plain text; the
    // window's own title is the app's name.
    static void showAlert(QWidget* parent, const Alert& alert);
    static bool askConfirmation(QWidget* parent, const Alert& question, const QString& action);

private:
    QWidget& m_owner;
    AlertSink m_alert;
    ConfirmSink m_confirm;
};
