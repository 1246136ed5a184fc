/*
 * Hands canvases from the caller's thread to one background thread through a queue holding at most
 * one waiting job per canvas. That thread takes a job, encodes it, lets SafeFile::replace call
 * back to merge whatever else it finds at the path, records what is now on disk, and queues an
 * outcome for the caller to collect. One mutex guards the queue, the known versions, the outcomes
 * and the busy flags, and it is released during encoding, merging and file work. The folder is
 * held by reference, so it must outlive the writer.
 */
#include "canvas/CanvasWriter.h"

#include "canvas/CanvasFile.h"
#include "canvas/CanvasMerge.h"
#include "core/SettledFile.h"
#include "core/DocumentId.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

CanvasWriter::CanvasWriter(const DocumentFolder& folder, std::function<void()> written)
    : m_folder(folder)
    , m_written(std::move(written))
{
}

CanvasWriter::~CanvasWriter()
{
    {
        // The flag is set under the lock so that run() can't check it, miss the change and then
        // sleep through the notify.
        std::unique_lock lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CanvasWriter::write(const CanvasDoc& doc, const std::optional<QByteArray>& waitedOut)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        // A write of this canvas that has not begun yet takes the new content
        // in its place; one being written goes on, and this one follows it.
        auto waiting = std::find_if(m_queue.begin(), m_queue.end(), [&](const Job& j) { return j.doc.id == doc.id; });
        // The new content keeps the old job's place: with A and B waiting, writing A again leaves
        // A, B. The waited-out bytes are replaced too, even by none.
        if (waiting != m_queue.end())
            *waiting = {doc, waitedOut};
        else
            m_queue.append({doc, waitedOut});
    }
    m_wake.notify_one();
}

void CanvasWriter::setKnown(const QUuid& id, const QByteArray& bytes, const CanvasDoc& doc)
{
    std::unique_lock lock(m_mutex);
    Known& known = m_known[id];
    known.bytes = bytes;
    // The added one gives even an empty file some weight.
    known.recent.add(doc, bytes.size() + 1);
}

std::optional<CanvasWriter::Known> CanvasWriter::known(const QUuid& id)
{
    std::unique_lock lock(m_mutex);
    const auto found = m_known.constFind(id);
    return found == m_known.cend() ? std::nullopt : std::optional<Known>(*found);
}

void CanvasWriter::forget(const QUuid& id)
{
    std::unique_lock lock(m_mutex);
    m_known.remove(id);
}

bool CanvasWriter::busyWith(const QUuid& id)
{
    std::unique_lock lock(m_mutex);
    // A job passes from queue to writing to outcome with the lock held at each handover, and
    // m_busy is still set when the outcome is appended, so no gap shows between the stages.
    return (m_busy && m_writing == id)
           || std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const Job& j) { return j.doc.id == id; })
           || std::any_of(m_outcomes.cbegin(), m_outcomes.cend(), [&](const Outcome& o) { return o.id == id; });
}

void CanvasWriter::finish()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, as the last job has left it while being written. Calling this
    // from the written callback would wait forever, because m_busy stays set until that callback
    // returns.
    m_idle.wait(lock, [this] { return m_queue.isEmpty() && !m_busy; });
}

QList<CanvasWriter::Outcome> CanvasWriter::takeOutcomes()
{
    std::unique_lock lock(m_mutex);
    return std::exchange(m_outcomes, {});
}

CanvasWriter::Outcome CanvasWriter::writeNow(const DocumentFolder& folder, const CanvasDoc& doc)
{
    const QString id = DocumentId::text(doc.id);
    const std::optional<QByteArray> bytes = CanvasFile::encode(doc);
    // A canvas holding a number JSON can't carry is refused whole; its old
    // file stays.
    const SafeFile::WriteResult result = bytes ? folder.write(id, *bytes, CanvasFile::kMaxFileBytes)
                                               : SafeFile::WriteResult {SafeFile::WriteError::failed};
    return {folder.filePath(id), doc.name, result};
}

