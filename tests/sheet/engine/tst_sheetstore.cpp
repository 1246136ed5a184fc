/*
 * Runs SheetStore against a fixture folder and compares what it holds in memory with the JSON it
 * leaves on disk. Files and stored defaults have to be in place before open(), because opening
 * loads the sheets, migrates the legacy file and picks the current sheet. Calling open() again on
 * the same fixture stands for a restart: the folder, the defaults and the list of trashed paths
 * carry over, while the sheets in memory are read afresh. Tests share no fixture, so they do not
 * depend on the order they run in.
 */
#include "SheetStoreFixture.h"

#include "platform/FileDates.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>

#include <limits>

namespace {
// The letters are upper case because the tests compare these texts directly with
// DocumentId::text() and build file names from them.
const QString kA = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
const QString kB = QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002");
const QString kC = QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003");
} // namespace

// A slot whose name has a _data twin runs once per row of that table, and QFETCH reads the columns
// by name. A column name changed in one of the two must be changed in the other.
class TestSheetStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartShowsTheUnsavedSample();
    void unreadableFilesAreSkippedAndKept();
    void fileNameDoesNotDecideTheIdentifier();
    void sameIdentifierTwice();
    void conflictCopyIsASheetOfItsOwn();
    void loadsInCreationDateOrder();
    void creationOrderSurvivesEditsAndRestarts();
    void unknownCurrentSheetFallsBackToTheFirst();
    void knownCurrentSheetIsNotRewritten();
    void migration_data();
    void migration();
    void failedMigrationKeepsTheLegacyFile();
    void migrationCutShortCarriesOnAtTheNextStart();

    void setTrimsAndRemoves_data();
    void setTrimsAndRemoves();
    void clearKeepsFormats();
    void sizes_data();
    void sizes();
    void resizeDragWritesOnlyAtTheEnd();
    void lastUsedRow_data();
    void lastUsedRow();
    void addAndDeleteSheets();
    void deletingTheOnlySheetLeavesSheetOne();
    void rename_data();
    void rename();
    void signalsOnlyOnRealChanges();

    void formatCommandsWriteTheFormatsMap();
    void remapMovesCellsFormatsAndFormulas();
    void shiftsLeaveAbsentMapsAlone();
    void deletingRowsLikeTheView();
    void batchedEditsMatchTheirSteps_data();
    void batchedEditsMatchTheirSteps();
};

void TestSheetStore::firstStartShowsTheUnsavedSample()
{
    // Nothing is written first, so the store finds neither a folder with sheets nor a legacy file.
    StoreFixture f;
    auto store = f.open();
    QCOMPARE(store->sheets().size(), 1);
    const Sheet& sample = store->current();
    QCOMPARE(sample.name, QStringLiteral("Desk budget"));
    QCOMPARE(sample.cells.size(), 12);
    QCOMPARE(sample.cells.value("B6"), QStringLiteral("=SUM(B2:B5)"));
    QCOMPARE(sample.cells.value("B4"), QStringLiteral("22.5"));
    // The three maps are optional: a sheet that never had sizes or formats has no map at all,
    // which is different from having an empty one.
    QVERIFY(!sample.widths && !sample.heights && !sample.formats);
    // Showing the sample must not create a file, yet its identifier is already stored as the
    // current sheet.
    QVERIFY(f.sheetFiles().isEmpty());
    QCOMPARE(f.defaults->stringValue("currentSheet"), DocumentId::text(sample.id));

    // The first edit saves the sheet, under the name derived from its identifier.
    store->set("C1", "note");
    QCOMPARE(f.sheetFiles(), QStringList{SheetFile::fileName(sample.id)});
    QCOMPARE(f.fileOf(sample.id).value("cells").toObject().value("C1").toString(), QStringLiteral("note"));
}

void TestSheetStore::unreadableFilesAreSkippedAndKept()
{
    StoreFixture f;
    f.write("Sheets/a.json", sheetJson(kA, "good"));
    // This format lacks the "strike" flag. One missing flag makes the whole sheet unreadable; it
    // is not filled in as false.
    const QByteArray broken = sheetJson(kB, "no strike", "{}",
                                        ",\"formats\":{\"A1\":{\"bold\":true,\"italic\":false,"
                                        "\"underline\":false,\"border\":false}}");
    f.write("Sheets/b.json", broken);
    // The content is valid, so only the extension keeps this sheet out: the match on ".json" is
    // case-sensitive.
    f.write("Sheets/c.JSON", sheetJson(kC, "capital extension"));
    f.write("Sheets/d.json", "not json at all");
    // A folder whose name ends in .json must not be taken for a sheet or stop the others from
    // loading.
    QVERIFY(QDir().mkpath(f.sheetsFolder() + "/e.json"));
    auto store = f.open();
    QCOMPARE(store->sheets().size(), 1);
    QCOMPARE(store->sheets().first().name, QStringLiteral("good"));
    QFile kept(f.sheetsFolder() + "/b.json");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The bytes are compared, so rewriting the skipped file in a tidier form would fail here as
    // well.
    QCOMPARE(kept.readAll(), broken);
    QVERIFY(QFileInfo::exists(f.sheetsFolder() + "/c.JSON"));
    QVERIFY(QFileInfo::exists(f.sheetsFolder() + "/d.json"));
}

