#pragma once

#include "canvas/CanvasDrawing.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Turning a canvas into the bytes of a picture file: render at the canvas's
// own size (one canvas point per pixel, no selection marks), then encode as
// PNG or JPEG. The export flow renders first, asks for a file and a format,
// encodes, and writes through writePicture.
namespace CanvasExport {

// Shown by the export flow when rendering or encoding gives nothing.
inline const QString kFailureMessage = QStringLiteral("The canvas couldn't be made into a picture.");

// Positions of the formats in the export flow's format chooser.
enum Format { png = 0, jpeg = 1 };
inline const QString kPngTitle = QStringLiteral("PNG, keeps a transparent background (.png)");
inline const QString kJpegTitle = QStringLiteral("JPEG, smaller file (.jpeg)");

// Beyond this many pixels a picture would take more memory than an export
// deserves (4 bytes a pixel).
inline constexpr qint64 kMaxPixels = 128LL * 1024 * 1024;

// The canvas as a premultiplied ARGB picture of width × height pixels (sides
// rounded up), unpainted pixels fully transparent. Nothing when the size is
// not sane (see hasSaneSize) or the picture is too large or can't be made.
std::optional<QImage> renderCanvasImage(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures);

// JPEG at quality 0.9 with transparent pixels on white (JPEG has no alpha;
// left alone they come out black) for format 1; PNG with alpha for every
// other format. Nothing when the encoder gives no data.
std::optional<QByteArray> encodeCanvasImage(const QImage& image, int format);

// Writes the bytes atomically to a file the user chose; the folder must exist.
bool writePicture(const QString& path, const QByteArray& bytes);

} // namespace CanvasExport
