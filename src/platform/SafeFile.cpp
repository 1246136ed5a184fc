#include "platform/SafeFile.h"

#include "platform/FileDates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

ReadResult read(const QString& path, qint64 maxBytes, bool refuseEmpty)
{
    ReadResult result;
    // Opened without blocking, then judged by what was opened: a FIFO opened
    // this way never waits for a writer, and the checks below can't be
    // raced by swapping the path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        result.error = error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG
                           ? ReadError::missing
                           : ReadError::unreadable;
        return result;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        result.error = ReadError::unreadable;
        return result;
    }
    // A FIFO or device would block or never end; only plain files are read.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result.error = ReadError::notRegular;
        return result;
    }
    const qint64 size = st.st_size;
    if (size > maxBytes) {
        ::close(fd);
        result.error = ReadError::tooLarge;
        return result;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.error = ReadError::unreadable;
        return result;
    }
    // The size may have changed since we looked; never read past the cap, and
    // don't set aside room for the whole cap when the file is small.
    QByteArray bytes = file.read(std::min(size, maxBytes) + 1);
    if (bytes.size() > size && bytes.size() <= maxBytes)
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

WriteResult write(const QString& path, const QByteArray& bytes, Folders folders)
{
    // The rename at the end would put a regular file where a FIFO, device or
    // folder was (through a link, where the link points): refuse instead.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        return {WriteError::notRegular};
    const QString folder = existing.absolutePath();
    if (folders == Folders::create)
        QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir())
        return {WriteError::noFolder};

    // The date the document was first made travels to its replacement.
    const QDateTime created = existing.exists() ? creationDate(path) : newCreationDate();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {WriteError::failed};
    if (created != distantPast())
        keepCreationDate(file.handle(), created);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return {WriteError::failed};
    }
    if (!file.commit())
        return {WriteError::failed};
    return {};
}

} // namespace SafeFile
