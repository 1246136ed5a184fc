#include "canvas/view/CanvasFileCommands.h"

#include "canvas/CanvasExport.h"

#include <QFileInfo>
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
    return {{CanvasExport::kPngTitle, QStringLiteral("png")}, {CanvasExport::kJpegTitle, QStringLiteral("jpeg")}};
}

QString withExtension(const QString& path, int format)
{
    const bool jpeg = format == CanvasExport::jpeg;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (jpeg ? (suffix == u"jpeg" || suffix == u"jpg") : suffix == u"png")
        return path;
    return path + (jpeg ? QStringLiteral(".jpeg") : QStringLiteral(".png"));
}

} // namespace CanvasFileCommands
