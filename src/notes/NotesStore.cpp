#include "notes/NotesStore.h"

#include "core/DocumentId.h"
#include "notes/NoteMerge.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

const QString NotesStore::kWelcomeText = QStringLiteral(
    "# Welcome\nThis is a **markdown** note.\n\n- [x] Open Tindelle\n- [ ] Write something\n\n"
    "> Press the eye to see it formatted.\n");

namespace {

const QString kCurrentNoteKey = QStringLiteral("currentNote");
const QString kNamesFile = QStringLiteral("names.json");

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

NotesStore::NotesStore(const QString& dataDirectory, Defaults& defaults, TrashFunction trash, QObject* parent)
    : QObject(parent)
    , m_folder(dataDirectory + QStringLiteral("/Notes"), QStringLiteral("md"), std::move(trash))
    , m_defaults(defaults)
{
    load();
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &NotesStore::fileTouched);
    // Programs that save by writing a new file and renaming it over the old
    // one, or by removing and writing it again, end the file's own watch:
    // the folder's tells when it is back.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &NotesStore::fileTouched);
    if (QFileInfo(m_folder.path()).isDir())
        m_watcher.addPath(m_folder.path());
    watchCurrent();
}

QString NotesStore::notePath(const QString& id) const
{
    return m_folder.filePath(id);
}

QString NotesStore::namesPath() const
{
    return m_folder.path() + u'/' + kNamesFile;
}

void NotesStore::load()
{
    m_currentID = m_defaults.stringValue(kCurrentNoteKey);
    m_folder.create();

    QStringList skipped;
    for (const DocumentFolder::Entry& entry : m_folder.list(DocumentFolder::Order::newestModifiedFirst)) {
        // Taken before reading: a change landing meanwhile shows as one later.
        const FileStamp stamp = fileStamp(entry.path);
        const SafeFile::ReadResult bytes = DocumentFolder::read(entry, kMaxNoteBytes);
        std::optional<QString> text = bytes ? decodeUtf8(*bytes) : std::nullopt;
        if (!text) {
            skipped.append(entry.id);
            continue;
        }
        m_notes.append({entry.id, *text, std::nullopt});
        m_stamps.insert(entry.id, stamp);
    }

    // Read name by name: one entry of another type must not cost every other
    // note its name.
    if (const SafeFile::ReadResult bytes = SafeFile::read(namesPath(), kMaxNamesBytes)) {
        const QJsonObject names = QJsonDocument::fromJson(*bytes).object();
        for (Note& note : m_notes) {
            const QJsonValue name = names.value(note.id);
            if (name.isString())
                note.name = name.toString();
        }
        for (const QString& id : std::as_const(skipped)) {
            const QJsonValue name = names.value(id);
            if (name.isString())
                m_namesOfSkipped.insert(id, name.toString());
        }
    }

    if (m_notes.isEmpty()) {
        newNote(kWelcomeText);
        return;
    }
    if (indexOf(m_currentID) < 0) {
        m_currentID = m_notes.first().id;
        writeCurrentKey();
    }
}

qsizetype NotesStore::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        if (m_notes[i].id == id)
            return i;
    }
    return -1;
}

void NotesStore::writeCurrentKey()
{
    m_defaults.setValue(kCurrentNoteKey, m_currentID);
}

void NotesStore::writeNote(const Note& note)
{
    const SafeFile::WriteResult result = m_folder.write(note.id, note.text.toUtf8());
    // A failed write left the file as it was: keep the stamp it had, so an
    // outside change made meanwhile is still noticed.
    if (result)
        m_stamps.insert(note.id, fileStamp(notePath(note.id)));
    Q_EMIT writeFinished(notePath(note.id), note.title(), result);
    // A name change that could not be written goes with the next change
    // that reaches the disk.
    if (result && m_namesUnsaved)
        saveNames();
}

std::optional<QString> NotesStore::outsideText(const QString& id)
{
    const QString path = notePath(id);
    const FileStamp now = fileStamp(path);
    FileStamp& known = m_stamps[id];
    if (now == known)
        return std::nullopt;
    known = now;
    if (!now.exists)
        return std::nullopt;
    const SafeFile::ReadResult bytes = SafeFile::read(path, kMaxNoteBytes);
    return bytes ? decodeUtf8(*bytes) : std::nullopt;
}

