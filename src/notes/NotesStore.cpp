#include "notes/NotesStore.h"

#include "core/ArrivingFiles.h"
#include "core/DocumentId.h"
#include "core/KeyedMerge.h"
#include "core/SettledFile.h"
#include "notes/NoteImport.h"
#include "notes/NoteMerge.h"
#include "notes/NoteNames.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"
#include "platform/TextImport.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTimer>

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

// Another program's version of a note: UTF-8 as the store writes it, a
// stray byte in another encoding read on its own (a Latin-1 line keeps its
// letters and changes no other), UTF-16 with a byte-order mark as such; none
// when it is no text at all.
std::optional<QString> decodeOutside(const QByteArray& bytes)
{
    return TextImport::decodeMostlyUtf8(bytes);
}

} // namespace

NotesStore::NotesStore(const QString& dataDirectory, Defaults& defaults, TrashFunction trash, QObject* parent)
    : QObject(parent)
    , m_folder(dataDirectory + QStringLiteral("/Notes"), QStringLiteral("md"), std::move(trash))
    , m_defaults(defaults)
{
    load();
    watchCurrent();
    m_arrivals = new ArrivingFiles(
        m_folder, kMaxNoteBytes,
        [this] {
            QSet<QString> held;
            for (const Note& note : std::as_const(m_notes))
                held.insert(notePath(note.id));
            for (auto it = m_deleting.cbegin(); it != m_deleting.cend(); ++it)
                held.insert(notePath(it.key()));
            return held;
        },
        [this](const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes, const FileStamp& stamp) {
            return takeArrived(entry, bytes, stamp);
        },
        nullptr, this);
}

