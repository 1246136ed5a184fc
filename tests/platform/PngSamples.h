#pragma once

#include <QByteArray>
#include <QSize>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <vector>

// PNG files of every colour type, depth and interlacing, written row by row
// with libpng, so even a huge one never has its pixels in memory at once.
// The picture has detail at every scale: gradients, a fine checker, noise,
// and (where the type can hold it) alpha from clear to solid.
namespace PngSamples {

// Where libpng writes a file: its bytes in memory.
struct ByteSink {
    QByteArray bytes;
    static void put(png_structp png, png_bytep data, size_t length)
    {
        static_cast<ByteSink*>(png_get_io_ptr(png))
            ->bytes.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    static void flush(png_structp) { }
};

struct Kind {
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // A tRNS chunk: a transparent colour for grey and RGB, alphas for a palette.
    bool transparency = false;
    // Smooth gradients only, which compress to a small file at any size.
    bool plain = false;
};

inline unsigned noise(unsigned x, unsigned y)
{
    unsigned h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// Channel values of a pixel, 0..65535.
struct Pixel {
    unsigned r, g, b, a;
};

inline Pixel pixelAt(unsigned x, unsigned y, QSize size, bool plain = false)
{
    const unsigned w = unsigned(std::max(1, size.width() - 1));
    const unsigned h = unsigned(std::max(1, size.height() - 1));
    const bool checker = ((x / 2) + (y / 2)) % 2;
    Pixel p;
    p.r = std::min(x, w) * 65535u / w;
    p.g = checker ? 60000u : std::min(y, h) * 40000u / h;
    p.b = noise(x, y) & 0xFFFF;
    p.a = ((x / 5 + y / 3) % 4) * 21845u;
    if (plain)
        p = {p.r, std::min(y, h) * 40000u / h, 30000u, 65535u};
    return p;
}

// The sample's bytes; an empty array when libpng refused.
inline QByteArray write(QSize size, Kind kind)
{
    ByteSink out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const int channels = kind.colorType == PNG_COLOR_TYPE_RGB_ALPHA    ? 4
                         : kind.colorType == PNG_COLOR_TYPE_RGB        ? 3
                         : kind.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                       : 1;
    const int maxValue = (1 << kind.bitDepth) - 1;
    std::vector<png_byte> row(size_t(size.width()) * size_t(channels) * 2 + 8);
    const int paletteSize = std::min(256, maxValue + 1);
    // Everything with a destructor is made before the jump point.
    std::vector<png_color> palette(static_cast<size_t>(paletteSize));
    std::vector<png_byte> alphas(static_cast<size_t>(paletteSize));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &ByteSink::put, &ByteSink::flush);
    png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), kind.bitDepth, kind.colorType,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < paletteSize; ++i) {
            palette[size_t(i)] = {png_byte(i * 255 / std::max(1, paletteSize - 1)), png_byte((i * 97) & 0xFF),
                                  png_byte(255 - i * 255 / std::max(1, paletteSize - 1))};
            alphas[size_t(i)] = png_byte((i * 53) & 0xFF);
        }
        png_set_PLTE(png, info, palette.data(), paletteSize);
        if (kind.transparency)
            png_set_tRNS(png, info, alphas.data(), paletteSize, nullptr);
    } else if (kind.transparency) {
        png_color_16 key {};
        key.gray = png_uint_16(maxValue);
        key.red = key.green = key.blue = png_uint_16(maxValue);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < size.height(); ++y) {
            std::fill(row.begin(), row.end(), png_byte(0));
            for (int x = 0; x < size.width(); ++x) {
                const Pixel p = pixelAt(unsigned(x), unsigned(y), size, kind.plain);
                unsigned values[4] {};
                if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
                    values[0] = kind.plain ? unsigned(x) * unsigned(paletteSize) / unsigned(size.width())
                                           : noise(unsigned(x) / 3, unsigned(y) / 3) % unsigned(paletteSize);
                } else {
                    const unsigned grey = (p.r * 2 + p.g * 5 + p.b) / 8;
                    const unsigned all[4] = {p.r, p.g, p.b, p.a};
                    const unsigned greys[2] = {grey, p.a};
                    for (int c = 0; c < channels; ++c)
                        values[c] = (channels <= 2 ? greys[c] : all[c]) * unsigned(maxValue) / 65535u;
                    // Some pixels take the transparent colour exactly.
                    if (kind.transparency && (x / 4 + y / 4) % 5 == 0)
                        values[0] = values[1] = values[2] = unsigned(maxValue);
                }
                for (int c = 0; c < channels; ++c) {
                    const size_t index = size_t(x) * size_t(channels) + size_t(c);
                    if (kind.bitDepth == 16) {
                        row[index * 2] = png_byte(values[c] >> 8);
                        row[index * 2 + 1] = png_byte(values[c] & 0xFF);
                    } else if (kind.bitDepth == 8) {
                        row[index] = png_byte(values[c]);
                    } else {
                        const size_t bit = index * size_t(kind.bitDepth);
                        row[bit / 8] |= png_byte(values[c] << (8 - kind.bitDepth - int(bit % 8)));
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.bytes;
}

} // namespace PngSamples
