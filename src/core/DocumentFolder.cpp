/*
 * Maps document ids to files in one folder and decides what each file found there stands for.
 * Entries from list are read one by one; from the ids found inside, roles settles which file holds
 * an id and which are copies, and retire clears a copy's old file once its new one is written.
 * Writes go through SafeFile and document removals through the trash function handed in. No
 * listing is cached, so paths and list look at the disk on each call.
 */
#include "core/DocumentFolder.h"

#include "core/DocumentId.h"
#include "platform/FileDates.h"
#include "platform/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

DocumentFolder::DocumentFolder(const QString& path, const QString& extension, TrashFunction trash)
    : m_path(path)
    , m_extension(extension)
    , m_trash(std::move(trash))
{
}

QString DocumentFolder::filePath(const QString& id) const
{
    return m_path + u'/' + id + u'.' + m_extension;
}

bool DocumentFolder::create() const
{
    // Also true when the folder is already there.
    return QDir().mkpath(m_path);
}

QStringList DocumentFolder::paths() const
{
    const QDir folder(m_path);
    // Folders are listed too, and System adds broken symlinks; an entry here is not yet known to
    // be a readable file.
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    for (const QString& name : names) {
        // Spelled as filePath() spells them, so the two compare.
        if (FileNames::extension(name) == m_extension)
            paths.append(m_path + u'/' + name);
    }
    return paths;
}

QList<DocumentFolder::Entry> DocumentFolder::list(Order order) const
{
    QList<Entry> entries;
    for (const QString& path : paths()) {
        const QDateTime date =
            order == Order::oldestCreatedFirst ? creationDate(path) : modificationDate(path);
        entries.append({FileNames::baseName(FileNames::fileName(path)), path, date});
    }
    // The listing is in name order, so a stable sort leaves equal dates so.
    std::stable_sort(entries.begin(), entries.end(), [order](const Entry& a, const Entry& b) {
        // Both comparisons are strict, as std::stable_sort requires; >= would break its ordering
        // rule for equal dates.
        return order == Order::oldestCreatedFirst ? a.date < b.date : a.date > b.date;
    });
    return entries;
}

SafeFile::ReadResult DocumentFolder::read(const Entry& entry, qint64 maxBytes)
{
    return SafeFile::read(entry.path, maxBytes);
}

std::optional<QUuid> DocumentFolder::unreadableOwnFile(const Entry& entry, const SafeFile::ReadResult& bytes,
                                                       const std::optional<QUuid>& readId) const
{
    const std::optional<QUuid> named = DocumentId::read(entry.id);
    // The spelling must match as well: a file named by the lower-case id parses as a UUID, but a
    // save goes to the upper-case path, so that file is not the one written over.
    if (!named || entry.path != filePath(DocumentId::text(*named)))
        return std::nullopt;
    // A folder or device in its place is never written over anyway.
    const bool inTheWay =
        bytes ? readId != named
              : bytes.error == SafeFile::ReadError::tooLarge || bytes.error == SafeFile::ReadError::unreadable;
    // Bytes that were read are in the way when no id, or another id, came out of them. A failed
    // read counts only as tooLarge or unreadable; other errors give nullopt.
    return inTheWay ? named : std::nullopt;
}

QUuid DocumentFolder::copyId(const QUuid& id, const Entry& copy)
{
    // A version 5 UUID is computed from its inputs alone. Only the file name goes in, not the
    // folder, so moving the folder keeps the id while renaming the file changes it.
    return QUuid::createUuidV5(id, QFileInfo(copy.path).fileName());
}

QString DocumentFolder::copyName(const QString& name, const QString& holderName, const Entry& copy, const QUuid& id)
{
    // A copy already renamed can be told apart and keeps its name.
    if (name != holderName)
        return name;
    // What the file's name says beyond the id ("Anna's conflicted copy
    // 2026-12-17", "sync-conflict-20261217-101500").
    QString tail = copy.id;
    // "<ID> (Anna's conflicted copy)" loses the id, then the outer space and brackets, leaving
    // "Anna's conflicted copy". A file named by just the lower-case id leaves nothing, and the
    // suffix becomes "copy".
    tail.remove(DocumentId::text(id), Qt::CaseInsensitive);
    const auto trimmedAway = [](QChar c) { return c.isSpace() || QStringView(u"-_.()").contains(c); };
    while (!tail.isEmpty() && trimmedAway(tail.front()))
        tail.remove(0, 1);
    while (!tail.isEmpty() && trimmedAway(tail.back()))
        tail.chop(1);
    return name + QStringLiteral(" (") + (tail.isEmpty() ? QStringLiteral("copy") : tail) + u')';
}

QList<DocumentFolder::Role> DocumentFolder::roles(const QList<Entry>& entries, const QList<QUuid>& ids,
                                                  const QSet<QUuid>& unwritable) const
{
    QHash<QUuid, qsizetype> holder;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (unwritable.contains(ids[i]))
            continue;
        // The first file with an id holds it until the file at the id's own path turns up, which
        // takes over wherever it stands in the list. One index reads both lists, so they must run
        // in parallel.
        if (!holder.contains(ids[i]) || entries[i].path == filePath(DocumentId::text(ids[i])))
            holder.insert(ids[i], i);
    }
    QList<Role> roles;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // An unwritable id has no holder, so -1 matches no index. A file that isn't the holder
        // counts as written when the id copyId derives for it has a holder in this same listing.
        if (holder.value(ids[i], -1) == i)
            roles.append(Role::holder);
        else
            roles.append(holder.contains(copyId(ids[i], entries[i])) ? Role::written : Role::copy);
    }
    return roles;
}

