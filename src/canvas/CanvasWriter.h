#pragma once

#include "canvas/CanvasDoc.h"
#include "canvas/CanvasMerge.h"
#include "core/DocumentFolder.h"
#include "core/RecentVersions.h"
#include "platform/FileDates.h"
#include "platform/SafeFile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Encodes and writes canvas files on a thread of its own, so a canvas of
// millions of points never holds up the pointer while its file is written.
// Writes of one file happen in the order they were handed over; a write still
// waiting is replaced by a newer one of the same canvas (only the newest
// content matters), so a quick series of changes costs one write of the last.
// The thread starts with the first write. Handing over and finishing happen
// on one thread (the store's); the documents are copied, which shares their
// item lists until the store changes them.
//
// A write never replaces a version it has not seen: another program's
// version found at the file's name is merged in (CanvasMerge) from the one
// it most likely started from, and one caught part way through being
// written is put back and the write given up (putBack), for the store to
// hand over again once the file has settled.
class CanvasWriter
{
public:
    // How a write ended, for the user's alert and the counts.
    struct Outcome {
        QString file;
        QString name;
        SafeFile::WriteResult result;
        QUuid id;
        // Another program's version was found part way through being
        // written and put back: nothing was written.
        bool putBack = false;
        // The canvas as handed over, and as written when another program's
        // version was merged into it.
        std::optional<CanvasDoc> handed;
        std::optional<CanvasDoc> merged;
        // The other program's version found in the way, and what it and
        // the canvas handed over both changed (ours was kept).
        std::optional<CanvasDoc> theirs;
        CanvasMerge::Conflicts conflicts;
        // The file as this write left it (see SafeFile::replace).
        FileStamp stamp;
        std::optional<QByteArray> onDisk;
        // Another program's version that was no canvas went aside to this
        // file, beside the canvases.
        QString keptAside;
    };
    // The file of a canvas as last read or written, and the versions lately
    // on disk another program may have started from.
    struct Known {
        QByteArray bytes;
        // Weighed by their file's bytes: a few versions of a canvas of
        // millions of points are not all kept.
        RecentVersions<CanvasDoc> recent {kRecentBytes};
    };
    static constexpr qsizetype kRecentBytes = 128 * 1024 * 1024;

    // `written` is called on the writer's thread (holding no lock) whenever
    // outcomes are waiting in takeOutcomes() that were not waiting before.
    CanvasWriter(const DocumentFolder& folder, std::function<void()> written);
    // Finishes every write handed over, then ends the thread.
    ~CanvasWriter();
    CanvasWriter(const CanvasWriter&) = delete;
    CanvasWriter& operator=(const CanvasWriter&) = delete;

    // `waitedOut` is another program's version the store already waited
    // for to settle: taken as it is, never put back again.
    void write(const CanvasDoc& doc, const std::optional<QByteArray>& waitedOut = std::nullopt);
    // What the store read of a canvas's file (at the start, or another
    // program's version it took in); forget() when the canvas goes.
    void setKnown(const QUuid& id, const QByteArray& bytes, const CanvasDoc& doc);
    std::optional<Known> known(const QUuid& id);
    void forget(const QUuid& id);
    // A write of the canvas is waiting, under way, or not yet reported.
    bool busyWith(const QUuid& id);
    // Blocks until every write handed over is on disk (or failed).
    void finish();
    // The outcomes of finished writes, oldest first, and forgets them.
    QList<Outcome> takeOutcomes();

    // Encodes and writes at once, on the calling thread.
    static Outcome writeNow(const DocumentFolder& folder, const CanvasDoc& doc);

private:
    void run();
    struct Job {
        CanvasDoc doc;
        std::optional<QByteArray> waitedOut;
    };
    Outcome writeMerging(const Job& job);

    const DocumentFolder& m_folder;
    std::function<void()> m_written;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    QList<Job> m_queue;
    QHash<QUuid, Known> m_known;
    QUuid m_writing;
    bool m_busy = false;
    bool m_stop = false;
    QList<Outcome> m_outcomes;
    std::thread m_thread;
};
