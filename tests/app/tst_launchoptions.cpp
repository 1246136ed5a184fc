/*
 * Checks the launch-time helpers mostly against tables: Qt Test calls a _data function first, then
 * runs the test of the same name once per row, and the test fetches its columns by name. Option
 * lookup and import routing work on strings alone, while note import reads real files from a
 * temporary directory that goes away with the test function. The last two tests have no table: one
 * offers paths that must be refused, the other pins the demo canvas items by position.
 */
#include "app/LaunchOptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestLaunchOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsing_data();
    void parsing();
    void route_data();
    void route();
    void noteImport_data();
    void noteImport();
    void refusesNonRegularFiles();
    void demoItems();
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
    // The value is taken by position, so here --open is the snapshot's value and still counts as
    // an option that is present.
    QTest::newRow("value is the next argument whatever it is")
        << QStringList {"app", "--snapshot", "--open"} << true << "--open";
    QTest::newRow("prefix of an option is not the option") << QStringList {"app", "--opened"} << false << "";
    QTest::newRow("case matters") << QStringList {"app", "--Open"} << false << "";
    QTest::newRow("program path never matches") << QStringList {"--open"} << false << "";
}

void TestLaunchOptions::parsing()
{
    QFETCH(QStringList, args);
    // QTEST compares with the named column of the current row. A missing value becomes a null
    // QString, which equals the empty one in the table.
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
}

void TestLaunchOptions::route()
{
    QFETCH(QString, path);
    QFETCH(bool, sheet);
    QCOMPARE(LaunchOptions::routeFor(path) == LaunchOptions::ImportRoute::sheet, sheet);
}

void TestLaunchOptions::noteImport_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("markdown") << "Ideas.md" << QByteArray("# Ideas\n") << true << "# Ideas\n" << "Ideas";
    // A lone E9 at the end begins a UTF-8 sequence that never completes, so the bytes are not
    // valid UTF-8. As Latin-1 the byte is U+00E9, spelled C3 A9 in the expected text.
    QTest::newRow("latin-1 fallback") << "cafe.txt" << QByteArray("caf\xE9") << true
                                      << QString::fromUtf8("caf\xC3\xA9") << "cafe";
    // The explicit length keeps all three bytes; without it the array would end at the zero and
    // hold only "a".
    QTest::newRow("zero byte refused") << "bin.txt" << QByteArray("a\0b", 3) << false << "" << "";
    QTest::newRow("exactly the limit") << "big.txt" << QByteArray(2'000'000, 'x') << true
                                       << QString(2'000'000, QLatin1Char('x')) << "big";
    QTest::newRow("one byte over the limit") << "big.txt" << QByteArray(2'000'001, 'x') << false << "" << "";
    QTest::newRow("only the last extension goes") << "a.b.txt" << QByteArray("t") << true << "t" << "a.b";
}

void TestLaunchOptions::noteImport()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, imported);
    QTemporaryDir dir;
    QFile f(dir.filePath(fileName));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes, so the import by path sees the whole file.
    f.close();
    const auto result = LaunchOptions::readNoteImport(f.fileName());
    QCOMPARE(result.has_value(), imported);
    if (result) {
        QTEST(result->text, "text");
        QTEST(result->name, "name");
    }
}

void TestLaunchOptions::refusesNonRegularFiles()
{
    QVERIFY(!LaunchOptions::readNoteImport(QStringLiteral("/dev/zero")));
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.txt")));
    // Nothing opens the other end, so a blocking open for reading would hang here instead of
    // failing.
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!LaunchOptions::readNoteImport(QString::fromLocal8Bit(fifo)));
    // A sparse 3 GB file is refused by its size, before any reading.
    QFile sparse(dir.filePath(QStringLiteral("huge.txt")));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    // Above 2,147,483,647, so a size held in a 32-bit int would overflow.
    QVERIFY(sparse.resize(3'000'000'000LL));
    sparse.close();
    QVERIFY(!LaunchOptions::readNoteImport(sparse.fileName()));
    QVERIFY(!LaunchOptions::readNoteImport(dir.filePath(QStringLiteral("missing.txt"))));
}

void TestLaunchOptions::demoItems()
{
    const QList<CanvasItem> items = LaunchOptions::canvasDemoItems();
    QCOMPARE(items.size(), 8);
    QStringList kinds;
    for (const CanvasItem& item : items)
        kinds << item.kind;
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(kinds, (QStringList {"rect", "ellipse", "triangle", "line", "arrow", "draw", "text", "sticker"}));
    // Item 4 is the arrow: its height is signed and must keep its sign.
    QCOMPARE(items[4].h, -70.0);
    QCOMPARE(items[5].points->size(), 6);
    QCOMPARE(items[7].text.value(), QString::fromUcs4(U"\U0001F389"));
    QVERIFY(items[0].id != items[1].id);
    QVERIFY(!items[0].text && !items[0].points);
}

QTEST_GUILESS_MAIN(TestLaunchOptions)
#include "tst_launchoptions.moc"
