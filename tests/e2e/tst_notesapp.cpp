// The notes tool in the real application under Xvfb, typed into with real
// key events while another program (a sync client, a shell) writes the file
// of the open note.
#include "ProcessGuard.h"

#include <QDir>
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

} // namespace

void TestNotesApp::outsideAppendSurvivesTheNextKeystroke()
{
    QTemporaryDir data;
    QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("Notes"))));
    const QString note = data.filePath(QStringLiteral("Notes/AAAA.md"));
    QFile file(note);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Shopping\n");
    file.close();
    const QString suite = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json");
    QVERIFY(QDir().mkpath(QFileInfo(suite).absolutePath()));
    QFile prefs(suite);
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.write(QJsonDocument(QJsonObject{{"tool", "notes"}}).toJson());
    prefs.close();

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);

    // A click on the page below the text puts the caret at its end.
    QTRY_VERIFY_WITH_TIMEOUT(typeInto("100", "200", QStringLiteral("tea")), 30'000);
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

QTEST_GUILESS_MAIN(TestNotesApp)
#include "tst_notesapp.moc"
