#pragma once

#include "core/DocumentFolder.h"
#include "core/RecentVersions.h"
#include "notes/Note.h"
#include "platform/FileDates.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class Defaults;

// The user's notes: one markdown file per note in the "Notes" folder, display
// names beside them in "names.json", and the current note under the defaults
// key "currentNote". Everything is loaded at creation and every change is
// written at once; there is no save command. The current note's file is
// watched: another program's change to it (a sync client, a shell, another
// editor) is read in when it lands and, at the latest, before the next write;
// a version that lands in the very moment of a write comes out of it whole
// (SafeFile::replace) and is merged in. A change whose write failed stays
// and is merged with any outside version until a write succeeds. Another
// program's text that is not UTF-8 is read as an imported file is; one that
// is no text at all is moved aside and told of, never written over.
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

    // A new note in front, made current and written at once.
    void newNote(const QString& text);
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
    // Another program left a version of the note that is no text (or far
    // too large): it was moved to `path` (in the Trash when `inTrash`), and
    // the note kept as it is here.
    void outsideVersionKeptAside(const QString& title, const QString& path, bool inTrash);

private:
    void load();
    QString namesPath() const;
    // Writes the note's file; another program's version displaced by the
    // write is merged into the note (and true is returned).
    bool writeNote(Note& note);
    void keepAside(const Note& note, const QString& path);
    void writeCurrentKey();
    qsizetype indexOf(const QString& id) const;

    // Watches the current note's file, taking in what changed on disk while
    // the note was not current.
    void watchCurrent();
    void fileTouched(bool byContent);
    // Takes in another program's change to the note's file since the store
    // last read or wrote it, merged with any change of the note still
    // unsaved; true when the note's text changed. `byContent` compares the
    // bytes even when the file's stamp is the one known (a change in the
    // same tick of the clock that kept the size).
    bool takeOutside(const QString& id, bool byContent = false);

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
        // The texts this store read or wrote lately: another program may have read
        // one of them and written its change on it.
        RecentVersions<QString> recent {kRecentUnits};
    };
    static constexpr qsizetype kRecentUnits = 4 * 1024 * 1024;
    // Theirs merged into ours, from the version theirs most likely started
    // from: `known`, or one this store read or wrote lately.
    QString mergedOutside(const QString& id, const QString& known, const QString& ours, const QString& theirs) const;
    QHash<QString, Synced> m_synced;
    QFileSystemWatcher m_watcher;
    QString m_watchedId;
    // The names file's last write failed.
    bool m_namesUnsaved = false;
};
