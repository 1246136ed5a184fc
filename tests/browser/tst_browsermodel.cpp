/*
 * These tests drive a real BrowserModel whose view factory returns a FakeWebView, so no web engine
 * runs. A test acts through the model or plays the engine through the fake's commit() and
 * delegate, then checks the model's state and the addresses the fake noted in loads. Settings live
 * in a fresh Defaults file per test, and a second Defaults on the same path shows what really
 * reached the disk. Stored values must be set before the model is made, since it reads its
 * favourites at the start. The first request for the view also loads the start page, so some tests
 * clear loads before counting.
 */
#include "FakeWebView.h"
#include "browser/BrowserModel.h"
#include "core/DefaultsFollower.h"
#include "core/SettledFile.h"
#include "platform/Defaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The browser model over a fake web view: making the view, favourites and
// their storage, the navigation callbacks, the failure state and its timeout.
class TestBrowserModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every test function and also around each data row,
    // so rows share no stored settings.
    void init();
    void cleanup();

    void viewIsMadeOnFirstUseOnly();
    void startPage_data();
    void startPage();
    void goAndOpen();
    void favoritesLoading_data();
    void favoritesLoading();
    void unreadableFavoritesAreKeptAside();
    void toggleFavorite_data();
    void toggleFavorite();
    void removeTakesEveryEqualEntry();
    void syncCopiesStateAndLastPage();
    void failureLifecycle();
    void timeoutShowsTheCardUntilCommit();
    void submitAndTryAgain();
    void endedProcess_data();
    void endedProcess();
    void refusedDownloadIsTold();
    void dropAfterModelIsGoneDoesNothing();
    void favoritesMerge_data();
    void favoritesMerge();
    void favoritesChangedElsewhereReachTheModel();

private:
    // Returns a model that has no view yet. Tests hold it in a local, so it is gone before
    // cleanup() drops the defaults it was built on.
    std::unique_ptr<BrowserModel> makeModel(bool testing = false);
    // The cast is unchecked and holds only for models from makeModel(), whose factory makes a
    // FakeWebView. The first call has side effects: it makes the view and loads the start page.
    FakeWebView* fake(BrowserModel& model) { return static_cast<FakeWebView*>(model.view()); }

    // Declared before m_defaults so that, by reverse destruction order, the directory outlives the
    // object that uses a file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Defaults> m_defaults;
};

void TestBrowserModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<Defaults>(m_dir->filePath("defaults.json"));
    // A fixed search host makes several results predictable: the start page without favourites,
    // the name of the default favourite and the address of a typed search.
    m_defaults->setValue("searchHost", "search.example");
}

void TestBrowserModel::cleanup()
{
    // The defaults go first, because destroying the QTemporaryDir deletes the directory their file
    // is in.
    m_defaults.reset();
    m_dir.reset();
}

std::unique_ptr<BrowserModel> TestBrowserModel::makeModel(bool testing)
{
    auto model = std::make_unique<BrowserModel>(*m_defaults, testing);
    model->setViewFactory([] { return std::make_unique<FakeWebView>(); });
    return model;
}

void TestBrowserModel::viewIsMadeOnFirstUseOnly()
{
    auto model = makeModel();
    // The spy has to exist before the first view() call, or the one signal it should count would
    // be missed.
    QSignalSpy made(model.get(), &BrowserModel::viewMade);
    QVERIFY(!model->isViewMade());
    QCOMPARE(model->address(), QString());

    FakeWebView* web = fake(*model);
    QVERIFY(model->isViewMade());
    QCOMPARE(made.count(), 1);
    QCOMPARE(web->userAgent, QString::fromLatin1(BrowserModel::kUserAgent));
    QCOMPARE(web->loads, QList<QUrl>{QUrl("https://search.example")});
    QCOMPARE(model->address(), QStringLiteral("search.example"));
    // Asking again must hand back the same object, with no second viewMade signal.
    QCOMPARE(model->view(), web);
    QCOMPARE(made.count(), 1);

    // Without a factory (no engine in this run) nothing is made and nothing breaks.
    BrowserModel bare(*m_defaults, false);
    QVERIFY(!bare.view());
    bare.go("example.com");
    bare.goBack();
    QVERIFY(!bare.isViewMade());
}

