/*
 * Drives a sheet grid with mouse, key and context-menu events and checks the selection, the stored
 * cells, the written file, the painted pixels and what a screen reader is given. Each test builds
 * its own GridFixture, in which the grid works on a view model and the model on the fixture's
 * store. Clicks and drags go straight to the grid, while typed keys go to whichever widget has
 * focus, and that changes as the cell editor opens and closes. The window therefore has to be
 * active before a test starts. Columns count from 0 and rows from 1, except in the accessibility
 * table, where both count from 0.
 */
#include "SheetViewFixture.h"

#include "platform/Fonts.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/SheetAccessible.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetMenuItems.h"
#include "sheet/view/SheetViewModel.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScopeGuard>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>

using namespace SheetRefs;

namespace {

// A grid at the panel's largest size on a sheet of its own, with a fixed
// palette so colours can be checked.
struct GridFixture : SheetViewFixture {
    // The order of these two matters: the model needs the store from the base class, and the grid
    // needs the model. They are destroyed the other way round.
    SheetViewModel model{*store};
    SheetGrid grid{model};

    GridFixture()
    {
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
        grid.setPalette(palette);
        // Tests count on this size. Of the 400 points across, 376 show cells, which is the number
        // selectingOffScreenScrolls works with.
        grid.resize(400, 480);
        grid.show();
        grid.activateWindow();
        grid.setFocus();
        // Only an active window has a focus widget, and type() and press() send their keys to
        // that.
        QVERIFY(QTest::qWaitForWindowActive(&grid));
    }

    // The centre of a cell in grid coordinates.
    QPoint at(const QString& ref) const
    {
        // The rectangle follows the scrolling, so a point is good only until the grid scrolls or a
        // column or row changes size; ask again after that.
        const CellPos pos = parseRef(ref);
        return grid.cellRect(pos.column, pos.row).center().toPoint();
    }

    void click(const QString& ref, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(&grid, Qt::LeftButton, mods, at(ref));
    }

    // Sends keys the way the keyboard does: to whichever widget has focus.
    void type(const QString& text)
    {
        // The focus widget is looked up again for each character, because the first one can move
        // it: for "=2*21" the grid gets "=" and opens the editor, which then gets "2*21". Only
        // Latin-1 characters can be sent this way.
        for (const QChar ch : text)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        // As Qt delivers it, a move names no button of its own and just carries those held down.
        // In a release the left button is the cause but is no longer among those held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, grid.mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&grid, &event);
    }
    // Sends one move for each point, so a caller can first pass the drag threshold and then go to
    // the target. With release set to false the drag stays open, and the test has to end it by a
    // release of its own or by hiding the grid.
    void drag(QPoint from, QList<QPoint> through, bool release = true)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (QPoint p : through)
            mouse(QEvent::MouseMove, p, Qt::LeftButton);
        if (release)
            mouse(QEvent::MouseButtonRelease, through.isEmpty() ? from : through.last(), Qt::NoButton);
    }

    // The tool's rows-and-columns menus, by their titles.
    void installMenus()
    {
        // Takes over titles and dividers only; the added actions do nothing when triggered.
        const auto fill = [](QMenu& menu, const QList<SheetMenuItem>& items) {
            for (const SheetMenuItem& item : items) {
                if (item.isDivider())
                    menu.addSeparator();
                else
                    menu.addAction(item.title);
            }
        };
        // The selection is read when a menu is being filled, not here, so the menu shows what a
        // right click has just selected.
        grid.setCellMenu([this, fill](QMenu& menu) { fill(menu, SheetMenuItems::rowsAndColumnsMenu(model.selection())); });
        grid.setColumnMenu([this, fill](QMenu& menu, int c) { fill(menu, SheetMenuItems::columnMenu(model.selection(), c)); });
        grid.setRowMenu([this, fill](QMenu& menu, int r) { fill(menu, SheetMenuItems::rowMenu(model.selection(), r)); });
    }

    // A secondary click as the desktop delivers it: the button, then the
    // context-menu request at the same place.
    void rightClick(QPoint pos)
    {
        // The click alone stands for the button; the request that opens a menu is an event of its
        // own and is sent after it.
        QTest::mouseClick(&grid, Qt::RightButton, {}, pos);
        QContextMenuEvent request(QContextMenuEvent::Mouse, pos, grid.mapToGlobal(pos));
        QApplication::sendEvent(&grid, &request);
    }

