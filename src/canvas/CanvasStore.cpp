#include "canvas/CanvasStore.h"

#include "canvas/CanvasFile.h"
#include "canvas/CanvasMerge.h"
#include "core/ArrivingFiles.h"
#include "core/DocumentId.h"
#include "core/SettledFile.h"
#include "platform/Defaults.h"
#include "platform/FileNames.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

const QString kCurrentCanvasKey = QStringLiteral("currentCanvas");
const QString kLegacyFile = QStringLiteral("canvases.json");

// Spaces and tabs, and every other space character, but not line breaks.
bool isTrimmedAway(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// The first bytes of a file, enough for the canvas's name.
QByteArray fileHead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

QString trimmedName(const QString& name)
{
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && isTrimmedAway(name[start]))
        ++start;
    while (end > start && isTrimmedAway(name[end - 1]))
        --end;
    return name.mid(start, end - start);
}

} // namespace

CanvasStore::CanvasStore(const QString& dataDirectory, Defaults& defaults, TrashFunction trash, QObject* parent)
    : QObject(parent)
    , m_folder(dataDirectory + QStringLiteral("/Canvas"), QStringLiteral("json"), std::move(trash))
    , m_defaults(defaults)
    , m_pictures(m_folder.path())
    , m_waits(
          this, [this](const QUuid& id) { return outsideOf(id); },
          [this](const QUuid& id) {
              if (const qsizetype at = indexOf(id); at >= 0)
                  save(m_docs[at]);
          })
{
    // The writer's thread only says there is news; the news is read here.
    m_writer = std::make_unique<CanvasWriter>(
        m_folder, [this] { QMetaObject::invokeMethod(this, &CanvasStore::reportWrites, Qt::QueuedConnection); });
    load(dataDirectory);
    // Decodes finishing together are told once.
    m_pictures.setDecodedHandler([this] {
        if (m_decodedPosted.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_decodedPosted = false;
                ++m_pictureGeneration;
                Q_EMIT picturesDecoded();
            },
            Qt::QueuedConnection);
    });
    // A canvas's own file changed in place: its bytes are compared, as a
    // change within one tick of the clock may keep its size and dates.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString& path) { noticeChanges(path, true); });
    // Renamed over, removed and made again: the folder tells.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { noticeChanges(QString(), false); });
    if (QFileInfo(m_folder.path()).isDir())
        m_watcher.addPath(m_folder.path());
    for (const CanvasDoc& doc : std::as_const(m_docs)) {
        if (!isLoading(doc.id))
            outsideOf(doc.id);
    }
    // A large one is read on a thread, as at the start: reading it here
    // would hold up the panel.
    m_lateReads.setMaxThreadCount(1);
    m_arrivals = new ArrivingFiles(
        m_folder, kLoadAtOnceBytes, [this] { return heldFiles(); },
        [this](const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes, const FileStamp& stamp) {
            return takeArrived(entry, bytes, stamp);
        },
        &m_watcher, this);
    // While the app still stands, so a failure at quit is still reported.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CanvasStore::finishWrites);
}

CanvasStore::~CanvasStore()
{
    // A file still being read is of no use any more.
    m_stopLoading = true;
    if (m_loader.joinable())
        m_loader.join();
    m_lateReads.waitForDone();
    m_pictures.setDecodedHandler({});
    // A change waiting for another program's write still reaches the disk.
    if (!m_waits.isEmpty())
        finishWrites();
    m_writer->finish();
}

bool CanvasStore::writeAgain(const QString& file)
{
    for (const CanvasDoc& doc : std::as_const(m_docs)) {
        if (m_folder.filePath(DocumentId::text(doc.id)) == file && !isLoading(doc.id)) {
            save(doc);
            return true;
        }
    }
    return false;
}

void CanvasStore::know(const QUuid& id, const QByteArray& bytes, const FileStamp& stamp, const CanvasDoc& doc)
{
    m_writer->setKnown(id, bytes, doc);
    m_readStamps.insert(id, stamp);
}

void CanvasStore::watch(const QString& path)
{
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
}

SettledFile* CanvasStore::outsideOf(const QUuid& id)
{
    if (SettledFile* outside = m_outside.value(id))
        return outside;
    auto* outside = new SettledFile(CanvasFile::kMaxFileBytes, SettledFile::Watching::byOwner, this);
    const QString path = storedPath(id);
    outside->setPath(path);
    if (const std::optional<CanvasWriter::Known> known = m_writer->known(id))
        outside->setKnown(m_readStamps.value(id), known->bytes);
    connect(outside, &SettledFile::settled, this,
            [this, id](const SafeFile::ReadResult& version, const FileStamp& stamp) { takeSettled(id, version, stamp); });
    // What landed in a file swapped out is merged by the next write.
    connect(outside, &SettledFile::displacedWritten, this, [this, outside] { writeAgain(outside->path()); });
    m_outside.insert(id, outside);
    watch(path);
    return outside;
}

