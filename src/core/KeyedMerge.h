#pragma once

#include <QList>
#include <QMap>

#include <algorithm>

#include <optional>

// Three versions of one value: the one both sides started from, ours and
// another program's. Whoever changed it wins; when both did, ours does (it
// is what the user sees and just typed).
template <typename T>
T mergedValue(const T& base, const T& ours, const T& theirs)
{
    return ours == base ? theirs : ours;
}

// Three versions of a keyed map merged key by key with the rule above: a key
// one side added, changed or removed keeps that side's change, so what two
// writers did to different keys all stays.
template <typename Key, typename T>
QMap<Key, T> mergedByKey(const QMap<Key, T>& base, const QMap<Key, T>& ours, const QMap<Key, T>& theirs)
{
    QMap<Key, T> result = ours;
    for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
        const auto was = base.constFind(it.key());
        const auto mine = ours.constFind(it.key());
        const bool oursKept = mine == ours.cend() ? was == base.cend() : was != base.cend() && *mine == *was;
        // Ours left the key as it was: theirs stands (added or changed).
        if (oursKept)
            result.insert(it.key(), it.value());
    }
    // Keys theirs removed, where ours left them as they were.
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        if (!theirs.contains(it.key()) && ours.contains(it.key()) && ours.value(it.key()) == it.value())
            result.remove(it.key());
    }
    return result;
}

// The same for maps a document holds only once something set them: absent
// counts as empty, and the result is there when either side has one.
template <typename Key, typename T>
std::optional<QMap<Key, T>> mergedByKey(const std::optional<QMap<Key, T>>& base, const std::optional<QMap<Key, T>>& ours,
                                        const std::optional<QMap<Key, T>>& theirs)
{
    if (!ours && !theirs)
        return std::nullopt;
    return mergedByKey(base.value_or(QMap<Key, T>()), ours.value_or(QMap<Key, T>()), theirs.value_or(QMap<Key, T>()));
}

// Both sides changed the value, each to something else: the merge above
// keeps ours, and theirs is what the user must still be shown.
template <typename T>
bool changedOnBothSides(const T& base, const T& ours, const T& theirs)
{
    return !(ours == base) && !(theirs == base) && !(ours == theirs);
}

// The keys both sides changed, each to something else (added, changed or
// removed: absent is a value of its own), in key order. mergedByKey keeps
// ours for each of them.
template <typename Key, typename T>
QList<Key> keysChangedOnBothSides(const QMap<Key, T>& base, const QMap<Key, T>& ours, const QMap<Key, T>& theirs)
{
    const auto at = [](const QMap<Key, T>& map, const Key& key) {
        const auto found = map.constFind(key);
        return found == map.cend() ? std::optional<T>() : std::optional<T>(*found);
    };
    QList<Key> keys;
    const auto look = [&](const Key& key) {
        if (changedOnBothSides(at(base, key), at(ours, key), at(theirs, key)))
            keys.append(key);
    };
    // Both changed means theirs differs from the base, so theirs or the
    // base holds the key.
    for (auto it = theirs.keyBegin(); it != theirs.keyEnd(); ++it)
        look(*it);
    for (auto it = base.keyBegin(); it != base.keyEnd(); ++it) {
        if (!theirs.contains(*it))
            look(*it);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

template <typename Key, typename T>
QList<Key> keysChangedOnBothSides(const std::optional<QMap<Key, T>>& base, const std::optional<QMap<Key, T>>& ours,
                                  const std::optional<QMap<Key, T>>& theirs)
{
    return keysChangedOnBothSides(base.value_or(QMap<Key, T>()), ours.value_or(QMap<Key, T>()),
                                  theirs.value_or(QMap<Key, T>()));
}

// How many keys two versions of a keyed map hold differently (present in one
// only, or with another value): the version another program most likely
// started from is the one its own is fewest keys apart from.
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
