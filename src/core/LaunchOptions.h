#pragma once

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

} // namespace LaunchOptions
