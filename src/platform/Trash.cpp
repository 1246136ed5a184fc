#include "platform/Trash.h"

#include "platform/SafeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {

namespace {

QByteArray bytesOf(const QString& path)
{
    return QFile::encodeName(path);
}

// Makes one folder of the Trash, private to the user; 0 when it is there,
// else the system's error number (a file in its place is ENOTDIR).
int makeTrashFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Flushes a folder's entries, so a name made or moved in it lasts a power
// cut; a failure only weakens that, it changes no outcome.
void syncFolder(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

int writeAllAndSync(int fd, const QByteArray& bytes)
{
    if (const int error = SafeFile::writeAll(fd, bytes))
        return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The n-th name for `name` in the Trash: the name itself, then "a.2.json",
// "a.3.json" ... (the number before the extension, so the file keeps its type).
QByteArray candidateName(const QByteArray& name, int n)
{
    if (n == 1)
        return name;
    const qsizetype dot = name.lastIndexOf('.');
    const QByteArray number = '.' + QByteArray::number(n);
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

// Renames without ever replacing what is at the target: EEXIST when the name
// is taken. Where the file system can't promise that, a look first.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st = {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

std::optional<quint64> realDiskOf(const QByteArray& path)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) != 0)
        return std::nullopt;
    return quint64(st.st_dev);
}

Testing::DiskOf& diskOfHook()
{
    static Testing::DiskOf hook;
    return hook;
}

std::optional<quint64> diskOf(const QByteArray& path)
{
    return diskOfHook() ? diskOfHook()(path) : realDiskOf(path);
}

bool sameDisk(const QByteArray& a, const QByteArray& b)
{
    const std::optional<quint64> da = diskOf(a);
    return da && da == diskOf(b);
}

// The folder with every link on the way resolved, as the disk sees it; the
// path as given when it can't be resolved.
QByteArray realFolder(const QByteArray& folder)
{
    char* real = ::realpath(folder.constData(), nullptr);
    if (!real)
        return folder;
    QByteArray resolved(real);
    ::free(real);
    return resolved;
}

// Copies a regular file into the Trash under `to` (claimed exclusively),
// synced, then removes the original: for a file whose own disk has no
// Trash that can be used. 0 when done, else the system's error number, and
// the file stays where it was.
int copyAcross(const QByteArray& from, const QByteArray& to)
{
    const int in = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st = {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : EXDEV;
        ::close(in);
        return error;
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 0777);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            break;
        }
        if (got == 0)
            break;
        if ((error = SafeFile::writeAll(out, QByteArray::fromRawData(buffer, got))))
            break;
    }
    ::close(in);
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::unlink(from.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(to.constData());
    return error;
}

// The top folder of the disk `folder` is on: the highest folder above it on
// the same device. `folder` has its links resolved: a link is no mount point.
QByteArray diskTop(const QByteArray& folder)
{
    QByteArray top = folder;
    while (top != "/") {
        const qsizetype slash = top.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : top.left(slash);
        if (!sameDisk(parent, top))
            break;
        top = parent;
    }
    return top;
}

// A Trash folder of this user's own, made when missing: never one that is a
// link or belongs to someone else, who could then read what is trashed.
bool ownTrashFolder(const QByteArray& path)
{
    struct stat st = {};
    return makeTrashFolder(path) == 0 && ::lstat(path.constData(), &st) == 0 && st.st_uid == ::getuid();
}

// The disk's own Trash for this user: "<top>/.Trash/<uid>" when an
// administrator made "<top>/.Trash" a real sticky folder, else
// "<top>/.Trash-<uid>". Nothing when neither can be used.
std::optional<QByteArray> diskTrash(const QByteArray& top)
{
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray shared = base + "/.Trash";
    struct stat st = {};
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
        && ownTrashFolder(shared + '/' + uid))
        return shared + '/' + uid;
    if (ownTrashFolder(base + "/.Trash-" + uid))
        return base + "/.Trash-" + uid;
    return std::nullopt;
}

} // namespace