void TestSheetStore::fileNameDoesNotDecideTheIdentifier()
{
    StoreFixture f;
    f.write("Sheets/other-name.json", sheetJson(kA, "inside"));
    auto store = f.open();
    // The identifier comes from inside the JSON. The first save therefore goes to a new path
    // instead of over other-name.json.
    QCOMPARE(DocumentId::text(store->current().id), kA);
    store->set("A1", "x");
    QVERIFY(QFileInfo::exists(f.sheetsFolder() + "/" + kA + ".json"));
    // The file it was read from goes to the Trash once the sheet has a file
    // of its own: left, it would be a second sheet at the next start.
    QCOMPARE(f.trashed, QStringList {f.sheetsFolder() + "/other-name.json"});
    QCOMPARE(f.open()->sheets().size(), 1);
}

void TestSheetStore::sameIdentifierTwice()
{
    StoreFixture f;
    // Both files carry kA, and neither may hide the other in the list.
    f.write("Sheets/1.json", sheetJson(kA, "first"));
    f.write("Sheets/2.json", sheetJson(kA, "second"));
    auto store = f.open();
    QCOMPARE(store->sheets().size(), 2);
    // No current sheet was stored, so the rename applies to the first one. Its twin from the other
    // file must keep its own name.
    store->rename("renamed");
    QCOMPARE(store->sheets().at(0).name == "renamed", true);
    QCOMPARE(store->sheets().at(1).name == "renamed", false);
}

// A sync client's conflict copy holds the sheet's id under another name:
// it is listed under its own name with its own cells, and editing either
// one never changes the other, also across starts.
void TestSheetStore::conflictCopyIsASheetOfItsOwn()
{
    StoreFixture f;
    const QByteArray original = sheetJson(kA, "Desk budget", R"({"A3":"Monitor arm","B3":"129"})");
    f.write("Sheets/" + kA + ".json", original);
    // Sheets load in order of creation date. The pause gives the two files different times, so the
    // original is sheet 0 and the copy sheet 1 below.
    QThread::msleep(20);
    const QString copyName = kA + " (Anna's conflicted copy 2026-12-17).json";
    f.write("Sheets/" + copyName, sheetJson(kA, "Desk budget", R"({"A3":"Monitor arm","B3":"12900"})"));
    auto store = f.open();
    QCOMPARE(store->sheets().size(), 2);
    QCOMPARE(store->sheets().at(0).name, QStringLiteral("Desk budget"));
    // Both files hold the name "Desk budget". The copy is told apart by the part of its file name
    // that follows the identifier, which is appended to the sheet's name.
    QCOMPARE(store->sheets().at(1).name, QStringLiteral("Desk budget (Anna's conflicted copy 2026-12-17)"));
    QCOMPARE(store->sheets().at(0).cells.value("B3"), QStringLiteral("129"));
    QCOMPARE(store->sheets().at(1).cells.value("B3"), QStringLiteral("12900"));

    const QUuid copy = store->sheets().at(1).id;
    // The copy gets a fresh identifier on loading; without one, selecting or saving it would reach
    // the original.
    QVERIFY(copy != store->sheets().at(0).id);
    store->setCurrentID(copy);
    QCOMPARE(store->raw("B3"), QStringLiteral("12900"));
    store->set("C3", "paid");
    // A key missing from the JSON reads as an empty string, so this checks that C3 did not leak
    // into the original's file.
    QCOMPARE(f.fileOf(*DocumentId::read(kA)).value("cells").toObject().value("C3").toString(), QString());
    QCOMPARE(store->sheets().at(0).cells.value("C3"), QString());
    // The copy now has a file of its own id; its old file went to the Trash.
    QCOMPARE(f.fileOf(copy).value("cells").toObject().value("B3").toString(), QStringLiteral("12900"));
    QCOMPARE(f.trashed, QStringList {f.sheetsFolder() + u'/' + copyName});

    // Now the other direction: an edit to the original must leave the copy's file alone.
    store->setCurrentID(store->sheets().at(0).id);
    store->set("B3", "130");
    QCOMPARE(f.fileOf(copy).value("cells").toObject().value("B3").toString(), QStringLiteral("12900"));

    auto again = f.open();
    QCOMPARE(again->sheets().size(), 2);
    QCOMPARE(again->sheets().at(0).cells.value("B3"), QStringLiteral("130"));
    // The fresh identifier was saved with the copy, so a restart finds the same one and does not
    // make up another.
    QCOMPARE(again->sheets().at(1).id, copy);
    QCOMPARE(again->sheets().at(1).cells.value("C3"), QStringLiteral("paid"));
}

