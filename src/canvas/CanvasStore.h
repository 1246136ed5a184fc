#pragma once

#include "canvas/CanvasDoc.h"
#include "canvas/CanvasDrawing.h"
#include "canvas/CanvasFile.h"
#include "canvas/CanvasPictures.h"
#include "canvas/CanvasWriter.h"
#include "core/DocumentFolder.h"
#include "core/OutsideNotices.h"
#include "core/SettledFile.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class ArrivingFiles;
class Defaults;

// Every canvas of the user: one JSON file per canvas in the "Canvas" folder of
// the data directory (named by the canvas's id), the imported pictures beside
// them, and which canvas is current ("currentCanvas"). The only writer of
// those files. Holds at least one canvas at all times; a canvas the store
// makes for an empty folder ("Canvas 1") gets its file at its first saved
// change. Main thread only; files are written on a thread of the store's own
// (see CanvasWriter), and every write's outcome comes back here as
// writeFinished.
//
// Another program may write a canvas's file too (a sync client, another
// instance): its version is taken once it has settled (SettledFile), shown at
// once, and merged by item id with a change not yet on disk; a change made
// while the file is still being written waits for it, and a write never
// replaces a version the store has not seen (CanvasWriter merges it in). A
// second file holding a canvas's id (a sync client's conflict copy) is a
// canvas of its own with its own items; its first change writes it under an
// id of its own (see DocumentFolder::copyId).
class CanvasStore : public QObject, public OutsideNotices
{
    Q_OBJECT
public:
    // Loads the canvases oldest first, migrates what the single
    // "canvases.json" of earlier versions still holds, and restores the
    // current canvas. `trash` takes the files of deleted canvases.
    CanvasStore(const QString& dataDirectory, Defaults& defaults, TrashFunction trash, QObject* parent = nullptr);
    // Finishes every write handed over: a quit never loses the last change.
    ~CanvasStore() override;

    // Canvas files larger than this are decoded on a thread of their own
    // after the store is made (a 50 MB file takes seconds): their canvas is
    // listed at once, empty and loading, and its content arrives later.
    static constexpr qint64 kLoadAtOnceBytes = 4 * 1024 * 1024;
    // The canvas is still being read from its file: it shows nothing yet,
    // and no change is taken or written (its file is only read).
    bool isLoading(const QUuid& id) const { return m_loading.contains(id); }
    // Waits until every canvas is read (tests and benchmarks).
    void finishLoading();

    // All canvases in load order, new ones at the end; never empty.
    const QList<CanvasDoc>& docs() const { return m_docs; }
    // The canvas named by currentID(), else the first.
    const CanvasDoc& current() const;
    QUuid currentID() const { return m_currentID; }
    // Every assignment writes "currentCanvas", also of the same value;
    // currentIDChanged only on a real change.
    void setCurrentID(const QUuid& id);
    const QString& folder() const { return m_folder.path(); }

    // Applies a change to the current canvas (nothing when currentID names
    // none or it is still loading) and writes it when `save` is set. Drags call it with save off on
    // every step and once with save on at the release. docsChanged fires
    // when the canvas really changed.
    void update(bool save, const std::function<void(CanvasDoc&)>& change);
    // What adds to a canvas asks first whether the canvas could still be
    // saved (its file within CanvasFile::kMaxFileBytes): nothing of a canvas
    // too large is saved from then on.
    // With `item` added on top:
    bool fitsWith(const CanvasItem& item) const;
    // With the text of item `id` (a text or sticker) being `text`:
    bool fitsWithText(const QUuid& id, const QString& text) const;
    // Adds `item` on top, saved, when it fits (see fitsWith).
    bool appendIfItFits(const CanvasItem& item);
    // The largest file those checks allow; tests count at a small size.
    void setMaxFileBytes(qint64 bytes) { m_maxFileBytes = bytes; }
    // Hands the canvas as it is now to the writer, which writes its file
    // whole and atomically and returns at once. A canvas holding a number
    // JSON can't carry, or a failed write, leaves the old file as it was;
    // writeFinished tells either way.
    void save(const CanvasDoc& doc);
    // Waits for every write handed over and reports each (writeFinished)
    // before returning; so does quitting. Deleting a canvas does it too, but
    // waits for another program's write to settle only for that canvas.
    void finishWrites();
    // Hands the canvas kept at `file` to the writer again (its last write
    // failed); false when no canvas is kept there, or it is still loading.
    bool writeAgain(const QString& file);
    // How many canvas writes have been handed over (tests and benchmarks
    // count the writes of a gesture).
    int writeCount() const { return m_writes; }