    // What `open` shows: the menu's item titles, its active item and where
    // it opened. The menu is closed again once seen.
    struct SeenMenu {
        QStringList titles;
        QString active;
        QPoint pos;
        bool shown = false;
    };
    // `open` has to block while the menu is up. The timer fires in the menu's event loop and ends
    // with this function, so it has to be running before `open` is called. If no menu comes up,
    // `shown` stays false.
    SeenMenu seeMenu(const std::function<void()>& open)
    {
        SeenMenu seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Not up yet: look again at the next tick, 10 ms later.
            if (!menu || !menu->isVisible())
                return;
            seen.shown = true;
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    seen.titles << action->text();
            // Title, active item and place are read before the menu is closed.
            seen.active = menu->activeAction() ? menu->activeAction()->text() : QString();
            seen.pos = menu->pos();
            menu->close();
            poll.stop();
        });
        poll.start();
        open();
        return seen;
    }

    // Sets up a selection written as "A2", "A1:B3", "cols B:D" or "rows 2:6".
    void selectAs(const QString& what)
    {
        // "cols B:D" splits at the space into the kind and the span; "A1:B3" has no space, stays
        // whole and goes to the last branch.
        const QStringList parts = what.split(u' ');
        if (parts.first() == QLatin1String("cols")) {
            const QStringList span = parts.last().split(u':');
            // A bare letter is enough for parseRef() here, as only its column is used. "B:D"
            // selects B and then extends to D, as a click and a Shift-click would.
            model.selectColumn(parseRef(span.first()).column, {});
            model.selectColumn(parseRef(span.last()).column, Qt::ShiftModifier);
        } else if (parts.first() == QLatin1String("rows")) {
            const QStringList span = parts.last().split(u':');
            model.selectRow(span.first().toInt(), {});
            model.selectRow(span.last().toInt(), Qt::ShiftModifier);
        } else {
            const QStringList span = what.split(u':');
            // Cells are selected by real clicks, columns and rows through the model.
            click(span.first());
            if (span.size() > 1)
                click(span.last(), Qt::ShiftModifier);
        }
    }

    // Looks through the grid's direct children each time it is called, as they change with
    // scrolling and editing. Gives null for what is not listed, and tests rely on that for cells
    // out of view.
    QAccessibleInterface* element(const QString& identifier)
    {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&grid);
        for (int i = 0; i < root->childCount(); ++i) {
            QAccessibleInterface* child = root->child(i);
            if (accessibleIdentifier(child) == identifier)
                return child;
        }
        return nullptr;
    }
};

} // namespace

class TestSheetGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        Fonts::registerRounded();
        // Number texts compared below, such as "206.25", should not hang on the settings of the
        // machine that runs the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void clickSelectsAndSecondClickEdits()
    {
        GridFixture f;
        f.click("C3");
        QCOMPARE(f.model.selected(), QString("C3"));
        QVERIFY(!f.grid.editor()->isVisible());
        QVERIFY(f.grid.hasFocus());
        // The first click moves the selection from C3 to A2. The second falls on the cell that is
        // already selected, and that opens the editor.
        f.click("A2");
        f.click("A2");
        QVERIFY(f.grid.editor()->isVisible());
        QVERIFY(f.grid.editor()->hasFocus());
        QCOMPARE(f.grid.editor()->text(), QString("Desk lamp"));
        // The editor covers its cell exactly. A2 is column 0, row 2.
        QCOMPARE(f.grid.editor()->geometry(), f.grid.cellRect(0, 2).toAlignedRect());
        QCOMPARE(f.grid.editor()->accessibleName(), QString("Editing cell A2"));
    }

    void typingStartsAnEditAndReturnStoresIt()
    {
        GridFixture f;
        f.click("B8");
        f.type("=2*21");
        QVERIFY(f.grid.editor()->hasFocus());
        QCOMPARE(f.grid.editor()->text(), QString("=2*21"));
        // Typing alone writes nothing to the file; Return does.
        QVERIFY(!f.written());
        f.press(Qt::Key_Return);
        // The store and the file keep the formula as typed, and only the displayed text is its
        // result, 42. Return also moves the selection down, from B8 to B9.
        QCOMPARE(f.store->raw("B8"), QString("=2*21"));
        QCOMPARE(f.file().value("cells").toObject().value("B8").toString(), QString("=2*21"));
        QCOMPARE(f.model.selected(), QString("B9"));
        QVERIFY(f.grid.hasFocus());
        QVERIFY(!f.grid.editor()->isVisible());
        QCOMPARE(f.grid.displayText(1, 8), QString("42"));
    }

    void tabAndEscapeInTheEditor()
    {
        GridFixture f;
        f.click("C2");
        f.type("x");
        f.press(Qt::Key_Tab);
        // Tab stores the text and moves right, from C2 to D2.
        QCOMPARE(f.store->raw("C2"), QString("x"));
        QCOMPARE(f.model.selected(), QString("D2"));
        QVERIFY(f.grid.hasFocus());
        f.type("y");
        f.press(Qt::Key_Escape);
        // Escape drops the "y", so D2 stays empty, and the selection stays where it was.
        QCOMPARE(f.store->raw("D2"), QString());
        QCOMPARE(f.model.draft(), QString());
        QVERIFY(f.grid.hasFocus());
        QCOMPARE(f.model.selected(), QString("D2"));
    }

    // Keys queued behind the editor's Return act after the edit is stored.
    void queuedKeysAfterReturnKeepTheText()
    {
        GridFixture f;
        f.click("C5");
        f.type("7");
        QWidget* editor = QApplication::focusWidget();
        // Both keys are queued for the editor before either is handled, so the 8 still arrives
        // there after Return has ended the edit. It must not turn the stored "7" into "78". The
        // event queue takes ownership of posted events, hence the new.
        QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r"));
        QCoreApplication::postEvent(editor, new QKeyEvent(QEvent::KeyPress, Qt::Key_8, Qt::NoModifier, "8"));
        QCoreApplication::processEvents();
        QCOMPARE(f.store->raw("C5"), QString("7"));
        QCOMPARE(f.model.selected(), QString("C6"));
    }

    void arrowsTabAndRepeats()
    {
        GridFixture f;
        f.press(Qt::Key_Right, Qt::ShiftModifier);
        f.press(Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(f.model.selection().barLabel(), QString("A1:B2"));
        // Tab goes on from A1, where the block was started, and not from its far corner B2.
        f.press(Qt::Key_Tab);
        QCOMPARE(f.model.selected(), QString("B1"));
        QVERIFY(f.grid.hasFocus());
        f.press(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(f.model.selected(), QString("A1"));
        // The last argument marks the key as an auto-repeat; such a Down leaves the selection at
        // A1.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&f.grid, &repeat);
        QCOMPARE(f.model.selected(), QString("A1"));
        // A letter held with Control is a shortcut and must not start an edit as a plain "c"
        // would.
        QTest::keyClick(&f.grid, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(!f.model.inCell());
    }

    void deleteClearsTheSelectionWithoutAsking()
    {
        GridFixture f;
        f.click("A2");
        f.click("B3", Qt::ShiftModifier);
        f.press(Qt::Key_Delete);
        QCOMPARE(f.store->raw("A2"), QString());
        QCOMPARE(f.store->raw("B3"), QString());
        // A4 lies just below the cleared block A2:B3 and keeps its text.
        QCOMPARE(f.store->raw("A4"), QString("Fern"));
        QVERIFY(!QApplication::activeModalWidget());
        // The draft follows the cleared cell, so the old text can't be stored again from it.
        QCOMPARE(f.model.draft(), QString());
    }

    void dragSelectsABlockPastTheThreshold()
    {
        GridFixture f;
        const QPoint b2 = f.at("B2");
        // Three points are still within the threshold, and four, as in the next drag, are past it.
        f.drag(b2, {b2 + QPoint(3, 0)});
        QCOMPARE(f.model.selection().barLabel(), QString("B2")); // a click, not a drag
        // B2 is already selected by the press before, so a press taken for a click would open its
        // editor. That inCell() is false at the end shows it counted as a drag.
        f.drag(b2, {b2 + QPoint(4, 0), f.at("D4")});
        QCOMPARE(f.model.selected(), QString("B2"));
        QCOMPARE(f.model.selection().barLabel(), QString("B2:D4"));
        QVERIFY(!f.model.dragging());
        QVERIFY(!f.model.inCell());
    }

    void controlClickKeepsBlocks()
    {
        GridFixture f;
        f.click("A1");
        f.click("B2", Qt::ShiftModifier);
        f.click("D4", Qt::ControlModifier);
        // Four cells of A1:B2 and the added D4. The newest block comes first, then the older one
        // row by row.
        QCOMPARE(f.model.selection().barLabel(), QString("5 cells"));
        QCOMPARE(f.model.selection().selectedRefs(), (QStringList{"D4", "A1", "B1", "A2", "B2"}));
    }

    void headerClicks()
    {
        GridFixture f;
        const QPoint c = f.grid.columnHeaderRect(2).center().toPoint();
        QTest::mouseClick(&f.grid, Qt::LeftButton, {}, c);
        QCOMPARE(f.model.selection().barLabel(), QString("Column C"));
        // A little above the centre, farther from the bottom edge, where a press would start a
        // resize.
        const QPoint r3 = f.grid.rowHeaderRect(3).center().toPoint() - QPoint(0, 4);
        QTest::mouseClick(&f.grid, Qt::LeftButton, {}, r3);
        QCOMPARE(f.model.selection().barLabel(), QString("Row 3"));
        // Shift extends from row 3, selected just before, to row 5.
        QTest::mouseClick(&f.grid, Qt::LeftButton, Qt::ShiftModifier, f.grid.rowHeaderRect(5).center().toPoint());
        QCOMPARE(f.model.selection().barLabel(), QString("Rows 3\u20135"));
    }

    void columnResizeWritesOnceAtTheEnd()
    {
        GridFixture f;
        // Three points inside the right edge of the header, where a press takes hold of the
        // column's width.
        const QPoint handle = f.grid.columnHeaderRect(0).topRight().toPoint() + QPoint(-3, 8);
        f.drag(handle, {handle + QPoint(100, 0), handle + QPoint(300, 0)}, false);
        // A column starts out 62 wide, so 300 more would make 362; the width stops at 260.
        QCOMPARE(f.store->width("A"), 260.0);
        QVERIFY2(!f.written(), "no write while the drag lasts");
        // The release was held back above so that the file could be checked in the middle of the
        // drag.
        f.mouse(QEvent::MouseButtonRelease, handle + QPoint(300, 0), Qt::NoButton);
        QVERIFY(f.written());
        QCOMPARE(f.file().value("widths").toObject().value("A").toDouble(), 260.0);
        // The press on the handle selected nothing.
        QCOMPARE(f.model.selection().barLabel(), QString("A1"));
    }

    void rowResizeFromItsBottomEdge()
    {
        GridFixture f;
        const QPoint handle = f.grid.rowHeaderRect(2).bottomLeft().toPoint() + QPoint(10, -2);
        f.drag(handle, {handle + QPoint(0, 20)});
        // Row 2 starts out 20 high and is dragged down by 20. This drag includes its release, so
        // the file has the height already.
        QCOMPARE(f.store->height(2), 40.0);
        QCOMPARE(f.file().value("heights").toObject().value("2").toDouble(), 40.0);
    }

    // Hiding the grid in the middle of a resize ends it: the width is kept and
    // written, and the next drag measures from it.
    void hiddenMidResize()
    {
        GridFixture f;
        const QPoint handle = f.grid.columnHeaderRect(1).topRight().toPoint() + QPoint(-3, 8);
        f.drag(handle, {handle + QPoint(40, 0)}, false);
        // 62 to start with and 40 from the drag.
        QCOMPARE(f.store->width("B"), 102.0);
        f.grid.hide();
        QVERIFY(f.written());
        QVERIFY(!f.model.resizing());
        f.grid.show();
        // The edge has moved by 40, so the handle has to be worked out again.
        const QPoint moved = f.grid.columnHeaderRect(1).topRight().toPoint() + QPoint(-3, 8);
        f.drag(moved, {moved + QPoint(10, 0)});
        // 102 kept from the drag that was cut short, and 10 more. Measured from the old width it
        // would be 72.
        QCOMPARE(f.store->width("B"), 112.0);
    }

    void selectingOffScreenScrolls()
    {
        GridFixture f;
        f.click("F1");
        // F is column 5, so five steps reach K, column 10. Eleven columns of 62 end at 682, and
        // the grid scrolls by 306, just far enough to show K whole.
        for (int i = 0; i < 5; ++i)
            f.press(Qt::Key_Right);
        QCOMPARE(f.model.selected(), QString("K1"));
        // K ends at 682; 376 points of cells are visible.
        QCOMPARE(f.grid.offset(), QPointF(682 - 376, 0));
        // The model holds the same offset as the grid.
        QCOMPARE(f.model.offset(), f.grid.offset());
        QVERIFY(f.grid.cellRect(10, 1).right() <= 400);
        f.click("G1"); // the cell under the pointer after scrolling
        QCOMPARE(f.model.selected(), QString("G1"));
    }

    void noEvaluationWhileSelectingScrollingOrResizing()
    {
        GridFixture f;
        // Fills all 2,600 cells. Row 1 holds the column's number and each cell below adds 1 to the
        // one above it, so a column is a chain 100 long: A1 is 0, A2 is 1, A100 is 99.
        for (int r = 1; r <= 100; ++r)
            for (int c = 0; c < 26; ++c)
                f.store->set(refText(c, r), r == 1 ? QString::number(c) : QStringLiteral("=%1%2+1").arg(columnLetter(c)).arg(r - 1));
        // The first painting works the values out, so it has to happen before the count is taken.
        f.grid.repaint();
        const quint64 before = f.model.values().evaluations();
        for (int i = 0; i < 100; ++i) {
            // Takes turns, starting with Right, so the block grows both ways and on past the cells
            // first in view.
            f.press(i % 2 ? Qt::Key_Down : Qt::Key_Right, Qt::ShiftModifier);
            f.grid.repaint();
        }
        const QPoint handle = f.grid.columnHeaderRect(0).topRight().toPoint() + QPoint(-3, 8);
        f.mouse(QEvent::MouseButtonPress, handle, Qt::LeftButton);
        // Each step changes the width by a point and paints at once, so a value worked out again
        // for the new layout would be counted.
        for (int i = 0; i < 100; ++i) {
            f.mouse(QEvent::MouseMove, handle + QPoint(i, 0), Qt::LeftButton);
            f.grid.repaint();
        }
        f.mouse(QEvent::MouseButtonRelease, handle + QPoint(99, 0), Qt::NoButton);
        f.grid.repaint();
        // Equal, not just close: a single evaluation on the way would fail this.
        QCOMPARE(f.model.values().evaluations(), before);
    }

    // A secondary click never leaves the menu acting on a selection the
    // user is not looking at.
    void secondaryClickSelectsOutsideTheSelection_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<QString>("target"); // a cell, "col C" or "row 4"
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("a cell outside") << "A2" << "C10" << "C10"
                                        << QStringList {"Delete Row 10", "Delete Column C"};
        // The menu names row 1 although B2 is clicked: the click leaves the block as it is, and
        // the menu is made from the selection, whose selected cell is A1.
        QTest::newRow("a cell inside the block") << "A1:B3" << "B2" << "A1:B3"
                                                 << QStringList {"Delete Row 1", "Delete Cells, Move Up"};
        QTest::newRow("a column header outside") << "C5" << "col E" << "Column E"
                                                 << QStringList {"Delete Column E"};
        // The header clicked lies within the selected columns, so all three stay selected and the
        // menu speaks of B to D.
        QTest::newRow("a column header of the selected columns")
            << "cols B:D" << "col C" << "Columns B\u2013D" << QStringList {"Delete Columns B\u2013D"};
        QTest::newRow("a row header outside") << "rows 2:6" << "row 9" << "Row 9" << QStringList {"Delete Row 9"};
        QTest::newRow("a row header of the selected rows") << "rows 2:6" << "row 4" << "Rows 2\u20136"
                                                          << QStringList {"Delete Rows 2\u20136"};
    }
    void secondaryClickSelectsOutsideTheSelection()
    {
        QFETCH(QString, selection);
        QFETCH(QString, target);
        QFETCH(QString, after);
        QFETCH(QStringList, offered);
        GridFixture f;
        f.installMenus();
        f.selectAs(selection);
        QPoint at;
        if (target.startsWith(QLatin1String("col ")))
            at = f.grid.columnHeaderRect(parseRef(target.mid(4)).column).center().toPoint();
        else if (target.startsWith(QLatin1String("row ")))
            at = f.grid.rowHeaderRect(target.mid(4).toInt()).center().toPoint() - QPoint(0, 3);
        else
            at = f.at(target);
        // The menu opens within the click, so what it offers reflects the selection after that
        // click.
        const GridFixture::SeenMenu menu = f.seeMenu([&] { f.rightClick(at); });
        QVERIFY(menu.shown);
        QCOMPARE(f.model.selection().barLabel(), after);
        for (const QString& title : offered)
            QVERIFY2(menu.titles.contains(title), qPrintable(menu.titles.join(u'|')));
    }

    // The menu key and Shift+F10 open the selection's menu at the selected
    // cell, its first item active, and the keyboard comes back to the grid.
    void keyboardOpensTheMenuAtTheSelectedCell_data()
    {
        QTest::addColumn<QString>("selection");
        QTest::addColumn<int>("key");
        // Key and modifiers travel as plain integers and are turned back into Qt's types in the
        // test.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("offered");
        QTest::newRow("menu key on a cell") << "D4" << int(Qt::Key_Menu) << 0 << "Insert Row Above" << "Delete Row 4";
        QTest::newRow("shift+F10 on a cell") << "D4" << int(Qt::Key_F10) << int(Qt::ShiftModifier)
                                             << "Insert Row Above" << "Delete Column D";
        QTest::newRow("whole rows take the row menu") << "rows 2:6" << int(Qt::Key_Menu) << 0 << "Insert Row Above"
                                                      << "Delete Rows 2\u20136";
        QTest::newRow("whole columns take the column menu")
            << "cols B:D" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "Insert Column Left"
            << "Delete Columns B\u2013D";
    }
    void keyboardOpensTheMenuAtTheSelectedCell()
    {
        QFETCH(QString, selection);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, first);
        QFETCH(QString, offered);
        GridFixture f;
        f.installMenus();
        f.selectAs(selection);
        // Columns and rows are selected through the model, which involves no click, so the focus
        // is put on the grid here for the check at the end.
        f.grid.setFocus();
        const QString before = f.model.selection().barLabel();
        const GridFixture::SeenMenu menu = f.seeMenu(
            [&] { QTest::keyClick(&f.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); });
        QVERIFY(menu.shown);
        QCOMPARE(menu.active, first);
        QCOMPARE(menu.titles.first(), first);
        QVERIFY2(menu.titles.contains(offered), qPrintable(menu.titles.join(u'|')));
        // For whole rows or columns this is the one cell the selection started from, and the menu
        // is expected at its lower left corner.
        const CellPos anchor = parseRef(f.model.selected());
        const QPoint corner = f.grid.mapToGlobal(f.grid.cellRect(anchor.column, anchor.row).bottomLeft().toPoint());
        // Two points of slack, across and down together, for rounding and the menu's own placing.
        QVERIFY2((menu.pos - corner).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("menu at %1,%2, cell corner at %3,%4")
                                .arg(menu.pos.x()).arg(menu.pos.y()).arg(corner.x()).arg(corner.y())));
        // Opening the menu by key selects nothing new.
        QCOMPARE(f.model.selection().barLabel(), before);
        // Waited for, as the focus may come back only after the menu has closed.
        QTRY_VERIFY(f.grid.hasFocus());
    }

    void controlTabLeavesTheGrid()
    {
        GridFixture f;
        // Neighbours in the tab order, so that leaving the grid forwards and backwards has
        // somewhere to go. The grid is their parent and deletes them.
        auto* before = new QLineEdit(&f.grid);
        auto* after = new QLineEdit(&f.grid);
        before->show();
        after->show();
        QWidget::setTabOrder(before, &f.grid);
        QWidget::setTabOrder(&f.grid, after);
        f.grid.setFocus();
        f.press(Qt::Key_Tab, Qt::ControlModifier);
        // A plain Tab moves within the grid; with Control it goes on to the next widget instead.
        QCOMPARE(QApplication::focusWidget(), after);
        QCOMPARE(f.model.selected(), QString("A1")); // no move in the grid
        f.grid.setFocus();
        f.press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), before);
        // Alt never types into a cell.
        f.grid.setFocus();
        QTest::keyClick(&f.grid, Qt::Key_2, Qt::AltModifier);
        QVERIFY(!f.model.inCell());
    }

    // Moving through the grid, a screen reader hears each cell: the grid
    // keeps the keyboard, so the cell that has it is reported as focused.
    void screenReaderFollowsTheSelectedCell()
    {
        // Static because the handler is a plain function pointer, so its lambda can capture
        // nothing. The list is cleared first, as it would outlast this test.
        static QList<std::pair<QAccessible::Event, QString>> events;
        events.clear();
        QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
            if (QAccessibleInterface* iface = event->accessibleInterface())
                events.append({event->type(), accessibleIdentifier(iface) + u'=' + iface->text(QAccessible::Name)});
        });
        // No screen reader is attached in a test run, so accessibility is switched on through Qt's
        // private platform interface.
        QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        // Declared before the fixture, so it runs after the grid is gone, and also when a failed
        // check leaves the test early.
        auto restore = qScopeGuard([platform] {
            platform->setActive(false);
            QAccessible::installUpdateHandler(nullptr);
        });

        GridFixture f;
        f.click("A2");
        // The events of the click have to arrive and be thrown away first, so that a focus event
        // found below comes from the Down key.
        QTRY_VERIFY(!events.isEmpty());
        events.clear();
        f.press(Qt::Key_Down);
        const auto focusOn = [](const QString& identifier) {
            return std::any_of(events.cbegin(), events.cend(), [&](const auto& e) {
                return e.first == QAccessible::Focus && e.second.startsWith(identifier + u'=');
            });
        };
        // Down goes from A2 to A3. There is no waiting here, so the event has to be sent while the
        // key is handled.
        QVERIFY2(focusOn("sheet.cell.A3"), qPrintable(QString::number(events.size())));
        QAccessibleInterface* a3 = f.element("sheet.cell.A3");
        QVERIFY(a3->text(QAccessible::Name).startsWith(QLatin1String("A3, ")));
        QVERIFY(a3->state().focusable);
        QVERIFY(a3->state().focused);
        // Only one of the two cells may claim the focus, or a reader couldn't tell where the user
        // is.
        QVERIFY(!f.element("sheet.cell.A2")->state().focused);

        // While a cell is edited its editor has the keyboard, not the cell.
        f.press(Qt::Key_Return);
        QVERIFY(!f.element("sheet.cell.A3")->state().focused);
        f.press(Qt::Key_Escape);

        // The table: every cell by row and column, with its header cells.
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(&f.grid)->tableInterface();
        QVERIFY(table);
        // The table counts the whole sheet, unlike the grid's children, which leave out cells
        // scrolled away.
        QCOMPARE(table->rowCount(), 100);
        QCOMPARE(table->columnCount(), 26);
        // Both indices start at 0, so 99 and 25 mean row 100 and column Z, and 1 and 0 below mean
        // A2.
        QAccessibleInterface* z100 = table->cellAt(99, 25);
        QVERIFY(z100);
        QCOMPARE(accessibleIdentifier(z100), QString("sheet.cell.Z100"));
        QAccessibleTableCellInterface* cell = table->cellAt(1, 0)->tableCellInterface();
        QVERIFY(cell);
        QCOMPARE(cell->rowIndex(), 1);
        QCOMPARE(cell->columnIndex(), 0);
        QCOMPARE(cell->columnHeaderCells().first()->text(QAccessible::Name), QString("Column A"));
        QCOMPARE(cell->rowHeaderCells().first()->text(QAccessible::Name), QString("Row 2"));
        // Row index 100 is one past the last, and the answer is null, not some other cell.
        QVERIFY(!table->cellAt(100, 0));
    }

    void accessibleElements_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("label");
        // A cell is named by its reference and the value it shows, or by "empty" when there is
        // none.
        QTest::newRow("a cell with a value") << "sheet.cell.B6" << "B6, 206.25";
        QTest::newRow("an empty cell") << "sheet.cell.D4" << "D4, empty";
        QTest::newRow("a column header") << "sheet.col.B" << "Column B";
        QTest::newRow("a row header") << "sheet.row.2" << "Row 2";
    }
    void accessibleElements()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, label);
        GridFixture f;
        QAccessibleInterface* element = f.element(identifier);
        QVERIFY2(element, qPrintable(identifier));
        QCOMPARE(element->text(QAccessible::Name), label);
        QCOMPARE(element->role(), QAccessible::Button);
        QVERIFY(!element->rect().isEmpty());
    }

    void accessibleSelectionAndActions()
    {
        GridFixture f;
        f.click("B2");
        QVERIFY(f.element("sheet.cell.B2")->state().selected);
        QVERIFY(!f.element("sheet.cell.B3")->state().selected);
        // The press action that assistive tools use has to do what a click on the header does.
        f.element("sheet.col.C")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(f.model.selection().barLabel(), QString("Column C"));
        // Cells scrolled out of view are not listed.
        QVERIFY(!f.element("sheet.cell.Z100"));
        f.click("B2");
        f.click("B2");
        // The editor is listed among the grid's children once it is open.
        QAccessibleInterface* editor = f.element("sheet.editor");
        QVERIFY(editor);
        QCOMPARE(editor->text(QAccessible::Name), QString("Editing cell B2"));
    }

    // B3 filled green with a border and bold red text: its pixels show the
    // fill at 0.3 over the page, the border at 0.75, and the text's colour.
    void formattedCellPaintsAsSpecified()
    {
        GridFixture f;
        // A single short character, so the right side of the cell stays free of text and shows the
        // bare fill.
        f.store->set("B3", "#");
        f.store->updateFormats({"B3"}, formatEdit(FormatCommand::fillColour, CellFormat(), 3));
        f.store->updateFormats({"B3"}, formatEdit(FormatCommand::border, CellFormat()));
        f.store->set("C4", "=1/0");
        // Moves the selection well away, so no outline covers the cells that are measured.
        f.model.select("E8");
        // An image has one pixel to a point whatever the screen's scaling, so grid coordinates can
        // be used as pixel positions.
        QImage image(f.grid.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        f.grid.render(&image);
        const QRect b3 = f.grid.cellRect(1, 3).toRect();
        const QColor green(52, 199, 89);
        // Lays a colour of opacity a over an opaque one, channel by channel. Green at 0.3 over
        // white gives a red part of 52 * 0.3 + 255 * 0.7 = 194.1, rounded to 194.
        const auto over = [](QColor c, double a, QColor under = Qt::white) {
            return QColor(qRound(c.red() * a + under.red() * (1 - a)), qRound(c.green() * a + under.green() * (1 - a)),
                          qRound(c.blue() * a + under.blue() * (1 - a)));
        };
        // Allows two steps in each channel, since rounding here and in the painter can differ.
        const auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
                   && std::abs(a.blue() - b.blue()) <= 2;
        };
        // Inside, away from the text: the fill.
        const QColor inside = image.pixelColor(b3.right() - 3, b3.center().y());
        QVERIFY2(near(inside, over(green, 0.3)), qPrintable(inside.name()));
        // The border over the cell's right edge (over its fill and grid line),
        // and one point above the cell (over B2's bottom grid line).
        const QColor right = image.pixelColor(b3.right(), b3.center().y());
        // Three layers in painting order: the fill, the grid line at 0.1, the border at 0.75. The
        // red part goes from 194 to 175 and then to 44. The right edge of a QRect is its last
        // column of pixels, so this still lies within the cell.
        QVERIFY2(near(right, over(Qt::black, 0.75, over(Qt::black, 0.1, over(green, 0.3)))), qPrintable(right.name()));
        const QColor top = image.pixelColor(b3.center().x(), b3.top() - 1);
        // Row 2 has no fill, so here the layers start from white.
        QVERIFY2(near(top, over(Qt::black, 0.75, over(Qt::black, 0.1))), qPrintable(top.name()));
        // A plain cell's own grid line: primary at 0.1.
        const QRect d3 = f.grid.cellRect(3, 3).toRect();
        const QColor line = image.pixelColor(d3.right(), d3.center().y());
        // Black at 0.1 over white is a light grey of about 230 in each channel.
        QVERIFY2(near(line, over(Qt::black, 0.1)), qPrintable(line.name()));
        // The error's text is red: some pixel of C4 is clearly red.
        const QRect c4 = f.grid.cellRect(2, 4).toRect().adjusted(1, 1, -2, -2);
        // Where the strokes fall depends on the font and its smoothing, so any one clearly red
        // pixel will do. The area is drawn in by a point or two to keep lines at the cell's edge
        // out of it.
        bool red = false;
        for (int y = c4.top(); y <= c4.bottom() && !red; ++y)
            for (int x = c4.left(); x <= c4.right() && !red; ++x) {
                const QColor px = image.pixelColor(x, y);
                red = px.red() > 200 && px.green() < 150 && px.blue() < 150;
            }
        QVERIFY(red);
        // The selected cell's outline in the accent colour along its left edge.
        const QRect e8 = f.grid.cellRect(4, 8).toRect();
        // The outline lies one point outside the cell's own rectangle.
        const QColor outline = image.pixelColor(e8.left() - 1, e8.center().y());
        // The fixture's highlight colour is (0, 122, 255): much blue and hardly any red, which
        // neither white, black nor a grey can meet.
        QVERIFY2(outline.blue() > 200 && outline.red() < 100, qPrintable(outline.name()));
        // Column E's header is lit: accent-coloured pixels in it.
        const QRect header = f.grid.columnHeaderRect(4).toRect();
        // Searched like the red text, with a little more red allowed for smoothed edges.
        bool lit = false;
        for (int y = header.top(); y <= header.bottom() && !lit; ++y)
            for (int x = header.left(); x <= header.right() && !lit; ++x) {
                const QColor px = image.pixelColor(x, y);
                lit = px.blue() > 200 && px.red() < 120;
            }
        QVERIFY(lit);
    }
};

QTEST_MAIN(TestSheetGrid)
#include "tst_sheetgrid.moc"
