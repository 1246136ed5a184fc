/*
 * Merges two versions of a sheet against the version they started from, names the conflicts for
 * the user, and picks the likeliest starting version when several are known. The comparing and
 * merging of single values and maps is left to the helpers of KeyedMerge. A field added to Sheet
 * has to be added to the conflicts, the merge and the distance here, or theirs is dropped without
 * notice.
 */
#include "sheet/engine/SheetMerge.h"

#include "core/KeyedMerge.h"
#include "sheet/engine/CellKey.h"

#include <algorithm>
#include <limits>

namespace SheetMerge {

Sheet merged(const Sheet& base, const Sheet& ours, const Sheet& theirs, Conflicts* conflicts)
{
    if (conflicts) {
        conflicts->name = changedOnBothSides(base.name, ours.name, theirs.name);
        conflicts->cells = keysChangedOnBothSides(base.cells, ours.cells, theirs.cells);
        conflicts->widths = keysChangedOnBothSides(base.widths, ours.widths, theirs.widths);
        conflicts->heights = keysChangedOnBothSides(base.heights, ours.heights, theirs.heights);
        conflicts->formats = keysChangedOnBothSides(base.formats, ours.formats, theirs.formats);
    }
    // Starting from a copy of ours keeps our id, which is not merged.
    Sheet result = ours;
    result.name = mergedValue(base.name, ours.name, theirs.name);
    result.cells = mergedByKey(base.cells, ours.cells, theirs.cells);
    result.widths = mergedByKey(base.widths, ours.widths, theirs.widths);
    result.heights = mergedByKey(base.heights, ours.heights, theirs.heights);
    result.formats = mergedByKey(base.formats, ours.formats, theirs.formats);
    return result;
}

QStringList Conflicts::described() const
{
    QStringList what = cells;
    // B3 before A10: row by row, as the sheet is read.
    const auto place = [](const QString& key) {
        const std::optional<CellKey::Position> p = CellKey::parse(key);
        // A key that is no cell position sorts after the real ones, and the stable sort keeps such
        // keys in their given order.
        return p ? std::pair(p->row, p->column) : std::pair(std::numeric_limits<qint64>::max(), 0);
    };
    std::stable_sort(what.begin(), what.end(), [&](const QString& a, const QString& b) { return place(a) < place(b); });
    if (name)
        what.append(QStringLiteral("the name"));
    if (!widths.isEmpty())
        what.append(QStringLiteral("column widths"));
    if (!heights.isEmpty())
        what.append(QStringLiteral("row heights"));
    if (!formats.isEmpty())
        what.append(QStringLiteral("formats"));
    return what;
}

const Sheet& closestBase(const QList<Sheet>& versions, const Sheet& theirs)
{
    Q_ASSERT(!versions.isEmpty());
    qsizetype best = 0;
    qsizetype fewest = -1;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const Sheet& version = versions.at(i);
        // Each differing key counts as one, and so does a differing name.
        const qsizetype apart = keysApart(version.cells, theirs.cells) + keysApart(version.widths, theirs.widths)
                                + keysApart(version.heights, theirs.heights)
                                + keysApart(version.formats, theirs.formats) + (version.name != theirs.name ? 1 : 0);
        // The strict comparison keeps the earliest of equals: distances 3, 1, 1 choose the second
        // version.
        if (fewest < 0 || apart < fewest) {
            fewest = apart;
            best = i;
        }
    }
    // The result refers into versions, so that list has to outlive its use.
    return versions.at(best);
}

} // namespace SheetMerge