void TestBrowserModel::startPage_data()
{
    QTest::addColumn<bool>("testing");
    QTest::addColumn<QString>("lastPage");
    // An empty string is the marker for "store an empty list", which startPage() turns into an
    // empty array.
    QTest::addColumn<QString>("firstFavorite"); // empty: no favourites
    QTest::addColumn<QString>("expected");

    QTest::newRow("ordinary run ignores the last page") << false << "https://last.example/" << "https://fav.example/"
                                                        << "https://fav.example/";
    QTest::newRow("test run starts at the last page") << true << "https://last.example/" << "https://fav.example/"
                                                      << "https://last.example/";
    QTest::newRow("no favourites: search home") << false << "" << "" << "https://search.example";
    // Both candidates are local files here, so the choice falls through the last page and the
    // favourite to the search home.
    QTest::newRow("stored local file is never loaded")
        << true << "file:///etc/passwd" << "file:///home/x/secret.html" << "https://search.example";
    // Only the last page is refused in this row, so the next candidate, the favourite, is taken.
    QTest::newRow("stored script is never loaded") << true << "javascript:alert(1)" << "https://fav.example/"
                                                   << "https://fav.example/";
    QTest::newRow("stored data address is never loaded") << true << "data:text/html,x" << "" << "https://search.example";
}

void TestBrowserModel::startPage()
{
    QFETCH(bool, testing);
    QFETCH(QString, lastPage);
    QFETCH(QString, firstFavorite);
    QFETCH(QString, expected);
    m_defaults->setValue("lastPage", lastPage);
    QJsonArray favorites;
    if (!firstFavorite.isEmpty())
        favorites.append(QJsonObject{{"url", firstFavorite}, {"name", "x"}});
    // Stored even when empty: with the key absent the model would fall back to its default
    // favourite instead of having none.
    m_defaults->setValue("favorites", favorites);

    auto model = makeModel(testing);
    // startPage() is asked before the view exists; the next check then proves that making the view
    // loads that same address. value(0) gives an empty QUrl if nothing was loaded, so the
    // comparison fails rather than the list access.
    QCOMPARE(model->startPage(), expected);
    QCOMPARE(fake(*model)->loads.value(0), QUrl(expected));
}

void TestBrowserModel::goAndOpen()
{
    auto model = makeModel();
    QVERIFY(!model->isViewMade());
    // A first load makes the view, which starts at the start page first.
    model->go("  example.com ");
    FakeWebView* web = fake(*model);
    QCOMPARE(web->loads, (QList<QUrl>{QUrl("https://search.example"), QUrl("https://example.com")}));

    // Three inputs that must load nothing: blank text, a mailto address and an https address
    // without a host. The count stays at the two loads made above.
    model->go("   ");
    model->open(QUrl("mailto:a@example.com"));
    model->open(QUrl("https:///nohost"));
    QCOMPARE(web->loads.size(), 2);

    // Text with a space in it is not taken as an address but becomes a query on the stored search
    // host, with the space encoded as %20.
    model->go("two words");
    // open() accepts a local file, although a stored one is refused as a start page.
    model->open(QUrl::fromLocalFile("/tmp/page.html"));
    QCOMPARE(web->loads.mid(2), (QList<QUrl>{QUrl("https://search.example/search?q=two%20words"),
                                             QUrl::fromLocalFile("/tmp/page.html")}));
}

void TestBrowserModel::favoritesLoading_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstName");

    // Undefined is only a marker: the test then skips setValue(), so the key is really absent from
    // the file.
    QTest::newRow("nothing stored: the default") << QJsonValue(QJsonValue::Undefined) << 1 << "search.example";
    // An empty list that was stored differs from no list at all: the default favourite must not
    // come back.
    QTest::newRow("empty list stays empty") << QJsonValue(QJsonArray()) << 0 << "";
    QTest::newRow("stored list in order")
        << QJsonValue(QJsonArray{QJsonObject{{"url", "https://b.example/"}, {"name", "b"}},
                                 QJsonObject{{"url", "https://a.example/"}, {"name", "a"}}})
        << 2 << "b";
}

