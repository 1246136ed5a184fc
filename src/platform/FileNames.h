#pragma once

#include <QString>
#include <QStringList>

// The rules for the names of files the user hands us or gets from us, in one
// place so that every tool reads "Budget.csv", "notes.v2.md" and ".csv" alike.
namespace FileNames {

// The file name alone: the text after the last "/".
QString fileName(const QString& pathOrName);

// The text after the file name's last dot. A dot that starts the name marks
// a hidden file, not an extension: ".csv" has none.
QString extension(const QString& pathOrName);

// The file name without its last dot and extension: "a.b.txt" gives "a.b",
// "name." gives "name", ".csv" stays ".csv".
QString baseName(const QString& pathOrName);

// A document's name offered as the name of an exported file: every "/" and
// ":" becomes "-", since neither can stand in a file name.
QString exportName(const QString& documentName);

// The name a file of a chosen format is saved under: the path as it is when
// its extension is the format's, or one of `alternatives` ("jpg" for
// "jpeg"), in any case; otherwise the path with "." and `extension` added.
// "keep.txt" saved as PNG is "keep.txt.png", never a replaced "keep.txt".
QString withExtension(const QString& path, const QString& extension, const QStringList& alternatives = {});

} // namespace FileNames
