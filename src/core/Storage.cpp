/*
 * Decides where the program keeps its documents, settings and deleted files, and checks that the
 * data folder can be used. The choice hangs on one value, the override folder, worked out once
 * from the arguments and environment. When there is one, isTesting() is true, and the settings and
 * the trash switch to their test versions along with the folder. setArguments() must therefore run
 * before anything here asks for a folder or the settings.
 */
#include "core/Storage.h"

#include "core/DefaultsFollower.h"
#include "core/DocumentId.h"
#include "platform/Defaults.h"
#include "platform/SafeFile.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace Storage {

namespace {

QStringList& rawArguments()
{
    static QStringList args;
    return args;
}

Environment currentEnvironment()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Environment e;
    e.arguments = rawArguments();
    // A variable that is set but empty is still recorded; resolveOverride() treats it as not set.
    if (env.contains(QStringLiteral("TINDELLE_DATA_DIR")))
        e.dataDirVariable = env.value(QStringLiteral("TINDELLE_DATA_DIR"));
    for (const char* name : {"XCTestConfigurationFilePath", "XCTestBundlePath", "XCTestSessionIdentifier"})
        e.testRunnerVariablePresent |= env.contains(QString::fromLatin1(name));
    e.tempFolder = QDir::tempPath();
    e.workingFolder = QDir::currentPath();
    return e;
}

} // namespace

void setArguments(const QStringList& arguments)
{
    rawArguments() = arguments;
}

const QStringList& arguments()
{
    return rawArguments();
}

std::optional<QString> resolveOverride(const Environment& env, const QString& fresh)
{
    // The argument wins over the variable, and the variable over the test runner. Relative paths
    // count from the working folder: "--data-dir data" in /work gives /work/data. As the last
    // argument, with no value after it, the option is passed over and the variable is tried.
    const qsizetype at = env.arguments.indexOf(QStringLiteral("--data-dir"));
    if (at >= 0 && at + 1 < env.arguments.size())
        return QDir::cleanPath(QDir(env.workingFolder).absoluteFilePath(env.arguments.at(at + 1)));
    if (env.dataDirVariable && !env.dataDirVariable->isEmpty())
        return QDir::cleanPath(QDir(env.workingFolder).absoluteFilePath(*env.dataDirVariable));
    if (env.testRunnerVariablePresent)
        return env.tempFolder + QStringLiteral("/TindelleTests-") + fresh;
    return std::nullopt;
}

std::optional<QString> overrideDirectory()
{
    // Kept for the whole run: the fresh id would otherwise name another temporary folder at each
    // call. Arguments set after the first call change nothing here.
    static const std::optional<QString> value = resolveOverride(currentEnvironment(), DocumentId::make());
    return value;
}

bool isTesting()
{
    return overrideDirectory().has_value();
}

QString dataDirectoryPath()
{
    return overrideDirectory().value_or(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                        + QStringLiteral("/Tindelle"));
}

QString dataDirectory()
{
    static const QString dir = [] {
        QString d = dataDirectoryPath();
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

namespace {

constexpr qsizetype kMaxPathBytes = 4096;

} // namespace

std::optional<QString> folderProblem(const QString& path)
{
    // The replacement character stands where bytes could not be decoded, so encoding the name
    // again would lead to a different path.
    if (path.contains(QChar::ReplacementCharacter))
        return QStringLiteral("its name is not valid UTF-8 text");
    const QByteArray bytes = QFile::encodeName(path);
    // Counted in encoded bytes, not characters; exactly 4,096 still passes.
    if (bytes.size() > kMaxPathBytes)
        return QStringLiteral("its path is longer than 4,096 bytes");
    struct stat st = {};
    if (::stat(bytes.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("it is a file, not a folder");
    } else if (errno != ENOENT) {
        // Only a path that does not exist is worth creating. Another error, such as a parent that
        // is a file, is reported as it is.
        return SafeFile::errorWords(errno);
    } else if (const int error = SafeFile::makeFolders(path)) {
        return QStringLiteral("it can't be created (") + SafeFile::errorWords(error) + u')';
    }
    // Adding files to a folder takes the right to enter it as well as the right to write.
    if (::access(bytes.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("it can't be written to (") + SafeFile::errorWords(errno) + u')';
    return std::nullopt;
}

std::optional<QString> dataDirectoryProblem()
{
    return folderProblem(dataDirectoryPath());
}

Defaults& defaults()
{
    static Defaults* store = [] {
        auto* suite = new Defaults(Defaults::suitePath(QString::fromLatin1(isTesting() ? kTestSuite : kUserSuite)));
        followOutsideWrites(*suite);
        // The reset needs an override folder too, so the argument alone never clears the user's
        // own settings.
        if (isTesting() && arguments().contains(QStringLiteral("--reset-test-defaults")))
            suite->clear();
        return suite;
    }();
    return *store;
}

Trash::Result moveToTrash(const QString& path)
{
    if (!isTesting())
        return Trash::moveToTrash(path);
    return moveToTestTrash(dataDirectory(), path);
}

Trash::Result moveToTestTrash(const QString& dataDirectory, const QString& path)
{
    const QString trash = dataDirectory + QStringLiteral("/Trash (test)");
    const int folderError = SafeFile::makeFolders(trash);
    if (!QFileInfo::exists(path))
        return Trash::Failure::missing;
    // Looked at only after the file's existence, so a file already gone is reported as missing
    // even when the trash folder could not be made.
    if (folderError != 0)
        return {Trash::Failure::noTrash, folderError};
    // rename() replaces a file already at the target, so the fresh id keeps two deleted files of
    // the same name apart.
    const QString target = trash + u'/' + DocumentId::make() + u'-' + QFileInfo(path).fileName();
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return {Trash::Failure::notMoved, errno};
    return {};
}

} // namespace Storage
