#pragma once

#include "canvas/CanvasDoc.h"

#include <QObject>

#include <functional>

class Defaults;

// The canvases. For now one unsaved canvas that the demo option can fill.
class CanvasStore : public QObject
{
    Q_OBJECT
public:
    CanvasStore(const QString& dataDirectory, Defaults& defaults, QObject* parent = nullptr);

    const QList<CanvasDoc>& docs() const { return m_docs; }
    QUuid currentID() const { return m_currentID; }

    // Applies a change to the current canvas; writes it only when save is true.
    void update(bool save, const std::function<void(CanvasDoc&)>& change);

Q_SIGNALS:
    void changed();

private:
    QString m_folder;
    Defaults& m_defaults;
    QList<CanvasDoc> m_docs;
    QUuid m_currentID;
};
