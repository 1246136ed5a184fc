/*
 * Tests how a sheet changed here is merged with a version another program left in its file, first
 * as a plain function over base, ours and theirs, then through a store. The store tests share one
 * path: kBudget is encoded to disk under the id kDesk, a store opens it, the file is replaced from
 * outside, and the test polls until memory and disk hold the expected cells. kBudget is the common
 * ancestor throughout and synced() the usual outside version. The file has to exist before the
 * store opens, and the signal spies are attached afterwards, so they count only what the outside
 * change causes.
 */
#include "SheetStoreFixture.h"

#include "core/SettledFile.h"
#include "sheet/engine/SheetMerge.h"
#include "support/OutsideShapes.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using OutsideShapes::Shape;
// QFETCH and addColumn carry values inside QVariant, which needs the type declared, and the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(OutsideShapes::Shape)
using SheetEdit = std::function<void(SheetStore&)>;
// The alias gives the function type a name the macro can take, so a data row can carry an edit as
// a lambda.
Q_DECLARE_METATYPE(SheetEdit)

namespace {

// Serves both as the id inside the sheet and as the file's base name, so filePath() for this id
// leads to the file the tests write.
const QString kDesk = QStringLiteral("DDDDDDDD-0000-4000-8000-000000000001");
constexpr SettledFile::Timing kTiming {60, 500, 5'000};

using Cells = QMap<QString, QString>;

// Every sheet built here has the same id, so two of them count as versions of one sheet, not as
// two sheets. Dereferencing the parsed id relies on kDesk being well formed.
Sheet sheetOf(const Cells& cells, const QString& name = QStringLiteral("Desk budget"))
{
    Sheet sheet;
    sheet.id = *DocumentId::read(kDesk);
    sheet.name = name;
    sheet.cells = cells;
    return sheet;
}

// Gives empty bytes when the file can't be opened, which can happen while a writer has it removed
// or renamed. The polling callers decode with value_or(Sheet()), so such a moment is a mismatch to
// try again and not a crash.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const Cells kBudget {{"A1", "Item"}, {"B1", "Cost"}, {"A3", "Monitor arm"}, {"B3", "129"}, {"B6", "=SUM(B2:B5)"}};

// The sync client's version: B3 changed, C5 added.
Cells synced()
{
    // B3 is a cell the tests also change on our side, while C5 is left to theirs alone. Its
    // arrival therefore shows that their other changes were taken in even where B3 is in conflict.
    Cells cells = kBudget;
    cells.insert("B3", "12900");
    cells.insert("C5", "paid");
    return cells;
}

void addShapes()
{
    // Shared by two test functions, so a shape added here is tried both with and without edits of
    // ours.
    QTest::addColumn<Shape>("shape");
    QTest::newRow("renamed over") << Shape::renameOver;
    QTest::newRow("rewritten in place") << Shape::inPlace;
    QTest::newRow("emptied, a pause, written") << Shape::truncatePauseWrite;
    QTest::newRow("written in pieces") << Shape::pieces;
    QTest::newRow("backup rename, then written") << Shape::backupRename;
    QTest::newRow("removed and made again") << Shape::deleteRecreate;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data. Q_OBJECT in a .cpp file needs the generated .moc included at the end.
class TestSheetMerge : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test, so the timing is set before any store opens.
    // The later waits use the same kTiming.
    void initTestCase() { SettledFile::setDefaultTiming(kTiming); }

    void mergesCellByCell_data();
    void mergesCellByCell();
    void anotherProgramsVersionIsShown_data() { addShapes(); }
    void anotherProgramsVersionIsShown();
    void editsWhileAnotherProgramWritesKeepBoth_data() { addShapes(); }
    void editsWhileAnotherProgramWritesKeepBoth();
    void noSheetIsKeptAsideAndTold_data();
    void noSheetIsKeptAsideAndTold();
    void bothSidesChangedKeepsTheirsAsASheet_data();
    void bothSidesChangedKeepsTheirsAsASheet();
};

void TestSheetMerge::mergesCellByCell_data()
{
    QTest::addColumn<Cells>("ours");
    QTest::addColumn<Cells>("theirs");
    QTest::addColumn<Cells>("merged");
    // Ours adds A7 only and theirs changes B3 and adds C5, so the result is the plain union: 12900
    // in B3, "paid" in C5 and "Lamp oil" in A7.
    Cells ours = kBudget;
    ours.insert("A7", "Lamp oil");
    Cells both = synced();
    both.insert("A7", "Lamp oil");
    QTest::newRow("each side changed other cells") << ours << synced() << both;
    // A3 is in the base and in ours but not in theirs. Ours left it alone, so its absence counts
    // as their change and it goes, while our A7 stays.
    Cells removed = kBudget;
    removed.remove("A3");
    Cells removedAndOurs = ours;
    removedAndOurs.remove("A3");
    QTest::newRow("a cell theirs cleared goes") << ours << removed << removedAndOurs;
    // The mirror case: theirs still has A3 with the base's text, which is no change, so it must
    // not bring the cell back.
    QTest::newRow("a cell ours cleared goes") << removed << synced() << [] {
        Cells c = synced();
        c.remove("A3");
        return c;
    }();
    // B3 is 129 in the base, 130 in ours and 12900 in theirs. The merge gives 130, and their C5
    // still comes in, because the choice is made for each cell and not for the whole sheet.
    Cells oursB3 = kBudget;
    oursB3.insert("B3", "130");
    Cells keptOurs = synced();
    keptOurs.insert("B3", "130");
    QTest::newRow("one cell both changed keeps ours, theirs' other cells stay") << oursB3 << synced() << keptOurs;
    // An edit wins over a clearing just as over another edit. Theirs changed nothing else, so the
    // expected result is exactly ours.
    Cells oursEdited = kBudget;
    oursEdited.insert("A3", "Arm");
    Cells theirsCleared = kBudget;
    theirsCleared.remove("A3");
    QTest::newRow("a cell ours changed survives theirs clearing it") << oursEdited << theirsCleared << oursEdited;
}

void TestSheetMerge::mergesCellByCell()
{
    QFETCH(Cells, ours);
    QFETCH(Cells, theirs);
    QFETCH(Cells, merged);
    // The order is base, ours, theirs. Swapping the last two would turn round who wins a conflict.
    QCOMPARE(SheetMerge::merged(sheetOf(kBudget), sheetOf(ours), sheetOf(theirs)).cells, merged);

    // Names, sizes and formats go by the same rule: theirs where only they
    // changed it.
    Sheet base = sheetOf(kBudget);
    // Each field is changed on one side only: widths here, name and formats there. The result has
    // to draw on both sheets, so returning either one whole would fail.
    Sheet mine = base;
    mine.widths = QMap<QString, double> {{"A", 90}};
    Sheet other = base;
    other.name = QStringLiteral("Office budget");
    other.formats = QMap<QString, CellFormat> {{"B3", CellFormat {.bold = true}}};
    const Sheet result = SheetMerge::merged(base, mine, other);
    QCOMPARE(result.name, QStringLiteral("Office budget"));
    QCOMPARE(result.widths, mine.widths);
    QCOMPARE(result.formats, other.formats);
}

// No change of ours waits: another program's version, whatever shape its
// write takes, is shown once it settles and is not written back.
void TestSheetMerge::anotherProgramsVersionIsShown()
{
    QFETCH(Shape, shape);
    StoreFixture f;
    const QByteArray before = *SheetFile::encode(sheetOf(kBudget));
    f.write("Sheets/" + kDesk + ".json", before);
    auto store = f.open();
    const QString path = store->filePath(*DocumentId::read(kDesk));
    // Attached after open(), so signals sent while loading are not counted.
    QSignalSpy changed(store.get(), &SheetStore::sheetsChanged);
    const QByteArray theirs = *SheetFile::encode(sheetOf(synced()));
    {
        // The block ends the writer's life before the polling starts.
        OutsideShapes::Writer writer(shape, path, before, theirs, 120);
    }
    // The outside version shows up only after a delay, so B3 is polled first. The full comparison
    // then runs once.
    QTRY_COMPARE_WITH_TIMEOUT(store->raw("B3"), QStringLiteral("12900"), 5000);
    QCOMPARE(store->current().cells, synced());
    QVERIFY(changed.count() >= 1);
    // Compares raw bytes and not decoded cells, so a write of ours that altered anything in the
    // file would show.
    QCOMPARE(fileBytes(path), theirs);
}

// The user edits cells while a sync client writes the file: every edit and
// every cell of theirs ends up on disk and on screen, whatever the shape.
void TestSheetMerge::editsWhileAnotherProgramWritesKeepBoth()
{
    QFETCH(Shape, shape);
    StoreFixture f;
    const QByteArray before = *SheetFile::encode(sheetOf(kBudget));
    f.write("Sheets/" + kDesk + ".json", before);
    auto store = f.open();
    const QString path = store->filePath(*DocumentId::read(kDesk));
    const QByteArray theirs = *SheetFile::encode(sheetOf(synced()));
    // Starts from their cells and grows with each edit. Rows 7 to 12 of column A touch neither B3
    // nor C5, so there is no conflict and nothing may be dropped.
    Cells expected = synced();
    {
        OutsideShapes::Writer writer(shape, path, before, theirs, 120);
        // Six edits with 40 ms after each spread over at least 240 ms. qWait keeps the event loop
        // running, so the store can handle timers and file changes between edits.
        for (int row = 7; row <= 12; ++row) {
            const QString key = QStringLiteral("A%1").arg(row);
            store->set(key, QStringLiteral("typed %1").arg(row));
            expected.insert(key, QStringLiteral("typed %1").arg(row));
            QTest::qWait(40);
        }
    }
    // Memory and disk may catch up at different times, so each gets its own poll.
    QTRY_COMPARE_WITH_TIMEOUT(store->current().cells, expected, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(SheetFile::decode(fileBytes(path)).value_or(Sheet()).cells, expected, 5000);
    // And it stays so: nothing of either side comes back or goes later.
    QTest::qWait(kTiming.shortMs);
    QCOMPARE(SheetFile::decode(fileBytes(path))->cells, expected);
    // A second store knows nothing of the edits in memory, so this shows what a restart would
    // load.
    QCOMPARE(f.open()->current().cells, expected);
}

void TestSheetMerge::noSheetIsKeptAsideAndTold_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("editFollows");
    // Three kinds of leftover, each with and without an edit, make six rows.
    for (const char* left : {"not a sheet", "too large", "no permission"}) {
        QTest::addRow("%s, an edit follows", left) << QString::fromLatin1(left) << true;
        QTest::addRow("%s, left alone", left) << QString::fromLatin1(left) << false;
    }
}

// Another program left something at the sheet's name that is no sheet it
// can read: it goes aside beside the sheets, whole, and the user is told
// once; the sheet as it is here (with an edit made meanwhile) takes its
// place, so it is still there at the next start.
void TestSheetMerge::noSheetIsKeptAsideAndTold()
{
    QFETCH(QString, left);
    QFETCH(bool, editFollows);
    // For root a file of mode 0 still opens, so it would be read as a good sheet and nothing would
    // go aside.
    if (left == "no permission" && ::geteuid() == 0)
        QSKIP("the superuser reads a file of any mode");
    StoreFixture f;
    f.write("Sheets/" + kDesk + ".json", *SheetFile::encode(sheetOf(kBudget)));
    auto store = f.open();
    QSignalSpy aside(store.get(), &SheetStore::outsideVersionKeptAside);
    const QString path = store->filePath(*DocumentId::read(kDesk));
    const QByteArray text = "a,b,c\n1,2,3\n4,5,6\n7,8,9\n10,11,12\n13,14,15\n16,17,18\n";
    const QByteArray theirs = *SheetFile::encode(sheetOf(synced()));
    // One byte over the limit is the smallest file that is too large. In the "no permission" case
    // the contents are a valid sheet and only mode 0 keeps it from being read, so B3 must stay 129
    // and not become 12900.
    if (left == "too large")
        OutsideShapes::renameOverLarge(path, SheetFile::kMaxFileBytes + 1);
    else
        OutsideShapes::write(Shape::renameOver, path, {}, left == "not a sheet" ? text : theirs, 0,
                             left == "no permission" ? 0 : 0644);
    // Taken before the polling below gives the store time to move the file. The size can be had
    // without read permission, so one check serves all three cases.
    const qint64 leftSize = QFileInfo(path).size();
    Cells expected = kBudget;
    if (editFollows) {
        store->set("A9", "mine");
        expected.insert("A9", "mine");
    }
    // The signal carries the sheet's name first and the path of the kept file second.
    QTRY_COMPARE_WITH_TIMEOUT(aside.count(), 1, 5000);
    QCOMPARE(aside.first().at(0).toString(), QStringLiteral("Desk budget"));
    const QString kept = aside.first().at(1).toString();
    QVERIFY2(QFileInfo(kept).fileName().startsWith(QStringLiteral("Unreadable sheet ")), qPrintable(kept));
    QCOMPARE(QFileInfo(kept).size(), leftSize);
    QTRY_COMPARE_WITH_TIMEOUT(SheetFile::decode(fileBytes(path)).value_or(Sheet()).cells, expected, 5000);
    QTest::qWait(kTiming.shortMs);
    // Checked again after the wait, since the poll stops at the first signal and would miss a
    // second one.
    QCOMPARE(aside.count(), 1);
    QCOMPARE(f.open()->current().cells, expected);
}

void TestSheetMerge::bothSidesChangedKeepsTheirsAsASheet_data()
{
    // Rows are built before any store exists, so the edit is stored as a function and applied once
    // the test has opened one.
    QTest::addColumn<SheetEdit>("ours");
    QTest::addColumn<Sheet>("theirs");
    // What the user is told both changed; nothing when nothing was.
    QTest::addColumn<QStringList>("what");
    Sheet theirs = sheetOf(synced());
    QTest::newRow("a cell") << SheetEdit([](SheetStore& s) { s.set("B3", "130"); }) << theirs << QStringList {"B3"};
    QTest::newRow("a cell cleared here") << SheetEdit([](SheetStore& s) { s.clear({"B3"}); }) << theirs
                                         << QStringList {"B3"};
    // Reading order goes by row, then by column: A1, B1, then C2, D2, E2, then B3, then A10. Plain
    // text order, which QMap uses for its keys, would put A10 right after A1.
    Sheet many = sheetOf(kBudget);
    for (const char* key : {"A10", "B3", "A1", "B1", "C2", "D2", "E2"})
        many.cells.insert(key, "theirs");
    QTest::newRow("cells, in reading order, a few named")
        << SheetEdit([](SheetStore& s) {
               for (const char* key : {"A10", "B3", "A1", "B1", "C2", "D2", "E2"})
                   s.set(key, "ours");
           })
        << many << QStringList {"A1", "B1", "C2", "D2", "E2", "B3", "A10"};
    // Ours makes B3 bold and theirs makes it italic. Their B3 and C5 texts differ from the base as
    // well, but ours left those alone, so only "formats" is named.
    Sheet formatted = sheetOf(synced());
    formatted.formats = QMap<QString, CellFormat> {{"B3", CellFormat {.italic = true}}};
    QTest::newRow("a format") << SheetEdit([](SheetStore& s) { s.updateFormats({"B3"}, [](CellFormat& c) { c.bold = true; }); })
                              << formatted << QStringList {"formats"};
    Sheet wide = sheetOf(kBudget);
    wide.widths = QMap<QString, double> {{"A", 120}};
    QTest::newRow("a column width") << SheetEdit([](SheetStore& s) { s.setWidth("A", 90, true); }) << wide
                                    << QStringList {"column widths"};
    QTest::newRow("the name") << SheetEdit([](SheetStore& s) { s.rename("Home budget"); })
                              << sheetOf(kBudget, "Office budget") << QStringList {"the name"};
    QTest::newRow("other cells only: no copy") << SheetEdit([](SheetStore& s) { s.set("A7", "Lamp oil"); }) << theirs
                                               << QStringList();
    // Both sides end at 12900, so nothing of theirs would be lost and the list stays empty.
    QTest::newRow("the same change on both sides: no copy")
        << SheetEdit([](SheetStore& s) { s.set("B3", "12900"); }) << theirs << QStringList();
}

// A sync client changes what the user changes at the same moment: the
// sheet shows ours, with every other change of theirs, and theirs is kept
// whole as a sheet of its own, with its own file, and told of once.
void TestSheetMerge::bothSidesChangedKeepsTheirsAsASheet()
{
    QFETCH(SheetEdit, ours);
    QFETCH(Sheet, theirs);
    QFETCH(QStringList, what);
    StoreFixture f;
    f.write("Sheets/" + kDesk + ".json", *SheetFile::encode(sheetOf(kBudget)));
    auto store = f.open();
    QSignalSpy told(store.get(), &SheetStore::changedOnBothSides);
    const QString path = store->filePath(*DocumentId::read(kDesk));
    // The outside version is on disk before the edit is made, so the store's write meets a file
    // that has changed since it was loaded.
    OutsideShapes::write(Shape::renameOver, path, {}, *SheetFile::encode(theirs), 0);
    ours(*store);
    // Captured before finishWrites(), so the name checked below is the one after our edit, such as
    // "Home budget".
    const Sheet mine = store->current();
    store->finishWrites();
    // Where theirs holds C5, this waits for "paid" to reach the disk. Rows without a C5 compare
    // empty with empty, and the wait after it gives them time to settle.
    QTRY_COMPARE_WITH_TIMEOUT(SheetFile::decode(fileBytes(path)).value_or(Sheet()).cells.value("C5"),
                              theirs.cells.value("C5"), 5000);
    QTest::qWait(kTiming.shortMs);
    // Ours is shown and on disk; every change of theirs nobody else made too.
    QCOMPARE(store->current().id, sheetOf(kBudget).id);
    const Sheet shown = store->current();
    QCOMPARE(SheetFile::decode(fileBytes(path)), std::optional(shown));
    // Cells named in the conflict list may differ from theirs; all others must match. Entries such
    // as "formats" are no cell keys, so in those rows every cell is compared.
    for (auto it = theirs.cells.cbegin(); it != theirs.cells.cend(); ++it) {
        if (!what.contains(it.key()))
            QCOMPARE(shown.cells.value(it.key()), it.value());
    }
    if (what.isEmpty()) {
        QCOMPARE(told.count(), 0);
        QCOMPARE(store->sheets().size(), 1);
        QCOMPARE(f.sheetFiles(), QStringList {kDesk + ".json"});
        return;
    }
    // The name stays ours even when theirs was renamed too.
    QCOMPARE(shown.name, mine.name);
    QCOMPARE(told.count(), 1);
    QCOMPARE(told[0][0].toString(), shown.name);
    QCOMPARE(told[0][1].toStringList(), what);
    const QString copyName = told[0][2].toString();
    QVERIFY2(copyName.startsWith(theirs.name + " (changed elsewhere 20"), qPrintable(copyName));
    QCOMPARE(store->sheets().size(), 2);
    // The copy is expected after the original in the list. It is not const because its id and name
    // are overwritten below.
    Sheet copy = store->sheets().last();
    QCOMPARE(copy.name, copyName);
    QVERIFY(copy.id != shown.id);
    // On disk in a file of its own: theirs, every field, under its own id
    // and name.
    const std::optional<Sheet> onDisk = SheetFile::decode(fileBytes(store->filePath(copy.id)));
    QVERIFY(onDisk);
    QCOMPARE(*onDisk, copy);
    // Only the id and the name may differ from theirs. With these two put back, one comparison
    // covers all other fields.
    copy.id = theirs.id;
    copy.name = theirs.name;
    QCOMPARE(copy, theirs);
    // And it stays a sheet of its own at the next start.
    auto again = f.open();
    QCOMPARE(again->sheets().size(), 2);
}

// Runs with a core application only: an event loop for the waits, but no display needed.
QTEST_GUILESS_MAIN(TestSheetMerge)
#include "tst_sheetmerge.moc"
