#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace Trash {

bool moveToTrash(const QString& path)
{
    if (!QFile::exists(path))
        return false;
    // Qt 6.4 falls back to a "files" folder beside the working directory when the
    // home Trash does not exist yet, so make sure it does.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Trash");
    QDir().mkpath(trash + QStringLiteral("/files"));
    QDir().mkpath(trash + QStringLiteral("/info"));
    return QFile::moveToTrash(path);
}

} // namespace Trash
