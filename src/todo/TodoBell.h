#pragma once

#include "platform/NotificationCentre.h"
#include "todo/TodoItem.h"

// The reminder side of the to-do list: turns an item's reminder into a
// notification request of the application's notification centre, under the
// item's identifier, titled "To Do" with the item's text as body.
// The store makes no calls into it in a test run.
class TodoBell
{
public:
    explicit TodoBell(NotificationCentre& centre);

    // Adds or replaces the item's pending request; an item without a reminder
    // asks for nothing.
    void schedule(const TodoItem& item);
    // Withdraws the pending request of that identifier, if there is one.
    void withdraw(const QUuid& id);

    // At launch: a reminder that fell due while Tindelle was not running is
    // shown now, once, saying when it was due. One that was shown when it fell
    // due is not shown again.
    void presentMissed(const TodoItem& item);
    // Once launch has looked at every due reminder, the record of shown ones
    // has done its work.
    void forgetDelivered();

    static NotificationRequest request(const TodoItem& item);
    static QString missedBody(const TodoItem& item);

private:
    NotificationCentre& m_centre;
};
