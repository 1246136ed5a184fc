/*
 * Converts the names map to and from JSON, and compares two edited copies key by key against their
 * common base.
 */
#include "notes/NoteNames.h"

#include "core/KeyedMerge.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace NoteNames {

std::optional<Names> decode(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Bytes that fail to parse give a null document, refused here too; an empty object passes and
    // gives an empty map.
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Names names;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // From {"a":"x","b":3} only a is kept, so encoding the result again drops b.
        if (it.value().isString())
            names.insert(it.key(), it.value().toString());
    }
    return names;
}

QByteArray encode(const Names& names)
{
    QJsonObject object;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Names merged(const Names& base, const Names& ours, const Names& theirs)
{
    return mergedByKey(base, ours, theirs);
}

Names renamedOnBothSides(const Names& base, const Names& ours, const Names& theirs)
{
    Names renamed;
    // With base x, ours y and theirs z for one id, the result holds z.
    for (const QString& id : keysChangedOnBothSides(base, ours, theirs)) {
        // A name theirs took away shows the note's own title again: nothing
        // of theirs is hidden.
        if (const auto name = theirs.constFind(id); name != theirs.cend())
            renamed.insert(id, *name);
    }
    return renamed;
}

} // namespace NoteNames
