#include "canvas/CanvasPictures.h"

#include "platform/SafeFile.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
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

const QString kEndsEarly = QStringLiteral("its data ends before the picture does");

quint32 byteAt(const QByteArray& bytes, qsizetype at)
{
    return at >= 0 && at < bytes.size() ? quint8(bytes[at]) : 0;
}

quint32 littleEndian(const QByteArray& bytes, qsizetype at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | byteAt(bytes, at + i);
    return value;
}

// Whether Qt's reader can be left to scale this picture as it decodes it:
// JPEG is scaled inside its decoder, and a PNG of 8 or 16 bits a channel
// comes out in a 32- or 64-bit format, which scales cleanly. Qt 6.4 shrinks
// a 1-bit picture to under half its size by a shortcut that drops its
// colours: a PNG or BMP of one flat colour (ImageMagick and PNG optimisers
// write them as a 1-bit palette) came out as black-and-white noise. Every
// other picture is read whole, brought to 32 bits a pixel and scaled here,
// which is what Qt's readers of those formats did too, but for that
// shortcut (a 1-bit scan of 50 megapixels now takes 200 MB for a moment,
// as an RGB picture of its size always did).
bool readerScalesCleanly(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return true;
    // The header chunk comes first: its bit depth at byte 24, its colour
    // type at 25 (3 is a palette).
    if (bytes.startsWith("\x89PNG\r\n\x1A\n") && bytes.mid(12, 4) == "IHDR")
        return byteAt(bytes, 24) >= 8 && byteAt(bytes, 25) != 3;
    return false;
}

