#include "canvas/view/CanvasFiles.h"

#include "canvas/CanvasStore.h"
#include "canvas/view/CanvasFileCommands.h"
#include "canvas/view/CanvasView.h"
#include "canvas/view/CanvasViewModel.h"
#include "core/PanelController.h"
#include "panel/DocumentMenu.h"
#include "panel/FileDropTarget.h"
#include "root/AppModel.h"

#include <QMenu>

CanvasFiles::CanvasFiles(CanvasView& view)
    : QObject(&view)
    , m_view(view)
    , m_alerts(view)
{
    setObjectName(QStringLiteral("canvas.files"));
    new FileDropTarget(m_view, [this](const QList<QUrl>& urls) { return handleDrop(urls); });
    // An export ends on its own time; what went wrong is said then, once
    // every view has taken up the end: the alert waits for an answer, and
    // the progress must not wait under it.
    // What the tool refuses elsewhere (a duplicate, a paste) is said too.
    connect(&view.state(), &CanvasViewModel::problemChanged, this, &CanvasFiles::showProblem, Qt::QueuedConnection);
    connect(&view.state(), &CanvasViewModel::exportChanged, this, [this] {
        if (!m_view.state().exportProgress())
            QMetaObject::invokeMethod(this, &CanvasFiles::showProblem, Qt::QueuedConnection);
    });
    // So does an import, read on a thread of its own.
    connect(&view.state(), &CanvasViewModel::importFinished, this, &CanvasFiles::showProblem);
    // Told once each, also when the tool was not shown at the time.
    CanvasStore& store = view.state().store();
    tellOutsideNotices(this, store, m_alerts, &CanvasFiles::keptAsideAlert);
}

Alert CanvasFiles::keptAsideAlert(const QString& name, const QString& path)
{
    return Alert::keptAside(QStringLiteral("canvas"), name, QStringLiteral("canvas folder"), path);
}

void CanvasFiles::fillMenu(QMenu& menu)
{
    CanvasViewModel& model = m_view.state();
    QList<DocumentMenu::Item> documents;
    for (const CanvasDoc& doc : model.store().docs()) {
        const QUuid id = doc.id;
        documents.append({doc.name, [&model, id] { model.switchCanvas(id); }});
    }
    DocumentMenu::fill(menu, documents,
                       {
                           {QStringLiteral("New Canvas"), [&model] { model.newCanvas(); }},
                           {QStringLiteral("Open Image File…"), [this] { openImage(); }},
                           {QStringLiteral("Export Canvas…"), [this] { exportCanvas(); }},
                           {QStringLiteral("Delete Canvas…"), [this] { askDelete(); }, true},
                       });
}

void CanvasFiles::openImage()
{
    m_view.state().openImage(m_view.appModel().panel);
    showProblem();
}

void CanvasFiles::importImage(const QString& path)
{
    m_view.state().importImage(path);
    showProblem();
}

void CanvasFiles::exportCanvas()
{
    m_view.state().exportCanvas(m_view.appModel().panel);
    showProblem();
}

Alert CanvasFiles::trashFailedAlert(const Trash::Result& result)
{
    return Alert::trashFailed(QStringLiteral("canvas"), result);
}

Alert CanvasFiles::deleteQuestion() const
{
    return Alert::deleteQuestion(m_view.state().current().name);
}

void CanvasFiles::askDelete()
{
    CanvasViewModel& model = m_view.state();
    if (!m_alerts.confirm(deleteQuestion(), CanvasFileCommands::kDeleteAction, &model.confirmDelete))
        return;
    if (const Trash::Result moved = model.deleteCanvas(); !moved)
        m_alerts.alert(trashFailedAlert(moved), &model.trashFailed);
}

bool CanvasFiles::handleDrop(const QList<QUrl>& urls)
{
    return FileDropTarget::openFirstFile(
        *this, urls, [this](const QString& path) { importImage(path); },
        [this] {
            m_view.state().setProblem(CanvasFileCommands::kNotAPicture);
            showProblem();
        });
}

void CanvasFiles::showProblem()
{
    CanvasViewModel& model = m_view.state();
    if (m_showing || !model.problem())
        return;
    m_showing = true;
    m_alerts.alert(Alert {*model.problem(), {}});
    m_showing = false;
    model.setProblem(std::nullopt);
}
