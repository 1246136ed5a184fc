#pragma once

#include <QByteArray>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QSizeF>
#include <QString>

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

// The pictures of a canvas folder for drawing, read once per file and then
// served from memory. The cache is capped by bytes (least recently drawn
// pictures go first; the cap holds a dozen screen copies of photos); a file
// that could not be read is remembered with its size and modification time
// and not read again until either changes, so a broken picture costs one stat
// per repaint rather than a decode. Safe to use from several threads: the
// canvas tool draws its pictures on a worker thread.
class CanvasPictureCache
{
public:
    explicit CanvasPictureCache(QString folder, qint64 maxBytes = 256LL * 1024 * 1024);

    // The screen copy of the picture of that name (at most kMaxDrawnSide on
    // either side), or a null image when there is none.
    QImage image(const QString& name);
    // The picture at its full size, read afresh and not kept (an export).
    QImage fullImage(const QString& name) const;

    // How many times a file was read and decoded (tests and benchmarks).
    int readCount() const
    {
        const QMutexLocker locked(&m_lock);
        return m_reads;
    }

private:
    struct FileStamp {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);
    QImage read(const QString& path, int maxSide) const;

    QString m_folder;
    mutable QMutex m_lock; // guards everything below
    QCache<QString, QImage> m_cache;
    QHash<QString, FileStamp> m_failures;
    int m_reads = 0;
};