void NotesStore::watchCurrent()
{
    const QString id = current().id;
    const QString path = notePath(id);
    if (id != m_watchedId) {
        if (!m_watchedId.isEmpty())
            m_watcher.removePath(notePath(m_watchedId));
        m_watchedId = id;
    }
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
    // What changed on disk while the note was not current comes in now,
    // before its editor is made.
    if (std::optional<QString> outside = outsideText(id); outside && *outside != current().text) {
        m_notes[indexOf(id)].text = std::move(*outside);
        Q_EMIT notesChanged();
    }
}

void NotesStore::fileTouched()
{
    const qsizetype i = indexOf(m_watchedId);
    if (i < 0)
        return;
    const QString path = notePath(m_watchedId);
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
    // Tindelle's own writes match the stamp they left and end here.
    std::optional<QString> outside = outsideText(m_watchedId);
    if (!outside || *outside == m_notes[i].text)
        return;
    m_notes[i].text = std::move(*outside);
    const QString id = m_watchedId;
    Q_EMIT notesChanged();
    Q_EMIT noteChangedOutside(id);
}

void NotesStore::setCurrentID(const QString& id)
{
    if (indexOf(id) < 0)
        return;
    const bool changed = id != m_currentID;
    m_currentID = id;
    writeCurrentKey();
    watchCurrent();
    if (changed)
        Q_EMIT currentIDChanged();
}

const Note& NotesStore::current() const
{
    const qsizetype i = indexOf(m_currentID);
    return m_notes[i < 0 ? 0 : i];
}

void NotesStore::setText(const QString& text)
{
    setText(m_currentID, text);
}

void NotesStore::setText(const QString& id, const QString& text)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    setText(id, text, m_notes[i].text);
}

void NotesStore::setText(const QString& id, const QString& text, const QString& base)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    Note& note = m_notes[i];
    const QString before = note.text;
    // Read again before writing: an outside change whose notice has not
    // arrived yet is merged in, not written over.
    if (id == m_watchedId) {
        if (std::optional<QString> outside = outsideText(id))
            note.text = std::move(*outside);
    }
    const bool fromStoredText = base.isSharedWith(note.text) || base == note.text;
    const QString result = fromStoredText ? text : NoteMerge::merged(base, text, note.text);
    const bool changed = before != result;
    note.text = result;
    writeNote(note);
    if (changed)
        Q_EMIT notesChanged();
    if (!fromStoredText && result != text)
        Q_EMIT noteChangedOutside(id);
}

void NotesStore::newNote(const QString& text)
{
    const Note note{DocumentId::make(), text, std::nullopt};
    m_notes.prepend(note);
    m_currentID = note.id;
    writeCurrentKey();
    writeNote(note);
    watchCurrent();
    Q_EMIT notesChanged();
    Q_EMIT currentIDChanged();
}

void NotesStore::rename(const QString& name)
{
    const qsizetype i = indexOf(m_currentID);
    if (i < 0)
        return;
    // Every kind of white space and line break goes, as the name field
    // might have caught a pasted line break.
    const QString trimmed = name.trimmed();
    std::optional<QString> newName = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    const bool changed = m_notes[i].name != newName;
    m_notes[i].name = std::move(newName);
    saveNames(m_notes[i].title());
    if (changed)
        Q_EMIT notesChanged();
}

void NotesStore::saveNames(const QString& changed)
{
    QJsonObject names;
    for (auto it = m_namesOfSkipped.cbegin(); it != m_namesOfSkipped.cend(); ++it) {
        if (QFileInfo::exists(notePath(it.key())))
            names.insert(it.key(), it.value());
    }
    for (const Note& note : std::as_const(m_notes)) {
        if (note.name)
            names.insert(note.id, *note.name);
    }
    const SafeFile::WriteResult result =
        SafeFile::write(namesPath(), QJsonDocument(names).toJson(QJsonDocument::Compact));
    m_namesUnsaved = !result;
    Q_EMIT writeFinished(namesPath(), changed, result);
}

NotesStore::DeleteOutcome NotesStore::deleteCurrent()
{
    const QString id = current().id;
    // A file that never reached the disk has nothing to move.
    if (QFileInfo::exists(notePath(id)) && !m_folder.moveToTrash(id))
        return DeleteOutcome::trashFailed;
    m_notes.removeIf([&id](const Note& note) { return note.id == id; });
    saveNames();
    if (m_notes.isEmpty()) {
        newNote(QStringLiteral("# "));
        return DeleteOutcome::moved;
    }
    Q_EMIT notesChanged();
    const bool changed = m_currentID != m_notes.first().id;
    m_currentID = m_notes.first().id;
    writeCurrentKey();
    watchCurrent();
    if (changed)
        Q_EMIT currentIDChanged();
    return DeleteOutcome::moved;
}
