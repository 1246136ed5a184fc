#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Web-location bookmark files: the ".webloc" property lists other systems
// write when a link is dragged to the desktop, and the desktop's own link
// entries (".desktop" files of Type=Link). Both hold one address as text.
namespace BookmarkFile {

enum class Kind { webloc, desktopLink };

// Bookmark files are tiny; anything bigger is not one.
inline constexpr qint64 kMaxBytes = 1024 * 1024;

// Decided by the extension alone, in any letter case.
std::optional<Kind> kindOf(const QString& path);

enum class ReadError {
    unreadable,      // missing, not a regular file, too large or not readable
    damaged,         // not a property list or not a desktop entry
    noAddress,       // well formed, but without an address text
    notLink,         // a desktop entry of another type (an application, a folder)
};

struct Result {
    std::optional<QString> address;
    ReadError error = ReadError::unreadable;
    explicit operator bool() const { return address.has_value(); }
};

// Reads the file with a size cap and a regular-file check first: the rule runs
// while a drag hovers, and a FIFO with a bookmark's name must not block.
Result read(const QString& path);

Result parseWebloc(const QByteArray& bytes);
Result parseDesktopLink(const QByteArray& bytes);

} // namespace BookmarkFile
