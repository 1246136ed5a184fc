#include "canvas/CanvasWriter.h"

#include "canvas/CanvasFile.h"
#include "core/DocumentId.h"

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
        std::unique_lock lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CanvasWriter::write(const CanvasDoc& doc)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        // A write of this canvas that has not begun yet takes the new content
        // in its place; one being written goes on, and this one follows it.
        auto waiting = std::find_if(m_queue.begin(), m_queue.end(), [&](const CanvasDoc& d) { return d.id == doc.id; });
        if (waiting != m_queue.end())
            *waiting = doc;
        else
            m_queue.append(doc);
    }
    m_wake.notify_one();
}

void CanvasWriter::finish()
{
    std::unique_lock lock(m_mutex);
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

void CanvasWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Quitting still writes everything handed over.
        m_wake.wait(lock, [this] { return m_stop || !m_queue.isEmpty(); });
        if (m_queue.isEmpty())
            return;
        std::optional<CanvasDoc> doc = m_queue.takeFirst();
        m_busy = true;
        lock.unlock();
        Outcome outcome = writeNow(m_folder, *doc);
        // The last copy of a large canvas is freed here, not under the lock
        // the store waits on.
        doc.reset();
        lock.lock();
        const bool first = m_outcomes.isEmpty();
        m_outcomes.append(std::move(outcome));
        if (first && m_written) {
            lock.unlock();
            m_written();
            lock.lock();
        }
        // Busy until told, so finish() returns with every outcome announced.
        m_busy = false;
        if (m_queue.isEmpty())
            m_idle.notify_all();
    }
}
