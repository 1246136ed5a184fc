/*
 * Tests Defaults, a store of typed values in a JSON file, through real files. One instance writes
 * and another reads the same path, which shows what reached the disk. Files that cannot be read
 * must survive under another name when the first value is written, and salvage must recover the
 * members that are complete. Each test on files has its own temporary folder, so counting the
 * entries tells whether anything was set aside.
 */
#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives empty bytes when the file cannot be opened, so a comparison with non-empty bytes still
// fails.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDefaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void typesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("suite.json"));
        {
            // The block ends the first instance before a second one reads the path.
            Defaults d(path);
            d.setValue(QStringLiteral("flag"), true);
            d.setValue(QStringLiteral("text"), QStringLiteral("true"));
            d.setValue(QStringLiteral("number"), 2.5);
        }
        Defaults d(path);
        QCOMPARE(d.boolValue(QStringLiteral("flag")), std::optional<bool>(true));
        // The text "true" is not converted to a bool: asking for the wrong type gives no value.
        QCOMPARE(d.boolValue(QStringLiteral("text")), std::nullopt);
        QCOMPARE(d.stringValue(QStringLiteral("text")), QStringLiteral("true"));
        QCOMPARE(d.doubleValue(QStringLiteral("number")), 2.5);
        QVERIFY(d.setAsidePath().isEmpty());
    }

    // A file edited by hand and broken: the first write must not wipe it.
    void unreadableFileIsSetAsideBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Works as a flag: any value other than 0 makes the test extend the file to 1 GB.
        QTest::addColumn<qint64>("sparseSize");
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("trailing comma") << QByteArray("{\"tone\": \"mint\", \"updateFeedURL\": \"https://x\",}")
                                        << qint64(0) << QStringList {"tone", "updateFeedURL"};
        // The last text has no closing quote, so supportHost is not among the keys expected back.
        QTest::newRow("truncated") << QByteArray("{\"tone\": \"mint\", \"hotKey\": 3, \"supportHost\": \"exa")
                                   << qint64(0) << QStringList {"tone", "hotKey"};
        // The comma before the bracket spoils only the value of a; the member after it must still
        // be found.
        QTest::newRow("one broken value")
            << QByteArray("{\"a\": [1, 2,], \"tone\": \"mint\"}") << qint64(0) << QStringList {"tone"};
        // Nothing is kept, because tone sits in an object inside the array and is not a top-level
        // member.
        QTest::newRow("top-level array") << QByteArray("[{\"tone\": \"mint\"}]") << qint64(0) << QStringList {};
        const QByteArray deep = QByteArray(3000, '[') + QByteArray(3000, ']');
        QTest::newRow("3,000 levels of nesting")
            << "{\"tone\": \"mint\", \"deep\": " + deep + "}" << qint64(0) << QStringList {"tone"};
        // The text is well-formed JSON, so it is set aside for its size and not for its syntax.
        QTest::newRow("9 MB") << "{\"big\": \"" + QByteArray(9'000'000, 'x') + "\"}" << qint64(0) << QStringList {};
        QTest::newRow("1 GB") << QByteArray() << qint64(1) << QStringList {};
    }

    void unreadableFileIsSetAsideBeforeTheFirstWrite()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, sparseSize);
        QFETCH(QStringList, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("com.quorvel.Tindelle.json"));
        {
            // The file closes at the end of the block, so the size read next includes everything
            // written.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            if (sparseSize)
                QVERIFY(file.resize(qint64(1) << 30));
        }
        const qint64 size = QFileInfo(path).size();

        Defaults d(path);
        for (const QString& key : kept)
            QVERIFY2(d.contains(key), qPrintable(key));
        // The fallback "none" tells a missing tone from one that was read.
        QCOMPARE(d.stringValue(QStringLiteral("tone"), QStringLiteral("none")),
                 kept.contains(QStringLiteral("tone")) ? QStringLiteral("mint") : QStringLiteral("none"));
        // Reading alone changes nothing on disk.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

        // The first write is what moves the unreadable file aside.
        d.setValue(QStringLiteral("currentSheet"), QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"));
        const QString aside = d.setAsidePath();
        QVERIFY(!aside.isEmpty());
        QCOMPARE(QFileInfo(aside).absolutePath(), QFileInfo(path).absolutePath());
        QVERIFY(QFileInfo(aside).fileName().startsWith(QStringLiteral("com.quorvel.Tindelle (unreadable ")));
        QCOMPARE(QFileInfo(aside).size(), size);
        // For the 1 GB row the size alone is compared, which avoids reading the whole file into
        // memory.
        if (!sparseSize)
            QCOMPARE(contents(aside), bytes);

        // The new file holds what could be read and the new value.
        Defaults again(path);
        // The rewritten file can be read, so a new instance has nothing to set aside.
        QVERIFY(again.setAsidePath().isEmpty());
        QCOMPARE(again.stringValue(QStringLiteral("currentSheet")),
                 QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"));
        for (const QString& key : kept)
            QVERIFY2(again.contains(key), qPrintable(key));
        QVERIFY(QJsonDocument::fromJson(contents(path)).isObject());
        // Set aside once only.
        d.setValue(QStringLiteral("x"), 1);
        // The two files are the one set aside and the new one; a second write must not add a
        // third.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    void emptyOrMissingFileIsAFreshStart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("suite.json"));
        // Here the file exists with zero bytes. The missing file is met in typesSurviveARestart,
        // whose first instance opens a path that does not exist yet.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Defaults d(path);
        d.setValue(QStringLiteral("a"), 1);
        QVERIFY(d.setAsidePath().isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"suite.json"});
    }

    void salvage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("object");
        QTest::newRow("whole object") << QByteArray("{\"a\":1,\"b\":\"x\"}") << QByteArray("{\"a\":1,\"b\":\"x\"}");
        // The quote and the brace inside the text must not end it. The comma after b is dropped.
        QTest::newRow("escaped quote and brace in a text")
            << QByteArray("{\"a\":\"say \\\"}\\\"\",\"b\":2,}") << QByteArray("{\"a\":\"say \\\"}\\\"\",\"b\":2}");
        // The unfinished tru is lost together with its key, while the nested value before it is
        // kept whole.
        QTest::newRow("nested values kept")
            << QByteArray("{\"a\":{\"b\":[1,{\"c\":2}]},\"d\":tru") << QByteArray("{\"a\":{\"b\":[1,{\"c\":2}]}}");
        QTest::newRow("not an object") << QByteArray("\"text\"") << QByteArray("{}");
        // The value 1 is followed by neither a comma nor a closing brace, so even a does not count
        // as complete.
        QTest::newRow("garbage after a member") << QByteArray("{\"a\":1 \"b\":2}") << QByteArray("{}");
    }

    void salvage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, object);
        // Comparing parsed objects makes key order and spacing irrelevant.
        QCOMPARE(Defaults::salvage(bytes), QJsonDocument::fromJson(object).object());
    }
};

QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
