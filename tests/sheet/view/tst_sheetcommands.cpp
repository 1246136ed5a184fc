/*
 * Runs the sheet's commands against a real store and view model and looks at the cells, formats,
 * widths and edit state they leave. Each test selects cells through the model, calls a command,
 * then reads the store or the saved file. The anchor is the active cell, a shift-click adds the
 * opposite corner, and a command-click sets the current block aside and starts another. Sorting
 * and structural edits commit a pending draft before they move cells, whereas formatting leaves it
 * pending.
 */
#include "SheetViewFixture.h"

#include "sheet/view/SheetCommands.h"
#include "sheet/view/SheetViewModel.h"

#include <QTest>

using Field = SheetViewModel::Field;
using namespace SheetRefs;

using Cells = QMap<QString, QString>;

namespace {

// A fresh empty sheet, made current, with its model and commands.
struct Commands : SheetViewFixture {
    // Order matters: the base class creates the store first, the model refers to the store, and
    // the commands refer to the model. Members are built in the order they are declared here.
    SheetViewModel model {*store};
    SheetCommands commands {model};

    Commands() { model.newSheet(); }

    // The anchor, then the other corner of the block (a shift-click).
    void arrange(const QString& selected, std::optional<QString> extent = std::nullopt)
    {
        // Selecting sets the anchor, which must come before the shift-click that stretches the
        // block from it. Without an extent the selection is a single cell.
        model.select(selected);
        if (extent)
            model.tapCell(*extent, Qt::ShiftModifier);
    }
    // A command-click: the current block is kept and `ref` is selected.
    void keep(const QString& ref) { model.tapCell(ref, Qt::ControlModifier); }
    QString cell(const QString& ref) const { return store->raw(ref); }
};

} // namespace

