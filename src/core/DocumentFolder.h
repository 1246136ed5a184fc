#pragma once

#include "platform/SafeFile.h"
#include "platform/Trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// Moves a file out of the way (to the desktop Trash, or in a test run to a
// folder of its own); the result says whether it was moved, and if not why.
// Stores are handed one, so a test can watch what a store throws away.
using TrashFunction = std::function<Trash::Result(const QString& path)>;

// A folder of documents, one file each, named by the document's identifier
// and the folder's extension ("<ID>.json", "<ID>.md"). It lists, reads,
// writes and trashes those files; what is inside them is the store's
// business. The sheet, notes and canvas stores each keep one.
class DocumentFolder
{
public:
    // The order documents are listed in.
    enum class Order {
        // The order they were made in (sheets, canvases).
        oldestCreatedFirst,
        // The most recently edited first (notes).
        newestModifiedFirst,
    };

    // One document file found in the folder.
    struct Entry {
        // The file name without the folder's extension.
        QString id;
        QString path;
        // The date the listing was ordered by.
        QDateTime date;
        bool operator==(const Entry&) const = default;
    };

    // `extension` without its dot ("json"); `trash` takes the files the
    // store deletes.
    DocumentFolder(const QString& path, const QString& extension, TrashFunction trash);

    const QString& path() const { return m_path; }
    const QString& extension() const { return m_extension; }
    // "<folder>/<id>.<extension>"
    QString filePath(const QString& id) const;

    // Creates the folder with any missing parents; false when that failed.
    bool create() const;

    // The folder's documents: every entry, hidden ones included, whose
    // extension is exactly the folder's (case matters: "x.JSON" is not a
    // ".json" document, and ".json" alone is a hidden name, not one). Equal
    // dates go by file name. A folder that can't be listed has none.
    QList<Entry> list(Order order) const;

    // One document's bytes: only a regular file of at most maxBytes. A file
    // that can't be read is the caller's to skip; it stays where it is.
    static SafeFile::ReadResult read(const Entry& entry, qint64 maxBytes);
    // The id an entry's file is named by, when a save of that id would write
    // over the file although it was not read as that document (too large,
    // damaged, another document inside: `readId` is the id read from it, if
    // any). The store then takes no document of that id in this run, not
    // even from a copy, so the file stays exactly as it is.
    std::optional<QUuid> unreadableOwnFile(const Entry& entry, const SafeFile::ReadResult& bytes,
                                           const std::optional<QUuid>& readId) const;

    // Writes a document's file whole and atomically, creating the folder when
    // it is missing; on failure any earlier file stays whole. The document
    // keeps its creation date across rewrites. A document larger than
    // maxBytes, what its reader takes, is not written (tooLarge).
    SafeFile::WriteResult write(const QString& id, const QByteArray& bytes, qint64 maxBytes) const;

    // One document of the single file earlier versions kept, encoded the way
    // this folder's files are.
    struct LegacyDocument {
        QString id;
        QByteArray bytes;
    };
    // Moves the documents of an earlier version's single file into the
    // folder, one file each, and returns the ids still without a file. Only
    // documents whose file is missing are written (one already there may
    // have been edited since), and the legacy file goes to the trash only
    // once every document is on disk: a migration cut short by a full disk
    // carries on at the next start instead of leaving the rest behind.
    QStringList migrate(const QString& legacyPath, const QList<LegacyDocument>& documents, qint64 maxBytes) const;

    // Moves a document's file to the trash; true when it was moved.
    Trash::Result moveToTrash(const QString& id) const;
    // Moves every file of a document to the trash, each only when it is
    // there: the other files it was read from (copies holding its id) first,
    // its own file last. The first that can't be moved stops it and is the
    // answer; as the own file is still in place then, the document comes
    // back at the next start, so the caller keeps it. `otherFiles` is left
    // with the ones not moved.
    Trash::Result trashDocument(const QString& id, QStringList& otherFiles) const;
    // Any other file the store retires, such as the single file of earlier
    // versions beside the folder.
    Trash::Result trashFile(const QString& path) const;

    // Hidden files our writes leave beside a document for a moment
    // (".<name>.<random>") stay behind when a run ends part way through
    // one: a crash, a power cut. Those untouched for `minAgeSecs` are put
    // away at the start: one holding what its document holds goes; any other
    // may hold text found nowhere else (ours not yet in place, or another
    // program's not yet merged), and goes to the Trash under a name that
    // says what it is. `onlyFor` limits them to one document's file name.
    static void putAwayLeftovers(const QString& folder, const TrashFunction& trash, const QString& onlyFor = {},
                                 int minAgeSecs = 60);
    void putAwayLeftovers() const { putAwayLeftovers(m_path, m_trash); }

private:
    QString m_path;
    QString m_extension;
    TrashFunction m_trash;
};
