// The browser in the real application under Xvfb: the web engine starts only
// when the browser is shown, and links and bookmark files dropped onto the
// tool from another program open as pages. A keyboard user's round with real
// key events, read back as a screen reader reads the app: Tab through pages
// and the failure card to the dock and back, pages that crash or stop
// answering, links to files, edits of an http address, favourites removed.
#include "AccessibleTree.h"
#include "browser/view/LoopbackSite.h"
#include "support/ChildProcesses.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Waits with the event loop running: the accessibility registry asks this
// process about its listeners, and keys wait on the answer.
bool xdotool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    return QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 30'000)
           && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// The page processes of the app (below the engine's helper that starts them).
QList<qint64> renderers(qint64 app)
{
    QList<qint64> found;
    QList<qint64> below {app};
    for (int depth = 0; depth < 3 && !below.isEmpty(); ++depth) {
        QList<qint64> next;
        for (qint64 parent : std::as_const(below)) {
            for (const ChildProcess& child : childProcesses(parent)) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(child.pid));
                if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
                    found << child.pid;
                next << child.pid;
            }
        }
        below = next;
    }
    return found;
}

// Children of `pid` whose command is the engine's helper process.
int engineProcesses(qint64 pid)
{
    const QList<ChildProcess> children = childProcesses(pid);
    return int(std::count_if(children.cbegin(), children.cend(),
                             [](const ChildProcess& child) { return child.command.startsWith("QtWebEngine"); }));
}

} // namespace

class TestBrowserApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void engineStartsOnlyWithTheBrowser_data();
    void engineStartsOnlyWithTheBrowser();
    void dropsFromAnotherProgramOpen();
    void aKeyboardUsersRound();

private:
    void start(const QString& tool, const QJsonArray& favorites = {});
    QString focusName() const;
    // Presses `key` and waits for the keyboard to move; the name it lands on.
    QString press(const QString& key);
    // Tab (or Shift+Tab) until `name` has the keyboard; the names passed.
    QStringList walk(bool forward, const QString& to, int limit = 30);
    bool shows(const QString& role, const QString& name) const;
    bool cardSays(const QString& text) const;
    void goTo(const QString& address);
    void toAddress();

    std::unique_ptr<AccessibleTree::Reader> m_a11y;
    int dropOnPanel(int dx, int dy, const QString& type, const QByteArray& data);

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<LoopbackSite> m_site;
    std::unique_ptr<QProcess> m_app;
};

void TestBrowserApp::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    m_site = std::make_unique<LoopbackSite>();
}

