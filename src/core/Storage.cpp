#include "core/Storage.h"

#include "core/DocumentId.h"
#include "platform/Defaults.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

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

QString dataDirectory()
{
    static const QString dir = [] {
        QString d = overrideDirectory().value_or(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tindelle"));
        QDir().mkpath(d);
        return d;
    }();
    return dir;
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
