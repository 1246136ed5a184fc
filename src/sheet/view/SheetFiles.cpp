/*
 * Connects the sheet view's menu, dropped files and imports made elsewhere to the file commands,
 * and shows an alert when one of them goes wrong. A file from the menu or from a drop takes the
 * same route through openFile(), so both report alike. Export and deletion ask the user first and
 * then hand the work to SheetFileCommands.
 */
#include "sheet/view/SheetFiles.h"

#include "core/PanelController.h"
#include "panel/DocumentMenu.h"
#include "panel/FileDropTarget.h"
#include "platform/FileNames.h"
#include "root/AppModel.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/SheetView.h"
#include "sheet/view/SheetViewModel.h"

#include <QMenu>

// As a QObject child of the view, the object is deleted along with it.
SheetFiles::SheetFiles(SheetView& view)
    : QObject(&view)
    , m_view(view)
    , m_alerts(view)
{
    setObjectName(QStringLiteral("sheet.files"));
    new FileDropTarget(m_view, [this](const QList<QUrl>& urls) { return handleDrop(urls); });
    m_view.setSheetFileCommands([this](QMenu& menu) { fillMenu(menu); });
    // Told once each, also when the tool was not shown at the time.
    SheetStore& store = m_view.state().store();
    // Needs m_alerts, which the initialiser list has already built by now.
    tellOutsideNotices(this, store, m_alerts, &SheetFiles::keptAsideAlert);
    // A file handed over at launch is told as if it had been opened here.
    tellImports(this, store.importsToTell(), [this](ImportOutcome outcome) {
        // The model is fetched when the outcome arrives. A fully imported file shows no alert.
        SheetViewModel& model = m_view.state();
        if (outcome == ImportOutcome::refused)
            m_alerts.alert(SheetAlerts::openFailed(), &model.openFailed);
        else if (outcome == ImportOutcome::cutOff)
            m_alerts.alert(SheetAlerts::openCutOff(), &model.openCutOff);
    });
}

Alert SheetFiles::keptAsideAlert(const QString& name, const QString& path)
{
    return Alert::keptAside(QStringLiteral("sheet"), name, QStringLiteral("sheets folder"), path);
}

void SheetFiles::fillMenu(QMenu& menu)
{
    DocumentMenu::addCommands(menu, {
                                        {QStringLiteral("Open CSV File…"), [this] { chooseCSV(); }},
                                        {QStringLiteral("Export Sheet…"), [this] { exportSheet(); }},
                                        {QStringLiteral("Delete Sheet…"), [this] { askDelete(); }, true},
                                    });
}

void SheetFiles::chooseCSV()
{
    PanelController* panel = m_view.appModel().panel;
    // Without a panel there is no dialog to show, so the command does nothing.
    if (!panel)
        return;
    const std::optional<QString> path =
        panel->openFile({QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("txt")},
                        QStringLiteral("Choose a CSV or tab-separated file to view in Tindelle"));
    // No path means no file was chosen, and the current sheet and its draft stay untouched.
    if (path)
        openFile(*path);
}

void SheetFiles::openFile(const QString& path)
{
    SheetViewModel& model = m_view.state();
    // The import has already run when an alert appears: a cut-off file is on show behind its
    // message, while a refused one leaves the earlier sheet in place.
    switch (SheetFileCommands::openFile(model, path)) {
    case SheetFileCommands::OpenOutcome::failed: m_alerts.alert(SheetAlerts::openFailed(), &model.openFailed); break;
    case SheetFileCommands::OpenOutcome::cutOff: m_alerts.alert(SheetAlerts::openCutOff(), &model.openCutOff); break;
    case SheetFileCommands::OpenOutcome::opened: break;
    }
}

void SheetFiles::exportSheet()
{
    SheetViewModel& model = m_view.state();
    // writeExport() reads only the store, so the draft must be in it by now. It remains stored
    // even if no file is chosen afterwards.
    model.commit();
    const QString name = FileNames::exportName(model.store().current().name);
    // The order is part of the contract: the chosen position goes to separatorForFormat(), where 1
    // means tabs. Moving or adding an entry calls for a change there as well.
    const QList<SaveFormat> formats {
        {QStringLiteral("CSV, for Excel, Numbers and Google Sheets (.csv)"), QStringLiteral("csv")},
        {QStringLiteral("Tab-Separated Text (.tsv)"), QStringLiteral("tsv")},
    };
    PanelController* panel = m_view.appModel().panel;
    if (!panel)
        return;
    const std::optional<std::pair<QString, int>> chosen = panel->saveFile(name, formats);
    if (!chosen)
        return;
    if (!SheetFileCommands::writeExport(model, chosen->first, chosen->second))
        m_alerts.alert(SheetAlerts::exportFailed(), &model.exportFailed);
}

Alert SheetFiles::deleteQuestion() const
{
    return Alert::deleteQuestion(m_view.state().store().current().name);
}

void SheetFiles::askDelete()
{
    SheetViewModel& model = m_view.state();
    // Nothing is stored or deleted until the user agrees.
    if (!m_alerts.confirm(deleteQuestion(), QStringLiteral("Delete Sheet"), &model.confirmDelete))
        return;
    // The result is kept for the length of the statement because the alert is made from it.
    if (const Trash::Result moved = SheetFileCommands::deleteSheet(model); !moved)
        m_alerts.alert(SheetAlerts::trashFailed(moved), &model.trashFailed);
}

bool SheetFiles::handleDrop(const QList<QUrl>& urls)
{
    // The first callback opens the file as the menu does, the second shows the same alert as a
    // refused import. The result goes back to the drop target.
    return FileDropTarget::openFirstFile(
        *this, urls, [this](const QString& path) { openFile(path); },
        [this] { m_alerts.alert(SheetAlerts::openFailed(), &m_view.state().openFailed); });
}
