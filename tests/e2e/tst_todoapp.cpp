// The to-do tool in the real application under Xvfb, its list file changed
// by another program while it runs.
#include "ProcessGuard.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

QJsonObject item(const char* id, const char* text, bool done)
{
    return {{"id", id}, {"text", text}, {"done", done}};
}

void writeWhole(const QString& path, const QJsonArray& items)
{
    // As a sync service writes: a whole new file renamed over the old one.
    QFile temp(path + QStringLiteral(".part"));
    QVERIFY(temp.open(QIODevice::WriteOnly));
    temp.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    temp.close();
    QVERIFY(::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) == 0);
}

int click(int x, int y)
{
    QProcess p;
    p.start(QStringLiteral(X_CLICK), {"tindelle", QString::number(x), QString::number(y)});
    return p.waitForFinished(10'000) ? p.exitCode() : -1;
}

} // namespace

class TestTodoApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outsideEditSurvivesTheNextTick();
};

void TestTodoApp::outsideEditSurvivesTheNextTick()
{
    QTemporaryDir config, data;
    const QByteArray ownConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", ownConfig); });
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("tindelle"))));
    QFile prefs(config.filePath(QStringLiteral("tindelle/com.quorvel.Tindelle.tests.json")));
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"tool": "todo"})");
    prefs.close();

    const QString list = data.filePath(QStringLiteral("To Do.json"));
    const char* water = "8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D80";
    const char* bank = "8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D81";
    const char* added = "8E2D6C1A-4B7F-4E0A-9C3D-2F1B5A6E7D82";
    writeWhole(list, {item(water, "Water the plants", false), item(bank, "Call the bank", true)});

    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);
    const auto saved = [&] {
        QFile file(list);
        if (!file.open(QIODevice::ReadOnly))
            return QJsonArray();
        return QJsonDocument::fromJson(file.readAll()).array();
    };
    const auto doneOf = [&](const QJsonArray& items, const char* id) {
        for (const QJsonValue& v : items) {
            if (v.toObject().value("id").toString() == QLatin1String(id))
                return v.toObject().value("done").toBool() ? 1 : 0;
        }
        return -1;
    };

    // Tindelle ticks the first row (its check box is at 23, 77 of the panel)
    // once the panel is up: clicks before that reach nothing.
    for (int attempt = 0; attempt < 20 && doneOf(saved(), water) != 1; ++attempt) {
        click(23, 77);
        (void)QTest::qWaitFor([&] { return doneOf(saved(), water) == 1; }, 2000);
    }
    QCOMPARE(doneOf(saved(), water), 1);

    // Another program puts an item at the top while the list is open; the
    // list shows it a moment later, as its first row, and Tindelle ticks it.
    writeWhole(list, {item(added, "Added by another program", false), item(bank, "Call the bank", true),
                      item(water, "Water the plants", true)});
    QTest::qWait(1500);
    QCOMPARE(click(23, 77), 0);

    QTRY_COMPARE_WITH_TIMEOUT(doneOf(saved(), added), 1, 10'000);
    const QJsonArray items = saved();
    QCOMPARE(items.size(), 3);
    QCOMPARE(doneOf(items, water), 1);
    QCOMPARE(doneOf(items, bank), 1);
    QCOMPARE(app.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestTodoApp)
#include "tst_todoapp.moc"
