#pragma once

#include "core/Alert.h"
#include "panel/AlertHost.h"

#include <QList>
#include <QObject>
#include <QUrl>

class CanvasView;
class QMenu;

// The canvas tool's document commands with their dialogs and alerts: the
// title menu (the canvases, "New Canvas", opening a picture, exporting,
// deleting), picture import from the open dialog and by dropping a file on
// the tool, export through the save dialog, the delete confirmation, and the
// alert for whatever the view model reports as a problem.
class CanvasFiles : public QObject
{
    Q_OBJECT
public:
    explicit CanvasFiles(CanvasView& view);

    // Tests see the alerts and answer the confirmation through sinks.
    void setAlertSink(AlertHost::AlertSink sink) { m_alerts.setAlertSink(std::move(sink)); }
    void setConfirmSink(AlertHost::ConfirmSink sink) { m_alerts.setConfirmSink(std::move(sink)); }

    void fillMenu(QMenu& menu);
    void openImage();
    void importImage(const QString& path);
    void exportCanvas();
    void askDelete();
    // The first dropped item is imported when it is a file on this computer
    // (read after the drop has finished); a web address is never fetched and
    // gets the alert. False (refused) when nothing was dropped.
    bool handleDrop(const QList<QUrl>& urls);

    Alert deleteQuestion() const;
    static Alert trashFailedAlert(const Trash::Result& result);
    // Another program's version of canvas `name` was kept aside at `path`.
    static Alert keptAsideAlert(const QString& name, const QString& path);

private:
    // Shows the view model's problem, if any, until it is closed.
    void showProblem();

    CanvasView& m_view;
    AlertHost m_alerts;
    bool m_showing = false;
};