void CanvasStore::noticeChanges(const QString& path, bool byContent)
{
    for (auto it = m_outside.cbegin(); it != m_outside.cend(); ++it) {
        // Our own write, not yet reported: its report looks again.
        if ((path.isEmpty() || (*it)->path() == path) && !m_writer->busyWith(it.key()))
            (*it)->noticeChange(byContent);
    }
    if (!path.isEmpty())
        watch(path);
}

void CanvasStore::takeSettled(const QUuid& id, const SafeFile::ReadResult& version, const FileStamp& stamp)
{
    const qsizetype i = indexOf(id);
    if (i < 0 || isLoading(id))
        return;
    // What is still being written of ours lands first, so the version known
    // is the one on disk before theirs.
    if (m_writer->busyWith(id)) {
        m_writer->finish();
        reportWrites();
    }
    const bool waited = m_waits.end(id);
    const std::optional<CanvasDoc> theirs = version ? decodeFor(id, *version) : std::nullopt;
    if (!theirs) {
        // Gone: a waiting change puts the canvas back; removed while nothing
        // waited, it stays removed on disk.
        if (!version && version.error == SafeFile::ReadError::missing) {
            if (waited)
                save(m_docs[i]);
            return;
        }
        // No canvas (not one, unreadable, too large, a folder): most often a
        // program part way through writing one. After a while longer the
        // canvas as it is here goes to disk and theirs aside, told; left
        // alone, the canvas would be missing from the list at the next start.
        m_waits.waitFor(id, outsideOf(id)->timing().shortMs);
        return;
    }
    CanvasDoc nothing;
    nothing.id = id;
    const std::optional<CanvasWriter::Known> known = m_writer->known(id);
    const std::optional<CanvasDoc> base = known ? decodeFor(id, known->bytes) : std::nullopt;
    const QList<CanvasDoc> versions =
        known ? known->recent.candidates(base.value_or(nothing)) : QList<CanvasDoc> {base.value_or(nothing)};
    CanvasMerge::Conflicts conflicts;
    const CanvasDoc merged =
        CanvasMerge::merged(CanvasMerge::closestBase(versions, *theirs), m_docs[i], *theirs, &conflicts);
    m_writer->setKnown(id, *version, *theirs);
    m_readStamps.insert(id, stamp);
    const bool changed = !(merged == m_docs[i]);
    m_docs[i] = merged;
    if (changed)
        Q_EMIT docsChanged();
    // What only we hold goes to disk with theirs.
    if (!(merged == *theirs))
        save(m_docs[i]);
    if (conflicts.any())
        keepTheirs(merged, *theirs, conflicts);
}

void CanvasStore::keepTheirs(const CanvasDoc& ours, CanvasDoc theirs, const CanvasMerge::Conflicts& conflicts)
{
    keepTheirsAsCopy(*this, m_docs, &CanvasStore::docsChanged, ours.name, conflicts.described(ours), std::move(theirs));
}

void CanvasStore::keepOut(const QUuid& id)
{
    m_unwritable.insert(id);
    m_otherFiles.remove(id);
    m_paths.remove(id);
    m_docs.removeIf([&id](const CanvasDoc& doc) { return doc.id == id; });
}

qsizetype CanvasStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_docs.size(); ++i) {
        if (m_docs[i].id == id)
            return i;
    }
    return -1;
}

QString CanvasStore::storedPath(const QUuid& id) const
{
    const auto copy = m_paths.constFind(id);
    return copy != m_paths.cend() ? *copy : m_folder.filePath(DocumentId::text(id));
}

std::optional<CanvasDoc> CanvasStore::decodeFor(const QUuid& id, const QByteArray& bytes) const
{
    return DocumentFolder::readAs(CanvasFile::decode(bytes), id, m_paths.contains(id));
}

