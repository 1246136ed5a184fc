#pragma once

#include "todo/TodoItem.h"

#include <QList>

// Bringing together two edits of the to-do list: the list Tindelle holds
// (with any change a failed write left unsaved) and the version another
// program put on disk meanwhile, both made from the list as last read or
// written. Items are matched by identifier, so nothing either side added,
// changed or kept is lost.
namespace TodoMerge {

// Theirs in their order, with ours laid over it: an item only ours holds
// (added by us, or removed by them after we changed it) stands after the item
// it followed in ours; an item one side removed goes only when the other left
// it as it was. A field changed by one side takes that side's value; a text
// both changed keeps ours under the identifier and theirs as a new item
// right after it. Open items then come before done ones.
// `overruled`, when given, is told theirs of every item where a value of
// theirs did not stay (a reminder both set to different moments; an item
// both added under one identifier with another reminder or state): ours
// was kept. A text both changed is never among them.
QList<TodoItem> merged(const QList<TodoItem>& base, const QList<TodoItem>& ours, const QList<TodoItem>& theirs,
                       QList<TodoItem>* overruled = nullptr);

// Of the lists another program may have started from (those Tindelle read
// or wrote lately, oldest first), the one its list differs least from, by item: a
// program that read an older list and wrote its change on it did not remove
// the items added since. Equal differences go to the older list: a later
// one than theirs started from would count what was changed here in between
// as undone by theirs.
const QList<TodoItem>& closestBase(const QList<QList<TodoItem>>& versions, const QList<TodoItem>& theirs);

} // namespace TodoMerge
