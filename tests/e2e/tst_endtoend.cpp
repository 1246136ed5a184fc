// Runs the built application as a user would, under Xvfb and a private
// session bus, each run pointed at its own data folder.
#include "ProcessGuard.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <set>

#include <unistd.h>

#ifdef TINDELLE_E2E_X11
#include "X11Windows.h"
#include <X11/Xatom.h>
#endif

namespace {

struct Run {
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

Run runApp(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(QStringLiteral(TINDELLE_BINARY), args);
    Run run;
    if (!p.waitForStarted(10'000))
        return run;
    run.finished = p.waitForFinished(timeoutMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished();
    }
    run.exitCode = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// More than a handful of colours, so a picture is not a blank fill.
int distinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(line[x]);
        if (colours.size() > 50)
            break;
    }
    return int(colours.size());
}

// Runs a desktop tool (xdotool) to the end; its standard output, trimmed.
QByteArray tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10'000))
        return "(did not finish)";
    return p.readAllStandardOutput().trimmed();
}

// Every file below a folder with its bytes, by relative path.
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

// The application's windows on screen whose width is within [minWidth,
// maxWidth]: its tray icon is small, its panel at least 230 wide.
int shownWindows(const QString& xdotool, int minWidth, int maxWidth)
{
    int found = 0;
    const QByteArray ids = tool(xdotool, {"search", "--onlyvisible", "--class", "tindelle"});
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        const QByteArray shell = tool(xdotool, {"getwindowgeometry", "--shell", QString::fromLatin1(id.trimmed())});
        for (const QByteArray& line : shell.split('\n')) {
            if (line.startsWith("WIDTH=")) {
                const int width = line.mid(6).toInt();
                found += width >= minWidth && width <= maxWidth ? 1 : 0;
            }
        }
    }
    return found;
}

// The tray's icon window, or nothing.
QByteArray trayIcon(const QString& xdotool)
{
    const QByteArray ids = tool(xdotool, {"search", "--onlyvisible", "--class", "tindelle"});
    for (const QByteArray& id : ids.split('\n')) {
        const QByteArray shell = tool(xdotool, {"getwindowgeometry", "--shell", QString::fromLatin1(id.trimmed())});
        for (const QByteArray& line : shell.split('\n')) {
            if (line.startsWith("WIDTH=") && line.mid(6).toInt() > 0 && line.mid(6).toInt() <= 64)
                return id.trimmed();
        }
    }
    return {};
}

// A desktop tray (trayer) on the screen's top edge.
void startTray(QProcess& tray)
{
    tray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                          "24", "--transparent", "false"});
}

// Once the app listens for later starts, it has finished starting.
bool appListens()
{
    return !QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                .entryList({QStringLiteral("tindelle-*.socket")}, QDir::System | QDir::Files)
                .isEmpty();
}

// A desktop panel's status-notifier watcher, as KDE's and others' trays
// put on the session bus: it records the items that register with it.
class NotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { m_items << service; }
    void RegisterStatusNotifierHost(const QString&) { }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void snapshotWritesEveryPicture();
    void formulaSelfTestPassesAndExitsZero_data();
    void formulaSelfTestPassesAndExitsZero();
    void importRoutesFiles_data();
    void importRoutesFiles();
    void secondStartHandsItsImportOver();
    void refusedImportIsTold_data();
    void refusedImportIsTold();
    void failedHandOverIsReported();
    void snapshotStartIsNeverHandedOver();
    void snapshotWithoutItsPicturesSaysWhy();
    void unusableDataFolderSaysWhy_data();
    void unusableDataFolderSaysWhy();
    void failedSavesAreToldAndLoseNothing_data();
    void failedSavesAreToldAndLoseNothing();
    void brokenPreferencesSurviveTheStart_data();
    void brokenPreferencesSurviveTheStart();
    void todoListLoadsAtLaunch();
    void panelStaysOnEveryDesktopAndCtrlQQuits();
    void trayStartedAfterTheAppGetsTheIcon();
    void notifierHostStartedAfterTheAppGetsTheItem();
    void secondStartClosesThePanelOnlyWithoutATray_data();
    void secondStartClosesThePanelOnlyWithoutATray();
};