bool NotesStore::takeArrived(const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes,
                             const FileStamp& stamp)
{
    // Read as the start reads the folder.
    const std::optional<QString> text = bytes ? decodeUtf8(*bytes) : std::nullopt;
    if (!text || entry.path != notePath(entry.id) || noteOf(entry.id))
        return false;
    std::optional<QString> name;
    if (const auto skipped = m_namesOfSkipped.constFind(entry.id); skipped != m_namesOfSkipped.cend()) {
        name = *skipped;
        m_namesOfSkipped.erase(skipped);
    } else if (m_namesKnown) {
        // A sync client may have brought its name first.
        const std::optional<NoteNames::Names> names = NoteNames::decode(*m_namesKnown);
        if (names && names->contains(entry.id))
            name = names->value(entry.id);
    }
    m_notes.prepend({entry.id, *text, name});
    Synced& synced = m_synced[entry.id];
    synced.stamp = stamp;
    synced.bytes = *bytes;
    synced.gone = false;
    synced.recent.add(*text, text->size());
    Q_EMIT notesChanged();
    return true;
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
    m_folder.putAwayLeftovers();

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
        m_synced.insert(entry.id, {stamp, *bytes});
        m_synced[entry.id].recent.add(*text, text->size());
    }

    // Read name by name: one entry of another type must not cost every other
    // note its name.
    const FileStamp namesStamp = fileStamp(namesPath());
    if (const SafeFile::ReadResult bytes = SafeFile::read(namesPath(), kMaxNamesBytes)) {
        m_namesKnown = *bytes;
        if (const std::optional<NoteNames::Names> read = NoteNames::decode(*bytes))
            m_namesRecent.add(*read, read->size() + 1);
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
    watchNames(namesStamp);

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

bool NotesStore::writeNote(Note& note)
{
    const QString path = notePath(note.id);
    // A note its reader would refuse is not written: the file stays as it
    // was, and the note as it is here. Converted once: a long note's bytes
    // are tens of megabytes, and these are the ones written.
    const QByteArray bytes = note.text.toUtf8();
    if (bytes.size() > kMaxNoteBytes) {
        Q_EMIT writeFinished(path, note.title(), SafeFile::WriteResult {SafeFile::WriteError::tooLarge});
        return false;
    }
    const auto known = m_synced.constFind(note.id);
    const std::optional<QByteArray> knownBytes =
        known == m_synced.cend() || known->gone ? std::nullopt : std::optional<QByteArray>(known->bytes);
    QString writing = note.text;
    bool outside = false;
    const bool watched = m_watches.contains(note.id);
    const auto merge = [&](const QByteArray& base, const QByteArray&, const SafeFile::Displaced& theirs) {
        SafeFile::Settlement settled;
        if (!theirs.bytes && theirs.bytes.error == SafeFile::ReadError::missing) {
            // Removed in the moment of the write: made again by a program
            // in a moment, most often; what was typed waits for it to settle.
            settled.putBack = watched && theirs.path.isEmpty();
            return settled;
        }
        // Emptied or cut far shorter in the very moment of the write: most
        // often a program between emptying the file and writing it. It finds
        // the file back in place, and what was typed waits for it to settle.
        if (watched && SettledFile::isPassing(theirs, base)) {
            settled.putBack = true;
            return settled;
        }
        const std::optional<QString> text = theirs.bytes ? decodeOutside(*theirs.bytes) : std::nullopt;
        if (!text) {
            keepAside(note, theirs.path);
            settled.keptAside = true;
            return settled;
        }
        QString next = mergedOutside(note.id, decodeOutside(base).value_or(QString()), writing, *text);
        m_synced[note.id].recent.add(*text, text->size());
        if (next == writing)
            return settled;
        writing = std::move(next);
        outside = true;
        settled.rewrite = writing.toUtf8();
        return settled;
    };
    FileStamp stamp;
    const SafeFile::ReplaceResult result = SafeFile::replace(path, bytes, knownBytes, kMaxNoteBytes, merge, &stamp);
    if (result.putBack) {
        note.text = std::move(writing);
        Watch& watch = m_watches[note.id];
        watch.waiting = true;
        watch.file->noticeChange();
        return outside;
    }
    Synced& synced = m_synced[note.id];
    if (result) {
        synced.stamp = stamp;
        synced.bytes = *result.onDisk;
        synced.gone = false;
        synced.recent.add(writing, writing.size());
    } else if (result.onDisk && result.onDisk != knownBytes) {
        // The other program's version went back in place: the note holds
        // both until the next write succeeds. Its stamp is not known.
        synced.stamp = FileStamp();
        synced.bytes = *result.onDisk;
        synced.gone = false;
    }
    note.text = std::move(writing);
    if (watched) {
        m_watches[note.id].waiting = false;
        know(note.id);
    }
    Q_EMIT writeFinished(path, note.title(), result.result);
    // A name change that could not be written goes with the next change
    // that reaches the disk.
    if (result && m_namesUnsaved)
        saveNames();
    return outside;
}

QString NotesStore::mergedOutside(const QString& id, const QString& known, const QString& ours,
                                  const QString& theirs)
{
    qsizetype fewest = -1;
    const QString base = m_synced.value(id).recent.closest(known, [&](const QString& version) {
        const qsizetype apart = NoteMerge::distance(version, theirs, fewest);
        if (fewest < 0 || apart < fewest)
            fewest = apart;
        return apart;
    });
    const qsizetype at = typingAt(id, ours);
    if (at < 0)
        return NoteMerge::merged(base, ours, theirs);
    const qsizetype lineStart = at == 0 ? 0 : ours.lastIndexOf(u'\n', at - 1) + 1;
    qsizetype line = -1;
    QString merged = NoteMerge::merged(base, ours, theirs, QStringView(ours).first(at).count(u'\n'), &line);
    // The caret goes with its line, wherever the merge put it.
    qsizetype start = 0;
    for (qsizetype k = 0; k < line && start >= 0; ++k) {
        start = merged.indexOf(u'\n', start);
        if (start >= 0)
            ++start;
    }
    if (start >= 0) {
        qsizetype end = merged.indexOf(u'\n', start);
        if (end < 0)
            end = merged.size();
        Typed& typed = m_typed[id];
        typed.movedFrom = at;
        typed.at = std::min(start + at - lineStart, end);
        typed.in = merged;
    }
    return merged;
}

qsizetype NotesStore::typingAt(const QString& id, const QString& ours) const
{
    const Typed typed = m_typed.value(id);
    if (typed.at < 0 || RecentClock::nowMs() - typed.atMs > kTypingMs)
        return -1;
    // Where the caret was, in the text as it is now: the note may have
    // taken other changes since.
    qsizetype at = typed.at;
    if (!typed.in.isSharedWith(ours) && typed.in != ours) {
        const NoteMerge::Difference d = NoteMerge::differenceOf(typed.in, ours);
        if (at > d.head && at < typed.in.size() - d.tail)
            return -1;
        if (at > d.head)
            at += ours.size() - typed.in.size();
    }
    return at <= ours.size() ? at : -1;
}

std::optional<qsizetype> NotesStore::caretAfterOutsideChange(qsizetype caret) const
{
    const auto typed = m_typed.constFind(m_currentID);
    if (typed == m_typed.cend() || typed->movedFrom != caret || indexOf(m_currentID) < 0)
        return std::nullopt;
    const qsizetype at = typingAt(m_currentID, current().text);
    return at >= 0 ? std::optional<qsizetype>(at) : std::nullopt;
}

void NotesStore::keepAside(const Note& note, const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    for (int n = 1; n < 100; ++n) {
        const QString id = n == 1 ? QStringLiteral("%1 (unreadable %2)").arg(note.id, stamp)
                                  : QStringLiteral("%1 (unreadable %2 %3)").arg(note.id, stamp).arg(n);
        const QString aside = m_folder.filePath(id);
        if (QFileInfo::exists(aside) || !QFile::rename(path, aside))
            continue;
        // Beside the note, not in the Trash: it may be another user's, or
        // the only copy of something a program of theirs still needs.
        m_keptAside.add({note.title(), aside, false});
        Q_EMIT outsideVersionKeptAside(note.title(), aside, false);
        return;
    }
    // No name to be had: it stays whole under its hidden name beside the note.
    m_keptAside.add({note.title(), path, false});
    Q_EMIT outsideVersionKeptAside(note.title(), path, false);
}

Note* NotesStore::noteOf(const QString& id)
{
    if (const qsizetype i = indexOf(id); i >= 0)
        return &m_notes[i];
    const auto deleting = m_deleting.find(id);
    return deleting == m_deleting.end() ? nullptr : &deleting->note;
}

void NotesStore::takeSettled(const QString& id, const SafeFile::ReadResult& version, const FileStamp& stamp)
{
    Note* found = noteOf(id);
    if (!found || !m_watches.contains(id))
        return;
    Note& note = *found;
    const QString before = note.text;
    const bool waiting = std::exchange(m_watches[id].waiting, false);
    m_tookSettled = true;
    Synced& known = m_synced[id];
    const std::optional<QString> theirs = version ? decodeOutside(*version) : std::nullopt;
    if (!theirs) {
        switch (version ? SafeFile::ReadError::unreadable : version.error) {
        case SafeFile::ReadError::missing:
            // Removed from outside, and it stayed so: the note stays, and a
            // write puts it back.
            known.stamp = stamp;
            known.gone = true;
            know(id);
            if (waiting)
                writeNote(note);
            break;
        case SafeFile::ReadError::notRegular:
            // A folder or device in its place is never written over; what was
            // typed stays here and is written once a file is back.
            m_watches[id].waiting = waiting;
            break;
        default:
            // No text, no permission, far too large: it goes aside under a
            // name of its own, and the note as it is here takes its place.
            keepAside(note, notePath(id));
            known.stamp = fileStamp(notePath(id));
            known.gone = !known.stamp.exists;
            know(id);
            writeNote(note);
            break;
        }
    } else {
        QString merged = mergedOutside(id, decodeOutside(known.bytes).value_or(QString()), note.text, *theirs);
        known.stamp = stamp;
        known.bytes = *version;
        known.gone = false;
        known.recent.add(*theirs, theirs->size());
        note.text = std::move(merged);
        // What was typed meanwhile, or left by a failed write, goes to disk
        // with their text.
        if (note.text != *theirs)
            writeNote(note);
    }
    if (note.text != before && !m_deleting.contains(id)) {
        Q_EMIT notesChanged();
        Q_EMIT noteChangedOutside(id);
    }
    endWaitIfDone(id);
}

void NotesStore::know(const QString& id)
{
    SettledFile* file = m_watches.value(id).file;
    if (!file)
        return;
    const auto known = m_synced.constFind(id);
    if (known == m_synced.cend() || known->gone)
        file->setKnown(known == m_synced.cend() ? FileStamp() : known->stamp, std::nullopt);
    else
        file->setKnown(known->stamp, known->bytes);
}

void NotesStore::watchCurrent()
{
    const QString id = current().id;
    if (id != m_watchedId) {
        const QString left = std::exchange(m_watchedId, id);
        // The note left keeps its watch while what was typed in it waits
        // (or, deleted, while its file settles); otherwise the watch is
        // handed on. A note chosen again while it waits takes its own back.
        endWaitIfDone(left);
        if (!m_watches.contains(id)) {
            SettledFile* file = nullptr;
            if (const auto idle = m_watches.constFind(QString()); idle != m_watches.cend())
                file = m_watches.take(QString()).file;
            else
                file = new SettledFile(kMaxNoteBytes, SettledFile::Watching::own, this);
            connect(file, &SettledFile::settled, this,
                    [this, id](const SafeFile::ReadResult& version, const FileStamp& stamp) {
                        takeSettled(id, version, stamp);
                    });
            // What landed in a file swapped out is merged by the next write.
            connect(file, &SettledFile::displacedWritten, this, [this, id] { writeAgain(notePath(id)); });
            m_watches.insert(id, {file, false});
            file->setPath(notePath(id));
            know(id);
        }
    }
    // What changed on disk while the note was not current comes in now,
    // before its editor is made, when it has been left alone a moment.
    m_watches.value(id).file->check();
}

void NotesStore::endWaitIfDone(const QString& id)
{
    if (id.isEmpty() || id == m_watchedId)
        return;
    const auto watch = m_watches.constFind(id);
    if (watch == m_watches.cend())
        return;
    const bool deleting = m_deleting.contains(id);
    if (watch->waiting || (deleting && watch->file->isSettling()))
        return;
    // Kept idle for the next note chosen: one watch of the folder is enough.
    SettledFile* file = m_watches.take(id).file;
    file->disconnect(this);
    file->setPath(QString());
    if (m_watches.contains(QString()))
        file->deleteLater();
    else
        m_watches.insert(QString(), {file, false});
    if (deleting)
        trashDeleted(id);
}

void NotesStore::trashDeleted(const QString& id)
{
    Deleting deleting = m_deleting.take(id);
    QStringList noOtherFiles;
    const Trash::Result moved = m_folder.trashDocument(id, noOtherFiles);
    if (moved) {
        m_synced.remove(id);
        m_typed.remove(id);
        return;
    }
    // The note comes back where it stood, whole, and the user is told.
    m_notes.insert(std::min(deleting.index, m_notes.size()), deleting.note);
    saveNames();
    Q_EMIT notesChanged();
    m_trashFailed.add({deleting.note.title(), moved});
    Q_EMIT trashFailed(deleting.note.title(), moved);
}

void NotesStore::finishWrites()
{
    // One wait for them all, so the run ends within a few seconds however
    // many notes wait.
    const SettledFile::Timing timing = SettledFile::defaultTiming();
    const QDeadlineTimer deadline(timing.quietMs + timing.shortMs);
    const auto left = [&deadline] { return int(std::max<qint64>(0, deadline.remainingTime())); };
    const QStringList watched = m_watches.keys();
    for (const QString& id : watched) {
        const auto watch = m_watches.constFind(id);
        if (id.isEmpty() || watch == m_watches.cend())
            continue;
        if (id != m_watchedId && !watch->waiting && !m_deleting.contains(id))
            continue;
        SettledFile* file = watch->file;
        file->settleNow(left());
        // Still there: a folder stood in the file's place, or the version
        // settled back to the one known.
        const auto still = m_watches.constFind(id);
        if (still != m_watches.cend() && still->waiting && !file->isSettling()) {
            if (Note* note = noteOf(id))
                writeNote(*note);
        }
        endWaitIfDone(id);
    }
    if (m_namesWaiting) {
        m_namesOutside->settleNow(left());
        if (std::exchange(m_namesWaiting, false))
            saveNames(m_namesChange);
    }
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
    // A copy: the store's own text may change under a reference to it.
    const QString base = m_notes[i].text;
    setText(id, text, base);
}

void NotesStore::setText(const QString& id, const QString& text, const QString& base)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    Note& note = m_notes[i];
    const QString before = note.text;
    const bool fromStoredText = base.isSharedWith(note.text) || base == note.text;
    note.text = fromStoredText ? text : NoteMerge::merged(base, text, note.text);
    if (note.text != before) {
        // Where the user is typing: the end of what changed.
        Typed& typed = m_typed[id];
        typed.at = note.text.size() - NoteMerge::differenceOf(before, note.text).tail;
        typed.in = note.text;
        typed.atMs = RecentClock::nowMs();
        typed.movedFrom = -1;
    }
    bool merged = false;
    if (SettledFile* outside = m_watches.value(id).file) {
        // A look before writing: another program's change whose notice has
        // not arrived yet is merged in (at once when it was left alone a
        // moment, and then written with it), not written over; one still
        // being written keeps what was typed here until it settles.
        m_tookSettled = false;
        if (outside->check()) {
            m_watches[id].waiting = true;
            if (before != note.text)
                Q_EMIT notesChanged();
            return;
        }
        if (!m_tookSettled)
            merged = writeNote(note);
        endWaitIfDone(id);
    } else {
        merged = writeNote(note);
    }
    if (before != note.text)
        Q_EMIT notesChanged();
    if (merged || note.text != text)
        Q_EMIT noteChangedOutside(id);
}

