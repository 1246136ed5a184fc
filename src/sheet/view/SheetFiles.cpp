#include "sheet/view/SheetFiles.h"

#include "app/AppModel.h"
#include "app/PanelController.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/SheetView.h"
#include "sheet/view/SheetViewModel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

namespace {

// Message boxes come up above the panel, which itself stays on top.
void prepare(QMessageBox& box, const SheetAlert& alert)
{
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(alert.title);
    box.setText(alert.title);
    if (!alert.message.isEmpty())
        box.setInformativeText(alert.message);
}

} // namespace

SheetFiles::SheetFiles(SheetView& view)
    : QObject(&view)
    , m_view(view)
{
    setObjectName(QStringLiteral("sheet.files"));
    m_view.setAcceptDrops(true);
    m_view.installEventFilter(this);
    m_view.setSheetFileCommands([this](QMenu& menu) { fillMenu(menu); });
}

void SheetFiles::showAlert(QWidget* parent, const SheetAlert& alert)
{
    QMessageBox box(parent);
    prepare(box, alert);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

bool SheetFiles::askConfirmation(QWidget* parent, const SheetAlert& question, const QString& action)
{
    QMessageBox box(parent);
    prepare(box, question);
    QPushButton* act = box.addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == act;
}

void SheetFiles::fillMenu(QMenu& menu)
{
    menu.addAction(QStringLiteral("Open CSV File…"), this, &SheetFiles::chooseCSV);
    menu.addAction(QStringLiteral("Export Sheet…"), this, &SheetFiles::exportSheet);
    QAction* remove = menu.addAction(QStringLiteral("Delete Sheet…"), this, &SheetFiles::askDelete);
    remove->setProperty("destructive", true);
}

void SheetFiles::alert(const SheetAlert& shown, bool& flag)
{
    flag = true;
    if (m_alert)
        m_alert(shown);
    else
        showAlert(m_view.window(), shown);
    flag = false;
}

void SheetFiles::chooseCSV()
{
    PanelController* panel = m_view.appModel().panel;
    if (!panel)
        return;
    const std::optional<QString> path =
        panel->openFile({QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("txt")},
                        QStringLiteral("Choose a CSV or tab-separated file to view in Tindelle"));
    if (path)
        openFile(*path);
}

void SheetFiles::openFile(const QString& path)
{
    SheetViewModel& model = m_view.state();
    switch (SheetFileCommands::openFile(model, path)) {
    case SheetFileCommands::OpenOutcome::failed: alert(SheetAlert::openFailed(), model.openFailed); break;
    case SheetFileCommands::OpenOutcome::cutOff: alert(SheetAlert::openCutOff(), model.openCutOff); break;
    case SheetFileCommands::OpenOutcome::opened: break;
    }
}

void SheetFiles::exportSheet()
{
    SheetViewModel& model = m_view.state();
    model.commit();
    const QString name = SheetFileCommands::exportName(model.store().current().name);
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
        alert(SheetAlert::exportFailed(), model.exportFailed);
}

SheetAlert SheetFiles::deleteQuestion() const
{
    return {QStringLiteral("Delete \u201c") + m_view.state().store().current().name + QStringLiteral("\u201d?"),
            QStringLiteral("This can't be undone.")};
}

void SheetFiles::askDelete()
{
    SheetViewModel& model = m_view.state();
    model.confirmDelete = true;
    const SheetAlert question = deleteQuestion();
    const QString action = QStringLiteral("Delete Sheet");
    const bool confirmed = m_confirm ? m_confirm(question, action) : askConfirmation(m_view.window(), question, action);
    model.confirmDelete = false;
    if (confirmed)
        SheetFileCommands::deleteSheet(model);
}

bool SheetFiles::handleDrop(const QList<QUrl>& urls)
{
    const SheetFileCommands::DropChoice choice = SheetFileCommands::chooseDrop(urls);
    if (choice.kind == SheetFileCommands::DropChoice::refused)
        return false;
    // Reading and any alert wait until the drag has finished.
    QTimer::singleShot(0, this, [this, choice] {
        if (choice.kind == SheetFileCommands::DropChoice::localFile)
            openFile(choice.path);
        else
            alert(SheetAlert::openFailed(), m_view.state().openFailed);
    });
    return true;
}

bool SheetFiles::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_view)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Anything that carries an address is offered; there is no highlight.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasUrls())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData()->hasUrls() && handleDrop(drop->mimeData()->urls()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
