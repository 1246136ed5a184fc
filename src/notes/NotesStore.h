#pragma once

#include "core/DocumentFolder.h"
#include "core/ImportsToTell.h"
#include "core/RecentVersions.h"
#include "core/Untold.h"
#include "notes/Note.h"
#include "notes/NoteNames.h"
#include "platform/FileDates.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ArrivingFiles;
class Defaults;
class SettledFile;

// The user's notes: one markdown file per note in the "Notes" folder, display
// names beside them in "names.json", and the current note under the defaults
// key "currentNote". Everything is loaded at creation and every change is
// written at once; there is no save command. The current note's file is
// watched: another program's change to it (a sync client, a shell, another
// editor) is read once it is whole (SettledFile), and merged with what was
// typed since the version both last had; while it is still being written,
// what is typed waits in memory and is written once it settled. A version
// that lands in the very moment of a write comes out of it whole
// (SafeFile::replace) and is merged in, or put back when it looks like one
// still being written. A change whose write failed stays and is merged with
// any outside version until a write succeeds. Another program's text is read
// as UTF-8 with any stray byte on its own (TextImport::decodeMostlyUtf8);
// a version that can't be read (no text, no permission) is kept aside in
// the folder under a name of its own and told of, never written over. A note
// another program adds to the folder (a sync client, a copy) is listed,
// first, once its file is whole (ArrivingFiles).
class NotesStore : public QObject
{
    Q_OBJECT
public:
    // Far above anything typing can produce: a note that outgrew the cap
    // would silently vanish from the list at the next launch.
    static constexpr qint64 kMaxNoteBytes = 64 * 1024 * 1024;
    static constexpr qint64 kMaxNamesBytes = 16 * 1024 * 1024;
    static const QString kWelcomeText;

    // Loads the notes of dataDirectory/Notes; an empty folder gets the
    // welcome note.
    NotesStore(const QString& dataDirectory, Defaults& defaults, TrashFunction trash, QObject* parent = nullptr);

    const QList<Note>& notes() const { return m_notes; }
    const QString& folder() const { return m_folder.path(); }
    QString notePath(const QString& id) const;

    const QString& currentID() const { return m_currentID; }
    // Writes "currentNote" every time, also for the same identifier; an
    // identifier of no note is refused, so there always is a current note.
    void setCurrentID(const QString& id);
    // The current note: the one named by currentID, else the first.
    const Note& current() const;

    QString text() const { return current().text; }
    // Stores the text in the current note and writes its file, every time.
    void setText(const QString& text);
    // The same for the note with this identifier, when it still exists: an
    // editor made for one note keeps writing to that note only.
    void setText(const QString& id, const QString& text);
    // An edit made from `base`, the text the writer last had: when the store
    // has since taken another program's version, the edit is merged into it
    // (and noteChangedOutside tells the writer to take the result).
    void setText(const QString& id, const QString& text, const QString& base);
    // Where the caret of the current note goes after another program's
    // change was merged in, when it stood at `caret` where the user was
    // typing: on the same line, which the merge may have moved. None when
    // the editor's own reckoning serves.
    std::optional<qsizetype> caretAfterOutsideChange(qsizetype caret) const;

    // A new note in front, made current and written at once.
    void newNote(const QString& text);
    // A markdown or text file as a new current note named after it
    // (importNoteFile's rules); refused leaves the notes as they were.
    ImportOutcome importFile(const QString& path);
    // The same, for a file handed over at launch, where no dialog is open to
    // tell how it went: a refusal is kept for the notes tool to tell.
    ImportOutcome importAndTell(const QString& path);
    ImportsToTell& importsToTell() { return m_imports; }
    // Trimmed of white space and line breaks; an empty name clears it.
    void rename(const QString& name);
    // `changed` is the name the user knows the change by, should the
    // write fail.
    void saveNames(const QString& changed = QStringLiteral("Notes"));
    // Writes the note or the names kept at `file` again (their last write
    // failed), the way a change would; false when nothing is kept there.
    bool writeAgain(const QString& file);

    // Moves the current note's file to the Trash and removes the note. When
    // the file could not be moved, the note, its name and the current note
    // are kept, and the result says why.
    Trash::Result deleteCurrent();

    // At the end of the run: waits out another program's changes still
    // being written to the current note and to notes left or deleted while
    // what was typed in them waited (a few seconds at most, all together),
    // and writes what was typed meanwhile. Nothing else waits: a note left
    // while its file settles is merged and written once it has settled,
    // while the user works in the next one.
    void finishWrites();

Q_SIGNALS:
    // The list, a note's text or a name changed.
    void notesChanged();
    void currentIDChanged();
    // Another program changed the current note's file and the store took
    // that version (with any edit that raced it merged in): the note's
    // editor should show the store's text again.
    void noteChangedOutside(const QString& id);
    // Every write of a note's file or of the names file, with the name the
    // user knows it by and how it ended: a failed one leaves the old file as
    // it was and the note as it is here, and the next change writes it again.
    void writeFinished(const QString& file, const QString& name, const SafeFile::WriteResult& result);
    // Another program left a version of the note that can't be read (no
    // text, no permission, far too large): it was moved to `path` (in the
    // Trash when `inTrash`), and the note kept as it is here.
    void outsideVersionKeptAside(const QString& title, const QString& path, bool inTrash);
    // A note deleted while another program was writing its file could not
    // be moved to the Trash once that write settled: it is back in the list.
    void trashFailed(const QString& title, const Trash::Result& result);
    // Another program renamed the note `title` to `theirName` when it was
    // renamed here too: the name given here is kept.
    void renamedOnBothSides(const QString& title, const QString& theirName);

public:
    // What those three signals told that no view has told the user yet.
    struct KeptAside {
        QString title;
        QString path;
        bool inTrash = false;
    };
    struct TrashFailed {
        QString title;
        Trash::Result result;
    };
    struct Renamed {
        QString title;
        QString theirName;
    };
    Untold<KeptAside>& untoldKeptAside() { return m_keptAside; }
    Untold<TrashFailed>& untoldTrashFailed() { return m_trashFailed; }
    Untold<Renamed>& untoldRenamed() { return m_renamed; }

private:
    void load();
    // A note file another program added, whole: listed first, under the
    // name the names file gives it; false when it is no note.
    bool takeArrived(const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes, const FileStamp& stamp);
    QString namesPath() const;
    // Writes the note's file; another program's version displaced by the
    // write is merged into the note (and true is returned).
    bool writeNote(Note& note);
    void keepAside(const Note& note, const QString& path);
    void writeCurrentKey();
    qsizetype indexOf(const QString& id) const;