void CanvasStore::place(const DocumentFolder::Entry& entry, CanvasDoc doc, DocumentFolder::Role role,
                        const QByteArray& bytes, const FileStamp& stamp)
{
    m_folderGaveCanvas = true;
    const QUuid id = doc.id;
    switch (role) {
    case DocumentFolder::Role::written:
        // Deleting the canvas it became retires it too.
        m_otherFiles[DocumentFolder::copyId(id, entry)].append(entry.path);
        return;
    case DocumentFolder::Role::copy: {
        const qsizetype holder = indexOf(id);
        doc.id = DocumentFolder::copyId(id, entry);
        doc.name = DocumentFolder::copyName(doc.name, holder >= 0 ? m_docs[holder].name : QString(), entry, id);
        m_paths.insert(doc.id, entry.path);
        know(doc.id, bytes, stamp, doc);
        m_docs.append(std::move(doc));
        return;
    }
    case DocumentFolder::Role::holder:
        break;
    }
    if (m_unwritable.contains(id))
        return;
    // The canvas of a file of another name is written to "<ID>.json" at its
    // first change, as a copy is, and that file then retired: left, it
    // would come back as a copy at the next start.
    if (entry.path != m_folder.filePath(DocumentId::text(id)))
        m_paths.insert(id, entry.path);
    know(id, bytes, stamp, doc);
    // In the place of the placeholder of a canvas being read.
    if (const qsizetype at = indexOf(id); at >= 0)
        m_docs[at] = std::move(doc);
    else
        m_docs.append(std::move(doc));
}

DocumentFolder::Role CanvasStore::lateRole(const DocumentFolder::Entry& entry, const QUuid& id) const
{
    if (!m_unwritable.contains(id) && indexOf(id) < 0)
        return DocumentFolder::Role::holder;
    return indexOf(DocumentFolder::copyId(id, entry)) >= 0 ? DocumentFolder::Role::written
                                                           : DocumentFolder::Role::copy;
}

bool CanvasStore::placeLate(const DocumentFolder::Entry& entry, CanvasDoc doc, const QByteArray& bytes,
                            const FileStamp& stamp)
{
    const QUuid id = doc.id;
    const DocumentFolder::Role role = lateRole(entry, id);
    place(entry, std::move(doc), role, bytes, stamp);
    if (role == DocumentFolder::Role::written)
        return false;
    outsideOf(role == DocumentFolder::Role::copy ? DocumentFolder::copyId(id, entry) : id);
    return true;
}

QSet<QString> CanvasStore::heldFiles() const
{
    QSet<QString> held = m_loadingPaths;
    for (const CanvasDoc& doc : m_docs) {
        held.insert(storedPath(doc.id));
        held.insert(m_folder.filePath(DocumentId::text(doc.id)));
    }
    for (const QStringList& files : m_otherFiles) {
        for (const QString& file : files)
            held.insert(file);
    }
    return held;
}

bool CanvasStore::takeArrived(const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes,
                              const FileStamp& stamp)
{
    if (!bytes) {
        if (bytes.error != SafeFile::ReadError::tooLarge || stamp.size > CanvasFile::kMaxFileBytes)
            return false;
        readLate(entry);
        return true;
    }
    // No canvas (yet): offered again once it changes.
    std::optional<CanvasDoc> doc = CanvasFile::decode(*bytes);
    if (!doc)
        return false;
    // Its own file, damaged at the start, now mended.
    if (indexOf(doc->id) < 0 && entry.path == m_folder.filePath(DocumentId::text(doc->id)))
        m_unwritable.remove(doc->id);
    if (placeLate(entry, std::move(*doc), *bytes, stamp))
        Q_EMIT docsChanged();
    return true;
}

void CanvasStore::readLate(const DocumentFolder::Entry& entry)
{
    Loading job {entry.path, DocumentId::read(entry.id).value_or(QUuid()), false, true};
    // Listed at once, empty and loading, as at the start, when its file is
    // named by an id no canvas has.
    if (!job.fileId.isNull() && entry.path == m_folder.filePath(DocumentId::text(job.fileId))
        && indexOf(job.fileId) < 0 && !m_unwritable.contains(job.fileId)) {
        CanvasDoc placeholder = makeCanvasDoc(QString());
        placeholder.id = job.fileId;
        placeholder.name = CanvasFile::leadingName(fileHead(job.path)).value_or(QString());
        m_docs.append(placeholder);
        m_loading.insert(job.fileId);
        job.placeholder = true;
        Q_EMIT docsChanged();
    }
    m_loadingPaths.insert(job.path);
    m_lateReads.start([this, job] { readJob(job); });
}

void CanvasStore::readJob(const Loading& job)
{
    if (m_stopLoading)
        return;
    const FileStamp stamp = fileStamp(job.path);
    const SafeFile::ReadResult bytes = SafeFile::read(job.path, CanvasFile::kMaxFileBytes);
    std::optional<CanvasDoc> doc = bytes ? CanvasFile::decode(*bytes) : std::nullopt;
    {
        std::lock_guard lock(m_loadedMutex);
        m_loaded.append({job, std::move(doc), bytes ? *bytes : QByteArray(), stamp});
    }
    QMetaObject::invokeMethod(this, &CanvasStore::takeLoaded, Qt::QueuedConnection);
}