void NotesStore::newNote(const QString& text)
{
    m_notes.prepend(Note {DocumentId::make(), text, std::nullopt});
    m_currentID = m_notes.first().id;
    writeCurrentKey();
    writeNote(m_notes.first());
    watchCurrent();
    Q_EMIT notesChanged();
    Q_EMIT currentIDChanged();
}

ImportOutcome NotesStore::importFile(const QString& path)
{
    const NoteImportResult imported = importNoteFile(path);
    if (!imported)
        return ImportOutcome::refused;
    newNote(imported.note->text);
    rename(imported.note->name);
    return ImportOutcome::imported;
}

ImportOutcome NotesStore::importAndTell(const QString& path)
{
    return m_imports.keep(importFile(path));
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

void NotesStore::watchNames(const FileStamp& stamp)
{
    if (m_namesOutside)
        return;
    m_namesOutside = new SettledFile(kMaxNamesBytes, SettledFile::Watching::own, this);
    m_namesOutside->setPath(namesPath());
    m_namesOutside->setKnown(stamp, m_namesKnown);
    connect(m_namesOutside, &SettledFile::settled, this, &NotesStore::takeNames);
    connect(m_namesOutside, &SettledFile::displacedWritten, this, [this] { saveNames(); });
}

QMap<QString, QString> NotesStore::namesNow(const QMap<QString, QString>& base) const
{
    QMap<QString, QString> names;
    // Notes another instance made since this one started (a sync client
    // may bring the name before the note).
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        if (indexOf(it.key()) < 0 && !m_namesOfSkipped.contains(it.key()) && !m_deleting.contains(it.key())
            && (m_namesFromOutside.contains(it.key()) || QFileInfo::exists(notePath(it.key()))))
            names.insert(it.key(), it.value());
    }
    for (auto it = m_namesOfSkipped.cbegin(); it != m_namesOfSkipped.cend(); ++it) {
        if (QFileInfo::exists(notePath(it.key())))
            names.insert(it.key(), it.value());
    }
    for (const Note& note : std::as_const(m_notes)) {
        if (note.name)
            names.insert(note.id, *note.name);
    }
    return names;
}