void TestSheetStore::loadsInCreationDateOrder()
{
    StoreFixture f;
    // Written in an order unlike the name order; the shared routine decides.
    f.write("Sheets/z.json", sheetJson(kA, "z"));
    // The pauses keep the creation times apart; files made in the same instant would have no
    // defined order.
    QThread::msleep(20);
    f.write("Sheets/a.json", sheetJson(kB, "a"));
    QThread::msleep(20);
    f.write("Sheets/m.json", sheetJson(kC, "m"));
    QStringList expected;
    // The expected order is computed with the routine itself, not written out as z, a, m. It can
    // be compared with the loaded names because each sheet is named after its file.
    for (const QString& path : sortedByCreationDate(
             {f.sheetsFolder() + "/a.json", f.sheetsFolder() + "/m.json", f.sheetsFolder() + "/z.json"}))
        expected << QFileInfo(path).baseName();
    auto store = f.open();
    QStringList names;
    for (const Sheet& s : store->sheets())
        names << s.name;
    QCOMPARE(names, expected);
}

void TestSheetStore::creationOrderSurvivesEditsAndRestarts()
{
    // Beside the test program, on the checkout's own file system: a
    // temporary folder may sit on one without user attributes.
    StoreFixture f(QCoreApplication::applicationDirPath() + QStringLiteral("/creation-order-XXXXXX"));
    // Creating the folder fails if the program's own directory cannot be written, and that should
    // show here, not as a puzzling order later.
    QVERIFY(f.dir.isValid());
    QUuid second;
    {
        // The inner scope destroys this store before the next one opens, so the second part can
        // rely only on files and defaults.
        auto store = f.open();
        store->addSheet();
        // addSheet() makes the new sheet current, so this is the identifier of "Sheet 2".
        second = store->currentID();
        QThread::msleep(20);
        store->addSheet();
        store->set("A1", "third");
        QThread::msleep(20);
        // Editing the second sheet replaces its file, which must not make it
        // the newest sheet.
        store->setCurrentID(second);
        store->set("A1", "edited");
        // The sheet edited last must still have the older creation date, so the date has to be
        // carried over when a save replaces the file.
        QVERIFY(creationDate(f.sheetsFolder() + "/" + SheetFile::fileName(second))
                < creationDate(f.sheetsFolder() + "/" + SheetFile::fileName(store->sheets().last().id)));
    }
    auto store = f.open();
    QStringList names;
    for (const Sheet& s : store->sheets())
        names << s.name;
    // The sample was the first sheet but was never edited, so it has no file and is gone after the
    // restart.
    QCOMPARE(names, (QStringList{"Sheet 2", "Sheet 3"}));
    // The choice of the second sheet was stored by setCurrentID() and is picked up again here.
    QCOMPARE(store->current().cells.value("A1"), QStringLiteral("edited"));
}

void TestSheetStore::unknownCurrentSheetFallsBackToTheFirst()
{
    StoreFixture f;
    f.write("Sheets/a.json", sheetJson(kA, "a"));
    // The stored text does not parse as an identifier. The store must then choose the first sheet
    // and also write that choice back, replacing the bad value.
    f.defaults->setValue("currentSheet", "not a uuid");
    auto store = f.open();
    QCOMPARE(DocumentId::text(store->currentID()), kA);
    QCOMPARE(f.defaults->stringValue("currentSheet"), kA);
}

void TestSheetStore::knownCurrentSheetIsNotRewritten()
{
    StoreFixture f;
    f.write("Sheets/a.json", sheetJson(kA, "a"));
    f.write("Sheets/b.json", sheetJson(kB, "b"));
    // Lower case on purpose: a matching sheet leaves the stored text alone.
    f.defaults->setValue("currentSheet", kB.toLower());
    auto store = f.open();
    QCOMPARE(DocumentId::text(store->currentID()), kB);
    // Had the store written the identifier back, the text would now be in upper case.
    QCOMPARE(f.defaults->stringValue("currentSheet"), kB.toLower());
}

