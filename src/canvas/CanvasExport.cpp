/*
 * Draws a canvas into pixels and encodes them as PNG or JPEG, either whole in memory or band by
 * band into a file. The in-memory route is renderCanvasImage followed by encodeCanvasImage, and it
 * refuses canvases over kMaxPixels. exportToFile holds one band of pixels at a time: renderBand
 * paints it, and a RowEncoder compresses it into a QSaveFile before the next is drawn. An encoder
 * needs begin, then the bands from top to bottom, then end, and the target file is replaced only
 * by the commit after that. Both routes size the picture with pictureSize and paint through
 * renderBand.
 */
#include "canvas/CanvasExport.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <memory>

namespace CanvasExport {

namespace {

// Rows are handed to the encoder as they are drawn; each encoder writes
// through `out` and reports failure by returning false.
class RowEncoder
{
public:
    virtual ~RowEncoder() = default;
    virtual bool begin(QSize size) = 0;
    // A band of premultiplied ARGB rows, top to bottom.
    virtual bool write(const QImage& band) = 0;
    virtual bool end() = 0;
};

// libpng reports an error by longjmp to png_jmpbuf. That target is valid only while the function
// that called setjmp is still running, so begin, write and end each set their own before calling
// into the library.
class PngEncoder final : public RowEncoder
{
public:
    explicit PngEncoder(QIODevice& out)
        : m_out(out)
    {
    }
    ~PngEncoder() override
    {
        // Also cleans up after a begin that failed half way, when m_info may still be null.
        if (m_png)
            png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }
    bool begin(QSize size) override
    {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (!m_png)
            return false;
        m_info = png_create_info_struct(m_png);
        if (!m_info)
            return false;
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_set_write_fn(m_png, this, &PngEncoder::writeBytes, nullptr);
        png_set_IHDR(m_png, m_info, png_uint_32(size.width()), png_uint_32(size.height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // zlib's fastest level: a huge canvas is mostly empty rows, which
        // any level packs alike, and the default takes four times longer.
        png_set_compression_level(m_png, 1);
        // The Up filter stores each row as its difference from the row above, so repeated rows
        // become zeros, which pack well even at the fastest level.
        png_set_filter(m_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_write_info(m_png, m_info);
        return m_ok;
    }
    bool write(const QImage& band) override
    {
        // PNG stores colour not multiplied by alpha, so the premultiplied band is converted. This
        // happens before setjmp, so that a jump back finds the image already built and the return
        // frees it normally.
        const QImage rows = band.convertToFormat(QImage::Format_RGBA8888);
        if (rows.isNull())
            return false;
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        for (int y = 0; y < rows.height() && m_ok; ++y)
            png_write_row(m_png, rows.constScanLine(y));
        return m_ok;
    }
    bool end() override
    {
        if (setjmp(png_jmpbuf(m_png)))
            return false;
        png_write_end(m_png, nullptr);
        return m_ok;
    }

private:
    // A failed or short write only clears m_ok and does not jump. Later output is then dropped,
    // the row loop stops, and the running method returns false.
    static void writeBytes(png_structp png, png_bytep data, png_size_t length)
    {
        auto* self = static_cast<PngEncoder*>(png_get_io_ptr(png));
        if (self->m_ok && self->m_out.write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
            self->m_ok = false;
    }

    QIODevice& m_out;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_ok = true;
};

// m_info points at m_error and m_dest inside the same object, and client_data points at the object
// itself, so an encoder must stay where it was built and not be copied.
class JpegEncoder final : public RowEncoder
{
public:
    explicit JpegEncoder(QIODevice& out)
        : m_out(out)
    {
        m_info.err = jpeg_std_error(&m_error.base);
        m_error.base.error_exit = [](j_common_ptr info) { longjmp(reinterpret_cast<Error*>(info->err)->jump, 1); };
        m_dest.init_destination = [](j_compress_ptr info) {
            auto* self = static_cast<JpegEncoder*>(info->client_data);
            info->dest->next_output_byte = self->m_buffer;
            info->dest->free_in_buffer = sizeof(self->m_buffer);
        };
        // libjpeg calls this when the buffer is full, and the whole buffer has to go out whatever
        // free_in_buffer says. TRUE is returned even after a failed write, because FALSE would
        // mean suspended output; m_ok carries the failure instead.
        m_dest.empty_output_buffer = [](j_compress_ptr info) -> boolean {
            auto* self = static_cast<JpegEncoder*>(info->client_data);
            self->flush(sizeof(self->m_buffer));
            info->dest->next_output_byte = self->m_buffer;
            info->dest->free_in_buffer = sizeof(self->m_buffer);
            return TRUE;
        };
        m_dest.term_destination = [](j_compress_ptr info) {
            auto* self = static_cast<JpegEncoder*>(info->client_data);
            // Only the used part is written: with 60000 of the 65536 bytes still free, 5536 go
            // out.
            self->flush(sizeof(self->m_buffer) - info->dest->free_in_buffer);
        };
    }
    ~JpegEncoder() override
    {
        if (m_made)
            jpeg_destroy_compress(&m_info);
    }
    bool begin(QSize size) override
    {
        if (setjmp(m_error.jump))
            return false;
        // Creating the compressor resets the struct, so dest is set afterwards, while err must
        // already be in place from the constructor. m_made stays false if this call jumps out.
        jpeg_create_compress(&m_info);
        m_made = true;
        m_info.client_data = this;
        m_info.dest = &m_dest;
        m_info.image_width = JDIMENSION(size.width());
        m_info.image_height = JDIMENSION(size.height());
        m_info.input_components = 3;
        m_info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so that is set first; they also reset the
        // quality, so the quality is set after them.
        jpeg_set_defaults(&m_info);
        jpeg_set_quality(&m_info, 90, TRUE);
        jpeg_start_compress(&m_info, TRUE);
        return m_ok;
    }
    bool write(const QImage& band) override
    {
        // JPEG has no alpha: transparent pixels go on white.
        QImage flat(band.size(), QImage::Format_RGB32);
        if (flat.isNull())
            return false;
        flat.fill(Qt::white);
        {
            QPainter painter(&flat);
            painter.drawImage(0, 0, band);
        }
        const QImage rows = flat.convertToFormat(QImage::Format_RGB888);
        if (rows.isNull())
            return false;
        if (setjmp(m_error.jump))
            return false;
        for (int y = 0; y < rows.height() && m_ok; ++y) {
            JSAMPROW row = const_cast<JSAMPROW>(rows.constScanLine(y));
            jpeg_write_scanlines(&m_info, &row, 1);
        }
        return m_ok;
    }
    bool end() override
    {
        if (setjmp(m_error.jump))
            return false;
        // This flushes the last partial buffer through term_destination, so m_ok is read only
        // afterwards.
        jpeg_finish_compress(&m_info);
        return m_ok;
    }

private:
    struct Error {
        // Must stay the first member: error_exit casts the pointer to base back to Error to reach
        // jump.
        jpeg_error_mgr base;
        std::jmp_buf jump;
    };
    void flush(size_t length)
    {
        if (m_ok && length > 0 && m_out.write(reinterpret_cast<const char*>(m_buffer), qint64(length)) != qint64(length))
            m_ok = false;
    }

    QIODevice& m_out;
    jpeg_compress_struct m_info {};
    Error m_error {};
    jpeg_destination_mgr m_dest {};
    JOCTET m_buffer[64 * 1024];
    bool m_made = false;
    bool m_ok = true;
};

} // namespace

std::optional<QSize> pictureSize(const CanvasDoc& doc)
{
    if (!hasSaneSize(doc))
        return std::nullopt;
    // Rounds up so that a fractional side is not cut off: 100.5 by 40 gives 101 by 40, and
    // renderBand then shifts the drawing right by 0.25.
    return QSize(int(std::ceil(doc.width)), int(std::ceil(doc.height)));
}

// Paints the rows from top to top + rows of the whole picture. Bands differ only by a whole number
// of rows, which is what lets them share `parts`. A null image stands for every failure, a stop
// included, so the caller has to tell them apart.
QImage renderBand(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures, int top, int rows,
                  const CanvasDrawing::Stop& stop, CanvasDrawing::StrokeParts* parts)
{
    const std::optional<QSize> size = pictureSize(doc);
    if (!size || rows < 1)
        return {};
    QImage band(size->width(), rows, QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return {};
    band.fill(Qt::transparent);
    QPainter painter(&band);
    if (!painter.isActive())
        return {};
    // A canvas with a fractional side sits centred in its whole pixels.
    painter.translate((size->width() - doc.width) / 2, (size->height() - doc.height) / 2 - top);
    if (!CanvasDrawing::render(painter, doc, 1, std::nullopt, std::nullopt, Qt::transparent, pictures, stop, parts,
                               CanvasDrawing::Target::picture))
        return {};
    painter.end();
    return band;
}

std::optional<QImage> renderCanvasImage(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures)
{
    const std::optional<QSize> size = pictureSize(doc);
    // Multiplied in 64 bits, since 50000 by 50000 is already more than an int holds.
    if (!size || qint64(size->width()) * size->height() > kMaxPixels)
        return std::nullopt;
    QImage image = renderBand(doc, pictures, 0, size->height());
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QByteArray> encodeCanvasImage(const QImage& image, int format)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format == jpeg ? "jpeg" : "png");
    if (format == jpeg) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        writer.setQuality(90);
        if (!writer.write(flat))
            return std::nullopt;
    } else if (!writer.write(image)) {
        return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

Outcome exportToFile(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures, int format, const QString& path,
                     const std::function<void(double)>& progress, const CanvasDrawing::Stop& stop)
{
    const std::optional<QSize> size = pictureSize(doc);
    if (!size)
        return Outcome::notMade;
    // QSaveFile writes to a temporary file, so each return before the commit leaves an existing
    // file at `path` untouched.
    QSaveFile file(path);
    // A folder that isn't there is not made: the dialog chose an existing one.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Outcome::notSaved;
    // Declared after `file`, so that on an early return the encoder goes first, while the device
    // it refers to still exists.
    std::unique_ptr<RowEncoder> encoder;
    if (format == jpeg)
        encoder = std::make_unique<JpegEncoder>(file);
    else
        encoder = std::make_unique<PngEncoder>(file);
    // Whether a failure was the disk's or the drawing's.
    const auto failed = [&file] { return file.error() != QFileDevice::NoError ? Outcome::notSaved : Outcome::notMade; };
    if (!encoder->begin(*size))
        return failed();
    // A row wider than kBandPixels divides to 0 and is raised to one row per band.
    const int bandRows = int(std::clamp<qint64>(kBandPixels / size->width(), 1, size->height()));
    // Each stroke is reduced once, for the whole picture.
    CanvasDrawing::StrokeParts parts;
    for (int top = 0; top < size->height(); top += bandRows) {
        if (stop && stop())
            return Outcome::stopped;
        // The last band may be shorter: 1000 rows in bands of 300 end with one of 100.
        const int rows = std::min(bandRows, size->height() - top);
        const QImage band = renderBand(doc, pictures, top, rows, stop, &parts);
        // Asking `stop` again separates a stop from a failed drawing, which relies on it staying
        // true once it has been.
        if (band.isNull())
            return stop && stop() ? Outcome::stopped : Outcome::notMade;
        if (!encoder->write(band))
            return failed();
        // Reaches 1 after the last band, before the encoder has finished and the file is
        // committed.
        if (progress)
            progress(double(top + rows) / size->height());
    }
    if (!encoder->end())
        return failed();
    encoder.reset();
    // Buffered bytes may reach the disk only here, so a write error can still show up as notSaved.
    return file.commit() ? Outcome::written : Outcome::notSaved;
}

} // namespace CanvasExport