void TestBrowserModel::favoritesLoading()
{
    QFETCH(QJsonValue, stored);
    QFETCH(int, count);
    QFETCH(QString, firstName);
    if (!stored.isUndefined())
        m_defaults->setValue("favorites", stored);
    auto model = makeModel();
    QCOMPARE(model->favorites().size(), count);
    // first() may not be called on an empty list, hence the guard for the row with no entries.
    if (count)
        QCOMPARE(model->favorites().first().name, firstName);
    // Written back at every start, so a fresh install has the default on disk.
    Defaults reread(m_defaults->filePath());
    QCOMPARE(reread.value("favorites"), QJsonValue(favoritesToJson(model->favorites())));
}

void TestBrowserModel::unreadableFavoritesAreKeptAside()
{
    // One entry has no name and the other is a bare number. The list is refused as a whole: even
    // a.example is not taken over, and the model starts with the default favourite alone.
    const QJsonValue damaged(QJsonArray{QJsonObject{{"url", "https://a.example/"}}, 4});
    m_defaults->setValue("favorites", damaged);
    {
        auto model = makeModel();
        QCOMPARE(model->favorites(), QList<Favorite>{model->defaultFavorite()});
        // Starting does not overwrite what the user may still mend by hand.
        QCOMPARE(Defaults(m_defaults->filePath()).value("favorites"), damaged);

        // Changing the favourites saves them and keeps a copy of the old value.
        fake(*model)->commit(QUrl("https://www.news.example/"));
        // Toggling acts on the page just committed. As that page is no favourite yet, it is added,
        // and this is the first change that may replace the damaged value.
        model->toggleFavorite();
    }
    Defaults reread(m_defaults->filePath());
    QCOMPARE(reread.value("favoritesUnreadable"), damaged);
    // The two entries are the default favourite and the page just added.
    QCOMPARE(favoritesFromJson(reread.value("favorites"))->size(), 2);
}

void TestBrowserModel::toggleFavorite_data()
{
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QString>("name"); // empty: nothing is added
    QTest::newRow("www. goes") << QUrl("https://www.example.com/a") << "example.com";
    QTest::newRow("m. goes") << QUrl("https://m.example.com/") << "example.com";
    QTest::newRow("www.m. loses both") << QUrl("https://www.m.example.com/") << "example.com";
    // The prefix is "m." with its dot, so a host that merely starts with the letter m keeps its
    // full name.
    QTest::newRow("mobile stays") << QUrl("https://mobile.example.com/") << "mobile.example.com";
    QTest::newRow("local file has no host") << QUrl::fromLocalFile("/tmp/a.html") << "";
    QTest::newRow("blank page") << QUrl("about:blank") << "";
}

void TestBrowserModel::toggleFavorite()
{
    QFETCH(QUrl, page);
    QFETCH(QString, name);
    // Starting from an empty list leaves the toggled page as the only possible entry; the default
    // favourite would otherwise be in the comparison.
    m_defaults->setValue("favorites", QJsonArray());
    auto model = makeModel();
    fake(*model)->commit(page);
    // Created after the view is made and the page committed, so only signals from the toggles are
    // counted.
    QSignalSpy changed(model.get(), &BrowserModel::favoritesChanged);
    model->toggleFavorite();
    if (name.isEmpty()) {
        QVERIFY(model->favorites().isEmpty());
        QCOMPARE(changed.count(), 0);
        return;
    }
    QCOMPARE(model->favorites(), (QList<Favorite>{{page.toString(), name}}));
    QVERIFY(model->isFavorite());
    // The list must be on disk straight after the toggle, without waiting for the model to be
    // destroyed.
    QCOMPARE(favoritesFromJson(Defaults(m_defaults->filePath()).value("favorites")), model->favorites());
    model->toggleFavorite();
    QVERIFY(model->favorites().isEmpty());
    QVERIFY(!model->isFavorite());
    // One signal for adding and one for removing.
    QCOMPARE(changed.count(), 2);
}