void TestSheetStore::migration_data()
{
    QTest::addColumn<QByteArray>("legacy");
    QTest::addColumn<QByteArray>("inFolder");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("legacyTrashed");

    // kB comes before kA on purpose: the result shows that the order in the array is kept and not
    // replaced by an order of identifiers.
    const QByteArray two = "[" + sheetJson(kB, "second") + "," + sheetJson(kA, "first") + "]";
    QTest::newRow("legacy sheets move into the folder") << two << QByteArray() << QStringList{"second", "first"} << true;
    // An empty array has nothing to move, so the legacy file is left where it is and the start is
    // treated like a first one.
    QTest::newRow("empty array stays and the sample appears")
        << QByteArray("[]") << QByteArray() << QStringList{"Desk budget"} << false;
    // The identifier is a number and not a text, which makes the entry unreadable. The file must
    // stay, since nothing in it was carried over.
    QTest::newRow("unreadable legacy file stays")
        << QByteArray("[{\"id\":1}]") << QByteArray() << QStringList{"Desk budget"} << false;
    // A start that wrote only some sheets: the rest follow, the written
    // (perhaps edited since) file wins.
    QTest::newRow("sheets without a file join the folder's")
        << two << sheetJson(kA, "first, edited") << QStringList{"first, edited", "second"} << true;
    // No sheet needs writing here, but the legacy file must still go once everything in it has a
    // file.
    QTest::newRow("every sheet already on disk retires the file")
        << QByteArray("[" + sheetJson(kA, "first") + "]") << sheetJson(kA, "kept") << QStringList{"kept"} << true;
}

void TestSheetStore::migration()
{
    QFETCH(QByteArray, legacy);
    QFETCH(QByteArray, inFolder);
    QFETCH(QStringList, names);
    QFETCH(bool, legacyTrashed);

    StoreFixture f;
    f.write("sheets.json", legacy);
    // An empty array in the table means that the folder does not exist before the start.
    if (!inFolder.isEmpty())
        f.write("Sheets/" + kA + ".json", inFolder);
    auto store = f.open();
    QStringList loaded;
    for (const Sheet& s : store->sheets())
        loaded << s.name;
    // Sheets already in the folder come first, followed by legacy sheets without a file. With kA
    // on disk, "first, edited" leads and only "second" is taken from the array.
    QCOMPARE(loaded, names);
    QCOMPARE(QFileInfo::exists(f.dir.filePath("sheets.json")), !legacyTrashed);
    // Migration moves one file to the Trash, the legacy file itself; the sheet files it finds in
    // the folder are not touched.
    QCOMPARE(f.trashed.size(), legacyTrashed ? 1 : 0);
    if (legacyTrashed) {
        QVERIFY(f.exists(QUuid::fromString(kA)));
        QCOMPARE(DocumentId::text(store->currentID()), DocumentId::text(store->sheets().first().id));
    }
    // With no folder beforehand both sheets had to be written, and the first entry of the array,
    // kB, becomes the current sheet.
    if (legacyTrashed && inFolder.isEmpty()) {
        QVERIFY(f.exists(QUuid::fromString(kB)));
        QCOMPARE(DocumentId::text(store->currentID()), kB);
    }
}

void TestSheetStore::failedMigrationKeepsTheLegacyFile()
{
    StoreFixture f;
    f.write("sheets.json", "[" + sheetJson(kA, "first") + "]");
    // A plain file where the folder should be: no sheet can be written.
    f.write("Sheets", "in the way");
    auto store = f.open();
    // The sheet can still be used from memory although saving it failed.
    QCOMPARE(store->sheets().size(), 1);
    QCOMPARE(store->current().name, QStringLiteral("first"));
    // The legacy file is now the only copy on disk, so moving it away would lose the sheet at the
    // next start.
    QVERIFY(QFileInfo::exists(f.dir.filePath("sheets.json")));
    QVERIFY(f.trashed.isEmpty());
}

