#pragma once

#include <QString>

#include <optional>

// One note: a markdown file in the notes folder named by its identifier, and
// an optional display name kept beside it in "names.json".
struct Note {
    QString id;
    QString text;
    std::optional<QString> name;

    // What the note is listed and shown as: its name when it has a non-empty
    // one, else its first non-blank line without list, heading and quote
    // marks, else "Untitled".
    QString title() const;

    friend bool operator==(const Note&, const Note&) = default;
};