    // Watches the current note's file, taking in what changed on disk while
    // the note was not current. The watch of the note left stays while
    // what was typed in it waits.
    void watchCurrent();
    // Another program's whole version of a watched note: merged with what
    // was typed since the version both last had, and written when it lacks
    // something typed.
    void takeSettled(const QString& id, const SafeFile::ReadResult& version, const FileStamp& stamp);
    // Tells the note's watch what the store last read or wrote of it.
    void know(const QString& id);
    // A note left or deleted whose wait is over: its watch ends, and a
    // deleted one goes to the Trash.
    void endWaitIfDone(const QString& id);
    void trashDeleted(const QString& id);
    // The note held or waiting to be deleted under this identifier.
    Note* noteOf(const QString& id);

    DocumentFolder m_folder;
    Defaults& m_defaults;
    QList<Note> m_notes;
    QString m_currentID;
    // Names of notes whose files are there but could not be read (not
    // UTF-8, too large): kept so the next save does not drop them.
    QHash<QString, QString> m_namesOfSkipped;
    // Each note's file as the store last read or wrote it: any other stamp
    // or other bytes mean another program wrote it.
    struct Synced {
        FileStamp stamp;
        QByteArray bytes;
        // The file was removed from outside and stayed so: there is none
        // to know the bytes of.
        bool gone = false;
        // The texts this store read or wrote lately: another program may have read
        // one of them and written its change on it.
        RecentVersions<QString> recent {kRecentUnits};
    };
    // Where the user last typed in a note, and when.
    struct Typed {
        // Where the caret stood after the change, in `in`.
        qsizetype at = -1;
        QString in;
        qint64 atMs = 0;
        // Where it stood before another program's change last moved it.
        qsizetype movedFrom = -1;
    };
    QHash<QString, Typed> m_typed;
    static constexpr qsizetype kRecentUnits = 4 * 1024 * 1024;
    // How long after a key the line it went into counts as the one being
    // typed on.
    static constexpr qint64 kTypingMs = 10'000;
    // Theirs merged into ours, from the version theirs most likely started
    // from: `known`, or one this store read or wrote lately. The line the
    // user is typing on stays theirs.
    QString mergedOutside(const QString& id, const QString& known, const QString& ours, const QString& theirs);
    // Where in `ours` the user is typing, or -1.
    qsizetype typingAt(const QString& id, const QString& ours) const;
    QHash<QString, Synced> m_synced;
    // The watched notes: the current one, and each note left or deleted
    // while what was typed in it waited for another program's change to
    // settle. Those waits go on while the user works in another note.
    struct Watch {
        SettledFile* file = nullptr;
        // What was typed waits for the change to settle.
        bool waiting = false;
    };
    QHash<QString, Watch> m_watches;
    QString m_watchedId;
    // Notes deleted while another program was still writing their files,
    // with where they stood in the list: moved to the Trash once the write
    // settled, with what was typed merged in.
    struct Deleting {
        Note note;
        qsizetype index = 0;
    };
    QHash<QString, Deleting> m_deleting;
    // takeSettled ran (and wrote what it lacked) within a look.
    bool m_tookSettled = false;
    // The names file's last write failed.
    bool m_namesUnsaved = false;

    // The names file as the store last read or wrote it, and the watch on
    // it: another program's version (another instance, a sync client) is
    // merged in note by note when it settles and before every write.
    std::optional<QByteArray> m_namesKnown;
    SettledFile* m_namesOutside = nullptr;
    // A change of names waits for another program's write to settle.
    bool m_namesWaiting = false;
    QString m_namesChange;
    // Notes another program named whose files are not (yet) here: their
    // names are kept for them.
    QSet<QString> m_namesFromOutside;
    Untold<KeptAside> m_keptAside;
    Untold<TrashFailed> m_trashFailed;
    Untold<Renamed> m_renamed;
    ImportsToTell m_imports;
    void watchNames(const FileStamp& stamp);
    void takeNames(const SafeFile::ReadResult& version, const FileStamp& stamp);
    void namesLookAgain();
    // The names another program's version most likely started from: `known`
    // or one this store read or wrote since it started.
    NoteNames::Names namesBase(const NoteNames::Names& known, const NoteNames::Names& theirs) const;
    RecentVersions<NoteNames::Names> m_namesRecent {kRecentUnits / 64};
    // The names as this store would write them: its notes' names, and those
    // in `base` of notes whose files are there but not held here.
    QMap<QString, QString> namesNow(const QMap<QString, QString>& base) const;
    // Takes merged names into the notes; true when one changed.
    bool applyNames(const QMap<QString, QString>& names);
    // Tells of each note renamed on both sides, once its names are taken.
    void tellRenamedOnBothSides(const QMap<QString, QString>& renamed);
    ArrivingFiles* m_arrivals = nullptr;
};