void TestSheetStore::migrationCutShortCarriesOnAtTheNextStart()
{
    StoreFixture f;
    f.write("sheets.json", "[" + sheetJson(kA, "first") + "," + sheetJson(kB, "second") + "]");
    // Something in the way of the second sheet's file, as a full disk would be.
    const QString blocked = f.sheetsFolder() + "/" + kB + ".json";
    // A folder occupies the exact path of the second sheet's file, so only that one write fails.
    QVERIFY(QDir().mkpath(blocked));
    {
        auto store = f.open();
        // A failed write must not drop the sheet from the list, and it must not undo the file
        // already written for the first one.
        QCOMPARE(store->sheets().size(), 2);
        QCOMPARE(store->sheets().at(1).name, QStringLiteral("second"));
        QVERIFY(f.exists(QUuid::fromString(kA)));
        // The legacy file may go only when every sheet in it has a file; here the second is still
        // missing.
        QVERIFY(QFileInfo::exists(f.dir.filePath("sheets.json")));
        QVERIFY(f.trashed.isEmpty());
    }
    QVERIFY(QDir(blocked).removeRecursively());
    auto store = f.open();
    QStringList names;
    for (const Sheet& s : store->sheets())
        names << s.name;
    // "first" now comes from its own file and "second" from the legacy array, with no duplicate of
    // "first".
    QCOMPARE(names, (QStringList{"first", "second"}));
    QVERIFY(f.exists(QUuid::fromString(kB)));
    QVERIFY(!QFileInfo::exists(f.dir.filePath("sheets.json")));
    QCOMPARE(f.trashed.size(), 1);
}

void TestSheetStore::setTrimsAndRemoves_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("spaces and tab trimmed") << QStringLiteral("  42\t") << QStringLiteral("42");
    // The characters are U+00A0 and U+3000, so trimming covers Unicode spaces and not just the
    // ASCII ones.
    QTest::newRow("no-break space trimmed") << QStringLiteral("\u00a0x\u3000") << QStringLiteral("x");
    QTest::newRow("only spaces removes the cell") << QStringLiteral("   ") << QString();
    // Line breaks are not trimmed although they count as white space, so QString::trimmed() would
    // give the wrong result here.
    QTest::newRow("final line break kept") << QStringLiteral("a\n") << QStringLiteral("a\n");
}

void TestSheetStore::setTrimsAndRemoves()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    StoreFixture f;
    auto store = f.open();
    // The cell is filled first so that the row with only spaces shows a removal and not just a
    // cell that was never there.
    store->set("A1", "old");
    store->set("A1", text);
    // An empty result means that the key is gone from the map; a blank text must not be stored.
    QCOMPARE(store->current().cells.contains("A1"), !stored.isEmpty());
    QCOMPARE(store->raw("A1"), stored);
    QCOMPARE(f.fileOf(store->currentID()).value("cells").toObject().value("A1").toString(), stored);
}

void TestSheetStore::clearKeepsFormats()
{
    StoreFixture f;
    auto store = f.open();
    store->updateFormats({"A2"}, formatEdit(FormatCommand::bold, CellFormat()));
    // Clearing removes the text of the cells but leaves their entries in the formats map, so the
    // bold set just before must survive.
    store->clear({"A2", "Q9"});
    QCOMPARE(store->raw("A2"), QString());
    QVERIFY(store->format("A2").bold);
    QVERIFY(!f.fileOf(store->currentID()).value("cells").toObject().contains("A2"));
}

void TestSheetStore::sizes_data()
{
    // Sizes are rounded to whole numbers, halves upwards, and kept within 28 to 260 for widths and
    // 16 to 120 for heights. So 28.4 gives 28, 28.5 gives 29, and infinity ends at the upper
    // limit.
    QTest::addColumn<bool>("column");
    QTest::addColumn<double>("asked");
    QTest::addColumn<double>("stored");
    QTest::newRow("narrow width") << true << 10.0 << 28.0;
    QTest::newRow("width 28.4") << true << 28.4 << 28.0;
    QTest::newRow("width half rounds up") << true << 28.5 << 29.0;
    QTest::newRow("width 259.5") << true << 259.5 << 260.0;
    QTest::newRow("wide width") << true << 1000.0 << 260.0;
    QTest::newRow("infinite width") << true << std::numeric_limits<double>::infinity() << 260.0;
    QTest::newRow("low height") << false << 3.0 << 16.0;
    QTest::newRow("height 119.5") << false << 119.5 << 120.0;
    QTest::newRow("tall height") << false << 500.0 << 120.0;
    QTest::newRow("minus infinity height") << false << -std::numeric_limits<double>::infinity() << 16.0;
}

void TestSheetStore::sizes()
{
    QFETCH(bool, column);
    QFETCH(double, asked);
    QFETCH(double, stored);
    StoreFixture f;
    auto store = f.open();
    // A column or row without a stored size reports these defaults.
    QCOMPARE(store->width("C"), 62.0);
    QCOMPARE(store->height(7), 20.0);
    if (column) {
        // The last argument marks the end of a resize, and that is when the file is written.
        store->setWidth("C", asked, true);
        QCOMPARE(store->width("C"), stored);
        QCOMPARE(f.fileOf(store->currentID()).value("widths").toObject().value("C").toDouble(), stored);
    } else {
        store->setHeight(7, asked, true);
        QCOMPARE(store->height(7), stored);
        // Row heights are keyed by the row number as text, since JSON object keys are strings.
        QCOMPARE(f.fileOf(store->currentID()).value("heights").toObject().value("7").toDouble(), stored);
    }
}

