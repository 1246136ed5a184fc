/*
 * Checks the sheet toolbar and the grid's context menus with real clicks on live widgets. The
 * fixture supplies the toolbar, grid, formula bar, view state and store. A test selects cells
 * through the grid or the state, presses a button or triggers a menu action, and then reads the
 * result from the store, while button states and menu texts show what the user would see.
 * Selection comes first throughout, because the commands act on whatever is selected at that
 * moment.
 */
#include "SheetToolsFixture.h"

#include "panel/ToolButton.h"
#include "panel/ToolMenuStyle.h"

#include <QMenu>
#include <QTimer>

using Field = SheetViewModel::Field;

namespace {

// Returns the first action whose text matches exactly, or null. Most callers use the result at
// once, so a renamed menu item shows up there as a null pointer rather than as a failed
// comparison.
QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Separators appear as a dash, so an expected list also fixes where the groups begin and end, and
// positions taken from it count the separators.
QStringList texts(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return out;
}

// Opens a context menu of the grid at a point, reads it and picks one item
// (or closes it when `pick` is empty).
QStringList runContextMenu(SheetGrid* grid, QPoint at, const QString& pick)
{
    QStringList seen;
    // Queued before the event is sent, because the menu is expected to hold sendEvent in its own
    // event loop until it closes. The lambda runs inside that loop, while the locals it captures
    // by reference are still alive.
    QTimer::singleShot(0, grid, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // With no popup open the list stays empty, and the caller's comparison fails instead of
        // this helper.
        if (!menu)
            return;
        seen = texts(menu);
        // The texts are read before anything is picked, since a command may change the sheet the
        // menu describes.
        if (QAction* action = actionNamed(menu, pick))
            action->trigger();
        // Triggering an action from code does not close its menu. Without this call the menu's
        // loop would go on and sendEvent would not return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
    QApplication::sendEvent(grid, &event);
    return seen;
}

} // namespace

// Each test builds its own fixture, so no format, selection or focus carries over to the next one.
class TestSheetToolbar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nineteenControlsInOrder()
    {
        SheetToolsFixture f;
        QStringList got;
        // Controls are identified by their tooltips and dividers by their type. The expected list
        // has 24 entries: 19 controls and 5 dividers. The sort control's tooltip names column A
        // because A1 is selected at the start.
        for (QWidget* item : f.toolbar()->items()) {
            if (qobject_cast<ToolDivider*>(item))
                got << "|";
            else
                got << item->toolTip();
        }
        const QStringList expected {
            "Bold", "Italic", "Underline", "Strikethrough", "|", "Align left", "Center", "Align right", "|",
            "Currency", "Percent", "Fewer decimal places", "More decimal places", "|", "Sort by column A",
            "Sum the numbers above or to the left", "|", "Rows and columns", "Column width", "|", "Border",
            "Fill color", "Text color", "Clear formatting"};
        QCOMPARE(got, expected);
        // Screen readers get the same words as the tooltip; dividers are left out.
        for (QWidget* item : f.toolbar()->items()) {
            if (!qobject_cast<ToolDivider*>(item))
                QCOMPARE(item->accessibleName(), item->toolTip());
        }
    }

    void buttonsShowTheActiveCellsFormat()
    {
        SheetToolsFixture f;
        f.clickCell("B3");
        ToolButton* bold = f.toolbar()->button("Bold");
        ToolButton* left = f.toolbar()->button("Align left");
        QVERIFY(!bold->isOn());
        QTest::mouseClick(bold, Qt::LeftButton);
        QVERIFY(f.store().format("B3").bold);
        QVERIFY(bold->isOn());
        QTest::mouseClick(left, Qt::LeftButton);
        QVERIFY(left->isOn());
        // Pressing the active alignment again takes it away: the format goes back to having no
        // alignment, not to some other one.
        QTest::mouseClick(left, Qt::LeftButton);
        QVERIFY(!left->isOn());
        QCOMPARE(f.store().format("B3").align, std::optional<QString>());
        // C3 has no bold, so the button must go off although B3 keeps its format.
        f.clickCell("C3");
        QVERIFY(!bold->isOn());
        QVERIFY(f.grid()->hasFocus());
        // Changing the decimal places is a one-time command, not a state, so its button does not
        // stay on.
        QTest::mouseClick(f.toolbar()->button("Fewer decimal places"), Qt::LeftButton);
        QVERIFY(!f.toolbar()->button("Fewer decimal places")->isOn());
    }

