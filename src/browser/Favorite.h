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

// A chip's name for a host: without a leading "www.", then without a leading
// "m." ("www.m.example.org" gives "example.org", "mobile.example.org" stays).
QString favoriteName(const QString& host);