void TestBrowserModel::removeTakesEveryEqualEntry()
{
    const Favorite a{"https://a.example/", "a"};
    const Favorite aRenamed{"https://a.example/", "A"};
    const Favorite b{"https://b.example/", "b"};
    // The list is a, b, aRenamed, a. Entries are equal only if address and name both match, so
    // removing a takes the first and the last, while aRenamed stays despite its equal address.
    m_defaults->setValue("favorites", favoritesToJson({a, b, aRenamed, a}));
    auto model = makeModel();
    model->remove(a);
    QCOMPARE(model->favorites(), (QList<Favorite>{b, aRenamed}));
}

void TestBrowserModel::syncCopiesStateAndLastPage()
{
    auto model = makeModel();
    FakeWebView* web = fake(*model);
    QSignalSpy address(model.get(), &BrowserModel::addressChanged);
    // Set before the commit, because the model copies the view's state when the page commits.
    web->back = true;
    web->commit(QUrl("https://a.example/?u=https://b.example&v=http://c.example"));
    QVERIFY(model->canGoBack());
    QVERIFY(!model->isLoading());
    QCOMPARE(model->currentURL(), QStringLiteral("https://a.example/?u=https://b.example&v=http://c.example"));
    // The schemes are stripped throughout the shown text, also inside the query, so it can't be
    // turned back into the real address. That is why currentURL() is kept beside it.
    QCOMPARE(model->address(), QStringLiteral("a.example/?u=b.example&v=c.example"));
    QCOMPARE(address.count(), 1);
    QCOMPARE(Defaults(m_defaults->filePath()).stringValue("lastPage"), model->currentURL());

    // A state update without an address keeps the last one.
    web->current = QUrl();
    web->loading = true;
    // sync() reads the state from the view again: the loading flag changes, but the empty address
    // does not replace the known one.
    model->sync();
    QVERIFY(model->isLoading());
    QCOMPARE(model->currentURL(), QStringLiteral("https://a.example/?u=https://b.example&v=http://c.example"));
}

void TestBrowserModel::failureLifecycle()
{
    auto model = makeModel();
    FakeWebView* web = fake(*model);
    QSignalSpy failure(model.get(), &BrowserModel::failureChanged);

    web->delegate->didStartProvisionalNavigation();
    // A cancelled load is not an error to show, so no card appears.
    web->delegate->didFailProvisionalNavigation(LoadFailure::cancel(QUrl("https://search.example")));
    QVERIFY(!model->failure());

    const auto dns = LoadFailure::from(LoadFailure::Domain::dns, -105, QUrl("https://nowhere.example/"));
    web->delegate->didFailProvisionalNavigation(dns);
    QCOMPARE(model->failure(), std::optional<QString>(dns.description));
    // The text on the card is meant for users and must not contain the engine's raw error names.
    QVERIFY(!dns.description.contains("ERR_"));

    // A failure after the page committed changes only the navigation state.
    web->delegate->didFailNavigation(LoadFailure::from(LoadFailure::Domain::connection, -101, {}));
    QCOMPARE(model->failure(), std::optional<QString>(dns.description));

    // Blank typed text starts nothing and leaves the card.
    model->go("  ");
    QVERIFY(model->failure());

    web->delegate->didStartProvisionalNavigation();
    QVERIFY(!model->failure());
    // Two changes: the DNS failure put the card up and the new navigation took it down. The
    // cancel, the failure after commit and the blank text sent no signal.
    QCOMPARE(failure.count(), 2);
}

