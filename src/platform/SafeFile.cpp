#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace SafeFile {

ReadResult read(const QString& path, qint64 maxBytes, bool refuseEmpty)
{
    ReadResult result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = ReadError::missing;
        return result;
    }
    // A FIFO or device would block or never end; only plain files are read.
    if (!info.isFile()) {
        result.error = ReadError::notRegular;
        return result;
    }
    if (info.size() > maxBytes) {
        result.error = ReadError::tooLarge;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = ReadError::unreadable;
        return result;
    }
    // The size may have changed since we looked; never read past the cap, and
    // don't set aside room for the whole cap when the file is small.
    QByteArray bytes = file.read(std::min(info.size(), maxBytes) + 1);
    if (bytes.size() > info.size() && bytes.size() <= maxBytes)
        bytes += file.read(maxBytes + 1 - bytes.size());
    if (bytes.size() > maxBytes) {
        result.error = ReadError::tooLarge;
        return result;
    }
    if (bytes.isEmpty() && refuseEmpty) {
        result.error = ReadError::empty;
        return result;
    }
    result.bytes = std::move(bytes);
    return result;
}

bool write(const QString& path, const QByteArray& bytes, Folders folders)
{
    if (folders == Folders::create)
        QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace SafeFile
