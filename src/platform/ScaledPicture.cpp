#include "platform/ScaledPicture.h"

#include <QBuffer>
#include <QImageReader>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace ScaledPicture {
namespace {

constexpr qint64 kMegabyte = 1024 * 1024;

bool withinCap(QSize size, int maxMegabytes)
{
    return qint64(size.width()) * size.height() * 4 <= qint64(maxMegabytes) * kMegabyte;
}

Decoded refused(Outcome outcome, QSize natural, const QString& message)
{
    Decoded d;
    d.outcome = outcome;
    d.natural = natural;
    d.message = message;
    return d;
}

// Averages the rows of a picture into a smaller one: each pixel of the
// result is the mean of the area of the picture it covers, the pixels at
// the area's edges counting by the part of them inside it. Colours are
// summed premultiplied, so a transparent pixel lends its neighbours no
// colour. Rows come as RGBA bytes, a pass at a time (every pixel of the
// picture once, in any passes); without `wholeSums` they must come top to
// bottom, and only two rows of sums are kept.
class AreaReducer
{
public:
    AreaReducer(QSize source, QSize target, bool alpha, bool wholeSums)
        : m_source(source)
        , m_target(target)
        , m_alpha(alpha)
        , m_direct(source == target)
        , m_whole(wholeSums)
        , m_image(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
    {
        if (m_image.isNull() || m_direct)
            return;
        const int w = source.width();
        const int W = target.width();
        m_column.resize(size_t(w));
        m_columnShare.resize(size_t(w));
        for (int c = 0; c < w; ++c) {
            // Column c spans [c, c + 1) of the picture; the result's column
            // o spans [o * w / W, (o + 1) * w / W). In units of 1 / W pixel:
            const qint64 o = qint64(c) * W / w;
            const qint64 inside = (o + 1) * w - qint64(c) * W;
            m_column[size_t(c)] = int(o);
            m_columnShare[size_t(c)] = inside >= W ? 1.0 : double(inside) / W;
        }
        m_line.assign(size_t(W) * 4, 0.0);
        m_sums.assign(size_t(W) * 4 * size_t(m_whole ? target.height() : 2), 0.f);
        m_area = double(w) / W * (double(source.height()) / target.height());
    }

    bool isValid() const { return !m_image.isNull(); }

    // The pixels of row y at columns x0, x0 + dx, ... (`count` of them).
    void addRow(int y, const uchar* rgba, int x0, int dx, int count)
    {
        if (m_direct) {
            auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(y));
            for (int k = 0; k < count; ++k, rgba += 4) {
                out[x0 + k * dx] =
                    m_alpha ? qPremultiply(qRgba(rgba[0], rgba[1], rgba[2], rgba[3])) : qRgb(rgba[0], rgba[1], rgba[2]);
            }
            return;
        }
        std::fill(m_line.begin(), m_line.end(), 0.0);
        for (int k = 0; k < count; ++k, rgba += 4) {
            const size_t c = size_t(x0 + k * dx);
            double r = rgba[0];
            double g = rgba[1];
            double b = rgba[2];
            double a = 255;
            if (m_alpha) {
                a = rgba[3];
                const double f = a / 255.0;
                r *= f;
                g *= f;
                b *= f;
            }
            double* to = &m_line[size_t(m_column[c]) * 4];
            const double s = m_columnShare[c];
            to[0] += s * r;
            to[1] += s * g;
            to[2] += s * b;
            to[3] += s * a;
            if (s < 1.0) {
                // The rest of the pixel lies in the next column, which is
                // there: the last column of the result ends where the
                // picture does.
                const double rest = 1.0 - s;
                to[4] += rest * r;
                to[5] += rest * g;
                to[6] += rest * b;
                to[7] += rest * a;
            }
        }
        const int h = m_source.height();
        const int H = m_target.height();
        const qint64 o = qint64(y) * H / h;
        const qint64 inside = (o + 1) * h - qint64(y) * H;
        const double s = inside >= H ? 1.0 : double(inside) / H;
        // Rows above this one's are complete.
        while (!m_whole && m_open < o)
            closeRow();
        addLine(int(o), s);
        if (s < 1.0)
            addLine(int(o) + 1, 1.0 - s);
    }

    QImage finish()
    {
        if (m_direct)
            return std::move(m_image);
        if (m_whole) {
            for (int o = 0; o < m_target.height(); ++o)
                writeRow(o, sumsOf(o));
        } else {
            while (m_open < m_target.height())
                closeRow();
        }
        return std::move(m_image);
    }

private:
    float* sumsOf(int row)
    {
        const size_t stride = size_t(m_target.width()) * 4;
        return m_sums.data() + stride * size_t(m_whole ? row : row % 2);
    }

    void addLine(int row, double share)
    {
        // Sums kept as fractions of the result's own pixels: each stays
        // within 0..255, where floats are precise enough.
        const double f = share / m_area;
        float* sums = sumsOf(row);
        for (size_t i = 0; i < m_line.size(); ++i)
            sums[i] += float(m_line[i] * f);
    }

