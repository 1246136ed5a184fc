#pragma once

#include <QString>

#include <optional>

// A selection in a note's text, in UTF-16 code units as the editor counts
// them; an empty range is a caret.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// What a formatting command leaves: the whole new text and what to select in it.
struct TextEdit {
    QString text;
    TextRange selection;

    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};
