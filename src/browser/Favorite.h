#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

// One favourite page: its chip's label and the page's absolute address. The
// address identifies the chip; equality needs both.
struct Favorite {
    QString url;
    QString name;
    bool operator==(const Favorite&) const = default;
};

// The stored list: a JSON array of {"url", "name"} objects. Any entry with a
// missing key or a value of another type makes the whole list unreadable.
std::optional<QList<Favorite>> favoritesFromJson(const QJsonValue& value);
QJsonArray favoritesToJson(const QList<Favorite>& favorites);

// The list as changed here (`ours`) and by another program (`theirs`), both
// from `base`, in one, by address: a favourite one side added, renamed or
// removed keeps that change (a name both changed keeps ours). Ours keep
// their order; theirs that are new follow in theirs.
QList<Favorite> mergedFavorites(const QList<Favorite>& base, const QList<Favorite>& ours,
                                const QList<Favorite>& theirs);
// The same on stored lists: one of theirs that can't be read is given back
// as it is (the model keeps it aside before it is written over).
QJsonValue mergedFavoritesStored(const QJsonValue& base, const QJsonValue& ours, const QJsonValue& theirs);

// A chip's name for a host: without a leading "www.", then without a leading
// "m." ("www.m.example.org" gives "example.org", "mobile.example.org" stays).
QString favoriteName(const QString& host);

