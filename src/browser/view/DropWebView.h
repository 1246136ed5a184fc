#pragma once

#include "browser/WebView.h"

#include <QWebEngineView>

#include <memory>

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;

// The browser's one web view: the engine's view, plus links, addresses
// written as text, files and bookmark files dropped onto the page opening as
// a new page (through the drop handler), and the engine's load reports turned
// into the model's navigation callbacks.
class DropWebView : public QWebEngineView, public WebView
{
    Q_OBJECT
public:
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

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void urlChanged();
    void newWindowRequested(QWebEngineNewWindowRequest& request);

    NavigationDelegate* m_delegate = nullptr;
    std::function<void(const QUrl&)> m_onDrop;
    bool m_loading = false;
    // The current load's page has committed (its address changed): a failure
    // from then on leaves the page and shows no card.
    bool m_committed = false;
    // Whether the drag over the view is ours, so the page never sees half of it.
    bool m_ownDrag = false;
};
