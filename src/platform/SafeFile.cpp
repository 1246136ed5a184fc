#include "platform/SafeFile.h"

#include "platform/FileDates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <QRandomGenerator>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SafeFile {

namespace {

// Opened without blocking, then judged by what was opened: a FIFO opened
// this way never waits for a writer, and the checks can't be raced by
// swapping the path. A plain file of at most maxBytes, open, with its size;
// else the reason, and nothing left open.
struct Opened {
    int fd = -1;
    qint64 size = 0;
    ReadError error = ReadError::missing;
};
Opened openRegular(const QString& path, qint64 maxBytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        return {-1, 0,
                error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG ? ReadError::missing
                                                                                               : ReadError::unreadable};
    }
    struct stat st = {};
    ReadError error = ReadError::missing;
    if (::fstat(fd, &st) != 0)
        error = ReadError::unreadable;
    // A FIFO or device would block or never end; only plain files are read.
    else if (!S_ISREG(st.st_mode))
        error = ReadError::notRegular;
    else if (st.st_size > maxBytes)
        error = ReadError::tooLarge;
    else
        return {fd, qint64(st.st_size)};
    ::close(fd);
    return {-1, 0, error};
}

} // namespace

ReadResult read(const QString& path, qint64 maxBytes, bool refuseEmpty)
{
    ReadResult result;
    const Opened opened = openRegular(path, maxBytes);
    if (opened.fd < 0) {
        result.error = opened.error;
        return result;
    }
    const int fd = opened.fd;
    const qint64 size = opened.size;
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

// Which of `versions` the file holds, by its place in the list; -1 for none.
int holding(const QString& path, std::initializer_list<const QByteArray*> versions)
{
    qint64 longest = 0;
    for (const QByteArray* version : versions)
        longest = std::max<qint64>(longest, version ? version->size() : 0);
    const Opened opened = openRegular(path, longest);
    if (opened.fd < 0)
        return -1;
    // Only the versions of the file's length can match, and each stays a
    // candidate while every part read so far matches it.
    std::vector<const QByteArray*> candidates;
    for (const QByteArray* version : versions) {
        if (version && version->size() == opened.size)
            candidates.push_back(version);
    }
    constexpr qint64 kPart = 1 << 20;
    QByteArray part(std::min(kPart, opened.size) + 1, Qt::Uninitialized);
    qint64 at = 0;
    const QByteArray* same = nullptr;
    while (!candidates.empty()) {
        // One byte more than is left, so a file grown meanwhile shows.
        const qint64 want = std::min(kPart, opened.size - at + 1);
        const ssize_t got = ::read(opened.fd, part.data(), size_t(want));
        if (got < 0 && errno == EINTR)
            continue;
        // Unreadable, or grown since its size was taken.
        if (got < 0 || at + got > opened.size)
            break;
        // Ended: the same only where its size said (not cut meanwhile).
        if (got == 0) {
            same = at == opened.size ? candidates.front() : nullptr;
            break;
        }
        const auto differs = [&](const QByteArray* version) {
            return std::memcmp(version->constData() + at, part.constData(), size_t(got)) != 0;
        };
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(), differs), candidates.end());
        at += got;
    }
    ::close(opened.fd);
    if (!same)
        return -1;
    const auto found = std::find(versions.begin(), versions.end(), same);
    return int(found - versions.begin());
}

} // namespace

bool holdsOneOf(const QString& path, std::initializer_list<const QByteArray*> versions)
{
    return holding(path, versions) >= 0;
}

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

namespace {

// The rename at the end of a write would put a regular file where a FIFO,
// device or folder was (through a link, where the link points): refused.
WriteResult checkDestination(const QString& path, Folders folders)
{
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
    return {};
}

} // namespace

