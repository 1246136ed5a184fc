/*
 * Carries out toolbar and menu commands by reading the selection from the view model and passing
 * the change to the store. Formats and widths leave the pending draft alone, while sorting and
 * structural edits store it first, because they move cells. Commands that may change the active
 * cell's content then reload the draft, so the editor text and the store agree again.
 */
#include "sheet/view/SheetCommands.h"

#include "sheet/engine/SheetStore.h"
#include "sheet/view/SheetViewModel.h"

#include <algorithm>

using namespace SheetRefs;

namespace {

QString columnOf(const QString& ref)
{
    return columnLetter(parseRef(ref).column);
}

} // namespace

// --- formats ------------------------------------------------------------------------

CellFormat SheetCommands::referenceFormat() const
{
    return m_model.store().format(m_model.selected());
}

void SheetCommands::apply(FormatCommand command, int paletteIndex)
{
    // Neither a pending edit nor the keyboard focus is touched.
    m_model.store().updateFormats(m_model.selection().selectedRefs(),
                                  formatEdit(command, referenceFormat(), paletteIndex));
}

void SheetCommands::clearFormatting()
{
    m_model.store().clearFormatting(m_model.selection().selectedRefs());
}

// --- sorting, sum, widths -------------------------------------------------------------

void SheetCommands::sortSelection(bool ascending)
{
    // Stored before the last used row is read, so a value just typed into a new bottom row is
    // sorted too.
    m_model.commit();
    SheetStore& store = m_model.store();
    const Bounds block = m_model.selection().blockBounds();
    qint64 first = block.r1;
    qint64 last = block.r2;
    // A single row stands for the whole data area: with row 5 selected and 40 the last used row,
    // rows 2 to 40 are sorted. The lower limit of 2 keeps the range valid when nothing lies below
    // the header.
    if (block.r1 == block.r2) {
        first = 2;
        last = std::max<qint64>(2, store.lastUsedRow());
    }
    store.sort(first, last, columnOf(m_model.selected()), ascending);
    // The sort may have put another row's value in the active cell, so the draft is read again.
    m_model.setDraft(m_model.editableText(m_model.selected()));
}

void SheetCommands::autoSum()
{
    SheetStore& store = m_model.store();
    const QString& ref = m_model.selected();
    if (const std::optional<QString> formula = store.autoSum(ref)) {
        store.set(ref, *formula);
        m_model.setDraft(m_model.editableText(ref));
    } else {
        // Nothing is stored on this path; the opened formula is only a draft for the user to
        // complete.
        m_model.beginEditing(QStringLiteral("=SUM("));
    }
}

void SheetCommands::setColumnWidth(double width)
{
    // A column in two blocks is set (and written) twice, like any other.
    for (const Bounds& block : m_model.selection().blocks()) {
        for (int c = block.c1; c <= block.c2; ++c)
            m_model.store().setWidth(columnLetter(c), width, true);
    }
}

// --- rows, columns and cells ------------------------------------------------------------

template <typename Edit>
void SheetCommands::structural(Edit edit)
{
    // Storing must come before the edit. When row 2 is deleted with a draft open in B2, the draft
    // goes with its row; stored afterwards, it would overwrite the value that moved up from row 3.
    m_model.commit();
    edit(m_model.store());
    SheetSelection kept = m_model.selection();
    // The extra blocks were chosen for cells that may since have moved, so only the current block
    // stays.
    kept.extras.clear();
    m_model.setSelection(kept);
    m_model.setDraft(m_model.editableText(m_model.selected()));
    m_model.setField(SheetViewModel::Field::onGrid());
}

void SheetCommands::insertRow(int at)
{
    structural([at](SheetStore& store) { store.insertRow(at); });
}

void SheetCommands::insertColumn(int at)
{
    structural([at](SheetStore& store) { store.insertColumn(at); });
}

void SheetCommands::deleteRows(Span rows)
{
    structural([rows](SheetStore& store) { store.deleteRows(rows.first, rows.last); });
}

void SheetCommands::deleteColumns(Span columns)
{
    structural([columns](SheetStore& store) { store.deleteColumns(columns.first, columns.last); });
}

namespace {

StructuralEdit::BlockBounds blockOf(const Bounds& b)
{
    // Positional: both columns come first, then both rows.
    return {b.c1, b.c2, b.r1, b.r2};
}

} // namespace

void SheetCommands::insertCells(bool down)
{
    const auto block = blockOf(m_model.selection().blockBounds());
    // The remapping is worked out inside the callback, after the draft is stored. Capturing by
    // reference is enough because structural() runs the callback before it returns.
    structural([&](SheetStore& store) { store.remap(StructuralEdit::cellsInserted(block, down)); });
}

void SheetCommands::deleteCells(bool up)
{
    const auto block = blockOf(m_model.selection().blockBounds());
    structural([&](SheetStore& store) { store.remap(StructuralEdit::cellsDeleted(block, up)); });
}
