#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the to-do list. Equal when every field is; two reminders are
// equal when they are the same moment.
struct TodoItem {
    QUuid id;
    QString text;
    bool done = false;
    std::optional<QDateTime> remind;

    friend bool operator==(const TodoItem&, const TodoItem&) = default;
};

// Why "To Do.json" could not be used. Any of these makes the whole file
// unreadable: none of its items is taken.
enum class TodoFileError {
    none,
    notJson,        // not parseable JSON text
    notArray,       // JSON, but the top level is not an array
    notObject,      // an element is not an object
    missingKey,     // "id", "text" or "done" is missing
    wrongType,      // a value of another JSON type (a number for "text", 1 for "done" ...)
    badIdentifier,  // "id" is not a bare 8-4-4-4-12 UUID text
};

struct TodoFileContents {
    QList<TodoItem> items;
    TodoFileError error = TodoFileError::none;
    bool ok() const { return error == TodoFileError::none; }
};

// The strict reader: a JSON array of {"id", "text", "done", optional "remind"}
// objects, other keys ignored. "remind" is seconds since 1 January 2001 UTC;
// null or missing is no reminder, and so is a number too large for a date.
TodoFileContents readTodoFile(const QByteArray& bytes);
// The same reader through a general JSON parser: the same answer for every
// input, only slower on long texts. readTodoFile takes it for anything out of
// the ordinary.
TodoFileContents readTodoFileInGeneral(const QByteArray& bytes);
// The compact array in list order, "remind" left out when there is none.
QByteArray writeTodoFile(const QList<TodoItem>& items);

// Seconds since 1 January 2001 UTC and back; nothing for values no date holds.
std::optional<QDateTime> momentFromReferenceSeconds(double seconds);
double referenceSecondsOf(const QDateTime& moment);

// All open items in their order, then all done items in theirs.
QList<TodoItem> orderedTodoItems(const QList<TodoItem>& items);