bool NotesStore::applyNames(const QMap<QString, QString>& names)
{
    bool changed = false;
    for (Note& note : m_notes) {
        const std::optional<QString> name =
            names.contains(note.id) ? std::optional<QString>(names.value(note.id)) : std::nullopt;
        if (note.name != name) {
            note.name = name;
            changed = true;
        }
    }
    for (auto it = m_namesOfSkipped.begin(); it != m_namesOfSkipped.end();) {
        if (!names.contains(it.key())) {
            it = m_namesOfSkipped.erase(it);
            continue;
        }
        it.value() = names.value(it.key());
        ++it;
    }
    return changed;
}

void NotesStore::tellRenamedOnBothSides(const QMap<QString, QString>& renamed)
{
    for (auto it = renamed.cbegin(); it != renamed.cend(); ++it) {
        if (const qsizetype i = indexOf(it.key()); i >= 0) {
            m_renamed.add({m_notes[i].title(), it.value()});
            Q_EMIT renamedOnBothSides(m_notes[i].title(), it.value());
        }
    }
}

void NotesStore::takeNames(const SafeFile::ReadResult& version, const FileStamp&)
{
    const std::optional<NoteNames::Names> theirs = version ? NoteNames::decode(*version) : std::nullopt;
    if (!theirs) {
        // Gone or no names: a waiting change is written (putting the names
        // back, or keeping theirs aside) once the wait is over.
        if (m_namesWaiting)
            namesLookAgain();
        return;
    }
    const NoteNames::Names known = NoteNames::decode(m_namesKnown.value_or(QByteArray())).value_or(NoteNames::Names());
    for (auto it = theirs->cbegin(); it != theirs->cend(); ++it) {
        if (indexOf(it.key()) < 0 && !known.contains(it.key()))
            m_namesFromOutside.insert(it.key());
    }
    const NoteNames::Names ours = namesNow(known);
    const NoteNames::Names base = namesBase(known, *theirs);
    const NoteNames::Names merged = NoteNames::merged(base, ours, *theirs);
    m_namesKnown = *version;
    m_namesRecent.add(*theirs, theirs->size() + 1);
    const bool waited = std::exchange(m_namesWaiting, false);
    if (applyNames(merged))
        Q_EMIT notesChanged();
    tellRenamedOnBothSides(NoteNames::renamedOnBothSides(base, ours, *theirs));
    // What only we hold goes to disk with theirs.
    if (waited || merged != *theirs)
        saveNames(waited ? m_namesChange : QStringLiteral("Notes"));
}

