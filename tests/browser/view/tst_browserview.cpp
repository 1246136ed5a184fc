/*
 * Runs the browser tool in a window of its own and checks both what the user would see and what
 * the loopback site was asked for. init() builds the site, a settings file in a temporary
 * directory and a BrowserModel whose one favourite is /start; the tests then make the BrowserView,
 * mostly through makeView(), which waits for that page. They steer through the model or through
 * simulated mouse, key and drag events, wait for the load to settle, and compare widgets, model
 * state and request counts. Loads are asynchronous, so a page's results are compared only after a
 * wait with a timeout.
 */
#include "LoopbackSite.h"
#include "browser/BrowserModel.h"
#include "browser/view/BrowserView.h"
#include "browser/view/DropWebView.h"
#include "browser/view/WebPage.h"
#include "panel/ClearButton.h"
#include "panel/PanelHeader.h"
#include "panel/SteadyTextField.h"
#include "panel/ToolStrip.h"
#include "platform/Defaults.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

// The browser tool over the real web view and a loopback web site: when the
// view is made, the toolbar's states, the address field, the favourite chips,
// the failure card, the page zoom and drops onto the tool.
class TestBrowserView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each test, and around each row of a data-driven
    // one, so no history, favourite or request count carries over.
    void init();
    void cleanup();

    void webViewIsMadeOnFirstShowAndOutlivesTheToolView();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // for each row.
    void pageZoomFollowsTheWidth_data();
    void pageZoomFollowsTheWidth();
    void backAndReloadOrStop();
    void typingIsNotOverwrittenByNavigation();
    void returnOnTheUneditedFieldReloadsThePage();
    void favoriteChips();
    void failureCardAndTryAgain();
    void dropsOnTheToolbarAndStrip_data();
    void dropsOnTheToolbarAndStrip();
    void byKeyboard();

private:
    void makeView(int width = 340);
    void waitForPage(const QString& url);
    QPushButton* chip(int index) const;

    // Declared in the order they are built, so that destruction, which runs backwards, also takes
    // the view before the model and the model before its settings.
    std::unique_ptr<LoopbackSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<BrowserModel> m_model;
    std::unique_ptr<BrowserView> m_view;
};

// The favourites and the search host have to be in the settings before the model is made from
// them: the tests count on /start being the first page. The view factory is only handed over here;
// the web view itself is made later, when a tool view is shown.
void TestBrowserView::init()
{
    m_site = std::make_unique<LoopbackSite>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<Defaults>(m_dir->filePath("defaults.json"));
    m_defaults->setValue("favorites", favoritesToJson({{m_site->url("/start"), "start"}}));
    // Searches and the search home stay on this machine.
    m_defaults->setValue("searchHost", m_site->url("").mid(7));
    m_model = std::make_unique<BrowserModel>(*m_defaults, false);
    m_model->setViewFactory([] { return DropWebView::make(false); });
}

// Takes things down against the order of init(): the tool view works on the model, and the
// settings file lies in the temporary directory, so each goes before what it stands on.
void TestBrowserView::cleanup()
{
    m_view.reset();
    m_model.reset();
    m_defaults.reset();
    m_dir.reset();
    m_site.reset();
}

// Returns with /start loaded, so callers can take that page as their starting point. A check that
// fails in here leaves this helper only; the calling test is marked as failed but runs on to its
// next line.
void TestBrowserView::makeView(int width)
{
    m_view = std::make_unique<BrowserView>(*m_model);
    m_view->resize(width, 480);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    waitForPage(m_site->url("/start"));
}

// Waits for the address first and for the end of loading second, up to 15 seconds each. When the
// address does not change, as on a reload, the first wait passes at once, so such tests wait for
// the site's request count before they call this.
void TestBrowserView::waitForPage(const QString& url)
{
    QTRY_COMPARE_WITH_TIMEOUT(m_model->currentURL(), url, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_model->isLoading(), 15000);
}

// value() gives null for an index past the end instead of asserting, which lets callers poll for a
// chip that is yet to appear. Fetch the chip afresh after a change of favourites, as the old
// buttons are replaced.
QPushButton* TestBrowserView::chip(int index) const
{
    return m_view->favoriteChips().value(index);
}