    void boldFollowsTheAnchor_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("shownOn");
        QTest::addColumn<bool>("after");
        // Only A1 is bold beforehand. The anchor is the cell clicked first, and the whole block
        // gets the opposite of the anchor's state: from A1 both cells turn plain, from B1 both
        // turn bold.
        QTest::newRow("bold anchor: both become plain") << "A1" << "B1" << true << false;
        QTest::newRow("plain anchor: both become bold") << "B1" << "A1" << false << true;
    }
    void boldFollowsTheAnchor()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, shownOn);
        QFETCH(bool, after);
        SheetToolsFixture f;
        // A new sheet keeps the sample's contents and formats out of the result.
        f.state().newSheet();
        f.state().select("A1");
        QTest::mouseClick(f.toolbar()->button("Bold"), Qt::LeftButton);
        f.clickCell(from);
        // Shift-click extends the block and leaves the anchor on the first cell.
        f.clickCell(to, Qt::ShiftModifier);
        QCOMPARE(f.toolbar()->button("Bold")->isOn(), shownOn);
        QTest::mouseClick(f.toolbar()->button("Bold"), Qt::LeftButton);
        QCOMPARE(f.store().format("A1").bold, after);
        QCOMPARE(f.store().format("B1").bold, after);
    }

    // A format button writes to the cell straight away but must neither commit the draft nor take
    // the keyboard from the formula bar, so the user can go on typing.
    void formatButtonsKeepTheEditUnderWay()
    {
        SheetToolsFixture f;
        f.clickCell("D2");
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "abc");
        QTest::mouseClick(f.toolbar()->button("Italic"), Qt::LeftButton);
        QVERIFY(f.store().format("D2").italic);
        QCOMPARE(f.state().draft(), QString("abc"));
        QVERIFY(f.bar()->field()->hasFocus());
    }

    void sortMenuFollowsTheActiveCell()
    {
        SheetToolsFixture f;
        f.state().newSheet();
        f.store().set("C1", "head");
        f.store().set("C2", "b");
        f.store().set("C3", "a");
        ToolMenu* sort = f.toolbar()->menuButton("sort");
        // C4 is empty and lies below the data. The active cell only has to name the column to
        // sort.
        f.clickCell("C4");
        QCOMPARE(sort->toolTip(), QString("Sort by column C"));
        QCOMPARE(sort->accessibleName(), QString("Sort by column C"));
        QCOMPARE(texts(sort->menu()), (QStringList {"Sort A to Z, Smallest First", "Sort Z to A, Largest First"}));
        actionNamed(sort->menu(), "Sort A to Z, Smallest First")->trigger();
        QCOMPARE(f.store().raw("C2"), QString("a"));
        QCOMPARE(f.store().raw("C3"), QString("b"));
        // The text in C1 is treated as a heading and stays on top; only b and a change places.
        QCOMPARE(f.store().raw("C1"), QString("head"));
        f.clickCell("B2");
        QCOMPARE(sort->toolTip(), QString("Sort by column B"));
    }

    void sumButton()
    {
        SheetToolsFixture f;
        f.state().newSheet();
        f.store().set("B2", "1");
        f.store().set("B3", "2");
        f.clickCell("B4");
        QTest::mouseClick(f.toolbar()->button("Sum the numbers above or to the left"), Qt::LeftButton);
        // The two numbers directly above B4 give the range B2:B3, and the finished formula is
        // stored at once.
        QCOMPARE(f.store().raw("B4"), QString("=SUM(B2:B3)"));
        QCOMPARE(f.bar()->field()->text(), QString("=SUM(B2:B3)"));
        f.clickCell("F9");
        QTest::mouseClick(f.toolbar()->button("Sum the numbers above or to the left"), Qt::LeftButton);
        // F9 has no numbers above or to the left, so the formula is only begun in the cell editor
        // and nothing is stored until the user completes it.
        QVERIFY(f.state().inCell());
        QCOMPARE(f.grid()->editor()->text(), QString("=SUM("));
        QCOMPARE(f.store().raw("F9"), QString());
    }

    void widthAndColourMenus()
    {
        SheetToolsFixture f;
        QMenu* widths = f.toolbar()->menuButton("Column width")->menu();
        QCOMPARE(texts(widths), (QStringList {"Narrow", "Normal", "Wide", "Extra Wide"}));
        QMenu* fill = f.toolbar()->menuButton("Fill color")->menu();
        QCOMPARE(texts(fill), (QStringList {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "—", "No Fill"}));
        QMenu* text = f.toolbar()->menuButton("Text color")->menu();
        QCOMPARE(texts(text), (QStringList {"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "—", "Automatic"}));

        f.state().select("B2");
        f.state().tapCell("C3", Qt::ShiftModifier);
        // The selection is now the kept block B2:C3 plus E5. Column D has no selected cell, so its
        // width must stay at 62 while B, C and E change.
        f.state().tapCell("E5", Qt::ControlModifier);
        actionNamed(widths, "Wide")->trigger();
        QCOMPARE(f.store().width("B"), 110.0);
        QCOMPARE(f.store().width("C"), 110.0);
        QCOMPARE(f.store().width("E"), 110.0);
        QCOMPARE(f.store().width("D"), 62.0);
        actionNamed(fill, "Green")->trigger();
        // Colours are stored as positions in the menu, counted from 0: Green is 3 and Purple is 5.
        QCOMPARE(f.store().format("C3").fill, std::optional(3));
        QCOMPARE(f.store().format("E5").fill, std::optional(3));
        actionNamed(text, "Purple")->trigger();
        QCOMPARE(f.store().format("B2").color, std::optional(5));
        actionNamed(fill, "No Fill")->trigger();
        actionNamed(text, "Automatic")->trigger();
        // Clearing both colours must leave a format equal to a fresh one, with no trace of the
        // earlier choices.
        QCOMPARE(f.store().format("B2"), CellFormat());
        QTest::mouseClick(f.toolbar()->button("Border"), Qt::LeftButton);
        QVERIFY(f.store().format("E5").border);
        QTest::mouseClick(f.toolbar()->button("Clear formatting"), Qt::LeftButton);
        QCOMPARE(f.store().format("E5"), CellFormat());
    }

    void rowsAndColumnsMenuCommitsFirst()
    {
        SheetToolsFixture f;
        f.state().newSheet();
        f.clickCell("B2");
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "5");
        QMenu* menu = f.toolbar()->menuButton("Rows and columns")->menu();
        // The menu is not opened here, so the signal it sends before showing is emitted by hand.
        // The menu's texts and the commit are checked after it.
        Q_EMIT menu->aboutToShow();
        QCOMPARE(texts(menu).first(), QString("Insert Row Above"));
        // Position 4 counts the separators too.
        QCOMPARE(texts(menu).at(4), QString("Insert Cell, Move Down"));
        QVERIFY(actionNamed(menu, "Delete Row 2")->property("destructive").toBool());
        actionNamed(menu, "Insert Row Above")->trigger();
        // The typed 5 was still a draft in B2. It has to be stored before the row goes in, so that
        // it moves down to B3 with its row; committed afterwards, it would land in the new blank
        // row.
        QCOMPARE(f.store().raw("B3"), QString("5"));
        QCOMPARE(f.store().raw("B2"), QString());
        QCOMPARE(f.state().draft(), QString());
        // The selection keeps its position, which is now the inserted empty row.
        QCOMPARE(f.state().selected(), QString("B2"));
        QVERIFY(f.grid()->hasFocus());
        // The arrow keys act at once.
        QTest::keyClick(f.grid(), Qt::Key_Down);
        QCOMPARE(f.state().selected(), QString("B3"));
    }

    void headerContextMenus()
    {
        SheetToolsFixture f;
        f.state().newSheet();
        for (int r = 1; r <= 9; ++r)
            f.store().set("A" + QString::number(r), "r" + QString::number(r));
        f.state().select("A1"); // the draft follows what was just stored
        f.state().selectRow(2, {});
        f.state().selectRow(6, Qt::ShiftModifier);
        const QPoint row4 = f.grid()->rowHeaderRect(4).center().toPoint();
        // Row 4 lies within the selected rows 2 to 6, so a right-click there keeps them and the
        // delete item names all five.
        QCOMPARE(runContextMenu(f.grid(), row4, {}),
                 (QStringList {"Insert Row Above", "Insert Row Below", "—", "Delete Rows 2–6"}));
        // Outside the selection, the header's row is selected first.
        const QPoint row9 = f.grid()->rowHeaderRect(9).center().toPoint();
        QCOMPARE(runContextMenu(f.grid(), row9, {}).last(), QString("Delete Row 9"));
        QCOMPARE(f.state().selection().barLabel(), QString("Row 9"));
        // The click on row 9 replaced the selection, so rows 2 to 6 are selected again.
        f.state().selectRow(2, {});
        f.state().selectRow(6, Qt::ShiftModifier);
        runContextMenu(f.grid(), row4, "Delete Rows 2–6");
        // Five rows are gone, so the text of row 7 now stands in row 2.
        QCOMPARE(f.store().raw("A2"), QString("r7"));
        QCOMPARE(f.store().raw("A1"), QString("r1"));

        f.clickCell("C5");
        // Column positions count from 0, so 2 is C, while the row headers above are asked for by
        // row number.
        const QPoint columnC = f.grid()->columnHeaderRect(2).center().toPoint();
        QCOMPARE(runContextMenu(f.grid(), columnC, {}).last(), QString("Delete Column C"));
        QCOMPARE(f.state().selection().barLabel(), QString("Column C"));
        // A cell inside the selected column keeps it; one outside is selected alone.
        const QPoint inside = f.grid()->cellRect(2, 5).center().toPoint();
        // C5 is inside the selected column, so the item speaks of cells in the plural. E8 is
        // outside, becomes the selection by itself, and the item turns singular.
        QCOMPARE(runContextMenu(f.grid(), inside, {}).at(5), QString("Insert Cells, Move Right"));
        const QPoint outside = f.grid()->cellRect(4, 8).center().toPoint();
        QCOMPARE(runContextMenu(f.grid(), outside, {}).at(5), QString("Insert Cell, Move Right"));
        QCOMPARE(f.state().selected(), QString("E8"));
    }
};

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(TestSheetToolbar)
#include "tst_sheettoolbar.moc"
