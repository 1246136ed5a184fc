#include "todo/TodoMerge.h"

#include "core/KeyedMerge.h"

#include <QHash>

#include <algorithm>

namespace TodoMerge {

namespace {

using Index = QHash<QUuid, qsizetype>;

Index indexById(const QList<TodoItem>& items)
{
    Index index;
    index.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        index.insert(items.at(i).id, i);
    return index;
}

} // namespace

QList<TodoItem> merged(const QList<TodoItem>& base, const QList<TodoItem>& ours, const QList<TodoItem>& theirs,
                       QList<TodoItem>* overruled)
{
    const auto overrule = [&](const TodoItem& their) {
        if (overruled)
            overruled->append(their);
    };
    const Index inBase = indexById(base);
    const Index inOurs = indexById(ours);
    const Index inTheirs = indexById(theirs);
    QList<TodoItem> result;
    result.reserve(ours.size() + theirs.size());
    for (const TodoItem& their : theirs) {
        const qsizetype o = inOurs.value(their.id, -1);
        const qsizetype b = inBase.value(their.id, -1);
        if (o < 0) {
            // Removed by us: it goes, unless they changed it since.
            if (b >= 0 && base.at(b) == their)
                continue;
            result.append(their);
            continue;
        }
        const TodoItem& our = ours.at(o);
        if (b < 0) {
            result.append(our);
            // Added on both sides under one identifier: a text of theirs
            // stays as an item of its own, like a text both changed.
            if (our.text != their.text) {
                TodoItem theirText = their;
                theirText.id = QUuid::createUuid();
                result.append(theirText);
            } else if (!(our == their)) {
                overrule(their);
            }
            continue;
        }
        const TodoItem& was = base.at(b);
        TodoItem item = their;
        if (our.done != was.done)
            item.done = our.done;
        if (our.remind != was.remind)
            item.remind = our.remind;
        const bool bothRetold = our.text != was.text && their.text != was.text && our.text != their.text;
        if (our.text != was.text)
            item.text = our.text;
        result.append(item);
        // Theirs of a text both changed keeps its reminder with it.
        if (!bothRetold && changedOnBothSides(was.remind, our.remind, their.remind))
            overrule(their);
        if (bothRetold) {
            TodoItem theirText = their;
            theirText.id = QUuid::createUuid();
            result.append(theirText);
        }
    }
    // What only ours holds: added by us, or removed by them after we changed it.
    for (qsizetype i = 0; i < ours.size(); ++i) {
        const TodoItem& our = ours.at(i);
        if (inTheirs.contains(our.id))
            continue;
        if (const qsizetype b = inBase.value(our.id, -1); b >= 0 && base.at(b) == our)
            continue;
        qsizetype at = 0;
        for (qsizetype before = i - 1; before >= 0; --before) {
            const QUuid& id = ours.at(before).id;
            const auto it = std::find_if(result.cbegin(), result.cend(), [&](const TodoItem& x) { return x.id == id; });
            if (it != result.cend()) {
                at = it - result.cbegin() + 1;
                break;
            }
        }
        result.insert(at, our);
    }
    return orderedTodoItems(result);
}

const QList<TodoItem>& closestBase(const QList<QList<TodoItem>>& versions, const QList<TodoItem>& theirs)
{
    Q_ASSERT(!versions.isEmpty());
    const Index inTheirs = indexById(theirs);
    qsizetype best = 0;
    qsizetype fewest = -1;
    qsizetype mostShared = 0;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        qsizetype differing = theirs.size();
        qsizetype shared = 0;
        for (const TodoItem& item : versions.at(i)) {
            const qsizetype t = inTheirs.value(item.id, -1);
            if (t < 0)
                ++differing;
            else if (theirs.at(t) == item)
                --differing;
            if (t >= 0)
                ++shared;
        }
        // Of lists as far apart, the one holding more of their items: an
        // item's id is made once, so theirs holding it was made on a list
        // that held it.
        if (fewest < 0 || differing < fewest || (differing == fewest && shared > mostShared)) {
            fewest = differing;
            mostShared = shared;
            best = i;
        }
    }
    return versions.at(best);
}

} // namespace TodoMerge