void CanvasStore::finishLoading()
{
    if (m_loader.joinable())
        m_loader.join();
    m_lateReads.waitForDone();
    takeLoaded();
}

void CanvasStore::takeLoaded()
{
    QList<Loaded> loaded;
    {
        std::lock_guard lock(m_loadedMutex);
        loaded.swap(m_loaded);
    }
    if (loaded.isEmpty())
        return;
    for (Loaded& one : loaded) {
        const Loading& job = one.job;
        if (!job.late)
            --m_pendingLoads;
        m_loading.remove(job.fileId);
        m_loadingPaths.remove(job.path);
        const DocumentFolder::Entry entry {FileNames::baseName(QFileInfo(job.path).fileName()), job.path, {}};
        const bool ownFile = !job.fileId.isNull() && job.path == m_folder.filePath(DocumentId::text(job.fileId));
        if (job.late) {
            // Added while the store runs: its placeholder gives way to what
            // the file holds, taken as any file added then is; one that is
            // no canvas is offered again once it changes.
            if (job.placeholder)
                m_docs.removeAt(indexOf(job.fileId));
            if (!one.doc) {
                m_arrivals->notTaken(job.path, one.stamp);
                continue;
            }
            // Its own file, damaged at the start, now mended.
            if (ownFile && one.doc->id == job.fileId && indexOf(job.fileId) < 0)
                m_unwritable.remove(job.fileId);
            placeLate(entry, std::move(*one.doc), one.bytes, one.stamp);
            continue;
        }
        if (one.doc && ownFile && one.doc->id == job.fileId) {
            place(entry, std::move(*one.doc), DocumentFolder::Role::holder, one.bytes, one.stamp);
            outsideOf(job.fileId);
            continue;
        }
        // Unreadable, or holding another canvas than its name says: the
        // placeholder goes. An unreadable file is left exactly where it is,
        // and no canvas of its id is left to write it: one read from
        // another file is a copy of its own.
        if (ownFile)
            keepOut(job.fileId);
        else if (job.placeholder)
            m_docs.removeAt(indexOf(job.fileId));
        if (!one.doc) {
            // Read once is enough, until it changes.
            m_arrivals->notTaken(job.path, one.stamp);
            continue;
        }
        placeLate(entry, std::move(*one.doc), one.bytes, one.stamp);
    }
    if (m_pendingLoads == 0)
        migrate();
    if (m_docs.isEmpty()) {
        m_docs.append(makeCanvasDoc(QStringLiteral("Canvas 1")));
        m_standIn = m_docs.first().id;
    }
    Q_EMIT docsChanged();
    if (indexOf(m_currentID) < 0)
        setCurrentID(m_docs.first().id);
}

