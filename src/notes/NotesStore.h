#pragma once

#include "core/DocumentFolder.h"
#include "notes/Note.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class Defaults;

// The user's notes: one markdown file per note in the "Notes" folder, display
// names beside them in "names.json", and the current note under the defaults
// key "currentNote". Everything is loaded at creation and every change is
// written at once; there is no save command.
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

    // A new note in front, made current and written at once.
    void newNote(const QString& text);
    // Trimmed of white space and line breaks; an empty name clears it.
    void rename(const QString& name);
    // `changed` is the name the user knows the change by, should the
    // write fail.
    void saveNames(const QString& changed = QStringLiteral("Notes"));

    enum class DeleteOutcome {
        moved,
        // The file could not be moved to the Trash: the note, its name and
        // the current note are kept.
        trashFailed,
    };
    DeleteOutcome deleteCurrent();

Q_SIGNALS:
    // The list, a note's text or a name changed.
    void notesChanged();
    void currentIDChanged();
    // Every write of a note's file or of the names file, with the name the
    // user knows it by and how it ended: a failed one leaves the old file as
    // it was and the note as it is here, and the next change writes it again.
    void writeFinished(const QString& file, const QString& name, const SafeFile::WriteResult& result);

private:
    void load();
    QString namesPath() const;
    void writeNote(const Note& note);
    void writeCurrentKey();
    qsizetype indexOf(const QString& id) const;

    DocumentFolder m_folder;
    Defaults& m_defaults;
    QList<Note> m_notes;
    QString m_currentID;
    // Names of notes whose files are there but could not be read (not
    // UTF-8, too large): kept so the next save does not drop them.
    QHash<QString, QString> m_namesOfSkipped;
    // The names file's last write failed.
    bool m_namesUnsaved = false;
};
