#pragma once

#include "browser/Favorite.h"
#include "browser/WebView.h"

#include <QObject>
#include <QJsonValue>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class Defaults;

// The browser tool's state: the one web view of the run (made on first use and
// kept, also while other tools are shown), the navigation state the toolbar
// shows, the last failure, and the user's favourites. It is the only writer of
// "favorites" and "lastPage". The web view itself comes from a factory the app
// sets, so nothing here needs widgets or starts the web engine before the
// browser is used.
class BrowserModel : public QObject, public NavigationDelegate
{
    Q_OBJECT
public:
    using ViewFactory = std::function<std::unique_ptr<WebView>()>;

    static constexpr const char* kUserAgent =
        "Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 "
        "(KHTML, like Gecko) Version/18.0 Mobile/15E148 Safari/604.1";
    static constexpr int kRequestTimeoutMs = 60'000;

    // `testing`: a test run, the only kind that starts at the stored last page.
    BrowserModel(Defaults& defaults, bool testing, QObject* parent = nullptr);
    ~BrowserModel() override;

    void setViewFactory(ViewFactory factory);
    bool isViewMade() const { return m_made != nullptr; }
    // The web view, made (and started at `startPage`) on the first call;
    // nothing when no factory was set.
    WebView* view();

    const QString& address() const { return m_address; }
    bool canGoBack() const { return m_canGoBack; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& failure() const { return m_failure; }
    const QString& currentURL() const { return m_currentURL; }
    const QList<Favorite>& favorites() const { return m_favorites; }
    // Every assignment saves, also when nothing changed.
    void setFavorites(QList<Favorite> favorites);

    const QString& searchHost() const { return m_searchHost; }
    Favorite defaultFavorite() const;
    QString startPage() const;

    // The typed-text rule with this run's search host.
    std::optional<QUrl> url(const QString& text) const;

    // Typed text (the address field, a favourite chip): loads what `url`
    // makes of it; blank text does nothing.
    void go(const QString& text);
    // A dropped or handed-over address, when `resolve` accepts it.
    void open(const QUrl& url);
    // Return in the address field: unedited text (still the shown address)
    // reloads the page itself, since the shown text has lost its scheme and
    // would not parse back to the same address; edited text that still names
    // the page's host keeps the page's scheme; other text is `go`.
    void submit(const QString& typed);
    // "Try Again" on the failure card: the address that failed when the field
    // is unedited, else like Return; an empty field does nothing.
    void tryAgain(const QString& typed);

    // The toolbar's calls on the web view.
    void goBack();
    void reload();
    void stop();

    bool isFavorite() const;
    void toggleFavorite();
    void remove(const Favorite& favorite);

    // Copies the web view's navigation state into the model.
    void sync();

    // Tests shorten the limit on how long a load may wait for its page.
    void setRequestTimeout(int milliseconds) { m_timeout.setInterval(milliseconds); }

    void didStartProvisionalNavigation() override;
    void didCommitNavigation() override;
    void didFinishNavigation() override;
    void didFailNavigation(const LoadFailure& failure) override;
    void didFailProvisionalNavigation(const LoadFailure& failure) override;
    void webContentProcessDidTerminate(bool unresponsive) override;
    void didRefuseDownload(const QUrl& url, const QString& fileName) override;

Q_SIGNALS:
    void addressChanged();
    // canGoBack, isLoading or currentURL
    void navigationChanged();
    void failureChanged();
    void favoritesChanged();
    void viewMade();

private:
    void loadFavorites();
    void saveFavorites();
    // Another program's list, as the preferences took it in.
    void takeStoredFavorites();
    void load(const QUrl& url);
    void startLoad(const QUrl& url);
    void timedOut();
    void releaseView();

    void setAddress(const QString& address);
    void setCanGoBack(bool canGoBack);
    void setIsLoading(bool isLoading);
    void setFailure(const std::optional<QString>& failure);
    void setCurrentURL(const QString& url);

    Defaults& m_defaults;
    const bool m_testing;
    QString m_searchHost;

    QString m_address;
    bool m_canGoBack = false;
    bool m_isLoading = false;
    std::optional<QString> m_failure;
    QString m_currentURL;
    QList<Favorite> m_favorites;

    // A stored list we could not read is kept as the user left it until they
    // change their favourites; then it is copied aside, never lost.
    std::optional<QJsonValue> m_unreadableFavorites;

    ViewFactory m_factory;
    std::unique_ptr<WebView> m_made;

    // The engine has no timeout per request: the model's own limit runs from
    // each load it starts until the page commits.
    QTimer m_timeout;
    QUrl m_requested;
    QUrl m_failedURL;
    // A load of ours held up by a page that stopped answering goes on once,
    // in a fresh process, when the view ends the stuck one.
    bool m_mayRetry = false;
    // The load of `m_requested` has neither shown its page nor failed; a
    // load cancelled under it (its process ended) still counts.
    bool m_requestOpen = false;
};
