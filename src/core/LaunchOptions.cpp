/*
 * Finds options in the argument list and passes them between two starts as JSON. handOverMessage()
 * builds the message from has() and valueOf(); readHandOver() checks each key again on arrival.
 * routeFor() stands apart and looks only at a file's extension.
 */
#include "core/LaunchOptions.h"

#include "platform/FileNames.h"

#include <QDir>

namespace LaunchOptions {

bool has(const QStringList& args, const QString& option)
{
    // Argument 0 is the program path: searched, but it never stands for an option.
    return args.indexOf(option, 1) >= 1;
}

std::optional<QString> valueOf(const QStringList& args, const QString& option)
{
    const qsizetype at = args.indexOf(option, 1);
    if (at < 1 || at + 1 >= args.size())
        return std::nullopt;
    return args.at(at + 1);
}

ImportRoute routeFor(const QString& path)
{
    const QString ext = FileNames::extension(path).toLower();
    return ext == QLatin1String("csv") || ext == QLatin1String("tsv") ? ImportRoute::sheet : ImportRoute::note;
}

QJsonObject handOverMessage(const QStringList& args, const QString& workingDirectory)
{
    QJsonObject message;
    message.insert(QStringLiteral("open"), has(args, QStringLiteral("--open")));
    // An absolute path passes unchanged apart from cleaning; "../b.csv" from /home/a becomes
    // /home/b.csv.
    if (const auto path = valueOf(args, QStringLiteral("--import")))
        message.insert(QStringLiteral("import"), QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(*path)));
    return message;
}

HandOver readHandOver(const QJsonObject& message)
{
    HandOver handOver;
    handOver.open = message.value(QStringLiteral("open")).toBool(false);
    // A missing key gives an undefined value, which fails isString() below.
    const QJsonValue path = message.value(QStringLiteral("import"));
    if (path.isString() && QDir::isAbsolutePath(path.toString()))
        handOver.importPath = path.toString();
    return handOver;
}

} // namespace LaunchOptions