void CanvasStore::load(const QString& dataDirectory)
{
    // A preference that names no canvas is replaced below; an unreadable one
    // stands in as an id no canvas has, and is not written back.
    m_currentID = DocumentId::read(m_defaults.stringValue(kCurrentCanvasKey)).value_or(QUuid::createUuid());
    m_folder.create();
    m_folder.putAwayLeftovers();

    // Canvases in the order they were made; the file's name plays no part
    // (a canvas's identity is the one inside it).
    struct Read {
        DocumentFolder::Entry entry;
        CanvasDoc doc;
        QByteArray bytes;
        FileStamp stamp;
    };
    QList<Read> read;
    QList<Loading> later;
    // In listing order: a file read now (its index in `read`), or a large
    // one read later (its index in `later`, as -1 - index).
    QList<qsizetype> order;
    for (const DocumentFolder::Entry& entry : m_folder.list(DocumentFolder::Order::oldestCreatedFirst)) {
        // A large file is read after the panel shows. Its canvas keeps its
        // place in the list meanwhile when the file is named by an id.
        if (const QFileInfo info(entry.path); info.isFile() && info.size() > kLoadAtOnceBytes) {
            later.append({entry.path, DocumentId::read(entry.id).value_or(QUuid()), false});
            m_loadingPaths.insert(entry.path);
            order.append(-later.size());
            continue;
        }
        // Taken before reading: a change landing meanwhile shows as one later.
        const FileStamp stamp = fileStamp(entry.path);
        const SafeFile::ReadResult bytes = DocumentFolder::read(entry, CanvasFile::kMaxFileBytes);
        std::optional<CanvasDoc> doc = bytes ? CanvasFile::decode(*bytes) : std::nullopt;
        // An unreadable file is skipped and left exactly where it is.
        if (const std::optional<QUuid> own =
                m_folder.unreadableOwnFile(entry, bytes, doc ? std::optional(doc->id) : std::nullopt))
            keepOut(*own);
        if (doc) {
            order.append(read.size());
            read.append({entry, std::move(*doc), *bytes, stamp});
        }
    }
    // Each id is the canvas of its own file "<ID>.json" (a large one
    // included, read later), else of the first file holding it; every other
    // file holding it (a sync client's conflict copy) is a canvas of its
    // own, kept in that file, so editing one never changes the other.
    QList<DocumentFolder::Entry> entries;
    QList<QUuid> ids;
    for (const Read& one : std::as_const(read)) {
        entries.append(one.entry);
        ids.append(one.doc.id);
    }
    for (const Loading& job : std::as_const(later)) {
        if (!job.fileId.isNull() && job.path == m_folder.filePath(DocumentId::text(job.fileId))) {
            entries.append({DocumentId::text(job.fileId), job.path, {}});
            ids.append(job.fileId);
        }
    }
    const QList<DocumentFolder::Role> roles = m_folder.roles(entries, ids, m_unwritable);
    for (const qsizetype at : std::as_const(order)) {
        if (at >= 0) {
            place(read[at].entry, std::move(read[at].doc), roles[at], read[at].bytes, read[at].stamp);
            continue;
        }
        Loading& job = later[-at - 1];
        if (job.fileId.isNull())
            continue;
        m_loading.insert(job.fileId);
        if (indexOf(job.fileId) < 0) {
            CanvasDoc placeholder = makeCanvasDoc(QString());
            placeholder.id = job.fileId;
            placeholder.name = CanvasFile::leadingName(fileHead(job.path)).value_or(QString());
            m_docs.append(placeholder);
            job.placeholder = true;
        }
    }
    m_pendingLoads = later.size();
    if (!later.isEmpty()) {
        m_loader = std::thread([this, later] {
            for (const Loading& job : later)
                readJob(job);
        });
    }

    // Whether the folder gave a readable canvas is known only once every
    // file is read, the large ones too.
    m_legacyPath = dataDirectory + u'/' + kLegacyFile;
    if (m_pendingLoads == 0)
        migrate();

    if (m_docs.isEmpty()) {
        // Not written: its file appears with its first saved change.
        m_docs.append(makeCanvasDoc(QStringLiteral("Canvas 1")));
        m_standIn = m_docs.first().id;
    }

    const bool named = std::any_of(m_docs.cbegin(), m_docs.cend(),
                                   [this](const CanvasDoc& doc) { return doc.id == m_currentID; });
    if (!named)
        setCurrentID(m_docs.first().id);
}

// The single file of earlier versions, read only while the folder gave no
// readable canvas: beside canvases of this version it is a stale copy, and
// would bring back canvases deleted or changed since. It is taken whole or
// not at all. Its canvases are shown at once and written one by one; the
// first that can't be written ends the migration, and the file stays where
// it is, so nothing is lost.
//
// Large files are read after the panel shows, so the decision may come late:
// the "Canvas 1" the store stood in with meanwhile gives way when it was never
// written, and canvases the user made meanwhile stay.
void CanvasStore::migrate()
{
    const QString legacyPath = std::exchange(m_legacyPath, QString());
    if (legacyPath.isEmpty() || m_folderGaveCanvas || !QFileInfo::exists(legacyPath))
        return;
    const SafeFile::ReadResult bytes = SafeFile::read(legacyPath, CanvasFile::kMaxFileBytes);
    if (!bytes)
        return;
    const std::optional<QList<CanvasDoc>> legacy = CanvasFile::decodeList(*bytes);
    if (!legacy || legacy->isEmpty())
        return;
    if (m_standIn)
        m_docs.removeIf([&](const CanvasDoc& doc) { return doc.id == *m_standIn; });
    m_standIn.reset();
    m_docs.append(*legacy);
    for (const CanvasDoc& doc : *legacy) {
        // A file of that name that could not be read is the user's to mend:
        // its canvas stays out of this run, so no save can overwrite it.
        if (QFileInfo(m_folder.filePath(DocumentId::text(doc.id))).isFile()) {
            m_docs.removeIf([&](const CanvasDoc& d) { return d.id == doc.id; });
            return;
        }
        // At once: the legacy file may only go once every canvas is on disk.
        const CanvasWriter::Outcome outcome = CanvasWriter::writeNow(m_folder, doc);
        report(outcome);
        if (!outcome.result)
            return;
    }
    m_folder.trashFile(legacyPath);
}

