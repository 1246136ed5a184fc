/*
 * Checks which folder override wins, how a test run's trash keeps files, and how files sort by
 * creation date. The override rows fill in an Environment value by hand, so they do not depend on
 * the arguments or variables of the running process. The trash test does: it works in the data
 * directory of this process and passes only when that is a test run.
 */
#include "core/Storage.h"
#include "platform/Defaults.h"
#include "platform/FileDates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestStorage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void overrideRule_data();
    void overrideRule();
    void testRunTrashKeepsBothCopies();
    void creationDateOfMissingFileSortsFirst();
};

void TestStorage::overrideRule_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("variable");  // "<unset>" for no variable
    QTest::addColumn<bool>("runner");
    QTest::addColumn<QString>("expected"); // "" for no override

    const QString none;
    QTest::newRow("data-dir wins over the environment")
        << QStringList {"app", "--data-dir", "/d1"} << "/env" << false << "/d1";
    QTest::newRow("only the first data-dir counts")
        << QStringList {"app", "--data-dir", "/d1", "--data-dir", "/d2"} << "<unset>" << false << "/d1";
    QTest::newRow("data-dir as last argument falls through to the variable")
        << QStringList {"app", "--data-dir"} << "/env" << false << "/env";
    // Joined to the working folder set in the test: "/work" and "rel/x" give "/work/rel/x".
    QTest::newRow("relative data-dir is taken from the working folder")
        << QStringList {"app", "--data-dir", "rel/x"} << "<unset>" << false << "/work/rel/x";
    QTest::newRow("empty variable is ignored")
        << QStringList {"app"} << "" << false << none;
    // The last part of the name is handed to resolveOverride(), which makes the fresh folder
    // predictable here.
    QTest::newRow("empty variable with test runner makes a private folder")
        << QStringList {"app"} << "" << true << "/tmp/TindelleTests-FRESH";
    QTest::newRow("ordinary run")
        << QStringList {"app"} << "<unset>" << false << none;
    QTest::newRow("option differing in case is not the option")
        << QStringList {"app", "--Data-Dir", "/d1"} << "<unset>" << false << none;
}

void TestStorage::overrideRule()
{
    QFETCH(QStringList, args);
    QFETCH(QString, variable);
    QFETCH(bool, runner);
    QFETCH(QString, expected);

    Storage::Environment env;
    env.arguments = args;
    // The marker leaves the variable unset, which keeps "no variable" apart from "variable present
    // but empty".
    if (variable != QLatin1String("<unset>"))
        env.dataDirVariable = variable;
    env.testRunnerVariablePresent = runner;
    env.tempFolder = QStringLiteral("/tmp");
    env.workingFolder = QStringLiteral("/work");
    const auto result = Storage::resolveOverride(env, QStringLiteral("FRESH"));
    QCOMPARE(result.value_or(QString()), expected);
}

void TestStorage::testRunTrashKeepsBothCopies()
{
    // The isolated runner sets TINDELLE_DATA_DIR, so this is a test run.
    QVERIFY(Storage::isTesting());
    const QString dir = Storage::dataDirectory();
    QVERIFY(QDir(dir).exists());
    const QString file = dir + QStringLiteral("/Budget.json");
    for (int i = 0; i < 2; ++i) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(i));
        f.close();
        QVERIFY(Storage::moveToTrash(file));
        QVERIFY(!QFile::exists(file));
    }
    const QStringList trashed = QDir(dir + QStringLiteral("/Trash (test)")).entryList(QDir::Files);
    // Two is right only if the trash was empty at the start, so each run needs a fresh data
    // directory.
    QCOMPARE(trashed.size(), 2);
    for (const QString& name : trashed) {
        QVERIFY2(name.endsWith(QLatin1String("-Budget.json")), qPrintable(name));
        // A prefix of 36 characters, the length of a UUID without braces, then a hyphen and the 11
        // of the name: 48 in all.
        QCOMPARE(name.size(), 36 + 1 + QStringLiteral("Budget.json").size());
        // A text equals its own upper-case form only if it has no lower-case letter.
        QCOMPARE(name.left(36), name.left(36).toUpper());
    }
    // The second round has moved the file away, and moving a missing file has to answer false.
    QVERIFY(!Storage::moveToTrash(file));
}

void TestStorage::creationDateOfMissingFileSortsFirst()
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("a.json"));
    QFile f(real);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString missing = dir.filePath(QStringLiteral("z.json"));
    QCOMPARE(creationDate(missing), distantPast());
    // Passed in the opposite order, and by name a.json would come first, so neither keeping the
    // order nor sorting by name would pass.
    QCOMPARE(sortedByCreationDate({real, missing}), (QStringList {missing, real}));
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