void TestBrowserView::webViewIsMadeOnFirstShowAndOutlivesTheToolView()
{
    m_view = std::make_unique<BrowserView>(*m_model);
    // Constructing the tool view must not start the web engine; show() does it, and before it
    // returns, which is why the check after it needs no wait.
    QVERIFY(!m_model->isViewMade());
    m_view->resize(340, 480);
    m_view->show();
    QVERIFY(m_model->isViewMade());
    waitForPage(m_site->url("/start"));
    // The field leaves out the scheme, so the expected text is the address without its first seven
    // characters.
    QCOMPARE(m_view->typed(), m_site->url("/start").mid(7));

    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    QWidget* web = DropWebView::from(m_model->view());
    QCOMPARE(m_view->webPage()->viewWidget(), web);

    // Switching tools discards the tool view, never the page or its history.
    m_view.reset();
    // A QWidget deletes its children, so the web view has to be detached before the tool view
    // dies. Were it still a child, the pointer kept in web would dangle here.
    QVERIFY(web->parent() == nullptr);
    m_view = std::make_unique<BrowserView>(*m_model);
    m_view->show();
    QCOMPARE(m_view->webPage()->viewWidget(), web);
    QCOMPARE(m_model->currentURL(), m_site->url("/a"));
    QVERIFY(m_model->canGoBack());
    QCOMPARE(m_view->typed(), m_site->url("/a").mid(7));
    // Still one request: the second tool view took over the loaded page and did not load it again.
    QCOMPARE(m_site->requests("/a"), 1);
}

// The expected zoom is the width divided by 375, capped at 1: 300 / 375 = 0.8 and 210 / 375 =
// 0.56, while 400 stays at 1.0.
void TestBrowserView::pageZoomFollowsTheWidth_data()
{
    QTest::addColumn<int>("areaWidth");
    QTest::addColumn<double>("zoom");
    QTest::newRow("300 wide") << 300 << 0.8;
    QTest::newRow("375 wide") << 375 << 1.0;
    QTest::newRow("400 wide") << 400 << 1.0;
    QTest::newRow("210 wide") << 210 << 0.56;
}

void TestBrowserView::pageZoomFollowsTheWidth()
{
    QFETCH(int, areaWidth);
    QFETCH(double, zoom);
    // The page area is inset 10 on each side.
    makeView(areaWidth + 20);
    // The zoom is read only after the layout has given the page its final width. The tolerance
    // below is a little over 0.01, since the zoom may lag by a step that small.
    QTRY_COMPARE(m_view->webPage()->width(), areaWidth);
    QVERIFY2(qAbs(m_model->view()->zoom() - zoom) < 0.011, qPrintable(QString::number(m_model->view()->zoom())));

    // A move of less than 0.01 leaves the zoom as it was.
    const double before = m_model->view()->zoom();
    // One pixel more changes the ratio by 1 / 375, about 0.003, which is under the threshold. Rows
    // already at the cap are left out because a wider page would keep zoom 1 in any case and prove
    // nothing.
    if (zoom < 1) {
        m_view->resize(m_view->width() + 1, m_view->height());
        QTRY_COMPARE(m_view->webPage()->width(), areaWidth + 1);
        QCOMPARE(m_model->view()->zoom(), before);
    }
}