const CanvasDoc& CanvasStore::current() const
{
    for (const CanvasDoc& doc : m_docs) {
        if (doc.id == m_currentID)
            return doc;
    }
    return m_docs.first();
}

CanvasDoc* CanvasStore::editableCurrent()
{
    for (CanvasDoc& doc : m_docs) {
        if (doc.id == m_currentID)
            return &doc;
    }
    return nullptr;
}

void CanvasStore::setCurrentID(const QUuid& id)
{
    m_defaults.setValue(kCurrentCanvasKey, DocumentId::text(id));
    if (id == m_currentID)
        return;
    m_currentID = id;
    Q_EMIT currentIDChanged();
}

void CanvasStore::update(bool save, const std::function<void(CanvasDoc&)>& change)
{
    CanvasDoc* doc = editableCurrent();
    if (!doc || isLoading(doc->id))
        return;
    // Copying shares the item list until the change writes to it.
    const CanvasDoc before = *doc;
    change(*doc);
    const bool changed = !(*doc == before);
    // The size worked out no longer holds, and its copy of the items need
    // not be kept.
    if (changed)
        m_knownSize.reset();
    if (save)
        this->save(*doc);
    if (changed)
        Q_EMIT docsChanged();
}

qint64 CanvasStore::currentFileBytes() const
{
    const CanvasDoc& doc = current();
    if (m_knownSize) {
        const CanvasDoc& known = m_knownSize->doc;
        // The same list, not an equal one: comparing would cost what encoding does.
        if (known.id == doc.id && known.items.constData() == doc.items.constData()
            && known.items.size() == doc.items.size() && known.name == doc.name && known.width == doc.width
            && known.height == doc.height && known.background == doc.background)
            return m_knownSize->bytes;
    }
    // Encoded on this thread once; the writer does it again for the file.
    m_knownSize = KnownSize {doc, CanvasFile::fileBytes(doc)};
    return m_knownSize->bytes;
}

bool CanvasStore::fitsWith(const CanvasItem& item) const
{
    const qint64 comma = current().items.isEmpty() ? 0 : 1;
    return currentFileBytes() + comma + CanvasFile::itemBytes(item) <= m_maxFileBytes;
}

bool CanvasStore::fitsWithText(const QUuid& id, const QString& text) const
{
    for (const CanvasItem& item : current().items) {
        if (item.id != id)
            continue;
        // An item without a text gains its key too.
        const qint64 was = item.text ? CanvasFile::stringBytes(*item.text) : -qint64(sizeof(",\"text\":"));
        return currentFileBytes() - was + CanvasFile::stringBytes(text) <= m_maxFileBytes;
    }
    return true;
}

bool CanvasStore::appendIfItFits(const CanvasItem& item)
{
    if (!fitsWith(item))
        return false;
    const qint64 bytes = currentFileBytes() + (current().items.isEmpty() ? 0 : 1) + CanvasFile::itemBytes(item);
    update(true, [&](CanvasDoc& doc) { doc.items.append(item); });
    if (!current().items.isEmpty() && current().items.constLast().id == item.id)
        m_knownSize = KnownSize {current(), bytes};
    return true;
}

void CanvasStore::save(const CanvasDoc& doc)
{
    // Its file is only read until it is loaded.
    if (isLoading(doc.id))
        return;
    // Another program is still writing the file: the change waits in
    // memory, and goes to disk merged with theirs once it settled. (While a
    // write of ours is on its way, the file's stamp is not known yet; that
    // write merges whatever it finds.)
    SettledFile* outside = outsideOf(doc.id);
    if (m_waits.contains(doc.id) || (!m_writer->busyWith(doc.id) && outside->check())) {
        m_waits.waitFor(doc.id);
        return;
    }
    // Written once: the user's now, kept even when old canvases turn up.
    if (m_standIn == doc.id)
        m_standIn.reset();
    // Encoding a canvas of millions of points takes longer than a frame:
    // the writer does it from this copy, which shares the item list.
    ++m_writes;
    m_writer->write(doc, outside->knownBytes());
}

void CanvasStore::finishWrites()
{
    finishWritesOf(std::nullopt);
}

void CanvasStore::finishWritesOf(const std::optional<QUuid>& only)
{
    m_writer->finish();
    reportWrites();
    if (only)
        m_waits.finish(*only);
    else
        m_waits.finishAll();
    m_writer->finish();
    reportWrites();
}

