#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// A picture decoded from its file at the size it is shown, costing about
// what that size costs. Qt's PNG reader decodes the whole picture before it
// scales (a 200 KB file of 8,000 by 8,000 pixels took 256 MB for a moment),
// so PNG is read here row by row and each row is averaged into the smaller
// picture as it comes: the memory held is the result and a few rows.
// Interlaced PNGs arrive in seven passes over the whole picture, so their
// sums are kept for the whole (smaller) result until the last pass. JPEG is
// scaled inside its decoder by Qt (a progressive one needs a table the
// size of the whole picture first, so it is held to the cap); other formats
// are decoded whole, within the cap, and then scaled.
namespace ScaledPicture {

enum class Outcome {
    decoded,
    // Not a picture any reader here knows.
    unreadable,
    // Its pixels would pass the cap.
    tooLarge,
    // A known format whose data is cut short or broken.
    damaged,
};

struct Decoded {
    Outcome outcome = Outcome::unreadable;
    QImage image;
    // The picture's own size, when its header could be read.
    QSize natural;
    // Why it was refused, for the log.
    QString message;
};

// The size a picture of `natural` size is shown at `width` pixels wide: its
// own when it is not wider (or `width` is 0), else `width` with its aspect.
QSize shownSize(QSize natural, int width);

// Decodes `bytes` at shownSize(natural, width). A picture whose own pixels
// at four bytes each pass `maxMegabytes` is refused whatever its shown size:
// the cap bounds the work a small file can ask for.
Decoded decode(const QByteArray& bytes, int width, int maxMegabytes);

// Whether `bytes` start like a PNG file.
bool isPng(const QByteArray& bytes);

} // namespace ScaledPicture