NoteNames::Names NotesStore::namesBase(const NoteNames::Names& known, const NoteNames::Names& theirs) const
{
    return m_namesRecent.closest(known, [&theirs](const NoteNames::Names& version) { return keysApart(version, theirs); });
}

void NotesStore::namesLookAgain()
{
    if (!m_namesWaiting)
        return;
    if (m_namesOutside->isSettling() || m_namesOutside->check()) {
        QTimer::singleShot(m_namesOutside->timing().quietMs, this, &NotesStore::namesLookAgain);
        return;
    }
    m_namesWaiting = false;
    saveNames(m_namesChange);
}

void NotesStore::saveNames(const QString& changed)
{
    // Another program is still writing the file: the change waits for it.
    if (m_namesWaiting || m_namesOutside->check()) {
        const bool armed = std::exchange(m_namesWaiting, true);
        m_namesChange = changed;
        if (!armed)
            QTimer::singleShot(m_namesOutside->timing().quietMs, this, &NotesStore::namesLookAgain);
        return;
    }
    const NoteNames::Names known = NoteNames::decode(m_namesKnown.value_or(QByteArray())).value_or(NoteNames::Names());
    NoteNames::Names writing = namesNow(known);
    NoteNames::Names renamed;
    const auto merge = [&](const QByteArray& base, const QByteArray&, const SafeFile::Displaced& theirs) {
        SafeFile::Settlement settled;
        if (!theirs.bytes && theirs.bytes.error == SafeFile::ReadError::missing)
            return settled;
        const std::optional<NoteNames::Names> other = theirs.bytes ? NoteNames::decode(*theirs.bytes) : std::nullopt;
        // Part way through being written: it goes back, and the change waits.
        if (SettledFile::isPassing(theirs, base, other.has_value(), m_namesOutside->knownBytes())) {
            settled.putBack = true;
            return settled;
        }
        if (!other) {
            // No names at all: kept beside the notes under a name of its own.
            settled.keptAside = true;
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
            QFile::rename(theirs.path, m_folder.path() + QStringLiteral("/names (unreadable %1).json").arg(stamp));
            return settled;
        }
        const NoteNames::Names from = NoteNames::decode(base).value_or(NoteNames::Names());
        for (auto it = other->cbegin(); it != other->cend(); ++it) {
            if (indexOf(it.key()) < 0 && !from.contains(it.key()))
                m_namesFromOutside.insert(it.key());
        }
        const NoteNames::Names started = namesBase(from, *other);
        m_namesRecent.add(*other, other->size() + 1);
        NoteNames::Names next = NoteNames::merged(started, writing, *other);
        renamed = NoteNames::renamedOnBothSides(started, writing, *other);
        if (next == writing)
            return settled;
        writing = std::move(next);
        settled.rewrite = NoteNames::encode(writing);
        return settled;
    };
    const QByteArray bytes = NoteNames::encode(writing);
    SafeFile::WriteResult result {SafeFile::WriteError::tooLarge};
    if (bytes.size() <= kMaxNamesBytes) {
        FileStamp stamp;
        const SafeFile::ReplaceResult replaced =
            SafeFile::replace(namesPath(), bytes, m_namesKnown, kMaxNamesBytes, merge, &stamp);
        if (replaced.putBack) {
            m_namesWaiting = true;
            m_namesChange = changed;
            m_namesOutside->noticeChange();
            QTimer::singleShot(m_namesOutside->timing().quietMs, this, &NotesStore::namesLookAgain);
            return;
        }
        if (replaced) {
            m_namesKnown = replaced.onDisk;
            m_namesOutside->setKnown(stamp, replaced.onDisk);
            m_namesRecent.add(writing, writing.size() + 1);
        } else if (replaced.onDisk) {
            m_namesKnown = replaced.onDisk;
        }
        result = replaced.result;
    }
    if (applyNames(writing))
        Q_EMIT notesChanged();
    tellRenamedOnBothSides(renamed);
    m_namesUnsaved = !result;
    Q_EMIT writeFinished(namesPath(), changed, result);
}