WriteResult write(const QString& path, const QByteArray& bytes, Folders folders)
{
    if (const WriteResult refused = checkDestination(path, folders); !refused)
        return refused;
    // The date the document was first made travels to its replacement.
    const QDateTime created = QFileInfo::exists(path) ? creationDate(path) : newCreationDate();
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

WriteResult writeWithin(qint64 maxBytes, const QString& path, const QByteArray& bytes, Folders folders)
{
    if (bytes.size() > maxBytes)
        return {WriteError::tooLarge};
    return write(path, bytes, folders);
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
    // Past the size limit set for the program's files (ulimit -f).
    case EFBIG: return QStringLiteral("the file is larger than this system allows");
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
    if (result.error == WriteError::tooLarge)
        return QStringLiteral("The document is too large to save; its last saved version is kept.");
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

namespace {

std::function<void(const QString&)>& beforeSwapHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

bool& swapsByLink()
{
    static bool byLink = false;
    return byLink;
}

// The random part of our temporary names: 48 bits, always as ten base-36
// digits, so the shape tells our leftovers from every other program's
// hidden files (vim's ".note.md.swp", rsync's ".note.md.Ab12Cd").
constexpr int kTemporaryDigits = 10;

// A fresh hidden name beside the file: ".<name>.<random>", which no document
// folder takes for a document (its extension is not theirs).
QString hiddenName(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.'
           + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64() & 0xffffffffffffULL,
                                      kTemporaryDigits, 36, QLatin1Char('0'));
}

// A new file of its own under a fresh hidden name beside `path`, open for
// writing: its descriptor, or minus the system's error number.
int createHidden(const QString& path, mode_t mode, QString& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = hiddenName(path);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -errno;
    }
    return -EEXIST;
}

struct Temp {
    QString path;
    FileStamp stamp;
    int error = 0;
};

// Our version under a hidden name beside the file: every byte written and
// synced, with the permissions and creation date of the file it replaces.
Temp writeTemp(const QString& path, const QByteArray& bytes)
{
    struct stat existing = {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &existing) == 0;
    const QDateTime created = exists ? creationDate(path) : newCreationDate();
    QString name;
    const int fd = createHidden(path, 0666, name);
    if (fd < 0)
        return {{}, {}, -fd};
    // The file's permissions travel to its replacement, unless they would
    // keep us from reading or writing it (another user's program left it
    // 000): our own file then has our usual mode.
    if (exists && (existing.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR))
        ::fchmod(fd, existing.st_mode & 07777);
    if (created != distantPast())
        keepCreationDate(fd, created);
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    const FileStamp stamp = fileStamp(fd);
    if (error == 0 && stamp.size != bytes.size())
        error = stamp.exists ? EIO : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(QFile::encodeName(name).constData());
        return {{}, {}, error};
    }
    return {name, stamp, 0};
}

struct Swap {
    int error = 0;
    // Where the file that was at the destination lies now; none when the
    // destination held nothing.
    std::optional<QString> displaced;
};

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

bool noHardLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK || error == EXDEV;
}

// Puts `from` at a destination that holds nothing, never over a file that
// appeared there meanwhile (EEXIST then).
int placeNew(const QByteArray& from, const QByteArray& to)
{
    if (!swapsByLink()) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (!unsupported(errno))
            return errno;
    }
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (!noHardLinks(errno))
        return errno;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Without hard links: the file there is copied aside, then ours renamed over it.
