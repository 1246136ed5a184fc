#include "canvas/view/CanvasFileCommands.h"

#include "canvas/CanvasExport.h"

#include <QImageReader>

namespace CanvasFileCommands {

QStringList imageExtensions()
{
    QStringList extensions;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions << QString::fromLatin1(format).toLower();
    extensions.removeDuplicates();
    return extensions;
}

QList<SaveFormat> exportFormats()
{
    return {{CanvasExport::kPngTitle, QStringLiteral("png")},
            {CanvasExport::kJpegTitle, QStringLiteral("jpeg"), {QStringLiteral("jpg")}}};
}

} // namespace CanvasFileCommands
