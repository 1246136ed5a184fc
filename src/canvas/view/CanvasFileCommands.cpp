/*
 * Turns the outcome of a picture import into the text to show, and lists the file types for
 * opening and exporting.
 */
#include "canvas/view/CanvasFileCommands.h"

#include "canvas/CanvasExport.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

namespace CanvasFileCommands {

QString importProblem(const QString& path, const CanvasPictures::ImportResult& result)
{
    using CanvasPictures::Refusal;
    const QString name = QFileInfo(path).fileName();
    // Fixed to English so numbers match the English texts on any system: 1000000 reads 1,000,000.
    const QLocale english(QLocale::English);
    switch (result.refusal) {
    case Refusal::loading:
        return kStillLoading;
    case Refusal::canvasFull:
        return kCanvasFull;
    case Refusal::tooManyPixels:
        return QStringLiteral("“%1” is too large: at most %2 pixels.")
            .arg(name, english.toString(CanvasPictures::kMaxPixels));
    case Refusal::tooLarge:
        // Counts a megabyte as a million bytes and drops the remainder, so 25,500,000 bytes would
        // read 25.
        return QStringLiteral("“%1” is too large: at most %2 MB.")
            .arg(name, english.toString(CanvasPictures::kMaxImportBytes / 1'000'000));
    case Refusal::damaged:
        return QStringLiteral("“%1” is damaged: %2.").arg(name, result.reason);
    // Also catches any refusal added later without a text of its own.
    default:
        return kNotAPicture;
    }
}

QStringList imageExtensions()
{
    QStringList extensions;
    // Lower case comes before removing duplicates, so "PNG" and "png" become one.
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
