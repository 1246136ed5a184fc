#include "platform/SafeFile.h"

#include "platform/FileDates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include <cerrno>
#include <cstring>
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

namespace {

// Hands every byte to the file, however many calls that takes; the
// system's error number when the file took fewer, else 0.
int writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that takes nothing and says no reason would loop for ever.
        if (written == 0)
            return ENOSPC;
        data += written;
        left -= written;
    }
    return 0;
}

} // namespace

WriteResult write(const QString& path, const QByteArray& bytes, Folders folders)
{
    // The rename at the end would put a regular file where a FIFO, device or
    // folder was (through a link, where the link points): refuse instead.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        return {WriteError::notRegular};
    const QString folder = existing.absolutePath();
    if (folders == Folders::create) {
        if (const int error = makeFolders(folder))
            return {WriteError::noFolder, error};
    } else if (!QFileInfo(folder).isDir()) {
        return {WriteError::noFolder};
    }

    // The date the document was first made travels to its replacement.
    const QDateTime created = existing.exists() ? creationDate(path) : newCreationDate();
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {WriteError::failed, errno};
    if (created != distantPast())
        keepCreationDate(file.handle(), created);
    // Written and synced by hand, each call's outcome checked: QSaveFile on
    // its own buffers the bytes, reports them all written, ignores a failed
    // sync and then renames a short file into place when the disk is full.
    int error = writeAll(file.handle(), bytes);
    if (error == 0 && ::fdatasync(file.handle()) != 0)
        error = errno;
    // A file system that took the bytes and lost some says so in the size.
    struct stat st = {};
    if (error == 0 && ::fstat(file.handle(), &st) != 0)
        error = errno;
    else if (error == 0 && st.st_size != bytes.size())
        error = EIO;
    if (error != 0) {
        file.cancelWriting();
        return {WriteError::failed, error};
    }
    errno = 0;
    if (!file.commit())
        return {WriteError::failed, errno};
    return {};
}

QString errorWords(int osError)
{
    switch (osError) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("the disk is full");
    case ENOTDIR: return QStringLiteral("a file stands where a folder should be");
    case ELOOP: return QStringLiteral("its path is a loop of symbolic links");
    case ENAMETOOLONG: return QStringLiteral("its path is too long");
    case EACCES:
    case EPERM: return QStringLiteral("permission denied");
    case EROFS: return QStringLiteral("the disk is read-only");
    default: {
        QString words = QString::fromLocal8Bit(std::strerror(osError));
        if (!words.isEmpty())
            words[0] = words[0].toLower();
        return words;
    }
    }
}

QString reason(const WriteResult& result)
{
    QString sentence;
    if (result.osError != 0)
        sentence = errorWords(result.osError);
    else if (result.error == WriteError::notRegular)
        sentence = QStringLiteral("something other than a file is in its place");
    else if (result.error == WriteError::noFolder)
        sentence = QStringLiteral("its folder is missing");
    else
        sentence = QStringLiteral("the file couldn't be written");
    if (!sentence.isEmpty())
        sentence[0] = sentence[0].toUpper();
    return sentence + u'.';
}

namespace {

int makeFolderBytes(const QByteArray& path)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (const int error = makeFolderBytes(path.left(slash)))
            return error;
    }
    if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace

int makeFolders(const QString& path)
{
    return makeFolderBytes(QFile::encodeName(path));
}

} // namespace SafeFile
