#pragma once

#include "canvas/CanvasDoc.h"

// Another program's version of a canvas merged with ours, from the version
// both started from. Items go by id: one added on either side is kept in
// its place among its neighbours, one removed on one side and left as it
// was on the other goes, one changed on one side takes that change (ours
// when both changed it, and an item one side changed is never lost to the
// other side's removal). The order is ours unless only theirs changed it.
// The name, size and background are merged each as one value.
namespace CanvasMerge {

CanvasDoc merged(const CanvasDoc& base, const CanvasDoc& ours, const CanvasDoc& theirs);

// Of the versions another program may have started from (RecentVersions),
// the one fewest items away from theirs; the newest of equals. `versions`
// is not empty.
const CanvasDoc& closestBase(const QList<CanvasDoc>& versions, const CanvasDoc& theirs);

} // namespace CanvasMerge
