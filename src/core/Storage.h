#pragma once

#include "platform/Trash.h"

#include <QString>
#include <QStringList>

#include <optional>

class Defaults;

// Where Tindelle keeps its data and whether this run is a test run. Each value
// is settled on first use from the raw command line and the environment, and
// stays fixed for the rest of the run.
namespace Storage {

// The raw command line (QApplication strips some arguments, so main() hands
// the untouched argv over before anything asks).
void setArguments(const QStringList& arguments);
const QStringList& arguments();

std::optional<QString> overrideDirectory();
bool isTesting();
// An existing folder (created on first use; a failure to create it is ignored).
QString dataDirectory();
// Where that folder is, without making it.
QString dataDirectoryPath();

// Why this run's data folder can't be used, in words for the command line
// ("it is a file, not a folder"); nothing when it can. Asked before anything
// is written there, so a folder that is the problem is never taken for one
// held by another instance.
std::optional<QString> dataDirectoryProblem();
// The rule behind it, for a given path: the name must be valid text (bytes
// that are not UTF-8 would be read as U+FFFD and two folders would become
// one), at most 4,096 bytes long, and lead to a folder that exists or can be
// made, and that can be written.
std::optional<QString> folderProblem(const QString& path);
Defaults& defaults();

// Ordinary runs use the freedesktop Trash; test runs move the file into
// "Trash (test)" of the data directory, named "<UUID>-<file name>".
Trash::Result moveToTrash(const QString& path);
// The test runs' trash for a given data directory (the folder is created when
// missing); a failure when there is no such file or it could not be moved.
Trash::Result moveToTestTrash(const QString& dataDirectory, const QString& path);

inline constexpr const char* kTestSuite = "com.quorvel.Tindelle.tests";
inline constexpr const char* kUserSuite = "com.quorvel.Tindelle";

// The pure rule behind overrideDirectory(), for tests.
struct Environment {
    QStringList arguments;
    std::optional<QString> dataDirVariable;
    bool testRunnerVariablePresent = false;
    QString tempFolder;
    QString workingFolder;
};
std::optional<QString> resolveOverride(const Environment& env, const QString& fresh);

} // namespace Storage
