// How the real application ends under Xvfb: a signal from the desktop quits
// it as the Quit command does, pending writes included, and so does the X
// server's end; a file-size limit
// is a failed write that is told and written again at quit, while every
// key still reaches the note; and one instance holds a data folder whatever
// state the folder is in.
#include "ProcessGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <optional>
#include <unistd.h>
#include <sys/resource.h>

// Xlib's names (Status, None ...) clash with Qt's: it comes last.
#include "X11Windows.h"

namespace {

const char* kCanvasId = "11111111-2222-4333-8444-555555555555";

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The test run's preferences: which tool the panel opens on, and so on.
void preferences(const QJsonObject& values)
{
    writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json"),
              QJsonDocument(values).toJson());
}

// Real pointer and key events: a click at (dx, dy) of the panel (none for
// "-"), then the text; false while there is no panel.
bool clickAndType(const QString& dx, const QString& dy, const QString& text)
{
    QProcess typing;
    typing.start(QStringLiteral(XTEST_TYPE), {"tindelle", dx, dy, text});
    return typing.waitForFinished(30'000) && typing.exitCode() == 0;
}

// Waits for the panel, then gives it a moment to settle before the user acts.
bool panelShows()
{
    if (!QTest::qWaitFor([] { return clickAndType(QStringLiteral("-"), QStringLiteral("-"), QString()); }, 30'000))
        return false;
    QTest::qWait(1000);
    return true;
}

// The colour at (dx, dy) of the panel as the screen shows it.
QColor panelPixel(int dx, int dy)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return {};
    // A window that goes away meanwhile is no reason to end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    QColor colour;
    const Window root = DefaultRootWindow(dpy);
    const Window panel = X11Windows::largest(dpy, root, "tindelle", [](Window) { return true; });
    int x = 0, y = 0;
    Window child = 0;
    // Read from the screen itself: the panel's own contents may be kept
    // off screen.
    if (panel && XTranslateCoordinates(dpy, panel, root, dx, dy, &x, &y, &child)) {
        if (XImage* image = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap)) {
            const unsigned long pixel = XGetPixel(image, 0, 0);
            colour = QColor(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff));
            XDestroyImage(image);
        }
    }
    XCloseDisplay(dpy);
    return colour;
}

// Starts the application on the data folder with its panel open, its
// error output on the test's.
bool startedOpen(QProcess& app, const QString& data)
{
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data, "--open"});
    return app.waitForStarted(10'000);
}