void TestBrowserApp::cleanup()
{
    if (m_app) {
        m_app->terminate();
        if (!m_app->waitForFinished(15'000))
            m_app->kill();
        m_app->waitForFinished();
    }
    m_app.reset();
    m_a11y.reset();
    m_site.reset();
    m_data.reset();
}

void TestBrowserApp::start(const QString& tool, const QJsonArray& chosenFavorites)
{
    // The test run's preferences: the chosen tool, and a first favourite on
    // the loopback site so the browser needs no network.
    const QString suite = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json");
    QDir().mkpath(QFileInfo(suite).absolutePath());
    QFile file(suite);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QJsonArray favorites = chosenFavorites.isEmpty()
                                     ? QJsonArray {QJsonObject {{"url", m_site->url("/start")}, {"name", "start"}}}
                                     : chosenFavorites;
    file.write(QJsonDocument(QJsonObject{{"tool", tool}, {"favorites", favorites}}).toJson());
    file.close();

    m_app = std::make_unique<QProcess>();
    m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // As with a screen reader running.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    m_app->setProcessEnvironment(env);
    m_app->start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", m_data->path(), "--open"});
    QVERIFY(m_app->waitForStarted(10'000));
}

int TestBrowserApp::dropOnPanel(int dx, int dy, const QString& type, const QByteArray& data)
{
    QProcess drop;
    drop.start(QStringLiteral(XDND_DROP),
               {"tindelle", QString::number(dx), QString::number(dy), type, QString::fromUtf8(data)});
    if (!drop.waitForFinished(30'000))
        return -1;
    return drop.exitCode();
}

void TestBrowserApp::engineStartsOnlyWithTheBrowser_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("engine");
    QTest::newRow("calendar chosen: no engine") << "calendar" << false;
    QTest::newRow("browser chosen: engine and its first page") << "browser" << true;
}

void TestBrowserApp::engineStartsOnlyWithTheBrowser()
{
    QFETCH(QString, tool);
    QFETCH(bool, engine);
    start(tool);
    if (engine) {
        QTRY_VERIFY_WITH_TIMEOUT(engineProcesses(m_app->processId()) > 0, 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(m_site->requests("/start") > 0, 30'000);
        return;
    }
    // The panel is up (it takes drops) well before we look.
    QTRY_VERIFY_WITH_TIMEOUT(dropOnPanel(10, 10, "text/plain", "nothing") != 2, 30'000);
    QTest::qWait(3000);
    QCOMPARE(engineProcesses(m_app->processId()), 0);
    QCOMPARE(m_site->requests("/start"), 0);
}

void TestBrowserApp::dropsFromAnotherProgramOpen()
{
    start("browser");
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests("/start") > 0, 30'000);

    // A link onto the address field, in the toolbar.
    QTRY_COMPARE_WITH_TIMEOUT(dropOnPanel(115, 18, "text/uri-list", m_site->url("/from-toolbar").toUtf8() + "\r\n"),
                              0, 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests("/from-toolbar") > 0, 30'000);

    // A bookmark file onto the page (the panel is at least 230 by 280).
    QFile bookmark(m_data->filePath("Link.webloc"));
    QVERIFY(bookmark.open(QIODevice::WriteOnly));
    bookmark.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>URL</key><string>"
                   + m_site->url("/bookmarked").toUtf8() + "</string></dict></plist>");
    bookmark.close();
    const QByteArray fileUri = QUrl::fromLocalFile(bookmark.fileName()).toEncoded() + "\r\n";
    QCOMPARE(dropOnPanel(115, 150, "text/uri-list", fileUri), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests("/bookmarked") > 0, 30'000);

    // A mail address on the toolbar is refused.
    QCOMPARE(dropOnPanel(115, 18, "text/uri-list", "mailto:someone@example.com\r\n"), 1);
}

QString TestBrowserApp::focusName() const
{
    const auto focus = m_a11y->focus();
    if (!focus)
        return {};
    const auto inner = m_a11y->innermostFocused(*focus);
    return (inner ? *inner : m_a11y->node(*focus)).name;
}

QString TestBrowserApp::press(const QString& key)
{
    const int moves = m_a11y->focusMoves();
    // Shift held by a key of its own: with a chord ("shift+Tab") right
    // after a plain Tab, the server's shift state can lag one key behind.
    const QStringList keys = key.startsWith(u"shift+")
                                 ? QStringList {"keydown", "Shift_L", "key", key.mid(6), "keyup", "Shift_L"}
                                 : QStringList {"key", key};
    if (!xdotool(keys))
        return QStringLiteral("(no key)");
    // The page hands the keyboard on through the engine, a moment later.
    QTest::qWaitFor([&] { return m_a11y->focusMoves() != moves; }, 5000);
    // Into the page: the page's host first, then the page's own object.
    for (int seen = -1; seen != m_a11y->focusMoves();) {
        seen = m_a11y->focusMoves();
        QTest::qWait(120);
    }
    return focusName();
}

QStringList TestBrowserApp::walk(bool forward, const QString& to, int limit)
{
    QStringList met;
    for (int i = 0; i < limit; ++i) {
        const QString name = press(forward ? QStringLiteral("Tab") : QStringLiteral("shift+Tab"));
        met << name;
        if (name == to)
            break;
    }
    return met;
}

bool TestBrowserApp::shows(const QString& role, const QString& name) const
{
    const auto app = m_a11y->application(QStringLiteral("Tindelle"));
    if (!app)
        return false;
    const QList<AccessibleTree::Node> nodes = m_a11y->findAll(*app, role);
    return std::any_of(nodes.cbegin(), nodes.cend(), [&](const AccessibleTree::Node& node) { return node.name == name; });
}

bool TestBrowserApp::cardSays(const QString& text) const
{
    const auto app = m_a11y->application(QStringLiteral("Tindelle"));
    if (!app)
        return false;
    const QList<AccessibleTree::Node> labels = m_a11y->findAll(*app, QStringLiteral("label"));
    return std::any_of(labels.cbegin(), labels.cend(),
                       [&](const AccessibleTree::Node& node) { return node.name.contains(text); });
}

void TestBrowserApp::toAddress()
{
    for (int i = 0; i < 30 && focusName() != u"Address"; ++i)
        press(QStringLiteral("shift+Tab"));
    QCOMPARE(focusName(), QStringLiteral("Address"));
}

void TestBrowserApp::goTo(const QString& address)
{
    // Shift+Tab to the address field, the whole text chosen, typed over.
    toAddress();
    QVERIFY(xdotool({"key", "ctrl+a"}));
    QVERIFY(xdotool({"type", "--delay", "20", "--", address}));
    QVERIFY(xdotool({"key", "Return"}));
}

void TestBrowserApp::aKeyboardUsersRound()
{
    m_a11y = std::make_unique<AccessibleTree::Reader>();
    QVERIFY2(m_a11y->isValid(), "no accessibility bus on the session bus");
    start("browser", QJsonArray {QJsonObject {{"url", m_site->url("/links/1")}, {"name", "start"}},
                                 QJsonObject {{"url", m_site->url("/links/0")}, {"name", "second"}}});
    QTRY_VERIFY_WITH_TIMEOUT(shows("web document", "Links 1"), 30'000);

    // Opened on the browser: the keyboard is in the address field, and the
    // page is read out by its title.
    QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("Address"), 10'000);

    // An edit of the shown address of an http page stays on http.
    QVERIFY(xdotool({"key", "End"}));
    QVERIFY(xdotool({"type", "--delay", "20", "?x=1"}));
    QVERIFY(xdotool({"key", "Return"}));
    QTRY_VERIFY2_WITH_TIMEOUT(m_site->requests("/links/1?x=1") > 0, qPrintable(m_site->paths().join(u' ')), 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(!shows("push button", "Try Again"), 10'000);

    // Tab goes through the page's links to the dock; Shift+Tab all the way
    // back round to it. The card of a page that didn't open is a stop too.
    struct Walk {
        QString address;
        QString shown; // a web document's or a button's name once it shows
        QStringList stops;
    };
    const QList<Walk> walks {
        {m_site->url("/links/0"), "Links 0", {"Favorite, second", "Links 0"}},
        {m_site->url("/links/1"), "Links 1", {"Favorite, second", "link 0"}},
        {m_site->url("/links/7"), "Links 7", {"link 0", "link 1", "link 2", "link 3", "link 4", "link 5", "link 6"}},
        {LoopbackSite::refusedUrl(), "Try Again", {"Favorite, second", "Try Again"}},
    };
    for (const Walk& w : walks) {
        goTo(w.address);
        QTRY_VERIFY_WITH_TIMEOUT(shows(w.shown.startsWith(u"Links") ? "web document" : "push button", w.shown), 30'000);
        QTest::qWait(1000);
        toAddress();
        const QStringList forward = walk(true, QStringLiteral("Browser"));
        QVERIFY2(forward.endsWith(QStringLiteral("Browser")), qPrintable(w.address + u": " + forward.join(u" | ")));
        const QStringList backward = walk(false, QStringLiteral("Browser"));
        QVERIFY2(backward.endsWith(QStringLiteral("Browser")) && backward.contains(u"Address"),
                 qPrintable(w.address + u" backwards: " + backward.join(u" | ")));
        QStringList reversed(backward.crbegin(), backward.crend());
        for (const QStringList& met : {forward, reversed}) {
            qsizetype from = 0;
            for (const QString& stop : w.stops) {
                const qsizetype at = met.indexOf(stop, from);
                QVERIFY2(at >= 0, qPrintable(w.address + u": " + stop + u" not met in order: " + met.join(u" | ")));
                from = at + 1;
            }
        }
    }

    // The page's process killed: the card says so, and Try Again from the
    // keyboard brings the page back.
    goTo(m_site->url("/links/1"));
    QTRY_VERIFY_WITH_TIMEOUT(!shows("push button", "Try Again") && shows("web document", "Links 1"), 30'000);
    const QList<qint64> pages = renderers(m_app->processId());
    QVERIFY(!pages.isEmpty());
    for (qint64 pid : pages)
        ::kill(pid_t(pid), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(cardSays("stopped working"), 30'000);
    const int before = m_site->requests("/links/1");
    toAddress();
    QCOMPARE(walk(true, QStringLiteral("Try Again")).last(), QStringLiteral("Try Again"));
    QVERIFY(xdotool({"key", "Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests("/links/1") > before, 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(!shows("push button", "Try Again") && shows("web document", "Links 1"), 30'000);

    // A page stuck in a script keeps no other page from showing, on its own
    // host or another one, and leaves no card over it.
    const QString otherHost = QString(m_site->url("/links/7")).replace("127.0.0.1", "localhost");
    for (const QString& next : {m_site->url("/links/7"), otherHost}) {
        goTo(m_site->url("/hang"));
        QTRY_VERIFY_WITH_TIMEOUT(shows("web document", "Hang"), 30'000);
        QTest::qWait(2000);
        goTo(next);
        QTRY_VERIFY_WITH_TIMEOUT(shows("web document", "Links 7"), 20'000);
        QVERIFY2(!shows("push button", "Try Again"), qPrintable(next));
    }

    // Links to a PDF and to an attachment say they weren't opened.
    for (const auto& [link, file] : {std::pair {"pdf", "file.pdf"}, std::pair {"attachment", "notes.txt"}}) {
        goTo(m_site->url("/files"));
        QTRY_VERIFY_WITH_TIMEOUT(!shows("push button", "Try Again") && shows("web document", "Files"), 30'000);
        toAddress();
        QCOMPARE(walk(true, QString::fromLatin1(link)).last(), QString::fromLatin1(link));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(cardSays(QString::fromLatin1(file)), 30'000);
    }

    // A favourite removed from the keyboard leaves the keyboard among the favourites.
    toAddress();
    QCOMPARE(walk(true, QStringLiteral("Favorite, start")).last(), QStringLiteral("Favorite, start"));
    QVERIFY(xdotool({"key", "Menu"}));
    QTest::qWait(500);
    QVERIFY(xdotool({"key", "Return"}));
    QTRY_VERIFY_WITH_TIMEOUT(!shows("push button", "Favorite, start"), 10'000);
    QTRY_COMPARE_WITH_TIMEOUT(focusName(), QStringLiteral("Favorite, second"), 10'000);
}

QTEST_GUILESS_MAIN(TestBrowserApp)
#include "tst_browserapp.moc"
