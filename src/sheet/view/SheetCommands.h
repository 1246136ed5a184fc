#pragma once

#include "sheet/engine/CellFormatCommands.h"
#include "sheet/view/SheetSelection.h"

#include <QString>

class SheetViewModel;

// What the toolbar and the rows-and-columns menus do to the sheet: formats,
// sorting, the sum shortcut, column widths, and inserting and deleting rows,
// columns and cells. Each command works on the selection as the view state
// holds it and changes the sheet only through the store.
class SheetCommands
{
public:
    explicit SheetCommands(SheetViewModel& model)
        : m_model(model)
    {
    }

    // --- formats ----------------------------------------------------------------
    // The active cell's format: it decides which buttons show as on and what
    // a toggle sets in every selected cell.
    CellFormat referenceFormat() const;
    // A format command over every selected cell, worked out from the active
    // cell's format. paletteIndex is for the two colour commands.
    void apply(FormatCommand command, int paletteIndex = 0);
    void clearFormatting();

    // --- sorting, sum, widths ---------------------------------------------------
    // One selected row sorts rows 2 … last used row (row 1 is the header);
    // a taller block sorts its own rows. The active cell's column decides.
    void sortSelection(bool ascending);
    // Stores the proposed sum in the active cell, or opens the editor with
    // "=SUM(" when nothing can be summed.
    void autoSum();
    // Every column of every selected block, one write each.
    void setColumnWidth(double width);

    // --- rows, columns and cells ------------------------------------------------
    void insertRow(int at);
    void insertColumn(int at);
    void deleteRows(SheetRefs::Span rows);
    void deleteColumns(SheetRefs::Span columns);
    // The current block and what lies below it (down) or right of it moves on.
    void insertCells(bool down);
    // The cells below (up) or right of the current block close the gap.
    void deleteCells(bool up);

private:
    // Around a structural edit: the pending draft is stored first; afterwards
    // the kept blocks go, the draft shows what now lies at the anchor and the
    // grid has the keyboard.
    template <typename Edit>
    void structural(Edit edit);

    SheetViewModel& m_model;
};
