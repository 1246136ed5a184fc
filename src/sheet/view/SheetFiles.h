#pragma once

#include "panel/AlertHost.h"
#include "sheet/view/SheetFileCommands.h"

#include <QObject>
#include <QUrl>

class QMenu;
class QWidget;
class SheetView;

// The sheet tool's file commands with their dialogs and alerts: opening a CSV
// or tab-separated file (from the title menu or by dropping it on the tool),
// exporting the current sheet, and deleting it after a confirmation. Files are
// chosen through the panel's dialog services; without a panel nothing happens.
class SheetFiles : public QObject
{
    Q_OBJECT
public:
    explicit SheetFiles(SheetView& view);

    // The alerts and the confirmation come up as message boxes unless a sink
    // is given.
    void setAlertSink(AlertHost::AlertSink sink) { m_alerts.setAlertSink(std::move(sink)); }
    void setConfirmSink(AlertHost::ConfirmSink sink) { m_alerts.setConfirmSink(std::move(sink)); }

    // "Open CSV File…", "Export Sheet…" and "Delete Sheet…" in the title menu.
    void fillMenu(QMenu& menu);

    void chooseCSV();
    void openFile(const QString& path);
    void exportSheet();
    void askDelete();
    // The first dropped item is opened, when it is a file on this computer;
    // false (refused) when nothing was dropped. The file is read after the
    // drop has finished.
    bool handleDrop(const QList<QUrl>& urls);

    // The delete confirmation's question for the current sheet.
    Alert deleteQuestion() const;
    // Another program's version of sheet `name` was kept aside at `path`.
    static Alert keptAsideAlert(const QString& name, const QString& path);

private:
    SheetView& m_view;
    AlertHost m_alerts;
};
