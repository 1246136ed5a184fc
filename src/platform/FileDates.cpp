/*
 * Reads and writes the dates by which documents are listed, and takes stamps that show whether a
 * file has changed. A creation date comes from the extended attribute if it parses, then from the
 * birth time, then from the distant past, so readers always get a valid date to sort by. A writer
 * takes a date from newCreationDate or creationDate and stores it on the open descriptor with
 * keepCreationDate.
 */
#include "platform/FileDates.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// The attribute holds the date as ISO 8601 text in UTC with milliseconds
// ("2026-03-01T09:30:00.125Z"), readable with getfattr.
constexpr const char* kCreatedAttribute = "user.tindelle.created";
constexpr int kMaxStampBytes = 64;

QDateTime storedCreationDate(const QString& path)
{
    char text[kMaxStampBytes];
    const ssize_t length = ::getxattr(QFile::encodeName(path).constData(), kCreatedAttribute, text, sizeof text);
    // The call gives -1 on failure, which includes a value longer than the buffer, and 0 for an
    // empty one. The bytes carry no terminating null, so the length must go along with them below.
    if (length <= 0)
        return {};
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(text, qsizetype(length)), Qt::ISODateWithMs);
    return date.isValid() ? date.toUTC() : QDateTime();
}

} // namespace

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime creationDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return distantPast();
    const QDateTime stored = storedCreationDate(path);
    if (stored.isValid())
        return stored;
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : distantPast();
}

QDateTime newCreationDate()
{
    static std::atomic<qint64> last {0};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 previous = last.load();
    qint64 next = 0;
    // A failed exchange loads the current value into `previous`, so `next` is worked out again and
    // no two threads get the same date. With 1000 handed out last and a clock at 1000 or set back
    // to 990, the result is 1001.
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return QDateTime::fromMSecsSinceEpoch(next, Qt::UTC);
}

bool keepCreationDate(int fd, const QDateTime& created)
{
    if (fd < 0 || !created.isValid())
        return false;
    const QByteArray text = created.toUTC().toString(Qt::ISODateWithMs).toLatin1();
    return ::fsetxattr(fd, kCreatedAttribute, text.constData(), size_t(text.size()), 0) == 0;
}

QDateTime modificationDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return distantPast();
    const QDateTime modified = info.lastModified();
    return modified.isValid() ? modified : distantPast();
}

QStringList sortedByCreationDate(QStringList paths)
{
    std::vector<std::pair<QDateTime, QString>> dated;
    dated.reserve(paths.size());
    // Dates are read once here, so the comparison touches no files and sees the same values
    // throughout.
    for (const QString& p : paths)
        dated.emplace_back(creationDate(p), p);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second < b.second;
    });
    QStringList out;
    out.reserve(paths.size());
    for (auto& [date, p] : dated)
        out << p;
    return out;
}

namespace {

FileStamp stampOf(const struct stat& st)
{
    return {true, quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

} // namespace

FileStamp fileStamp(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return stampOf(st);
}

FileStamp fileStamp(int fd)
{
    struct stat st = {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return stampOf(st);
}
