#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// File dates, with the distant past for files whose date can't be read.
QDateTime distantPast();

// When a document was first made. Every save replaces the file (an atomic
// rename), so the file's own birth time is that of the last save; the writer
// keeps the first date in an extended attribute of each replacement instead.
// Where a file has none (a file system without user attributes, a file made
// by someone else) its birth time stands in. Documents are listed by it, so
// this is the one place that decides what a document's creation date is.
QDateTime creationDate(const QString& path);

// The creation date for a file made now: the time, but always later than the
// last one this process handed out, so documents made within one millisecond
// still list in the order they were made.
QDateTime newCreationDate();

// Records `created` as the creation date of the open file `fd`; false where
// the file system keeps no extended attributes.
bool keepCreationDate(int fd, const QDateTime& created);

// When a file's content last changed.
QDateTime modificationDate(const QString& path);

// What tells one version of a file from another without reading it: a
// store keeps the stamp its own write left, and any other stamp means
// another program wrote the file since. A file replaced whole is another
// inode; one changed in place another size or modification time, unless the
// change fell within the same tick of the file system's clock and kept the
// size: whoever must not miss that compares the bytes as well. The change
// time is left out, as renaming a file changes it and every save renames.
struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The file's stamp now; a missing file's is the empty one.
FileStamp fileStamp(const QString& path);
// The stamp of an open file, whatever name it has now.
FileStamp fileStamp(int fd);

// The files of a list, oldest first by creation date; equal dates keep name order.
QStringList sortedByCreationDate(QStringList paths);
