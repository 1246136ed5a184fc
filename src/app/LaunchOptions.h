#pragma once

#include "canvas/CanvasDoc.h"

#include <QString>
#include <QStringList>

#include <optional>

// The command-line options, matched as whole arguments, exactly and
// case-sensitively. A value is the very next argument; only the first
// occurrence counts; everything fails silently.
namespace LaunchOptions {

bool has(const QStringList& args, const QString& option);
// The argument after the first occurrence of option; nothing when the option
// is missing or last.
std::optional<QString> valueOf(const QStringList& args, const QString& option);

// A text file about to become a note: its text and the name it will carry.
struct NoteImport {
    QString text;
    QString name;
};

inline constexpr qint64 kMaxNoteImportBytes = 2'000'000;

enum class ImportRoute { sheet, note };
// CSV and TSV (extension compared in lower case) become sheets; anything else a note.
ImportRoute routeFor(const QString& path);

// Reads a file for "--import" as a note: a regular file of at most 2,000,000
// bytes with no zero byte, UTF-8 or else ISO Latin 1. The size is checked
// before reading, so a FIFO or a device is refused at once.
std::optional<NoteImport> readNoteImport(const QString& path);

// The eight demo items of "--canvas-demo", each with a fresh identifier.
QList<CanvasItem> canvasDemoItems();

} // namespace LaunchOptions
