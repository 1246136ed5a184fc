#include "canvas/CanvasPictures.h"

#include "platform/SafeFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <limits>

namespace CanvasPictures {

namespace {

// Qt refuses to decode pictures needing more than its allocation limit (128 MB
// by default, which turns away a 45-megapixel photo that is under 30 MB on
// disk). The limit is process-wide; it is set here to hold kMaxPixels at four
// bytes a pixel with room to spare, and kMaxPixels is checked from the header
// before decoding.
constexpr int kAllocationLimitMB = 256;

// A reader over bytes in memory, turning phone photos the right way up.
struct Reader {
    QByteArray bytes;
    QBuffer buffer {&bytes};
    QImageReader reader;

    explicit Reader(QByteArray data)
        : bytes(std::move(data))
    {
        QImageReader::setAllocationLimit(kAllocationLimitMB);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        reader.setAutoTransform(true);
    }
};

qint64 area(QSize size)
{
    return qint64(size.width()) * size.height();
}

} // namespace

ImportResult readImport(const QString& path)
{
    ImportResult result;
    const SafeFile::ReadResult file = SafeFile::read(path, kMaxImportBytes);
    if (!file) {
        result.refusal = file.error == SafeFile::ReadError::tooLarge ? Refusal::tooLarge : Refusal::unreadable;
        return result;
    }
    Reader r(*file.bytes);
    result.refusal = Refusal::notAPicture;
    if (!r.reader.canRead())
        return result;
    // The header tells the size without decoding; a format that can't tell
    // is still held by the allocation limit and checked after decoding.
    const QSize declared = r.reader.size();
    if (declared.isValid() && area(declared) > kMaxPixels) {
        result.refusal = Refusal::tooManyPixels;
        return result;
    }
    const QImage image = r.reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return result;
    if (area(image.size()) > kMaxPixels) {
        result.refusal = Refusal::tooManyPixels;
        return result;
    }
    Imported imported;
    QBuffer out(&imported.png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    // zlib's fastest levels: a 12-megapixel photo is stored in a quarter of
    // the time of the default level, for a file about a tenth larger. The
    // import runs while the user waits.
    writer.setQuality(80);
    if (!writer.write(image) || imported.png.isEmpty()) {
        result.refusal = Refusal::notEncodable;
        return result;
    }
    imported.pixels = image.size();
    result.picture = std::move(imported);
    return result;
}

QSizeF fittedSize(QSize pixels, double canvasWidth, double canvasHeight)
{
    const double w = pixels.width();
    const double h = pixels.height();
    const double scale = std::min({0.8 * canvasWidth / w, 0.8 * canvasHeight / h, 1.0});
    return {w * scale, h * scale};
}

bool isBareFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<QString> pictureFile(const QString& folder, const QString& name)
{
    if (!isBareFileName(name))
        return std::nullopt;
    const QString path = folder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        const QString home = QFileInfo(folder).canonicalFilePath();
        if (target.isEmpty() || home.isEmpty() || !target.startsWith(home + QLatin1Char('/')))
            return std::nullopt;
        return QFileInfo(target).isFile() ? std::optional(target) : std::nullopt;
    }
    // A FIFO or a device would block the reader or never end.
    if (!info.isFile())
        return std::nullopt;
    return path;
}

} // namespace CanvasPictures

CanvasPictureCache::CanvasPictureCache(QString folder, qint64 maxBytes)
    : m_folder(std::move(folder))
    , m_cache(maxBytes)
{
}

CanvasPictureCache::FileStamp CanvasPictureCache::stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

QImage CanvasPictureCache::image(const QString& name)
{
    {
        const QMutexLocker locked(&m_lock);
        if (const QImage* cached = m_cache.object(name))
            return *cached;
    }
    const std::optional<QString> path = CanvasPictures::pictureFile(m_folder, name);
    if (!path)
        return {};
    const FileStamp stamp = stampOf(*path);
    {
        const QMutexLocker locked(&m_lock);
        const auto failed = m_failures.constFind(name);
        if (failed != m_failures.cend() && *failed == stamp)
            return {};
        ++m_reads;
    }
    // Decoded outside the lock: the other thread may draw meanwhile.
    QImage picture = read(*path, CanvasPictures::kMaxDrawnSide);
    const QMutexLocker locked(&m_lock);
    if (picture.isNull()) {
        m_failures.insert(name, stamp);
        return {};
    }
    m_failures.remove(name);
    m_cache.insert(name, new QImage(picture), qsizetype(picture.sizeInBytes()));
    return picture;
}

QImage CanvasPictureCache::fullImage(const QString& name) const
{
    const std::optional<QString> path = CanvasPictures::pictureFile(m_folder, name);
    return path ? read(*path, std::numeric_limits<int>::max()) : QImage();
}

QImage CanvasPictureCache::read(const QString& path, int maxSide) const
{
    using namespace CanvasPictures;
    const SafeFile::ReadResult file = SafeFile::read(path, kMaxStoredBytes);
    if (!file)
        return {};
    Reader r(*file.bytes);
    const QSize declared = r.reader.size();
    if (declared.isValid()) {
        if (area(declared) > kMaxPixels)
            return {};
        if (std::max(declared.width(), declared.height()) > maxSide)
            r.reader.setScaledSize(declared.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    QImage picture = r.reader.read();
    if (picture.isNull() || area(picture.size()) > kMaxPixels)
        return {};
    if (std::max(picture.width(), picture.height()) > maxSide)
        picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The formats the raster engine draws fastest.
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return picture;
}
