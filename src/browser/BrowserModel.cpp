/*
 * Drives one lazily made web view and keeps the navigation state and favourites around it. Typed
 * text and handed-over URLs pass through the address rules into load and startLoad, which record
 * the request and start its time limit. The view answers through the delegate callbacks, which
 * settle that request and copy the view's state with sync. m_requested, m_requestOpen and
 * m_timeout describe the same request and have to be changed together. Favourites are read from
 * the preferences at construction, and changes made here go back through saveFavorites.
 */
#include "browser/BrowserModel.h"

#include "browser/AddressRule.h"
#include "browser/LoadFailure.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace {
const QString kFavoritesKey = QStringLiteral("favorites");
const QString kUnreadableFavoritesKey = QStringLiteral("favoritesUnreadable");
const QString kLastPageKey = QStringLiteral("lastPage");
const QString kSearchHostKey = QStringLiteral("searchHost");
} // namespace

BrowserModel::BrowserModel(Defaults& defaults, bool testing, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_testing(testing)
    , m_searchHost(AddressRule::validSearchHost(defaults.stringValue(kSearchHostKey)))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kRequestTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &BrowserModel::timedOut);
    // The engine's page must go before its profile, which lives to the very end.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &BrowserModel::releaseView);
    loadFavorites();
    // The favourites are the user's: those added here and in another
    // program (the file synced from another machine, edited by hand) all stay.
    m_defaults.setValueMerge(kFavoritesKey, &mergedFavoritesStored);
    connect(&m_defaults, &Defaults::changedElsewhere, this, [this](const QStringList& keys) {
        if (keys.contains(kFavoritesKey))
            takeStoredFavorites();
    });
}

BrowserModel::~BrowserModel()
{
    releaseView();
}

// Can run twice, at aboutToQuit and again from the destructor; the second run finds no view and
// returns early.
void BrowserModel::releaseView()
{
    m_timeout.stop();
    // Without a factory, a late call to view() returns null instead of making a new view during
    // shutdown.
    m_factory = {};
    if (!m_made)
        return;
    // Delegate and drop handler are detached first, so the view has no route back to the model
    // while it is destroyed.
    m_made->setDelegate(nullptr);
    m_made->setDropHandler({});
    m_made.reset();
}

void BrowserModel::setViewFactory(ViewFactory factory)
{
    m_factory = std::move(factory);
}

Favorite BrowserModel::defaultFavorite() const
{
    const QUrl home = AddressRule::searchHome(m_searchHost);
    return {home.toString(QUrl::FullyEncoded), favoriteName(home.host(QUrl::FullyEncoded))};
}

QString BrowserModel::startPage() const
{
    // Stored addresses come from a file the user can edit: only web pages
    // are opened from it, never a script, data or local-file address.
    if (m_testing) {
        const QString last = m_defaults.stringValue(kLastPageKey);
        if (AddressRule::isWebAddress(QUrl(last, QUrl::StrictMode)))
            return last;
    }
    // Only the first favourite is tried; when it is not a web address the search home is used, not
    // the second favourite.
    if (!m_favorites.isEmpty() && AddressRule::isWebAddress(QUrl(m_favorites.first().url, QUrl::StrictMode)))
        return m_favorites.first().url;
    return AddressRule::searchHome(m_searchHost).toString(QUrl::FullyEncoded);
}

WebView* BrowserModel::view()
{
    if (m_made || !m_factory)
        return m_made.get();
    m_made = m_factory();
    if (!m_made)
        return nullptr;
    // The view keeps this handler, so it holds a guarded pointer: a drop after the model is gone
    // does nothing.
    QPointer<BrowserModel> self(this);
    m_made->setDropHandler([self](const QUrl& url) {
        if (self)
            self->open(url);
    });
    m_made->setUserAgent(QString::fromLatin1(kUserAgent));
    // Set before the load below, so that reports about the start page already reach this model.
    m_made->setDelegate(this);
    const QString start = startPage();
    setAddress(AddressRule::displayAddress(start));
    const QUrl url(start, QUrl::StrictMode);
    if (url.isValid() && !url.isEmpty())
        load(url);
    Q_EMIT viewMade();
    return m_made.get();
}

std::optional<QUrl> BrowserModel::url(const QString& text) const
{
    return AddressRule::urlFromText(text, m_searchHost);
}

void BrowserModel::load(const QUrl& url)
{
    // Each newly asked-for load may be restarted once. The restart itself calls startLoad
    // directly, so it does not renew this permission.
    m_mayRetry = true;
    startLoad(url);
}

