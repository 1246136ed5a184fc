/*
 * Drives the web view through a BrowserModel, without the tool view around it, and checks what the
 * model reports after loads, stops, timeouts, drops and spells off screen. init() leaves a shown
 * view with /start loaded, and each test starts from there. Results arrive asynchronously from the
 * engine, so the helpers wait: waitForPage() for an address and the end of its load, evaluate()
 * for a script's answer. The request counts of the loopback site tell a page that was loaded again
 * from one that merely came back. The last tests follow the page's lifecycle state while the view
 * is hidden and shown.
 */
#include "LoopbackSite.h"
#include "browser/BrowserModel.h"
#include "browser/view/DropWebView.h"
#include "platform/Defaults.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWindow>

#include <optional>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

// The engine-backed web view under the browser model, against a loopback web
// site: what each kind of load leaves in the model, Back, Reload and Stop, and
// drops onto the page.
class TestDropWebView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void navigation_data();
    void navigation();
    void stopEndsASlowLoadWithoutCard();
    void timeoutShowsTheCard();
    void backAndReload();
    void drops_data();
    void drops();
    void droppedFileCannotReadOtherFiles();
    void newWindowLinksOpenHereWhenClicked();
    void pageOffScreenRestsAndComesBack();
    void pageWithTheUsersWorkIsNeverDiscarded_data();
    void pageWithTheUsersWorkIsNeverDiscarded();

private:
    void waitForPage(const QString& url);
    QVariant evaluate(const QString& script);
    QPlatformDragQtResponse drag(const QMimeData& data);
    QPlatformDropQtResponse drop(const QMimeData& data);

    std::unique_ptr<LoopbackSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<BrowserModel> m_model;
    // Borrowed from the model, which hands the view out through view(). It is good only as long as
    // the model lives and is never deleted here.
    DropWebView* m_view = nullptr;
};

// Asking the model for its view is what makes the web view. It has no parent, so it is shown as a
// window of its own, and the drag helpers can reach it through its window handle.
void TestDropWebView::init()
{
    m_site = std::make_unique<LoopbackSite>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<Defaults>(m_dir->filePath("defaults.json"));
    m_defaults->setValue("favorites", favoritesToJson({{m_site->url("/start"), "start"}}));
    m_model = std::make_unique<BrowserModel>(*m_defaults, false);
    m_model->setViewFactory([] { return DropWebView::make(false); });
    m_view = DropWebView::from(m_model->view());
    QVERIFY(m_view);
    m_view->resize(375, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    waitForPage(m_site->url("/start"));
}

void TestDropWebView::cleanup()
{
    // The model goes first, while its settings and the site still exist; the borrowed view pointer
    // is cleared right after it.
    m_model.reset();
    m_view = nullptr;
    m_defaults.reset();
    m_dir.reset();
    m_site.reset();
}

// The address is compared before the loading state, because just after go() the model may still
// look idle on the page before. A reload keeps the address, so callers check the request count
// first.
void TestDropWebView::waitForPage(const QString& url)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_model->currentURL(), url, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 15000);
}

// Turns the engine's asynchronous answer into a return value. The optional tells "no answer yet"
// from an answer that is itself an empty QVariant. Without an answer in 10 seconds the test is
// marked as failed and an empty value comes back.
QVariant TestDropWebView::evaluate(const QString& script)
{
    std::optional<QVariant> result;
    m_view->page()->runJavaScript(script, [&result](const QVariant& v) { result = v; });
    // The QTRY macros leave with a bare return, which does not compile in a function with a
    // result, so the wait sits in a lambda returning void.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000); }();
    return result.value_or(QVariant());
}

// The point lies well inside the 375 by 500 view, so the page is what gets the drag. Call this
// before drop(), since Qt delivers the drop to the widget that took the drag.
QPlatformDragQtResponse TestDropWebView::drag(const QMimeData& data)
{
    return QWindowSystemInterface::handleDrag(m_view->window()->windowHandle(), &data, QPoint(100, 100),
                                              Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LeftButton, {});
}

QPlatformDropQtResponse TestDropWebView::drop(const QMimeData& data)
{
    return QWindowSystemInterface::handleDrop(m_view->window()->windowHandle(), &data, QPoint(100, 100),
                                              Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::LeftButton, {});
}

void TestDropWebView::navigation_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown"); // the page the model reports afterwards
    QTest::addColumn<bool>("card");

    QTest::newRow("page") << "/a" << "/a" << false;
    QTest::newRow("404 with a body is still a page") << "/404" << "/404" << false;
    QTest::newRow("redirect lands on its target") << "/redirect" << "/a" << false;
    // "refused" is no path but a mark for navigation(), which puts an address there whose
    // connection is turned down.
    QTest::newRow("connection refused shows the card") << "refused" << "/start" << true;
}