void TestEndToEnd::snapshotWritesEveryPicture()
{
    QTemporaryDir data, shots;
    const Run run = runApp({"--data-dir", data.path(), "--snapshot", shots.path()}, 120'000);
    QVERIFY2(run.finished, "snapshot run did not quit by itself");
    QCOMPARE(run.exitCode, 0);

    QStringList expected {QStringLiteral("menubar-icon.png")};
    for (const char* scheme : {"light", "dark"}) {
        for (const char* tool : {"browser", "calendar", "todo", "notes", "sheet", "canvas", "clock", "settings"})
            expected << QStringLiteral("%1-%2.png").arg(QLatin1String(scheme), QLatin1String(tool));
    }
    QStringList found = QDir(shots.path()).entryList(QDir::Files);
    found.sort();
    QStringList want = expected;
    want.sort();
    QCOMPARE(found, want);
    for (const QString& name : expected) {
        const QImage image(shots.filePath(name));
        QVERIFY2(!image.isNull(), qPrintable(name));
        QVERIFY2(image.width() >= 100 && image.height() >= 100, qPrintable(name));
        QVERIFY2(distinctColours(image.convertToFormat(QImage::Format_ARGB32)) > 3, qPrintable(name + " is blank"));
    }
}

void TestEndToEnd::formulaSelfTestPassesAndExitsZero_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("English, United States") << QByteArray("en_US.UTF-8");
    QTest::newRow("German, comma decimal mark") << QByteArray("de_DE.UTF-8");
}