void TestSheetStore::resizeDragWritesOnlyAtTheEnd()
{
    StoreFixture f;
    auto store = f.open();
    // With false as the last argument the width changes in memory only. A drag passes through many
    // widths, and none of them should cost a write.
    store->setWidth("B", 100, false);
    store->setWidth("B", 120, false);
    QVERIFY(!f.exists(store->currentID()));
    // Not a number has no width: nothing changes, the file stays writable.
    store->setWidth("B", std::numeric_limits<double>::quiet_NaN(), false);
    // The last valid width stays in place.
    QCOMPARE(store->width("B"), 120.0);
    // Saving by hand shows that the sheet can still be encoded after the invalid width was passed
    // in.
    QVERIFY(store->save(store->current()));
    QCOMPARE(f.fileOf(store->currentID()).value("widths").toObject().value("B").toDouble(), 120.0);
}

void TestSheetStore::lastUsedRow_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<qint64>("row");
    // An empty sheet gives 1 and not 0, so callers get a valid row number.
    QTest::newRow("empty sheet") << QStringList{} << qint64(1);
    QTest::newRow("highest row") << QStringList{"A3", "C12"} << qint64(12);
    // "A" has no row and "Bx" has no number after its letter, which leaves C4 to decide.
    QTest::newRow("keys without a number are passed over") << QStringList{"A", "Bx", "C4"} << qint64(4);
}

void TestSheetStore::lastUsedRow()
{
    QFETCH(QStringList, keys);
    QFETCH(qint64, row);
    StoreFixture f;
    QByteArray cells = "{";
    // The text is longer than one character once a key has been added, so the comma goes in front
    // of each key but the first: {"A3":"x","C12":"x"}. Without keys the result is {}.
    for (const QString& key : keys)
        cells += (cells.size() > 1 ? "," : "") + ("\"" + key + "\":\"x\"").toUtf8();
    f.write("Sheets/a.json", sheetJson(kA, "a", cells + "}"));
    auto store = f.open();
    QCOMPARE(store->lastUsedRow(), row);
}

void TestSheetStore::addAndDeleteSheets()
{
    StoreFixture f;
    f.write("Sheets/a.json", sheetJson(kA, "Sheet 1"));
    auto store = f.open();
    store->addSheet();
    QCOMPARE(store->current().name, QStringLiteral("Sheet 2"));
    // Unlike the sample, an added sheet is saved at once and stored as the current one.
    QVERIFY(f.exists(store->currentID()));
    QCOMPARE(f.defaults->stringValue("currentSheet"), DocumentId::text(store->currentID()));

    // Deleting the first sheet, then adding, repeats the name "Sheet 2".
    store->setCurrentID(QUuid::fromString(kA));
    // The file it was read from goes, whatever its name, or the sheet
    // would come back at the next start.
    QVERIFY(store->deleteCurrent());
    // The path is that of the file the sheet was loaded from, not one built from its identifier.
    QCOMPARE(f.trashed, QStringList {f.sheetsFolder() + "/a.json"});
    QVERIFY(!f.exists(QUuid::fromString(kA)));
    QCOMPARE(store->sheets().size(), 1);
    // One sheet is left, so the next number is 2 again. Names may repeat, since sheets are told
    // apart by identifier.
    store->addSheet();
    QCOMPARE(store->sheets().at(0).name, QStringLiteral("Sheet 2"));
    QCOMPARE(store->sheets().at(1).name, QStringLiteral("Sheet 2"));
}

void TestSheetStore::deletingTheOnlySheetLeavesSheetOne()
{
    StoreFixture f;
    auto store = f.open();
    store->deleteCurrent(); // the unsaved sample: nothing to trash on disk
    // The list is never left empty: the deleted sheet is replaced by a blank one.
    QCOMPARE(store->sheets().size(), 1);
    QCOMPARE(store->current().name, QStringLiteral("Sheet 1"));
    QVERIFY(store->current().cells.isEmpty());
    // The replacement is saved straight away, so the next start finds a sheet in the folder.
    QVERIFY(f.exists(store->currentID()));
    QCOMPARE(f.defaults->stringValue("currentSheet"), DocumentId::text(store->currentID()));
}

