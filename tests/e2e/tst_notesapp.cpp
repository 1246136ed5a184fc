// The notes tool in the real application under Xvfb, typed into with real
// key events while another program (a sync client, a shell) writes the file
// of the open note.
#include "ProcessGuard.h"
#include "core/PanelSlide.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

// Xlib after Qt: its macros clash with Qt's names.
#include "X11Windows.h"

#include <algorithm>
#include <functional>
#include <memory>

class TestNotesApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outsideAppendSurvivesTheNextKeystroke();
    void keysDuringALoadActOnTheWholeNote_data();
    void keysDuringALoadActOnTheWholeNote();
    // Last: its rows share one running app, ended when the test case ends.
    void everydayEditsReachTheFile_data();
    void everydayEditsReachTheFile();
    void cleanupTestCase();
};

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clicks at (dx, dy) of the panel, unless they are empty, and types; false
// while there is no panel.
bool typeInto(const QString& dx, const QString& dy, const QString& text)
{
    QProcess typing;
    typing.start(QStringLiteral(XTEST_TYPE), {"tindelle", dx, dy, text});
    return typing.waitForFinished(30'000) && typing.exitCode() == 0;
}

// Types once, as soon as the panel has slid open (QTRY_VERIFY would type
// again when it checks its condition a last time). A click while the panel
// still slides would land below it, as a person's would.
bool typeOnceShown(const QString& dx, const QString& dy, const QString& text)
{
    QElapsedTimer waited;
    waited.start();
    while (!typeInto(QStringLiteral("-"), QStringLiteral("-"), QString())) {
        if (waited.elapsed() > 30'000)
            return false;
        QTest::qWait(100);
    }
    QTest::qWait(int(PanelSlide::kOpenSeconds * 1000) + 300);
    return typeInto(dx, dy, text);
}

// A data folder holding one note, and the notes tool chosen.
bool prepare(const QTemporaryDir& data, const QByteArray& text)
{
    if (!QDir().mkpath(data.filePath(QStringLiteral("Notes"))))
        return false;
    QFile file(data.filePath(QStringLiteral("Notes/AAAA.md")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    const QString suite =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json");
    QFile prefs(suite);
    return QDir().mkpath(QFileInfo(suite).absolutePath()) && prefs.open(QIODevice::WriteOnly)
           && prefs.write(QJsonDocument(QJsonObject {{"tool", "notes"}}).toJson()) > 0;
}

} // namespace

void TestNotesApp::outsideAppendSurvivesTheNextKeystroke()
{
    QTemporaryDir data;
    QVERIFY(prepare(data, "Shopping\n"));
    const QString note = data.filePath(QStringLiteral("Notes/AAAA.md"));
    QFile file(note);

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);

    // A click on the page below the text puts the caret at its end.
    QVERIFY(typeOnceShown("100", "200", QStringLiteral("tea")));
    QTRY_COMPARE_WITH_TIMEOUT(contents(note), QByteArray("Shopping\ntea"), 10'000);

    // Another program appends a line; the next keystroke comes at once,
    // before or after the app heard of it: both end in the file, the key
    // where the caret was.
    QVERIFY(file.open(QIODevice::Append));
    file.write("\nmilk\n");
    file.close();
    QVERIFY(typeInto("-", "-", QStringLiteral("s")));
    const auto both = [&] {
        const QByteArray now = contents(note);
        return now == "Shopping\nteas\nmilk\n";
    };
    QTRY_VERIFY_WITH_TIMEOUT(both(), 10'000);
    // And nothing writes either of them away afterwards.
    QTest::qWait(500);
    QVERIFY2(both(), contents(note).constData());
    QCOMPARE(app.state(), QProcess::Running);
}

namespace {

// A million lines, which take the editor the longest to take in.
QByteArray shortLines()
{
    QByteArray text = "first line\n";
    for (int i = 0; text.size() < 2'000'000 - 16; ++i)
        text += i % 100 ? "x\n" : "line\n";
    return text;
}

} // namespace

void TestNotesApp::keysDuringALoadActOnTheWholeNote_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray text = shortLines();
    QTest::newRow("Ctrl+End reaches the true end") << QStringLiteral("{ctrl+End}X") << text + "X";
    QTest::newRow("Ctrl+A selects all of it") << QStringLiteral("{ctrl+a}X") << QByteArray("X");
    QTest::newRow("keys land at the caret") << QStringLiteral("{ctrl+Home}QR") << "QR" + text;
}

// A 2 MB note comes into the editor in parts; keys typed the moment it shows
// act on the whole note as the user sees it, none lost.
void TestNotesApp::keysDuringALoadActOnTheWholeNote()
{
    QFETCH(QString, keys);
    QFETCH(QByteArray, expected);
    QTemporaryDir data;
    QVERIFY(prepare(data, shortLines()));
    const QString note = data.filePath(QStringLiteral("Notes/AAAA.md"));

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);

    // Once the panel has slid open, a click on the first lines, then the
    // keys at once.
    QVERIFY(typeOnceShown(QStringLiteral("-"), QStringLiteral("-"), QString()));
    QTest::qWait(500);
    QVERIFY(typeInto(QStringLiteral("60"), QStringLiteral("75"), keys));
    QTRY_COMPARE_WITH_TIMEOUT(contents(note).size(), expected.size(), 20'000);
    QCOMPARE(contents(note), expected);
    QCOMPARE(app.state(), QProcess::Running);
}

namespace {

// The note shapes of the everyday table, each a note of its own whose file
// holds it; each is named "Row", so the title (and the chevron after it)
// stands at the same place whichever note is shown.
struct Shape {
    const char* name;
    QByteArray text;
    QByteArray feed;
};

const QList<Shape>& shapes()
{
    static const QList<Shape> all {
        {"ending in LF", "Row\nbread\n", "\n"},
        {"ending in CR LF", "Row\r\nbread\r\n", "\r\n"},
        {"without a final break", "Row\nbread", "\n"},
        {"a long line before", "Row\n" + QByteArray("lorem ipsum ").repeated(250) + "end\n", "\n"},
    };
    return all;
}

// Where the panel's parts are, from its top left corner.
const QString kChevronX = QStringLiteral("49");
const QString kChevronY = QStringLiteral("18");
const QString kNewNoteX = QStringLiteral("208");
const QString kEditorX = QStringLiteral("100");
const QString kEditorY = QStringLiteral("200");

// One running app for every row, over a data folder holding a note per row.
struct EverydayApp {
    QTemporaryDir data;
    QProcess process;
};
std::unique_ptr<EverydayApp> everyday;

// Whether one of the app's menus is open: a window of its own that the
// window manager does not frame, taller than a tooltip.
bool menuOpen()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window menu = X11Windows::largest(dpy, DefaultRootWindow(dpy), "tindelle", [dpy](Window w) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(dpy, w, &attributes) && attributes.override_redirect && attributes.height > 60;
    });
    XCloseDisplay(dpy);
    return menu != 0;
}
// Each row's note, by the row's name, in row order: the note of a row
// without one (a new note) is empty.
QList<std::pair<QByteArray, QByteArray>> everydayNotes;

QString rowNote(int row)
{
    return everyday->data.filePath(QStringLiteral("Notes/N%1.md").arg(row, 3, 10, QLatin1Char('0')));
}

} // namespace

void TestNotesApp::everydayEditsReachTheFile_data()
{
    QTest::addColumn<QByteArray>("shape");
    // The keys typed after a click into the note's editor.
    QTest::addColumn<QString>("keys");
    // What the file holds once they are in; another program's version
    // written then ("%1" standing for the file as it is), what the app makes
    // of it (if it writes anything), and the keys typed after that.
    QTest::addColumn<QByteArray>("typedIn");
    QTest::addColumn<QByteArray>("outside");
    QTest::addColumn<QByteArray>("takenIn");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QByteArray>("expected");

    struct Sequence {
        const char* name;
        QString keys;
        std::function<QByteArray(const QByteArray& text, const QByteArray& feed)> result;
    };
    const QList<Sequence> sequences {
        {"Return, Return, type", QStringLiteral("{ctrl+End}{Return}{Return}milk and eggs"),
         [](const QByteArray& t, const QByteArray& n) -> QByteArray { return t + n + n + "milk and eggs"; }},
        {"list item, Return, Return", QStringLiteral("{ctrl+End}- milk{Return}{Return}eggs"),
         [](const QByteArray& t, const QByteArray& n) -> QByteArray { return t + "- milk" + n + n + "eggs"; }},
        {"markers on empty last lines", QStringLiteral("{ctrl+End}{Return}# head{Return}> quote{Return}1. one{Return}* star"),
         [](const QByteArray& t, const QByteArray& n) -> QByteArray {
             return t + n + "# head" + n + "> quote" + n + "1. one" + n + "* star";
         }},
        {"Ctrl+A, Return, type", QStringLiteral("{ctrl+a}{Return}fresh"),
         [](const QByteArray&, const QByteArray& n) -> QByteArray { return n + "fresh"; }},
        {"Backspace at a line's start", QStringLiteral("{ctrl+Home}{Down}{BackSpace}x"),
         [](const QByteArray& t, const QByteArray& n) -> QByteArray { return QByteArray(t).replace(3, n.size(), "x"); }},
        {"undo, redo", QStringLiteral("{ctrl+End}{Return}tea{ctrl+z}{ctrl+z}{ctrl+shift+z}"),
         [](const QByteArray& t, const QByteArray& n) -> QByteArray { return t + n; }},
        {"keypad Enter on an empty middle line", QStringLiteral("{ctrl+Home}{End}{KP_Enter}{KP_Enter}mid"),
         [](const QByteArray& t, const QByteArray& n) -> QByteArray { return "Row" + n + n + "mid" + t.mid(3); }},
    };
    // Every sequence in the LF and CR LF notes, some in the others.
    const QList<QList<int>> bySequence {{0, 1, 2, 3}, {0, 1, 2}, {0, 1, 3}, {0, 1}, {0, 1, 2, 3}, {0, 1, 2}, {0, 1, 3}};
    for (qsizetype s = 0; s < sequences.size(); ++s) {
        for (const int shape : bySequence[s]) {
            const Shape& note = shapes()[shape];
            const QByteArray tag = QByteArray(sequences[s].name) + ", " + note.name;
            everydayNotes.append({tag, note.text});
            QTest::newRow(tag.constData())
                << note.text << sequences[s].keys << QByteArray() << QByteArray() << QByteArray() << QString()
                << sequences[s].result(note.text, note.feed);
        }
    }
    everydayNotes.append({"undo after another program's change", shapes()[0].text});
    QTest::newRow("undo after another program's change")
        << shapes()[0].text << QStringLiteral("{ctrl+End}alpha{Return}") << shapes()[0].text + "alpha\n"
        << QByteArray("EXT TOP\n%1") << QByteArray() << QStringLiteral("{ctrl+z}{ctrl+z}")
        << "EXT TOP\n" + shapes()[0].text;
    // Another machine's line begun with the same words at the same moment:
    // the user's line stays theirs, and so does the caret.
    everydayNotes.append({"a line begun the same way elsewhere", shapes()[0].text});
    QTest::newRow("a line begun the same way elsewhere")
        << shapes()[0].text << QStringLiteral("{ctrl+End}call the") << shapes()[0].text + "call the"
        << QByteArray("%1 roofer") << shapes()[0].text + "call the\ncall the roofer" << QStringLiteral(" plumber")
        << shapes()[0].text + "call the plumber\ncall the roofer";
    // Last: a new note goes before the others in the menu.
    everydayNotes.append({QByteArray("a new note: Return, Return, type"), QByteArray()});
    QTest::newRow("a new note: Return, Return, type")
        << QByteArray() << QStringLiteral("Shopping{Return}{Return}milk and eggs") << QByteArray() << QByteArray()
        << QByteArray() << QString()
        << QByteArray("# Shopping\n\nmilk and eggs");
}

// The everyday sequences of edits in notes of every shape, typed with real
// keys into the running app: every key reaches the file at once, and the
// keys after it too.
void TestNotesApp::everydayEditsReachTheFile()
{
    QFETCH(QByteArray, shape);
    QFETCH(QString, keys);
    QFETCH(QByteArray, typedIn);
    QFETCH(QByteArray, outside);
    QFETCH(QByteArray, takenIn);
    QFETCH(QString, then);
    QFETCH(QByteArray, expected);

    if (!everyday) {
        // A note per row, the first row's newest, so the title menu lists
        // them in row order and the first is shown at the start.
        everyday = std::make_unique<EverydayApp>();
        QVERIFY(prepare(everyday->data, {}));
        QVERIFY(QFile::remove(everyday->data.filePath(QStringLiteral("Notes/AAAA.md"))));
        const QDateTime now = QDateTime::currentDateTime();
        QJsonObject names;
        for (qsizetype row = 0; row < everydayNotes.size(); ++row) {
            if (everydayNotes[row].second.isEmpty())
                continue;
            QFile file(rowNote(int(row)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(everydayNotes[row].second), everydayNotes[row].second.size());
            file.close();
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(now.addSecs(-60 * row), QFileDevice::FileModificationTime));
            names.insert(QFileInfo(file).completeBaseName(), QStringLiteral("Row"));
        }
        QFile namesFile(everyday->data.filePath(QStringLiteral("Notes/names.json")));
        QVERIFY(namesFile.open(QIODevice::WriteOnly));
        QVERIFY(namesFile.write(QJsonDocument(names).toJson()) > 0);
        namesFile.close();
        everyday->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        everyday->process.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", everyday->data.path(), "--open"});
        QVERIFY(everyday->process.waitForStarted(10'000));
        QVERIFY(typeOnceShown(QStringLiteral("-"), QStringLiteral("-"), QString()));
    }
    QCOMPARE(everyday->process.state(), QProcess::Running);
    const auto row = std::find_if(everydayNotes.cbegin(), everydayNotes.cend(),
                                  [](const auto& note) { return note.first == QTest::currentDataTag(); });
    QVERIFY(row != everydayNotes.cend());
    const int index = int(row - everydayNotes.cbegin());
    QString note;
    if (shape.isEmpty()) {
        // A new note, from the header's button.
        const QStringList before = QDir(everyday->data.filePath(QStringLiteral("Notes"))).entryList({"*.md"});
        QVERIFY(typeInto(kNewNoteX, kChevronY, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(
            QDir(everyday->data.filePath(QStringLiteral("Notes"))).entryList({"*.md"}).size() > before.size(), 10'000);
        for (const QString& name : QDir(everyday->data.filePath(QStringLiteral("Notes"))).entryList({"*.md"})) {
            if (!before.contains(name))
                note = everyday->data.filePath(QStringLiteral("Notes/") + name);
        }
    } else {
        // The row's note, chosen from the title menu with the keyboard.
        note = rowNote(index);
        QVERIFY(typeInto(kChevronX, kChevronY, QString()));
        QTRY_VERIFY_WITH_TIMEOUT(menuOpen(), 10'000);
        QVERIFY(typeInto(QStringLiteral("-"), QStringLiteral("-"),
                         QStringLiteral("{Down}").repeated(index + 1) + QStringLiteral("{Return}")));
    }
    // The click goes to the panel, not to a menu still closing.
    QTRY_VERIFY_WITH_TIMEOUT(!menuOpen(), 10'000);
    QVERIFY(typeInto(kEditorX, kEditorY, keys));
    if (!outside.isEmpty()) {
        // Another program writes once the keys are in, as sed -i or a sync
        // client does: a new file renamed over the note.
        QTRY_COMPARE_WITH_TIMEOUT(contents(note), typedIn, 10'000);
        QSaveFile file(note);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(outside).replace("%1", typedIn));
        QVERIFY(file.commit());
        if (!takenIn.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(contents(note), takenIn, 10'000);
        QVERIFY(typeInto(QStringLiteral("-"), QStringLiteral("-"), then));
    }
    QTRY_COMPARE_WITH_TIMEOUT(contents(note), expected, 10'000);
}

void TestNotesApp::cleanupTestCase()
{
    if (!everyday)
        return;
    everyday->process.terminate();
    if (!everyday->process.waitForFinished(10'000))
        everyday->process.kill();
    everyday.reset();
}

QTEST_GUILESS_MAIN(TestNotesApp)
#include "tst_notesapp.moc"
