#include "core/DocumentFolder.h"

#include "core/DocumentId.h"
#include "platform/FileDates.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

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
    return QDir().mkpath(m_path);
}

QList<DocumentFolder::Entry> DocumentFolder::list(Order order) const
{
    const QDir folder(m_path);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<Entry> entries;
    for (const QString& name : names) {
        if (FileNames::extension(name) != m_extension)
            continue;
        const QString path = folder.filePath(name);
        const QDateTime date =
            order == Order::oldestCreatedFirst ? creationDate(path) : modificationDate(path);
        entries.append({FileNames::baseName(name), path, date});
    }
    // The listing is in name order, so a stable sort leaves equal dates so.
    std::stable_sort(entries.begin(), entries.end(), [order](const Entry& a, const Entry& b) {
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
    if (!named || entry.path != filePath(DocumentId::text(*named)))
        return std::nullopt;
    // A folder or device in its place is never written over anyway.
    const bool inTheWay =
        bytes ? readId != named
              : bytes.error == SafeFile::ReadError::tooLarge || bytes.error == SafeFile::ReadError::unreadable;
    return inTheWay ? named : std::nullopt;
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
        const QFileInfo file(path);
        return file.exists() || file.isSymLink();
    };
    while (!otherFiles.isEmpty()) {
        if (present(otherFiles.first())) {
            if (Trash::Result moved = trashFile(otherFiles.first()); !moved)
                return moved;
        }
        otherFiles.removeFirst();
    }
    // A document never written has no file to move.
    return present(filePath(id)) ? moveToTrash(id) : Trash::Result();
}

void DocumentFolder::putAwayLeftovers(const QString& folder, const TrashFunction& trash, const QString& onlyFor,
                                      int minAgeSecs)
{
    static const QRegularExpression kLeftover(QStringLiteral("^\\.(.+)\\.[0-9a-z]{1,10}$"));
    const QDir dir(folder);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minAgeSecs);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = kLeftover.match(name);
        const QString document = match.captured(1);
        if (!match.hasMatch() || (!onlyFor.isEmpty() && document != onlyFor))
            continue;
        const QString path = dir.filePath(name);
        // A write of this moment, or of another run still going, is left alone.
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink() || info.metadataChangeTime() > before)
            continue;
        const QString documentPath = dir.filePath(document);
        const SafeFile::ReadResult held = SafeFile::read(documentPath, info.size());
        if (held && SafeFile::holdsOneOf(path, {&*held})) {
            QFile::remove(path);
            continue;
        }
        const QString stamp = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        const QString extension = FileNames::extension(document);
        const QString visible =
            dir.filePath(FileNames::baseName(document) + QStringLiteral(" (unfinished save %1)").arg(stamp)
                         + (extension.isEmpty() ? QString() : u'.' + extension));
        if (QFileInfo::exists(visible) || !QFile::rename(path, visible))
            continue;
        // Where no Trash takes it, it stays beside its document, seen.
        if (trash)
            trash(visible);
    }
}

Trash::Result DocumentFolder::trashFile(const QString& path) const
{
    return m_trash ? m_trash(path) : Trash::Result(Trash::Failure::noTrash);
}
