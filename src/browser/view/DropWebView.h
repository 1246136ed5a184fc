#pragma once

#include "browser/WebView.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEngineView>

#include <memory>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;

// The browser's one web view: the engine's view, plus links, addresses
// written as text, files and bookmark files dropped onto the page opening as
// a new page (through the drop handler), and the engine's load reports turned
// into the model's navigation callbacks.
//
// A page off screen (another tool shown, or the panel closed) rests: after
// kFreezeAfterMs it is frozen (no scripts, timers or painting), and after
// kDiscardAfterMs discarded, which ends its renderer process and gives that
// memory back. The address and history stay; the page loads again when it
// is shown. A page the engine wants kept running (it plays sound) waits. A
// page holding the user's own edits (typed into a field, a text area or a
// rich-text box, in any of its frames) or one that would ask before it is
// left is never discarded: discarding would throw that work away, so it
// stays frozen until it is shown again.
// A page that stops answering (a script that never ends) would keep any
// other address from loading in its process, and every key once it has the
// keyboard: while a load is under way, and after a key goes to the page, the
// view asks the page for a sign of life every kPingEveryMs, and a page that
// gives none for kUnansweredMs has its process ended, which the model hears
// like any other end of the page's process.
//
// kReliefAfterMs after the discard, once the engine has let go of the page,
// the resident pages of every library (the engine's, and the software
// renderer it brought in) are handed back to the system (MemoryRelief); the
// ones still in use come back from the file cache.
class DropWebView : public QWebEngineView, public WebView
{
    Q_OBJECT
public:
    static constexpr int kFreezeAfterMs = 5'000;
    static constexpr int kDiscardAfterMs = 15'000;
    static constexpr int kReliefAfterMs = 5'000;
    static constexpr int kPingEveryMs = 1'000;
    static constexpr int kUnansweredMs = 4'000;

    // Settles the engine's options; called before the app's first thread
    // starts, as they travel in the environment.
    static void prepareEngine();

    // `persistent`: cookies and cache kept under the user's data and cache
    // folders like a browser's; test runs keep nothing.
    static std::unique_ptr<WebView> make(bool persistent);

    explicit DropWebView(QWebEngineProfile* profile, QWidget* parent = nullptr);
    ~DropWebView() override;

    // The widget behind a view made by `make`.
    static DropWebView* from(WebView* view) { return dynamic_cast<DropWebView*>(view); }

    void setDelegate(NavigationDelegate* delegate) override { m_delegate = delegate; }
    void setDropHandler(std::function<void(const QUrl&)> onDrop) override { m_onDrop = std::move(onDrop); }
    void setUserAgent(const QString& userAgent) override;

    void load(const QUrl& url) override;
    void goBack() override;
    void reload() override;
    void stop() override;

    bool canGoBack() const override;
    bool isLoading() const override { return m_loading; }
    QUrl url() const override;

    double zoom() const override;
    void setZoom(double factor) override;

    // Tests shorten how long a page off screen waits before each step.
    void setRestDelays(int freezeAfterMs, int discardAfterMs, int reliefAfterMs = kReliefAfterMs);

    // Whether Tab stops on the page: not while a card covers it. The page
    // is one stop, named for assistive technology.
    void setTabStop(bool on);
    static constexpr const char* kAccessibleName = "Web page";

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void urlChanged();
    void titleChanged();
    void processTerminated();
    void downloadRequested(QWebEngineDownloadRequest* download);
    // Watching a page for signs of life while a load is under way.
    void watch(bool on);
    void sawLife();
    void ping();
    void newWindowRequested(QWebEngineNewWindowRequest& request);
    void visibilityChanged(bool visible);
    void rest();
    // Asks the page, before it is frozen, whether it holds what a discard
    // would lose; the answer settles how far it rests.
    void askWhetherToKeep();
    void freeze(bool keep);
    // The engine makes the surface that takes the keyboard anew with a new
    // renderer: each one is named and gets the current Tab stop.
    void settleSurface();

    NavigationDelegate* m_delegate = nullptr;
    std::function<void(const QUrl&)> m_onDrop;
    bool m_loading = false;
    // The current load's page has committed (its address changed): a failure
    // from then on leaves the page and shows no card.
    bool m_committed = false;
    // Whether the drag over the view is ours, so the page never sees half of it.
    bool m_ownDrag = false;
    QTimer m_rest;
    int m_freezeAfterMs = kFreezeAfterMs;
    int m_discardAfterMs = kDiscardAfterMs;
    int m_reliefAfterMs = kReliefAfterMs;
    // The question to the page under way (its number, so a late answer to
    // an earlier one is let go), and whether the frozen page must be kept.
    int m_question = 0;
    bool m_asking = false;
    bool m_keep = false;
    bool m_tabStop = true;
    QTimer m_watch;
    // When the page last answered, or a load moved on; a question to the
    // page that the engine drops when the page changes is not held against it.
    QElapsedTimer m_lastLife;
    // A document committed in this view: before that there is no page to ask.
    bool m_hasDocument = false;
    bool m_endedUnresponsive = false;
    bool m_processEnding = false;
};
