#pragma once

#include "canvas/CanvasDrawing.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// Turning a canvas into a picture file: drawn at the canvas's own size (one
// canvas point per pixel, no selection marks) and encoded as PNG or JPEG. An
// export is drawn in bands of rows, each encoded into the file as soon as it
// is drawn, so that every size a canvas may have (16,384 pixels a side is a
// gigabyte of pixels) takes a band's memory only; it runs off the main
// thread, reports how far it got and can be stopped.
namespace CanvasExport {

// Shown by the export flow when drawing or encoding fails.
inline const QString kFailureMessage = QStringLiteral("The canvas couldn't be made into a picture.");

// Positions of the formats in the export flow's format chooser.
enum Format { png = 0, jpeg = 1 };
inline const QString kPngTitle = QStringLiteral("PNG, keeps a transparent background (.png)");
inline const QString kJpegTitle = QStringLiteral("JPEG, smaller file (.jpeg)");

// A band holds at most this many pixels (64 MB).
inline constexpr qint64 kBandPixels = 16LL * 1024 * 1024;
// renderCanvasImage keeps a whole picture in memory: up to this many pixels.
inline constexpr qint64 kMaxPixels = 128LL * 1024 * 1024;

// The picture's size in pixels: the canvas's sides rounded up; nothing when
// the canvas's size is not sane (see hasSaneSize).
std::optional<QSize> pictureSize(const CanvasDoc& doc);

// Rows [top, top + rows) of the picture as premultiplied ARGB, unpainted
// pixels fully transparent; a null image when it can't be made or `stop`
// gave up.
// The bands of one picture share `parts` (see CanvasDrawing::StrokeParts).
QImage renderBand(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures, int top, int rows,
                  const CanvasDrawing::Stop& stop = {}, CanvasDrawing::StrokeParts* parts = nullptr);

// The whole picture in memory (tests and small pictures); nothing beyond
// kMaxPixels or when the size is not sane.
std::optional<QImage> renderCanvasImage(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures);

// JPEG at quality 0.9 with transparent pixels on white (JPEG has no alpha;
// left alone they come out black) for format 1; PNG with alpha for every
// other format. Nothing when the encoder gives no data.
std::optional<QByteArray> encodeCanvasImage(const QImage& image, int format);

enum class Outcome {
    written,
    notMade, // the canvas could not be drawn or encoded
    notSaved, // the file could not be written
    stopped,
};

// Draws `doc` band by band and writes it as `format` to `path` atomically
// (the folder must exist; a failure leaves any earlier file as it was).
// `progress` is told the share done (0 to 1) after each band, from the
// calling thread.
Outcome exportToFile(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures, int format, const QString& path,
                     const std::function<void(double)>& progress = {}, const CanvasDrawing::Stop& stop = {});

} // namespace CanvasExport
