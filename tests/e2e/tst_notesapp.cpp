// The notes tool in the real application under Xvfb, typed into with real
// key events while another program (a sync client, a shell) writes the file
// of the open note.
#include "ProcessGuard.h"
#include "core/PanelSlide.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestNotesApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outsideAppendSurvivesTheNextKeystroke();
    void keysDuringALoadActOnTheWholeNote_data();
    void keysDuringALoadActOnTheWholeNote();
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

QTEST_GUILESS_MAIN(TestNotesApp)
#include "tst_notesapp.moc"