void BrowserModel::startLoad(const QUrl& url)
{
    // The first call to view() loads the start page by itself, so it has to come before the fields
    // below are set; the wanted address then replaces the start page as the open request.
    WebView* web = view();
    if (!web)
        return;
    // Recorded before web->load: if B replaces a running A, the cancel report for A already finds
    // B here, sees a different address and leaves B's time limit running.
    m_requested = url;
    m_requestOpen = true;
    // Starting a running timer begins the interval again, so a new load gets the full limit.
    m_timeout.start();
    web->load(url);
}

void BrowserModel::go(const QString& text)
{
    if (const auto address = url(text))
        load(*address);
}

void BrowserModel::open(const QUrl& url)
{
    if (const auto address = AddressRule::resolve(url))
        load(*address);
}

void BrowserModel::submit(const QString& typed)
{
    if (typed == m_address && !m_currentURL.isEmpty())
        load(QUrl(m_currentURL, QUrl::StrictMode));
    else if (const auto address = AddressRule::urlFromEdit(typed, QUrl(m_currentURL, QUrl::StrictMode), m_searchHost))
        load(*address);
}

void BrowserModel::tryAgain(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return;
    if (typed == m_address && m_failedURL.isValid() && !m_failedURL.isEmpty())
        load(m_failedURL);
    else
        submit(typed);
}

void BrowserModel::goBack()
{
    if (WebView* web = view())
        web->goBack();
}

void BrowserModel::reload()
{
    if (WebView* web = view())
        web->reload();
}

void BrowserModel::stop()
{
    m_timeout.stop();
    // With the request closed, a process that ends later is not taken for one holding up a load,
    // and nothing is restarted.
    m_requestOpen = false;
    if (WebView* web = view())
        web->stop();
}

void BrowserModel::timedOut()
{
    if (!m_made)
        return;
    // Stopping reports a cancelled load, which shows nothing; the card says why.
    m_requestOpen = false;
    m_made->stop();
    m_failedURL = m_requested;
    setFailure(LoadFailure::timedOut(m_requested).description);
}

// Favourites

void BrowserModel::loadFavorites()
{
    const QJsonValue stored = m_defaults.value(kFavoritesKey);
    if (stored.isUndefined()) {
        setFavorites({defaultFavorite()});
        return;
    }
    if (auto list = favoritesFromJson(stored)) {
        setFavorites(std::move(*list));
        return;
    }
    // Unreadable: show the default, but leave the stored value alone.
    m_unreadableFavorites = stored;
    // Assigned directly, because setFavorites would save at once and replace the stored value.
    m_favorites = {defaultFavorite()};
}

void BrowserModel::takeStoredFavorites()
{
    const QJsonValue stored = m_defaults.value(kFavoritesKey);
    std::optional<QList<Favorite>> list =
        stored.isUndefined() ? std::optional(QList<Favorite> {defaultFavorite()}) : favoritesFromJson(stored);
    if (!list) {
        // Damaged from outside: the list here stays, and theirs is kept
        // aside before the next save writes over it.
        m_unreadableFavorites = stored;
        return;
    }
    if (*list == m_favorites)
        return;
    // Not saved back, since this list has just come from the store.
    m_favorites = std::move(*list);
    Q_EMIT favoritesChanged();
}

void BrowserModel::saveFavorites()
{
    // The unreadable value goes under its own key before the list is overwritten; the reset makes
    // later saves skip this copy.
    if (m_unreadableFavorites) {
        m_defaults.setValue(kUnreadableFavoritesKey, *m_unreadableFavorites);
        m_unreadableFavorites.reset();
    }
    m_defaults.setValue(kFavoritesKey, favoritesToJson(m_favorites));
}

void BrowserModel::setFavorites(QList<Favorite> favorites)
{
    // Compared before the move below hands the new list over; the save happens either way, the
    // signal only on a change.
    const bool changed = favorites != m_favorites;
    m_favorites = std::move(favorites);
    saveFavorites();
    if (changed)
        Q_EMIT favoritesChanged();
}

bool BrowserModel::isFavorite() const
{
    return std::any_of(m_favorites.cbegin(), m_favorites.cend(),
                       [this](const Favorite& favorite) { return favorite.url == m_currentURL; });
}

void BrowserModel::toggleFavorite()
{
    const QUrl url(m_currentURL, QUrl::StrictMode);
    // The favourite's name is made from the host, so a page without one, such as about:blank,
    // cannot be added.
    if (!url.isValid() || url.host(QUrl::FullyEncoded).isEmpty())
        return;
    QList<Favorite> favorites = m_favorites;
    if (isFavorite())
        favorites.removeIf([this](const Favorite& favorite) { return favorite.url == m_currentURL; });
    else
        favorites.append({m_currentURL, favoriteName(url.host(QUrl::FullyEncoded))});
    setFavorites(std::move(favorites));
}