void TestBrowserModel::timeoutShowsTheCardUntilCommit()
{
    auto model = makeModel();
    // Set before the view is made, since making it already starts a load.
    model->setRequestTimeout(50);
    FakeWebView* web = fake(*model);

    // Committed in time: no card later.
    web->commit(QUrl("https://search.example/"));
    // 120 ms is well past the 50 ms limit, so a limit still running after the commit would have
    // shown its card by now.
    QTest::qWait(120);
    QVERIFY(!model->failure());
    QVERIFY(!web->calls.contains("stop"));

    // A page that never answers is stopped and the card says why.
    model->go("slow.example");
    web->delegate->didStartProvisionalNavigation();
    QTRY_VERIFY(model->failure().has_value());
    QVERIFY(web->calls.contains("stop"));
    // The engine then reports the stop as cancelled, which keeps the card.
    web->delegate->didFailProvisionalNavigation(LoadFailure::cancel(QUrl("https://slow.example")));
    QVERIFY(model->failure());

    // A newer load cancelling an older one keeps the newer one's limit.
    web->calls.clear();
    model->go("first.example");
    model->go("second.example");
    // The cancel for first.example arrives when second.example is already under way. If it ended
    // the limit, second.example would never be stopped and the next check would run out of time.
    web->delegate->didFailProvisionalNavigation(LoadFailure::cancel(QUrl("https://first.example")));
    QTRY_VERIFY(web->calls.contains("stop"));

    // Stop pressed by the user ends the limit: no card afterwards.
    web->calls.clear();
    // A started navigation takes down the card left by second.example, so the last check speaks
    // only of third.example.
    web->delegate->didStartProvisionalNavigation();
    model->go("third.example");
    model->stop();
    QTest::qWait(120);
    QVERIFY(!model->failure());
}

void TestBrowserModel::submitAndTryAgain()
{
    auto model = makeModel();
    FakeWebView* web = fake(*model);
    web->commit(QUrl("http://192.168.1.1/?u=https://x.example"));
    // The shown text has lost the http scheme. Typed as it stands, it would be loaded with https,
    // which makes the next step matter.
    QCOMPARE(model->address(), QStringLiteral("192.168.1.1/?u=x.example"));

    // Return on the unedited field reloads the page as it is, not the
    // stripped text (which would turn into https and lose the inner address).
    web->loads.clear();
    model->submit(model->address());
    QCOMPARE(web->loads, QList<QUrl>{QUrl("http://192.168.1.1/?u=https://x.example")});

    // Edited text follows the typed-text rule.
    model->submit("other.example");
    QCOMPARE(web->loads.last(), QUrl("https://other.example"));

    // After a failed link, "Try Again" retries that link, not the page still shown.
    web->loads.clear();
    web->delegate->didStartProvisionalNavigation();
    web->delegate->didFailProvisionalNavigation(
        LoadFailure::from(LoadFailure::Domain::connection, -102, QUrl("https://broken.example/link")));
    // The text equals the shown address, which counts as unedited, so the address of the failed
    // load is used instead.
    model->tryAgain(model->address());
    QCOMPARE(web->loads, QList<QUrl>{QUrl("https://broken.example/link")});

    // Blank text retries nothing, even though a failed address is known; the count stays at the
    // one retry above.
    model->tryAgain("");
    model->tryAgain("  ");
    QCOMPARE(web->loads.size(), 1);
    // Edited text wins over the remembered failed link.
    model->tryAgain("edited.example");
    QCOMPARE(web->loads.last(), QUrl("https://edited.example"));
}

// The page's process ended: shown on the card with what happened; a load
// the user asked for while the page was stuck goes on once in a fresh one.
void TestBrowserModel::endedProcess_data()
{
    QTest::addColumn<bool>("unresponsive");
    QTest::addColumn<bool>("loadPending");
    QTest::addColumn<QString>("card"); // empty: no card
    QTest::addColumn<QString>("loadsAgain");
    QTest::newRow("crashed while shown") << false << false << "This page stopped working and was closed."
                                         << "https://shown.example/";
    // The card appears here, but trying again must go to the address the user asked for, not the
    // page that was still shown.
    QTest::newRow("crashed under a new load") << false << true << "This page stopped working and was closed."
                                              << "https://next.example";
    QTest::newRow("stuck while shown") << true << false << "This page stopped answering." << "https://shown.example/";
    // The only row without a card: the process was stuck and a load was waiting, so the model
    // carries on by itself.
    QTest::newRow("stuck under a new load: it goes on") << true << true << "" << "https://next.example";
}

