/*
 * Drives the sheet's view model directly, without widgets. The model holds the selection, the
 * draft text, the field that has the keyboard and any drag under way; the store holds the cells,
 * formats and sizes and writes them to files. Selecting a cell loads its text into the draft, and
 * committing or leaving the cell writes a changed draft back. The tests follow that cycle through
 * clicks, keys, header clicks, resizing and changes of sheet, and check the store or the file on
 * disk at the end.
 */
#include "SheetViewFixture.h"

#include "platform/FileDates.h"
#include "sheet/view/SheetFileCommands.h"
#include "sheet/view/SheetViewModel.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// Lets a computed cell value be a test column and be fetched from it.
Q_DECLARE_METATYPE(CellValue)

using Field = SheetViewModel::Field;
using namespace SheetRefs;

namespace {

// Builds a press that is not a repeat. The text comes before the modifiers here, the reverse of
// their order in the struct, because more of the presses need a text.
KeyPress key(int k, QString text = {}, Qt::KeyboardModifiers mods = {})
{
    return {k, mods, text, false};
}

// Puts the model into a selection without going through the pointer.
void arrange(SheetViewModel& m, const QString& selected, std::optional<QString> extent = std::nullopt)
{
    // Selecting first sets the anchor; the shift-tap then extends the block from it, just as a
    // user's shift-click would.
    m.select(selected);
    if (extent)
        m.tapCell(*extent, Qt::ShiftModifier);
}

} // namespace