Swap copyAsideAndRename(const QByteArray& from, const QString& to)
{
    const QString aside = hiddenName(to);
    const ReadResult there = read(to, std::numeric_limits<int>::max() / 2);
    if (!there)
        return {there.error == ReadError::missing ? ENOENT : EIO};
    const int fd = ::open(QFile::encodeName(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return {errno};
    int error = writeAll(fd, *there);
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error == 0 && ::rename(from.constData(), QFile::encodeName(to).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(QFile::encodeName(aside).constData());
        return {error};
    }
    return {0, aside};
}

// Puts the file at `from` at `to` in one step, and whatever was at `to`
// comes out at `from` (or, swapped by link, at another hidden name).
Swap swapIn(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    for (int attempt = 0; attempt < 100; ++attempt) {
        int error = 0;
        if (!swapsByLink()) {
            if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_EXCHANGE) == 0)
                return {0, from};
            error = errno;
        }
        if (swapsByLink() || unsupported(error)) {
            const QString keep = hiddenName(to);
            if (::link(destination.constData(), QFile::encodeName(keep).constData()) == 0) {
                if (::rename(source.constData(), destination.constData()) != 0) {
                    error = errno;
                    ::unlink(QFile::encodeName(keep).constData());
                    return {error};
                }
                return {0, keep};
            }
            error = errno;
            if (error == EEXIST)
                continue;
            if (noHardLinks(error))
                return copyAsideAndRename(source, to);
        }
        if (error != ENOENT)
            return {error};
        // Nothing there to swap with: ours is placed, unless something
        // appeared meanwhile, which is then swapped out like any other.
        error = placeNew(source, destination);
        if (error == 0)
            return {};
        if (error != EEXIST)
            return {error};
    }
    return {EAGAIN};
}

bool sameFile(const FileStamp& a, const FileStamp& b)
{
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// A file swapped out is followed until it has been left alone this long: far
// beyond the moment between a program opening a file and writing it.
constexpr qint64 kFollowMs = 1'000;
// One swapped out empty was most often a program's file between being
// emptied and being written: followed as long as a write may take to
// settle at all.
constexpr qint64 kFollowEmptiedMs = 15'000;
// What lands in one is taken once it was left alone this long.
constexpr qint64 kLandedQuietMs = 100;
// Bytes kept to merge from; of a longer file only its length is kept, and
// the start of what is found in it then stands for what it held (exactly
// so for an append, the common case).
constexpr qsizetype kKeptBytes = 1 << 20;

qint64 nowMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// A file swapped out of a document, open here, its name gone.
struct Followed {
    int fd = -1;
    // Its stamp as it was when it held `held` (or bytes of `heldSize`), and
    // as last seen.
    FileStamp taken;
    FileStamp seen;
    std::optional<QByteArray> held;
    qsizetype heldSize = 0;
    // Since it was taken or last changed.
    qint64 since = 0;
    // The end of the run: taken as it is, still being written or not.
    bool due = false;
    bool written() const { return !(seen == taken); }
    bool ready(qint64 now) const { return written() && (due || now - since >= kLandedQuietMs); }
};

struct FollowedFiles {
    QMutex mutex;
    // By the document's path, as replace() was given it.
    QHash<QString, QList<Followed>> byPath;
};

FollowedFiles& followedFiles()
{
    static FollowedFiles files;
    return files;
}

// A look at every file followed; those left alone long enough with nothing
// landed are let go. Called with the lock held.
void lookAtFollowed(FollowedFiles& files, qint64 now)
{
    for (auto it = files.byPath.begin(); it != files.byPath.end();) {
        QList<Followed>& list = it.value();
        for (qsizetype i = 0; i < list.size();) {
            Followed& file = list[i];
            const FileStamp stamp = fileStamp(file.fd);
            if (!(stamp == file.seen)) {
                file.seen = stamp;
                file.since = now;
            }
            if (!file.written() && now - file.since >= (file.heldSize == 0 ? kFollowEmptiedMs : kFollowMs)) {
                ::close(file.fd);
                list.removeAt(i);
                continue;
            }
            ++i;
        }
        it = list.isEmpty() ? files.byPath.erase(it) : std::next(it);
    }
}

void keepFollowing(const QString& path, Followed file)
{
    FollowedFiles& files = followedFiles();
    const QMutexLocker lock(&files.mutex);
    files.byPath[path].append(std::move(file));
}

// The file swapped out of `path` to `hidden`, which held `held`: its name
// goes, and it is followed for a while.
void follow(const QString& path, const QString& hidden, const QByteArray& held)
{
    const QByteArray name = QFile::encodeName(hidden);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    ::unlink(name.constData());
    if (fd < 0)
        return;
    Followed file;
    file.fd = fd;
    file.seen = fileStamp(fd);
    // Grown or cut since it was compared: landed already.
    file.taken = file.seen;
    file.taken.size = held.size();
    file.heldSize = held.size();
    if (held.size() <= kKeptBytes)
        file.held = held;
    file.since = nowMs();
    keepFollowing(path, std::move(file));
}

// What landed in a followed file, copied to a hidden name beside the
// document (where a caller can keep it aside), with its base.
struct Landed {
    Followed file;
    // Its stamp when copied.
    FileStamp copied;
    Displaced theirs;
    QByteArray base;
};

QString copyAside(int fd, const QString& path)
{
    QString name;
    const int out = createHidden(path, 0600, name);
    if (out < 0)
        return {};
    constexpr qsizetype kPart = 1 << 20;
    QByteArray part(kPart, Qt::Uninitialized);
    off_t at = 0;
    int error = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, part.data(), size_t(kPart), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : 0;
            break;
        }
        if ((error = writeAll(out, QByteArray::fromRawData(part.constData(), got))) != 0)
            break;
        at += got;
    }
    ::close(out);
    if (error != 0) {
        ::unlink(QFile::encodeName(name).constData());
        return {};
    }
    return name;
}

