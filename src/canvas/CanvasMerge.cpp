/*
 * Merges two edited copies of a canvas against the base they came from. The name, width, height
 * and background are merged one value at a time; items are matched by id and kept or dropped
 * whole. One side's list leads the order, and items only the other side has are then slotted in
 * near their old neighbours. Along the way merged notes in Conflicts what clashed, which
 * Conflicts::described puts into words. closestBase chooses among several versions the one that
 * differs least from theirs.
 */
#include "canvas/CanvasMerge.h"

#include "core/KeyedMerge.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

namespace CanvasMerge {

namespace {

// The values are indexes into this very list, 0 being the bottom item, so they hold only while the
// list is unchanged. If an id occurs twice, the later position replaces the earlier.
QHash<QUuid, qsizetype> positions(const QList<CanvasItem>& items)
{
    QHash<QUuid, qsizetype> at;
    for (qsizetype i = 0; i < items.size(); ++i)
        at.insert(items[i].id, i);
    return at;
}

// The ids of `items` that `other` holds too, in the order of `items`.
QList<QUuid> sharedOrder(const QList<CanvasItem>& items, const QHash<QUuid, qsizetype>& other)
{
    QList<QUuid> ids;
    for (const CanvasItem& item : items) {
        if (other.contains(item.id))
            ids.append(item.id);
    }
    return ids;
}

// An item as the user knows it: its kind, and its words or emoji.
QString describedItem(const CanvasItem& item)
{
    static const QHash<QString, QString> kinds {
        {CanvasKind::rect, QStringLiteral("rectangle")}, {CanvasKind::ellipse, QStringLiteral("ellipse")},
        {CanvasKind::triangle, QStringLiteral("triangle")}, {CanvasKind::line, QStringLiteral("line")},
        {CanvasKind::arrow, QStringLiteral("arrow")},       {CanvasKind::draw, QStringLiteral("drawing")},
        {CanvasKind::text, QStringLiteral("text")},         {CanvasKind::sticker, QStringLiteral("sticker")},
        {CanvasKind::image, QStringLiteral("picture")},
    };
    // An unknown kind is shown by its own name.
    const QString kind = kinds.value(item.kind, item.kind);
    // Line breaks and runs of spaces become single spaces, so the description stays on one line
    // and a text of blanks alone counts as no words.
    QString words = item.text.value_or(QString()).simplified();
    if (words.isEmpty())
        return kind;
    // A long text is known by its start.
    constexpr qsizetype kLongest = 24;
    if (words.size() > kLongest) {
        // Cuts after 24 units, or after 23 when the 24th is the first half of a surrogate pair, so
        // that an emoji is never split in two.
        const qsizetype cut = words.at(kLongest - 1).isHighSurrogate() ? kLongest - 1 : kLongest;
        words = words.first(cut).trimmed() + QChar(0x2026);
    }
    return kind + QStringLiteral(" \u201c") + words + QChar(0x201D);
}

} // namespace

CanvasDoc merged(const CanvasDoc& base, const CanvasDoc& ours, const CanvasDoc& theirs, Conflicts* conflicts)
{
    // Cleared first, so a Conflicts used before carries nothing over. A caller who doesn't need
    // the clashes passes null.
    if (conflicts) {
        *conflicts = {};
        conflicts->name = changedOnBothSides(base.name, ours.name, theirs.name);
        // Width and height share one flag but are compared separately: a clash in either sets it.
        conflicts->size = changedOnBothSides(base.width, ours.width, theirs.width)
                          || changedOnBothSides(base.height, ours.height, theirs.height);
        conflicts->background = changedOnBothSides(base.background, ours.background, theirs.background);
    }
    // Starting from a copy of ours means that whatever isn't merged below, such as the id, is
    // ours.
    CanvasDoc result = ours;
    result.name = mergedValue(base.name, ours.name, theirs.name);
    result.width = mergedValue(base.width, ours.width, theirs.width);
    result.height = mergedValue(base.height, ours.height, theirs.height);
    result.background = mergedValue(base.background, ours.background, theirs.background);

    const QHash<QUuid, qsizetype> inBase = positions(base.items);
    const QHash<QUuid, qsizetype> inOurs = positions(ours.items);
    const QHash<QUuid, qsizetype> inTheirs = positions(theirs.items);

    // Which version of each item stays, if any.
    const auto kept = [&](const QUuid& id) -> std::optional<CanvasItem> {
        const auto b = inBase.constFind(id);
        const auto o = inOurs.constFind(id);
        const auto t = inTheirs.constFind(id);
        const bool wasThere = b != inBase.cend();
        const bool oursHas = o != inOurs.cend();
        const bool theirsHas = t != inTheirs.cend();
        if (oursHas && theirsHas) {
            const CanvasItem& mine = ours.items[*o];
            const CanvasItem& other = theirs.items[*t];
            // Without a base version, the same id on both sides is a clash as soon as the two
            // items differ, and ours is the one kept.
            const bool both = wasThere ? changedOnBothSides(base.items[*b], mine, other) : !(mine == other);
            if (both && conflicts)
                conflicts->items.append(id);
            return wasThere ? mergedValue(base.items[*b], mine, other) : mine;
        }
        if (oursHas) {
            // Theirs removed it: gone, unless ours changed it meanwhile.
            if (wasThere && ours.items[*o] == base.items[*b])
                return std::nullopt;
            // Ours changed what theirs removed: the item stays and is noted as a conflict. An item
            // ours newly added also stays, but clashes with nothing.
            if (wasThere && conflicts)
                conflicts->items.append(id);
            return ours.items[*o];
        }
        if (theirsHas) {
            // The same rule the other way round: an item unchanged since the base stays removed,
            // while one theirs changed or added is kept.
            if (wasThere && theirs.items[*t] == base.items[*b])
                return std::nullopt;
            return theirs.items[*t];
        }
        return std::nullopt;
    };

    // The order: ours, unless only theirs reordered the items both share
    // with the base (brought one to the front, say).
    const bool oursReordered = sharedOrder(ours.items, inBase) != sharedOrder(base.items, inOurs);
    // Each comparison looks only at ids both lists hold, so adding or removing items is no
    // reordering. With base A B C, theirs A C D gives A C on both sides and counts as unmoved;
    // theirs C A B counts as reordered.
    const bool theirsReordered = sharedOrder(theirs.items, inBase) != sharedOrder(base.items, inTheirs);
    // When both sides reordered, ours leads.
    const bool theirsLead = theirsReordered && !oursReordered;
    const QList<CanvasItem>& lead = theirsLead ? theirs.items : ours.items;
    const QList<CanvasItem>& other = theirsLead ? ours.items : theirs.items;
    const QHash<QUuid, qsizetype>& inLead = theirsLead ? inTheirs : inOurs;

    QList<CanvasItem> items;
    QSet<QUuid> placed;
    for (const CanvasItem& item : lead) {
        // Only the place comes from the lead; the content is whichever version kept chose,
        // possibly the other side's.
        if (std::optional<CanvasItem> keep = kept(item.id)) {
            items.append(std::move(*keep));
            placed.insert(item.id);
        }
    }
    // Items only the other side has go just above the nearest item below
    // them there that the result holds (or to the bottom).
    for (qsizetype i = 0; i < other.size(); ++i) {
        const QUuid id = other[i].id;
        // Ids in the lead were settled by the loop above. Asking kept again would insert a second
        // copy and could note the same conflict twice.
        if (inLead.contains(id) || placed.contains(id))
            continue;
        std::optional<CanvasItem> keep = kept(id);
        if (!keep)
            continue;
        // Added on top there (nothing but other added items above it): on
        // top here too.
        const bool onTop = std::all_of(other.cbegin() + i + 1, other.cend(), [&](const CanvasItem& above) {
            // For the topmost item there is nothing above to check, so it counts as on top.
            return !inLead.contains(above.id) && !inBase.contains(above.id);
        });
        qsizetype at = onTop ? items.size() : 0;
        // Searches downwards from the item. With lead A B and other A X Y B, X finds A and lands
        // at 1; Y then finds X, already inserted, and lands at 2, giving A X Y B. This works
        // because `other` is walked from the bottom up.
        for (qsizetype j = i - 1; j >= 0 && !onTop; --j) {
            const auto found = std::find_if(items.cbegin(), items.cend(),
                                            [&](const CanvasItem& it) { return it.id == other[j].id; });
            if (found != items.cend()) {
                at = found - items.cbegin() + 1;
                break;
            }
        }
        items.insert(at, std::move(*keep));
        placed.insert(id);
    }
    result.items = std::move(items);
    return result;
}

// Lists the items in the stacking order of `doc`, then the name, size and background. A
// conflicting item that `doc` doesn't hold is left out.
QStringList Conflicts::described(const CanvasDoc& doc) const
{
    QStringList what;
    for (const CanvasItem& item : doc.items) {
        if (items.contains(item.id))
            what.append(describedItem(item));
    }
    if (name)
        what.append(QStringLiteral("the name"));
    if (size)
        what.append(QStringLiteral("the size"));
    if (background)
        what.append(QStringLiteral("the background"));
    return what;
}

// The result refers into `versions`, so that list must outlive it and must not be empty; the
// assertion checks this in debug builds only.
const CanvasDoc& closestBase(const QList<CanvasDoc>& versions, const CanvasDoc& theirs)
{
    Q_ASSERT(!versions.isEmpty());
    QHash<QUuid, const CanvasItem*> other;
    for (const CanvasItem& item : theirs.items)
        other.insert(item.id, &item);
    // Set by each call of apart for the version just measured, so it has to be read before the
    // next call.
    qsizetype shared = 0;
    const auto apart = [&](const CanvasDoc& version) {
        qsizetype n = version.name != theirs.name ? 1 : 0;
        shared = 0;
        for (const CanvasItem& item : version.items) {
            const CanvasItem* match = other.value(item.id);
            if (!match || !(*match == item))
                ++n;
            if (match)
                ++shared;
        }
        // Adds the items of theirs that the version lacks. For a version with A and B against
        // theirs with a changed A and a new C: A counts 1, B counts 1, and 2 - 1 shared adds 1, so
        // 3. A different name adds 1 more; size and background don't count.
        return n + (theirs.items.size() - shared);
    };
    qsizetype best = 0;
    // -1 means that no version has been measured yet, so the first one is taken whatever its
    // distance.
    qsizetype fewest = -1;
    qsizetype mostShared = 0;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const qsizetype n = apart(versions.at(i));
        // Of versions as far apart, the one holding more of their items: an
        // item's id is made once, so theirs holding it was made on a version
        // that held it.
        if (fewest < 0 || n < fewest || (n == fewest && shared > mostShared)) {
            // If theirs holds only X, an empty version and one with a different X are both 1
            // apart; the second wins with 1 shared item against 0. When the shared counts are
            // equal too, the earlier version in the list stays.
            fewest = n;
            mostShared = shared;
            best = i;
        }
    }
    return versions.at(best);
}

} // namespace CanvasMerge
