#pragma once

#include <QByteArray>

// Rewrites the size in a PNG file's header, its checksum mended, so a small
// valid file claims any size: how a picture bomb is made.
namespace PngHeader {

inline quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

inline QByteArray withSize(QByteArray png, quint32 width, quint32 height)
{
    put32(png, 16, width);
    put32(png, 20, height);
    put32(png, 29, crc32(png.mid(12, 17)));
    return png;
}

} // namespace PngHeader