void TestBrowserModel::endedProcess()
{
    QFETCH(bool, unresponsive);
    QFETCH(bool, loadPending);
    QFETCH(QString, card);
    QFETCH(QString, loadsAgain);
    auto model = makeModel();
    FakeWebView* web = fake(*model);
    web->commit(QUrl("https://shown.example/"));
    web->loads.clear();
    if (loadPending) {
        model->go("next.example");
        web->delegate->didStartProvisionalNavigation();
        // The engine cancels the load its process took with it.
        web->delegate->didFailProvisionalNavigation(LoadFailure::cancel(QUrl("https://next.example")));
    }
    // The argument tells a stuck process (true) from a crashed one (false). Any cancel reported
    // above must not have made the model forget the waiting address.
    web->delegate->webContentProcessDidTerminate(unresponsive);
    if (card.isEmpty()) {
        QVERIFY(!model->failure());
        QCOMPARE(web->loads.last(), QUrl(loadsAgain));
        // Only once: a page stuck again shows the card.
        web->delegate->webContentProcessDidTerminate(true);
        // The waiting load has been used up by the first restart, so this second end is treated
        // like a page stuck while shown.
        QCOMPARE(model->failure(), std::optional<QString>("This page stopped answering."));
        return;
    }
    QCOMPARE(model->failure(), std::optional<QString>(card));
    web->loads.clear();
    // Passing the unedited address lets the model choose the target: shown.example if nothing was
    // waiting, next.example if a load was.
    model->tryAgain(model->address());
    QCOMPARE(web->loads, QList<QUrl>{QUrl(loadsAgain)});
    // The page that then loads leaves no card over it.
    web->commit(QUrl(loadsAgain));
    QVERIFY(!model->failure());
}

void TestBrowserModel::refusedDownloadIsTold()
{
    auto model = makeModel();
    // A short limit, so that the wait at the end would reveal a timeout still running after the
    // refusal.
    model->setRequestTimeout(50);
    FakeWebView* web = fake(*model);
    web->commit(QUrl("https://shown.example/"));
    model->go("shown.example/report.pdf");
    web->delegate->didRefuseDownload(QUrl("https://shown.example/report.pdf"), "report.pdf");
    QVERIFY(model->failure());
    // The card names the file in curly quotes. If the check fails, the message prints the text
    // actually shown.
    QVERIFY2(model->failure()->contains(u"\u201Creport.pdf\u201D"), qPrintable(*model->failure()));
    // Told as a file, not as a page that took too long.
    QTest::qWait(120);
    QVERIFY(model->failure()->contains(u"report.pdf"));
}

void TestBrowserModel::dropAfterModelIsGoneDoesNothing()
{
    auto model = makeModel();
    FakeWebView* web = fake(*model);
    // The model installs this handler on the view; a drop loads the address like any other.
    web->onDrop(QUrl("https://dropped.example/"));
    QCOMPARE(web->loads.last(), QUrl("https://dropped.example/"));

    // The handler holds the model weakly; the view is released with the model,
    // so keep the handler alone and call it after the model is gone.
    const auto handler = web->onDrop;
    // The view is destroyed along with the model, so web dangles from here on and must not be used
    // again.
    model.reset();
    // There is nothing to compare: the test passes if the call returns without touching the
    // destroyed model.
    handler(QUrl("https://late.example/"));
}

using Favorites = QList<Favorite>;
// Lets a list of favourites be a test data column. It must stand outside the class and before the
// first addColumn that uses the type.
Q_DECLARE_METATYPE(Favorites)

