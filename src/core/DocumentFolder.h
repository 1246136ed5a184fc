#pragma once

#include "platform/SafeFile.h"
#include "platform/Trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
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
    // The same files' paths in name order, without their dates (which
    // take a look at each file).
    QStringList paths() const;

    // One document's bytes: only a regular file of at most maxBytes. A file
    // that can't be read is the caller's to skip; it stays where it is.
    static SafeFile::ReadResult read(const Entry& entry, qint64 maxBytes);
    // The name of a document keeping another program's version of `name`
    // that was changed here at the same time: "<name> (changed elsewhere
    // <date>)", dated as the kept-aside files are.
    static QString changedElsewhereName(const QString& name);
    // The id an entry's file is named by, when a save of that id would write
    // over the file although it was not read as that document (too large,
    // damaged, another document inside: `readId` is the id read from it, if
    // any). The store then takes no document of that id in this run, not
    // even from a copy, so the file stays exactly as it is.
    std::optional<QUuid> unreadableOwnFile(const Entry& entry, const SafeFile::ReadResult& bytes,
                                           const std::optional<QUuid>& readId) const;

    // A second file holding a document's id, under another name (a sync
    // client's conflict copy, "<ID> (Anna's conflicted copy).json"), is a
    // document of its own, kept in that file until its first write puts it
    // under an id of its own; so editing or deleting one never changes the
    // other. Its id is made from the id and the file's name, the same at
    // every start until then.
    static QUuid copyId(const QUuid& id, const Entry& copy);
    // The copy's name: one that kept the document's name gets what its
    // file's name adds ("Desk budget (Anna's conflicted copy)"), so the two
    // can be told apart in the list.
    static QString copyName(const QString& name, const QString& holderName, const Entry& copy, const QUuid& id);
    // A document read from a file, taken as document `id`: only when it
    // holds that id, or when the file is the one a copy (or a document of
    // a file of another name) still lives in (`copyFile`); it then takes `id`.
    template <typename Document>
    static std::optional<Document> readAs(std::optional<Document> document, const QUuid& id, bool copyFile)
    {
        if (!document || (document->id != id && !copyFile))
            return std::nullopt;
        document->id = id;
        return document;
    }
    // What a file read from the folder is, given the id read from it.
    enum class Role {
        // The document of its id: its own file "<ID>.<ext>", or else the
        // first file holding the id.
        holder,
        // A document of its own (copyId), kept in its file.
        copy,
        // A copy already written under its own id, whose file could not be
        // retired: it goes with that document, never listed twice.
        written,
    };
    // The role of each file read, in listing order (`ids[i]` read from
    // `entries[i]`). An id whose own file is there but can't be read as it
    // (`unwritable`) has no holder: every file holding it is a copy, shown
    // without writing over the damaged file.
    QList<Role> roles(const QList<Entry>& entries, const QList<QUuid>& ids, const QSet<QUuid>& unwritable) const;
    // A document read from a file of another name (a copy, see copyId) has
    // just been written to its own file "<id>.<ext>": that file takes the
    // old one's creation date, so the document keeps its place in the list,
    // and the old file goes to the trash.
    Trash::Result retire(const QString& oldPath, const QString& id) const;
    // Another program's version that is no document moves aside beside the
    // documents under a name of its own ("<kind> <date>.<ext>", such as
    // "Unreadable sheet 2026-12-17 10.15.00.json"), never written over; its
    // new path, or the old one when no name could be had (it then stays
    // whole under the hidden name it was swapped to).
    QString keepAside(const QString& path, const QString& kind) const;
    // A version kept aside: the name of the document it was another
    // program's version of, and where it is now.
    struct KeptAside {
        QString name;
        QString path;
    };
    // A document both sides changed at once: `name` keeps the change made
    // here, the other program's whole version is the document `copyName`,
    // and `what` says what both changed.
    struct ChangedOnBothSides {
        QString name;
        QStringList what;
        QString copyName;
    };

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
    // (".<name>.<random>", see SafeFile::temporaryNameOf) stay behind when
    // a run ends part way through one: a crash, a power cut. No other file
    // is touched: another program's swap, backup and hidden files stay. Those untouched for `minAgeSecs` are put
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
