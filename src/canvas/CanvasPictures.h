#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Pictures of image items: reading an outside picture for import, and the
// cache that serves the canvas folder's pictures to the renderer.
namespace CanvasPictures {

// An imported file may be this large, exactly this size included.
inline constexpr qint64 kMaxImportBytes = 30'000'000;
// A small file can decode to gigabytes: beyond this many pixels a picture is
// refused (a 45-megapixel photo still passes).
inline constexpr qint64 kMaxPixels = 50'000'000;
// Pictures are drawn on screen from a copy at most this long on either side,
// made once when the picture is first read: a picture imported at 80 % of
// the canvas, in the largest panel (400 points across) at the highest zoom
// (8), covers 2,560 points. A 12-megapixel photo would otherwise take 48 MB
// of cache and be scaled down again on every repaint; an export reads the
// file at full size instead.
inline constexpr int kMaxDrawnSide = 2560;
// A picture file of the canvas folder larger than this is not one we wrote.
inline constexpr qint64 kMaxStoredBytes = 256LL * 1024 * 1024;

enum class Refusal {
    unreadable, // missing, not a regular file, or can't be read
    tooLarge, // more than kMaxImportBytes
    notAPicture, // no decoder took it, or it decoded to nothing
    damaged, // a known format whose data is cut short or broken
    tooManyPixels, // more than kMaxPixels
    notEncodable, // PNG encoding gave no data
    notStored, // the picture file could not be written into the canvas folder
    canvasSize, // the current canvas's size is not sane (see hasSaneSize)
    loading, // the current canvas is still being read from its file
    canvasFull, // the canvas would then be too large to save
};

struct Imported {
    QByteArray png; // the picture re-encoded as PNG, to be stored
    QSize pixels; // its size, standing the right way up
};

struct ImportResult {
    std::optional<Imported> picture;
    Refusal refusal = Refusal::unreadable;
    // What is wrong with a damaged file, in a few words.
    QString reason;
    explicit operator bool() const { return picture.has_value(); }
};

// Reads a file the user chose (regular files only, size checked before a byte
// is read), decodes its first frame the right way up, and re-encodes it as PNG.
// Takes seconds for a large photo: callable from any thread.
ImportResult readImport(const QString& path);

// Why the data of a picture file stops before its first picture is whole,
// or nothing when it doesn't. Qt's JPEG, GIF, BMP and XBM readers show
// whatever part arrived and fill the rest with grey or black; the other
// readers refuse a cut file themselves.
std::optional<QString> cutShort(const QByteArray& bytes);

// Brings a picture tagged with a colour profile (a phone's Display P3, a
// camera's Adobe RGB, a grey profile) into sRGB, as a colour-managed viewer
// shows it; a picture without a profile, or with one Qt can't read, is taken
// as sRGB already. The result is in a 32-bit format.
void inSrgb(QImage& picture);

// The frame of a new picture on a canvas: never enlarged (one pixel is at most
// one canvas point) and within 80 % of the canvas on both axes.
QSizeF fittedSize(QSize pixels, double canvasWidth, double canvasHeight);

// A picture name from a canvas file is only ever a bare file name inside the
// canvas folder: no folder parts, no "." or "..".
bool isBareFileName(const QString& name);

// The file a picture name stands for: a regular file inside `folder` (a
// symbolic link only when it leads to one inside the folder), else nothing.
std::optional<QString> pictureFile(const QString& folder, const QString& name);

} // namespace CanvasPictures