    // Appends "Canvas N" (N = count + 1), 1080 × 1080 on white, makes it
    // current and saves it.
    void newCanvas();
    // Appends a canvas "Canvas N" holding `items` and makes it current without
    // writing it: it gets its file at its first saved change.
    void newUnsavedCanvas(const QList<CanvasItem>& items);
    // Trims spaces and tabs (not line breaks) from both ends; an empty result
    // changes nothing, anything else renames the current canvas and saves it.
    void rename(const QString& name);
    // Moves the current canvas's file (and any other file it was read from)
    // to the trash and removes it (not while it is loading); the first
    // remaining canvas becomes current
    // and is saved. Deleting the last one leaves a fresh "Canvas 1". Pictures
    // stay in the folder. A file that can't be moved keeps the canvas, in
    // the store and on disk, and the result says why.
    Trash::Result deleteCurrent();

    // The picture an image item names, or a null image; see CanvasPictureCache.
    QImage image(const QString& name);
    // Screen copies as the renderer takes them (CanvasPictureCache::shown;
    // callable from any thread): what is at hand at once, the rest decoded
    // on workers and told by picturesDecoded. Valid while the store lives.
    CanvasDrawing::Pictures pictures();
    // Counts the times picturesDecoded was told: a drawing made before
    // then may lack pictures.
    quint64 pictureGeneration() const { return m_pictureGeneration; }
    // Waits for the screen copies being decoded (tests and benchmarks).
    void waitForPictures() const { m_pictures.waitForDecodes(); }
    // The pictures of `doc` for an export, read afresh from their files at
    // full size (several at a time), each then brought down with smooth
    // filtering to the largest frame that shows it (one canvas point a
    // pixel), so an export holds no more picture than it draws. Kept by the
    // returned function and dropped with it.
    CanvasDrawing::Pictures exportPictures(const CanvasDoc& doc) const;
    // How many times a picture file was read for the screen (benchmarks).
    int pictureReads() const { return m_pictures.readCount(); }

    // A picture file the user chose or dropped, added on top of the current
    // canvas centred and fitted (CanvasPictures::fittedSize) and saved. The
    // picture is stored as "<UUID>.png" in the canvas folder.
    struct ImportOutcome {
        std::optional<QUuid> item; // the new image item
        CanvasPictures::Refusal refusal = CanvasPictures::Refusal::unreadable;
        explicit operator bool() const { return item.has_value(); }
    };
    ImportOutcome importImage(const QString& path);
    // The picture's file written into the canvas folder as "<UUID>.png";
    // its name, or nothing when it could not be written. Callable from any
    // thread: a photo's file takes a moment.
    std::optional<QString> storeImport(const CanvasPictures::Imported& picture) const;
    // The second half of importImage, for a picture read elsewhere
    // (CanvasPictures::readImport, on another thread) and perhaps already
    // stored (storeImport): nothing is kept for a refused one.
    ImportOutcome addImport(const CanvasPictures::ImportResult& picture, const std::optional<QString>& stored = {});

Q_SIGNALS:
    void docsChanged();
    // Screen copies asked for by pictures() are ready: draw them again.
    void picturesDecoded();
    void currentIDChanged();
    // Every write of a document's file, with the name the user knows it by
    // and how it ended: a failed one leaves the old file as it was and the
    // document as it is here, and the next change writes it again.
    void writeFinished(const QString& file, const QString& name, const SafeFile::WriteResult& result);
    // Another program's version of canvas `name` was no canvas (not one,
    // unreadable, too large) and was kept at `path` beside the canvases;
    // the canvas stays as it is here.
    void outsideVersionKeptAside(const QString& name, const QString& path);
    // Another program changed what was changed here at once (`what`, as
    // CanvasMerge::Conflicts::described() words it): the canvas `name`
    // keeps the change made here, and the other program's whole version is
    // a canvas of its own, `copyName`.
    void changedOnBothSides(const QString& name, const QStringList& what, const QString& copyName);

private:
    // The same, each change waiting for another program's write, or only
    // the one of `only`, written first.
    void finishWritesOf(const std::optional<QUuid>& only);
    void load(const QString& dataDirectory);
    // The watch on a canvas's own file, made on first use.
    SettledFile* outsideOf(const QUuid& id);
    void watch(const QString& path);
    void noticeChanges(const QString& path, bool byContent);
    // Another program's version of the canvas's file, settled: taken in,
    // merged with a change not yet written, and written when it waited.
    void takeSettled(const QUuid& id, const SafeFile::ReadResult& version, const FileStamp& stamp);
    // What the store read of a canvas's own file at the start.
    void know(const QUuid& id, const QByteArray& bytes, const FileStamp& stamp, const CanvasDoc& doc);
    // Takes the legacy file's canvases when no file of the folder held a
    // readable canvas; called once every file of the folder is read.
    void migrate();
    void report(const CanvasWriter::Outcome& outcome);
    // Takes a canvas read from a file into the list: as the canvas of its
    // id (`role` holder), or as a copy of its own (see DocumentFolder::roles).
    void place(const DocumentFolder::Entry& entry, CanvasDoc doc, DocumentFolder::Role role,
               const QByteArray& bytes, const FileStamp& stamp);
    // The role of a file read after the others (see DocumentFolder::roles):
    // a canvas already listed under its id makes it a copy.
    DocumentFolder::Role lateRole(const DocumentFolder::Entry& entry, const QUuid& id) const;
    // Takes a canvas read after the others into the list, watched; false
    // when it adds none.
    bool placeLate(const DocumentFolder::Entry& entry, CanvasDoc doc, const QByteArray& bytes,
                   const FileStamp& stamp);
    // The files the canvases were read from or are written to, and those
    // being read.
    QSet<QString> heldFiles() const;
    // A file another program put into the folder while the store runs (a
    // sync client's conflict copy, a canvas made elsewhere), whole: listed,
    // watched; false when it is no canvas. A large one is read on a thread.
    bool takeArrived(const DocumentFolder::Entry& entry, const SafeFile::ReadResult& bytes, const FileStamp& stamp);
    void readLate(const DocumentFolder::Entry& entry);
    // Where the canvas's version is now: a copy not yet written is still in
    // the file it was found in.
    QString storedPath(const QUuid& id) const;
    // A canvas's file read as that canvas: its own id, or the id a copy
    // still in the file it was found in was copied with.
    std::optional<CanvasDoc> decodeFor(const QUuid& id, const QByteArray& bytes) const;
    // The canvas's own file could not be read as it: a save of the id would
    // write over it, so no canvas of that id is taken in this run.
    void keepOut(const QUuid& id);
    // The other program's version of a canvas both sides changed at once,
    // kept as a canvas of its own with its own id and file, and told of.
    void keepTheirs(const CanvasDoc& ours, CanvasDoc theirs, const CanvasMerge::Conflicts& conflicts);
    qsizetype indexOf(const QUuid& id) const;
    void reportWrites();
    CanvasDoc* editableCurrent();
    QString nextName() const;

