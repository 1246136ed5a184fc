#pragma once

#include "sheet/view/GridGeometry.h"
#include "sheet/view/SheetKeys.h"
#include "sheet/view/SheetSelection.h"
#include "sheet/view/SheetValues.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

class SheetStore;

// The sheet tool's state and every rule that changes it, without widgets: the
// selection, the draft of the selected cell and where it is edited, the focus
// target, the grid's scroll report and the resize drag. The widgets feed it
// pointer and key input and follow its signals; the store is changed only
// through its own operations.
//
// "Command" below is the Control key (a Mac keyboard's Command key reaches Qt
// the same way); "control" is Meta.
class SheetViewModel : public QObject
{
    Q_OBJECT
public:
    // Which of the sheet's inputs has the keyboard: a cell's in-cell editor,
    // the grid itself (navigation keys), or the formula bar.
    struct Field {
        enum Kind { cell, grid, bar };
        Kind kind = grid;
        QString ref; // the edited cell, for `cell` only
        bool operator==(const Field&) const = default;
        static Field inCell(const QString& ref) { return {cell, ref}; }
        static Field onGrid() { return {grid, {}}; }
        static Field onBar() { return {bar, {}}; }
    };

    explicit SheetViewModel(SheetStore& store, QObject* parent = nullptr);

    SheetStore& store() const { return m_store; }

    // --- state -----------------------------------------------------------
    const SheetSelection& selection() const { return m_selection; }
    const QString& selected() const { return m_selection.selected; }
    const std::optional<QString>& extent() const { return m_selection.extent; }
    const QList<CellBlock>& extras() const { return m_selection.extras; }
    bool dragging() const { return m_dragging; }
    const QString& draft() const { return m_draft; }
    bool inCell() const { return m_inCell; }
    QPointF offset() const { return m_offset; }
    QSizeF viewport() const { return m_viewport; }
    std::optional<double> dragStart() const { return m_dragStart; }
    const std::optional<Field>& field() const { return m_field; }

    // The alerts and the delete confirmation of the sheet commands.
    bool confirmDelete = false;
    bool openFailed = false;
    bool openCutOff = false;
    bool exportFailed = false;
    bool trashFailed = false;

    // A cell's stored text as the editors show it: a plain number in the
    // locale's own form ("1234,5" in German), any other text as it is.
    QString editableText(const QString& ref) const;

    // The editors write what the user types; the focused input reports itself.
    void setDraft(const QString& text);
    void setField(std::optional<Field> field);
    // The toolbar and menu commands keep the block and drop the kept ones.
    void setSelection(SheetSelection selection);

    // --- selection and editing -----------------------------------------------
    // Stores the draft of the selected cell when its trimmed form differs from
    // the stored text; the draft then equals the stored text. Focus stays.
    void commit();
    // The sheet is being left (another tool, the panel closing, the end of
    // the run): the draft is stored as Return stores it, without moving, and
    // the in-cell editor closes.
    void keepDraft();
    // That cell alone becomes the selection; no commit.
    void select(const QString& ref);
    void cancelEdit();
    // Opens the in-cell editor; a typed text replaces the cell's text.
    void beginEditing(std::optional<QString> typed = std::nullopt);
    bool isEditing() const;
    void move(int dc, int dr, bool extend);
    void scrollIntoView(const QString& ref);
    QString cellAt(QPointF cellAreaPoint) const;

    void tapCell(const QString& ref, Qt::KeyboardModifiers modifiers);
    void controlTapCell(const QString& ref);
    // A selection drag, in cell-area coordinates, once it has passed the threshold.
    void dragChanged(QPointF start, QPointF location, Qt::KeyboardModifiers modifiers);
    void dragEnded();
    static bool passesDragThreshold(QPointF start, QPointF location);

    // The grid's key handler: true when the press was the grid's.
    bool handleKey(const KeyPress& press);

    // The in-cell editor's Return, Tab and Escape. The edit is settled in the
    // same turn, before focus moves back to the grid, so a key already queued
    // behind them cannot act on a half-finished hand-over.
    void editorReturn();
    // Shift-Tab commits and moves left, as it does on the grid.
    void editorTab(bool backwards = false);
    void editorEscape();

    void selectColumn(int column, Qt::KeyboardModifiers modifiers);
    void selectRow(int row, Qt::KeyboardModifiers modifiers);

    // A secondary click (the right button) on a cell or header about to open
    // its menu: outside the selection it selects what was clicked first, so
    // the menu never acts on a selection the user is not looking at; inside
    // the selection nothing changes. A header is inside when its whole column
    // or row is among the whole columns or rows the header menu would act on.
    void secondaryClickCell(const QString& ref);
    void secondaryClickColumn(int column);
    void secondaryClickRow(int row);

    // The menu the keyboard opens over the selection (the Menu key,
    // Shift+F10): a header's menu while whole columns or rows are selected
    // (the whole sheet takes the cell menu, which offers both), else the cell
    // menu.
    struct MenuTarget {
        enum Kind { cell, column, row };
        Kind kind = cell;
        int index = 0; // the anchor's column index or row number
        bool operator==(const MenuTarget&) const = default;
    };
    MenuTarget keyboardMenuTarget() const;

    // Gives the keyboard back to the input the model names: a floating card
    // clicked with the mouse may have taken it meanwhile.
    void reclaimFocus();

    // --- resizing --------------------------------------------------------------
    // A resize drag: start, moves by the distance since the start, end. Only
    // the end writes the sheet.
    void beginResize();
    void resizeColumn(const QString& letter, double distance);
    void resizeRow(int row, double distance);
    void endResize();
    bool resizing() const { return m_dragStart.has_value(); }

    // --- sheet commands ----------------------------------------------------------
    void switchSheet(const QUuid& id);
    void newSheet();
    void renameSheet(const QString& name);

    // --- what the grid draws -------------------------------------------------------
    void reportScroll(QPointF offset, QSizeF viewport);
    // Widths and heights of the current sheet, rebuilt when they change.
    const GridGeometry& geometry();
    // Shown values, evaluated once per change of the current sheet's cells.
    SheetValues& values();

Q_SIGNALS:
    void selectionChanged();
    void draftChanged();
    void inCellChanged();
    void fieldChanged();
    // The input named by `field` should take the keyboard again.
    void focusRequested();
    void draggingChanged();
    // The grid should scroll to this content offset and report back.
    void scrollRequested(QPointF offset);
    // After the editor opens, the insertion point goes to the end of its text.
    void caretToEndRequested();
    // Cells, sizes, formats or the current sheet changed in the store.
    void sheetChanged();

private:
    void setInCell(bool on);
    void setDragging(bool on);
    void pushCurrentBlock(Qt::KeyboardModifiers modifiers);
    void resizeTo(const QString& target, double current, double distance, bool column);
    void storeChanged();

    SheetStore& m_store;
    // The sheet the selection and the draft belong to.
    QUuid m_sheet;
    SheetSelection m_selection;
    bool m_dragging = false;
    QString m_draft;
    bool m_inCell = false;
    QPointF m_offset;
    QSizeF m_viewport;
    std::optional<double> m_dragStart;
    // Which column letter or row number the resize drag under way belongs to.
    QString m_dragTarget;
    std::optional<Field> m_field;

    std::optional<GridGeometry> m_geometry;
    SheetValues m_values;
};