// The followed files of `path` something landed in, taken from the list.
QList<Landed> takeLanded(const QString& path, qint64 maxBytes)
{
    QList<Followed> taken;
    {
        FollowedFiles& files = followedFiles();
        const QMutexLocker lock(&files.mutex);
        const qint64 now = nowMs();
        lookAtFollowed(files, now);
        const auto it = files.byPath.find(path);
        if (it == files.byPath.end())
            return {};
        QList<Followed>& list = it.value();
        for (qsizetype i = 0; i < list.size();) {
            if (list[i].ready(now))
                taken.append(list.takeAt(i));
            else
                ++i;
        }
        if (list.isEmpty())
            files.byPath.erase(it);
    }
    QList<Landed> landed;
    for (Followed& file : taken) {
        const FileStamp copied = fileStamp(file.fd);
        const QString aside = copyAside(file.fd, path);
        if (aside.isEmpty()) {
            // Tried again at the next write.
            keepFollowing(path, std::move(file));
            continue;
        }
        Landed one {std::move(file), copied, {aside, read(aside, maxBytes), true}, {}};
        if (one.file.held)
            one.base = *one.file.held;
        else if (one.theirs.bytes)
            one.base = one.theirs.bytes->left(one.file.heldSize);
        landed.append(std::move(one));
    }
    return landed;
}

// Landed versions one write merges: once it landed, each is followed on
// from what it holds now; otherwise, as it was, for the next write.
struct Merging {
    QString path;
    QList<Landed> landed;
    bool written = false;
    explicit Merging(const QString& document)
        : path(document)
    {
    }
    Merging(const Merging&) = delete;
    Merging& operator=(const Merging&) = delete;
    ~Merging()
    {
        for (Landed& one : landed) {
            ::unlink(QFile::encodeName(one.theirs.path).constData());
            if (written) {
                one.file.taken = one.copied;
                one.file.seen = one.copied;
                one.file.due = false;
                one.file.since = nowMs();
                one.file.heldSize = one.theirs.bytes ? one.theirs.bytes->size() : one.copied.size;
                if (one.theirs.bytes && one.theirs.bytes->size() <= kKeptBytes)
                    one.file.held = *one.theirs.bytes;
                else
                    one.file.held.reset();
            }
            keepFollowing(path, std::move(one.file));
        }
    }
};

} // namespace

DisplacedState displacedState(const QString& path)
{
    FollowedFiles& files = followedFiles();
    const QMutexLocker lock(&files.mutex);
    const qint64 now = nowMs();
    lookAtFollowed(files, now);
    const auto it = files.byPath.constFind(path);
    if (it == files.byPath.cend())
        return DisplacedState::none;
    const bool ready = std::any_of(it->cbegin(), it->cend(), [now](const Followed& file) { return file.ready(now); });
    return ready ? DisplacedState::written : DisplacedState::watching;
}

