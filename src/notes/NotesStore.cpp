#include "notes/NotesStore.h"

#include "core/DocumentId.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

NotesStore::NotesStore(const QString& dataDirectory, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_folder(dataDirectory + QStringLiteral("/Notes"))
    , m_defaults(defaults)
{
    const QStringList files = QDir(m_folder).entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Time);
    for (const QString& f : files)
        m_notes.append({f.chopped(3), {}, {}});
    m_currentID = m_defaults.stringValue(QStringLiteral("currentNote"));
}

void NotesStore::newNote(const QString& text)
{
    Note note {DocumentId::make(), text, {}};
    m_notes.prepend(note);
    m_currentID = note.id;
    m_defaults.setValue(QStringLiteral("currentNote"), m_currentID);
    SafeFile::write(m_folder + QLatin1Char('/') + note.id + QStringLiteral(".md"), text.toUtf8());
    Q_EMIT changed();
}

void NotesStore::rename(const QString& name)
{
    for (Note& note : m_notes) {
        if (note.id != m_currentID)
            continue;
        note.name = name.trimmed();
        saveNames();
        Q_EMIT changed();
        return;
    }
}

void NotesStore::saveNames() const
{
    QJsonObject names;
    for (const Note& note : m_notes) {
        if (!note.name.isEmpty())
            names.insert(note.id, note.name);
    }
    SafeFile::write(m_folder + QStringLiteral("/names.json"), QJsonDocument(names).toJson(QJsonDocument::Compact));
}
