#include "canvas/CanvasStore.h"

#include "core/DocumentId.h"

CanvasStore::CanvasStore(const QString& dataDirectory, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_folder(dataDirectory + QStringLiteral("/Canvas"))
    , m_defaults(defaults)
{
    CanvasDoc first;
    first.id = DocumentId::make();
    first.name = QStringLiteral("Canvas");
    m_docs.append(first);
    m_currentID = first.id;
}

void CanvasStore::update(bool save, const std::function<void(CanvasDoc&)>& change)
{
    Q_UNUSED(save);
    for (CanvasDoc& doc : m_docs) {
        if (doc.id == m_currentID) {
            change(doc);
            Q_EMIT changed();
            return;
        }
    }
}