// A JPEG is whole when its scans run on to the end-of-image marker: the
// segments before a scan give their lengths, and a scan's data holds no
// marker but restarts (a 0xFF byte of data is followed by a zero).
std::optional<QString> jpegCutShort(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    const char* data = bytes.constData();
    qsizetype at = 2;
    for (;;) {
        if (at >= n)
            return kEndsEarly;
        if (byteAt(bytes, at) != 0xFF)
            return QStringLiteral("its data is broken");
        const quint32 marker = byteAt(bytes, at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return std::nullopt;
        // Markers that stand alone: restarts, the start of image and TEM.
        if ((marker >= 0xD0 && marker <= 0xD8) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (at + 4 > n)
            return kEndsEarly;
        at += 2 + (qsizetype(byteAt(bytes, at + 2)) << 8 | byteAt(bytes, at + 3));
        if (at > n)
            return kEndsEarly;
        if (marker != 0xDA)
            continue;
        // The scan's data, up to the next marker that isn't a restart.
        for (;;) {
            const void* ff = at < n ? std::memchr(data + at, 0xFF, size_t(n - at)) : nullptr;
            if (!ff)
                return kEndsEarly;
            at = static_cast<const char*>(ff) - data;
            const quint32 next = byteAt(bytes, at + 1);
            if (at + 1 >= n)
                return kEndsEarly;
            if (next == 0 || next == 0xFF || (next >= 0xD0 && next <= 0xD7)) {
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
}

// A GIF is whole here when its first picture's data blocks end with their
// terminator: later frames are not shown.
std::optional<QString> gifCutShort(const QByteArray& bytes)
{
    const qsizetype n = bytes.size();
    qsizetype at = 13;
    if (at > n)
        return kEndsEarly;
    if (const quint32 packed = byteAt(bytes, 10); packed & 0x80)
        at += 3 * (qsizetype(2) << (packed & 0x07));
    // Data sub-blocks: a length byte and that many bytes, until a zero length.
    const auto skipBlocks = [&]() {
        for (;;) {
            if (at >= n)
                return false;
            const qsizetype length = byteAt(bytes, at);
            ++at;
            if (length == 0)
                return true;
            at += length;
        }
    };
    for (;;) {
        if (at >= n)
            return kEndsEarly;
        const quint32 block = byteAt(bytes, at);
        if (block == 0x21) {
            at += 2;
            if (!skipBlocks())
                return kEndsEarly;
        } else if (block == 0x2C) {
            const quint32 packed = byteAt(bytes, at + 9);
            at += 10;
            if (packed & 0x80)
                at += 3 * (qsizetype(2) << (packed & 0x07));
            at += 1; // the LZW code size
            return skipBlocks() ? std::nullopt : std::optional(kEndsEarly);
        } else if (block == 0x3B) {
            return QStringLiteral("it holds no picture");
        } else {
            return QStringLiteral("its data is broken");
        }
    }
}

// A BMP is whole when its rows (uncompressed) or its file size (compressed)
// fit in the data.
std::optional<QString> bmpCutShort(const QByteArray& bytes)
{
    const qint64 fileSize = littleEndian(bytes, 2, 4);
    const qint64 offset = littleEndian(bytes, 10, 4);
    const quint32 header = littleEndian(bytes, 14, 4);
    qint64 width = 0;
    qint64 height = 0;
    qint64 depth = 0;
    quint32 compression = 0;
    if (header == 12) {
        width = littleEndian(bytes, 18, 2);
        height = littleEndian(bytes, 20, 2);
        depth = littleEndian(bytes, 24, 2);
    } else if (header >= 40) {
        width = qint32(littleEndian(bytes, 18, 4));
        height = qint32(littleEndian(bytes, 22, 4));
        depth = littleEndian(bytes, 28, 2);
        compression = littleEndian(bytes, 30, 4);
    } else {
        return std::nullopt; // Qt's reader judges headers it knows
    }
    height = std::abs(height);
    qint64 needed = fileSize;
    if (compression == 0 || compression == 3 || compression == 6) {
        if (width <= 0 || width > 1'000'000 || height > 1'000'000 || depth <= 0 || depth > 64)
            return std::nullopt;
        needed = offset + (width * depth + 31) / 32 * 4 * height;
    }
    return needed > bytes.size() ? std::optional(kEndsEarly) : std::nullopt;
}

} // namespace

std::optional<QString> cutShort(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xD8"))
        return jpegCutShort(bytes);
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return gifCutShort(bytes);
    if (bytes.startsWith("BM") && bytes.size() >= 18)
        return bmpCutShort(bytes);
    // An X bitmap is C source: its bits stand between braces.
    if (const qsizetype open = bytes.indexOf('{'); bytes.contains("#define") && open >= 0)
        return bytes.indexOf('}', open) < 0 ? std::optional(kEndsEarly) : std::nullopt;
    return std::nullopt;
}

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
    // From here on the format is known: a picture it can't give is damaged.
    result.refusal = Refusal::damaged;
    if (const std::optional<QString> cut = cutShort(*file.bytes)) {
        result.reason = *cut;
        return result;
    }
    // The header tells the size without decoding; a format that can't tell
    // is still held by the allocation limit and checked after decoding.
    const QSize declared = r.reader.size();
    if (declared.isValid() && area(declared) > kMaxPixels) {
        result.refusal = Refusal::tooManyPixels;
        return result;
    }
    QImage image = r.reader.read();
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        result.reason = QStringLiteral("its data is broken");
        return result;
    }
    if (area(image.size()) > kMaxPixels) {
        result.refusal = Refusal::tooManyPixels;
        return result;
    }
    // Stored in sRGB: every later reading of it shows the same colours.
    inSrgb(image);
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

void inSrgb(QImage& picture)
{
    const QColorSpace space = picture.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return;
    // Qt converts colours of 32- and 64-bit pixels only.
    if (picture.depth() != 32 && picture.depth() != 64)
        picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    picture.convertToColorSpace(QColorSpace::SRgb);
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
    , m_maxBytes(maxBytes)
    , m_pool(std::make_unique<QThreadPool>())
{
    m_clock.start();
    // Two at a time: Qt's PNG reader holds a 12-megapixel photo whole (48 MB)
    // before it scales it, and the panel keeps cores for the user.
    m_pool->setMaxThreadCount(2);
}

CanvasPictureCache::~CanvasPictureCache()
{
    // Decodes not begun are dropped; the ones under way end with the cache.
    m_pool->clear();
    m_pool->waitForDone();
}

CanvasPictureCache::FileStamp CanvasPictureCache::stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

std::optional<CanvasPictureCache::FileStamp> CanvasPictureCache::pictureStamp(const QString& name) const
{
    const std::optional<QString> path = CanvasPictures::pictureFile(m_folder, name);
    if (!path)
        return std::nullopt;
    return stampOf(*path);
}

bool CanvasPictureCache::failedBefore(const QString& name, const FileStamp& stamp) const
{
    const auto failed = m_failures.constFind(name);
    return failed != m_failures.cend() && *failed == stamp;
}

namespace {

int longSide(QSize size)
{
    return std::max(size.width(), size.height());
}

// How many times larger than `have` a picture is shown (1 or less: `have`
// is large enough).
double enlargement(QSize shown, QSize have)
{
    if (have.isEmpty())
        return qInf();
    return std::max(double(shown.width()) / have.width(), double(shown.height()) / have.height());
}

} // namespace

int CanvasPictureCache::stepFor(QSize shown, QSize aspect)
{
    const double needed =
        aspect.isEmpty() ? longSide(shown) : enlargement(shown, aspect) * longSide(aspect);
    double step = 64;
    while (step < needed - 0.5 && step < CanvasPictures::kMaxDrawnSide)
        step *= M_SQRT2;
    return std::min(int(std::ceil(step)), CanvasPictures::kMaxDrawnSide);
}

void CanvasPictureCache::setDecodedHandler(std::function<void()> decoded)
{
    const QMutexLocker locked(&m_lock);
    m_decoded = std::move(decoded);
}

void CanvasPictureCache::waitForDecodes() const
{
    m_pool->waitForDone();
}

const QImage& CanvasPictureCache::best(const Entry& entry) const
{
    return entry.copy.isNull() ? entry.small : entry.copy;
}

bool CanvasPictureCache::makeRoom(qint64 bytes, const QString& keep)
{
    if (m_bytes + bytes <= m_maxBytes)
        return true;
    if (bytes > m_maxBytes)
        return false;
    // Copies drawn a moment ago stay: pushing one out would have it decoded
    // again at the next repaint, and push out another in turn.
    const qint64 now = m_clock.elapsed();
    QList<std::pair<qint64, QString>> idle;
    qint64 freeable = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->copy.isNull() || it.key() == keep || now - it->lastUse < kInUseMs)
            continue;
        idle.append({it->lastUse, it.key()});
        freeable += it->copy.sizeInBytes();
    }
    if (m_bytes - freeable + bytes > m_maxBytes)
        return false;
    std::sort(idle.begin(), idle.end());
    for (const auto& [used, name] : std::as_const(idle)) {
        if (m_bytes + bytes <= m_maxBytes)
            break;
        Entry& entry = m_entries[name];
        m_bytes -= entry.copy.sizeInBytes();
        entry.copy = {};
        entry.whole = false;
    }
    return true;
}

QImage CanvasPictureCache::shown(const QString& name, QSize shown)
{
    shown = shown.expandedTo(QSize(1, 1));
    {
        const QMutexLocker locked(&m_lock);
        const auto it = m_entries.find(name);
        if (it != m_entries.end()) {
            it->lastUse = m_clock.elapsed();
            const QImage& have = best(*it);
            if (it->whole || enlargement(shown, have.size()) <= 1.001)
                return have;
            const int side = stepFor(shown, have.size());
            // Beyond the cap the picture stays drawn from the copy at hand.
            const QSize wanted = have.size().scaled(side, side, Qt::KeepAspectRatio);
            const qint64 bytes = qint64(wanted.width()) * wanted.height() * 4;
            if (m_queued.value(name) < side && makeRoomFor(bytes, name, it->copy.sizeInBytes()))
                queue(name, side);
            return have;
        }
        if (m_queued.contains(name))
            return {};
    }
    const std::optional<FileStamp> stamp = pictureStamp(name);
    if (!stamp)
        return {};
    const QMutexLocker locked(&m_lock);
    if (failedBefore(name, *stamp) || m_queued.contains(name) || m_entries.contains(name))
        return {};
    queue(name, stepFor(shown, {}));
    return {};
}

bool CanvasPictureCache::makeRoomFor(qint64 bytes, const QString& name, qint64 replaced) const
{
    if (m_bytes - replaced + bytes <= m_maxBytes)
        return true;
    const qint64 now = m_clock.elapsed();
    qint64 freeable = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!it->copy.isNull() && it.key() != name && now - it->lastUse >= kInUseMs)
            freeable += it->copy.sizeInBytes();
    }
    return m_bytes - replaced - freeable + bytes <= m_maxBytes;
}

