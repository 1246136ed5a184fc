/*
 * Runs the whole sheet view in a real window over an application model kept in a temporary folder.
 * The tests click and type as a user would, then compare the title menu, the focus and the view
 * state with what the store holds. Keys go to whichever widget has the focus, so the window must
 * be active before a test starts. A recurring check is that typed text reaches its own sheet
 * before another one is shown.
 */
#include "root/AppModel.h"
#include "panel/PanelHeader.h"
#include "panel/TitleMenu.h"
#include "platform/Defaults.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/CellEditor.h"
#include "sheet/view/FormulaBar.h"
#include "sheet/view/SheetGrid.h"
#include "sheet/view/SheetView.h"
#include "sheet/view/SheetViewModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using Field = SheetViewModel::Field;

namespace {

// Members are built in this order and destroyed in reverse, and each relies on the ones above it:
// the preferences file lies in the folder, the model uses both, and the view uses the model.
// Reordering them would hand out objects that do not exist yet.
struct ViewFixture {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("prefs.json"))};
    // The model asks for the folder through a function, which captures this fixture; the fixture
    // must therefore stay where it was built.
    AppModel model{defaults, [this] { return dir.path(); }, true};
    SheetView view{model};

    ViewFixture()
    {
        view.resize(400, 480);
        view.show();
        view.activateWindow();
        // Focus and key events depend on an active window, so nothing may be sent before the
        // window system confirms it.
        QVERIFY(QTest::qWaitForWindowActive(&view));
    }

    SheetStore& store() { return *model.sheets; }
    SheetViewModel& state() { return view.state(); }

    // Fills a new menu on each call, so the list shows the sheets as they are now and not as they
    // were at an earlier opening.
    QStringList menuTexts()
    {
        QMenu menu;
        view.fillTitleMenu(menu);
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
    // The caller owns the menu because the action found may belong to it. A menu local to this
    // function would be gone before the action could be triggered.
    QAction* menuAction(const QString& text, QMenu& menu)
    {
        view.fillTitleMenu(menu);
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    void clickCell(const QString& ref)
    {
        // The click goes to the cell's centre as the grid reports it, with the column counted from
        // 0 and the row from 1.
        const auto pos = SheetRefs::parseRef(ref);
        QTest::mouseClick(view.grid(), Qt::LeftButton, {}, view.grid()->cellRect(pos.column, pos.row).center().toPoint());
    }
    void type(const QString& text)
    {
        // The focus is looked up for each character, since the first one typed on the grid can
        // open the cell editor and move the focus there. Characters outside Latin-1 cannot be sent
        // this way.
        for (const QChar ch : text)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    }
};

} // namespace

