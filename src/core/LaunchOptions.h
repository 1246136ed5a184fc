#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The command-line options, matched as whole arguments, exactly and
// case-sensitively. A value is the very next argument; only the first
// occurrence counts; everything fails silently.
namespace LaunchOptions {

bool has(const QStringList& args, const QString& option);
// The argument after the first occurrence of option; nothing when the option
// is missing or last.
std::optional<QString> valueOf(const QStringList& args, const QString& option);

enum class ImportRoute { sheet, note };
// CSV and TSV (extension compared in lower case) become sheets; anything else a note.
ImportRoute routeFor(const QString& path);

// What a second start on the same data folder hands to the running one
// instead of starting again: whether the panel was asked for ("--open") and
// the file to import ("--import"). The running one opens its panel either way.
struct HandOver {
    bool open = false;
    std::optional<QString> importPath;
    bool operator==(const HandOver&) const = default;
};
// The message for `args`; the import path is made absolute against the
// folder the second start runs in, since the running one has its own.
QJsonObject handOverMessage(const QStringList& args, const QString& workingDirectory);
// Reads a message: a key that is missing or of the wrong type counts as
// absent, and an import path that is not absolute is dropped.
HandOver readHandOver(const QJsonObject& message);

} // namespace LaunchOptions