void CanvasPictureCache::queue(const QString& name, int side)
{
    m_queued.insert(name, side);
    m_pool->start([this, name, side] {
        decode(name, side);
        std::function<void()> decoded;
        {
            const QMutexLocker locked(&m_lock);
            decoded = m_decoded;
        }
        if (decoded)
            decoded();
    });
}

QImage CanvasPictureCache::decode(const QString& name, int side)
{
    const auto done = [&] {
        if (m_queued.value(name) == side)
            m_queued.remove(name);
    };
    const std::optional<QString> path = CanvasPictures::pictureFile(m_folder, name);
    if (!path) {
        const QMutexLocker locked(&m_lock);
        done();
        return {};
    }
    const FileStamp stamp = stampOf(*path);
    {
        const QMutexLocker locked(&m_lock);
        ++m_reads;
    }
    const QImage picture = read(*path, side);
    QImage small;
    if (!picture.isNull()) {
        small = longSide(picture.size()) <= kSmallSide
            ? picture
            : picture.scaled(kSmallSide, kSmallSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    const QMutexLocker locked(&m_lock);
    done();
    if (picture.isNull()) {
        m_failures.insert(name, stamp);
        if (const auto it = m_entries.find(name); it != m_entries.end()) {
            m_bytes -= it->copy.sizeInBytes();
            m_entries.erase(it);
        }
        return {};
    }
    m_failures.remove(name);
    Entry& entry = m_entries[name];
    entry.lastUse = m_clock.elapsed();
    // A larger copy that came meanwhile stays.
    if (!entry.copy.isNull() && longSide(entry.copy.size()) >= longSide(picture.size()))
        return picture;
    m_bytes -= entry.copy.sizeInBytes();
    entry.copy = {};
    entry.small = small;
    // Smaller than asked: the picture's own size, or the largest copy made.
    const bool whole = longSide(picture.size()) < side || side >= CanvasPictures::kMaxDrawnSide;
    if (makeRoom(picture.sizeInBytes(), name)) {
        entry.copy = picture;
        entry.whole = whole;
        m_bytes += picture.sizeInBytes();
    }
    return picture;
}

QImage CanvasPictureCache::image(const QString& name)
{
    {
        const QMutexLocker locked(&m_lock);
        if (const auto it = m_entries.find(name); it != m_entries.end() && it->whole) {
            it->lastUse = m_clock.elapsed();
            return it->copy;
        }
    }
    const std::optional<FileStamp> stamp = pictureStamp(name);
    if (!stamp)
        return {};
    {
        const QMutexLocker locked(&m_lock);
        if (failedBefore(name, *stamp))
            return {};
    }
    // Decoded outside the lock: the other threads may draw meanwhile.
    return decode(name, CanvasPictures::kMaxDrawnSide);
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
        if (std::max(declared.width(), declared.height()) > maxSide && readerScalesCleanly(*file.bytes))
            r.reader.setScaledSize(declared.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    }
    QImage picture = r.reader.read();
    if (picture.isNull() || area(picture.size()) > kMaxPixels)
        return {};
    // The formats the raster engine draws fastest, and ones Qt scales
    // smoothly at any size (see readerScalesCleanly).
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (std::max(picture.width(), picture.height()) > maxSide)
        picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    inSrgb(picture);
    return picture;
}
