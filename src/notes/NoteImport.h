#pragma once

#include <QString>

#include <optional>

// A text file about to become a note ("--import", and later the notes tool's
// open and drop): its text and the name it will carry.
struct NoteImport {
    QString text;
    QString name;
};

inline constexpr qint64 kMaxNoteImportBytes = 2'000'000;

// Reads a file as a note: a regular file of at most 2,000,000 bytes with no
// zero byte, decoded by the shared text rule; the name is the file's name
// without its last extension. The size is checked before reading, so a FIFO
// or a device is refused at once.
std::optional<NoteImport> readNoteImport(const QString& path);