    DocumentFolder m_folder;
    Defaults& m_defaults;
    QList<CanvasDoc> m_docs;
    QUuid m_currentID;
    // Files each canvas was read from besides "<ID>.json" (a copied file that
    // holds the same id), so deleting the canvas retires them too.
    QHash<QUuid, QStringList> m_otherFiles;
    // Copies not yet written, and the file each was found in.
    QHash<QUuid, QString> m_paths;
    // Ids whose own file is there but can't be read as them.
    QSet<QUuid> m_unwritable;
    // Before the cache, whose workers set it until the cache is gone.
    std::atomic<bool> m_decodedPosted = false;
    quint64 m_pictureGeneration = 0;
    CanvasPictureCache m_pictures;
    int m_writes = 0;
    // After the folder, which it writes into.
    std::unique_ptr<CanvasWriter> m_writer;
    // Placeholders of canvases being read, and the thread that reads them.
    QSet<QUuid> m_loading;
    std::thread m_loader;
    std::atomic<bool> m_stopLoading = false;
    // Loader results not yet taken up (finishLoading takes them at once).
    struct Loading {
        QString path;
        // The id the file is named by, if it is named by one.
        QUuid fileId;
        bool placeholder = false;
        // Added to the folder while the store runs.
        bool late = false;
    };
    struct Loaded {
        Loading job;
        std::optional<CanvasDoc> doc;
        QByteArray bytes;
        FileStamp stamp;
    };
    // Reads one file for the loader (on its thread).
    void readJob(const Loading& job);
    // Loader files of the start not yet taken up; the legacy file waits for
    // none left.
    qsizetype m_pendingLoads = 0;
    // Every file being read, and the thread that reads those added while
    // the store runs.
    QSet<QString> m_loadingPaths;
    QThreadPool m_lateReads;
    bool m_folderGaveCanvas = false;
    // The size of the current canvas's file, worked out for the canvas
    // kept beside it (its item list kept too, so that it is recognised by
    // identity): a series of additions to a large canvas encodes it once.
    struct KnownSize {
        CanvasDoc doc;
        qint64 bytes = 0;
    };
    mutable std::optional<KnownSize> m_knownSize;
    qint64 m_maxFileBytes = CanvasFile::kMaxFileBytes;
    qint64 currentFileBytes() const;
    QString m_legacyPath; // the legacy file, until the migration was decided
    // The "Canvas 1" the store made for an empty list, until it is written.
    std::optional<QUuid> m_standIn;
    std::mutex m_loadedMutex;
    QList<Loaded> m_loaded;
    // Canvases from the loader, in place of their placeholders, or the
    // placeholders dropped when the file could not be read.
    void takeLoaded();

    QHash<QUuid, FileStamp> m_readStamps;
    QHash<QUuid, SettledFile*> m_outside;
    // Canvases whose change waits for another program's write to settle.
    SettleWaits m_waits;
    // The folder and every canvas file in it.
    QFileSystemWatcher m_watcher;
    ArrivingFiles* m_arrivals = nullptr;
};
