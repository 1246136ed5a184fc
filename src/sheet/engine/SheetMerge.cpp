#include "sheet/engine/SheetMerge.h"

#include "core/KeyedMerge.h"

namespace SheetMerge {

Sheet merged(const Sheet& base, const Sheet& ours, const Sheet& theirs)
{
    Sheet result = ours;
    result.name = mergedValue(base.name, ours.name, theirs.name);
    result.cells = mergedByKey(base.cells, ours.cells, theirs.cells);
    result.widths = mergedByKey(base.widths, ours.widths, theirs.widths);
    result.heights = mergedByKey(base.heights, ours.heights, theirs.heights);
    result.formats = mergedByKey(base.formats, ours.formats, theirs.formats);
    return result;
}

const Sheet& closestBase(const QList<Sheet>& versions, const Sheet& theirs)
{
    Q_ASSERT(!versions.isEmpty());
    qsizetype best = 0;
    qsizetype fewest = -1;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const Sheet& version = versions.at(i);
        const qsizetype apart = keysApart(version.cells, theirs.cells) + keysApart(version.widths, theirs.widths)
                                + keysApart(version.heights, theirs.heights)
                                + keysApart(version.formats, theirs.formats) + (version.name != theirs.name ? 1 : 0);
        if (fewest < 0 || apart <= fewest) {
            fewest = apart;
            best = i;
        }
    }
    return versions.at(best);
}

} // namespace SheetMerge
