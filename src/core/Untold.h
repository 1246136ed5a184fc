#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <utility>

// What a store has to tell the user (another program's write it could not
// simply take) and no view has told yet. A tool's views come and go with
// every switch, so the store keeps each notice here until a view takes it:
// when the view is made and whenever the store signals a new one. Each is
// told once, also when the tool was not shown at the time.
template <typename Notice>
class Untold
{
public:
    void add(Notice notice) { m_notices.append(std::move(notice)); }
    QList<Notice> take() { return std::exchange(m_notices, {}); }

private:
    QList<Notice> m_notices;
};

// Has `view` tell, through `tell`, what `untold` holds: what waited before it
// was made, and what comes each time `store` emits `signal`. Queued both
// ways: the store signals in the middle of a write, and a view being made
// is not yet ready to show anything.
template <typename Notice, typename Store, typename Signal, typename Tell>
void tellUntold(QObject* view, Store* store, Signal signal, Untold<Notice>& untold, Tell tell)
{
    auto drain = [&untold, tell] {
        for (const Notice& notice : untold.take())
            tell(notice);
    };
    QObject::connect(store, signal, view, drain, Qt::QueuedConnection);
    QMetaObject::invokeMethod(view, drain, Qt::QueuedConnection);
}
