#include "core/LaunchOptions.h"

#include <QTest>

class TestLaunchOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsing_data();
    void parsing();
    void route_data();
    void route();
};

void TestLaunchOptions::parsing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("snapshot"); // "" when absent
    QTest::newRow("nothing") << QStringList {"app"} << false << "";
    QTest::newRow("open and snapshot") << QStringList {"app", "--open", "--snapshot", "/s"} << true << "/s";
    QTest::newRow("snapshot last has no value") << QStringList {"app", "--open", "--snapshot"} << true << "";
    QTest::newRow("first snapshot counts") << QStringList {"app", "--snapshot", "/a", "--snapshot", "/b"} << false << "/a";
    QTest::newRow("value is the next argument whatever it is")
        << QStringList {"app", "--snapshot", "--open"} << true << "--open";
    QTest::newRow("prefix of an option is not the option") << QStringList {"app", "--opened"} << false << "";
    QTest::newRow("case matters") << QStringList {"app", "--Open"} << false << "";
    QTest::newRow("program path never matches") << QStringList {"--open"} << false << "";
}

void TestLaunchOptions::parsing()
{
    QFETCH(QStringList, args);
    QTEST(LaunchOptions::has(args, QStringLiteral("--open")), "open");
    QTEST(LaunchOptions::valueOf(args, QStringLiteral("--snapshot")).value_or(QString()), "snapshot");
}

void TestLaunchOptions::route_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("sheet");
    QTest::newRow("csv") << "/x/a.csv" << true;
    QTest::newRow("capital CSV") << "/x/A.CSV" << true;
    QTest::newRow("tsv") << "/x/a.Tsv" << true;
    QTest::newRow("markdown") << "/x/Ideas.md" << false;
    QTest::newRow("no extension") << "/x/csv" << false;
    QTest::newRow("a hidden name has no extension") << "/x/.csv" << false;
}

void TestLaunchOptions::route()
{
    QFETCH(QString, path);
    QFETCH(bool, sheet);
    QCOMPARE(LaunchOptions::routeFor(path) == LaunchOptions::ImportRoute::sheet, sheet);
}

QTEST_GUILESS_MAIN(TestLaunchOptions)
#include "tst_launchoptions.moc"
