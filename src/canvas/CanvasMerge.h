#pragma once

#include "canvas/CanvasDoc.h"

#include <QList>
#include <QStringList>
#include <QUuid>

// Another program's version of a canvas merged with ours, from the version
// both started from. Items go by id: one added on either side is kept in
// its place among its neighbours, one removed on one side and left as it
// was on the other goes, one changed on one side takes that change (ours
// when both changed it, and an item one side changed is never lost to the
// other side's removal). The order is ours unless only theirs changed it.
// The name, size and background are merged each as one value.
namespace CanvasMerge {

// What both sides changed, each to something else, where the merge kept
// ours: the items (an item changed here and removed there too), and
// whether the name, the size, the background.
struct Conflicts {
    QList<QUuid> items;
    bool name = false;
    bool size = false;
    bool background = false;

    bool any() const { return name || size || background || !items.isEmpty(); }
    // For the user: each item of `doc` by its kind and its words or emoji
    // where it has some (text \u201cHello\u201d, rectangle), in the canvas's
    // order, then "the name", "the size" and "the background" as they apply.
    QStringList described(const CanvasDoc& doc) const;
};

// `conflicts`, when given, is told what both sides changed.
CanvasDoc merged(const CanvasDoc& base, const CanvasDoc& ours, const CanvasDoc& theirs, Conflicts* conflicts = nullptr);

// Of the versions another program may have started from (RecentVersions),
// the one fewest items away from theirs; the oldest of equals (a newer one
// than theirs started from would count what was changed here in between as
// undone by theirs). `versions`
// is not empty.
const CanvasDoc& closestBase(const QList<CanvasDoc>& versions, const CanvasDoc& theirs);

} // namespace CanvasMerge