void BrowserModel::remove(const Favorite& favorite)
{
    QList<Favorite> favorites = m_favorites;
    favorites.removeAll(favorite);
    setFavorites(std::move(favorites));
}

// Navigation

void BrowserModel::sync()
{
    if (!m_made)
        return;
    setCanGoBack(m_made->canGoBack());
    setIsLoading(m_made->isLoading());
    const QUrl url = m_made->url();
    // While the view has no address yet, the one view() put in the field and the stored last page
    // stay as they are.
    if (url.isEmpty())
        return;
    const QString absolute = url.toString(QUrl::FullyEncoded);
    setCurrentURL(absolute);
    setAddress(AddressRule::displayAddress(absolute));
    // Written on every update in spirit; an unchanged value is not rewritten.
    if (m_defaults.value(kLastPageKey) != QJsonValue(absolute))
        m_defaults.setValue(kLastPageKey, absolute);
}

void BrowserModel::didStartProvisionalNavigation()
{
    // An old card goes as soon as a new load starts, but the time limit runs on until the page
    // commits.
    setFailure(std::nullopt);
    sync();
}

void BrowserModel::didCommitNavigation()
{
    m_timeout.stop();
    m_requestOpen = false;
    sync();
}

void BrowserModel::didFinishNavigation()
{
    m_timeout.stop();
    m_requestOpen = false;
    // A page that loaded is never left under a card about an earlier one.
    setFailure(std::nullopt);
    sync();
}

void BrowserModel::didFailNavigation(const LoadFailure&)
{
    // Unlike a provisional failure, this one sets no card and leaves m_failedURL alone.
    m_timeout.stop();
    m_requestOpen = false;
    sync();
}

void BrowserModel::didFailProvisionalNavigation(const LoadFailure& failure)
{
    // A load cancelled because a newer one replaced it must not end the
    // newer one's time limit.
    if (!failure.cancelled || failure.url == m_requested)
        m_timeout.stop();
    sync();
    if (failure.cancelled)
        return;
    // Not reached for a cancelled load: its request stays open, so webContentProcessDidTerminate
    // can still restart it.
    m_requestOpen = false;
    m_failedURL = failure.url.isEmpty() ? m_requested : failure.url;
    setFailure(failure.description);
}

void BrowserModel::webContentProcessDidTerminate(bool unresponsive)
{
    // Read before the flag is cleared below, as it also decides which address the card is about.
    const bool waiting = m_requestOpen;
    if (unresponsive && waiting && m_mayRetry && m_made) {
        // The user asked for another page while this one was stuck: that
        // page loads now, in a process of its own.
        m_mayRetry = false;
        // A second stuck process finds m_mayRetry false and falls through to the card, so this
        // cannot loop.
        startLoad(m_requested);
        return;
    }
    m_timeout.stop();
    m_requestOpen = false;
    sync();
    // With a request open the card names the address asked for, otherwise the page that was
    // showing, which sync has just refreshed.
    m_failedURL = waiting ? m_requested : QUrl(m_currentURL, QUrl::StrictMode);
    setFailure(LoadFailure::processEnded(m_failedURL, unresponsive).description);
}

void BrowserModel::didRefuseDownload(const QUrl& url, const QString& fileName)
{
    // A refused download may have another address than the open request; that request then keeps
    // its time limit.
    if (url == m_requested) {
        m_timeout.stop();
        m_requestOpen = false;
    }
    sync();
    m_failedURL = url;
    setFailure(LoadFailure::download(url, fileName).description);
}

// Setters: observers hear only real changes.

void BrowserModel::setAddress(const QString& address)
{
    if (address == m_address)
        return;
    m_address = address;
    Q_EMIT addressChanged();
}

void BrowserModel::setCanGoBack(bool canGoBack)
{
    if (canGoBack == m_canGoBack)
        return;
    m_canGoBack = canGoBack;
    Q_EMIT navigationChanged();
}

void BrowserModel::setIsLoading(bool isLoading)
{
    if (isLoading == m_isLoading)
        return;
    m_isLoading = isLoading;
    Q_EMIT navigationChanged();
}

void BrowserModel::setFailure(const std::optional<QString>& failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

// sync calls this after setCanGoBack and setIsLoading, which emit the same signal, so a listener
// hearing an earlier one may still read the old address.
void BrowserModel::setCurrentURL(const QString& url)
{
    if (url == m_currentURL)
        return;
    m_currentURL = url;
    Q_EMIT navigationChanged();
}