class TestSheetCommands : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void togglesFollowTheActiveCell_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("extent");
        QTest::addColumn<bool>("bold");
        // Both rows cover A1:B1 with A1 bold and B1 plain; they differ just in which end is the
        // anchor. The anchor's state is flipped and the result given to the whole block.
        QTest::newRow("bold anchor makes both plain") << "A1" << "B1" << false;
        QTest::newRow("plain anchor makes both bold") << "B1" << "A1" << true;
    }
    void togglesFollowTheActiveCell()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, extent);
        QFETCH(bool, bold);
        Commands f;
        f.arrange("A1");
        f.commands.apply(FormatCommand::bold);
        QVERIFY(f.store->format("A1").bold);
        f.arrange(anchor, extent);
        // The reference format is that of the anchor, not a mix of the block, so it is bold when
        // A1 is the anchor.
        QCOMPARE(f.commands.referenceFormat().bold, anchor == "A1");
        f.commands.apply(FormatCommand::bold);
        QCOMPARE(f.store->format("A1").bold, bold);
        QCOMPARE(f.store->format("B1").bold, bold);
    }

    void formatCommandsOnTheSelection_data()
    {
        QTest::addColumn<QList<FormatCommand>>("commands");
        QTest::addColumn<int>("palette");
        QTest::addColumn<CellFormat>("expected");
        // Builds an expected format from the default one, so each row names just the properties
        // that differ from it.
        auto format = [](auto edit) {
            CellFormat f;
            edit(f);
            return f;
        };
        // Choosing the alignment a cell already has takes it off again, which leaves the default
        // format.
        QTest::newRow("align left twice clears it")
            << QList {FormatCommand::alignLeft, FormatCommand::alignLeft} << 0 << CellFormat();
        QTest::newRow("centre replaces left")
            << QList {FormatCommand::alignLeft, FormatCommand::alignCentre} << 0
            << format([](CellFormat& f) { f.align = "c"; });
        // Currency shows two decimals when none are set, so the first step down stores 1 and the
        // first step up stores 3.
        QTest::newRow("fewer decimals on currency gives one")
            << QList {FormatCommand::currency, FormatCommand::fewerDecimals} << 0
            << format([](CellFormat& f) { f.number = "currency"; f.decimals = 1; });
        QTest::newRow("more decimals on currency gives three")
            << QList {FormatCommand::currency, FormatCommand::moreDecimals} << 0
            << format([](CellFormat& f) { f.number = "currency"; f.decimals = 3; });
        QTest::newRow("fill green is index 3") << QList {FormatCommand::fillColour} << 3
                                               << format([](CellFormat& f) { f.fill = 3; });
        QTest::newRow("no fill removes it") << QList {FormatCommand::fillColour, FormatCommand::noFill} << 3
                                            << CellFormat();
        QTest::newRow("automatic removes the text colour")
            << QList {FormatCommand::textColour, FormatCommand::automaticTextColour} << 5 << CellFormat();
    }
    void formatCommandsOnTheSelection()
    {
        QFETCH(QList<FormatCommand>, commands);
        QFETCH(int, palette);
        QFETCH(CellFormat, expected);
        Commands f;
        f.arrange("B2", "C3");
        f.keep("E5");
        for (FormatCommand c : commands)
            f.commands.apply(c, palette);
        // The block B2:C3 was set aside by the command-click on E5, and both must be formatted. D4
        // lies between them and must stay plain.
        for (const QString ref : {"B2", "C2", "B3", "C3", "E5"})
            QCOMPARE(f.store->format(ref), expected);
        QCOMPARE(f.store->format("D4"), CellFormat());
    }

    void formatsLeaveTheEditAlone()
    {
        Commands f;
        f.arrange("A1");
        f.model.setField(Field::onBar());
        f.model.setDraft("typed");
        f.commands.apply(FormatCommand::italic);
        // The draft is still in the formula bar and A1 is still empty in the store, so the format
        // went in without committing or dropping the text.
        QCOMPARE(f.model.draft(), QString("typed"));
        QCOMPARE(f.cell("A1"), QString());
        QCOMPARE(f.model.field(), std::optional(Field::onBar()));
    }

    void clearFormattingKeepsTexts()
    {
        Commands f;
        f.store->set("A1", "x");
        f.arrange("A1");
        f.commands.apply(FormatCommand::bold);
        f.commands.apply(FormatCommand::fillColour, 2);
        f.commands.clearFormatting();
        QCOMPARE(f.store->format("A1"), CellFormat());
        QCOMPARE(f.cell("A1"), QString("x"));
        // The saved file still has its formats entry after the last format is gone.
        QVERIFY(f.file().contains("formats"));
    }

    void sortBand_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("extent");
        QTest::addColumn<QStringList>("columnA");
        // Column A holds labels, B and C numbers that order the rows differently.
        QTest::newRow("one cell sorts rows 2 to the last used row by its column")
            << "C4" << "" << QStringList {"head", "r5", "r4", "r3", "r2"};
        // Just rows 3 and 4 take part. Their values in B are 9 and 2, so they swap, and the labels
        // in column A move along although A is outside the block.
        QTest::newRow("a block sorts its own rows by the anchor's column")
            << "B3" << "D4" << QStringList {"head", "r2", "r4", "r3", "r5"};
    }
    void sortBand()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, extent);
        QFETCH(QStringList, columnA);
        Commands f;
        f.fill({{"A1", "head"}, {"A2", "r2"}, {"A3", "r3"}, {"A4", "r4"}, {"A5", "r5"},
                {"B2", "1"}, {"B3", "9"}, {"B4", "2"}, {"B5", "0"},
                {"C2", "4"}, {"C3", "3"}, {"C4", "2"}, {"C5", "1"}});
        f.arrange(anchor, extent.isEmpty() ? std::nullopt : std::optional(extent));
        f.commands.sortSelection(true);
        QStringList got;
        for (int r = 1; r <= 5; ++r)
            got << f.cell("A" + QString::number(r));
        QCOMPARE(got, columnA);
        // The anchor stays in place while its contents change, so the draft must be loaded again
        // or it would show the old text.
        QCOMPARE(f.model.draft(), f.cell(anchor));
    }

    void sortCommitsThePendingEdit()
    {
        Commands f;
        f.fill({{"A2", "b"}, {"A3", "c"}});
        f.arrange("A2");
        // The sort must see z instead of the stored b. With b and c the rows would already be in
        // order and nothing would move.
        f.model.setDraft("z");
        f.commands.sortSelection(true);
        QCOMPARE(f.cell("A2"), QString("c"));
        QCOMPARE(f.cell("A3"), QString("z"));
        QCOMPARE(f.model.draft(), QString("c"));
    }

    void sortOfAHeaderOnlySheetChangesNothing()
    {
        Commands f;
        f.fill({{"A1", "b"}, {"B1", "a"}});
        f.arrange("A1");
        // A single used row is the header, so there are no rows to sort, and the order asked for
        // makes no difference.
        f.commands.sortSelection(false);
        QCOMPARE(f.cell("A1"), QString("b"));
        QCOMPARE(f.cell("B1"), QString("a"));
    }

    void autoSumStoresTheFormula()
    {
        Commands f;
        f.fill({{"B2", "1"}, {"B3", "2"}, {"B4", "3"}});
        f.arrange("B5");
        // The numbers right above B5 form the range. The formula is stored at once, so no editor
        // is left open.
        f.commands.autoSum();
        QCOMPARE(f.cell("B5"), QString("=SUM(B2:B4)"));
        QCOMPARE(f.model.draft(), QString("=SUM(B2:B4)"));
        QVERIFY(!f.model.inCell());
    }

    void autoSumWithNothingToSumStartsEditing()
    {
        Commands f;
        f.arrange("C3", "D4");
        // With no numbers nearby the command opens the editor at the anchor with an unfinished
        // formula. The block is dropped and nothing is stored, so the user can still choose the
        // range.
        f.commands.autoSum();
        QVERIFY(f.model.inCell());
        QCOMPARE(f.model.draft(), QString("=SUM("));
        QCOMPARE(f.model.field(), std::optional(Field::inCell("C3")));
        QVERIFY(!f.model.extent());
        QCOMPARE(f.cell("C3"), QString());
        QVERIFY(f.file().value("cells").toObject().isEmpty());
    }

    void columnWidthCoversEveryBlock()
    {
        Commands f;
        f.arrange("B2", "C3");
        f.keep("E5");
        f.commands.setColumnWidth(110);
        for (const QString letter : {"B", "C", "E"})
            QCOMPARE(f.store->width(letter), 110.0);
        // D lies between the two blocks and keeps the default width of 62, so the width goes to
        // the selected columns and not to the span around them.
        QCOMPARE(f.store->width("D"), 62.0);
        QCOMPARE(f.file().value("widths").toObject().value("E").toDouble(), 110.0);
        f.commands.setColumnWidth(40);
        QCOMPARE(f.store->width("B"), 40.0);
    }

    void structuralEditCommitsThenMoves()
    {
        Commands f;
        f.arrange("B2");
        f.model.setDraft("5");
        // The 5 is committed to B2 first and then pushed down to B3 with its row. The selection
        // stays at B2, which is now empty, so the draft is empty as well and the focus goes back
        // to the grid.
        f.commands.insertRow(2);
        QCOMPARE(f.cell("B3"), QString("5"));
        QCOMPARE(f.cell("B2"), QString());
        QCOMPARE(f.model.draft(), QString());
        QCOMPARE(f.model.selected(), QString("B2"));
        QCOMPARE(f.model.field(), std::optional(Field::onGrid()));
    }

    void structuralEditKeepsTheBlockAndDropsKeptOnes()
    {
        Commands f;
        f.fill({{"A1", "a"}, {"A3", "=A1"}});
        f.arrange("A4");
        f.keep("B2");
        // A4 is now the block set aside, and the shift-click stretches the current one from B2 to
        // C5.
        f.model.tapCell("C5", Qt::ShiftModifier);
        QCOMPARE(f.model.extras().size(), 1);
        // The span has its first and last row equal, so one row goes. The block set aside is
        // forgotten, while the current one keeps its coordinates instead of moving up with the
        // cells.
        f.commands.deleteRows({1, 1});
        QVERIFY(f.model.extras().isEmpty());
        QCOMPARE(f.model.selected(), QString("B2"));
        QCOMPARE(f.model.extent(), std::optional<QString>("C5"));
        // The formula moves from A3 to A2. The cell it pointed to was in the deleted row, so the
        // reference becomes an error.
        QCOMPARE(f.cell("A2"), QString("=#REF!"));
    }

    void structuralEdits_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("extent");
        // A number picks the command in the switch below, so one table can cover calls with
        // different parameters.
        QTest::addColumn<int>("command");
        QTest::addColumn<Cells>("after");
        const QMap<QString, QString> before {{"B2", "b2"}, {"C2", "c2"}, {"B3", "b3"}, {"D4", "d4"}};
        QTest::newRow("insert column shifts right")
            << "B2" << "" << 0 << QMap<QString, QString> {{"C2", "b2"}, {"D2", "c2"}, {"C3", "b3"}, {"E4", "d4"}};
        // Columns B and C go with their contents, and D moves two places left, which brings d4 to
        // B4.
        QTest::newRow("delete columns B to C")
            << "B2" << "" << 1 << QMap<QString, QString> {{"B4", "d4"}};
        // Just the columns of the block shift: B and C move down by one, while d4 in column D
        // stays where it is.
        QTest::newRow("insert cells down moves the block and below")
            << "B2" << "C2" << 2 << QMap<QString, QString> {{"B3", "b2"}, {"C3", "c2"}, {"B4", "b3"}, {"D4", "d4"}};
        QTest::newRow("delete cells up closes the gap")
            << "B2" << "" << 3 << QMap<QString, QString> {{"C2", "c2"}, {"B2", "b3"}, {"D4", "d4"}};
        // The gap is closed along row 2 alone, so c2 moves to B2 and b3 stays put.
        QTest::newRow("delete cells left closes the gap")
            << "B2" << "" << 4 << QMap<QString, QString> {{"B2", "c2"}, {"B3", "b3"}, {"D4", "d4"}};
        QTest::newRow("insert cells right moves the block")
            << "B2" << "" << 5 << QMap<QString, QString> {{"C2", "b2"}, {"D2", "c2"}, {"B3", "b3"}, {"D4", "d4"}};
    }
    void structuralEdits()
    {
        QFETCH(QString, anchor);
        QFETCH(QString, extent);
        QFETCH(int, command);
        QFETCH(Cells, after);
        Commands f;
        f.fill({{"B2", "b2"}, {"C2", "c2"}, {"B3", "b3"}, {"D4", "d4"}});
        f.arrange(anchor, extent.isEmpty() ? std::nullopt : std::optional(extent));
        // Column commands take zero-based numbers, so 1 is B. For cells, true shifts up or down
        // and false shifts left or right.
        switch (command) {
        case 0: f.commands.insertColumn(1); break;
        case 1: f.commands.deleteColumns({1, 2}); break;
        case 2: f.commands.insertCells(true); break;
        case 3: f.commands.deleteCells(true); break;
        case 4: f.commands.deleteCells(false); break;
        case 5: f.commands.insertCells(false); break;
        }
        // The whole map is compared, so a copy left behind at an old place fails the test too.
        QCOMPARE(f.store->current().cells, after);
    }
};

QTEST_GUILESS_MAIN(TestSheetCommands)
#include "tst_sheetcommands.moc"
