/*
 * Checks opening a file as a new sheet, exporting a sheet, deleting one, and the alert texts that
 * go with them, using real files in a temporary folder. openFile refuses a file, opens it whole or
 * opens the part that fits; a refusal leaves the sheets and the selection alone. Opening stores a
 * pending draft in the sheet being left, while deleting throws it away. After either, the model
 * selects A1 of the sheet that is now current.
 */
#include "SheetViewFixture.h"

#include "sheet/view/SheetFileCommands.h"
#include "sheet/view/SheetViewModel.h"

#include <QTest>

#include <sys/stat.h>

using namespace SheetFileCommands;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too. The empty path tells the caller, and the file is
    // closed on return, so the bytes are on disk before anything reads them.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads as empty, so a comparison with expected bytes fails
    // instead of stopping the run.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSheetFileCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void alertTexts()
    {
        QCOMPARE(SheetAlerts::openFailed(),
                 (Alert {"That file couldn't be opened",
                         "Tindelle opens CSV and tab-separated files up to 2 MB. Save Excel or Numbers files "
                         "as CSV first."}));
        QCOMPARE(SheetAlerts::openCutOff(),
                 (Alert {"Only part of the file fits",
                         "A sheet holds 26 columns and 100 rows. The rest of the file was left out; the file "
                         "itself is unchanged."}));
        // This alert has a title alone; the second text is empty.
        QCOMPARE(SheetAlerts::exportFailed(), (Alert {"The sheet couldn't be saved there", QString()}));
    }

    void openOutcomes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("outcome");
        QTest::newRow("a small CSV opens") << QByteArray("a,b\n1,2\n") << int(OpenOutcome::opened);
        // A sheet has 100 rows, so the last 50 of these are left out.
        QTest::newRow("150 rows are cut") << QByteArray("x\n").repeated(150) << int(OpenOutcome::cutOff);
        // 29 repeats and the final 1 make 30 fields, four more than the 26 columns.
        QTest::newRow("30 fields are cut") << QByteArray("1,").repeated(29) + "1\n" << int(OpenOutcome::cutOff);
        // The length is given because the text contains a zero byte; without it the array would
        // end after the b and the test would open a valid file.
        QTest::newRow("a zero byte refuses it") << QByteArray("a,b\0,c\n", 7) << int(OpenOutcome::failed);
        QTest::newRow("an empty file refuses it") << QByteArray() << int(OpenOutcome::failed);
        // One byte past the limit, which counts decimal megabytes.
        QTest::newRow("past 2,000,000 bytes is refused")
            << QByteArray(2'000'001, 'a') << int(OpenOutcome::failed);
    }
    void openOutcomes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, outcome);
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        const QString path = writeFile(f.dir, "data.csv", bytes);
        QVERIFY(!path.isEmpty());
        // C3 is not where a new sheet starts, so the selection shows whether the model moved.
        model.select("C3");
        const qsizetype before = f.store->sheets().size();
        QCOMPARE(int(openFile(model, path)), outcome);
        // A file that was cut still becomes a sheet; a refusal alone adds none.
        const bool opened = outcome != int(OpenOutcome::failed);
        QCOMPARE(f.store->sheets().size(), before + (opened ? 1 : 0));
        QCOMPARE(model.selected(), QString(opened ? "A1" : "C3"));
        if (opened)
            QCOMPARE(f.store->current().name, QString("data"));
    }

    // Files that are not plain files are refused before anything is read: a
    // pipe would block the reader forever, a device could stream without end.
    void nonRegularFilesAreRefusedUnread_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a named pipe") << "fifo";
        QTest::newRow("a character device") << "device";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a missing file") << "missing";
    }
    void nonRegularFilesAreRefusedUnread()
    {
        QFETCH(QString, kind);
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        QString path;
        if (kind == "fifo") {
            path = f.dir.filePath("pipe.csv");
            // Nothing ever writes to this pipe, so opening it for reading in the usual way would
            // wait without end.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "device") {
            // This device gives zero bytes for as long as it is read, so a reader waiting for its
            // end would never finish.
            path = "/dev/zero";
        } else if (kind == "folder") {
            path = f.dir.filePath("folder.csv");
            QVERIFY(QDir().mkpath(path));
        } else {
            path = f.dir.filePath("nothing.csv");
        }
        const qsizetype before = f.store->sheets().size();
        // Reading the pipe would block this test until its timeout.
        QCOMPARE(openFile(model, path), OpenOutcome::failed);
        QCOMPARE(f.store->sheets().size(), before);
    }

    void openStoresThePendingEditInThePreviousSheet()
    {
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        // The id is kept so that the test can come back to the first sheet after the new one has
        // become current.
        const QUuid before = f.store->currentID();
        model.select("B2");
        model.setDraft("kept");
        const QString path = writeFile(f.dir, "x.tsv", "1\t2\n");
        QCOMPARE(openFile(model, path), OpenOutcome::opened);
        QVERIFY(f.store->currentID() != before);
        QCOMPARE(f.store->current().cells.value("B1"), QString("2"));
        // The draft now shows A1 of the new sheet. The text typed before is found in B2 of the old
        // one once that is current again.
        QCOMPARE(model.draft(), QString("1"));
        f.store->setCurrentID(before);
        QCOMPARE(f.store->raw("B2"), QString("kept"));
    }

    void exportWritesTheChosenSeparator_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("text");
        // The formula in B2 is written as its value, 2 + 1 = 3. The empty A2 still takes its
        // place, so the second line begins with a separator.
        QTest::newRow("first choice writes commas") << 0 << QByteArray("a,2\r\n,3");
        QTest::newRow("second choice writes tabs") << 1 << QByteArray("a\t2\r\n\t3");
        // An index outside the list falls back to commas instead of failing the export.
        QTest::newRow("an index past the list writes commas") << 7 << QByteArray("a,2\r\n,3");
        QTest::newRow("a negative index writes commas") << -1 << QByteArray("a,2\r\n,3");
    }
    void exportWritesTheChosenSeparator()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, text);
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        model.newSheet();
        f.fill({{"A1", "a"}, {"B1", "2"}, {"B2", "=B1+1"}});
        // The extension the user typed does not decide the separator.
        const QString path = f.dir.filePath("out.txt");
        QVERIFY(writeExport(model, path, format));
        // Trimming removes a line end at the close of the file. The tab that starts the second
        // line is inside the text and survives.
        QCOMPARE(readFile(path).trimmed(), text);
    }

    void exportFailureLeavesTheSheet()
    {
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        const QString blocker = writeFile(f.dir, "file", "x");
        // A plain file stands where a folder would be needed, so the path can't be created. The
        // next line tries a folder that doesn't exist.
        QVERIFY(!writeExport(model, blocker + "/inside.csv", 0));
        QVERIFY(!writeExport(model, f.dir.filePath("no/such/folder/out.csv"), 0));
        // The file in the way must keep its contents after the failed export.
        QCOMPARE(readFile(blocker), QByteArray("x"));
    }

    void deleteDropsThePendingEdit()
    {
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        model.newSheet();
        // The store begins with one sheet, so one remains after the deletion.
        QCOMPARE(f.store->sheets().size(), 2);
        model.select("B2");
        model.setDraft("lost");
        deleteSheet(model);
        QCOMPARE(f.store->sheets().size(), 1);
        QCOMPARE(model.selected(), QString("A1"));
        QCOMPARE(model.draft(), f.store->raw("A1"));
        // The draft must not land in B2 of the sheet that is left, as it would if it were
        // committed after the switch.
        QVERIFY(!f.store->raw("B2").contains("lost"));
    }

    void deletingTheOnlySheetLeavesAFreshOne()
    {
        SheetViewFixture f;
        SheetViewModel model(*f.store);
        model.select("C3");
        deleteSheet(model);
        // The store is never left without a sheet: a fresh one takes the place of the last, with
        // the first default name and an empty A1.
        QCOMPARE(f.store->sheets().size(), 1);
        QCOMPARE(f.store->current().name, QString("Sheet 1"));
        QCOMPARE(model.selected(), QString("A1"));
        QCOMPARE(model.draft(), QString());
    }
};

QTEST_GUILESS_MAIN(TestSheetFileCommands)
#include "tst_sheetfilecommands.moc"
