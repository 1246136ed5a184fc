#pragma once

#include "sheet/engine/Sheet.h"

// Another program's version of a sheet (a sync client, a script) merged with
// ours, from the version both started from: cell by cell, and so the sizes
// of rows and columns and the formats, so what each side changed stays. A
// cell both changed keeps ours. The name is merged as one value.
namespace SheetMerge {

Sheet merged(const Sheet& base, const Sheet& ours, const Sheet& theirs);

// Of the versions another program may have started from (RecentVersions),
// the one fewest cells, sizes or formats away from theirs; the newest of
// equals. `versions` is not empty.
const Sheet& closestBase(const QList<Sheet>& versions, const Sheet& theirs);

} // namespace SheetMerge