void TestDropWebView::navigation()
{
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QFETCH(bool, card);
    const QString target = address == QLatin1String("refused") ? LoopbackSite::refusedUrl() : m_site->url(address);
    m_model->go(target);
    // A failed load never reaches its address, so this branch waits for the failure text where the
    // others wait for the page.
    if (card) {
        QTRY_VERIFY_WITH_TIMEOUT(m_model->failure().has_value(), 15000);
        QVERIFY2(m_model->failure()->contains("refused"), qPrintable(*m_model->failure()));
        QVERIFY(!m_model->isLoading());
        // The page before stays, and "Try Again" on the unedited field retries the failed address.
        QCOMPARE(m_model->currentURL(), m_site->url(shown));
        m_model->tryAgain(m_model->address());
        // The retry can fail again before a poll catches it loading, so either state will do here;
        // the next line then waits for the failure.
        QTRY_VERIFY_WITH_TIMEOUT(m_model->isLoading() || m_model->failure(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_model->failure().has_value(), 15000);
        return;
    }
    waitForPage(m_site->url(shown));
    QVERIFY(!m_model->failure());
    // The new page was added after /start, so Back must be available, also after the redirect.
    QVERIFY(m_model->canGoBack());
    QCOMPARE(m_model->address(), m_site->url(shown).mid(7));
}

void TestDropWebView::stopEndsASlowLoadWithoutCard()
{
    m_model->go(m_site->url("/slow"));
    QTRY_VERIFY_WITH_TIMEOUT(m_model->isLoading(), 15000);
    // Once the site has counted the request, the load is really waiting for an answer, which is
    // the state stop() is tested in.
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests("/slow"), 1, 15000);
    m_model->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 15000);
    // A failure reported late, after loading has ended, gets time to show up before the check that
    // there is none.
    QTest::qWait(200);
    QVERIFY(!m_model->failure());
    QCOMPARE(m_model->currentURL(), m_site->url("/start"));
}

void TestDropWebView::timeoutShowsTheCard()
{
    // Set before go(), so that the limit covers this load and runs out long before the test's own
    // 15 seconds.
    m_model->setRequestTimeout(500);
    m_model->go(m_site->url("/slow"));
    QTRY_VERIFY_WITH_TIMEOUT(m_model->failure().has_value(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 15000);
    QVERIFY(m_model->failure()->contains("too long"));
    // The next navigation clears it.
    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    QVERIFY(!m_model->failure());
}

void TestDropWebView::backAndReload()
{
    QVERIFY(!m_model->canGoBack());
    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    m_model->go(m_site->url("/b"));
    waitForPage(m_site->url("/b"));
    QVERIFY(m_model->canGoBack());
    m_model->goBack();
    waitForPage(m_site->url("/a"));
    // Counted after going back, because that step may itself have asked the site for /a. What
    // matters is that reload() adds to it.
    const int before = m_site->requests("/a");
    m_model->reload();
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests("/a") > before, 15000);
    waitForPage(m_site->url("/a"));
}

void TestDropWebView::drops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("opens"); // the page path, or empty: the page keeps the drag
    // Each path differs from the start page, so arriving there can only come from the drop.
    QTest::newRow("link") << "link" << "/a";
    QTest::newRow("address as text") << "text" << "/b";
    QTest::newRow("bookmark file") << "bookmark" << "/bookmarked";
    QTest::newRow("words are the page's") << "words" << "";
    QTest::newRow("damaged bookmark is the page's") << "damaged" << "";
}

