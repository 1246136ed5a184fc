/*
 * Looks up command-line options, sorts import files by extension, reads a text file into a note
 * and builds a fixed set of sample canvas items. The functions share no state and none calls
 * another. An option without a value, or a file that can't be taken as a note, comes back as an
 * empty optional.
 */
#include "app/LaunchOptions.h"

#include "app/Storage.h"
#include "platform/SafeFile.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

namespace LaunchOptions {

bool has(const QStringList& args, const QString& option)
{
    // Argument 0 is the program path: searched, but it never stands for an option.
    return args.indexOf(option, 1) >= 1;
}

std::optional<QString> valueOf(const QStringList& args, const QString& option)
{
    const qsizetype at = args.indexOf(option, 1);
    // A missing option gives -1, and one in last place has no next argument. The value itself
    // isn't examined, so another option's name would be returned too.
    if (at < 1 || at + 1 >= args.size())
        return std::nullopt;
    return args.at(at + 1);
}

ImportRoute routeFor(const QString& path)
{
    // Only what follows the last dot counts: "Data.CSV" is a sheet, "data.csv.txt" a note.
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QLatin1String("csv") || ext == QLatin1String("tsv") ? ImportRoute::sheet : ImportRoute::note;
}

std::optional<NoteImport> readNoteImport(const QString& path)
{
    const auto bytes = SafeFile::read(path, kMaxNoteImportBytes);
    if (!bytes || bytes->contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*bytes);
    // One bad sequence has the whole file decoded again as Latin 1, which has a character for
    // every byte.
    if (utf8.hasError())
        text = QString::fromLatin1(*bytes);
    // The name is the file's name with its last extension removed.
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is kept: "a.b.txt" becomes "a.b", but ".notes" stays whole.
    if (dot > 0)
        name.truncate(dot);
    return NoteImport {text, name};
}

QList<CanvasItem> canvasDemoItems()
{
    auto item = [](const char* kind, double x, double y, double w, double h, int color) {
        CanvasItem it;
        it.id = QUuid::createUuid();
        it.kind = QString::fromLatin1(kind);
        it.x = x;
        it.y = y;
        it.w = w;
        it.h = h;
        it.color = color;
        return it;
    };
    // The frame spans its points exactly: x from 100 to 400, y from 560 to 680.
    CanvasItem draw = item("draw", 100, 560, 300, 120, 8);
    draw.points = QList<CanvasPoint> {{100, 620, {}}, {160, 560, {}}, {220, 680, {}}, {280, 560, {}}, {340, 680, {}}, {400, 600, {}}};
    CanvasItem text = item("text", 90, 760, 640, 130, 0);
    text.text = QStringLiteral("Tindelle");
    CanvasItem sticker = item("sticker", 780, 720, 220, 220, 0);
    sticker.text = QString::fromUtf8("\xF0\x9F\x8E\x89");
    return {
        item("rect", 80, 80, 300, 220, 7),
        item("ellipse", 420, 80, 260, 260, 5),
        item("triangle", 720, 90, 280, 250, 6),
        item("line", 90, 400, 380, 60, 0),
        item("arrow", 560, 470, 400, -70, 3),
        draw,
        text,
        sticker,
    };
}

} // namespace LaunchOptions