QByteArray infoText(const QByteArray& originalPath, const QDateTime& deleted)
{
    return QByteArrayLiteral("[Trash Info]\nPath=") + originalPath.toPercentEncoding("/")
           + QByteArrayLiteral("\nDeletionDate=")
           + deleted.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

Result moveInto(const QString& path, const QString& trashFolder, const QByteArray& originalPath,
                const BeforeMove& beforeMove, Across across)
{
    const QByteArray from = bytesOf(path);
    struct stat st = {};
    if (::lstat(from.constData(), &st) != 0)
        return {errno == ENOENT ? Failure::missing : Failure::notMoved, errno};
    const QByteArray trash = bytesOf(trashFolder);
    const QByteArray files = trash + "/files";
    const QByteArray info = trash + "/info";
    if (const int error = SafeFile::makeFolders(QFileInfo(trashFolder).absolutePath()))
        return {Failure::noTrash, error};
    // The Trash itself may be a link the user made to a folder elsewhere;
    // its "files" and "info" are folders of its own.
    if (const int error = makeTrashFolder(trash); error == ENOTDIR) {
        struct stat target = {};
        if (::stat(trash.constData(), &target) != 0 || !S_ISDIR(target.st_mode) || target.st_uid != ::getuid())
            return {Failure::noTrash, ENOTDIR};
    } else if (error) {
        return {Failure::noTrash, error};
    }
    for (const QByteArray& folder : {files, info}) {
        if (const int error = makeTrashFolder(folder))
            return {Failure::noTrash, error};
    }

    const QByteArray text = infoText(originalPath, QDateTime::currentDateTime());
    const QByteArray name = bytesOf(QFileInfo(path).fileName());
    for (int n = 1; n <= kMaxNames; ++n) {
        const QByteArray candidate = candidateName(name, n);
        // Claimed first, exclusively: the name is ours once the info is.
        const QByteArray infoPath = info + '/' + candidate + ".trashinfo";
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {Failure::infoNotWritten, errno};
        }
        // A short info (a full disk, a quota) is no info: it goes, and so
        // does the whole move.
        const int error = writeAllAndSync(fd, text);
        if (::close(fd) != 0 && error == 0) {
            const int closeError = errno;
            ::unlink(infoPath.constData());
            return {Failure::infoNotWritten, closeError};
        }
        if (error != 0) {
            ::unlink(infoPath.constData());
            return {Failure::infoNotWritten, error};
        }
        syncFolder(info);
        if (beforeMove)
            beforeMove(QFile::decodeName(infoPath));

        const int moveError = across == Across::copy ? copyAcross(from, files + '/' + candidate)
                                                     : renameNoReplace(from, files + '/' + candidate);
        if (moveError == 0) {
            syncFolder(files);
            syncFolder(bytesOf(QFileInfo(path).absolutePath()));
            return {};
        }
        ::unlink(infoPath.constData());
        if (moveError != EEXIST)
            return {moveError == ENOENT ? Failure::missing : Failure::notMoved, moveError};
    }
    return {Failure::noFreeName};
}

Result moveToTrash(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray bytes = bytesOf(absolute);
    struct stat st = {};
    if (::lstat(bytes.constData(), &st) != 0)
        return {errno == ENOENT ? Failure::missing : Failure::notMoved, errno};

    const QString home =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    // The disk decides, so the folder is taken with its links resolved: a
    // data folder linked to another disk is on that disk. The file itself
    // is moved as it is (a link goes as the link).
    const QByteArray folder = realFolder(bytesOf(QFileInfo(absolute).absolutePath()));
    const QByteArray name = bytesOf(QFileInfo(absolute).fileName());
    const QByteArray real = (folder == "/" ? QByteArray() : folder) + '/' + name;
    // The home Trash, when the file is on its disk (or the home Trash can't
    // be looked at, so its own failure is the one told). A home Trash that
    // is a link to a folder is on its target's disk.
    const QByteArray homeBytes = bytesOf(home);
    const QByteArray homeTop = bytesOf(QFileInfo(home).absolutePath());
    const bool homeReachable = SafeFile::makeFolders(QFile::decodeName(homeTop)) == 0;
    const QByteArray homeProbe = diskOf(homeBytes) ? homeBytes : homeTop;
    if (!homeReachable || sameDisk(folder, homeProbe)) {
        const Result result = moveInto(absolute, home, bytes);
        // One disk mounted at two places: renamed across them is EXDEV.
        if (result || result.osError != EXDEV)
            return result;
    }
    // Another disk: its own Trash, with the path from its top, so the file
    // is renamed and never copied across.
    const QByteArray top = diskTop(folder);
    if (const std::optional<QByteArray> trash = diskTrash(top)) {
        const QByteArray relative = top == "/" ? real.mid(1) : real.mid(top.size() + 1);
        return moveInto(absolute, QFile::decodeName(*trash), relative);
    }
    // No Trash of its own disk can be used: the home Trash takes a copy, and
    // the file goes only once the copy is whole on disk.
    if (!homeReachable)
        return {Failure::noTrash, EXDEV};
    return moveInto(absolute, home, bytes, {}, Across::copy);
}

namespace Testing {
void setDiskOf(DiskOf diskOf)
{
    diskOfHook() = std::move(diskOf);
}
} // namespace Testing

QString reason(const Result& result)
{
    const auto withWords = [&result](const QString& sentence) -> QString {
        if (result.osError == 0 || result.osError == EXDEV)
            return sentence + u'.';
        return sentence + QStringLiteral(" (") + SafeFile::errorWords(result.osError) + QStringLiteral(").");
    };
    switch (result.failure) {
    case Failure::none: return {};
    case Failure::missing: return QStringLiteral("Its file is no longer there.");
    case Failure::noTrash:
        if (result.osError == EXDEV)
            return QStringLiteral("Its disk has no Trash that can be used.");
        return withWords(QStringLiteral("The Trash can't be opened"));
    case Failure::infoNotWritten: return withWords(QStringLiteral("The Trash can't be written to"));
    case Failure::noFreeName: return QStringLiteral("The Trash has no free name left for it.");
    case Failure::notMoved: return withWords(QStringLiteral("Its file couldn't be moved"));
    }
    return {};
}

} // namespace Trash