void TestDropWebView::drops()
{
    QFETCH(QString, kind);
    QFETCH(QString, opens);
    QMimeData data;
    if (kind == "link") {
        data.setUrls({QUrl(m_site->url("/a"))});
    } else if (kind == "text") {
        // The spaces and the line break around the address must be stripped before it is
        // recognised, as text dragged from elsewhere often has them.
        data.setText("  " + m_site->url("/b") + "\n");
    } else if (kind == "words") {
        data.setText("some words to put in a field");
    } else {
        QFile file(m_dir->filePath("x.webloc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The good file keeps its address under the key URL of a property list; the damaged one
        // has the right file name but no such structure.
        file.write(kind == "bookmark" ? "<plist><dict><key>URL</key><string>" + m_site->url("/bookmarked").toUtf8()
                                            + "</string></dict></plist>"
                                      : QByteArray("damaged"));
        file.close();
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
    }

    const auto over = drag(data);
    const auto dropped = drop(data);
    if (opens.isEmpty()) {
        // The engine answers for itself (it may take files for a file
        // field); it never navigates away on a drop.
        QTest::qWait(300);
        QCOMPARE(m_model->currentURL(), m_site->url("/start"));
        return;
    }
    QVERIFY(over.isAccepted());
    // Copy, move and link are offered, and the view must settle on copy, so that the source is
    // never told to remove what was dragged.
    QCOMPARE(over.acceptedAction(), Qt::CopyAction);
    QVERIFY(dropped.isAccepted());
    waitForPage(m_site->url(opens));
}

// The dropped page tries to read its neighbour in the same folder, first with fetch and, if that
// is rejected, with a synchronous XMLHttpRequest. It reports through its title: "read private" if
// either gets through, "blocked" if both are turned down.
void TestDropWebView::droppedFileCannotReadOtherFiles()
{
    QFile secret(m_dir->filePath("secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("private");
    secret.close();
    QFile page(m_dir->filePath("page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<!doctype html><title>waiting</title><script>"
               "fetch('secret.txt').then(r => r.text()).then(t => document.title = 'read ' + t,"
               "  () => { try { const x = new XMLHttpRequest(); x.open('GET', 'secret.txt', false); x.send();"
               "  document.title = 'read ' + x.responseText; } catch (e) { document.title = 'blocked'; } });"
               "</script>");
    page.close();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(page.fileName())});
    QVERIFY(drag(data).isAccepted());
    QVERIFY(drop(data).isAccepted());
    // The expected address is fully encoded, so that a character such as a space in the temporary
    // path is compared in its escaped form.
    waitForPage(QUrl::fromLocalFile(page.fileName()).toString(QUrl::FullyEncoded));
    // The title passes through values that are no result yet: "waiting" from the page itself, or
    // one ending in ".html". The comparison below must not run on either.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->title() != QLatin1String("waiting") && !m_view->title().endsWith(".html"),
                             15000);
    QCOMPARE(m_view->title(), QStringLiteral("blocked"));
}

void TestDropWebView::newWindowLinksOpenHereWhenClicked()
{
    m_model->go(m_site->url("/new-window"));
    waitForPage(m_site->url("/new-window"));
    // The page's own window.open without a click is not followed.
    QTest::qWait(500);
    // No request for /c shows that the window.open call was dropped, and not just kept from the
    // visible view.
    QCOMPARE(m_site->requests("/c"), 0);
    QCOMPARE(m_model->currentURL(), m_site->url("/new-window"));

    // QWebEngineView takes its input through a child widget set as its focus proxy. Events sent to
    // the view itself would not reach the page, so the proxy is used when there is one.
    QWidget* surface = m_view->focusProxy() ? m_view->focusProxy() : m_view;
    QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    waitForPage(m_site->url("/b"));
    // The link opened in the same view, so the page it was clicked on is still there to go back
    // to.
    QVERIFY(m_model->canGoBack());
}

void TestDropWebView::pageOffScreenRestsAndComesBack()
{
    using State = QWebEnginePage::LifecycleState;
    // Two pages are visited so that there is history to lose: the test ends by going back from /b
    // to /a after a discard.
    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    m_model->go(m_site->url("/b"));
    waitForPage(m_site->url("/b"));
    // Shortens the delays, so that each state is reached within the 5-second waits below.
    m_view->setRestDelays(100, 400, 200);
    QWebEnginePage* page = m_view->page();

    // Back on screen while only frozen: it runs on, without loading again.
    const int loads = m_site->requests("/b");
    m_view->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Frozen, 5000);
    m_view->show();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Active, 5000);
    // Stays a little longer to see that the page remains active and that no rest planned while it
    // was hidden still takes effect.
    QTest::qWait(500);
    QCOMPARE(page->lifecycleState(), State::Active);
    QCOMPARE(m_site->requests("/b"), loads);

    // Off screen for longer: frozen, discarded, and the libraries' pages
    // handed back. The address and the history stay, and showing the view
    // loads the page again.
    m_view->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Frozen, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Discarded, 5000);
    QTest::qWait(1000);
    QCOMPARE(m_model->address(), m_site->url("/b").mid(7));
    QCOMPARE(m_view->url().toString(), m_site->url("/b"));
    // The spy has to be in place before show(), as the load it counts is started by showing the
    // view and could otherwise be missed.
    QSignalSpy loading(page, &QWebEnginePage::loadStarted);
    m_view->show();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Active, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(loading.count() > 0, 15000);
    waitForPage(m_site->url("/b"));
    QCOMPARE(m_model->address(), m_site->url("/b").mid(7));
    QVERIFY(m_model->canGoBack());
    // Going back proves that the history itself survived the discard, and not merely the flag that
    // says it exists.
    m_model->goBack();
    waitForPage(m_site->url("/a"));
}

