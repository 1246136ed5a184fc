/*
 * Reads and writes the favourites list as JSON and joins two edited copies of it. A stored merge
 * parses the three values, turns each list into a map by address to settle which addresses stay
 * and under what name, then walks the lists again, because the maps have lost their order. The
 * functions share no state.
 */
#include "browser/Favorite.h"

#include "core/KeyedMerge.h"

#include <QJsonObject>

std::optional<QList<Favorite>> favoritesFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<Favorite> favorites;
    favorites.reserve(array.size());
    for (const QJsonValue& entry : array) {
        const QJsonObject object = entry.toObject();
        const QJsonValue url = object.value(QLatin1String("url"));
        const QJsonValue name = object.value(QLatin1String("name"));
        if (!entry.isObject() || !url.isString() || !name.isString())
            return std::nullopt;
        favorites.append({url.toString(), name.toString()});
    }
    return favorites;
}

QJsonArray favoritesToJson(const QList<Favorite>& favorites)
{
    QJsonArray array;
    for (const Favorite& favorite : favorites)
        array.append(QJsonObject{{QStringLiteral("url"), favorite.url}, {QStringLiteral("name"), favorite.name}});
    return array;
}

namespace {

// An address listed twice keeps its last name, since insert() replaces the earlier one.
QMap<QString, QString> namesByAddress(const QList<Favorite>& favorites)
{
    QMap<QString, QString> names;
    for (const Favorite& favorite : favorites)
        names.insert(favorite.url, favorite.name);
    return names;
}

} // namespace

QList<Favorite> mergedFavorites(const QList<Favorite>& base, const QList<Favorite>& ours, const QList<Favorite>& theirs)
{
    QMap<QString, QString> names = mergedByKey(namesByAddress(base), namesByAddress(ours), namesByAddress(theirs));
    QList<Favorite> merged;
    // With base [a], ours [a, b] and theirs [c, a], this gives a, b, c.
    for (const QList<Favorite>* list : {&ours, &theirs}) {
        for (const Favorite& favorite : *list) {
            const auto name = names.constFind(favorite.url);
            if (name == names.cend())
                continue;
            merged.append({favorite.url, *name});
            // Taking the name out once it's used keeps an address from being added twice, by the
            // second list or by a repeat in the same one. It comes after the append, which still
            // reads through the iterator.
            names.erase(name);
        }
    }
    return merged;
}

QJsonValue mergedFavoritesStored(const QJsonValue& base, const QJsonValue& ours, const QJsonValue& theirs)
{
    const std::optional<QList<Favorite>> other = favoritesFromJson(theirs);
    if (!other)
        return theirs;
    // A base that can't be read counts as empty, so no favourite looks removed since then.
    return favoritesToJson(mergedFavorites(favoritesFromJson(base).value_or(QList<Favorite>()),
                                           favoritesFromJson(ours).value_or(QList<Favorite>()), *other));
}

QString favoriteName(const QString& host)
{
    QString name = host;
    if (name.startsWith(QLatin1String("www.")))
        name.remove(0, 4);
    if (name.startsWith(QLatin1String("m.")))
        name.remove(0, 2);
    return name;
}
