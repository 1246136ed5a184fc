#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class QMimeData;

// The browser's address rules: what typed text loads, which dropped or handed
// over addresses are accepted, and what a drag offers. Pure functions, so the
// model, the web view and the tests share one definition.
namespace AddressRule {

// The web search used for typed text that is not an address, and whose home
// page is the default favourite. Any host that answers "/search?q=" serves.
inline constexpr const char* kDefaultSearchHost = "search.brave.com";

// A stored search host is used only when it is a plain host name (with an
// optional port); anything else falls back to the default.
QString validSearchHost(const QString& stored);

// "https://" + host, without a path.
QUrl searchHome(const QString& searchHost);
// The search endpoint with the text as the single value of "q"; spaces and
// plus signs are percent-encoded so the search sees exactly the text.
QUrl searchUrl(const QString& searchHost, const QString& text);

// Typed text: nothing for blank text, an http or https address when the text
// is one (or looks like a host name), else a web search for the trimmed text.
std::optional<QUrl> urlFromText(const QString& text, const QString& searchHost);

// The shown address edited: the field shows it without its scheme, so an
// edit that still names the page's own host and port keeps the page's
// scheme (an http-only site stays http). Anything else is `urlFromText`.
std::optional<QUrl> urlFromEdit(const QString& text, const QUrl& page, const QString& searchHost);

// Dropped or handed-over addresses: files as they are, bookmark files replaced
// by the address they hold, http and https only with a host.
std::optional<QUrl> resolve(const QUrl& url);

// What a drag offers: its first accepted address, else plain text that looks
// like an address.
std::optional<QUrl> urlFromPasteboard(const QMimeData& data);

// http or https with a host: the only addresses we load from stored text.
bool isWebAddress(const QUrl& url);

// The address as the address field shows it: every "https://" and then every
// "http://" removed, wherever it occurs.
QString displayAddress(const QString& absolute);

} // namespace AddressRule