Trash::Result DocumentFolder::retire(const QString& oldPath, const QString& id) const
{
    // O_NOFOLLOW makes the open fail on a symlink, so no link target gets the date. If the open
    // fails, only the date is skipped. This step comes before the trash because the date is read
    // from oldPath.
    if (const int fd = ::open(QFile::encodeName(filePath(id)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        fd >= 0) {
        keepCreationDate(fd, creationDate(oldPath));
        ::close(fd);
    }
    return trashFile(oldPath);
}

QString DocumentFolder::keepAside(const QString& path, const QString& kind) const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    // Names made within one second get a number: "<kind> <stamp>", then "<kind> <stamp> 2", up to
    // 99. QFile::rename doesn't overwrite, so a name taken after the exists check just moves on to
    // the next.
    for (int n = 1; n < 100; ++n) {
        const QString aside = filePath(n == 1 ? QStringLiteral("%1 %2").arg(kind, stamp)
                                              : QStringLiteral("%1 %2 %3").arg(kind, stamp).arg(n));
        if (!QFileInfo::exists(aside) && QFile::rename(path, aside))
            return aside;
    }
    return path;
}

SafeFile::WriteResult DocumentFolder::write(const QString& id, const QByteArray& bytes, qint64 maxBytes) const
{
    return SafeFile::writeWithin(maxBytes, filePath(id), bytes);
}

QStringList DocumentFolder::migrate(const QString& legacyPath, const QList<LegacyDocument>& documents,
                                    qint64 maxBytes) const
{
    QStringList missing;
    for (const LegacyDocument& document : documents) {
        const QString path = filePath(document.id);
        // Something that is not a file (a folder in the way) is no document.
        if (QFileInfo(path).isFile() || write(document.id, document.bytes, maxBytes))
            continue;
        missing << document.id;
    }
    // An empty document list also ends here with nothing missing, so don't pass one for a legacy
    // file that failed to parse. Whether the trash took the file is not reported.
    if (missing.isEmpty())
        trashFile(legacyPath);
    return missing;
}

Trash::Result DocumentFolder::moveToTrash(const QString& id) const
{
    return trashFile(filePath(id));
}

Trash::Result DocumentFolder::trashDocument(const QString& id, QStringList& otherFiles) const
{
    const auto present = [](const QString& path) {
        // exists() follows links and is false for a broken one, hence the second test.
        const QFileInfo file(path);
        return file.exists() || file.isSymLink();
    };
    while (!otherFiles.isEmpty()) {
        if (present(otherFiles.first())) {
            if (Trash::Result moved = trashFile(otherFiles.first()); !moved)
                return moved;
        }
        // Dropped only once moved or found absent, so after a failure the list starts with the
        // file that stopped it.
        otherFiles.removeFirst();
    }
    // A document never written has no file to move.
    return present(filePath(id)) ? moveToTrash(id) : Trash::Result();
}

void DocumentFolder::putAwayLeftovers(const QString& folder, const TrashFunction& trash, const QString& onlyFor,
                                      int minAgeSecs)
{
    const QDir dir(folder);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAgeSecs);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // Only the exact shape of our own writes' names: every other
        // program's hidden file stays where it is.
        const QString document = SafeFile::temporaryNameOf(name);
        if (document.isEmpty() || (!onlyFor.isEmpty() && document != onlyFor))
            continue;
        const QString path = dir.filePath(name);
        // A write of this moment, or of another run still going, is left alone.
        const QFileInfo info(path);
        // The metadata change time moves with renames as well as writes. With minAgeSecs at 60, a
        // file changed 30 seconds ago is later than the limit and stays.
        if (!info.isFile() || info.isSymLink() || info.metadataChangeTime() > before)
            continue;
        const QString documentPath = dir.filePath(document);
        // The leftover's size is a sufficient limit: a larger document can't hold the same bytes.
        const SafeFile::ReadResult held = SafeFile::read(documentPath, info.size());
        if (held && SafeFile::holdsOneOf(path, {&*held})) {
            QFile::remove(path);
            continue;
        }
        // A leftover of "a.json" becomes "a (unfinished save 2026-12-17 10.15.00).json", dated by
        // its last modification.
        const QString stamp = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        const QString extension = FileNames::extension(document);
        const QString visible =
            dir.filePath(FileNames::baseName(document) + QStringLiteral(" (unfinished save %1)").arg(stamp)
                         + (extension.isEmpty() ? QString() : u'.' + extension));
        // An existing file is not replaced; the leftover then keeps its hidden name.
        if (QFileInfo::exists(visible) || !QFile::rename(path, visible))
            continue;
        // Where no Trash takes it, it stays beside its document, seen.
        if (trash)
            trash(visible);
    }
}

Trash::Result DocumentFolder::trashFile(const QString& path) const
{
    // Calling an empty std::function throws, so a folder without one answers noTrash and leaves
    // the file in place.
    return m_trash ? m_trash(path) : Trash::Result(Trash::Failure::noTrash);
}

QString DocumentFolder::changedElsewhereName(const QString& name)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    return QStringLiteral("%1 (changed elsewhere %2)").arg(name, stamp);
}
