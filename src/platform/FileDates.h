#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// File dates, with the distant past for files whose date can't be read.
QDateTime distantPast();

// When a file was made: its birth time. Documents are listed by it, so this is
// the one place that decides what a document's creation date is.
QDateTime creationDate(const QString& path);

// When a file's content last changed.
QDateTime modificationDate(const QString& path);

// The files of a list, oldest first by creation date; equal dates keep name order.
QStringList sortedByCreationDate(QStringList paths);
