/*
 * Checks how command-line arguments are read, which kind of import a file path leads to, and how
 * one launch's request is turned into a JSON message and read back. The hand-over rows go through
 * both the writing and the reading side, so they fix what survives the trip. A last test feeds
 * hand-made JSON to the reader alone. Nothing is shared between the tests, so they can run in any
 * order.
 */
#include "core/LaunchOptions.h"

#include <QJsonDocument>
#include <QTest>

class TestLaunchOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsing_data();
    void parsing();
    void route_data();
    void route();
    void handOver_data();
    void handOver();
    void handOverReadsOnlyWhatItKnows();
};

void TestLaunchOptions::parsing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("snapshot"); // "" when absent
    QTest::newRow("nothing") << QStringList {"app"} << false << "";
    QTest::newRow("open and snapshot") << QStringList {"app", "--open", "--snapshot", "/s"} << true << "/s";
    // No argument follows the option, so there is no value to return, and reading must not run
    // past the end of the list.
    QTest::newRow("snapshot last has no value") << QStringList {"app", "--open", "--snapshot"} << true << "";
    QTest::newRow("first snapshot counts") << QStringList {"app", "--snapshot", "/a", "--snapshot", "/b"} << false << "/a";
    // The two lookups do not know of each other: "--open" is taken as the snapshot's value and
    // still counts as an option of its own.
    QTest::newRow("value is the next argument whatever it is")
        << QStringList {"app", "--snapshot", "--open"} << true << "--open";
    QTest::newRow("prefix of an option is not the option") << QStringList {"app", "--opened"} << false << "";
    QTest::newRow("case matters") << QStringList {"app", "--Open"} << false << "";
    // The first argument is the program's path and is skipped, even when it is spelled like an
    // option.
    QTest::newRow("program path never matches") << QStringList {"--open"} << false << "";
}

void TestLaunchOptions::parsing()
{
    QFETCH(QStringList, args);
    // QTEST compares with the named column directly, so the expected values need no QFETCH.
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
    // The only dot starts the name, so "csv" is the name here and not an extension.
    QTest::newRow("a hidden name has no extension") << "/x/.csv" << false;
}

void TestLaunchOptions::route()
{
    QFETCH(QString, path);
    QFETCH(bool, sheet);
    // A false row says only that the route is not `sheet`.
    QCOMPARE(LaunchOptions::routeFor(path) == LaunchOptions::ImportRoute::sheet, sheet);
}

void TestLaunchOptions::handOver_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("importPath"); // "" when absent
    QTest::newRow("nothing asked") << QStringList {"app"} << false << "";
    QTest::newRow("open") << QStringList {"app", "--open"} << true << "";
    // The directory given to handOverMessage, "/home/me", is put in front of the relative path.
    QTest::newRow("relative import is made absolute")
        << QStringList {"app", "--import", "data/b.csv"} << false << "/home/me/data/b.csv";
    QTest::newRow("absolute import kept, cleaned") << QStringList {"app", "--open", "--import", "/tmp/x/../a.md"} << true
                                                   << "/tmp/a.md";
    QTest::newRow("import without a value") << QStringList {"app", "--import"} << false << "";
}

void TestLaunchOptions::handOver()
{
    QFETCH(QStringList, args);
    QFETCH(bool, open);
    QFETCH(QString, importPath);
    // Builds the message as the sender does and reads it as the receiver does. The path has to
    // become absolute on the sending side, because the reader drops relative ones.
    const LaunchOptions::HandOver read =
        LaunchOptions::readHandOver(LaunchOptions::handOverMessage(args, QStringLiteral("/home/me")));
    QCOMPARE(read.open, open);
    QCOMPARE(read.importPath.value_or(QString()), importPath);
}

void TestLaunchOptions::handOverReadsOnlyWhatItKnows()
{
    const auto read = [](const char* json) {
        return LaunchOptions::readHandOver(QJsonDocument::fromJson(json).object());
    };
    // Values of the wrong type are ignored, not converted: the string "yes" does not mean true,
    // and the result equals a default HandOver.
    QCOMPARE(read(R"({"open": "yes", "import": 3})"), LaunchOptions::HandOver {});
    // The message does not say which directory a relative path belongs to, so the path is dropped
    // instead of being resolved against the receiver's.
    QCOMPARE(read(R"({"import": "relative/a.csv"})"), LaunchOptions::HandOver {});
    // The unknown key "snapshot" is passed over without spoiling the two known ones.
    QCOMPARE(read(R"({"open": true, "import": "/a.csv", "snapshot": "/s"})"),
             (LaunchOptions::HandOver {true, QStringLiteral("/a.csv")}));
}

// These tests need no window, so they run without a display.
QTEST_GUILESS_MAIN(TestLaunchOptions)
#include "tst_launchoptions.moc"