QStringList displacedWritten()
{
    FollowedFiles& files = followedFiles();
    const QMutexLocker lock(&files.mutex);
    lookAtFollowed(files, nowMs());
    QStringList paths;
    for (auto it = files.byPath.begin(); it != files.byPath.end(); ++it) {
        bool any = false;
        for (Followed& file : it.value()) {
            file.due = file.due || file.written();
            any = any || file.due;
        }
        if (any)
            paths.append(it.key());
    }
    return paths;
}

ReplaceResult replace(const QString& linkOrPath, const QByteArray& bytes, const std::optional<QByteArray>& known,
                      qint64 maxBytes, const Merge& merge, FileStamp* stamp)
{
    if (const WriteResult refused = checkDestination(linkOrPath, Folders::create); !refused)
        return {refused, known};
    // A document the user linked elsewhere (into a synced folder, say) is
    // written where the link leads; the link stays a link.
    const QFileInfo info(linkOrPath);
    const QString path =
        info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : linkOrPath;
    // Rounds go on while other programs keep writing in the moment between
    // our write and its swap; a handful is already far beyond any real one.
    constexpr int kMaxRounds = 16;
    std::optional<QByteArray> base = known;
    QByteArray ours = bytes;
    // What landed in files earlier writes swapped out goes in with ours,
    // merged from what each held then.
    Merging landing(linkOrPath);
    if (merge) {
        for (Landed& one : takeLanded(linkOrPath, maxBytes)) {
            const Settlement settled = merge(one.base, ours, one.theirs);
            if (settled.keptAside) {
                // The caller took the copy away under a name of its own.
                ::close(one.file.fd);
                continue;
            }
            if (settled.putBack) {
                // Not now: as it was, for a later write.
                ::unlink(QFile::encodeName(one.theirs.path).constData());
                keepFollowing(linkOrPath, std::move(one.file));
                continue;
            }
            if (settled.rewrite)
                ours = *settled.rewrite;
            landing.landed.append(std::move(one));
        }
    }
    // Displaced versions merged into a later round's bytes: removed once
    // those landed, and the latest put back should a later round fail.
    QList<Displaced> merged;
    FileStamp previous;

    // A displaced file may yet be written into by a program that opened it
    // in the instant before the swap: followed for a while, not removed.
    const auto followDisplaced = [&](const QString& at, const QByteArray& held) { follow(linkOrPath, at, held); };
    const auto finish = [&](const FileStamp& written) -> ReplaceResult {
        for (const Displaced& theirs : std::as_const(merged)) {
            if (theirs.bytes)
                followDisplaced(theirs.path, *theirs.bytes);
            else
                ::unlink(QFile::encodeName(theirs.path).constData());
        }
        landing.written = true;
        if (stamp)
            *stamp = written;
        return {{}, ours};
    };
    // Our last version lacks the latest one displaced: that goes back in
    // its place, so the disk never holds less than it held before. (Older
    // displaced versions, merged into the file that now goes, stay under
    // their hidden names.)
    const auto giveBack = [&](const WriteResult& failure) -> ReplaceResult {
        if (merged.isEmpty())
            return {failure, base};
        const Displaced latest = merged.takeLast();
        const Swap back = swapIn(latest.path, path);
        if (back.error != 0)
            return {failure, base};
        if (back.displaced && sameFile(fileStamp(*back.displaced), previous))
            ::unlink(QFile::encodeName(*back.displaced).constData());
        return {failure, latest.bytes ? std::optional<QByteArray>(*latest.bytes) : std::nullopt};
    };

    for (int round = 0; round < kMaxRounds; ++round) {
        const Temp temp = writeTemp(path, ours);
        if (temp.error != 0)
            return giveBack({WriteError::failed, temp.error});
        if (beforeSwapHook())
            beforeSwapHook()(path);
        // Gone since the caller last knew it: a program may be between
        // removing the file and writing it anew, and ours placed now would be
        // the file it then empties. The caller says whether to wait.
        struct stat there = {};
        if (round == 0 && base && merge && ::lstat(QFile::encodeName(path).constData(), &there) != 0
            && errno == ENOENT && merge(*base, ours, Displaced {}).putBack) {
            ::unlink(QFile::encodeName(temp.path).constData());
            return {{WriteError::failed, EAGAIN}, std::nullopt, true};
        }
        const Swap swap = swapIn(temp.path, path);
        if (swap.error != 0) {
            ::unlink(QFile::encodeName(temp.path).constData());
            return giveBack({WriteError::failed, swap.error});
        }
        if (!swap.displaced)
            return finish(temp.stamp);
        // Most often the displaced version is the one this write started
        // from, and a part-by-part look tells so without a second copy of a
        // long document in memory.
        // (Versions past the cap count for none, as a read would refuse them.)
        const auto within = [maxBytes](const QByteArray& version) { return version.size() <= maxBytes; };
        const int held =
            holding(*swap.displaced, {base && within(*base) ? &*base : nullptr, within(ours) ? &ours : nullptr});
        if (held >= 0) {
            followDisplaced(*swap.displaced, held == 0 ? *base : ours);
            return finish(temp.stamp);
        }
        Displaced theirs {*swap.displaced, read(*swap.displaced, maxBytes)};
        if (theirs.bytes.error == ReadError::notRegular) {
            // A folder or device took the name meanwhile: it goes back.
            const Swap back = swapIn(theirs.path, path);
            if (back.error == 0 && back.displaced && sameFile(fileStamp(*back.displaced), temp.stamp))
                ::unlink(QFile::encodeName(*back.displaced).constData());
            return giveBack({WriteError::notRegular});
        }
        if (theirs.bytes && ((base && *theirs.bytes == *base) || *theirs.bytes == ours)) {
            followDisplaced(theirs.path, *theirs.bytes);
            return finish(temp.stamp);
        }
        const Settlement settled = merge(base.value_or(QByteArray()), ours, theirs);
        if (settled.putBack) {
            // Theirs goes back in place, where a program still writing it
            // finds it; ours waits.
            const Swap back = swapIn(theirs.path, path);
            if (back.error == 0 && back.displaced && sameFile(fileStamp(*back.displaced), temp.stamp))
                ::unlink(QFile::encodeName(*back.displaced).constData());
            ReplaceResult waiting {{WriteError::failed, EAGAIN}, std::nullopt, true};
            if (theirs.bytes)
                waiting.onDisk = *theirs.bytes;
            return waiting;
        }
        if (settled.keptAside)
            return finish(temp.stamp);
        if (!settled.rewrite) {
            if (theirs.bytes)
                followDisplaced(theirs.path, *theirs.bytes);
            else
                ::unlink(QFile::encodeName(theirs.path).constData());
            return finish(temp.stamp);
        }
        merged.append(std::move(theirs));
        base = ours;
        ours = *settled.rewrite;
        previous = temp.stamp;
    }
    return giveBack({WriteError::failed, EAGAIN});
}

QString temporaryNameOf(const QString& fileName)
{
    // ".", the document's name (never empty), ".", the digits.
    const qsizetype nameLength = fileName.size() - 2 - kTemporaryDigits;
    if (nameLength < 1 || !fileName.startsWith(u'.') || fileName[fileName.size() - kTemporaryDigits - 1] != u'.')
        return {};
    for (qsizetype i = fileName.size() - kTemporaryDigits; i < fileName.size(); ++i) {
        const QChar c = fileName[i];
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z'))
            return {};
    }
    return fileName.mid(1, nameLength);
}

namespace Testing {

void setBeforeSwap(std::function<void(const QString& path)> hook)
{
    beforeSwapHook() = std::move(hook);
}

void setSwapByLink(bool byLink)
{
    swapsByLink() = byLink;
}

} // namespace Testing

} // namespace SafeFile