void TestBrowserView::backAndReloadOrStop()
{
    makeView();
    // On the first page there is nothing to go back to, so the button is both disabled and dimmed.
    QVERIFY(!m_view->backButton()->isEnabled());
    QCOMPARE(m_view->backButton()->opacity(), 0.35);
    QCOMPARE(m_view->reloadButton()->symbol(), QStringLiteral("arrow.clockwise"));
    QCOMPARE(m_view->reloadButton()->label(), QStringLiteral("Reload"));

    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    QVERIFY(m_view->backButton()->isEnabled());
    QCOMPARE(m_view->backButton()->opacity(), 1.0);

    // A page that never answers: the last button stops it.
    m_model->go(m_site->url("/slow"));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->reloadButton()->label(), QStringLiteral("Stop"), 15000);
    QCOMPARE(m_view->reloadButton()->symbol(), QStringLiteral("xmark"));
    // The click waits until the request has reached the site, so that it stops a load truly under
    // way and not one still being prepared.
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests("/slow"), 1, 15000);
    QTest::mouseClick(m_view->reloadButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_view->reloadButton()->label(), QStringLiteral("Reload"), 15000);
    // Stopping is the user's own choice and must not be presented as a failure.
    QVERIFY(m_view->failureCard()->isHidden());

    // Reload asks the site again; Back goes to the page before.
    QTest::mouseClick(m_view->reloadButton(), Qt::LeftButton);
    // One request came from go() and the second from this reload. It also shows that the stopped
    // /slow never became the current page.
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests("/a"), 2, 15000);
    QTest::mouseClick(m_view->backButton(), Qt::LeftButton);
    // Landing on /start, and not on /a, shows that the stopped load left no entry in the history.
    waitForPage(m_site->url("/start"));
}

void TestBrowserView::typingIsNotOverwrittenByNavigation()
{
    makeView();
    SteadyTextField* field = m_view->addressField();
    QTest::mouseClick(field, Qt::LeftButton);
    QTRY_VERIFY(m_view->isEditing());
    // Selecting everything first makes the keystrokes replace the shown address; otherwise they
    // would be mixed into it.
    field->selectAll();
    QTest::keyClicks(field, "half typed");
    QVERIFY(m_view->clearButton()->isShown());

    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    QCOMPARE(m_view->typed(), QStringLiteral("half typed"));

    // Leaving the field keeps the text until the next change of address.
    m_view->backButton()->setFocus();
    QTRY_VERIFY(!m_view->isEditing());
    QCOMPARE(m_view->typed(), QStringLiteral("half typed"));
    m_model->go(m_site->url("/b"));
    waitForPage(m_site->url("/b"));
    QCOMPARE(m_view->typed(), m_site->url("/b").mid(7));
    // Not editing: the field shows where the address starts.
    QCOMPARE(field->cursorPosition(), 0);
}

void TestBrowserView::returnOnTheUneditedFieldReloadsThePage()
{
    makeView();
    // Reloading leaves the address as it was, so the only proof of a fresh load is one more
    // request than before.
    const int before = m_site->requests("/start");
    SteadyTextField* field = m_view->addressField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests("/start"), before + 1, 15000);
    waitForPage(m_site->url("/start"));
    // Return also gives up the field's focus, so the test has to focus it again before typing.
    QVERIFY(!field->hasFocus());

    // Typed text goes through the typed-text rule.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, m_site->url("/typed"));
    QTest::keyClick(field, Qt::Key_Return);
    waitForPage(m_site->url("/typed"));
}