// A canvas of 100,000 red squares over the whole picture: large enough
// that writing it takes the writer thread a good while.
QByteArray largeCanvas()
{
    QByteArray items;
    items.reserve(100'000 * 96);
    for (int i = 0; i < 100'000; ++i) {
        if (i)
            items += ',';
        items += QStringLiteral(R"({"id":"%1","kind":"rect","x":0,"y":0,"w":1080,"h":1080,"color":3})")
                     .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                     .toLatin1();
    }
    return QByteArray(R"({"id":")") + kCanvasId + R"(","name":"Large","width":1080,"height":1080,"items":[)" + items
           + "]}";
}

// The file of the canvas kCanvasId in the data folder.
QString canvasFile(const QTemporaryDir& data)
{
    return data.filePath(QStringLiteral("Canvas/%1.json").arg(QLatin1String(kCanvasId)));
}

// A new run on the large canvas, with `more` preferences beside those that
// open the panel on it, and once it shows a rectangle added with the tool
// strip's square, which the app hands to its writer at once: a write that
// takes it a good while. False when the run ended first or the canvas
// never showed.
bool largeCanvasChanged(QProcess& app, const QTemporaryDir& data, QJsonObject more = {})
{
    writeFile(canvasFile(data), largeCanvas());
    more.insert(QStringLiteral("tool"), QStringLiteral("canvas"));
    more.insert(QStringLiteral("currentCanvas"), QLatin1String(kCanvasId));
    preferences(more);
    if (QTest::currentTestFailed() || !startedOpen(app, data.path()))
        return false;
    // The canvas is read after the panel shows; once it is, its middle is red.
    const auto loaded = [] {
        const QColor at = panelPixel(115, 140);
        return at.red() > 180 && at.green() < 120 && at.blue() < 120;
    };
    if (!QTest::qWaitFor([&] { return loaded() || app.state() != QProcess::Running; }, 30'000)) {
        qWarning("the large canvas never showed");
        return false;
    }
    if (app.state() != QProcess::Running) {
        qWarning("the run ended before the large canvas showed");
        return false;
    }
    if (!clickAndType(QStringLiteral("41"), QStringLiteral("45"), QString()))
        return false;
    QTest::qWait(300);
    return true;
}

// How many sheets in the data folder hold `text`.
int sheetsHolding(const QString& data, const QByteArray& text)
{
    const QDir sheets(data + QStringLiteral("/Sheets"));
    int found = 0;
    for (const QString& name : sheets.entryList(QDir::Files))
        found += contents(sheets.filePath(name)).contains(text) ? 1 : 0;
    return found;
}

qsizetype itemCount(const QString& path)
{
    return QJsonDocument::fromJson(contents(path)).object().value(QStringLiteral("items")).toArray().size();
}

// An X server of the test's own, which the test may end as a logout does
// while the application still runs on it; the test's helpers draw on it
// while it lives.
class OwnDisplay
{
public:
    OwnDisplay()
        : m_previous(qgetenv("DISPLAY"))
    {
        // The server finds a free display itself and says which on its
        // output; the display is taken once a client can open it. It must
        // not reset when that first client leaves: an application starting
        // during the reset can't connect.
        m_server.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        if (!m_server.waitForStarted(10'000))
            return;
        QByteArray number;
        const bool told = QTest::qWaitFor(
            [&] {
                number += m_server.readAllStandardOutput();
                return number.contains('\n') || m_server.state() != QProcess::Running;
            },
            10'000);
        number = number.trimmed();
        if (!told || number.isEmpty())
            return;
        const QByteArray name = ':' + number;
        const bool opens = QTest::qWaitFor(
            [&] {
                if (Display* dpy = XOpenDisplay(name.constData())) {
                    XCloseDisplay(dpy);
                    return true;
                }
                return m_server.state() != QProcess::Running;
            },
            10'000);
        if (opens && m_server.state() == QProcess::Running) {
            m_name = name;
            qputenv("DISPLAY", m_name);
        }
    }
    ~OwnDisplay()
    {
        end(SIGKILL);
        qputenv("DISPLAY", m_previous);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;

    bool isUp() const { return !m_name.isEmpty(); }
    void end(int signalNumber)
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_server.processId()), signalNumber);
        m_server.waitForFinished(10'000);
    }

private:
    QByteArray m_previous;
    QByteArray m_name;
    QProcess m_server;
};

} // namespace

class TestQuitApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The X server resets when its last client leaves, and a start in the
    // moment it resets finds no display: the test stays connected.
    void initTestCase()
    {
        m_keepDisplay = XOpenDisplay(nullptr);
        QVERIFY(m_keepDisplay);
    }
    void cleanupTestCase()
    {
        if (m_keepDisplay)
            XCloseDisplay(m_keepDisplay);
    }
    void signalAfterAChangeKeepsIt_data();
    void signalAfterAChangeKeepsIt();
    void typedTextIsKeptAtLogout_data();
    void typedTextIsKeptAtLogout();
    void fileSizeLimitIsAFailedWrite_data();
    void fileSizeLimitIsAFailedWrite();
    void secondStartOnABlockedFolderHandsOver();
    void displayLostAfterAChangeKeepsIt_data();
    void displayLostAfterAChangeKeepsIt();
    void signalDuringAnExportEndsAtOnce();
    void startWhileTheLastRunQuits_data();
    void startWhileTheLastRunQuits();
    void handOverToABusyRunIsDoneOnceOrNotAtAll();
    void keysWaitingAtASignalAreKept();

private:
    Display* m_keepDisplay = nullptr;
};

void TestQuitApp::signalAfterAChangeKeepsIt_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, as at logout") << int(SIGTERM);
    QTest::newRow("SIGINT, as from a terminal") << int(SIGINT);
    QTest::newRow("SIGHUP, as when the terminal goes") << int(SIGHUP);
}

// A rectangle added to a large canvas, then the signal within a moment:
// the writer's pending write finishes before the process ends, status 0.
void TestQuitApp::signalAfterAChangeKeepsIt()
{
    QFETCH(int, signalNumber);
    QTemporaryDir data;
    QProcess app;
    const auto stop = endedOnLeaving(app);
    QVERIFY(largeCanvasChanged(app, data));
    QVERIFY(::kill(pid_t(app.processId()), signalNumber) == 0);
    QVERIFY(app.waitForFinished(30'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(itemCount(canvasFile(data)), 100'001);
}

void TestQuitApp::typedTextIsKeptAtLogout_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("dx");
    QTest::addColumn<QString>("dy");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("displayEnds");
    struct Field {
        const char* name;
        const char* tool;
        const char* dx;
        const char* dy;
        const char* keys;
        const char* folder;
        QByteArray written;
    };
    // Where the parts lie in the panel at its smallest size (230 by 280).
    const Field fields[] = {
        {"a cell typed, not entered", "sheet", "126", "154", "4242", "Sheets", R"("B3":"4242")"},
        {"a sheet's name being typed", "sheet", "31", "19", "{ctrl+a}Home costs", "Sheets", R"("name":"Home costs")"},
        {"the add field", "todo", "76", "47", "Post the forms", "config", R"("todoDraft": "Post the forms")"},
        {"a note's text", "notes", "100", "200", "Post the forms", "Notes", "Post the forms"},
    };
    // The session's SIGTERM, or the X server ending under the app as at a
    // logout that ends it first: each field is settled either way, and the
    // run ends without a crash.
    for (const bool displayEnds : {false, true}) {
        for (const Field& field : fields) {
            QTest::addRow("%s, %s", field.name, displayEnds ? "display ends" : "SIGTERM")
                << field.tool << field.dx << field.dy << field.keys << field.folder << field.written << displayEnds;
        }
    }
}

// Keys typed into a field and not entered, then the session ends: what was
// typed is on disk when the run ends, status 0 after a signal.
void TestQuitApp::typedTextIsKeptAtLogout()
{
    QFETCH(QString, tool);
    QFETCH(QString, dx);
    QFETCH(QString, dy);
    QFETCH(QString, keys);
    QFETCH(QString, folder);
    QFETCH(QByteArray, written);
    QFETCH(bool, displayEnds);
    std::optional<OwnDisplay> display;
    if (displayEnds) {
        display.emplace();
        QVERIFY(display->isUp());
    }
    QTemporaryDir data;
    preferences({{"tool", tool}, {"testNoSlide", true}});

    QProcess app;
    QVERIFY(startedOpen(app, data.path()));
    const auto stop = endedOnLeaving(app);
    QVERIFY(panelShows());
    QVERIFY(clickAndType(dx, dy, keys));
    QTest::qWait(300);
    if (display)
        display->end(SIGTERM);
    else
        QVERIFY(::kill(pid_t(app.processId()), SIGTERM) == 0);
    QVERIFY(app.waitForFinished(30'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    if (!display)
        QCOMPARE(app.exitCode(), 0);
    const QDir where(folder == QLatin1String("config")
                         ? qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle")
                         : data.filePath(folder));
    bool found = false;
    for (const QString& name : where.entryList(QDir::Files))
        found = found || contents(where.filePath(name)).contains(written);
    QVERIFY2(found, written.constData());
}

void TestQuitApp::fileSizeLimitIsAFailedWrite_data()
{
    QTest::addColumn<bool>("roomBeforeQuitting");
    QTest::newRow("room again before the quit") << true;
    QTest::newRow("still no room at the quit") << false;
}

// Under a file-size limit smaller than the note, each key's write fails:
// the app stays up (the kernel's SIGXFSZ is ignored), tells of the note
// once, and every key typed reaches the note, none an alert. At the quit
// by signal the note is written again: with room it lands; without, the
// app names it on the error output and still ends with status 0.
void TestQuitApp::fileSizeLimitIsAFailedWrite()
{
    QFETCH(bool, roomBeforeQuitting);
    QTemporaryDir data;
    const QString note = data.filePath(QStringLiteral("Notes/AAAA.md"));
    const QByteArray old = "Shopping\n" + QByteArray(6000, 'x');
    writeFile(note, old);
    preferences({{"tool", "notes"}});

    QProcess app;
    app.setEnvironment(QProcessEnvironment::systemEnvironment().toStringList()
                       << QStringLiteral("DATA_PATH=") + data.path());
    // The soft limit only, in blocks of 512 or 1,024 bytes: the test may
    // raise it again, as a user freeing space would.
    app.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"), QStringLiteral("ulimit -S -f 4; exec \"$0\" --data-dir \"$DATA_PATH\" --open"),
               QStringLiteral(TINDELLE_BINARY)});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);

    QVERIFY(panelShows());
    QVERIFY(clickAndType(QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("FULLNOTE")));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += app.readAllStandardError())
                                 .contains("Tindelle couldn't save \u201cShopping\u201d: "
                                           "The file is larger than this system allows."),
                             10'000);
    QTest::qWait(500);
    QCOMPARE(app.state(), QProcess::Running);
    err += app.readAllStandardError();
    QCOMPARE(err.count("couldn't save"), 1);
    QCOMPARE(contents(note), old);

    if (roomBeforeQuitting) {
        rlimit limit {};
        QVERIFY(::prlimit(pid_t(app.processId()), RLIMIT_FSIZE, nullptr, &limit) == 0);
        limit.rlim_cur = limit.rlim_max;
        QVERIFY(::prlimit(pid_t(app.processId()), RLIMIT_FSIZE, &limit, nullptr) == 0);
    }
    QVERIFY(::kill(pid_t(app.processId()), SIGTERM) == 0);
    QVERIFY(app.waitForFinished(30'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    err += app.readAllStandardError();
    const QByteArray now = contents(note);
    if (roomBeforeQuitting) {
        // Every key, in the order typed.
        QVERIFY2(now.contains("FULLNOTE") && now.size() == old.size() + 8, now.left(40).constData());
        QVERIFY2(!err.contains("quit without saving"), err.constData());
    } else {
        QCOMPARE(now, old);
        QVERIFY2(err.contains("Tindelle quit without saving \u201cShopping\u201d: The file is larger than this "
                              "system allows."),
                 err.constData());
    }
}

// The first start finds its data folder blocked (a file stands where a
// folder on its path should be), so nothing can be written in it, its lock
// included. Once the way is free again, a second start must still find the
// first one and hand its import over instead of running beside it.
void TestQuitApp::secondStartOnABlockedFolderHandsOver()
{
    QTemporaryDir dir, files;
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    writeFile(blocker, "not a folder");
    const QString data = blocker + QStringLiteral("/data");
    QProcess first;
    first.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data});
    QVERIFY(first.waitForStarted(10'000));
    const auto stop = endedOnLeaving(first);
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += first.readAllStandardError()).contains("can't use the data folder"), 30'000);
    // Listening once the start is done.
    QTest::qWait(1500);

    QVERIFY(QFile::remove(blocker));
    writeFile(files.filePath(QStringLiteral("Handed.csv")), "Item,Cost\nHanded over,42\n");
    QProcess second;
    second.setWorkingDirectory(files.path());
    second.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data, "--import", "Handed.csv"});
    QVERIFY(second.waitForStarted(10'000));
    const auto stopSecond = endedOnLeaving(second);
    QVERIFY2(second.waitForFinished(30'000), "the second start runs beside the first");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    // The first one took the import, and with the way free it lands.
    const auto imported = [&] {
        const QDir sheets(data + QStringLiteral("/Sheets"));
        for (const QString& name : sheets.entryList(QDir::Files)) {
            if (contents(sheets.filePath(name)).contains("\"Handed over\""))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(imported(), 10'000);
}

void TestQuitApp::displayLostAfterAChangeKeepsIt_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("X server ends, as at logout") << int(SIGTERM);
    QTest::newRow("X server killed") << int(SIGKILL);
}

// The same large canvas and rectangle, but the X server goes 0.3 s later
// and takes the application's connection with it: the process ends, and
// the writer's pending write is on disk first.
void TestQuitApp::displayLostAfterAChangeKeepsIt()
{
    QFETCH(int, signalNumber);
    OwnDisplay display;
    QVERIFY(display.isUp());
    QTemporaryDir data;
    QProcess app;
    const auto stop = endedOnLeaving(app);
    QVERIFY(largeCanvasChanged(app, data));
    display.end(signalNumber);
    QVERIFY(app.waitForFinished(30'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(itemCount(canvasFile(data)), 100'001);
}

// A picture of 16,384 pixels a side takes tens of seconds to export. A
// signal a few seconds in ends the run within moments, leaves no picture,
// and a new start on the same folder runs.
void TestQuitApp::signalDuringAnExportEndsAtOnce()
{
    QTemporaryDir data, out;
    writeFile(data.filePath(QStringLiteral("Canvas/%1.json").arg(QLatin1String(kCanvasId))),
              QByteArray(R"({"id":")") + kCanvasId
                  + R"(","name":"Huge","width":16384,"height":16384,"items":[{"id":"22222222-2222-4333-8444-555555555555",)"
                    R"("kind":"rect","x":4000,"y":4000,"w":8000,"h":8000,"color":3}]})");
    const QString picture = out.filePath(QStringLiteral("Huge.png"));
    preferences({{"tool", "canvas"}, {"currentCanvas", kCanvasId}, {"testSaveFile", picture}, {"testSaveFormat", 0}});

    QProcess app;
    QVERIFY(startedOpen(app, data.path()));
    const auto stop = endedOnLeaving(app);
    QVERIFY(panelShows());
    // The title's menu, then "Export Canvas…".
    QVERIFY(clickAndType(QStringLiteral("43"), QStringLiteral("19"), QString()));
    QTest::qWait(1000);
    QVERIFY(clickAndType(QStringLiteral("97"), QStringLiteral("109"), QString()));
    QTest::qWait(3000);
    QCOMPARE(app.state(), QProcess::Running);
    QElapsedTimer ending;
    ending.start();
    QVERIFY(::kill(pid_t(app.processId()), SIGTERM) == 0);
    QVERIFY(app.waitForFinished(30'000));
    QVERIFY2(ending.elapsed() < 5000, qPrintable(QString::number(ending.elapsed())));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());

    QProcess again;
    again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    again.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path()});
    QVERIFY(again.waitForStarted(10'000));
    const auto stopAgain = endedOnLeaving(again);
    QVERIFY2(!again.waitForFinished(3000), "the new start did not run");
}

void TestQuitApp::startWhileTheLastRunQuits_data()
{
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("import");
    QTest::newRow("--open 0.1 s into the quit") << 100 << false;
    QTest::newRow("--open 0.6 s into the quit") << 600 << false;
    QTest::newRow("--import 0.3 s into the quit") << 300 << true;
}

// A large canvas changed, SIGTERM, and Tindelle started again while the
// quit still writes: the quit finishes its writes, then the new start runs
// (its panel shows, its import lands once), never "already running" and
// then nothing.
void TestQuitApp::startWhileTheLastRunQuits()
{
    QFETCH(int, afterMs);
    QFETCH(bool, import);
    QTemporaryDir data, files;
    writeFile(files.filePath(QStringLiteral("Handed.csv")), "Item,Cost\nHanded over,42\n");
    QProcess first;
    const auto stop = endedOnLeaving(first);
    QVERIFY(largeCanvasChanged(first, data, {{"testNoSlide", true}}));

    QVERIFY(::kill(pid_t(first.processId()), SIGTERM) == 0);
    QTest::qWait(afterMs);
    QProcess second;
    second.setWorkingDirectory(files.path());
    QStringList args {"--data-dir", data.path(), "--open"};
    if (import)
        args << "--import"
             << "Handed.csv";
    second.start(QStringLiteral(TINDELLE_BINARY), args);
    QVERIFY(second.waitForStarted(10'000));
    const auto stopSecond = endedOnLeaving(second);

    // It may have ended already while the second was being started.
    QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(30'000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(itemCount(canvasFile(data)), 100'001);
    // The only panel now is the new run's.
    QVERIFY2(panelShows(), second.readAllStandardError().constData());
    QCOMPARE(second.state(), QProcess::Running);
    if (import) {
        QTRY_COMPARE_WITH_TIMEOUT(sheetsHolding(data.path(), "\"Handed over\""), 1, 10'000);
    }
    second.terminate();
    QVERIFY(second.waitForFinished(30'000));
    QCOMPARE(second.exitCode(), 0);
    if (import)
        QCOMPARE(sheetsHolding(data.path(), "\"Handed over\""), 1);
}

// The running instance is too busy to answer (stopped here): a start that
// hands it an import gives up after its wait and says so, and the running
// one, once it goes on, imports nothing of it. Trying again imports once.
void TestQuitApp::handOverToABusyRunIsDoneOnceOrNotAtAll()
{
    QTemporaryDir data, files;
    writeFile(files.filePath(QStringLiteral("Handed.csv")), "Item,Cost\nHanded over,42\n");
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path()});
    QVERIFY(first.waitForStarted(10'000));
    const auto stop = endedOnLeaving(first);
    const auto stopped = qScopeGuard([&] { ::kill(pid_t(first.processId()), SIGCONT); });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data.filePath(QStringLiteral(".tindelle.lock"))), 20'000);
    // Listening once the start is done.
    QTest::qWait(1500);

    const auto importAgain = [&](QProcess& start) {
        start.setWorkingDirectory(files.path());
        start.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--import", "Handed.csv"});
        return start.waitForStarted(10'000) && start.waitForFinished(30'000);
    };
    QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);
    QProcess second;
    QVERIFY(importAgain(second));
    QCOMPARE(second.exitCode(), 1);
    const QByteArray said = second.readAllStandardError();
    QVERIFY2(said.contains("did not answer in time") && said.contains("nothing was opened or imported"),
             said.constData());
    QVERIFY(::kill(pid_t(first.processId()), SIGCONT) == 0);
    // Time for the first one to take up what waited for it.
    QTest::qWait(2000);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(sheetsHolding(data.path(), "\"Handed over\""), 0);

    QProcess third;
    QVERIFY(importAgain(third));
    QCOMPARE(third.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(sheetsHolding(data.path(), "\"Handed over\""), 1, 10'000);
    QTest::qWait(1000);
    QCOMPARE(sheetsHolding(data.path(), "\"Handed over\""), 1);
}

// In a note of one 20 MB line each key takes the app a good part of a
// second, so keys typed in a burst wait in the display's queue. The
// session's SIGTERM a second later must not overtake them: every key is in
// the file, in the order typed.
void TestQuitApp::keysWaitingAtASignalAreKept()
{
    QTemporaryDir data;
    const QString note = data.filePath(QStringLiteral("Notes/AAAA.md"));
    const QByteArray text = "Queue\n" + QByteArray("lorem ipsum ").repeated(20'000'000 / 12);
    writeFile(note, text);
    preferences({{"tool", "notes"}, {"testNoSlide", true}});

    QProcess app;
    QVERIFY(startedOpen(app, data.path()));
    const auto stop = endedOnLeaving(app);
    QVERIFY(panelShows());
    const QByteArray keys = "qwertyuiopas";
    QVERIFY(clickAndType(QStringLiteral("100"), QStringLiteral("200"), QString()));
    // Typed at a brisk pace, the way a person types a word or two.
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "needs xdotool (scripts/setup.sh)");
    QProcess typing;
    typing.start(xdotool, {"type", "--delay", "80", "--", QString::fromLatin1(keys)});
    QVERIFY(typing.waitForFinished(30'000));
    QTest::qWait(1000);
    QVERIFY(::kill(pid_t(app.processId()), SIGTERM) == 0);
    QVERIFY(app.waitForFinished(60'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    const QByteArray now = contents(note);
    QVERIFY2(now.contains(keys), qPrintable(QString::number(now.size() - text.size())));
    QCOMPARE(now.size(), text.size() + keys.size());
}

QTEST_GUILESS_MAIN(TestQuitApp)
#include "tst_quitapp.moc"
