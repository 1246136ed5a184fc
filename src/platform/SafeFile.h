#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The one way the stores touch files: atomic whole-file writes, and reads that
// refuse anything that is not a regular file or is larger than the caller's cap,
// before reading a single byte.
namespace SafeFile {

enum class ReadError { missing, notRegular, tooLarge, empty, unreadable };

struct ReadResult {
    std::optional<QByteArray> bytes;
    ReadError error = ReadError::missing;
    explicit operator bool() const { return bytes.has_value(); }
    const QByteArray& operator*() const { return *bytes; }
    const QByteArray* operator->() const { return &*bytes; }
};

// Reads at most maxBytes; a longer file is refused as tooLarge. Empty files
// read as an empty array unless refuseEmpty is set.
ReadResult read(const QString& path, qint64 maxBytes, bool refuseEmpty = false);

// Writes the whole file atomically. Our own folders are created when missing;
// a destination the user chose is written only where it already exists.
enum class Folders { create, mustExist };
bool write(const QString& path, const QByteArray& bytes, Folders folders = Folders::create);

} // namespace SafeFile