void CanvasStore::report(const CanvasWriter::Outcome& outcome)
{
    const QUuid id = outcome.id;
    if (!id.isNull() && outcome.putBack) {
        // Theirs was part way through being written: ours waits for it.
        m_waits.waitFor(id);
        outsideOf(id)->noticeChange();
        return;
    }
    if (!id.isNull() && m_outside.contains(id)) {
        SettledFile* outside = m_outside.value(id);
        if (outcome.result && outcome.onDisk) {
            // A copy now has a file of its own id, and its old file goes;
            // one that can't go now goes with the canvas when it is deleted.
            if (const auto copy = m_paths.constFind(id); copy != m_paths.cend()) {
                if (!m_folder.retire(*copy, DocumentId::text(id)))
                    m_otherFiles[id].append(*copy);
                m_paths.erase(copy);
                outside->setPath(outcome.file);
            }
            m_readStamps.insert(id, outcome.stamp);
            outside->setKnown(outcome.stamp, *outcome.onDisk);
            watch(outcome.file);
        }
        CanvasMerge::Conflicts conflicts = outcome.conflicts;
        if (outcome.merged && outcome.handed) {
            // The canvas may have changed since it was handed over: what
            // changed since goes on top of the merged version.
            if (const qsizetype i = indexOf(id); i >= 0) {
                CanvasMerge::Conflicts since;
                const CanvasDoc now = CanvasMerge::merged(*outcome.handed, m_docs[i], *outcome.merged, &since);
                if (!(now == m_docs[i])) {
                    m_docs[i] = now;
                    Q_EMIT docsChanged();
                }
                if (!(now == *outcome.merged))
                    save(m_docs[i]);
                // Changed here since, where theirs changed it too.
                for (const QUuid& item : std::as_const(since.items)) {
                    if (!conflicts.items.contains(item))
                        conflicts.items.append(item);
                }
                conflicts.name = conflicts.name || since.name;
                conflicts.size = conflicts.size || since.size;
                conflicts.background = conflicts.background || since.background;
            }
        }
        if (const qsizetype i = indexOf(id); i >= 0 && conflicts.any() && outcome.theirs)
            keepTheirs(m_docs[i], *outcome.theirs, conflicts);
    }
    if (!outcome.keptAside.isEmpty()) {
        m_keptAside.add({outcome.name, outcome.keptAside});
        Q_EMIT outsideVersionKeptAside(outcome.name, outcome.keptAside);
    }
    Q_EMIT writeFinished(outcome.file, outcome.name, outcome.result);
}

void CanvasStore::reportWrites()
{
    const QList<CanvasWriter::Outcome> outcomes = m_writer->takeOutcomes();
    QSet<QUuid> written;
    for (const CanvasWriter::Outcome& outcome : outcomes) {
        report(outcome);
        written.insert(outcome.id);
    }
    // A change another program made while ours were on their way; looked
    // for once the last of ours is known.
    for (const QUuid& id : std::as_const(written)) {
        if (m_outside.contains(id) && !m_writer->busyWith(id))
            m_outside.value(id)->noticeChange();
    }
}

QString CanvasStore::nextName() const
{
    return QStringLiteral("Canvas %1").arg(m_docs.size() + 1);
}

void CanvasStore::newCanvas()
{
    const CanvasDoc doc = makeCanvasDoc(nextName());
    m_docs.append(doc);
    Q_EMIT docsChanged();
    setCurrentID(doc.id);
    save(doc);
}

void CanvasStore::newUnsavedCanvas(const QList<CanvasItem>& items)
{
    CanvasDoc doc = makeCanvasDoc(nextName());
    doc.items = items;
    m_docs.append(doc);
    Q_EMIT docsChanged();
    setCurrentID(doc.id);
}

void CanvasStore::rename(const QString& name)
{
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty())
        return;
    update(true, [&](CanvasDoc& doc) { doc.name = trimmed; });
}

Trash::Result CanvasStore::deleteCurrent()
{
    const QUuid id = m_currentID;
    if (isLoading(id))
        return {};
    // A write still under way would bring the file back after the move,
    // and a change of this canvas waiting for another program's write goes
    // with it to the Trash. Changes of other canvases go on waiting.
    finishWritesOf(id);
    QStringList others = m_otherFiles.take(id);
    // A copy still in its old file: that file, and any of its own id.
    if (const auto copy = m_paths.constFind(id); copy != m_paths.cend())
        others.prepend(*copy);
    const Trash::Result moved = m_folder.trashDocument(DocumentId::text(id), others);
    if (!moved) {
        if (!others.isEmpty())
            m_otherFiles.insert(id, others);
        return moved;
    }
    m_paths.remove(id);
    m_readStamps.remove(id);
    m_docs.removeIf([&](const CanvasDoc& doc) { return doc.id == id; });
    m_waits.end(id);
    m_writer->forget(id);
    delete m_outside.take(id);
    if (m_docs.isEmpty())
        m_docs.append(makeCanvasDoc(QStringLiteral("Canvas 1")));
    Q_EMIT docsChanged();
    setCurrentID(m_docs.first().id);
    save(m_docs.first());
    return {};
}