// The pictures of a canvas folder for drawing. Each picture is kept as a
// screen copy sized to what the screen shows of it (steps of √2 on its
// longer side, at most kMaxDrawnSide), decoded on worker threads so that a
// canvas shows its other items at once and its pictures as they come. The
// copies are capped by bytes (least recently drawn go first); beyond the cap
// a picture is drawn from a small copy kept for every picture, never decoded
// again and again. A file that could not be read is remembered with its size
// and modification time and not read again until either changes, so a
// broken picture costs one stat per repaint rather than a decode. Pictures
// are brought into sRGB as they are decoded. Safe to use from several
// threads: the canvas tool draws its pictures on a worker thread.
class CanvasPictureCache
{
public:
    explicit CanvasPictureCache(QString folder, qint64 maxBytes = 256LL * 1024 * 1024);
    ~CanvasPictureCache();
    CanvasPictureCache(const CanvasPictureCache&) = delete;
    CanvasPictureCache& operator=(const CanvasPictureCache&) = delete;

    // The picture of that name to be drawn `shown` device pixels large:
    // returns at once the best copy at hand (perhaps smaller, or a null
    // image while the first decode is under way) and, when it is too small,
    // has one of the right size decoded on a worker; `decoded` is then called.
    QImage shown(const QString& name, QSize shown);
    // The screen copy at its largest (at most kMaxDrawnSide on either side),
    // decoded now if need be; a null image when there is none.
    QImage image(const QString& name);
    // The picture at its full size, read afresh and not kept (an export).
    QImage fullImage(const QString& name) const;

    // Called on a worker thread each time a decode has made a new copy.
    void setDecodedHandler(std::function<void()> decoded);
    // Waits until no decode is under way or queued (tests and benchmarks).
    void waitForDecodes() const;
    // How many times a file was read and decoded (tests and benchmarks).
    int readCount() const
    {
        const QMutexLocker locked(&m_lock);
        return m_reads;
    }

    // A copy whose longer side is at most this is kept for every picture
    // read, outside the cap: what a picture is drawn from when its own
    // copy can't be kept.
    static constexpr int kSmallSide = 256;
    // How long a copy counts as in use after it was last drawn: no decode
    // pushes such a copy out of the cache.
    static constexpr qint64 kInUseMs = 2000;

    // The longer side a copy is decoded at for drawing `shown` pixels of a
    // picture whose copies have `aspect` (any size of its): the next step
    // of √2 from 64 up that covers it.
    static int stepFor(QSize shown, QSize aspect);

private:
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    struct Entry {
        QImage copy; // sized to what was shown; may be missing when over the cap
        QImage small; // at most kSmallSide on the longer side
        qint64 lastUse = 0; // ms on m_clock
        bool whole = false; // `copy` is as large as a screen copy gets
    };
    static FileStamp stampOf(const QString& path);
    // The stamp of the picture's file; nothing when the canvas has no such
    // picture. It looks at the disk: called without the lock.
    std::optional<FileStamp> pictureStamp(const QString& name) const;
    // Whether the picture's file, as `stamp` finds it, failed to decode
    // before: a file changed since is tried again. Called with the lock held.
    bool failedBefore(const QString& name, const FileStamp& stamp) const;
    QImage read(const QString& path, int maxSide) const;
    // Decodes the picture at `side` and keeps it; the copy, or a null image.
    QImage decode(const QString& name, int side);
    void queue(const QString& name, int side);
    qint64 bytesOf(const Entry& entry) const;
    // Makes room for `bytes` by dropping copies not in use; false when
    // there is none to be made.
    bool makeRoom(qint64 bytes, const QString& keep);
    // Whether makeRoom could make room for `bytes` in place of `replaced`.
    bool makeRoomFor(qint64 bytes, const QString& name, qint64 replaced) const;
    const QImage& best(const Entry& entry) const;

    QString m_folder;
    qint64 m_maxBytes;
    mutable QMutex m_lock; // guards everything below
    QHash<QString, Entry> m_entries;
    qint64 m_bytes = 0; // of the copies (not the small ones)
    QHash<QString, int> m_queued; // the side each picture is being decoded at
    QHash<QString, FileStamp> m_failures;
    std::function<void()> m_decoded;
    QElapsedTimer m_clock;
    int m_reads = 0;
    std::unique_ptr<QThreadPool> m_pool;
};
