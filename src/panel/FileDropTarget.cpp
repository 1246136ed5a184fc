#include "panel/FileDropTarget.h"

#include "core/DocumentDrop.h"
#include "panel/TypedText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

FileDropTarget::FileDropTarget(QWidget& view, DropHandler onDrop)
    : QObject(&view)
    , m_view(view)
    , m_onDrop(std::move(onDrop))
{
    m_view.setAcceptDrops(true);
    m_view.installEventFilter(this);
}

bool FileDropTarget::openFirstFile(QObject& context, const QList<QUrl>& urls,
                                   const std::function<void(const QString& path)>& open,
                                   const std::function<void()>& notLocal)
{
    const DocumentDrop::Choice choice = DocumentDrop::choose(urls);
    if (choice.kind == DocumentDrop::Choice::refused)
        return false;
    // Reading and any alert wait until the drag has finished.
    QTimer::singleShot(0, &context, [choice, open, notLocal] {
        if (choice.kind == DocumentDrop::Choice::localFile)
            open(choice.path);
        else
            notLocal();
    });
    return true;
}

bool FileDropTarget::eventFilter(QObject* watched, QEvent* event)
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
        // A drop takes no focus: what is being typed in the tool goes to the
        // document it was typed in before a dropped file may become current.
        if (drop->mimeData()->hasUrls())
            TypedText::settle(&m_view);
        if (drop->mimeData()->hasUrls() && m_onDrop && m_onDrop(drop->mimeData()->urls()))
            drop->acceptProposedAction();
        else
            drop->ignore();
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
