#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

// Two drawings of the same thing compared pixel by pixel, premultiplied (so
// faint pixels count for little): how many pixels the second draws over half
// opaque, and how many differ by more than `tolerance` in any channel.
struct PixelCompare {
    qint64 inked = 0;
    qint64 apart = 0;

    PixelCompare(const QImage& mine, const QImage& theirs, int tolerance)
    {
        const QImage a = mine.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage b = theirs.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
            const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                const QRgb p = left[x], q = right[x];
                inked += qAlpha(q) > 128;
                apart += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))})
                         > tolerance;
            }
        }
    }
};
