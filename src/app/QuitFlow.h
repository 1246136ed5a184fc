#pragma once

#include "core/Alert.h"
#include "core/SaveFailures.h"
#include "panel/AlertHost.h"

#include <QObject>
#include <QPointer>

class AppModel;
class QWidget;

// The one way a run ends, whoever asks: the Quit command and Ctrl+Q, the
// settings tool's button, or the desktop's SIGTERM, SIGINT or SIGHUP. Writes
// handed over finish, every document whose last write failed is written
// again, and what still can't be saved is said before it is lost: the user
// is asked ("Quit Anyway" or "Cancel", which keeps the app running); a
// signal, which has no one to ask, quits and names each document on the
// error output.
class QuitFlow : public QObject
{
    Q_OBJECT
public:
    enum class Asker { user, signal };

    explicit QuitFlow(AppModel& model, QObject* parent = nullptr);

    // The question comes up over this widget's window (the panel).
    void setDialogOwner(QWidget* owner) { m_owner = owner; }
    // Tests answer the question instead of a window.
    void setConfirmSink(AlertHost::ConfirmSink sink) { m_confirm = std::move(sink); }

    // Settles the documents for the end of the run; true when it may end
    // (everything saved, the user chose "Quit Anyway", or a signal asked).
    bool prepare(Asker asker);
    // prepare(), then ends the event loop with status 0 when it may.
    void quit(Asker asker);
    // The run is ending: quitting was prepared and may go ahead.
    bool isApproved() const { return m_approved; }
    // A question is up.
    bool isAsking() const { return m_asking; }

Q_SIGNALS:
    // The run is certain to end (a signal asked, or the quit was approved):
    // nothing new may be taken on.
    void ending();

public:
    // What the question says of the documents that couldn't be saved.
    static Alert question(const QList<SaveFailures::Failure>& failures);
    static inline const QString kQuitAnyway = QStringLiteral("Quit Anyway");

private:
    AppModel& m_model;
    QPointer<QWidget> m_owner;
    AlertHost::ConfirmSink m_confirm;
    bool m_approved = false;
    bool m_asking = false;
};
