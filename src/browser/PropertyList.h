#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads one text entry of a property list's top-level dictionary, in either the
// XML or the binary form. Bookmark files are the only property lists we meet,
// and we only ever need their "URL" entry, so this is not a general reader: it
// never builds the whole tree and refuses anything that points outside the bytes.
namespace PropertyList {

enum class ReadError {
    notPropertyList, // neither form, or a damaged one
    notDictionary,   // the top level is something else
    missingKey,      // the dictionary has no such entry
    notText,         // the entry is there but is not a text
};

struct TextResult {
    std::optional<QString> text;
    ReadError error = ReadError::notPropertyList;
    explicit operator bool() const { return text.has_value(); }
};

TextResult topLevelText(const QByteArray& bytes, const QString& key);

} // namespace PropertyList
