#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Defaults;

// The notes, one markdown file per note in the "Notes" folder. For now this
// keeps only what importing a text file needs: adding a note and naming it.
class NotesStore : public QObject
{
    Q_OBJECT
public:
    struct Note {
        QString id;
        QString text;
        QString name;
    };

    NotesStore(const QString& dataDirectory, Defaults& defaults, QObject* parent = nullptr);

    const QList<Note>& notes() const { return m_notes; }
    QString currentID() const { return m_currentID; }

    void newNote(const QString& text);
    // Trimmed here; an empty name leaves the note without one.
    void rename(const QString& name);

Q_SIGNALS:
    void changed();

private:
    void saveNames() const;

    QString m_folder;
    Defaults& m_defaults;
    QList<Note> m_notes;
    QString m_currentID;
};
