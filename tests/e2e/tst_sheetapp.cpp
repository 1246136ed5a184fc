// The sheet tool in the real application under Xvfb, typed into with real
// keys (xdotool) by a user whose numbers are written the German way.
#include "ProcessGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// What xdotool printed; nothing when it failed.
std::optional<QString> xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

const char* kSheetId = "0B1C2D3E-4F50-4617-8829-3A4B5C6D7E8F";

} // namespace

class TestSheetApp : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typedNumbersFollowTheLocale();
};

// Typed into B1, B2, … one after the other, each ended with Return: every
// text is read as the number the grid would show that way.
void TestSheetApp::typedNumbersFollowTheLocale()
{
    struct Row {
        const char* typed;
        const char* stored;
    };
    const QList<Row> rows = {
        {"1.234,5", "1234.5"},                  // grouping and decimal comma, as the grid shows 1234.5
        {"3,14159", "3.14159"},                 // a decimal comma
        {"-0,5", "-0.5"},                       // a sign
        {"=ROUND(2.675,2)", "=ROUND(2.675,2)"}, // a formula keeps its syntax
        {"5,5 kg", "5,5 kg"},                   // a text stays a text
    };

    QTemporaryDir data;
    QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("Sheets"))));
    const QString sheetPath = data.filePath(QStringLiteral("Sheets/") + kSheetId + QStringLiteral(".json"));
    {
        QFile sheet(sheetPath);
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write(
            QJsonDocument(QJsonObject {{"id", kSheetId}, {"name", "Numbers"}, {"cells", QJsonObject {{"A1", "x"}}}})
                .toJson());
    }
    const QString suite =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/tindelle/com.quorvel.Tindelle.tests.json");
    QVERIFY(QDir().mkpath(QFileInfo(suite).absolutePath()));
    {
        QFile prefs(suite);
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(QJsonDocument(QJsonObject {{"tool", "sheet"}}).toJson());
    }

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TINDELLE_BINARY), {"--data-dir", data.path(), "--open"});
    QVERIFY(app.waitForStarted(10'000));
    const auto stop = endedOnLeaving(app);

    QString window;
    QElapsedTimer waited;
    waited.start();
    while (window.isEmpty() && waited.elapsed() < 60'000) {
        window = xdotool({"search", "--onlyvisible", "--classname", "tindelle"}).value_or(QString()).section(u'\n', -1);
        if (window.isEmpty())
            QTest::qWait(200);
    }
    QVERIFY2(!window.isEmpty(), "no panel came up");
    // Let the panel finish sliding open.
    QTest::qWait(1500);

    // B1 of the grid, in the panel's own coordinates.
    QVERIFY(xdotool({"mousemove", "--window", window, "125", "115", "click", "1"}));
    for (const Row& row : rows) {
        QVERIFY(xdotool({"type", "--delay", "30", "--", QString::fromUtf8(row.typed)}));
        QVERIFY(xdotool({"key", "Return"}));
    }

    const auto cells = [&] {
        QFile file(sheetPath);
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object().value("cells").toObject();
    };
    QTRY_COMPARE_WITH_TIMEOUT(cells().size(), 1 + int(rows.size()), 20'000);
    const QJsonObject stored = cells();
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(stored.value(QStringLiteral("B%1").arg(i + 1)).toString(), QString::fromUtf8(rows[i].stored));
}

QTEST_GUILESS_MAIN(TestSheetApp)
#include "tst_sheetapp.moc"
