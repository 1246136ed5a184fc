#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Turning a markdown or plain-text file into a note, shared by the notes
// tool's open and drop and by the "--import" launch option.

inline constexpr qint64 kMaxNoteImportBytes = 2'000'000;

enum class NoteImportRefusal {
    unreadable, // missing, not a regular file, or reading failed
    tooLarge,   // more than kMaxNoteImportBytes
    notText,    // holds a zero byte
};

// A text file about to become a note: its text and the name it will carry.
struct NoteImport {
    QString text;
    QString name; // the file name without its last extension

    friend bool operator==(const NoteImport&, const NoteImport&) = default;
};

struct NoteImportResult {
    std::optional<NoteImport> note;
    NoteImportRefusal refusal = NoteImportRefusal::unreadable;

    explicit operator bool() const { return note.has_value(); }
};

// The rules on bytes already read: at most 2,000,000 bytes, no zero byte,
// UTF-8 when valid, else Windows-1252 (a note written on Windows keeps its €,
// curly quotes and ellipsis instead of turning them into control characters).
NoteImportResult importNoteBytes(const QByteArray& bytes, const QString& fileName);

// Reads a regular file of at most 2,000,000 bytes (the size is checked before
// anything is read) and applies the rules above.
NoteImportResult importNoteFile(const QString& path);