CanvasWriter::Outcome CanvasWriter::writeMerging(const Job& job)
{
    const CanvasDoc& doc = job.doc;
    const QUuid id = doc.id;
    const QString path = m_folder.filePath(DocumentId::text(id));
    Outcome outcome {path, doc.name, {}, id};
    const std::optional<QByteArray> bytes = CanvasFile::encode(doc);
    if (!bytes || bytes->size() > CanvasFile::kMaxFileBytes) {
        outcome.result = {bytes ? SafeFile::WriteError::tooLarge : SafeFile::WriteError::failed};
        return outcome;
    }
    // A copy is taken so that the merge can run without the lock while the store calls setKnown()
    // or forget().
    std::optional<Known> known;
    {
        std::unique_lock lock(m_mutex);
        if (const auto found = m_known.constFind(id); found != m_known.cend())
            known = *found;
    }
    const std::optional<QByteArray> knownBytes = known ? std::optional(known->bytes) : std::nullopt;
    // Starts as the canvas handed over and takes in each merge, so a further call of the callback
    // builds on the earlier result.
    CanvasDoc writing = doc;
    bool outside = false;
    QList<std::pair<CanvasDoc, qsizetype>> theirsSeen;
    const auto merge = [&](const QByteArray& base, const QByteArray&, const SafeFile::Displaced& theirs) {
        SafeFile::Settlement settled;
        if (!theirs.bytes && theirs.bytes.error == SafeFile::ReadError::missing)
            return settled;
        std::optional<CanvasDoc> other = theirs.bytes ? CanvasFile::decode(*theirs.bytes) : std::nullopt;
        // A readable canvas with another id is handled like a file that is no canvas.
        if (other && other->id != id)
            other.reset();
        // Emptied, cut far shorter or no canvas in the very moment of the
        // write: most often a program part way through writing the file.
        if (SettledFile::isPassing(theirs, base, other.has_value(), job.waitedOut)) {
            settled.putBack = true;
            return settled;
        }
        if (!other) {
            // No canvas at all: it stays beside the canvases, never lost.
            if (theirs.bytes && theirs.bytes->isEmpty())
                return settled;
            settled.keptAside = true;
            outcome.keptAside = m_folder.keepAside(theirs.path, QStringLiteral("Unreadable canvas"));
            return settled;
        }
        CanvasDoc nothing;
        nothing.id = id;
        // If the base can't be decoded, an empty canvas with this id stands in for it.
        const QList<CanvasDoc> versions = known ? known->recent.candidates(CanvasFile::decode(base).value_or(nothing))
                                          : QList<CanvasDoc> {CanvasFile::decode(base).value_or(nothing)};
        const CanvasDoc* from = &CanvasMerge::closestBase(versions, *other);
        CanvasMerge::Conflicts conflicts;
        CanvasDoc next = CanvasMerge::merged(*from, writing, *other, &conflicts);
        theirsSeen.append({*other, theirs.bytes->size()});
        outcome.theirs = *other;
        outcome.conflicts = std::move(conflicts);
        if (next == writing)
            return settled;
        // The canvas and the bytes to rewrite change together, so what is later remembered as
        // written matches the file.
        if (std::optional<QByteArray> merged = CanvasFile::encode(next)) {
            writing = std::move(next);
            outside = true;
            settled.rewrite = std::move(*merged);
        }
        return settled;
    };
    const SafeFile::ReplaceResult result =
        SafeFile::replace(path, *bytes, knownBytes, CanvasFile::kMaxFileBytes, merge, &outcome.stamp);
    outcome.result = result.result;
    outcome.putBack = result.putBack;
    outcome.onDisk = result.onDisk;
    if (outside) {
        outcome.handed = doc;
        outcome.merged = writing;
    }
    // Their versions are added before ours, and ours only if the write succeeded; the bytes found
    // on disk are remembered either way.
    if (!result.putBack && result.onDisk) {
        std::unique_lock lock(m_mutex);
        Known& now = m_known[id];
        now.bytes = *result.onDisk;
        for (const auto& [other, size] : std::as_const(theirsSeen))
            now.recent.add(other, size + 1);
        if (result)
            now.recent.add(writing, result.onDisk->size() + 1);
    }
    return outcome;
}

void CanvasWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Quitting still writes everything handed over.
        m_wake.wait(lock, [this] { return m_stop || !m_queue.isEmpty(); });
        // Waking with nothing queued can only mean stop.
        if (m_queue.isEmpty())
            return;
        std::optional<Job> job = m_queue.takeFirst();
        m_busy = true;
        m_writing = job->doc.id;
        lock.unlock();
        Outcome outcome = writeMerging(*job);
        // The last copy of a large canvas is freed here, not under the lock
        // the store waits on.
        job.reset();
        lock.lock();
        // Three writes ending before takeOutcomes() is called make one callback, not three. The
        // lock is released around it so that it may call back into the writer.
        const bool first = m_outcomes.isEmpty();
        m_outcomes.append(std::move(outcome));
        if (first && m_written) {
            lock.unlock();
            m_written();
            lock.lock();
        }
        // Busy until told, so finish() returns with every outcome announced.
        m_busy = false;
        // Checked after the callback, since write() may have queued more while the lock was free.
        if (m_queue.isEmpty())
            m_idle.notify_all();
    }
}