class TestSheetView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headerShowsTheCurrentSheet()
    {
        ViewFixture f;
        QCOMPARE(f.view.titleMenu()->title(), QString("Desk budget"));
        QCOMPARE(f.view.titleMenu()->kind(), QString("Sheets"));
        QVERIFY(f.view.titleMenu()->canRename());
        QCOMPARE(f.view.newButton()->label(), QString("New sheet"));
        // With one sheet the list is that sheet, a separator and the commands.
        QCOMPARE(f.menuTexts(),
                 (QStringList{"Desk budget", "—", "New Sheet", "Open CSV File…", "Export Sheet…", "Delete Sheet…"}));
        // A1 is selected at the start, so the draft shows its stored text.
        QCOMPARE(f.state().draft(), QString("Item"));
    }

    void newSheetFromButtonAndMenuAlike()
    {
        ViewFixture f;
        f.clickCell("C3");
        f.type("5");
        QTest::mouseClick(f.view.newButton(), Qt::LeftButton);
        QCOMPARE(f.store().sheets().size(), 2);
        QCOMPARE(f.store().sheets().at(0).cells.value("C3"), QString("5")); // committed first
        QCOMPARE(f.view.titleMenu()->title(), QString("Sheet 2"));
        QCOMPARE(f.state().selected(), QString("A1"));
        // The button was clicked with the mouse, yet the keyboard must be back on the grid so that
        // typing goes into the new sheet.
        QVERIFY(f.view.grid()->hasFocus());
        QMenu menu;
        f.menuAction("New Sheet", menu)->trigger();
        QCOMPARE(f.view.titleMenu()->title(), QString("Sheet 3"));
        // The sheets are listed first, in the order they were made, and the commands follow the
        // separator.
        QCOMPARE(f.menuTexts(), (QStringList{"Desk budget", "Sheet 2", "Sheet 3", "—", "New Sheet", "Open CSV File…",
                                             "Export Sheet…", "Delete Sheet…"}));
    }

    void switchingCommitsIntoThePreviousSheet()
    {
        ViewFixture f;
        // The added sheet becomes the current one, so the typing below goes into the sheet at
        // position 1.
        f.store().addSheet();
        f.clickCell("B2");
        f.type("kept");
        QMenu menu;
        f.menuAction("Desk budget", menu)->trigger();
        // Read from the sheet left behind, not from the current one.
        QCOMPARE(f.store().sheets().at(1).cells.value("B2"), QString("kept"));
        QCOMPARE(f.view.titleMenu()->title(), QString("Desk budget"));
        QCOMPARE(f.state().selected(), QString("A1"));
        QCOMPARE(f.state().draft(), QString("Item"));
    }

    void renameHandsTheTextToTheStore()
    {
        ViewFixture f;
        f.view.titleMenu()->beginRename();
        f.view.titleMenu()->renameField()->setText(" Q1 ");
        f.view.titleMenu()->commitRename();
        // The name is passed on exactly as typed, spaces included.
        QCOMPARE(f.store().current().name, QString(" Q1 "));
        QCOMPARE(f.view.titleMenu()->title(), QString(" Q1 "));
        f.view.titleMenu()->beginRename();
        f.view.titleMenu()->renameField()->setText("\t ");
        f.view.titleMenu()->commitRename();
        // A name made of blanks alone is refused and the earlier one stays.
        QCOMPARE(f.view.titleMenu()->title(), QString(" Q1 "));
    }

    void fileCommandsJoinTheMenu()
    {
        ViewFixture f;
        // The given commands take the place of the built-in file entries: Export and Delete are
        // gone from the list, while New Sheet remains.
        f.view.setSheetFileCommands([](QMenu& menu) { menu.addAction(QStringLiteral("Open CSV File…")); });
        QCOMPARE(f.menuTexts(), (QStringList{"Desk budget", "—", "New Sheet", "Open CSV File…"}));
    }

    void workAreaSlotsStackAboveTheGrid()
    {
        ViewFixture f;
        auto* bar = new QWidget;
        bar->setObjectName("bar");
        bar->setFixedHeight(24);
        auto* strip = new QWidget;
        strip->setObjectName("strip");
        strip->setFixedHeight(30);
        // The bar is handed over before the strip, although the strip must end up above it: the
        // position depends on the slot and not on the order of the calls.
        f.view.setFormulaBar(bar);
        f.view.setToolStrip(strip);
        // Lets the layout run, so that the positions read below are the final ones.
        QApplication::processEvents();
        QVERIFY(strip->isVisible() && bar->isVisible());
        const int stripY = strip->mapTo(&f.view, QPoint()).y();
        const int barY = bar->mapTo(&f.view, QPoint()).y();
        const int gridY = f.view.grid()->mapTo(&f.view, QPoint()).y();
        QVERIFY(stripY < barY && barY < gridY);
        // The fixed heights of 30 and 24 make the gaps measurable: five pixels between strip and
        // bar, and five between bar and grid.
        QCOMPARE(barY - (stripY + 30), 5);
        QCOMPARE(gridY - (barY + 24), 5);
    }

    void focusTargetFollowsTheKeyboard()
    {
        ViewFixture f;
        f.clickCell("B2");
        QCOMPARE(f.state().field(), Field::onGrid());
        // The first click selected B2. A second click on a cell that is already selected alone
        // opens its editor.
        f.clickCell("B2");
        QCOMPARE(f.state().field(), Field::inCell("B2"));
        QVERIFY(f.view.grid()->editor()->hasFocus());
        // A separate window takes the keyboard away, and the state must then name no field at all.
        QLineEdit outside;
        outside.show();
        outside.activateWindow();
        outside.setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&outside));
        QVERIFY(!f.state().field());
    }

    // Tab runs top to bottom through the header, the toolbar and the formula
    // bar into the grid; from the grid, which keeps Tab for its moves,
    // Control-Tab and Control-Shift-Tab lead out.
    void keyboardReachesEveryPart()
    {
        ViewFixture f;
        f.view.titleMenu()->titleLabel()->setFocus(Qt::TabFocusReason);
        QStringList visited;
        QWidget* grid = f.view.grid();
        // The limit of 60 steps ends the walk if Tab never reaches the grid; the check after the
        // loop then fails instead of hanging.
        for (int i = 0; i < 60 && QApplication::focusWidget() != grid; ++i) {
            QWidget* w = QApplication::focusWidget();
            // Both names are kept, joined by a slash, because an expected stop may be known by
            // either its object name or its accessible name.
            visited << w->objectName() + u'/' + w->accessibleName();
            // Each stop shows its focus mark or, being a field, its caret.
            QTest::keyClick(w, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), grid);
        const QStringList expected {"titleMenu.menu", "New sheet", "Bold", "Contents of cell A1"};
        // Looks for the expected stops in order and allows others between them. Each search starts
        // where the last one ended, so a stop that comes too early is not found.
        qsizetype from = 0;
        for (const QString& name : expected) {
            qsizetype at = from;
            while (at < visited.size() && !visited[at].split(u'/').contains(name))
                ++at;
            QVERIFY2(at < visited.size(),
                     qPrintable(name + QStringLiteral(" not after the earlier stops in ") + visited.join(u'|')));
            from = at;
        }

        // Plain Tab is a move inside the grid, from A1 to B1, and the focus stays.
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(f.state().selected(), QString("B1"));
        // Qt reports Shift-Tab as its own key, Backtab. Going backwards from the grid leads to the
        // formula bar's field.
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f.view.findChild<FormulaBar*>()->field());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(QApplication::focusWidget() != grid);
        // The focus must not merely pass to something within the grid, such as the cell editor.
        QVERIFY(!grid->isAncestorOf(QApplication::focusWidget()));
    }
};

QTEST_MAIN(TestSheetView)
#include "tst_sheetview.moc"
