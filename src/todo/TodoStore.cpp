#include "todo/TodoStore.h"

TodoStore::TodoStore(const QString& dataDirectory, QObject* parent)
    : QObject(parent)
    , m_path(dataDirectory + QStringLiteral("/To Do.json"))
{
}
