/*
 * Turns a bookmark file into the one address text it holds, or into the reason there is none. The
 * extension picks the parser before the file is opened, and the bytes are then read under a size
 * cap. Both parsers work on bytes alone and share the same result type. The address comes back as
 * text only; whether it is a usable URL is left to the caller.
 */
#include "browser/BookmarkFile.h"

#include "browser/PropertyList.h"
#include "platform/SafeFile.h"

#include <QFileInfo>

namespace BookmarkFile {
namespace {

Result failure(ReadError error)
{
    Result result;
    result.error = error;
    return result;
}

Result found(QString address)
{
    Result result;
    result.address = std::move(address);
    return result;
}

// Desktop entry values escape a few characters with a backslash.
QString unescapeDesktopValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept; the same test keeps
        // the ++i below inside the string.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Consuming the second character here stops an escaped backslash from opening another
        // escape: \\s becomes \s, not a backslash and a space.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            out += c;
            out += next;
        }
    }
    return out;
}

} // namespace

std::optional<Kind> kindOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("webloc"))
        return Kind::webloc;
    if (suffix == QLatin1String("desktop"))
        return Kind::desktopLink;
    return std::nullopt;
}

Result read(const QString& path)
{
    const auto kind = kindOf(path);
    if (!kind)
        return failure(ReadError::damaged);
    const auto bytes = SafeFile::read(path, kMaxBytes, true);
    if (!bytes)
        return failure(ReadError::unreadable);
    return *kind == Kind::webloc ? parseWebloc(*bytes) : parseDesktopLink(*bytes);
}

Result parseWebloc(const QByteArray& bytes)
{
    const auto url = PropertyList::topLevelText(bytes, QStringLiteral("URL"));
    if (url)
        return found(*url.text);
    // A list that was readable but has no text under "URL" is told apart from bytes that are no
    // dictionary at all.
    switch (url.error) {
    case PropertyList::ReadError::missingKey:
    case PropertyList::ReadError::notText:
        return failure(ReadError::noAddress);
    case PropertyList::ReadError::notPropertyList:
    case PropertyList::ReadError::notDictionary:
        break;
    }
    return failure(ReadError::damaged);
}

Result parseDesktopLink(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return failure(ReadError::damaged);
    const QString text = QString::fromUtf8(bytes);
    bool inEntry = false;
    bool sawEntry = false;
    std::optional<QString> type;
    std::optional<QString> url;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the main group counts; later groups (actions) may repeat keys.
            inEntry = line == QLatin1String("[Desktop Entry]");
            // Stays true once the main group was seen, while inEntry drops back at the next group
            // header.
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // indexOf gives -1 without a "=" and 0 for an empty key; inside the main group either one
        // condemns the whole file.
        if (equals <= 0)
            return failure(ReadError::damaged);
        const QStringView key = line.left(equals).trimmed();
        // The first Type and the first URL win; both spellings of the URL key fill the same slot.
        const QStringView value = line.mid(equals + 1).trimmed();
        // KDE writes "URL[$e]" for a value that may hold environment variables;
        // we take it as written and never expand anything.
        if (key == QLatin1String("Type") && !type)
            type = value.toString();
        else if ((key == QLatin1String("URL") || key == QLatin1String("URL[$e]")) && !url)
            url = unescapeDesktopValue(value);
    }
    if (!sawEntry)
        return failure(ReadError::damaged);
    // Checked before the address, so an application entry that also has a URL is still reported as
    // notLink.
    if (!type || *type != QLatin1String("Link"))
        return failure(ReadError::notLink);
    if (!url || url->isEmpty())
        return failure(ReadError::noAddress);
    return found(*url);
}

} // namespace BookmarkFile
