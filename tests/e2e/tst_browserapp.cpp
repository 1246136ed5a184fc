// The browser in the real application under Xvfb: the web engine starts only
// when the browser is shown, and links and bookmark files dropped onto the
// tool from another program open as pages.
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

namespace {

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

private:
    void start(const QString& tool);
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
    m_site.reset();
    m_data.reset();
}

void TestBrowserApp::start(const QString& tool)
{
    // The test run's preferences: the chosen tool, and a first favourite on
    // the loopback site so the browser needs no network.
    const QString suite = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json");
    QDir().mkpath(QFileInfo(suite).absolutePath());
    QFile file(suite);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QJsonArray favorites{QJsonObject{{"url", m_site->url("/start")}, {"name", "start"}}};
    file.write(QJsonDocument(QJsonObject{{"tool", tool}, {"favorites", favorites}}).toJson());
    file.close();

    m_app = std::make_unique<QProcess>();
    m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

QTEST_GUILESS_MAIN(TestBrowserApp)
#include "tst_browserapp.moc"