void TestSheetStore::rename_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    // Sheet names are stored as typed, unlike cell text, which loses its outer spaces. Only a name
    // made up entirely of white space is refused.
    QTest::newRow("spaces kept") << QStringLiteral(" Budget ") << QStringLiteral(" Budget ");
    QTest::newRow("blank refused") << QStringLiteral("\t ") << QStringLiteral("Desk budget");
}

void TestSheetStore::rename()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    StoreFixture f;
    auto store = f.open();
    store->rename(name);
    QCOMPARE(store->current().name, stored);
    // Equal texts mean that the name was accepted, and only then was the sheet saved. A refused
    // name leaves the sample without a file.
    QCOMPARE(f.exists(store->currentID()), stored == name);
}

void TestSheetStore::signalsOnlyOnRealChanges()
{
    StoreFixture f;
    auto store = f.open();
    QSignalSpy changed(store.get(), &SheetStore::sheetsChanged);
    QSignalSpy current(store.get(), &SheetStore::currentIDChanged);
    // The sample already holds "Item" in A1, so the content does not change and no signal may
    // follow.
    store->set("A1", "Item");
    QCOMPARE(changed.size(), 0);
    QVERIFY(f.exists(store->currentID())); // written all the same
    store->set("A1", "Thing");
    QCOMPARE(changed.size(), 1);
    // Selecting the sheet that is already current is not a change.
    store->setCurrentID(store->currentID());
    QCOMPARE(current.size(), 0);
    store->addSheet();
    QCOMPARE(current.size(), 1);
}

void TestSheetStore::formatCommandsWriteTheFormatsMap()
{
    StoreFixture f;
    auto store = f.open();
    // The sample has no formats map. Clearing formats creates one, and it is written as an empty
    // object instead of being left out.
    store->clearFormatting({"A1", "B1"});
    const QJsonObject file = f.fileOf(store->currentID());
    QVERIFY(file.value("formats").isObject());
    QVERIFY(file.value("formats").toObject().isEmpty());

    store->updateFormats({"C3"}, formatEdit(FormatCommand::fillColour, CellFormat(), 2));
    const QJsonObject format = f.fileOf(store->currentID()).value("formats").toObject().value("C3").toObject();
    // The five flags are written even when false, and "fill" joins them once it is set.
    // QJsonObject::keys() returns the names sorted, hence this order.
    QCOMPARE(format.keys(), (QStringList{"bold", "border", "fill", "italic", "strike", "underline"}));
    // Without the fill the format equals the default again, and default formats are removed from
    // the map.
    store->updateFormats({"C3"}, formatEdit(FormatCommand::noFill, store->format("C3")));
    QVERIFY(f.fileOf(store->currentID()).value("formats").toObject().isEmpty());
}

void TestSheetStore::remapMovesCellsFormatsAndFormulas()
{
    StoreFixture f;
    auto store = f.open();
    store->updateFormats({"B6"}, formatEdit(FormatCommand::bold, CellFormat()));
    // Row 3 and those below move down by one: the formula goes from B6 to B7, and its range end B5
    // becomes B6 while B2 stays.
    store->remap(StructuralEdit::rowInserted(3));
    QCOMPARE(store->raw("B7"), QStringLiteral("=SUM(B2:B6)"));
    QCOMPARE(store->raw("A4"), QStringLiteral("Monitor arm"));
    QVERIFY(store->format("B7").bold);
    // The format must move with the cell and not be copied, or the old position would stay bold.
    QVERIFY(!store->format("B6").bold);
    const QJsonObject file = f.fileOf(store->currentID());
    QCOMPARE(file.value("cells").toObject().value("B7").toString(), QStringLiteral("=SUM(B2:B6)"));

    // Any structural edit leaves a formats object in the file.
    StoreFixture g;
    auto plain = g.open();
    // Columns count from 0, so 25 is Z.
    plain->remap(StructuralEdit::columnDeleted(25));
    QVERIFY(g.fileOf(plain->currentID()).value("formats").isObject());
}

void TestSheetStore::shiftsLeaveAbsentMapsAlone()
{
    StoreFixture f;
    auto store = f.open();
    // With no map there is nothing to shift, so neither an empty map nor a file may appear.
    store->shiftRowHeights(1, 1);
    store->shiftColumnWidths(0, 1);
    QVERIFY(!f.exists(store->currentID()));
    QVERIFY(!store->current().heights && !store->current().widths);

    store->setHeight(100, 40, true);
    store->setWidth("Z", 40, true);
    store->shiftRowHeights(1, 1);
    store->shiftColumnWidths(0, 1);
    // The height moves from row 100 to "101" and is kept, while the width of Z has no next column
    // and is dropped. Its map stays behind empty and does not become absent.
    QCOMPARE(store->current().heights, (std::optional(QMap<QString, double>{{"101", 40}})));
    QCOMPARE(store->current().widths, (std::optional(QMap<QString, double>{})));
    QCOMPARE(f.fileOf(store->currentID()).value("widths").toObject().size(), 0);
}