void TestBrowserView::favoriteChips()
{
    // init() has already built a model with one favourite. A second model is made from the emptied
    // list, which can be done here because no tool view stands on the first one yet.
    m_defaults->setValue("favorites", QJsonArray());
    m_model = std::make_unique<BrowserModel>(*m_defaults, false);
    m_model->setViewFactory([] { return DropWebView::make(false); });
    m_view = std::make_unique<BrowserView>(*m_model);
    m_view->resize(340, 480);
    m_view->show();
    // No favourites: the strip holds the hint alone, and the view starts at the search home.
    QCOMPARE(m_view->favoritesStrip()->items().size(), 1);
    auto* hint = qobject_cast<QLabel*>(m_view->favoritesStrip()->items().first());
    QVERIFY(hint);
    QCOMPARE(hint->text(), QStringLiteral("Press the star to keep a page here"));

    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    QCOMPARE(m_view->starButton()->symbol(), QStringLiteral("star"));
    QCOMPARE(m_view->starButton()->label(), QStringLiteral("Add to favorites"));
    QTest::mouseClick(m_view->starButton(), Qt::LeftButton);
    // The star and the strip follow the click at once, so these checks run without a wait.
    QCOMPARE(m_view->starButton()->symbol(), QStringLiteral("star.fill"));
    QCOMPARE(m_view->starButton()->label(), QStringLiteral("Remove from favorites"));
    QPushButton* first = chip(0);
    QVERIFY(first);
    QCOMPARE(first->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(first->accessibleName(), QStringLiteral("Favorite, 127.0.0.1"));

    // A chip loads its page.
    m_model->go(m_site->url("/b"));
    waitForPage(m_site->url("/b"));
    QCOMPARE(m_view->starButton()->symbol(), QStringLiteral("star"));
    // The pointer to the chip is still good here because the favourites have not changed since it
    // was fetched. After the removal below it must not be used.
    QTest::mouseClick(first, Qt::LeftButton);
    waitForPage(m_site->url("/a"));
    QCOMPARE(m_view->starButton()->symbol(), QStringLiteral("star.fill"));

    // Its context menu removes it, and the star of its page goes back.
    Q_EMIT first->customContextMenuRequested(QPoint(2, 2));
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Remove from Favorites"));
    // trigger() runs the action without a click on the menu, so the menu stays open and has to be
    // closed by hand.
    menu->actions().first()->trigger();
    menu->close();
    QVERIFY(m_model->favorites().isEmpty());
    QCOMPARE(m_view->starButton()->symbol(), QStringLiteral("star"));
    QVERIFY(qobject_cast<QLabel*>(m_view->favoritesStrip()->items().value(0)));
    QVERIFY(m_view->favoriteChips().isEmpty());
}

void TestBrowserView::failureCardAndTryAgain()
{
    makeView();
    QVERIFY(m_view->failureCard()->isHidden());
    const QString refused = LoopbackSite::refusedUrl();
    m_model->go(refused);
    QTRY_VERIFY_WITH_TIMEOUT(m_view->failureCard()->isVisible(), 15000);
    QVERIFY(m_view->failureText()->text().contains("refused"));
    // Equal rectangles mean the card covers the page area exactly, leaving none of the old page in
    // sight.
    QCOMPARE(m_view->failureCard()->geometry(), m_view->webPage()->geometry());

    // With the field emptied, "Try Again" does nothing.
    QTest::mouseMove(m_view->addressField());
    QTRY_VERIFY(m_view->clearButton()->isShown());
    QTest::mouseClick(m_view->clearButton(), Qt::LeftButton);
    QCOMPARE(m_view->typed(), QString());
    QTest::mouseClick(m_view->tryAgainButton(), Qt::LeftButton);
    // There is no event to wait for when nothing should happen, so a fixed pause gives a wrong
    // load time to hide the card.
    QTest::qWait(300);
    QVERIFY(m_view->failureCard()->isVisible());

    // Typed text is loaded; the next navigation hides the card.
    m_view->addressField()->setText(m_site->url("/a"));
    QTest::mouseClick(m_view->tryAgainButton(), Qt::LeftButton);
    waitForPage(m_site->url("/a"));
    QVERIFY(m_view->failureCard()->isHidden());
}

void TestBrowserView::dropsOnTheToolbarAndStrip_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opens");
    // The rows spread over three targets, the field, the star and the strip, because a drop has to
    // work, or be refused, wherever it lands on the tool.
    QTest::newRow("link on the address field") << "address" << "link" << true;
    QTest::newRow("link on the strip") << "strip" << "link" << true;
    QTest::newRow("bookmark file on the strip") << "strip" << "bookmark" << true;
    QTest::newRow("mail address is refused") << "address" << "mail" << false;
    QTest::newRow("damaged bookmark is refused") << "star" << "damaged" << false;
}

