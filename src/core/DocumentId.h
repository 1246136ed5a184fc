#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// Document identifiers: the upper-case text of a UUID with hyphens, as stored
// inside document files, in their file names and under the "current…"
// preferences.
namespace DocumentId {

// A fresh identifier from a random UUID.
QString make();

// The identifier text of a UUID: 36 upper-case characters with hyphens.
QString text(const QUuid& id);

// Only the 36-character hyphenated form reads as a UUID, in any letter case;
// braces and the other spellings Qt would accept are refused.
std::optional<QUuid> read(const QString& text);

} // namespace DocumentId