void TestSheetStore::deletingRowsLikeTheView()
{
    // Deleting rows 2…3 runs row deletes from the bottom up.
    StoreFixture f;
    auto store = f.open();
    store->setHeight(4, 30, true);
    // Going from 3 to 2 keeps the remaining numbers valid. Deleting row 2 first would turn the old
    // row 3 into row 2, and the next step would hit the wrong row.
    for (qint64 r = 3; r >= 2; --r) {
        store->remap(StructuralEdit::rowDeleted(r));
        // remap() does not touch the heights, so they are shifted separately for each deleted row.
        store->shiftRowHeights(r, -1);
    }
    QCOMPARE(store->raw("A2"), QStringLiteral("Fern"));
    // Deleting row 3 turns SUM(B2:B5) in B6 into SUM(B2:B4) in B5. Deleting row 2 then removes the
    // start of the range and moves its end to B3.
    QCOMPARE(store->raw("B4"), QStringLiteral("=SUM(#REF!:B3)"));
    // The height set on row 4 moved to row 3 and then to row 2.
    QCOMPARE(store->height(2), 30.0);
}

void TestSheetStore::batchedEditsMatchTheirSteps_data()
{
    // The numbers select the case in the switch of the test, so both lists must change together.
    QTest::addColumn<int>("edit");
    QTest::newRow("insert row 3") << 0;
    QTest::newRow("insert column B") << 1;
    QTest::newRow("delete rows 2 to 4") << 2;
    QTest::newRow("delete columns A to B") << 3;
}

void TestSheetStore::batchedEditsMatchTheirSteps()
{
    QFETCH(int, edit);
    // The data reaches the parts an edit can change: formulas with references and ranges, a cell
    // in the last row that an insert pushes out, widths, heights and a format.
    const QByteArray sheet =
        sheetJson(kA, "s", "{\"A1\":\"1\",\"B2\":\"=A1+C5\",\"C5\":\"=SUM(A1:B4)\",\"D3\":\"x\",\"A100\":\"end\"}",
                  ",\"widths\":{\"A\":40,\"C\":50},\"heights\":{\"3\":30,\"5\":40},"
                  "\"formats\":{\"C5\":{\"bold\":true,\"italic\":false,\"underline\":false,"
                  "\"strike\":false,\"border\":false}}");
    StoreFixture stepwise;
    stepwise.write("Sheets/a.json", sheet);
    auto steps = stepwise.open();
    StoreFixture batched;
    batched.write("Sheets/a.json", sheet);
    auto batch = batched.open();
    // The spy is created after loading, so it counts only signals caused by the edit.
    QSignalSpy changed(batch.get(), &SheetStore::sheetsChanged);
    switch (edit) {
    case 0:
        steps->remap(StructuralEdit::rowInserted(3));
        steps->shiftRowHeights(3, 1);
        batch->insertRow(3);
        break;
    case 1:
        steps->remap(StructuralEdit::columnInserted(1));
        steps->shiftColumnWidths(1, 1);
        batch->insertColumn(1);
        break;
    case 2:
        // The single steps run from the bottom up, while deleteRows() takes the first and last
        // row, both included.
        for (qint64 r = 4; r >= 2; --r) {
            steps->remap(StructuralEdit::rowDeleted(r));
            steps->shiftRowHeights(r, -1);
        }
        batch->deleteRows(2, 4);
        break;
    case 3:
        // Columns are counted from 0 here, unlike rows, so 1 and 0 are B and A.
        for (int c = 1; c >= 0; --c) {
            steps->remap(StructuralEdit::columnDeleted(c));
            steps->shiftColumnWidths(c, -1);
        }
        batch->deleteColumns(0, 1);
        break;
    }
    QCOMPARE(batch->current() == steps->current(), true);
    // The saved files must agree as well, not just the sheets in memory.
    QCOMPARE(batched.fileOf(batch->currentID()), stepwise.fileOf(steps->currentID()));
    // A batched edit announces itself once, even when it deletes several rows or columns.
    QCOMPARE(changed.size(), 1);
}

// The macro creates a QCoreApplication, which applicationDirPath() needs, and requires no display.
// The moc file is included below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSheetStore)
#include "tst_sheetstore.moc"
