#include "canvas/CanvasExport.h"

#include "platform/SafeFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace CanvasExport {

std::optional<QImage> renderCanvasImage(const CanvasDoc& doc, const CanvasDrawing::Pictures& pictures)
{
    if (!hasSaneSize(doc))
        return std::nullopt;
    const int width = int(std::ceil(doc.width));
    const int height = int(std::ceil(doc.height));
    if (qint64(width) * height > kMaxPixels)
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (!painter.isActive())
        return std::nullopt;
    // A canvas with a fractional side sits centred in its whole pixels.
    painter.translate((width - doc.width) / 2, (height - doc.height) / 2);
    CanvasDrawing::render(painter, doc, 1, std::nullopt, std::nullopt, Qt::transparent, pictures);
    painter.end();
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

bool writePicture(const QString& path, const QByteArray& bytes)
{
    return bool(SafeFile::write(path, bytes, SafeFile::Folders::mustExist));
}

} // namespace CanvasExport
