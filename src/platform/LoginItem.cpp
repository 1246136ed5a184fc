#include "platform/LoginItem.h"

#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A desktop entry is a few hundred bytes; anything far bigger is not ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// The program as one quoted Exec argument: inside double quotes ", `, $ and
// \ are escaped, and then every backslash is doubled again by the
// string-value escape of the file format.
QString execArgument(const QString& path)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

bool isFalse(const QByteArray& value)
{
    return value.trimmed().toLower() == "false";
}

bool isTrue(const QByteArray& value)
{
    return value.trimmed().toLower() == "true";
}

} // namespace

LoginItem::LoginItem(QString autostartFolder, QString executable)
    : m_folder(std::move(autostartFolder))
    , m_executable(executable.isEmpty() && QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                                        : std::move(executable))
{
}

QString LoginItem::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString LoginItem::entryPath() const
{
    return m_folder + QStringLiteral("/tindelle.desktop");
}

LoginItem::Status LoginItem::status() const
{
    const auto bytes = SafeFile::read(entryPath(), kMaxEntryBytes);
    if (!bytes)
        return Status::notRegistered;
    bool inMainGroup = false;
    for (const QByteArray& raw : bytes->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inMainGroup || eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1);
        if ((key == "Hidden" && isTrue(value)) || (key == "X-GNOME-Autostart-enabled" && isFalse(value)))
            return Status::disabled;
    }
    return Status::enabled;
}

std::optional<QByteArray> LoginItem::desktopEntry(const QString& executable)
{
    if (executable.isEmpty())
        return std::nullopt;
    // A "%" would have to be written as "%%", which the rules allow but
    // GLib refuses inside a quoted argument: the session would never start
    // the program, while the switch showed "on".
    for (const QChar c : executable) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'%')
            return std::nullopt;
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tindelle\n"
                                        "Comment=A tiny office in your menu bar.\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execArgument(executable));
    return text.toUtf8();
}

bool LoginItem::registerItem()
{
    const auto entry = desktopEntry(m_executable);
    return entry && bool(SafeFile::write(entryPath(), *entry));
}

bool LoginItem::unregisterItem()
{
    const QFileInfo info(entryPath());
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(entryPath());
}
