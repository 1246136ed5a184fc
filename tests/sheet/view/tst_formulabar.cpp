/*
 * Drives the formula bar through simulated clicks and keys, together with the name box, the accept
 * and cancel marks, the in-cell editor and the function help. The bar and the in-cell editor both
 * edit one draft held by the view model, whose field tells whether the grid, the bar or a cell has
 * the keyboard; committing moves the draft into the store. Each test builds its own fixture,
 * selects a cell, enters a field and types, then compares state, widgets and store. Tests that
 * need cells of known content start with newSheet().
 */
#include "SheetToolsFixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QScrollArea>

using Field = SheetViewModel::Field;
using Showing = FunctionHelp::Showing;

namespace {

// Keeps the order in which the rows are listed, so comparisons check the ranking of suggestions as
// well as which ones appear.
QStringList rowNames(FunctionHelp* help)
{
    QStringList names;
    for (SuggestionRow* row : help->rows())
        names << row->name();
    return names;
}

} // namespace

class TestFormulaBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void identifiersAndLabels()
    {
        SheetToolsFixture f;
        QCOMPARE(f.bar()->field()->objectName(), QString("sheet.bar"));
        QCOMPARE(f.bar()->nameBox()->objectName(), QString("sheet.barLabel"));
        QCOMPARE(f.bar()->field()->placeholderText(), QString("Value or =formula"));
        QCOMPARE(f.bar()->height(), 24);
        f.clickCell("B6");
        QCOMPARE(f.bar()->field()->accessibleName(), QString("Contents of cell B6"));
        // The bar shows the raw content of the cell, so a formula appears as typed and not as its
        // result.
        QCOMPARE(f.bar()->field()->text(), f.store().raw("B6"));
    }

    void nameBox_data()
    {
        // A small script: the first word names the gesture and the rest are its arguments, which
        // nameBox() splits at the spaces.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("label");
        QTest::newRow("one cell") << "cell C7" << "C7";
        QTest::newRow("a block") << "block B2 D4" << "B2:D4";
        // Column headers are numbered from 0, so 2 is column C, while row headers use the row
        // number itself, as the next row shows.
        QTest::newRow("a column header") << "column 2" << "Column C";
        QTest::newRow("a row header") << "row 3" << "Row 3";
        // Z100 is the last cell, so this block covers every row, and the label names the columns
        // instead of giving a cell range.
        QTest::newRow("the whole sheet") << "block A1 Z100" << "Columns A–Z";
        // B2:C3 is 2 × 2 = 4 cells; the kept C3 is already inside it, so the count stays at 4 and
        // does not become 5.
        QTest::newRow("a kept block counts cells once") << "keep B2 C3 C3" << "4 cells";
        // All three steps name A1, so one cell is counted; the label still has the kept-selection
        // form, with its fixed plural, and not the plain A1.
        QTest::newRow("one kept cell is still cells") << "keep A1 A1 A1" << "1 cells";
    }
    void nameBox()
    {
        QFETCH(QString, how);
        QFETCH(QString, label);
        SheetToolsFixture f;
        const QStringList w = how.split(' ');
        if (w[0] == "cell") {
            f.clickCell(w[1]);
        } else if (w[0] == "block") {
            // Selecting sets the corner the block starts from, and the Shift tap then stretches it
            // to the second reference.
            f.state().select(w[1]);
            f.state().tapCell(w[2], Qt::ShiftModifier);
        } else if (w[0] == "column") {
            QTest::mouseClick(f.grid(), Qt::LeftButton, {}, f.grid()->columnHeaderRect(w[1].toInt()).center().toPoint());
        } else if (w[0] == "row") {
            QTest::mouseClick(f.grid(), Qt::LeftButton, {}, f.grid()->rowHeaderRect(w[1].toInt()).center().toPoint());
        } else {
            f.state().select(w[1]);
            f.state().tapCell(w[2], Qt::ShiftModifier);
            // The Ctrl tap keeps the block already made and turns it into a selection of several
            // parts, which the label reports as a count.
            f.state().tapCell(w[3], Qt::ControlModifier);
        }
        QCOMPARE(f.bar()->nameBox()->text(), label);
    }

    void barAndCellShareTheDraft()
    {
        SheetToolsFixture f;
        f.clickCell("B2");
        f.clickBar();
        // Clicking the bar must move the field in the view model too, since the later checks on
        // draft and help depend on it.
        QCOMPARE(f.state().field(), std::optional(Field::onBar()));
        QTest::keyClicks(f.bar()->field(), "42");
        // The typed keys follow the stored text, so entering the bar leaves the caret at the end
        // with nothing selected.
        QCOMPARE(f.state().draft(), f.store().raw("B2") + "42");
        // The in-cell editor picks up where the bar left off.
        f.state().beginEditing();
        QCOMPARE(f.grid()->editor()->text(), f.state().draft());
        QTest::keyClicks(f.grid()->editor(), "x");
        QCOMPARE(f.bar()->field()->text(), f.state().draft());
        // The ending 42x holds keys from both editors in the order typed, which shows that neither
        // one replaced the other's text.
        QVERIFY(f.bar()->field()->text().endsWith("42x"));
    }

    void marksShowWhileAnEditIsPending()
    {
        SheetToolsFixture f;
        f.clickCell("C3");
        // isHidden() looks at the mark's own state, while the isVisible() used below also needs
        // each parent to be shown.
        QVERIFY(f.bar()->cancelMark()->isHidden());
        QVERIFY(f.bar()->acceptMark()->isHidden());
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "7");
        QVERIFY(f.bar()->cancelMark()->isVisible());
        QVERIFY(f.bar()->acceptMark()->isVisible());
        QCOMPARE(f.bar()->cancelMark()->toolTip(), QString("Cancel"));
        QCOMPARE(f.bar()->acceptMark()->accessibleName(), QString("Accept"));
        QTest::mouseClick(f.bar()->acceptMark(), Qt::LeftButton);
        QCOMPARE(f.store().raw("C3"), QString("7"));
        // The accept mark stores the draft and leaves the selection on C3, unlike Return, which
        // moves one row down.
        QCOMPARE(f.state().selected(), QString("C3"));
        QCOMPARE(f.state().field(), std::optional(Field::onGrid()));
        QVERIFY(f.grid()->hasFocus());
        QVERIFY(f.bar()->acceptMark()->isHidden());
    }

    void cancelMarkAndEscapeRestore_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel mark") << false;
        QTest::newRow("escape key") << true;
    }
    void cancelMarkAndEscapeRestore()
    {
        QFETCH(bool, escape);
        SheetToolsFixture f;
        f.clickCell("A1");
        // Taken before any typing, so the checks need not know what the sheet holds in A1.
        const QString stored = f.store().raw("A1");
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "zz");
        if (escape)
            QTest::keyClick(f.bar()->field(), Qt::Key_Escape);
        else
            QTest::mouseClick(f.bar()->cancelMark(), Qt::LeftButton);
        QCOMPARE(f.state().draft(), stored);
        QCOMPARE(f.bar()->field()->text(), stored);
        // The store is compared as well as the draft, because a cancel that committed first and
        // then reset the bar would look right on screen.
        QCOMPARE(f.store().raw("A1"), stored);
        QVERIFY(f.bar()->cancelMark()->isHidden());
        QCOMPARE(f.state().field(), std::optional(Field::onGrid()));
    }

    void returnStoresAndMovesDown_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("new text is stored, one row down") << "D4" << "9" << "D5";
        // Nothing is typed here, so this row shows that moving down does not depend on a changed
        // draft.
        QTest::newRow("an unchanged draft still moves") << "D4" << "" << "D5";
        // Row 100 is the last row, so the text is stored but the selection has nowhere to go.
        QTest::newRow("row 100 stays") << "D100" << "1" << "D100";
    }
    void returnStoresAndMovesDown()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        SheetToolsFixture f;
        // Selected through the state and not by a click, since D100 lies far below what the window
        // shows.
        f.state().select(start);
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), typed);
        QTest::keyClick(f.bar()->field(), Qt::Key_Return);
        // Comparing the stored text with the typed text alone needs the start cell to be empty
        // beforehand.
        QCOMPARE(f.store().raw(start), typed);
        QCOMPARE(f.state().selected(), after);
        QCOMPARE(f.state().field(), std::optional(Field::onGrid()));
        QVERIFY(f.grid()->hasFocus());
    }

    // A cell takes any text its file can hold, typed at or pasted, in the
    // cell or in the bar: nothing is cut at a line field's own limit.
    void longCellsAreKeptWhole_data()
    {
        QTest::addColumn<bool>("inCell");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<int>("length");
        // Longer than 32,767 characters, the default maximum length of a QLineEdit, so an editor
        // left at that limit would cut the text.
        QTest::newRow("edited in the cell") << true << false << 40'003;
        QTest::newRow("edited in the bar") << false << false << 40'003;
        QTest::newRow("pasted in the cell") << true << true << 200'000;
        QTest::newRow("pasted in the bar") << false << true << 200'000;
    }
    void longCellsAreKeptWhole()
    {
        QFETCH(bool, inCell);
        QFETCH(bool, paste);
        QFETCH(int, length);
        SheetToolsFixture f;
        // Different first and last characters reveal a cut at either end, which a run of one digit
        // would hide.
        QString text(length, u'7');
        text[0] = u'a';
        text[length - 1] = u'z';
        // The edited cases open on long text already in the cell, so they test loading it into the
        // field; the pasted cases test inserting it.
        if (!paste)
            f.store().set("B3", text);
        f.clickCell("B3");
        QLineEdit* field = f.bar()->field();
        if (inCell) {
            // Return on the grid opens the editor in the cell, and the check waits until it is
            // visible before keys are sent to it.
            QTest::keyClick(f.grid(), Qt::Key_Return);
            QTRY_VERIFY(f.grid()->editor()->isVisible());
            field = f.grid()->editor();
        } else {
            f.clickBar();
        }
        if (paste) {
            // Pasted after the cell's text, where the caret is.
            const QString before = f.store().raw("B3");
            QApplication::clipboard()->setText(text);
            // The key moves the caret behind any existing text, so the paste adds to it and before
            // + text is the expected result.
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Return);
            // The sizes are compared first, so a cut shows up as two numbers before the very long
            // strings are compared.
            QCOMPARE(f.store().raw("B3").size(), before.size() + length);
            QCOMPARE(f.store().raw("B3"), before + text);
        } else {
            QCOMPARE(field->text().size(), length);
            QTest::keyClick(field, Qt::Key_End);
            // Removing the final z makes a real change, so Return has to store the whole text
            // again, one character shorter.
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_Return);
            QCOMPARE(f.store().raw("B3"), text.chopped(1));
        }
        // Checks the file on disk as well as the store. An edited cell keeps length - 1
        // characters, 40,002 here, and the file must be larger than that because it holds more
        // than the bare text.
        QVERIFY(QFile(f.store().filePath(f.store().currentID())).size() > length - 1);
    }

    void helpFollowsTheTyping()
    {
        SheetToolsFixture f;
        f.clickCell("E2");
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "=");
        QCOMPARE(f.help()->showing(), Showing::suggestions);
        // With nothing typed after the equals sign there is no prefix to filter by, so the full
        // list is offered.
        QCOMPARE(f.help()->rows().size(), 32);
        // The height does not grow to fit all 32 rows; with the 2 points above, it gives the help
        // a height of 110.
        QCOMPARE(f.help()->suggestionArea()->height(), 108);
        QVERIFY(f.help()->isVisible());
        // Over the top of the grid's page, as wide as it, 2 points of room above.
        QCOMPARE(f.help()->geometry(), QRect(0, 0, f.help()->parentWidget()->width(), 110));
        QTest::keyClicks(f.bar()->field(), "SU");
        QCOMPARE(rowNames(f.help()), (QStringList {"SUM", "SUMIF"}));
        // Two rows need less than the full height, so the help shrinks with the list: 62 plus 2 is
        // 64.
        QCOMPARE(f.help()->suggestionArea()->height(), 62);
        QCOMPARE(f.help()->height(), 64);
        // The draft is now =SUM( and the open bracket switches the help from names to the argument
        // expected there.
        QTest::keyClicks(f.bar()->field(), "M(");
        QCOMPARE(f.help()->showing(), Showing::argumentHelp);
        QCOMPARE(f.help()->hintLabel()->text(), QString("number1: a number, a cell, or a range like B2:B5"));
        // Mouse events pass through the argument help to the grid below it, so cells it covers can
        // still be clicked.
        QVERIFY(f.help()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // In =SUM(A the letter could begin a nested function, so names come back; the next key
        // makes it the reference A1 and the argument help returns.
        QTest::keyClicks(f.bar()->field(), "A");
        QCOMPARE(rowNames(f.help()), (QStringList {"AVERAGE", "ABS", "AND"}));
        QTest::keyClicks(f.bar()->field(), "1");
        QCOMPARE(f.help()->showing(), Showing::argumentHelp);
        // The grid taking the keyboard ends the help, whatever the draft holds.
        f.state().setField(Field::onGrid());
        // The draft is still =SUM(A1 here, so it is the change of field alone that hides the help.
        QCOMPARE(f.help()->showing(), Showing::nothing);
        QVERIFY(f.help()->isHidden());
    }

    void argumentCardTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("red");
        QTest::newRow("nothing goes in") << "=TODAY(" << "Nothing goes in the brackets: TODAY()" << false;
        // ROUND takes at most two values and three are given, so the hint turns into a red
        // message.
        QTest::newRow("too many values is red") << "=ROUND(1,2,3"
                                                << "Too many values: ROUND takes 1 to 2 values" << true;
    }
    void argumentCardTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, hint);
        QFETCH(bool, red);
        SheetToolsFixture f;
        // The cell has to be empty, so that the typed formula is the whole draft.
        f.state().select("H20");
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), typed);
        QCOMPARE(f.help()->showing(), Showing::argumentHelp);
        QCOMPARE(f.help()->hintLabel()->text(), hint);
        const QColor colour = f.help()->hintLabel()->palette().color(QPalette::WindowText);
        // Tests for a clearly red colour and not an exact shade, so a small change to the tint
        // does not break the test.
        QCOMPARE(colour.red() > 200 && colour.green() < 100, red);
        QVERIFY(f.help()->argumentCard()->accessibleName().endsWith(hint));
    }

    void noHelpWhileTheGridHasTheKeyboard()
    {
        SheetToolsFixture f;
        // An unfinished formula put straight into the store gives a draft that would show argument
        // help in the bar, leaving the field as the only reason for none.
        f.store().set("B2", "=SUM(");
        f.clickCell("B2");
        QCOMPARE(f.state().draft(), QString("=SUM("));
        QCOMPARE(f.help()->showing(), Showing::nothing);
    }

    void choosingASuggestionFromTheBar()
    {
        SheetToolsFixture f;
        // A new sheet leaves B4 empty, so the draft consists of nothing but what is typed below.
        f.state().newSheet();
        f.store().set("A1", "3");
        f.clickCell("B4");
        f.clickBar();
        // Only the word at the caret is completed: the lower-case s matches SUM and is replaced,
        // while =A1+ before it stays.
        QTest::keyClicks(f.bar()->field(), "=A1+s");
        const QList<SuggestionRow*> rows = f.help()->rows();
        QCOMPARE(rows.first()->name(), QString("SUM"));
        QCOMPARE(rows.first()->accessibleName(),
                 QString("SUM(number1, [number2], …), Adds the numbers, 1 or more values."));
        QTest::mouseClick(rows.first(), Qt::LeftButton);
        QCOMPARE(f.state().draft(), QString("=A1+SUM("));
        QCOMPARE(f.bar()->field()->text(), QString("=A1+SUM("));
        QCOMPARE(f.state().field(), std::optional(Field::onBar()));
        // The click on a row must not take the keyboard from the bar, or the arguments could not
        // be typed straight on.
        QVERIFY(f.bar()->field()->hasFocus());
        QCOMPARE(f.help()->showing(), Showing::argumentHelp);
        // The caret move is requested after the click has been handled, so the check waits for it;
        // the count must be exactly one.
        QTRY_COMPARE(f.panel.caretMoves, 1);
    }

    void choosingASuggestionWhileEditingInTheCell()
    {
        SheetToolsFixture f;
        f.clickCell("C2");
        // A character typed on the grid starts editing in the cell, so the following keys go to
        // the editor and not to the grid.
        QTest::keyClicks(f.grid(), "=");
        QVERIFY(f.state().inCell());
        QTest::keyClicks(f.grid()->editor(), "ro");
        QCOMPARE(rowNames(f.help()), (QStringList {"ROUND", "ROUNDUP", "ROUNDDOWN"}));
        QTest::mouseClick(f.help()->rows().first(), Qt::LeftButton);
        QCOMPARE(f.state().draft(), QString("=ROUND("));
        QCOMPARE(f.grid()->editor()->text(), QString("=ROUND("));
        // The field names the cell being edited, so this checks both that editing goes on in the
        // cell and that it is still C2.
        QCOMPARE(f.state().field(), std::optional(Field::inCell("C2")));
        QVERIFY(f.grid()->editor()->hasFocus());
    }

    // The list is chosen from without the mouse, in the bar and in the cell:
    // Down and Up move the highlight, Return or Tab accepts it; with nothing
    // highlighted Return commits as it always did.
    void choosingASuggestionWithTheKeyboard_data()
    {
        QTest::addColumn<bool>("inCell");
        QTest::addColumn<QString>("keys"); // d = Down, u = Up, r = Return, t = Tab
        // An empty draft marks the rows that commit; in the others the suggestion is only
        // inserted, so B4 still stores nothing.
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("stored"); // B4 afterwards
        QTest::newRow("bar: Down, Return takes the first") << false << "dr" << "=ROUND(" << "";
        QTest::newRow("bar: Down twice, Tab takes the second") << false << "ddt" << "=ROUNDUP(" << "";
        // Three rows are listed and Down is pressed four times; the last press must neither wrap
        // to the top nor clear the highlight.
        QTest::newRow("bar: Down past the end stays on the last") << false << "ddddr" << "=ROUNDDOWN(" << "";
        QTest::newRow("bar: Up back to the first") << false << "ddur" << "=ROUND(" << "";
        QTest::newRow("bar: Return with none highlighted commits") << false << "r" << "" << "=ro";
        // Down highlights row 0 and Up goes back to -1, so Return commits =ro as typed.
        QTest::newRow("bar: Up off the list leaves none highlighted") << false << "dur" << "" << "=ro";
        QTest::newRow("cell: Down, Return takes the first") << true << "dr" << "=ROUND(" << "";
        QTest::newRow("cell: Down, Down, Tab takes the second") << true << "ddt" << "=ROUNDUP(" << "";
        QTest::newRow("cell: Return with none highlighted commits") << true << "r" << "" << "=ro";
    }
    void choosingASuggestionWithTheKeyboard()
    {
        QFETCH(bool, inCell);
        QFETCH(QString, keys);
        QFETCH(QString, draft);
        QFETCH(QString, stored);
        SheetToolsFixture f;
        f.state().newSheet();
        f.clickCell("B4");
        QLineEdit* editor = nullptr;
        if (inCell) {
            QTest::keyClicks(f.grid(), "=");
            editor = f.grid()->editor();
            QTest::keyClicks(editor, "ro");
        } else {
            f.clickBar();
            editor = f.bar()->field();
            QTest::keyClicks(editor, "=ro");
        }
        QCOMPARE(rowNames(f.help()), (QStringList {"ROUND", "ROUNDUP", "ROUNDDOWN"}));
        // An open list starts with no row highlighted, which is what lets Return commit a formula
        // without accepting a suggestion by accident.
        QCOMPARE(f.help()->highlighted(), -1);
        for (QChar key : keys) {
            const Qt::Key k = key == u'd' ? Qt::Key_Down : key == u'u' ? Qt::Key_Up : key == u'r' ? Qt::Key_Return : Qt::Key_Tab;
            QTest::keyClick(editor, k);
            // After each arrow key the highlight index, the look of every row and the selected
            // state given to screen readers must agree. At -1 the comparison requires all rows to
            // be unselected.
            if (key == u'd' || key == u'u') {
                const int at = f.help()->highlighted();
                for (int i = 0; i < f.help()->rows().size(); ++i) {
                    SuggestionRow* row = f.help()->rows().at(i);
                    QCOMPARE(row->isHighlighted(), i == at);
                    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
                    QCOMPARE(bool(iface->state().selected), i == at);
                }
            }
        }
        QCOMPARE(f.store().raw("B4"), stored);
        if (!draft.isEmpty()) {
            QCOMPARE(f.state().draft(), draft);
            QCOMPARE(editor->text(), draft);
            // Tab normally moves the focus to the next widget; when it accepts a suggestion, the
            // editor must keep the keyboard.
            QCOMPARE(QApplication::focusWidget(), editor);
            QCOMPARE(f.state().selected(), QString("B4"));
            QCOMPARE(f.help()->showing(), Showing::argumentHelp);
        } else {
            // Committed: the selection went one row down.
            QCOMPARE(f.state().selected(), QString("B5"));
        }
    }

    // In the panel a click on empty space takes the keyboard (the content
    // takes click focus); a click on a suggestion must not leave the cell's
    // editor without it.
    void mousePickInTheCellKeepsTheKeyboard()
    {
        SheetToolsFixture f;
        QWidget host;
        // Qt offers the focus of an unaccepted click to parent widgets, so this host would take
        // the keyboard if a suggestion row let the click through.
        host.setFocusPolicy(Qt::ClickFocus);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(f.view.get());
        // The layout makes the host the view's parent, and the host would delete the view although
        // the fixture owns it. The guard is declared after the host, so it runs first and detaches
        // the view, also when a failed check returns early.
        auto giveBack = qScopeGuard([&] { f.view->setParent(nullptr); });
        host.resize(480, 520);
        host.show();
        host.activateWindow();
        // The view is now a child of the host, so the host has to become the active window before
        // focus can be tested.
        QVERIFY(QTest::qWaitForWindowActive(&host));

        f.state().newSheet();
        f.store().set("B1", "4");
        f.clickCell("C2");
        QTest::keyClicks(f.grid(), "=");
        QVERIFY(f.state().inCell());
        QTest::keyClicks(f.grid()->editor(), "AV");
        SuggestionRow* average = f.help()->rows().first();
        QCOMPARE(average->name(), QString("AVERAGE"));
        QTest::mouseClick(average, Qt::LeftButton);
        QCOMPARE(f.grid()->editor()->text(), QString("=AVERAGE("));
        // Asks the application for the focused widget, so focus taken by the host or by a row
        // would be noticed.
        QCOMPARE(QApplication::focusWidget(), f.grid()->editor());
        // Waits for the delayed request before moving the caret, so the two cannot get in each
        // other's way.
        QTRY_COMPARE(f.panel.caretMoves, 1);
        f.grid()->editor()->end(false); // what the panel's caret move does
        // The next keys land in the cell.
        QTest::keyClicks(QApplication::focusWidget(), "B1)");
        // Sent to whichever widget has the focus and not to the editor by name, so a lost keyboard
        // would leave C2 without the full formula.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.store().raw("C2"), QString("=AVERAGE(B1)"));
    }

    void noPanelMeansNoCaretMove()
    {
        // The fake exists but the model is not connected to it, so inserting a function has to
        // work with no panel at all.
        SheetToolsFixture f(false);
        f.state().newSheet();
        f.clickBar();
        QTest::keyClicks(f.bar()->field(), "=");
        f.help()->insertFunction("PI");
        QCOMPARE(f.state().draft(), QString("=PI("));
        // A caret move would come only after the insertion, so checking at once would pass
        // whatever happened; the wait gives a late one time to arrive.
        QTest::qWait(20);
        QCOMPARE(f.panel.caretMoves, 0);
    }
};

// Widgets, focus and the clipboard need a full QApplication, which this main creates.
QTEST_MAIN(TestFormulaBar)
#include "tst_formulabar.moc"