void TestBrowserModel::favoritesMerge_data()
{
    // A three-way merge: base is the list both sides started from, so an entry missing on one side
    // can be told apart from an entry added on the other.
    QTest::addColumn<Favorites>("base");
    QTest::addColumn<Favorites>("ours");
    QTest::addColumn<Favorites>("theirs");
    QTest::addColumn<Favorites>("merged");
    const Favorite a {"https://a.example/", "a.example"};
    const Favorite b {"https://b.example/", "b.example"};
    const Favorite c {"https://c.example/", "c.example"};
    const Favorite d {"https://d.example/", "d.example"};
    // c stands first in theirs but comes last in the result, because our order is kept and their
    // additions are appended.
    QTest::newRow("added on each side: ours in order, then theirs")
        << Favorites {a} << Favorites {a, b} << Favorites {c, a} << Favorites {a, b, c};
    // a is in base but gone from theirs, so it is dropped although ours still has it. c is not in
    // base, so it is our addition and stays.
    QTest::newRow("removed there, added here")
        << Favorites {a, b} << Favorites {a, b, c} << Favorites {b} << Favorites {b, c};
    // Entries are matched by address, so "Bee" is still b, and our removal of b beats their new
    // name.
    QTest::newRow("removed here, renamed there: removed")
        << Favorites {a, b} << Favorites {a} << Favorites {a, {b.url, "Bee"}} << Favorites {a};
    // The same address was renamed twice, and our name wins. d is new on our side and is kept
    // after it.
    QTest::newRow("renamed on both sides: ours") << Favorites {a} << Favorites {{a.url, "Ours"}, d}
                                                 << Favorites {{a.url, "Theirs"}} << Favorites {{a.url, "Ours"}, d};
}

void TestBrowserModel::favoritesMerge()
{
    QFETCH(Favorites, base);
    QFETCH(Favorites, ours);
    QFETCH(Favorites, theirs);
    // QTEST compares the result with the "merged" column of the current row.
    QTEST(mergedFavorites(base, ours, theirs), "merged");
}

// Favourites synced from another machine while one is added here: the
// file and the chips hold both.
void TestBrowserModel::favoritesChangedElsewhereReachTheModel()
{
    // This default is static and not put back afterwards. The test is the last declared slot, so
    // in an ordinary run no other test follows with these timings.
    SettledFile::setDefaultTiming({100, 600, 5'000});
    followOutsideWrites(*m_defaults);
    auto model = makeModel();
    QSignalSpy changed(model.get(), &BrowserModel::favoritesChanged);
    // Nothing is stored, so the model starts with just this favourite, and it has written it to
    // the file that is opened below.
    const Favorite home = model->defaultFavorite();
    const Favorite theirs {"https://there.example/", "there.example"};
    const Favorite ours {"https://here.example/", "here.example"};

    const QString path = m_defaults->filePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The other settings are kept, so the outside write differs only in its favourites.
    QJsonObject values = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    values.insert("favorites", favoritesToJson({home, theirs}));
    // Emptied, a pause, then written: the empty moment is no version.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.flush();
    // Our change comes while the other writer's file is still empty. The base is {home}, ours is
    // {home, ours} and theirs will be {home, theirs}, so the merge must give {home, ours, theirs}.
    // Were the empty file taken as a version, favourites could look removed.
    model->setFavorites({home, ours});
    QTest::qWait(150);
    file.write(QJsonDocument(values).toJson());
    file.close();

    const Favorites both {home, ours, theirs};
    QTRY_COMPARE_WITH_TIMEOUT(model->favorites(), both, 3'000);
    // The model may hold the merged list before the file does, so the file is read only once the
    // defaults have nothing left waiting.
    QTRY_VERIFY(!m_defaults->isWaiting());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(favoritesFromJson(QJsonDocument::fromJson(file.readAll()).object().value("favorites")), both);
    // One signal for setFavorites() and one for the merge; the emptied file must not cause a
    // third.
    QCOMPARE(changed.count(), 2);
}

QTEST_GUILESS_MAIN(TestBrowserModel)
#include "tst_browsermodel.moc"
