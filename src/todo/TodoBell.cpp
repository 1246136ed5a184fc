#include "todo/TodoBell.h"

#include "core/DocumentId.h"

#include "todo/ReminderText.h"
#include "todo/TodoText.h"

namespace {
const QString kTitle = QStringLiteral("To Do");

// A notification shows a few lines; an item of megabytes would otherwise go
// whole over the bus and into the pending list that outlives the run.
QString bodyText(const TodoItem& item)
{
    return TodoText::beginning(item.text);
}
}

TodoBell::TodoBell(NotificationCentre& centre)
    : m_centre(centre)
{
}

NotificationRequest TodoBell::request(const TodoItem& item)
{
    return {DocumentId::text(item.id), kTitle, bodyText(item), item.remind.value_or(QDateTime())};
}

QString TodoBell::missedBody(const TodoItem& item)
{
    if (!item.remind)
        return bodyText(item);
    return bodyText(item) + QLatin1Char('\n') + QStringLiteral("Was due ") + ReminderText::full(*item.remind);
}

void TodoBell::schedule(const TodoItem& item)
{
    if (!item.remind)
        return;
    m_centre.add(request(item));
}

void TodoBell::withdraw(const QUuid& id)
{
    m_centre.removePending({DocumentId::text(id)});
}

void TodoBell::presentMissed(const TodoItem& item)
{
    if (!item.remind || m_centre.wasDelivered(DocumentId::text(item.id), *item.remind))
        return;
    m_centre.present(kTitle, missedBody(item));
}

void TodoBell::forgetDelivered()
{
    m_centre.removeAllDelivered();
}