void TestBrowserView::dropsOnTheToolbarAndStrip()
{
    QFETCH(QString, where);
    QFETCH(QString, kind);
    QFETCH(bool, opens);
    makeView();
    QMimeData data;
    if (kind == "link") {
        data.setUrls({QUrl(m_site->url("/dropped"))});
    } else if (kind == "mail") {
        data.setUrls({QUrl("mailto:someone@example.com")});
    } else {
        // A bookmark file is a property list with the address under the key URL. The damaged one
        // breaks off after the opening tags, so it holds no address to find.
        QFile file(m_dir->filePath("drop.webloc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kind == "bookmark" ? "<plist><dict><key>URL</key><string>" + m_site->url("/dropped").toUtf8()
                                            + "</string></dict></plist>"
                                      : QByteArray("<plist><dict>"));
        file.close();
        data.setUrls({QUrl::fromLocalFile(file.fileName())});
    }
    QWidget* target = where == "address" ? static_cast<QWidget*>(m_view->addressField())
                      : where == "star"  ? static_cast<QWidget*>(m_view->starButton())
                                         : static_cast<QWidget*>(m_view->favoritesStrip());
    // Drag events carry positions within the window, so the centre of the target is mapped from
    // its own coordinates to those of the tool view.
    const QPoint at = target->mapTo(m_view.get(), target->rect().center());
    QWindow* window = m_view->windowHandle();
    // The drag has to come before the drop: Qt hands a drop to the widget that took the drag, and
    // without one there would be no receiver.
    const auto over = QWindowSystemInterface::handleDrag(window, &data, at, Qt::CopyAction | Qt::LinkAction,
                                                         Qt::LeftButton, {});
    const auto dropped = QWindowSystemInterface::handleDrop(window, &data, at, Qt::CopyAction | Qt::LinkAction,
                                                            Qt::LeftButton, {});
    QCOMPARE(over.isAccepted(), opens);
    QCOMPARE(dropped.isAccepted(), opens);
    if (opens) {
        waitForPage(m_site->url("/dropped"));
        QCOMPARE(m_view->typed(), m_site->url("/dropped").mid(7));
    } else {
        QTest::qWait(300);
        QCOMPARE(m_model->currentURL(), m_site->url("/start"));
    }
}

// Tab goes from the address field to its clear button (shown while the
// field holds an address and is edited), the star and reload, then the
// favourite chips (made again whenever the favourites change) before the
// page; Return on a chip opens it, Shift+F10 opens its menu.
void TestBrowserView::byKeyboard()
{
    makeView();
    // Asks for the focus widget anew at every use, because nearly each key press in this test
    // moves it.
    const auto focus = [] { return QApplication::focusWidget(); };
    m_model->go(m_site->url("/a"));
    waitForPage(m_site->url("/a"));
    auto* field = m_view->findChild<SteadyTextField*>(QStringLiteral("browser.address"));
    // Keyboard focus goes to widgets of the active window, so the window is activated before the
    // field is focused.
    m_view->activateWindow();
    field->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Backtab);
    QCOMPARE(focus()->objectName(), QStringLiteral("browser.back"));
    // The first Tab goes from Back to the field and the second on to the clear button, which shows
    // itself because the field is being edited again.
    QTest::keyClick(focus(), Qt::Key_Tab);
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus()->objectName(), QStringLiteral("browser.clear"));
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus()->objectName(), QStringLiteral("browser.star"));
    QTest::keyClick(focus(), Qt::Key_Return);
    QCOMPARE(m_model->favorites().size(), 2);
    // Two favourites now, /start from init() and /a from the star. Tab skips hidden widgets, so
    // the new chip has to be visible before the walk goes on.
    QTRY_VERIFY(chip(1) && chip(1)->isVisible());
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus()->objectName(), QStringLiteral("browser.reload"));
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), chip(0));
    QCOMPARE(focus()->accessibleName(), QStringLiteral("Favorite, start"));
    QTest::keyClick(focus(), Qt::Key_Tab);
    QCOMPARE(focus(), chip(1));

    QTest::keyClick(focus(), Qt::Key_Backtab);
    QCOMPARE(focus(), chip(0));
    QTest::keyClick(focus(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("Remove from Favorites"));
    // The entry is already active when the menu opens from the keyboard, so Return alone could
    // choose it.
    QCOMPARE(menu->activeAction(), menu->actions().value(0));
    // Closed without choosing, so both favourites stay and chip(0) can still be opened below.
    menu->close();

    chip(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chip(0), Qt::Key_Return);
    waitForPage(m_site->url("/start"));
}

QTEST_MAIN(TestBrowserView)
#include "tst_browserview.moc"