// A page holding what the user typed, in whatever kind of box and frame, or
// one that would ask before it is left, stays frozen off screen for as long
// as the app runs, and comes back as it was; a page only read is let go.
void TestDropWebView::pageWithTheUsersWorkIsNeverDiscarded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("type");
    QTest::addColumn<bool>("kept");
    // The type column says whether the test writes into the box, and kept whether the page must
    // then stay frozen instead of being discarded.
    QTest::newRow("rich-text box") << "/editor" << true << true;
    QTest::newRow("text area") << "/textarea" << true << true;
    QTest::newRow("rich-text box in a frame") << "/framed" << true << true;
    QTest::newRow("rich-text box in another site's frame") << "/other-site-framed" << true << true;
    QTest::newRow("asks before it is left") << "/ask" << false << true;
    // The same page as in the first row but without typing, which shows that the user's text is
    // what keeps a page, and not the mere presence of a box.
    QTest::newRow("rich-text box left empty is let go") << "/editor" << false << false;
}

void TestDropWebView::pageWithTheUsersWorkIsNeverDiscarded()
{
    using State = QWebEnginePage::LifecycleState;
    QFETCH(QString, path);
    QFETCH(bool, type);
    QFETCH(bool, kept);
    m_model->go(m_site->url(path));
    waitForPage(m_site->url(path));
    // The page's frames are in place once the box inside answers.
    const QString read =
        QStringLiteral("(() => { const f = document.querySelector('iframe'); let d = document;"
                       " if (f) { try { d = f.contentDocument; } catch (e) { d = null; } if (!d) return 'other site'; }"
                       " const box = d && d.getElementById('box'); if (!box) return null;"
                       " return box.value !== undefined ? box.value : box.textContent; })()");
    // The script gives null while the box is missing, so the wait goes on until it exists. For a
    // frame whose document cannot be reached it answers "other site", which also ends the wait.
    if (type)
        QTRY_VERIFY_WITH_TIMEOUT(!evaluate(read).isNull(), 10000);
    // The base for the later check: if the count is the same once the view is shown again, the
    // page was not loaded anew.
    const int loads = m_site->requests(path);
    if (type) {
        m_view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_view));
        QWidget* surface = m_view->focusProxy() ? m_view->focusProxy() : m_view;
        // A page takes input once it has shown itself: clicked into until
        // its box has the keyboard.
        const QString focused = QStringLiteral("document.activeElement && document.activeElement.id !== ''"
                                               " || document.activeElement instanceof HTMLIFrameElement");
        // Up to 50 clicks, 100 ms apart, so at least 5 seconds in all. Focus counts as won when
        // the active element has an id or is a frame, since from outside a focused box in a frame
        // shows up as the frame.
        for (int i = 0; i < 50 && !evaluate(focused).toBool(); ++i) {
            QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
            QTest::qWait(100);
        }
        QVERIFY(evaluate(focused).toBool());
        QTest::keyClicks(surface, QStringLiteral("editable draft"));
        const QVariant typed = evaluate(read);
        // Text in another site's frame cannot be read back, so for that row the test relies on the
        // page staying frozen and not being loaded again.
        if (typed.toString() != u"other site")
            QTRY_COMPARE_WITH_TIMEOUT(evaluate(read).toString(), QStringLiteral("editable draft"), 5000);
        // Leaves a moment for the last keystrokes to be taken in before the view is hidden.
        QTest::qWait(200);
    }

    m_view->setRestDelays(100, 400, 200);
    QWebEnginePage* page = m_view->page();
    m_view->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Frozen, 5000);
    // A page with nothing to lose must go all the way to discarded, and that row ends there.
    if (!kept) {
        QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Discarded, 5000);
        return;
    }
    // Three times the wait from frozen to discarded.
    QTest::qWait(1000);
    QCOMPARE(page->lifecycleState(), State::Frozen);
    m_view->show();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Active, 5000);
    QTest::qWait(300);
    // No new request means the page ran on from where it was frozen; a reload would have brought
    // back an empty box.
    QCOMPARE(m_site->requests(path), loads);
    if (type && evaluate(read).toString() != u"other site")
        QCOMPARE(evaluate(read).toString(), QStringLiteral("editable draft"));

    // Shown again, it rests the same way when it goes.
    m_view->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), State::Frozen, 5000);
    QTest::qWait(1000);
    QCOMPARE(page->lifecycleState(), State::Frozen);
}

QTEST_MAIN(TestDropWebView)
#include "tst_dropwebview.moc"
