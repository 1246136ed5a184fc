#include "browser/Favorite.h"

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

QString favoriteName(const QString& host)
{
    QString name = host;
    if (name.startsWith(QLatin1String("www.")))
        name.remove(0, 4);
    if (name.startsWith(QLatin1String("m.")))
        name.remove(0, 2);
    return name;
}
