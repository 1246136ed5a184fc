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

namespace {

template <typename Key, typename T>
qsizetype keysApart(const QMap<Key, T>& a, const QMap<Key, T>& b)
{
    qsizetype apart = 0;
    for (auto it = a.cbegin(); it != a.cend(); ++it) {
        const auto other = b.constFind(it.key());
        if (other == b.cend() || !(*other == *it))
            ++apart;
    }
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        if (!a.contains(it.key()))
            ++apart;
    }
    return apart;
}

template <typename Key, typename T>
qsizetype keysApart(const std::optional<QMap<Key, T>>& a, const std::optional<QMap<Key, T>>& b)
{
    return keysApart(a.value_or(QMap<Key, T>()), b.value_or(QMap<Key, T>()));
}

} // namespace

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
