#pragma once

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
Defaults& defaults();

// Ordinary runs use the freedesktop Trash; test runs move the file into
// "Trash (test)" of the data directory, named "<UUID>-<file name>".
bool moveToTrash(const QString& path);
// The test runs' trash for a given data directory (the folder is created when
// missing); false when there is no such file or it could not be moved.
bool moveToTestTrash(const QString& dataDirectory, const QString& path);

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