bool NotesStore::writeAgain(const QString& file)
{
    if (file == namesPath()) {
        saveNames();
        return true;
    }
    for (const Note& note : std::as_const(m_notes)) {
        if (notePath(note.id) == file) {
            // Through the ordinary write: another program's change to the
            // file is taken in, not written over.
            setText(note.id, note.text);
            return true;
        }
    }
    return false;
}

Trash::Result NotesStore::deleteCurrent()
{
    const QString id = current().id;
    const qsizetype at = indexOf(id);
    SettledFile* outside = m_watches.value(id).file;
    if (outside && outside->check()) {
        // Another program is still writing the file: the note leaves the
        // list now, and goes to the Trash once the write settled, with
        // what was typed merged in, so the Trash holds both sides.
        m_deleting.insert(id, {m_notes[at], at});
    } else {
        // A file that never reached the disk has nothing to move.
        QStringList noOtherFiles;
        if (Trash::Result moved = m_folder.trashDocument(id, noOtherFiles); !moved)
            return moved;
        m_synced.remove(id);
        m_typed.remove(id);
        if (m_watches.contains(id))
            m_watches[id].waiting = false;
    }
    m_notes.removeAt(at);
    saveNames();
    if (m_notes.isEmpty()) {
        newNote(QStringLiteral("# "));
        return {};
    }
    Q_EMIT notesChanged();
    const bool changed = m_currentID != m_notes.first().id;
    m_currentID = m_notes.first().id;
    writeCurrentKey();
    watchCurrent();
    if (changed)
        Q_EMIT currentIDChanged();
    return {};
}
