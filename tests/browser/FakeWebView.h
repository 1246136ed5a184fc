#pragma once

#include "browser/LoadFailure.h"
#include "browser/WebView.h"

#include <QList>
#include <QString>

// A web view without an engine: records what the model asks of it and lets a
// test play the engine's part by setting its state and calling the delegate.
class FakeWebView : public WebView
{
public:
    void setDelegate(NavigationDelegate* delegate) override { this->delegate = delegate; }
    void setDropHandler(std::function<void(const QUrl&)> onDrop) override { this->onDrop = std::move(onDrop); }
    void setUserAgent(const QString& userAgent) override { this->userAgent = userAgent; }

    void load(const QUrl& url) override { loads.append(url); }
    void goBack() override { calls.append(QStringLiteral("back")); }
    void reload() override { calls.append(QStringLiteral("reload")); }
    void stop() override { calls.append(QStringLiteral("stop")); }

    bool canGoBack() const override { return back; }
    bool isLoading() const override { return loading; }
    QUrl url() const override { return current; }
    double zoom() const override { return factor; }
    void setZoom(double zoom) override { factor = zoom; }

    // The engine's side of a whole successful load.
    void commit(const QUrl& url)
    {
        loading = true;
        delegate->didStartProvisionalNavigation();
        current = url;
        delegate->didCommitNavigation();
        loading = false;
        delegate->didFinishNavigation();
    }

    NavigationDelegate* delegate = nullptr;
    std::function<void(const QUrl&)> onDrop;
    QString userAgent;
    QList<QUrl> loads;
    QStringList calls;
    bool back = false;
    bool loading = false;
    QUrl current;
    double factor = 1;
};