    void closeRow()
    {
        float* sums = sumsOf(m_open);
        writeRow(m_open, sums);
        std::fill(sums, sums + size_t(m_target.width()) * 4, 0.f);
        ++m_open;
    }

    void writeRow(int row, const float* sums)
    {
        auto* out = reinterpret_cast<QRgb*>(m_image.scanLine(row));
        for (int x = 0; x < m_target.width(); ++x, sums += 4) {
            const int a = m_alpha ? std::clamp(int(std::lround(sums[3])), 0, 255) : 255;
            const auto channel = [a](float v) { return std::clamp(int(std::lround(v)), 0, a); };
            out[x] = m_alpha ? qRgba(channel(sums[0]), channel(sums[1]), channel(sums[2]), a)
                             : qRgb(channel(sums[0]), channel(sums[1]), channel(sums[2]));
        }
    }

    QSize m_source;
    QSize m_target;
    bool m_alpha;
    bool m_direct;
    bool m_whole;
    QImage m_image;
    // Per column of the picture: the result's column it falls in, and the
    // share of it that does (the rest falls in the next).
    std::vector<int> m_column;
    std::vector<double> m_columnShare;
    // One row of the picture reduced to the result's width.
    std::vector<double> m_line;
    std::vector<float> m_sums;
    double m_area = 1;
    // The first row of the result not yet written.
    int m_open = 0;
};

// libpng reports errors by a long jump. The functions that call it hold no
// object with a destructor, and all state lives here, outside them.
struct PngRead {
    const uchar* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    char error[160] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
    // The header, as read.
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool alpha = false;

    PngRead(const QByteArray& bytes)
        : data(reinterpret_cast<const uchar*>(bytes.constData()))
        , size(size_t(bytes.size()))
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngRead::onError, &PngRead::onWarning);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngRead()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngRead(const PngRead&) = delete;
    PngRead& operator=(const PngRead&) = delete;

    static void onError(png_structp png, png_const_charp message)
    {
        auto* self = static_cast<PngRead*>(png_get_error_ptr(png));
        std::strncpy(self->error, message ? message : "unknown error", sizeof self->error - 1);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) { }
    static void readBytes(png_structp png, png_bytep out, size_t length)
    {
        auto* self = static_cast<PngRead*>(png_get_io_ptr(png));
        if (length > self->size - self->at)
            png_error(png, "the file ends early");
        std::memcpy(out, self->data + self->at, length);
        self->at += length;
    }
};

// Reads the header and sets every row to come as 8-bit RGBA.
bool readPngHeader(PngRead& r)
{
    if (!r.png || !r.info)
        return false;
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r, &PngRead::readBytes);
    // Text and colour profile chunks are read whole before any pixel; a
    // file can make them large.
    png_set_chunk_malloc_max(r.png, 4'000'000);
    png_read_info(r.png, r.info);
    r.width = png_get_image_width(r.png, r.info);
    r.height = png_get_image_height(r.png, r.info);
    r.interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
    const int type = png_get_color_type(r.png, r.info);
    r.alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.png, r.info, PNG_INFO_tRNS);
    // Palettes, low bit depths and transparency keys become RGBA bytes.
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    if (!r.alpha)
        png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    // No png_set_interlace_handling: an interlaced picture then comes as
    // its seven small pictures, one after another, each whole.
    png_read_update_info(r.png, r.info);
    if (png_get_channels(r.png, r.info) != 4 || png_get_bit_depth(r.png, r.info) != 8) {
        std::strncpy(r.error, "unexpected pixel layout", sizeof r.error - 1);
        return false;
    }
    return true;
}

// Reads every row into the reducer, pass by pass.
bool readPngRows(PngRead& r, AreaReducer& reducer, uchar* row)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    const int passes = r.interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 columns = r.interlaced ? PNG_PASS_COLS(r.width, pass) : r.width;
        const png_uint_32 rows = r.interlaced ? PNG_PASS_ROWS(r.height, pass) : r.height;
        // libpng skips a pass that holds no pixel.
        if (columns == 0 || rows == 0)
            continue;
        const int x0 = r.interlaced ? int(PNG_PASS_START_COL(pass)) : 0;
        const int dx = r.interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
        for (png_uint_32 j = 0; j < rows; ++j) {
            png_read_row(r.png, row, nullptr);
            const int y = int(r.interlaced ? PNG_ROW_FROM_PASS_ROW(j, pass) : j);
            reducer.addRow(y, row, x0, dx, int(columns));
        }
    }
    return true;
}

