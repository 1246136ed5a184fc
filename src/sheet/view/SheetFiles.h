#pragma once

#include "sheet/view/SheetFileCommands.h"

#include <QObject>

#include <functional>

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
    // Shows an alert and returns once it is closed.
    using AlertSink = std::function<void(const SheetAlert& alert)>;
    // Asks a question with one action button; true when the action was chosen.
    using ConfirmSink = std::function<bool(const SheetAlert& question, const QString& action)>;

    explicit SheetFiles(SheetView& view);

    // The alerts and the confirmation come up as message boxes unless a sink
    // is given.
    void setAlertSink(AlertSink sink) { m_alert = std::move(sink); }
    void setConfirmSink(ConfirmSink sink) { m_confirm = std::move(sink); }
    static void showAlert(QWidget* parent, const SheetAlert& alert);
    static bool askConfirmation(QWidget* parent, const SheetAlert& question, const QString& action);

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
    SheetAlert deleteQuestion() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void alert(const SheetAlert& alert, bool& flag);

    SheetView& m_view;
    AlertSink m_alert;
    ConfirmSink m_confirm;
};