// The user's number format must not change the verdict: the fixture is
// written in one format and the test checks the formula language.
void TestEndToEnd::formulaSelfTestPassesAndExitsZero()
{
    QFETCH(QByteArray, locale);
    QTemporaryDir data;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--formula-test"});
    QVERIFY(p.waitForStarted(10'000));
    QVERIFY(p.waitForFinished(60'000));
    const QByteArray out = p.readAllStandardOutput();
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY2(out.trimmed().endsWith("ALL OK"), out.right(400).constData());
    QVERIFY2(out.contains("=SUM(B2:B4) \xe2\x86\x92 1,650.5 ok"), out.left(200).constData());
    QCOMPARE(p.exitCode(), 0);
}

void TestEndToEnd::importRoutesFiles_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("expectedInFile");
    QTest::addColumn<QString>("noteName");
    QTest::newRow("markdown becomes a note") << "Ideas.md" << QByteArray("# Ideas\n- more tea\n") << "Notes"
                                             << QByteArray("# Ideas\n- more tea\n") << "Ideas";
    QTest::newRow("Windows text becomes a UTF-8 note")
        << "Old notes.txt" << QByteArray("caf\xe9 \x85 \x80") << "Notes"
        << QByteArray("caf\xc3\xa9 \xe2\x80\xa6 \xe2\x82\xac") << "Old notes";
    QTest::newRow("capital CSV becomes a sheet")
        << "Budget.CSV" << QByteArray("Item,Cost\nRent,1200\n") << "Sheets" << QByteArray("\"Rent\"") << QString();
    QTest::newRow("UTF-16 CSV becomes a sheet")
        << "Unicode.csv" << QByteArray("\xff\xfeI\0t\0e\0m\0\t\0T\0e\0a\0\n\0", 20) << "Sheets" << QByteArray("\"Tea\"")
        << QString();
    QTest::newRow("a mark and a stray byte: the mark never shows")
        << "Marked.csv" << QByteArray("\xef\xbb\xbfName,Caf\xe9\n") << "Sheets" << QByteArray("\"Name\"") << QString();
}

void TestEndToEnd::importRoutesFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, folder);
    QFETCH(QByteArray, expectedInFile);
    QFETCH(QString, noteName);
    QTemporaryDir data, files, shots;
    QFile input(files.filePath(fileName));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write(bytes);
    input.close();
    // The import happens while launching; the snapshot option then ends the run.
    const Run run =
        runApp({"--data-dir", data.path(), "--import", input.fileName(), "--snapshot", shots.path()}, 120'000);
    QVERIFY(run.finished);
    const QDir dir(data.filePath(folder));
    bool found = false;
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        found |= f.readAll().contains(expectedInFile);
    }
    QVERIFY2(found, qPrintable(dir.entryList(QDir::Files).join(QLatin1Char(','))));
    if (folder == QLatin1String("Notes")) {
        QFile names(dir.filePath(QStringLiteral("names.json")));
        QVERIFY(names.open(QIODevice::ReadOnly));
        const QJsonObject map = QJsonDocument::fromJson(names.readAll()).object();
        QVERIFY(map.toVariantMap().values().contains(noteName));
    }
}

void TestEndToEnd::secondStartHandsItsImportOver()
{
    QTemporaryDir data, files;
    QProcess first;
    first.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path()});
    QVERIFY(first.waitForStarted(10'000));
    const auto stop = endedOnLeaving(first);
    // Give the first instance time to take its lock.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data.filePath(QStringLiteral(".tindelle.lock"))), 20'000);

    // Started from another folder with a relative path, as from a shell.
    QFile input(files.filePath(QStringLiteral("Handed.csv")));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write("Item,Cost\nHanded over,42\n");
    input.close();
    QProcess second;
    second.setWorkingDirectory(files.path());
    second.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--import", "Handed.csv"});
    QVERIFY(second.waitForFinished(30'000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    // The sheet appears in the first instance's data folder: it imported it.
    const QDir sheets(data.filePath(QStringLiteral("Sheets")));
    const auto imported = [&] {
        for (const QString& name : sheets.entryList(QDir::Files)) {
            QFile f(sheets.filePath(name));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("\"Handed over\""))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(imported(), 10'000);
    QCOMPARE(first.state(), QProcess::Running);
}

// A file the sheet can't take, given at launch, is told in a window of the
// app's own, as opening it from the menu would tell it.
void TestEndToEnd::refusedImportIsTold_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("sheet") << QStringLiteral("Archive.csv");
    QTest::newRow("note") << QStringLiteral("Archive.md");
}

void TestEndToEnd::refusedImportIsTold()
{
#ifdef TINDELLE_E2E_X11
    QFETCH(QString, fileName);
    QTemporaryDir data, files;
    QFile input(files.filePath(fileName));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write(QByteArray("PK\x03\x04\0\0", 6));
    input.close();
    QProcess app;
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--import", input.fileName(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);
    Display* dpy = XOpenDisplay(nullptr);
    QVERIFY(dpy);
    const auto closeDisplay = qScopeGuard([dpy] { XCloseDisplay(dpy); });
    const Atom iconName = XInternAtom(dpy, "_NET_WM_ICON_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    // A window's icon name is the alert's whole title.
    const auto titled = [&](Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(dpy, w, iconName, 0, 256, False, utf8, &type, &format, &count, &after, &value) != Success
            || !value)
            return false;
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value), qsizetype(count));
        XFree(value);
        return text == QStringLiteral("That file couldn't be opened");
    };
    QTRY_VERIFY_WITH_TIMEOUT(X11Windows::largest(dpy, DefaultRootWindow(dpy), "tindelle", titled) != 0, 30'000);
#else
    QFAIL("built without X11: the alert's window can't be looked for");
#endif
}

void TestEndToEnd::failedHandOverIsReported()
{
    // The folder is locked, but nobody listens: the second start says why
    // it cannot run and ends with status 1.
    QTemporaryDir data;
    QLockFile lock(data.filePath(QStringLiteral(".tindelle.lock")));
    QVERIFY(lock.tryLock(0));
    const Run second = runApp({"--data-dir", data.path(), "--open"}, 30'000);
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains("already running"), second.err.constData());
}

// A second start with "--snapshot" on a data folder in use takes no
// pictures through the running instance: it says why and ends with status 1,
// and the running one goes on untouched.
void TestEndToEnd::snapshotStartIsNeverHandedOver()
{
    QTemporaryDir data, shots;
    QProcess first;
    first.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path()});
    QVERIFY(first.waitForStarted(10'000));
    const auto stop = endedOnLeaving(first);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(data.filePath(QStringLiteral(".tindelle.lock"))), 20'000);
    const QString folder = shots.filePath(QStringLiteral("pictures"));
    const Run second = runApp({"--data-dir", data.path(), "--snapshot", folder, "--open"}, 30'000);
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.err.contains("already running") && second.err.contains("snapshot"), second.err.constData());
    QVERIFY(!QFileInfo::exists(folder));
    QTest::qWait(1500);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(!QFileInfo::exists(folder));
}

// A snapshot folder that can't be made: the run still goes to its end, then
// says which pictures are missing and ends with status 1, not 0.
void TestEndToEnd::snapshotWithoutItsPicturesSaysWhy()
{
    QTemporaryDir data, files;
    QFile blocker(files.filePath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = blocker.fileName() + QStringLiteral("/shots");
    const Run run = runApp({"--data-dir", data.path(), "--snapshot", folder}, 60'000);
    QVERIFY2(run.finished, "snapshot run did not quit by itself");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("could not write 17 of its pictures") && run.err.contains("menubar-icon.png"),
             run.err.constData());
}

// A data folder that is the problem is said so on the command line, never
// reported as another instance, and the app still starts: its documents live
// in memory and each failed save tells the user (see the test below). Only a
// name that is not valid text ends the start, since writing would go to
// another folder than the one named.
void TestEndToEnd::unusableDataFolderSaysWhy_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("byVariable");
    QTest::addColumn<QByteArray>("why");
    QTest::newRow("a file") << "file" << false << QByteArray("it is a file, not a folder");
    QTest::newRow("a file, by the variable") << "file" << true << QByteArray("it is a file, not a folder");
    QTest::newRow("under a file") << "under a file" << false << QByteArray("a file stands where");
    QTest::newRow("a loop of links") << "loop" << false << QByteArray("loop of symbolic links");
    QTest::newRow("longer than 4,096 bytes") << "long" << false << QByteArray("longer than 4,096 bytes");
    QTest::newRow("not writable") << "not writable" << false << QByteArray("can't be");
    QTest::newRow("bytes that are not UTF-8") << "not UTF-8" << false << QByteArray("not valid UTF-8");
    QTest::newRow("bytes that are not UTF-8, by the variable") << "not UTF-8" << true << QByteArray("not valid UTF-8");
}

void TestEndToEnd::unusableDataFolderSaysWhy()
{
    QFETCH(QString, setup);
    QFETCH(bool, byVariable);
    QFETCH(QByteArray, why);
    QTemporaryDir dir;
    QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("data")));
    if (setup == u"file" || setup == u"under a file") {
        QFile file(dir.filePath(QStringLiteral("data")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (setup == u"under a file")
            path += "/inside";
    } else if (setup == u"loop") {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("data"))));
    } else if (setup == u"long") {
        path += '/' + QByteArray(200, 'x').repeated(21);
    } else if (setup == u"not writable") {
        // Root may write anywhere it has permission bits for; a folder of
        // the process file system refuses even root.
        if (geteuid() == 0) {
            path = "/proc/1";
        } else {
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("data"))));
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("data")),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
    } else if (setup == u"not UTF-8") {
        path += "-caf\xe9";
    }

    // Through a shell, so the path reaches the program as raw bytes.
    qputenv("PATH_BYTES", path);
    QProcess p;
    const QString command = byVariable ? QStringLiteral("TINDELLE_DATA_DIR=\"$PATH_BYTES\" exec \"$0\"")
                                       : QStringLiteral("exec \"$0\" --data-dir \"$PATH_BYTES\"");
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command, QStringLiteral(TINDELLE_BINARY)});
    QVERIFY(p.waitForStarted(10'000));
    qunsetenv("PATH_BYTES");
    const auto stop = endedOnLeaving(p);
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("can't use the data folder"), 30'000);
    const bool refused = setup == u"not UTF-8";
    if (refused) {
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 30'000);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
    } else {
        // Still running once it had time to settle in.
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
    }
    err += p.readAllStandardError();
    QVERIFY2(err.contains(why), err.constData());
    QVERIFY2(!err.contains("already running"), err.constData());
    // Nothing was made in the folder's place.
    if (setup == u"not UTF-8")
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A data folder that can't be made, and a disk without room: the app starts,
// the panel opens, a change that can't be written is told once (over the
// panel, and named on the error output; another change of the same document
// tells nothing new), and what was on disk stays byte for byte as it was,
// also after quitting, which tries each of them once more.
void TestEndToEnd::failedSavesAreToldAndLoseNothing_data()
{
    QTest::addColumn<bool>("noRoom");
    // Root may write anywhere, so the folder is made impossible instead.
    QTest::newRow("data folder below a file") << false;
    // No file may grow at all, for root too; the app itself ignores the
    // size-limit signal the kernel would end it with.
    QTest::newRow("no room for a single byte") << true;
}

void TestEndToEnd::failedSavesAreToldAndLoseNothing()
{
    QFETCH(bool, noRoom);
    QTemporaryDir dir, files;
    QString data = dir.filePath(QStringLiteral("data"));
    if (noRoom) {
        // A sheet and a to-do list from before, whose reminder fell due: the
        // launch's rewrite of the list fails too.
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Sheets")));
        QFile sheet(data + QStringLiteral("/Sheets/0B1C2D3E-4F50-4617-8829-3A4B5C6D7E8F.json"));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write(R"({"id":"0B1C2D3E-4F50-4617-8829-3A4B5C6D7E8F","name":"Desk budget","cells":{"A1":"Lamp"}})");
        sheet.close();
        QFile todo(data + QStringLiteral("/To Do.json"));
        QVERIFY(todo.open(QIODevice::WriteOnly));
        todo.write(R"([{"id":"8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D80","text":"Pay rent","done":false,"remind":1000}])");
        todo.close();
    } else {
        QFile blocker(data);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();
        data += QStringLiteral("/inside");
    }
    const QMap<QString, QByteArray> before = filesBelow(dir.path());
    const auto importFile = [&files](const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return file.fileName();
    };
    // Started the same way each time, importing a file: a change the app
    // writes at once. The first start imports while launching.
    const auto start = [&](QProcess& process, const QString& import) {
        process.setEnvironment(QProcessEnvironment::systemEnvironment().toStringList()
                               << QStringLiteral("DATA_PATH=") + data << QStringLiteral("IMPORT_PATH=") + import);
        const QString command =
            (noRoom ? QStringLiteral("ulimit -f 0; ") : QString())
            + QStringLiteral("exec \"$0\" --data-dir \"$DATA_PATH\" --import \"$IMPORT_PATH\" --open");
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command, QStringLiteral(TINDELLE_BINARY)});
    };
    QProcess app;
    start(app, importFile(QStringLiteral("Budget.csv"), "Item,Cost\nRent,1200\n"));
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);

    // Each document is named once on the error output as it is told. A
    // disk without room also fails the preferences, told as "Settings".
    QByteArray err;
    const auto told = [&](const QString& name) {
        return err.count(
            (QStringLiteral("Tindelle couldn't save \u201c") + name + QStringLiteral("\u201d: ")).toUtf8());
    };
    const auto allTold = [&](const QStringList& names) {
        err += app.readAllStandardError();
        return std::all_of(names.cbegin(), names.cend(), [&](const QString& name) { return told(name) > 0; });
    };
    QTRY_VERIFY2_WITH_TIMEOUT(allTold({QStringLiteral("Budget")}), err.constData(), 60'000);

    // A second start can't take the folder's lock either: it hands its
    // import to the running app, whose open panel tells of the new note
    // (its text, and its name kept beside it) at once.
    QProcess second;
    start(second, importFile(QStringLiteral("Second.md"), "Plans for Monday\n"));
    QVERIFY(second.waitForFinished(30'000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT(allTold({QStringLiteral("Plans for Monday"), QStringLiteral("Second")}), err.constData(),
                              60'000);

    // Each document is told once, however often it failed.
    QTest::qWait(1000);
    err += app.readAllStandardError();
    for (const QString& name : {QStringLiteral("Budget"), QStringLiteral("Plans for Monday"), QStringLiteral("Second")})
        QVERIFY2(told(name) == 1, err.constData());
    QCOMPARE(app.state(), QProcess::Running);

    // Quitting tries each once more, says what it couldn't save, and ends
    // as asked.
    app.terminate();
    QVERIFY(app.waitForFinished(10'000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    err += app.readAllStandardError();
    QVERIFY2(err.contains("Tindelle quit without saving \u201cBudget\u201d"), err.constData());
    QCOMPARE(filesBelow(dir.path()), before);
}

// A preferences file broken by hand: the app starts, the file's bytes are
// kept beside it, and what could still be read is used and written back.
void TestEndToEnd::brokenPreferencesSurviveTheStart_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("toneReadable");
    QTest::newRow("trailing comma") << QByteArray("{\"tone\": \"mint\", \"hotKey\": 3,}") << true;
    QTest::newRow("truncated") << QByteArray("{\"tone\": \"mint\", \"supportHost\": \"exa") << true;
    QTest::newRow("top-level array") << QByteArray("[{\"tone\": \"mint\"}]") << false;
    QTest::newRow("3,000 levels of nesting")
        << "{\"tone\": \"mint\", \"deep\": " + QByteArray(3000, '[') + QByteArray(3000, ']') + "}" << true;
}

void TestEndToEnd::brokenPreferencesSurviveTheStart()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, toneReadable);
    QTemporaryDir config, data;
    const QByteArray ownConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", ownConfig); });
    const QDir folder(config.filePath(QStringLiteral("tindelle")));
    QVERIFY(QDir().mkpath(folder.path()));
    const QString path = folder.filePath(QStringLiteral("com.quorvel.Tindelle.tests.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QProcess app;
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path()});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);
    // The stores' first saves at start rewrite the file.
    const auto rewritten = [&] {
        QFile now(path);
        return folder.entryList(QDir::Files).size() == 2 && now.open(QIODevice::ReadOnly)
               && QJsonDocument::fromJson(now.readAll()).object().contains(QStringLiteral("currentSheet"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(rewritten(), 30'000);
    QCOMPARE(app.state(), QProcess::Running);

    const QStringList aside = folder.entryList({QStringLiteral("com.quorvel.Tindelle.tests (unreadable *).json")});
    QCOMPARE(aside.size(), 1);
    QFile kept(folder.filePath(aside.front()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    QFile now(path);
    QVERIFY(now.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(now.readAll()).object();
    QCOMPARE(written.value(QStringLiteral("tone")).toString(), toneReadable ? QStringLiteral("mint") : QString());
}

void TestEndToEnd::todoListLoadsAtLaunch()
{
    // Without a file the default list is shown and nothing is written.
    QTemporaryDir fresh, shots;
    QVERIFY(runApp({"--data-dir", fresh.path(), "--snapshot", shots.path()}, 120'000).finished);
    QVERIFY(QFile::exists(shots.filePath(QStringLiteral("light-todo.png"))));
    QVERIFY(!QFile::exists(fresh.filePath(QStringLiteral("To Do.json"))));

    // A reminder that fell due while the app was away is cleared at launch and
    // the file rewritten once; a test run shows no notification for it.
    QTemporaryDir data, shots2;
    QFile file(data.filePath(QStringLiteral("To Do.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"([{"id":"8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D80","text":"Pay rent","done":false,"remind":1000},)"
               R"({"id":"8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D81","text":"Book flights","done":true}])");
    file.close();
    const Run run = runApp({"--data-dir", data.path(), "--snapshot", shots2.path()}, 120'000);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    QVERIFY2(!saved.contains("remind") && saved.contains("Pay rent") && saved.contains("Book flights"),
             saved.constData());
}

// Under a window manager with four virtual desktops, as on a desktop
// session: switching desktops keeps the open panel on screen, and Ctrl+Q in
// the panel quits the app.
void TestEndToEnd::panelStaysOnEveryDesktopAndCtrlQQuits()
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString openboxPath = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    QVERIFY2(!xdotool.isEmpty() && !openboxPath.isEmpty(), "needs openbox and xdotool (scripts/setup.sh)");
    QProcess openbox;
    openbox.start(openboxPath, {});
    QVERIFY(openbox.waitForStarted(10'000));
    const auto stopWm = endedOnLeaving(openbox);
    // The window manager answers for the desktops once it has taken the screen.
    QTRY_VERIFY_WITH_TIMEOUT((tool(xdotool, {"set_num_desktops", "4"}), tool(xdotool, {"get_num_desktops"}) == "4"),
                             10'000);

    QTemporaryDir data;
    QProcess app;
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stopApp = endedOnLeaving(app);
    const QStringList findPanel {"search", "--onlyvisible", "--name", "^Tindelle$"};
    QByteArray panel;
    QTRY_VERIFY_WITH_TIMEOUT(!(panel = tool(xdotool, findPanel)).isEmpty(), 30'000);

    for (const char* desktop : {"2", "1", "0"}) {
        tool(xdotool, {"set_desktop", desktop});
        QTRY_COMPARE_WITH_TIMEOUT(tool(xdotool, {"get_desktop"}), QByteArray(desktop), 5'000);
        // Give the window manager the moment it takes to unmap what leaves.
        QTest::qWait(300);
        QCOMPARE(tool(xdotool, findPanel), panel);
    }

    tool(xdotool, {"windowactivate", "--sync", QString::fromLatin1(panel)});
    tool(xdotool, {"key", "--clearmodifiers", "ctrl+q"});
    QVERIFY2(app.waitForFinished(10'000), "Ctrl+Q did not quit");
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

// "Open at login" starts Tindelle beside the desktop's panel, which often
// brings up its tray later: the icon goes into the tray once it is there,
// comes back when the tray restarts, and a click on it opens the panel.
void TestEndToEnd::trayStartedAfterTheAppGetsTheIcon()
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(),
             "needs trayer and xdotool (scripts/setup.sh)");
    QTemporaryDir data;
    QProcess app;
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path()});
    QVERIFY(app.waitForStarted(10'000));
    const auto stopApp = endedOnLeaving(app);
    QTRY_VERIFY_WITH_TIMEOUT(appListens(), 30'000);
    QCOMPARE(trayIcon(xdotool), QByteArray());

    for (const char* when : {"tray started after the app", "tray restarted"}) {
        QProcess tray;
        startTray(tray);
        QVERIFY(tray.waitForStarted(10'000));
        const auto stopTray = endedOnLeaving(tray);
        QByteArray icon;
        QTRY_VERIFY2_WITH_TIMEOUT(!(icon = trayIcon(xdotool)).isEmpty(), when, 15'000);
        if (QByteArray(when) == "tray restarted")
            break;
        tool(xdotool, {"mousemove", "--window", QString::fromLatin1(icon), "11", "11", "click", "1"});
        QTRY_VERIFY2_WITH_TIMEOUT(shownWindows(xdotool, 230, 100'000) == 1, "a click on the icon opens the panel",
                                  10'000);
        tray.terminate();
        QVERIFY(tray.waitForFinished(10'000));
        QTRY_COMPARE_WITH_TIMEOUT(trayIcon(xdotool), QByteArray(), 10'000);
    }
    QCOMPARE(app.state(), QProcess::Running);
}

// The same with a tray that lives on the session bus: the app, started
// before any host was there, registers its item once one is.
void TestEndToEnd::notifierHostStartedAfterTheAppGetsTheItem()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), "needs a session bus (dbus-run-session)");
    QTemporaryDir data;
    QProcess app;
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path()});
    QVERIFY(app.waitForStarted(10'000));
    const auto stopApp = endedOnLeaving(app);
    QTRY_VERIFY_WITH_TIMEOUT(appListens(), 30'000);

    NotifierWatcher watcher;
    QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                   | QDBusConnection::ExportAllSignals));
    QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    const auto unregister = qScopeGuard([&] {
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    });
    Q_EMIT watcher.StatusNotifierHostRegistered();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.items().size(), 1, 15'000);
    QCOMPARE(app.state(), QProcess::Running);
}

void TestEndToEnd::secondStartClosesThePanelOnlyWithoutATray_data()
{
    QTest::addColumn<bool>("withTray");
    QTest::newRow("no tray") << false;
    QTest::newRow("a tray") << true;
}

// Without a tray, starting Tindelle again is the only way to the panel: a
// plain start opens and closes it as a click on the icon would, "--open"
// only opens it. With a tray, the icon closes it and a start only opens it.
void TestEndToEnd::secondStartClosesThePanelOnlyWithoutATray()
{
    QFETCH(bool, withTray);
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "needs xdotool (scripts/setup.sh)");
    QProcess tray;
    const auto stopTray = endedOnLeaving(tray);
    if (withTray) {
        startTray(tray);
        QVERIFY(tray.waitForStarted(10'000));
    }
    QTemporaryDir data;
    QProcess app;
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stopApp = endedOnLeaving(app);
    const auto panelShown = [&] { return shownWindows(xdotool, 230, 100'000) == 1; };
    QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 30'000);
    if (withTray)
        QTRY_VERIFY_WITH_TIMEOUT(!trayIcon(xdotool).isEmpty(), 15'000);
    QTRY_VERIFY_WITH_TIMEOUT(appListens(), 30'000);

    const auto startAgain = [&](const QStringList& extra) {
        const Run run = runApp(QStringList {"--data-dir", data.path()} + extra, 30'000);
        return run.finished && run.exitCode == 0;
    };
    QVERIFY(startAgain({}));
    if (withTray) {
        QTest::qWait(1000);
        QVERIFY(panelShown());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!panelShown(), 10'000);
    QVERIFY(startAgain({}));
    QTRY_VERIFY_WITH_TIMEOUT(panelShown(), 10'000);
    QVERIFY(startAgain({"--open"}));
    QTest::qWait(1000);
    QVERIFY(panelShown());
    QCOMPARE(app.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#ifdef Bool
// Xlib's Bool macro would turn the meta-object's QMetaType::Bool into QMetaType::int.
#undef Bool
#endif
#include "tst_endtoend.moc"
