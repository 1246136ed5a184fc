#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// File creation dates, with the distant past for files whose date can't be read,
// so such files sort first.
QDateTime creationDate(const QString& path);
QDateTime distantPast();

// The files of a list, oldest first by creation date; equal dates keep name order.
QStringList sortedByCreationDate(QStringList paths);
