#include "browser/AddressRule.h"

#include "browser/BookmarkFile.h"

#include <QMimeData>
#include <QRegularExpression>

namespace AddressRule {
namespace {

// A chain of bookmark files pointing at further bookmark files ends here: a
// file that points at itself would otherwise be read for ever.
constexpr int kMaxBookmarkDepth = 8;

bool hasWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Text with white space inside is not an address (it is a sentence to search
// for); QUrl would otherwise quietly encode or drop it.
std::optional<QUrl> parse(const QString& text)
{
    for (QChar c : text) {
        if (c.isSpace())
            return std::nullopt;
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<QUrl> resolve(const QUrl& url, int depth)
{
    if (url.isEmpty() || !url.isValid())
        return std::nullopt;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (!BookmarkFile::kindOf(path))
            return url;
        if (depth >= kMaxBookmarkDepth)
            return std::nullopt;
        const auto bookmark = BookmarkFile::read(path);
        if (!bookmark)
            return std::nullopt;
        const auto inner = parse(bookmark.address->trimmed());
        if (!inner)
            return std::nullopt;
        return resolve(*inner, depth + 1);
    }
    if (isWebAddress(url))
        return url;
    return std::nullopt;
}

} // namespace

QString validSearchHost(const QString& stored)
{
    static const QRegularExpression host(
        QStringLiteral("^[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*(:[0-9]{1,5})?$"));
    const QString lowered = stored.trimmed().toLower();
    if (lowered.isEmpty() || lowered.size() > 253 || !host.match(lowered).hasMatch())
        return QString::fromLatin1(kDefaultSearchHost);
    return lowered;
}

QUrl searchHome(const QString& searchHost)
{
    return QUrl(QStringLiteral("https://") + searchHost, QUrl::StrictMode);
}

QUrl searchUrl(const QString& searchHost, const QString& text)
{
    QUrl url(QStringLiteral("https://") + searchHost + QStringLiteral("/search"), QUrl::StrictMode);
    // Everything but the unreserved characters is escaped: "+" as "%2B" and
    // spaces as "%20", so the whole text arrives as the one value of "q".
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(text)), QUrl::StrictMode);
    return url;
}

std::optional<QUrl> urlFromText(const QString& typed, const QString& searchHost)
{
    const QString text = trimSpacesAndTabs(typed);
    if (text.isEmpty())
        return std::nullopt;
    std::optional<QUrl> candidate;
    if (text.contains(QLatin1String("://")))
        candidate = parse(text);
    else if (text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(' ')))
        candidate = parse(QStringLiteral("https://") + text);
    if (candidate && hasWebScheme(*candidate))
        return candidate;
    return searchUrl(searchHost, text);
}

std::optional<QUrl> urlFromEdit(const QString& typed, const QUrl& page, const QString& searchHost)
{
    const QString text = trimSpacesAndTabs(typed);
    // Only text taken for an address without a scheme of its own gets one from us.
    if (isWebAddress(page) && !text.contains(QLatin1String("://")) && text.contains(QLatin1Char('.'))) {
        if (auto url = parse(QStringLiteral("https://") + text); url && hasWebScheme(*url)) {
            if (url->host(QUrl::FullyEncoded).compare(page.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0
                && url->port() == page.port()) {
                url->setScheme(page.scheme().toLower());
                return url;
            }
        }
    }
    return urlFromText(typed, searchHost);
}

std::optional<QUrl> resolve(const QUrl& url)
{
    return resolve(url, 0);
}

std::optional<QUrl> urlFromPasteboard(const QMimeData& data)
{
    for (const QUrl& url : data.urls()) {
        if (auto accepted = resolve(url))
            return accepted;
    }
    // Only a real plain-text entry counts: QMimeData would otherwise offer the
    // rejected addresses above as text.
    const QString plain = data.hasFormat(QStringLiteral("text/plain;charset=utf-8"))
                              || data.hasFormat(QStringLiteral("text/plain"))
                          ? data.text()
                          : QString();
    const QString text = plain.trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\n'))
        || !text.contains(QLatin1Char('.')))
        return std::nullopt;
    const auto url = parse(text.contains(QLatin1String("://")) ? text : QStringLiteral("https://") + text);
    if (!url)
        return std::nullopt;
    return resolve(*url);
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && hasWebScheme(url) && !url.host(QUrl::FullyEncoded).isEmpty();
}

QString displayAddress(const QString& absolute)
{
    QString shown = absolute;
    shown.remove(QStringLiteral("https://"));
    shown.remove(QStringLiteral("http://"));
    return shown;
}

} // namespace AddressRule
