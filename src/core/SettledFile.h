#pragma once

#include "platform/FileDates.h"
#include "platform/SafeFile.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QTimer;

// Another program's version of one file, taken only once it is whole.
// Programs write in many shapes: renamed over in one step, rewritten in place
// (a shell's `>` empties the file first), emptied and written after a pause,
// written in pieces, renamed to a backup and written anew, removed and made
// again. Any look in the middle of such a write sees a passing state, and a
// passing state taken as the other program's version (or written over) costs
// the user text. So a change is read only once the file has been left alone
// for a quiet moment, and read again if it changed meanwhile; a version that
// is gone, empty or much shorter than the one known is taken only once it has
// stayed for a longer while. Until then the change is "settling": the owner
// keeps its own changes in memory and writes nothing, as a write swapped in
// now would take the file away from a program still writing it.
//
// The owner tells it what it last read or wrote (setKnown); any other stamp
// at the path is another program's change. It watches the file and its
// folder itself, or is told of changes by an owner that watches a whole
// folder (noticeChange).
class SettledFile : public QObject
{
    Q_OBJECT
public:
    struct Timing {
        // How long the file must be left alone before its version is read.
        int quietMs = 500;
        // How long a version that is gone, empty or much shorter than the
        // known one must stay before it is taken.
        int shortMs = 3'000;
        // A file another program never leaves alone is taken as it is after
        // this long, so the owner's changes are not kept from the disk for ever.
        int longestMs = 15'000;
    };
    // What new instances use; tests make the moments short.
    static Timing defaultTiming();
    static void setDefaultTiming(const Timing& timing);

    enum class Watching { own, byOwner };
    explicit SettledFile(qint64 maxBytes, Watching watching = Watching::own, QObject* parent = nullptr);

    // The file to follow; an empty path follows none. Settling starts
    // again from the known version given next.
    void setPath(const QString& path);
    const QString& path() const { return m_path; }
    void setTiming(const Timing& timing) { m_timing = timing; }
    const Timing& timing() const { return m_timing; }

    // The version the owner last read or wrote: its stamp (as its own write
    // left it) and its bytes, none when it knows of no file there. A change
    // still settling goes on settling.
    void setKnown(const FileStamp& stamp, const std::optional<QByteArray>& bytes);
    const FileStamp& knownStamp() const { return m_knownStamp; }
    const std::optional<QByteArray>& knownBytes() const { return m_knownBytes; }

    // Another program's change is being waited out: nothing is to be written.
    bool isSettling() const { return m_settling; }
    // A look at the file now, before the owner writes: a stamp other than
    // the known one starts settling, and a file whose time says it was
    // left alone for the quiet moment already is read at once (settled may
    // be emitted from within). True while settling.
    bool check();
    // Something at the path may have changed (an owner's folder watch);
    // `byContent` compares the bytes even when the stamp is the known one.
    void noticeChange(bool byContent = false);
    // Waits for a change still settling and reports it (at the end of the
    // run, when no later moment will come); after `maxMs` the version there
    // is taken as it is. True when it settled within the time.
    bool settleNow(int maxMs);

    // Whether `bytes` would count as much shorter than `known`.
    static bool isMuchShorter(qsizetype size, qsizetype knownSize);
    // Whether a version found in the way of one of the owner's writes is
    // most likely another program part way through writing the file: found
    // in place (not in a file a write swapped out), not the version already
    // waited out, and unreadable (`readable` false) or much shorter than the
    // version the write started from. Such a version goes back in place and
    // the owner's change waits for it to settle.
    static bool isPassing(const SafeFile::Displaced& theirs, const QByteArray& base, bool readable = true,
                          const std::optional<QByteArray>& waitedOut = std::nullopt);

Q_SIGNALS:
    // A change settled: another program's version, whole (or the known one
    // again), its bytes or why there are none (gone, unreadable, too large,
    // no plain file). It is the known version from now on, with `stamp` as
    // its stamp. Emitted from the event loop, or from within check() and
    // settleNow().
    void settled(const SafeFile::ReadResult& version, const FileStamp& stamp);
    // Something landed in a file one of the owner's writes swapped out (a
    // program had opened it in the instant before): the owner writes its
    // version again, and that write merges it in.
    void displacedWritten();

private:
    void startSettling(const FileStamp& now);
    bool nothingToWaitFor(const FileStamp& now) const;
    void look();
    void watchPath();
    void followDisplaced();

    QString m_path;
    qint64 m_maxBytes;
    Timing m_timing;
    FileStamp m_knownStamp;
    std::optional<QByteArray> m_knownBytes;
    bool m_settling = false;
    // The stamp last seen while settling: another one means it changed meanwhile.
    FileStamp m_seen;
    // Since settling began, and since the gone or short version was first seen.
    QElapsedTimer m_since;
    QElapsedTimer m_shortSince;
    bool m_short = false;
    // settleNow() ran out of time: what is there is taken as it is.
    bool m_overdue = false;
    QTimer* m_timer;
    // Looks now and then at the files the owner's writes swapped out.
    QTimer* m_displacedTimer;
    QFileSystemWatcher* m_watcher = nullptr;
};

// The documents of a folder whose change waits for another program's write
// to settle, by id. A wait usually ends when the store takes the settled
// version (end); it ends here when the file settles back to what was known,
// or a version never became a document in time: then the change is written.
class SettleWaits
{
public:
    // `outsideOf` gives a document's settling file; `write` writes its
    // change. Timers run in `owner`'s thread and end with it.
    SettleWaits(QObject* owner, std::function<SettledFile*(const QUuid&)> outsideOf,
                std::function<void(const QUuid&)> write);

    bool isEmpty() const { return m_waiting.isEmpty(); }
    bool contains(const QUuid& id) const { return m_waiting.contains(id); }
    // Ends the wait of `id`; true when it was waiting.
    bool end(const QUuid& id) { return m_waiting.remove(id); }
    // Makes the change of `id` wait, for at least `ms` more when given (the
    // rest of a version that is no document yet), looking now and then
    // whether the file has settled.
    void waitFor(const QUuid& id, int ms = 0);
    // At the end of a run: each file waited for gets its last moment to
    // settle, and every change still waiting is written.
    void finishAll();
    // The same for one document only (one about to be deleted).
    void finish(const QUuid& id);

private:
    void lookAgain(const QUuid& id);

    QObject* m_owner;
    std::function<SettledFile*(const QUuid&)> m_outsideOf;
    std::function<void(const QUuid&)> m_write;
    QHash<QUuid, QDeadlineTimer> m_waiting;
};
