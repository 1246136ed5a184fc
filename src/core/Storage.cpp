#include "core/Storage.h"

#include "core/DocumentId.h"
#include "platform/Defaults.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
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

QString errnoProblem(int error)
{
    switch (error) {
    case ENOTDIR: return QStringLiteral("a file stands where one of its parent folders should be");
    case ELOOP: return QStringLiteral("its path is a loop of symbolic links");
    case ENAMETOOLONG: return QStringLiteral("its path is too long");
    case EACCES:
    case EPERM: return QStringLiteral("permission denied");
    case EROFS: return QStringLiteral("it is on a read-only file system");
    case ENOSPC: return QStringLiteral("the disk is full");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Makes the folder and any missing parents, one at a time, so the reason of
// a failure is known.
std::optional<int> makeFolders(const QByteArray& path)
{
    struct stat st = {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::nullopt : std::optional(ENOTDIR);
    if (errno != ENOENT)
        return errno;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (const std::optional<int> error = makeFolders(path.left(slash)))
            return error;
    }
    if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
        return errno;
    return std::nullopt;
}

} // namespace

std::optional<QString> folderProblem(const QString& path)
{
    if (path.contains(QChar::ReplacementCharacter))
        return QStringLiteral("its name is not valid UTF-8 text");
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() > kMaxPathBytes)
        return QStringLiteral("its path is longer than 4,096 bytes");
    struct stat st = {};
    if (::stat(bytes.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("it is a file, not a folder");
    } else if (errno != ENOENT) {
        return errnoProblem(errno);
    } else if (const std::optional<int> error = makeFolders(bytes)) {
        return QStringLiteral("it can't be created (") + errnoProblem(*error) + u')';
    }
    if (::access(bytes.constData(), W_OK | X_OK) != 0)
        return QStringLiteral("it can't be written to (") + errnoProblem(errno) + u')';
    return std::nullopt;
}

std::optional<QString> dataDirectoryProblem()
{
    return folderProblem(dataDirectoryPath());
}

Defaults& defaults()
{
    static Defaults* store = [] {
        if (!isTesting())
            return new Defaults(Defaults::suitePath(QString::fromLatin1(kUserSuite)));
        auto* suite = new Defaults(Defaults::suitePath(QString::fromLatin1(kTestSuite)));
        if (arguments().contains(QStringLiteral("--reset-test-defaults")))
            suite->clear();
        return suite;
    }();
    return *store;
}

bool moveToTrash(const QString& path)
{
    if (!isTesting())
        return Trash::moveToTrash(path);
    return moveToTestTrash(dataDirectory(), path);
}

bool moveToTestTrash(const QString& dataDirectory, const QString& path)
{
    const QString trash = dataDirectory + QStringLiteral("/Trash (test)");
    QDir().mkpath(trash);
    if (!QFileInfo::exists(path))
        return false;
    return QFile::rename(path,
                         trash + QLatin1Char('/') + DocumentId::make() + QLatin1Char('-') + QFileInfo(path).fileName());
}

} // namespace Storage
