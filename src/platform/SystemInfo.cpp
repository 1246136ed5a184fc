/*
 * Turns system files into display strings. Each lookup reads its file up to a cap and hands the
 * bytes to a parser that touches no file; a failed read and a file without the wanted value both
 * come out as nothing. systemVersion() alone always returns a string, with Qt's own system names
 * behind the files.
 */
#include "platform/SystemInfo.h"

#include "platform/SafeFile.h"

#include <QList>
#include <QSysInfo>

namespace SystemInfo {

namespace {

// These files are tiny; /proc/cpuinfo grows with the core count.
constexpr qint64 kMaxSmallFile = 64 * 1024;
constexpr qint64 kMaxCpuInfo = 4 * 1024 * 1024;

std::optional<QByteArray> readFile(const QString& path, qint64 cap)
{
    auto result = SafeFile::read(path, cap);
    if (!result)
        return std::nullopt;
    return *result;
}

// Undoes the quoting of an os-release value: one pair of double or single
// quotes around the whole, backslash escapes inside double quotes.
QString unquote(const QByteArray& raw)
{
    const QByteArray value = raw.trimmed();
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return QString::fromUtf8(value.mid(1, value.size() - 2));
    const bool doubleQuoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    // Unquoted values go through the escape loop too. "a\"b" becomes a"b, and a backslash at the
    // very end, with nothing to escape, is kept.
    const QByteArray inner = doubleQuoted ? value.mid(1, value.size() - 2) : value;
    QByteArray out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size())
            ++i;
        out.append(inner[i]);
    }
    return QString::fromUtf8(out);
}

} // namespace

std::optional<QString> textValue(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    const QString text = QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> cpuModelFromCpuInfo(const QByteArray& cpuinfo)
{
    // Only the first colon splits, so the value may hold others; the key is trimmed because
    // padding stands before the colon. A blank model name is passed over for the next one.
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        if (auto name = textValue(line.mid(colon + 1)))
            return name;
    }
    return std::nullopt;
}

std::optional<QString> prettyNameFromOsRelease(const QByteArray& osRelease)
{
    QString pretty, name, versionId;
    // A key given twice keeps its last value, as when a shell reads the file.
    for (const QByteArray& line : osRelease.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0 || line.startsWith('#'))
            continue;
        const QByteArray key = line.left(eq).trimmed();
        if (key == "PRETTY_NAME")
            pretty = unquote(line.mid(eq + 1)).trimmed();
        else if (key == "NAME")
            name = unquote(line.mid(eq + 1)).trimmed();
        else if (key == "VERSION_ID")
            versionId = unquote(line.mid(eq + 1)).trimmed();
    }
    if (!pretty.isEmpty())
        return pretty;
    // NAME=Debian with VERSION_ID=12 gives "Debian 12"; the trim removes the space left when one
    // of them is missing.
    const QString joined = QStringList {name, versionId}.join(QLatin1Char(' ')).trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

std::optional<QString> modelName(const Sources& sources)
{
    const auto bytes = readFile(sources.productName, kMaxSmallFile);
    return bytes ? textValue(*bytes) : std::nullopt;
}

std::optional<QString> processorName(const Sources& sources)
{
    const auto bytes = readFile(sources.cpuInfo, kMaxCpuInfo);
    return bytes ? cpuModelFromCpuInfo(*bytes) : std::nullopt;
}

QString systemVersion(const Sources& sources)
{
    std::optional<QString> pretty;
    // The second file is tried not only when the first can't be read but also when it holds no
    // usable name.
    for (const QString& path : {sources.osRelease, sources.osReleaseFallback}) {
        if (const auto bytes = readFile(path, kMaxSmallFile)) {
            pretty = prettyNameFromOsRelease(*bytes);
            if (pretty)
                break;
        }
    }
    const QString distribution = pretty.value_or(QSysInfo::prettyProductName());
    const QString kernel = QSysInfo::kernelVersion();
    if (kernel.isEmpty())
        return distribution;
    QString kernelName = QSysInfo::kernelType();
    // Qt reports "linux" in lower case; other kernel names stay as they come.
    if (kernelName == QLatin1String("linux"))
        kernelName = QStringLiteral("Linux");
    return distribution + QStringLiteral(", ") + kernelName + QLatin1Char(' ') + kernel;
}

} // namespace SystemInfo
