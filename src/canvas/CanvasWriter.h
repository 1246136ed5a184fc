#pragma once

#include "canvas/CanvasDoc.h"
#include "core/DocumentFolder.h"
#include "platform/SafeFile.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Encodes and writes canvas files on a thread of its own, so a canvas of
// millions of points never holds up the pointer while its file is written.
// Writes of one file happen in the order they were handed over; a write still
// waiting is replaced by a newer one of the same canvas (only the newest
// content matters), so a quick series of changes costs one write of the last.
// The thread starts with the first write. Handing over and finishing happen
// on one thread (the store's); the documents are copied, which shares their
// item lists until the store changes them.
class CanvasWriter
{
public:
    // How a write ended, for the user's alert and the counts.
    struct Outcome {
        QString file;
        QString name;
        SafeFile::WriteResult result;
    };

    // `written` is called on the writer's thread (holding no lock) whenever
    // outcomes are waiting in takeOutcomes() that were not waiting before.
    CanvasWriter(const DocumentFolder& folder, std::function<void()> written);
    // Finishes every write handed over, then ends the thread.
    ~CanvasWriter();
    CanvasWriter(const CanvasWriter&) = delete;
    CanvasWriter& operator=(const CanvasWriter&) = delete;

    void write(const CanvasDoc& doc);
    // Blocks until every write handed over is on disk (or failed).
    void finish();
    // The outcomes of finished writes, oldest first, and forgets them.
    QList<Outcome> takeOutcomes();

    // Encodes and writes at once, on the calling thread.
    static Outcome writeNow(const DocumentFolder& folder, const CanvasDoc& doc);

private:
    void run();

    const DocumentFolder& m_folder;
    std::function<void()> m_written;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<CanvasDoc> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    QList<Outcome> m_outcomes;
    std::thread m_thread;
};
