#pragma once

#include <QUrl>

#include <functional>

struct LoadFailure;

// What the browser model hears from its web view while a page loads: a new
// navigation started, the page committed (its address changed), it finished,
// or it failed before or after committing; the page's process ended; a link
// led to a file the view doesn't show.
class NavigationDelegate
{
public:
    virtual ~NavigationDelegate() = default;
    virtual void didStartProvisionalNavigation() = 0;
    virtual void didCommitNavigation() = 0;
    virtual void didFinishNavigation() = 0;
    virtual void didFailNavigation(const LoadFailure& failure) = 0;
    virtual void didFailProvisionalNavigation(const LoadFailure& failure) = 0;
    // The process behind the page ended; `unresponsive` when the view ended
    // it because it stopped answering.
    virtual void webContentProcessDidTerminate(bool unresponsive) = 0;
    // A link or address answered with a file to download, which is not kept.
    virtual void didRefuseDownload(const QUrl& url, const QString& fileName) = 0;
};

// The web view as the browser model sees it. The model owns the one view of
// the run; the widget behind it lives with the tool's views and the engine,
// so the model itself needs no widgets and its tests run without an engine.
class WebView
{
public:
    virtual ~WebView() = default;

    virtual void setDelegate(NavigationDelegate* delegate) = 0;
    // Called with the address of a drop the view took from the page.
    virtual void setDropHandler(std::function<void(const QUrl&)> onDrop) = 0;
    virtual void setUserAgent(const QString& userAgent) = 0;

    virtual void load(const QUrl& url) = 0;
    virtual void goBack() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;

    virtual bool canGoBack() const = 0;
    virtual bool isLoading() const = 0;
    // Empty before anything committed.
    virtual QUrl url() const = 0;

    virtual double zoom() const = 0;
    virtual void setZoom(double factor) = 0;
};
