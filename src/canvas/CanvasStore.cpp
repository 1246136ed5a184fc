#include "canvas/CanvasStore.h"

#include "canvas/CanvasFile.h"
#include "core/DocumentId.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QString kCurrentCanvasKey = QStringLiteral("currentCanvas");
const QString kLegacyFile = QStringLiteral("canvases.json");

// Spaces and tabs, and every other space character, but not line breaks.
bool isTrimmedAway(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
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
{
    // The writer's thread only says there is news; the news is read here.
    m_writer = std::make_unique<CanvasWriter>(
        m_folder, [this] { QMetaObject::invokeMethod(this, &CanvasStore::reportWrites, Qt::QueuedConnection); });
    load(dataDirectory);
    // While the app still stands, so a failure at quit is still reported.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CanvasStore::finishWrites);
}

CanvasStore::~CanvasStore()
{
    m_writer->finish();
}

void CanvasStore::load(const QString& dataDirectory)
{
    // A preference that names no canvas is replaced below; an unreadable one
    // stands in as an id no canvas has, and is not written back.
    m_currentID = DocumentId::read(m_defaults.stringValue(kCurrentCanvasKey)).value_or(QUuid::createUuid());
    m_folder.create();

    // Canvases in the order they were made. Two files can hold one canvas (a
    // copy made in a file manager): it is loaded once, preferring the file
    // named by its id, which is the one its saves write; otherwise saving
    // one of them would overwrite the other's file with different content.
    QSet<QUuid> seen;
    for (const DocumentFolder::Entry& entry : m_folder.list(DocumentFolder::Order::oldestCreatedFirst)) {
        const SafeFile::ReadResult bytes = DocumentFolder::read(entry, CanvasFile::kMaxFileBytes);
        if (!bytes)
            continue;
        // An unreadable file is skipped and left exactly where it is.
        std::optional<CanvasDoc> doc = CanvasFile::decode(*bytes);
        if (!doc)
            continue;
        const QUuid id = doc->id;
        const QString ownFile = m_folder.filePath(DocumentId::text(id));
        if (!seen.contains(id)) {
            seen.insert(id);
            if (entry.path != ownFile)
                m_otherFiles[id].append(entry.path);
            m_docs.append(std::move(*doc));
        } else if (entry.path == ownFile) {
            // The file named by the id wins, in the place of the first one
            // (whose file is already among the other files).
            for (CanvasDoc& loaded : m_docs) {
                if (loaded.id == id)
                    loaded = std::move(*doc);
            }
        } else {
            m_otherFiles[id].append(entry.path);
        }
    }

    migrate(dataDirectory + u'/' + kLegacyFile);

    if (m_docs.isEmpty()) {
        // Not written: its file appears with its first saved change.
        m_docs.append(makeCanvasDoc(QStringLiteral("Canvas 1")));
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
void CanvasStore::migrate(const QString& legacyPath)
{
    if (!m_docs.isEmpty() || !QFileInfo::exists(legacyPath))
        return;
    const SafeFile::ReadResult bytes = SafeFile::read(legacyPath, CanvasFile::kMaxFileBytes);
    if (!bytes)
        return;
    const std::optional<QList<CanvasDoc>> legacy = CanvasFile::decodeList(*bytes);
    if (!legacy || legacy->isEmpty())
        return;
    m_docs = *legacy;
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
    if (!doc)
        return;
    // Copying shares the item list until the change writes to it.
    const CanvasDoc before = *doc;
    change(*doc);
    const bool changed = !(*doc == before);
    if (save)
        this->save(*doc);
    if (changed)
        Q_EMIT docsChanged();
}

void CanvasStore::save(const CanvasDoc& doc)
{
    // Encoding a canvas of millions of points takes longer than a frame:
    // the writer does it from this copy, which shares the item list.
    ++m_writes;
    m_writer->write(doc);
}

void CanvasStore::finishWrites()
{
    m_writer->finish();
    reportWrites();
}

void CanvasStore::report(const CanvasWriter::Outcome& outcome)
{
    Q_EMIT writeFinished(outcome.file, outcome.name, outcome.result);
}

void CanvasStore::reportWrites()
{
    for (const CanvasWriter::Outcome& outcome : m_writer->takeOutcomes())
        report(outcome);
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

void CanvasStore::deleteCurrent()
{
    const QUuid id = m_currentID;
    // A write still under way would bring the file back after the move.
    finishWrites();
    // A failed move does not stop the deletion.
    m_folder.moveToTrash(DocumentId::text(id));
    for (const QString& path : m_otherFiles.take(id))
        m_folder.trashFile(path);
    m_docs.removeIf([&](const CanvasDoc& doc) { return doc.id == id; });
    if (m_docs.isEmpty())
        m_docs.append(makeCanvasDoc(QStringLiteral("Canvas 1")));
    Q_EMIT docsChanged();
    setCurrentID(m_docs.first().id);
    save(m_docs.first());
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
    const CanvasPictures::ImportResult picture = CanvasPictures::readImport(path);
    if (!picture)
        return {std::nullopt, picture.refusal};
    const CanvasDoc& doc = current();
    // A canvas whose size came from a broken file has no place to fit into.
    if (!hasSaneSize(doc))
        return {std::nullopt, Refusal::canvasSize};
    const QString name = DocumentId::text(QUuid::createUuid()) + QStringLiteral(".png");
    if (!SafeFile::write(m_folder.path() + u'/' + name, picture.picture->png))
        return {std::nullopt, Refusal::notStored};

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
    update(true, [&](CanvasDoc& d) { d.items.append(item); });
    return {item.id, Refusal::unreadable};
}