// Each test makes its own model on the fixture's store, so the starting point is A1 with no field
// focused.
class TestSheetViewModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startsOnA1WithTheStoredText()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        QCOMPARE(m.selected(), QString("A1"));
        QCOMPARE(m.draft(), QString("Item"));
        // Until a field is reported the keyboard is nowhere, although a cell is already selected
        // and its text loaded.
        QVERIFY(!m.field());
        QVERIFY(!m.inCell());
    }

    void commitRules_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("written");
        // The draft is compared without its outer spaces, so " 12" with a tab after it equals the
        // stored 12 and causes no write.
        QTest::newRow("a draft equal but for spaces is not written") << "12" << " 12\t" << "12" << false;
        // U+00A0 and U+2003 are trimmed like ordinary spaces.
        QTest::newRow("no-break spaces count as spaces") << "12" << "\u00a012\u2003" << "12" << false;
        QTest::newRow("an unchanged draft is not written") << "12" << "12" << "12" << false;
        QTest::newRow("new text is stored trimmed") << "12" << "  13 " << "13" << true;
        QTest::newRow("an empty draft removes the cell") << "x" << "" << "" << true;
        // Trimming stops at line breaks: the break at the end of the text is stored with it.
        QTest::newRow("a line break is kept") << "x" << "a\n" << "a\n" << true;
    }
    void commitRules()
    {
        QFETCH(QString, stored);
        QFETCH(QString, draft);
        QFETCH(QString, after);
        QFETCH(bool, written);
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        // The sample sheet has no file yet: any write makes one.
        m.select("D4");
        // This write creates the file, so the stamp taken next belongs to a file that exists and a
        // later change can only come from the commit.
        f.store->set("D4", stored);
        // Every write puts a new file in place.
        const FileStamp before = fileStamp(f.currentFile());
        m.setDraft(draft);
        m.commit();
        QCOMPARE(f.store->raw("D4"), after);
        // The draft takes on the stored form, so "  13 " reads 13 after the commit.
        QCOMPARE(m.draft(), after);
        // A changed stamp means a write took place. This catches a needless write even when the
        // stored text comes out the same.
        QCOMPARE(fileStamp(f.currentFile()) != before, written);
        QVERIFY(!m.isEditing());
    }

    // Typed into a cell or the formula bar, a number in the locale's form is
    // the number the grid would show that way.
    void typedNumbersFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<CellValue>("value");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale fr(QLocale::French, QLocale::France);
        const QLocale in(QLocale::English, QLocale::India);
        // In German the point groups and the comma marks decimals, so 1.234,5 is 1234.5.
        QTest::newRow("de grouping and comma") << de << ""
                                               << "1.234,5" << CellValue::ofNumber(1234.5);
        QTest::newRow("de decimal comma") << de << ""
                                          << "1,5" << CellValue::ofNumber(1.5);
        QTest::newRow("de pi") << de << ""
                               << "3,14159" << CellValue::ofNumber(3.14159);
        // A point followed by one digit is no German grouping, and the text is read in the plain
        // form instead.
        QTest::newRow("de point form still reads") << de << ""
                                                   << "1234.5" << CellValue::ofNumber(1234.5);
        // Inside a formula the comma separates arguments and the point marks decimals, whatever
        // the locale. The nearest double to 2.675 lies slightly below it, so 2.68 needs rounding
        // that works on the decimal number.
        QTest::newRow("de formula keeps its syntax") << de << ""
                                                     << "=ROUND(2.675,2)" << CellValue::ofNumber(2.68);
        // Text that only begins with a number is kept as typed, comma included.
        QTest::newRow("de text stays text") << de << ""
                                            << "5,5 kg" << CellValue::ofText("5,5 kg");
        // U+202F is the narrow space used for French grouping. The next row accepts the ordinary
        // space that people type instead.
        QTest::newRow("fr narrow no-break space") << fr << ""
                                                  << "1\u202f234,5" << CellValue::ofNumber(1234.5);
        QTest::newRow("fr typed space") << fr << ""
                                        << "1 234,5" << CellValue::ofNumber(1234.5);
        QTest::newRow("us grouping") << us << ""
                                     << "1,234.5" << CellValue::ofNumber(1234.5);
        // The comma is dropped as grouping even without three digits after it, so 1,5 becomes 15
        // and not 1.5.
        QTest::newRow("us comma is grouping") << us << ""
                                              << "1,5" << CellValue::ofNumber(15);
        // Indian grouping takes three digits, then pairs: 12,34,567.5 is 1234567.5.
        QTest::newRow("in grouping") << in << ""
                                     << "12,34,567.5" << CellValue::ofNumber(1234567.5);
    }
    void typedNumbersFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(CellValue, value);
        // A default-made QLocale is a copy of the current default, kept here so that it can be put
        // back.
        const QLocale before;
        // Set before the fixture and the model are built, so that they see the locale from the
        // start.
        QLocale::setDefault(locale);
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        f.store->set("D4", stored);
        m.select("D4");
        m.setDraft(typed);
        m.commit();
        // Put back before the comparison, because a failing QCOMPARE leaves the function at once
        // and later tests would inherit the locale. The value is read after this, so it must not
        // depend on the locale any longer.
        QLocale::setDefault(before);
        QCOMPARE(m.values().value("D4"), value);
    }

    // The editors show a stored number in the locale's form, so a number
    // left as it is, or typed back as shown, keeps its value and its text.
    void editorsShowNumbersInTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale fr(QLocale::French, QLocale::France);
        QTest::newRow("de decimal") << de << "1234.5"
                                    << "1234,5";
        // Shown unchanged, 1.234 would read as 1234 when typed back in German. The comma form
        // keeps it at a little over one.
        QTest::newRow("de point that reads as grouping there") << de << "1.234"
                                                               << "1,234";
        QTest::newRow("de negative") << de << "-0.25"
                                     << "-0,25";
        QTest::newRow("de exponent") << de << "1e20"
                                     << "1E+20";
        QTest::newRow("de text as it is") << de << "Tea 1.5"
                                          << "Tea 1.5";
        // Formulas are shown as stored, with their point, in keeping with how they are read.
        QTest::newRow("de formula as it is") << de << "=1.5*2"
                                             << "=1.5*2";
        // A hexadecimal form is not rewritten as a decimal number.
        QTest::newRow("de hexadecimal as it is") << de << "0x1A"
                                                 << "0x1A";
        // Read as a German number this would be 1.2. It is shown as stored, and the last check
        // asks that typing it back leaves the value as it was.
        QTest::newRow("de commas as they are") << de << "1,200"
                                               << "1,200";
        QTest::newRow("fr decimal") << fr << "0.125"
                                    << "0,125";
        QTest::newRow("us as it is") << us << "1234.5"
                                     << "1234.5";
    }
    void editorsShowNumbersInTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        const QLocale before;
        QLocale::setDefault(locale);
        // The guard restores the locale on each way out, including the early return of a failing
        // check. It is declared before the fixture, so it runs after the fixture and the model are
        // gone.
        const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        f.store->set("D4", stored);
        // Taken before any editing, as the value that the round trip must bring back.
        const CellValue value = m.values().value("D4");
        m.select("D4");
        QCOMPARE(m.draft(), shown);
        // The draft may differ from the stored text, as 1234,5 does from 1234.5, but that
        // difference alone must not count as an edit.
        QVERIFY(!m.isEditing());
        const FileStamp untouched = fileStamp(f.currentFile());
        // Leaving the cell commits. Were the shown form taken for a change, this would write to
        // the file.
        m.select("A1");
        QCOMPARE(fileStamp(f.currentFile()), untouched);
        QCOMPARE(f.store->raw("D4"), stored);
        // Typed back as shown: the same value.
        m.select("D4");
        // The added space makes the draft differ from the shown text by spaces only.
        m.setDraft(" " + shown);
        m.commit();
        QCOMPARE(m.values().value("D4"), value);
    }

    void tapCell_data()
    {
        QTest::addColumn<QString>("extent");     // of the block A1…extent before the click ("" for none)
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("newExtent");
        QTest::addColumn<int>("extraCount");
        QTest::addColumn<bool>("editing");
        QTest::newRow("another cell selects it") << "" << "C3" << 0 << "C3" << "" << 0 << false;
        // A1 is already selected by itself, so a plain click on it is taken as a request to edit.
        QTest::newRow("the lone selected cell opens the editor") << "" << "A1" << 0 << "A1" << "" << 0 << true;
        // The anchor is the same cell, but a block stands around it, so the first click only
        // reduces the block to A1.
        QTest::newRow("the anchor of a block selects it alone") << "B3" << "A1" << 0 << "A1" << "" << 0 << false;
        QTest::newRow("shift-click spans a block") << "" << "C4" << int(Qt::ShiftModifier) << "A1" << "C4" << 0
                                                   << false;
        // The block A1 to B3 is kept as an extra and D5 becomes the new anchor. The control
        // modifier is the one Qt reports for the Command key on a Mac.
        QTest::newRow("command-click keeps the block") << "B3" << "D5" << int(Qt::ControlModifier) << "D5" << ""
                                                       << 1 << false;
    }
    void tapCell()
    {
        QFETCH(QString, extent);
        QFETCH(QString, clicked);
        QFETCH(int, modifiers);
        QFETCH(QString, selected);
        QFETCH(QString, newExtent);
        QFETCH(int, extraCount);
        QFETCH(bool, editing);
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        // An empty string in the table stands for no extent, which the model expresses as an empty
        // optional.
        arrange(m, "A1", extent.isEmpty() ? std::nullopt : std::optional<QString>(extent));
        m.tapCell(clicked, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m.selected(), selected);
        QCOMPARE(m.extent().value_or(QString()), newExtent);
        QCOMPARE(m.extras().size(), extraCount);
        QCOMPARE(m.inCell(), editing);
        // A click settles the keyboard too: in the cell when the editor opens, otherwise on the
        // grid.
        QCOMPARE(m.field(), editing ? Field::inCell(selected) : Field::onGrid());
        QCOMPARE(m.draft(), f.store->raw(selected));
    }

    void clickOnAnotherCellCommitsTheEdit()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.tapCell("C2", {});
        m.beginEditing("7");
        m.tapCell("D9", {});
        // Nothing committed the 7 explicitly; the click elsewhere must store it in C2 before the
        // selection moves.
        QCOMPARE(f.store->raw("C2"), QString("7"));
        QCOMPARE(m.selected(), QString("D9"));
    }

    void controlClick()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        arrange(m, "B2", "C3");
        // C2 lies in the block B2 to C3, so the click that opens a menu leaves the block alone and
        // commands can act on all of it.
        m.controlTapCell("C2");
        QCOMPARE(m.selection().blockBounds(), (Bounds{1, 2, 2, 3}));
        m.controlTapCell("E5");
        // Outside the block the clicked cell is selected by itself.
        QCOMPARE(m.selected(), QString("E5"));
        QVERIFY(!m.extent());
    }

    void dragThreshold_data()
    {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("drags");
        QTest::newRow("three points is still a click") << QPointF(3, 0) << false;
        // The limit is inclusive: a distance of exactly four points already drags.
        QTest::newRow("four points starts a drag") << QPointF(4, 0) << true;
        // The straight distance counts, not each axis: 2.8 both ways is about 3.96, and 3 both
        // ways is about 4.24.
        QTest::newRow("diagonal under four") << QPointF(2.8, 2.8) << false;
        QTest::newRow("diagonal over four") << QPointF(3, 3) << true;
    }
    void dragThreshold()
    {
        QFETCH(QPointF, to);
        QFETCH(bool, drags);
        QCOMPARE(SheetViewModel::passesDragThreshold({0, 0}, to), drags);
    }

    void commandDragKeepsTheBlock()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        arrange(m, "A1", "B2");
        const GridGeometry& g = m.geometry();
        const QPointF d4 = g.cellRect(3, 4).center();
        const QPointF e6 = g.cellRect(4, 6).center();
        // Each call gets the point where the drag began and the current one. This first call moves
        // five points, enough to start the drag on D4.
        m.dragChanged(d4, d4 + QPointF(5, 0), Qt::ControlModifier);
        m.dragChanged(d4, e6, Qt::ControlModifier);
        QVERIFY(m.dragging());
        m.dragEnded();
        QVERIFY(!m.dragging());
        QCOMPARE(m.selected(), QString("D4"));
        QCOMPARE(m.extent(), QString("E6"));
        // The old block is kept once, although two moves were reported with the modifier held.
        QCOMPARE(m.extras(), (QList<CellBlock>{{"A1", "B2"}}));
        // Four cells in A1 to B2 and six in D4 to E6.
        QCOMPARE(m.selection().barLabel(), QString("10 cells"));
    }

    void plainDragDropsKeptBlocks()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        // Command-click keeps A1 as an extra, which the plain drag below has to drop.
        m.tapCell("C3", Qt::ControlModifier);
        QCOMPARE(m.extras().size(), 1);
        const QPointF b2 = m.geometry().cellRect(1, 2).center();
        // Seventy points to the right of B2's centre lies in column C, so the drag spans B2 to C2.
        m.dragChanged(b2, b2 + QPointF(70, 0), {});
        QVERIFY(m.extras().isEmpty());
        QCOMPARE(m.selection().barLabel(), QString("B2:C2"));
    }

    void keys_data()
    {
        QTest::addColumn<QList<KeyPress>>("presses");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("extent");
        QTest::addColumn<bool>("inCell");
        QTest::addColumn<QString>("draft");
        const auto shift = Qt::ShiftModifier;
        QTest::newRow("shift-right three times extends to D1")
            << QList<KeyPress>{key(Qt::Key_Right, {}, shift), key(Qt::Key_Right, {}, shift),
                               key(Qt::Key_Right, {}, shift)}
            << "A1" << "D1" << false << "Item";
        // Two shifted moves carry the extent to C1, but the anchor is still A1, so the plain arrow
        // goes to B1 and drops the extent.
        QTest::newRow("a plain arrow moves from the anchor, not the extent")
            << QList<KeyPress>{key(Qt::Key_Right, {}, shift), key(Qt::Key_Right, {}, shift), key(Qt::Key_Right)}
            << "B1" << "" << false << "Cost";
        QTest::newRow("moves stop at the sheet's edge")
            << QList<KeyPress>{key(Qt::Key_Up), key(Qt::Key_Left)} << "A1" << "" << false << "Item";
        // Two Tabs reach C1 and Shift-Tab returns to B1. Here Shift reverses the direction and
        // does not extend a block.
        QTest::newRow("tab and shift-tab")
            << QList<KeyPress>{key(Qt::Key_Tab, "\t"), key(Qt::Key_Tab, "\t"), key(Qt::Key_Backtab, {}, shift)}
            << "B1" << "" << false << "Cost";
        // Return keeps the text for editing, while a typed character in the next case replaces it.
        QTest::newRow("return opens the editor with the stored text")
            << QList<KeyPress>{key(Qt::Key_Down), key(Qt::Key_Return, "\r")} << "A2" << "" << true << "Desk lamp";
        QTest::newRow("typing opens the editor with the typed character")
            << QList<KeyPress>{key(Qt::Key_Equal, "=")} << "A1" << "" << true << "=";
        // The press carries the text c, but with the control modifier it must not be taken for
        // typing.
        QTest::newRow("a shortcut does nothing")
            << QList<KeyPress>{key(Qt::Key_C, "c", Qt::ControlModifier)} << "A1" << "" << false << "Item";
        // The last member marks a repeat from a key held down. The repeat is ignored, so the
        // selection stops at A2 and does not go on to A3.
        QTest::newRow("held keys move once")
            << QList<KeyPress>{key(Qt::Key_Down), {Qt::Key_Down, {}, {}, true}} << "A2" << "" << false
            << "Desk lamp";
    }
    void keys()
    {
        QFETCH(QList<KeyPress>, presses);
        QFETCH(QString, selected);
        QFETCH(QString, extent);
        QFETCH(bool, inCell);
        QFETCH(QString, draft);
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        // Keys are handled only while the grid has the keyboard, so the model has to be told so
        // first.
        m.setField(Field::onGrid());
        for (const KeyPress& p : presses)
            m.handleKey(p);
        QCOMPARE(m.selected(), selected);
        QCOMPARE(m.extent().value_or(QString()), extent);
        QCOMPARE(m.inCell(), inCell);
        QCOMPARE(m.draft(), draft);
    }

    void keysNeedTheGrid()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        // The result says whether the key was used. It is false with no field focused and false
        // from the formula bar, and the selection must not move in either case.
        QVERIFY(!m.handleKey(key(Qt::Key_Down)));
        m.setField(Field::onBar());
        QVERIFY(!m.handleKey(key(Qt::Key_Down)));
        QCOMPARE(m.selected(), QString("A1"));
        m.setField(Field::onGrid());
        QVERIFY(m.handleKey(key(Qt::Key_Down)));
        // Even on the grid, a key without a meaning there is reported as unused.
        QVERIFY(!m.handleKey(key(Qt::Key_F5)));
    }

    void deleteClearsWithoutAsking()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        // Makes B2 bold so that the test can tell clearing a cell's text from clearing its format.
        f.store->updateFormats({"B2"}, formatEdit(FormatCommand::bold, CellFormat()));
        arrange(m, "A2", "B3");
        m.setField(Field::onGrid());
        QVERIFY(m.handleKey(key(Qt::Key_Backspace, "\b")));
        for (const char* ref : {"A2", "B2", "A3", "B3"})
            QCOMPARE(f.store->raw(ref), QString());
        // A4 lies just below the block and must keep its text.
        QCOMPARE(f.store->raw("A4"), QString("Fern"));
        QVERIFY(f.store->format("B2").bold);
        // The draft follows the anchor, which is now empty.
        QCOMPARE(m.draft(), QString());
    }

    void editorKeys_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("keyToPress"); // 0 Return, 1 Tab, 2 Escape, 3 Shift-Tab
        QTest::addColumn<QString>("selectedAfter");
        QTest::addColumn<QString>("storedAfter");
        QTest::newRow("return commits and moves down") << "C5" << 0 << "C6" << "typed";
        // Row 100 is the last row. The text is still stored; only the move is left out, and the
        // same holds at columns Z and A.
        QTest::newRow("return on row 100 stays") << "C100" << 0 << "C100" << "typed";
        QTest::newRow("tab commits and moves right") << "C5" << 1 << "D5" << "typed";
        QTest::newRow("tab on column Z stays") << "Z5" << 1 << "Z5" << "typed";
        // C5 was empty before, so the stored text to go back to is the empty one.
        QTest::newRow("escape restores the stored text") << "C5" << 2 << "C5" << "";
        QTest::newRow("shift-tab commits and moves left") << "C5" << 3 << "B5" << "typed";
        QTest::newRow("shift-tab on column A stays") << "A5" << 3 << "A5" << "typed";
    }
    void editorKeys()
    {
        QFETCH(QString, cell);
        QFETCH(int, keyToPress);
        QFETCH(QString, selectedAfter);
        QFETCH(QString, storedAfter);
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.select(cell);
        // Opens the editor as a first typed letter would; the next line stands for the rest of the
        // typing.
        m.beginEditing("t");
        m.setDraft("typed");
        if (keyToPress == 0)
            m.editorReturn();
        else if (keyToPress == 1)
            m.editorTab();
        else if (keyToPress == 3)
            m.editorTab(true);
        else
            m.editorEscape();
        QCOMPARE(f.store->raw(cell), storedAfter);
        QCOMPARE(m.selected(), selectedAfter);
        QVERIFY(!m.inCell());
        QCOMPARE(m.field(), Field::onGrid());
        // After the move the draft belongs to the new cell, not to the one just edited.
        QCOMPARE(m.draft(), f.store->raw(selectedAfter));
    }

    // The editor's Return is settled at once: an arrow key handled right after
    // it (already queued) moves from the new cell and the typed text is stored.
    void returnThenQueuedArrowKeepsTheText()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.select("C5");
        m.beginEditing("4");
        m.setDraft("42");
        m.editorReturn();
        // The key is accepted only if the grid already has the field again, so Return must set
        // that itself and not wait for a later focus event.
        QVERIFY(m.handleKey(key(Qt::Key_Down)));
        QCOMPARE(f.store->raw("C5"), QString("42"));
        // Return moved from C5 to C6 and the arrow from there to C7.
        QCOMPARE(m.selected(), QString("C7"));
    }

    void headerClicks_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("column");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("extent");
        QTest::addColumn<int>("extraCount");
        // Column positions count from 0, so 3 is D, while the row cases use row numbers. A whole
        // column runs from row 1 to row 100.
        QTest::newRow("column D") << "B2" << true << 3 << 0 << "D1" << "D100" << 0;
        // C7 first becomes the column C as the anchor. The block then runs from C1 to A100, so the
        // extent may lie to the left of the anchor.
        QTest::newRow("shift on column A keeps the selected column as anchor")
            << "C7" << true << 0 << int(Qt::ShiftModifier) << "C1" << "A100" << 0;
        // B2 stays as the one extra beside the new row 4.
        QTest::newRow("command on row 4 keeps the block") << "B2" << false << 4 << int(Qt::ControlModifier) << "A4"
                                                          << "Z4" << 1;
        // An extent above its anchor is kept as it is: A5 to Z2 covers rows 2 to 5.
        QTest::newRow("shift on row 2 from row 5") << "C5" << false << 2 << int(Qt::ShiftModifier) << "A5" << "Z2"
                                                   << 0;
    }
    void headerClicks()
    {
        QFETCH(QString, before);
        QFETCH(bool, column);
        QFETCH(int, index);
        QFETCH(int, modifiers);
        QFETCH(QString, selected);
        QFETCH(QString, extent);
        QFETCH(int, extraCount);
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.select(before);
        QSignalSpy scrolls(&m, &SheetViewModel::scrollRequested);
        if (column)
            m.selectColumn(index, Qt::KeyboardModifiers(modifiers));
        else
            m.selectRow(index, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m.selected(), selected);
        QCOMPARE(m.extent(), extent);
        QCOMPARE(m.extras().size(), extraCount);
        QCOMPARE(m.field(), Field::onGrid());
        QCOMPARE(m.draft(), f.store->raw(selected));
        // A1 or another far corner may be out of sight, but a click on a header must not move the
        // view away from it.
        QCOMPARE(scrolls.count(), 0);
    }

    void scrollIntoView()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        QSignalSpy scrolls(&m, &SheetViewModel::scrollRequested);
        m.select("K1");
        QCOMPARE(scrolls.count(), 0); // nothing reported yet
        m.reportScroll({0, 0}, {300, 200});
        // K1 is already selected. The request depends on whether the cell is in view, not on
        // whether the selection changed.
        m.select("K1");
        QCOMPARE(scrolls.count(), 1);
        // Only the horizontal offset changes; row 1 is already in view, so y stays 0.
        QCOMPARE(scrolls.last().first().toPointF(), QPointF(406, 0));
        m.reportScroll({406, 0}, {300, 200});
        m.select("A1");
        // Going back to A1 asks for the offset 0, 0 again.
        QCOMPARE(scrolls.last().first().toPointF(), QPointF(0, 0));
        m.reportScroll({0, 0}, {300, 200});
        // Extends the block to A2. What counts is whether the cell reached is visible, and A2 is,
        // so no third request is sent.
        m.move(0, 1, true);
        QCOMPARE(scrolls.count(), 2); // A2 is in view
    }

    void resizeWritesOnceAtTheEnd()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.beginResize();
        // The distances are totals since the drag began, not steps to add up. The last one, 300,
        // goes past the greatest width.
        for (int step = 0; step <= 300; step += 30) {
            m.resizeColumn("B", step);
            QVERIFY2(!f.written(), "a resize drag writes only when it ends");
        }
        // The store has the new width during the drag, so the grid can follow it, and it is held
        // at 260. Only the file waits for the end.
        QCOMPARE(f.store->width("B"), 260.0);
        m.endResize();
        QVERIFY(f.written());
        QCOMPARE(f.file().value("widths").toObject().value("B").toDouble(), 260.0);
        // Once the drag has ended, no starting size may remain for a later one to use.
        QVERIFY(!m.dragStart());
    }

    void pressWithoutMoveStoresTheWidth()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.beginResize();
        // A distance of 0 still counts: the row's present height of 20 is stored explicitly under
        // its number.
        m.resizeRow(3, 0);
        m.endResize();
        QCOMPARE(f.file().value("heights").toObject().value("3").toDouble(), 20.0);
    }

    // A drag cut off without its end (the panel closed under the pointer) must
    // not leave the next drag measuring from the old start.
    void unendedResizeDoesNotLeakIntoTheNext()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.beginResize();
        m.resizeColumn("C", 0);
        // The column starts at 62, so a distance of 50 makes it 112.
        m.resizeColumn("C", 50); // 112, and the end never comes
        m.beginResize();
        // Starting again finishes the abandoned drag first, which includes writing its result.
        QVERIFY(f.written());
        m.resizeColumn("C", 0);
        m.resizeColumn("C", 10);
        // Measured from the present width of 112, ten more is 122. With the old start still in
        // place it would be 72.
        QCOMPARE(f.store->width("C"), 122.0);
        // A drag of another column never measures from this one's start.
        m.resizeRow(2, 10);
        // The start is taken anew for the row, at its height of 20, although the drag of column C
        // has not been ended.
        QCOMPARE(f.store->height(2), 30.0);
        m.endResize();
    }

    void valuesAreEvaluatedOncePerChange()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        m.reportScroll({0, 0}, {400, 480});
        // Reads 24 rows of 7 columns, as a grid would do when it paints its visible part.
        const auto readAll = [&] {
            for (int r = 1; r <= 24; ++r)
                for (int c = 0; c < 7; ++c)
                    m.values().value(c, r);
        };
        readAll();
        QCOMPARE(m.values().value("B6"), CellValue::ofNumber(206.25));
        // After a complete reading, the count must not rise again until a cell changes.
        const quint64 before = m.values().evaluations();
        QVERIFY(before > 0);
        m.setField(Field::onGrid());
        for (int i = 0; i < 100; ++i) {
            // Alternates right and down with Shift, so that the block grows; a selection has no
            // bearing on values.
            m.handleKey(key(i % 2 ? Qt::Key_Down : Qt::Key_Right, {}, Qt::ShiftModifier));
            readAll();
        }
        m.beginResize();
        for (int i = 0; i < 100; ++i) {
            // Each step changes the width of B in the store, so a change of size must not be taken
            // for a change of contents.
            m.resizeColumn("B", i);
            readAll();
        }
        m.endResize();
        readAll();
        QCOMPARE(m.values().evaluations(), before);
        // The readings, key presses and resize steps so far must all be served from a single copy
        // of the cells.
        QCOMPARE(m.values().snapshots(), quint64(1));
        f.store->set("B2", "50");
        // B6 depends on B2 and goes from 206.25 to 208.25. The one change of a cell costs exactly
        // one more copy.
        QCOMPARE(m.values().value("B6"), CellValue::ofNumber(208.25));
        QCOMPARE(m.values().snapshots(), quint64(2));
    }

    void sheetCommands()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        const QUuid first = f.store->currentID();
        m.select("C3");
        // The draft is changed without opening the editor, and still counts as something to store.
        m.setDraft("pending");
        m.newSheet();
        QCOMPARE(f.store->sheets().size(), 2);
        QCOMPARE(f.store->current().name, QString("Sheet 2"));
        QCOMPARE(m.selected(), QString("A1"));
        // A1 of the new sheet is empty, and the pending text must not show up in it.
        QCOMPARE(m.draft(), QString());
        m.select("B2");
        m.setDraft("kept");
        m.switchSheet(first);
        QCOMPARE(f.store->currentID(), first);
        QCOMPARE(f.store->raw("C3"), QString("pending"));
        // What was typed in the second sheet is stored there, although the first one is current by
        // now.
        QCOMPARE(f.store->sheets().at(1).cells.value("B2"), QString("kept"));
        // Switching to the current sheet still commits and selects A1.
        m.select("D2");
        m.setDraft("again");
        m.switchSheet(first);
        QCOMPARE(f.store->raw("D2"), QString("again"));
        QCOMPARE(m.selected(), QString("A1"));
        // The space at the end is passed on to the store unchanged.
        m.renameSheet("Budget ");
        QCOMPARE(f.store->current().name, QString("Budget "));
    }

    void beginEditingCollapsesTheSelection()
    {
        SheetViewFixture f;
        SheetViewModel m(*f.store);
        QSignalSpy caret(&m, &SheetViewModel::caretToEndRequested);
        arrange(m, "B2", "C3");
        m.tapCell("E5", Qt::ControlModifier);
        m.beginEditing();
        // Only one cell can be edited, so the kept block goes and the anchor E5 is left by itself.
        QCOMPARE(m.selection().barLabel(), QString("E5"));
        QVERIFY(m.isEditing());
        // Editing existing text begins with the caret behind it, and the view is asked for that
        // once.
        QCOMPARE(caret.count(), 1);
    }

    // However another sheet becomes current (a command here, or the store
    // itself, as a file handed over by a second start does), what was typed
    // is stored in the sheet it was typed in, and nothing of it shows as an
    // edit of the new sheet.
    void aDraftStaysWithItsSheet_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("kept");
        QTest::newRow("new sheet") << "new" << true;
        QTest::newRow("another sheet chosen") << "switch" << true;
        QTest::newRow("file opened") << "open" << true;
        QTest::newRow("sheet deleted") << "delete" << true;
        QTest::newRow("imported by the store") << "store import" << true;
        QTest::newRow("added by the store") << "store add" << true;
        QTest::newRow("chosen in the store") << "store switch" << true;
        // Gone with its sheet: the draft must not land in the next one.
        QTest::newRow("deleted in the store") << "store delete" << false;
    }
    void aDraftStaysWithItsSheet()
    {
        QFETCH(QString, how);
        QFETCH(bool, kept);
        SheetViewFixture f;
        f.fill({{"A1", "Item"}, {"B3", "129"}});
        f.store->addSheet();
        // A marker in the same cell of the other sheet: if the draft followed the switch, it would
        // overwrite this text.
        f.store->set("B3", "KEEPME");
        f.store->set("A1", "second");
        const QUuid other = f.store->currentID();
        // Goes back to the first sheet, where the typing will take place.
        f.store->setCurrentID(f.store->sheets().first().id);
        // Noted now, because the fixture's current file changes along with the current sheet.
        const QString firstFile = f.currentFile();
        const QString csv = f.dir.filePath("budget.csv");
        QFile out(csv);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Rent,100\nFood,200\nBus,320\n");
        // Closing flushes the text, so the import below finds the complete file.
        out.close();

        SheetViewModel m(*f.store);
        m.select("B3");
        // From here on 4242 exists only as a draft; no commit is called before the sheet changes.
        m.beginEditing(QStringLiteral("4242"));
        QVERIFY(m.isEditing());
        // The first four cases go through the model or the file commands. The others change the
        // store directly, so the model has to store the draft in reaction to the store's change.
        if (how == "new")
            m.newSheet();
        else if (how == "switch")
            m.switchSheet(other);
        else if (how == "open")
            QCOMPARE(SheetFileCommands::openFile(m, csv), SheetFileCommands::OpenOutcome::opened);
        else if (how == "delete")
            QVERIFY(SheetFileCommands::deleteSheet(m));
        else if (how == "store import")
            QCOMPARE(f.store->importFile(csv), SheetStore::ImportOutcome::imported);
        else if (how == "store add")
            f.store->addSheet();
        else if (how == "store switch")
            f.store->setCurrentID(other);
        else if (how == "store delete")
            QVERIFY(f.store->deleteCurrent());

        QVERIFY(f.store->currentID() != QUuid());
        // Confirms that a different sheet did become current, without which the checks below would
        // prove little.
        QVERIFY(f.currentFile() != firstFile);
        // The new sheet's own cell, not an edit carried over.
        QCOMPARE(m.selected(), QString("A1"));
        // Compared with the new sheet's own A1, which differs between the cases.
        QCOMPARE(m.draft(), f.store->raw("A1"));
        QVERIFY(!m.isEditing());
        QVERIFY(!m.inCell());
        QCOMPARE(f.store->raw("B3").contains("4242"), false);
        // On disk: the sheet it was typed in holds it (in the Trash when deleted).
        const QString written =
            how.endsWith("delete") ? f.dir.filePath("Trash/") + QFileInfo(firstFile).fileName() : firstFile;
        // A deleted sheet's file is looked for in the Trash folder under the same name.
        QFile file(written);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(written));
        const QJsonObject cells = QJsonDocument::fromJson(file.readAll()).object().value("cells").toObject();
        // When the store deletes the sheet itself, the draft is lost with it and the file still
        // has the 129 it was filled with.
        QCOMPARE(cells.value("B3").toString(), kept ? QString("4242") : QString("129"));
        if (how == "switch" || how == "store switch")
            QCOMPARE(f.store->raw("B3"), QString("KEEPME"));
    }
};

QTEST_GUILESS_MAIN(TestSheetViewModel)
#include "tst_sheetviewmodel.moc"
