#pragma once

#include "platform/SafeFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Another program writing a file the way real ones do: a sync client or a
// careful editor writes a new file and renames it over the old one; a shell
// or a plain editor rewrites, appends to or cuts the same file in place.
namespace OutsideWriter {

// rewriteKeepingTimes rewrites in place and then sets the file's times back,
// as a copy tool that keeps times does: only the bytes tell the change.
enum class Kind { renameOver, rewriteInPlace, rewriteKeepingTimes, append, truncate };

inline bool writeFd(const QString& path, int flags, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// `whole` is the file's new content for the kinds that write it whole;
// `tail` what an append adds.
inline bool write(Kind kind, const QString& path, const QByteArray& whole, const QByteArray& tail = {})
{
    switch (kind) {
    case Kind::renameOver: {
        const QString temp = path + QStringLiteral(".sync-tmp");
        return writeFd(temp, O_CREAT | O_TRUNC, whole)
               && ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
    }
    case Kind::rewriteInPlace: return writeFd(path, O_TRUNC, whole);
    case Kind::rewriteKeepingTimes: {
        struct stat before = {};
        if (::stat(QFile::encodeName(path).constData(), &before) != 0 || !writeFd(path, O_TRUNC, whole))
            return false;
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }
    case Kind::append: return writeFd(path, O_APPEND, tail);
    case Kind::truncate: return writeFd(path, O_TRUNC, {});
    }
    return false;
}

// Runs `hook` in the moment between a write's new file being ready and its
// swap into place, and swaps by link instead of renameat2's exchange when
// asked, for as long as it lives.
class DuringWrite
{
public:
    DuringWrite(std::function<void(const QString& path)> hook, bool byLink)
    {
        SafeFile::Testing::setBeforeSwap(std::move(hook));
        SafeFile::Testing::setSwapByLink(byLink);
    }
    ~DuringWrite()
    {
        SafeFile::Testing::setBeforeSwap({});
        SafeFile::Testing::setSwapByLink(false);
    }
    DuringWrite(const DuringWrite&) = delete;
    DuringWrite& operator=(const DuringWrite&) = delete;
};

} // namespace OutsideWriter
