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

} // namespace SheetMerge
