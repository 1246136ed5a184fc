#include "todo/TodoBell.h"

#include "core/DocumentId.h"

#include "todo/ReminderText.h"

namespace {
const QString kTitle = QStringLiteral("To Do");
}

TodoBell::TodoBell(NotificationCentre& centre)
    : m_centre(centre)
{
}

NotificationRequest TodoBell::request(const TodoItem& item)
{
    return {DocumentId::text(item.id), kTitle, item.text, item.remind.value_or(QDateTime())};
}

QString TodoBell::missedBody(const TodoItem& item)
{
    if (!item.remind)
        return item.text;
    return item.text + QLatin1Char('\n') + QStringLiteral("Was due ") + ReminderText::full(*item.remind);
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
