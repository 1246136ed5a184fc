#include "canvas/CanvasStore.h"

#include "canvas/CanvasFile.h"
#include "canvas/CanvasMerge.h"
#include "core/SettledFile.h"
#include "core/DocumentId.h"
#include "platform/Defaults.h"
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
    const QString path = m_folder.filePath(DocumentId::text(id));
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
    std::optional<CanvasDoc> theirs = version ? CanvasFile::decode(*version) : std::nullopt;
    if (theirs && theirs->id != id)
        theirs.reset();
    if (!theirs) {
        if (!waited)
            return;
        // Gone: the waiting change puts the canvas back. No canvas: most
        // often a program part way through writing one; the change waits a
        // while longer for the rest, then goes to disk and theirs aside.
        if (!version && version.error == SafeFile::ReadError::missing) {
            save(m_docs[i]);
            return;
        }
        m_waits.waitFor(id, outsideOf(id)->timing().shortMs);
        return;
    }
    CanvasDoc nothing;
    nothing.id = id;
    const std::optional<CanvasWriter::Known> known = m_writer->known(id);
    const std::optional<CanvasDoc> base = known ? CanvasFile::decode(known->bytes) : std::nullopt;
    const QList<CanvasDoc> versions =
        known ? known->recent.candidates(base.value_or(nothing)) : QList<CanvasDoc> {base.value_or(nothing)};
    const CanvasDoc merged = CanvasMerge::merged(CanvasMerge::closestBase(versions, *theirs), m_docs[i], *theirs);
    m_writer->setKnown(id, *version, *theirs);
    m_readStamps.insert(id, stamp);
    const bool changed = !(merged == m_docs[i]);
    m_docs[i] = merged;
    if (changed)
        Q_EMIT docsChanged();
    // What only we hold goes to disk with theirs.
    if (!(merged == *theirs))
        save(m_docs[i]);
}

void CanvasStore::keepOut(const QUuid& id)
{
    m_unwritable.insert(id);
    m_otherFiles.remove(id);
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

// Canvases in the order they were made. Two files can hold one canvas (a
// copy made in a file manager): it is listed once, preferring the file named
// by its id, which is the one its saves write; otherwise saving one of them
// would overwrite the other's file with different content.
void CanvasStore::place(const QString& path, CanvasDoc doc)
{
    m_folderGaveCanvas = true;
    const QUuid id = doc.id;
    if (m_unwritable.contains(id))
        return;
    const bool ownFile = path == m_folder.filePath(DocumentId::text(id));
    const qsizetype at = indexOf(id);
    if (at < 0) {
        if (!ownFile)
            m_otherFiles[id].append(path);
        m_docs.append(std::move(doc));
    } else if (ownFile) {
        // In the place of the first one (whose file is already among the
        // other files), or of the placeholder of a canvas being read.
        m_docs[at] = std::move(doc);
    } else {
        m_otherFiles[id].append(path);
    }
}

void CanvasStore::finishLoading()
{
    if (m_loader.joinable())
        m_loader.join();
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
        --m_pendingLoads;
        m_loading.remove(job.fileId);
        if (one.doc && one.doc->id == job.fileId) {
            if (job.path == m_folder.filePath(DocumentId::text(job.fileId)))
                know(job.fileId, one.bytes, one.stamp, *one.doc);
            place(job.path, std::move(*one.doc));
            outsideOf(job.fileId);
            continue;
        }
        // Unreadable, or holding another canvas than its name says: the
        // placeholder goes. An unreadable file is left exactly where it is,
        // and no canvas of its id is left to write it, not even one read
        // from a copy.
        if (!job.fileId.isNull() && job.path == m_folder.filePath(DocumentId::text(job.fileId)))
            keepOut(job.fileId);
        else if (job.placeholder)
            m_docs.removeAt(indexOf(job.fileId));
        if (one.doc)
            place(job.path, std::move(*one.doc));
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

    // Canvases in the order they were made. Two files can hold one canvas (a
    // copy made in a file manager): it is loaded once, preferring the file
    // named by its id, which is the one its saves write; otherwise saving
    // one of them would overwrite the other's file with different content.
    QList<Loading> later;
    for (const DocumentFolder::Entry& entry : m_folder.list(DocumentFolder::Order::oldestCreatedFirst)) {
        // A large file is read after the panel shows. Its canvas keeps its
        // place in the list meanwhile when the file is named by an id.
        if (const QFileInfo info(entry.path); info.isFile() && info.size() > kLoadAtOnceBytes) {
            Loading job {entry.path, DocumentId::read(entry.id).value_or(QUuid()), false};
            if (!job.fileId.isNull()) {
                m_loading.insert(job.fileId);
                if (indexOf(job.fileId) < 0) {
                    CanvasDoc placeholder = makeCanvasDoc(QString());
                    placeholder.id = job.fileId;
                    placeholder.name = CanvasFile::leadingName(fileHead(entry.path)).value_or(QString());
                    m_docs.append(placeholder);
                    job.placeholder = true;
                }
            }
            later.append(job);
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
            if (entry.path == m_folder.filePath(DocumentId::text(doc->id)))
                know(doc->id, *bytes, stamp, *doc);
            place(entry.path, std::move(*doc));
        }
    }
    m_pendingLoads = later.size();
    if (!later.isEmpty()) {
        m_loader = std::thread([this, later] {
            for (const Loading& job : later) {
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
    m_writer->finish();
    reportWrites();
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
            m_readStamps.insert(id, outcome.stamp);
            outside->setKnown(outcome.stamp, *outcome.onDisk);
            watch(outcome.file);
        }
        if (outcome.merged && outcome.handed) {
            // The canvas may have changed since it was handed over: what
            // changed since goes on top of the merged version.
            if (const qsizetype i = indexOf(id); i >= 0) {
                const CanvasDoc now = CanvasMerge::merged(*outcome.handed, m_docs[i], *outcome.merged);
                if (!(now == m_docs[i])) {
                    m_docs[i] = now;
                    Q_EMIT docsChanged();
                }
                if (!(now == *outcome.merged))
                    save(m_docs[i]);
            }
        }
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
    // A write still under way would bring the file back after the move.
    finishWrites();
    QStringList others = m_otherFiles.take(id);
    const Trash::Result moved = m_folder.trashDocument(DocumentId::text(id), others);
    if (!moved) {
        if (!others.isEmpty())
            m_otherFiles.insert(id, others);
        return moved;
    }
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
    return [this](const QString& name) { return image(name); };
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
    return [ready](const QString& name) { return ready->value(name); };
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