Decoded decodePng(const QByteArray& bytes, int width, int maxMegabytes)
{
    PngRead r(bytes);
    if (!readPngHeader(r))
        return refused(Outcome::damaged, {}, QStringLiteral("PNG header: %1").arg(QLatin1String(r.error)));
    const QSize natural(int(r.width), int(r.height));
    if (!withinCap(natural, maxMegabytes))
        return refused(Outcome::tooLarge, natural,
                       QStringLiteral("%1 by %2 pixels pass the cap").arg(natural.width()).arg(natural.height()));
    const QSize target = shownSize(natural, width);
    // An interlaced picture's sums are kept for the whole result (four
    // floats a pixel); when that passes the picture itself at four bytes a
    // pixel, the picture is read whole and scaled after.
    const bool wholeThenScale =
        r.interlaced && target != natural
        && qint64(target.width()) * target.height() * 16 > qint64(natural.width()) * natural.height() * 4;
    std::optional<AreaReducer> reducer;
    reducer.emplace(natural, wholeThenScale ? natural : target, r.alpha, r.interlaced);
    if (!reducer->isValid())
        return refused(Outcome::tooLarge, natural, QStringLiteral("no memory for the picture"));
    std::vector<uchar> row(png_get_rowbytes(r.png, r.info));
    if (!readPngRows(r, *reducer, row.data()))
        return refused(Outcome::damaged, natural, QStringLiteral("PNG data: %1").arg(QLatin1String(r.error)));
    Decoded d;
    d.outcome = Outcome::decoded;
    d.natural = natural;
    d.image = reducer->finish();
    if (wholeThenScale)
        d.image = d.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return d;
}

// Whether a JPEG file's frame is progressive: its decoder then holds the
// whole picture's coefficients (about 3 to 6 bytes a pixel) before the
// first row comes out, whatever size it is read at.
bool isProgressiveJpeg(const QByteArray& bytes)
{
    const auto byte = [&bytes](qsizetype at) { return at < bytes.size() ? quint8(bytes[at]) : quint8(0); };
    if (byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    qsizetype at = 2;
    while (at + 4 <= bytes.size()) {
        if (byte(at) != 0xFF)
            return false;
        const quint8 marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // Start of frame: 0xC0 to 0xCF, less DHT (C4), JPG (C8) and DAC (CC);
        // the progressive ones are C2, C6, CA and CE.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return (marker & 0x03) == 0x02;
        // The scan begins with no frame seen: not a frame this reader knows.
        if (marker == 0xDA || marker == 0xD9)
            return false;
        at += 2 + (qsizetype(byte(at + 2)) << 8 | byte(at + 3));
    }
    return false;
}

Decoded decodeWithQt(const QByteArray& bytes, int width, int maxMegabytes)
{
    // One reader per attempt: a reader reads once.
    QImageReader::ImageReaderError error = QImageReader::UnknownError;
    QString message;
    const auto read = [&](QSize scaled) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // A small file can describe an enormous picture; refuse to allocate it.
        reader.setAllocationLimit(maxMegabytes);
        if (scaled.isValid())
            reader.setScaledSize(scaled);
        QImage image = reader.read();
        if (image.isNull()) {
            error = reader.error();
            message = reader.errorString();
        }
        return image;
    };
    QSize natural;
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        natural = QImageReader(&buffer).size();
    }
    // Qt caps what it allocates for the picture it returns; the decoder's
    // own table of a progressive JPEG is capped here, as a picture its size.
    if (natural.isValid() && !withinCap(natural, maxMegabytes) && isProgressiveJpeg(bytes))
        return refused(Outcome::tooLarge, natural,
                       QStringLiteral("a progressive JPEG of %1 by %2 pixels passes the cap")
                           .arg(natural.width())
                           .arg(natural.height()));
    const QSize target = natural.isValid() ? shownSize(natural, width) : QSize();
    const bool scaled = target.isValid() && target != natural;
    // Qt's JPEG reader scales inside the decoder, so a large photo costs
    // little more than its shown size.
    QImage image = read(scaled ? target : QSize());
    if (image.isNull() && scaled) {
        // The reader scales a full-colour copy of the whole picture, which
        // may pass the cap where the picture itself (a palette of colours)
        // does not: read it as it is, thin it out without colour
        // conversion, and smooth the last step.
        image = read(QSize());
        if (!image.isNull() && image.width() > 4 * width)
            image = image.scaled(4 * width, 4 * target.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (!image.isNull() && width > 0 && image.width() > width)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    if (image.isNull()) {
        const Outcome outcome = error == QImageReader::UnsupportedFormatError            ? Outcome::unreadable
                                : natural.isValid() && !withinCap(natural, maxMegabytes) ? Outcome::tooLarge
                                                                                         : Outcome::damaged;
        return refused(outcome, natural, message);
    }
    Decoded d;
    d.outcome = Outcome::decoded;
    d.natural = natural.isValid() ? natural : image.size();
    d.image = std::move(image);
    return d;
}

} // namespace

QSize shownSize(QSize natural, int width)
{
    if (width <= 0 || natural.width() <= width)
        return natural;
    const double height = double(width) * natural.height() / natural.width();
    return QSize(width, std::clamp(int(std::lround(height)), 1, natural.height()));
}

bool isPng(const QByteArray& bytes)
{
    return bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.constData()), 0, 8) == 0;
}

Decoded decode(const QByteArray& bytes, int width, int maxMegabytes)
{
    if (isPng(bytes))
        return decodePng(bytes, width, maxMegabytes);
    return decodeWithQt(bytes, width, maxMegabytes);
}

} // namespace ScaledPicture
