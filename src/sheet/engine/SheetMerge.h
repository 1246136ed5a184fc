#pragma once

#include "sheet/engine/Sheet.h"

#include <QStringList>

// Another program's version of a sheet (a sync client, a script) merged with
// ours, from the version both started from: cell by cell, and so the sizes
// of rows and columns and the formats, so what each side changed stays. A
// cell both changed keeps ours. The name is merged as one value.
namespace SheetMerge {

// What both sides changed, each to something else, where the merge kept
// ours: the keys of cells, column widths (by letter), row heights (by
// number) and formats, and whether the name.
struct Conflicts {
    QStringList cells;
    QStringList widths;
    QStringList heights;
    QStringList formats;
    bool name = false;

    bool any() const { return name || !cells.isEmpty() || !widths.isEmpty() || !heights.isEmpty() || !formats.isEmpty(); }
    // For the user: the cells in reading order (row by row), then "the
    // name", "column widths", "row heights" and "formats" as they apply.
    QStringList described() const;
};

// `conflicts`, when given, is told what both sides changed.
Sheet merged(const Sheet& base, const Sheet& ours, const Sheet& theirs, Conflicts* conflicts = nullptr);

// Of the versions another program may have started from (RecentVersions),
// the one fewest cells, sizes or formats away from theirs; the oldest of
// equals (a newer one than theirs started from would count what was changed
// here in between as undone by theirs). `versions` is not empty.
const Sheet& closestBase(const QList<Sheet>& versions, const Sheet& theirs);

} // namespace SheetMerge
