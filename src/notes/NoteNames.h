#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// The names file of the notes ("names.json"): one JSON object of display
// names by note id. Another instance or a sync client may write it too, so
// its versions are merged note by note.
namespace NoteNames {

using Names = QMap<QString, QString>;

// Names by id, read name by name: one entry of another type must not cost
// every other note its name. Nothing when the bytes are no JSON object.
std::optional<Names> decode(const QByteArray& bytes);
QByteArray encode(const Names& names);

// Theirs merged into ours from the version both started from, note by
// note: a name one side set, changed or removed keeps that change; a name
// both changed keeps ours.
Names merged(const Names& base, const Names& ours, const Names& theirs);

// The notes theirs renamed where ours changed the name too, to another:
// merged() keeps ours, and theirs (by id) is the user's to be shown.
Names renamedOnBothSides(const Names& base, const Names& ours, const Names& theirs);

} // namespace NoteNames
