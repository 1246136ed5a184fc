// Opening the browser tool: from the tool view's first show (which makes the
// web view) to the first paint of a small page from a loopback server. The
// first run includes starting the web engine itself, as the first open of
// the browser in a session does; later runs make a new view on the warm engine.
#include "browser/BrowserModel.h"
#include "browser/view/BrowserView.h"
#include "browser/view/DropWebView.h"
#include "browser/view/LoopbackSite.h"
#include "browser/view/WebPage.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The application and the web engine read these as they start, so they are
// set before the shared main runs: software drawing without a sandbox works
// the same offscreen and in containers.
[[maybe_unused]] const bool kEngineEnvironment = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

// The loopback site's pages are white with black text; the first frame
// that shows anything but the empty view counts as painted.
bool pagePainted(QWidget* view)
{
    const QImage shot = view->grab().toImage();
    if (shot.isNull())
        return false;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            if (qGray(shot.pixel(x, y)) < 128)
                return true;
        }
    }
    return false;
}

void openOnce(benchmark::State& state, LoopbackSite& site)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("defaults.json"));
    defaults.setValue("favorites", favoritesToJson({{site.url("/first-paint"), "start"}}));
    QElapsedTimer timer;
    timer.start();
    {
        BrowserModel model(defaults, true);
        model.setViewFactory([] { return DropWebView::make(false); });
        BrowserView view(model);
        view.resize(340, 480);
        view.show();
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 30'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QWidget* page = view.webPage()->viewWidget();
            if (page && !model.isLoading() && model.currentURL() == site.url("/first-paint") && pagePainted(page))
                break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (limit.elapsed() >= 30'000)
            state.SkipWithError("the page never painted");
    }
}

void BM_FirstOpen(benchmark::State& state)
{
    LoopbackSite site;
    for (auto _ : state)
        openOnce(state, site);
}
BENCHMARK(BM_FirstOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenAgain(benchmark::State& state)
{
    LoopbackSite site;
    for (auto _ : state)
        openOnce(state, site);
}
BENCHMARK(BM_OpenAgain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