QImage CanvasStore::image(const QString& name)
{
    return m_pictures.image(name);
}

CanvasDrawing::Pictures CanvasStore::pictures()
{
    return [this](const QString& name, QSize shown) { return m_pictures.shown(name, shown); };
}

CanvasDrawing::Pictures CanvasStore::exportPictures(const CanvasDoc& doc) const
{
    // The largest frame each picture is drawn into, in whole pixels.
    QHash<QString, QSize> frames;
    for (const CanvasItem& item : doc.items) {
        if (item.kind != CanvasKind::image || !item.image)
            continue;
        const QRectF frame = frameOf(item);
        const auto side = [](double v) { return int(std::clamp(std::ceil(v), 1.0, kMaxCanvasSide)); };
        const QSize size(side(frame.width()), side(frame.height()));
        frames[*item.image] = frames.value(*item.image).expandedTo(size);
    }
    const QStringList names = frames.keys();
    QList<QImage> pictures(names.size());
    std::atomic<qsizetype> next = 0;
    const auto work = [&] {
        for (qsizetype i = next++; i < names.size(); i = next++) {
            QImage full = m_pictures.fullImage(names[i]);
            const QSize frame = frames.value(names[i]);
            if (full.width() > frame.width() && full.height() > frame.height())
                full = full.scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            pictures[i] = std::move(full);
        }
    };
    // Decoding a photo takes a few hundred milliseconds; the user waits for
    // the save dialog meanwhile.
    std::vector<std::thread> threads;
    const qsizetype helpers = std::min<qsizetype>(std::max(1, QThread::idealThreadCount()), names.size()) - 1;
    for (qsizetype t = 0; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    auto ready = std::make_shared<QHash<QString, QImage>>();
    for (qsizetype i = 0; i < names.size(); ++i)
        ready->insert(names[i], pictures[i]);
    return [ready](const QString& name, QSize) { return ready->value(name); };
}

CanvasStore::ImportOutcome CanvasStore::importImage(const QString& path)
{
    using CanvasPictures::Refusal;
    // Nothing may be copied into the folder for a canvas that takes no item
    // yet: the picture file would stay behind, belonging to nothing.
    if (isLoading(current().id))
        return {std::nullopt, Refusal::loading};
    return addImport(CanvasPictures::readImport(path));
}

std::optional<QString> CanvasStore::storeImport(const CanvasPictures::Imported& picture) const
{
    const QString name = DocumentId::text(QUuid::createUuid()) + QStringLiteral(".png");
    if (!SafeFile::write(m_folder.path() + u'/' + name, picture.png))
        return std::nullopt;
    return name;
}

CanvasStore::ImportOutcome CanvasStore::addImport(const CanvasPictures::ImportResult& picture,
                                                  const std::optional<QString>& stored)
{
    using CanvasPictures::Refusal;
    // A file written for a picture that is not added belongs to nothing.
    const auto refuse = [&](Refusal refusal) {
        if (stored)
            QFile::remove(m_folder.path() + u'/' + *stored);
        return ImportOutcome {std::nullopt, refusal};
    };
    if (isLoading(current().id))
        return refuse(Refusal::loading);
    if (!picture)
        return refuse(picture.refusal);
    const CanvasDoc& doc = current();
    // A canvas whose size came from a broken file has no place to fit into.
    if (!hasSaneSize(doc))
        return refuse(Refusal::canvasSize);
    // The name the picture is stored under counts towards the file's size.
    const QString name = stored ? *stored : DocumentId::text(QUuid::createUuid()) + QStringLiteral(".png");
    const QSizeF size = CanvasPictures::fittedSize(picture.picture->pixels, doc.width, doc.height);
    CanvasItem item;
    item.id = QUuid::createUuid();
    item.kind = CanvasKind::image;
    item.w = size.width();
    item.h = size.height();
    item.x = (doc.width - item.w) / 2;
    item.y = (doc.height - item.h) / 2;
    item.color = 0;
    item.image = name;
    // Refused before the picture is copied: it would belong to nothing.
    if (!fitsWith(item))
        return refuse(Refusal::canvasFull);
    if (!stored && !SafeFile::write(m_folder.path() + u'/' + name, picture.picture->png))
        return {std::nullopt, Refusal::notStored};
    appendIfItFits(item);
    return {item.id, Refusal::unreadable};
}
