/*
 * Turns pointer, key and menu input into changes of one selection, one draft text and one focus
 * target. The setters signal only when a value really differs, and the widgets redraw from those
 * signals. Taps, drags and header clicks run commit() while the selection still names the cell the
 * draft was typed for, then move the selection and load the new cell's draft. Store changes come
 * back through storeChanged(), which drops the cached geometry. Geometry and shown values are
 * brought up to date when they are asked for.
 */
#include "sheet/view/SheetViewModel.h"

#include "platform/WallClock.h"
#include "sheet/engine/Characters.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/NumberText.h"

#include <algorithm>
#include <cmath>

using namespace SheetRefs;

namespace {

bool commandHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier);
}

bool shiftHeld(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ShiftModifier);
}

} // namespace

// The focus target starts empty, so handleKey() turns every press away until one is set.
SheetViewModel::SheetViewModel(SheetStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_store, &SheetStore::sheetsChanged, this, &SheetViewModel::storeChanged);
    connect(&m_store, &SheetStore::currentIDChanged, this, &SheetViewModel::storeChanged);
    // Whoever makes another sheet current (a command here, or a file handed
    // over by a second start), a draft goes into the sheet it was typed in.
    connect(&m_store, &SheetStore::currentAboutToChange, this, [this] {
        // The draft is stored under a cell name alone, so it may be written only while the sheet
        // it belongs to is still the current one.
        if (m_store.current().id == m_sheet)
            commit();
    });
    // The shown values are kept until a text changes, but TODAY() follows
    // the clock: a new day works them out again.
    connect(&WallClock::instance(), &WallClock::dayChanged, this, [this] {
        m_values.forget();
        Q_EMIT sheetChanged();
    });
    // The view starts on A1 with the stored text as its draft.
    m_sheet = m_store.current().id;
    m_draft = editableText(m_selection.selected);
}

// commit() and isEditing() hold the draft against this form, not the raw text, so a number merely
// shown in the locale's form does not count as an edit.
QString SheetViewModel::editableText(const QString& ref) const
{
    const QString raw = m_store.raw(ref);
    return NumberText::editableNumber(raw).value_or(raw);
}

void SheetViewModel::storeChanged()
{
    // The signals do not say what changed, so the sizes are dropped each time and read again at
    // the next geometry() call.
    m_geometry.reset();
    // Another sheet under the view: the selection and the draft of the one
    // left mean nothing here (its draft was stored before it was left).
    if (m_store.current().id != m_sheet) {
        // Once the new identifier is noted, further store signals find it equal and leave the
        // selection and draft alone.
        m_sheet = m_store.current().id;
        select(QStringLiteral("A1"));
    }
    Q_EMIT sheetChanged();
}

// --- state ------------------------------------------------------------------

void SheetViewModel::setSelection(SheetSelection selection)
{
    // These equality checks also stop echoes: an editor that writes back the text it was just
    // given causes no second signal.
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    Q_EMIT selectionChanged();
}

void SheetViewModel::setDraft(const QString& text)
{
    if (text == m_draft)
        return;
    m_draft = text;
    Q_EMIT draftChanged();
}

void SheetViewModel::setInCell(bool on)
{
    if (on == m_inCell)
        return;
    m_inCell = on;
    Q_EMIT inCellChanged();
}

void SheetViewModel::setField(std::optional<Field> field)
{
    if (field == m_field)
        return;
    m_field = std::move(field);
    Q_EMIT fieldChanged();
}

void SheetViewModel::setDragging(bool on)
{
    if (on == m_dragging)
        return;
    m_dragging = on;
    Q_EMIT draggingChanged();
}

// --- selection and editing ----------------------------------------------------

void SheetViewModel::commit()
{
    // In German a stored 1234.5 shows as "1234,5"; a draft still reading so is not written, while
    // "1,5" goes to the store as 1.5. Trimming serves the comparison only: a draft that is no
    // number is handed over as typed.
    const QString& ref = m_selection.selected;
    // A number typed the way the grid shows it in this locale is kept in the
    // form files and formulas read, so "1,5" in German stays one and a half.
    // An untouched draft is the stored text as shown and stays as it is.
    if (Characters::trimmed(m_draft) != editableText(ref))
        m_store.set(ref, NumberText::typedNumber(m_draft).value_or(m_draft));
    // Read back because the stored text can look different from what was typed; after these two
    // calls isEditing() is false.
    setDraft(editableText(ref));
    setInCell(false);
}

void SheetViewModel::keepDraft()
{
    // The focus target moves to the grid before commit() closes the in-cell editor. A target on
    // the formula bar stays where it is.
    if (m_field && m_field->kind == Field::cell)
        setField(Field::onGrid());
    commit();
}

// Overwrites the draft without storing it, so a caller that may hold typed text has to commit
// first.
void SheetViewModel::select(const QString& ref)
{
    SheetSelection next;
    next.selected = ref;
    setSelection(next);
    setDraft(editableText(ref));
    setInCell(false);
    setField(Field::onGrid());
    scrollIntoView(ref);
}

// Typing changes only the draft, so loading the stored text again is enough to undo it.
void SheetViewModel::cancelEdit()
{
    setDraft(editableText(m_selection.selected));
    setInCell(false);
    setField(Field::onGrid());
}

// The draft is set before the editor opens, so the editor starts with the typed text; without one
// the present draft stays. The caret is asked for last, after the signals that open the editor and
// direct focus to it.
void SheetViewModel::beginEditing(std::optional<QString> typed)
{
    if (typed)
        setDraft(*typed);
    SheetSelection next = m_selection;
    next.extent.reset();
    next.extras.clear();
    setSelection(next);
    setInCell(true);
    setField(Field::inCell(m_selection.selected));
    Q_EMIT caretToEndRequested();
}

bool SheetViewModel::isEditing() const
{
    // A draft changed in the formula bar counts too, although the in-cell editor is closed.
    return m_inCell || m_draft != editableText(m_selection.selected);
}

// Extending steps from the moving corner: with B2 selected and the extent at C3, one row down
// gives C4, while a plain move goes from B2 to B3 and drops the block. Columns count from 0 and
// rows from 1, and a step over an edge stops at the edge.
void SheetViewModel::move(int dc, int dr, bool extend)
{
    const QString& from = extend && m_selection.extent ? *m_selection.extent : m_selection.selected;
    const CellPos pos = parseRef(from);
    const QString ref = refText(std::clamp(pos.column + dc, 0, kLastColumn), std::clamp(pos.row + dr, 1, kLastRow));
    if (extend) {
        SheetSelection next = m_selection;
        next.extent = ref;
        setSelection(next);
        scrollIntoView(ref);
    } else {
        select(ref);
    }
}

void SheetViewModel::scrollIntoView(const QString& ref)
{
    // Measured against the offset and viewport last given to reportScroll().
    if (const auto target = geometry().scrollTarget(parseRef(ref), m_offset, m_viewport))
        Q_EMIT scrollRequested(*target);
}

QString SheetViewModel::cellAt(QPointF cellAreaPoint) const
{
    // geometry() may have to fill its cache, hence the cast; nothing a caller can observe changes.
    return refText(const_cast<SheetViewModel*>(this)->geometry().cellAt(cellAreaPoint));
}

// Has to run before the caller sets a new anchor, since the block kept under Control is the one
// being left.
void SheetViewModel::pushCurrentBlock(Qt::KeyboardModifiers modifiers)
{
    SheetSelection next = m_selection;
    if (commandHeld(modifiers))
        next.extras.append(m_selection.currentBlock());
    else
        next.extras.clear();
    setSelection(next);
}

// Control wins over Shift. A plain tap edits only a cell that is already selected alone; on the
// anchor of a larger selection it first reduces that to the one cell, and the next tap edits.
void SheetViewModel::tapCell(const QString& ref, Qt::KeyboardModifiers modifiers)
{
    if (commandHeld(modifiers)) {
        commit();
        SheetSelection next = m_selection;
        next.extras.append(m_selection.currentBlock());
        next.selected = ref;
        next.extent.reset();
        setSelection(next);
        setDraft(editableText(ref));
        setField(Field::onGrid());
        return;
    }
    // The anchor stays, so the draft needs no reloading here.
    if (shiftHeld(modifiers)) {
        commit();
        SheetSelection next = m_selection;
        next.extent = ref;
        setSelection(next);
        setField(Field::onGrid());
        return;
    }
    if (ref != m_selection.selected) {
        commit();
        select(ref);
        return;
    }
    if (!m_selection.extent && m_selection.extras.isEmpty()) {
        beginEditing();
        return;
    }
    commit();
    select(ref);
}

// A hit inside the selection leaves even an unfinished draft as it is.
void SheetViewModel::controlTapCell(const QString& ref)
{
    const CellPos pos = parseRef(ref);
    if (m_selection.contains(pos.column, pos.row))
        return;
    commit();
    select(ref);
}

// The straight-line distance counts and reaching the threshold is enough: 3 across and 4 down make
// 5.
bool SheetViewModel::passesDragThreshold(QPointF start, QPointF location)
{
    const QPointF d = location - start;
    return std::hypot(d.x(), d.y()) >= GridGeometry::kDragThreshold;
}

// The first call opens the drag and anchors it at the cell under the start point, not the present
// one; later calls move only the extent. Modifiers therefore count only at the start.
void SheetViewModel::dragChanged(QPointF start, QPointF location, Qt::KeyboardModifiers modifiers)
{
    if (!m_dragging) {
        setDragging(true);
        commit();
        pushCurrentBlock(modifiers);
        SheetSelection next = m_selection;
        next.selected = cellAt(start);
        setSelection(next);
        setDraft(editableText(next.selected));
        setField(Field::onGrid());
    }
    SheetSelection next = m_selection;
    next.extent = cellAt(location);
    setSelection(next);
}

void SheetViewModel::dragEnded()
{
    setDragging(false);
}

bool SheetViewModel::handleKey(const KeyPress& press)
{
    if (!m_field || m_field->kind != Field::grid)
        return false;
    const KeyDecision decision = decideKey(press);
    switch (decision.action) {
    case KeyDecision::ignore:
        return false;
    case KeyDecision::move:
        move(decision.dc, decision.dr, decision.extend);
        break;
    case KeyDecision::beginEditing:
        beginEditing();
        break;
    case KeyDecision::clear:
        // Clearing does not change sheets, so storeChanged() would leave the old draft standing;
        // it is emptied here.
        m_store.clear(m_selection.selectedRefs());
        setDraft(QString());
        break;
    case KeyDecision::type:
        beginEditing(decision.text);
        break;
    }
    return true;
}

// The move comes after the commit because it loads the next cell's draft. In the last row the
// selection stays on the same cell.
void SheetViewModel::editorReturn()
{
    setField(Field::onGrid());
    commit();
    move(0, 1, false);
}

void SheetViewModel::editorTab(bool backwards)
{
    setField(Field::onGrid());
    commit();
    move(backwards ? -1 : 1, 0, false);
}

void SheetViewModel::editorEscape()
{
    setField(Field::onGrid());
    cancelEdit();
}

// With C5 selected, a Shift click on header E spans C1 to the bottom of E. The anchor is read
// before the selection changes, and the grid is not scrolled.
void SheetViewModel::selectColumn(int column, Qt::KeyboardModifiers modifiers)
{
    commit();
    const int anchor = shiftHeld(modifiers) ? parseRef(m_selection.selected).column : column;
    pushCurrentBlock(modifiers);
    SheetSelection next = m_selection;
    next.selected = refText(anchor, 1);
    next.extent = refText(column, kLastRow);
    setSelection(next);
    setDraft(editableText(next.selected));
    setInCell(false);
    setField(Field::onGrid());
}

// The same with the axes swapped: from C5, a Shift click on header 7 spans column A of row 5 to
// the last column of row 7.
void SheetViewModel::selectRow(int row, Qt::KeyboardModifiers modifiers)
{
    commit();
    const int anchor = shiftHeld(modifiers) ? parseRef(m_selection.selected).row : row;
    pushCurrentBlock(modifiers);
    SheetSelection next = m_selection;
    next.selected = refText(0, anchor);
    next.extent = refText(kLastColumn, row);
    setSelection(next);
    setDraft(editableText(next.selected));
    setInCell(false);
    setField(Field::onGrid());
}

void SheetViewModel::secondaryClickCell(const QString& ref)
{
    controlTapCell(ref);
}

// With B to D selected whole, a click on C changes nothing and one on E selects E alone.
void SheetViewModel::secondaryClickColumn(int column)
{
    const auto whole = m_selection.wholeColumns();
    if (whole && whole->first <= column && column <= whole->last)
        return;
    selectColumn(column, {});
}

void SheetViewModel::secondaryClickRow(int row)
{
    const auto whole = m_selection.wholeRows();
    if (whole && whole->first <= row && row <= whole->last)
        return;
    selectRow(row, {});
}

SheetViewModel::MenuTarget SheetViewModel::keyboardMenuTarget() const
{
    const CellPos anchor = parseRef(m_selection.selected);
    if (m_selection.wholeRows())
        return {MenuTarget::row, anchor.row};
    const Bounds b = m_selection.blockBounds();
    const bool wholeSheet = b.c1 == 0 && b.c2 == kLastColumn;
    if (m_selection.wholeColumns() && !wholeSheet)
        return {MenuTarget::column, anchor.column};
    return {MenuTarget::cell, 0};
}

// setField() is silent when the target is unchanged, so regaining lost focus needs its own signal.
void SheetViewModel::reclaimFocus()
{
    if (m_field)
        Q_EMIT focusRequested();
}

// --- resizing -------------------------------------------------------------------

void SheetViewModel::beginResize()
{
    // A drag that never reported its end (the panel closed under the pointer)
    // is finished now, so the new one measures from the size shown.
    if (m_dragStart)
        endResize();
}

// Distances count from the size at the start, not from the last report: a column 80 wide dragged
// by 10 and then 25 ends at 105. Another target without an end in between finishes the earlier
// drag first.
void SheetViewModel::resizeTo(const QString& target, double current, double distance, bool column)
{
    if (m_dragStart && m_dragTarget != target)
        endResize();
    if (!m_dragStart) {
        m_dragStart = current;
        m_dragTarget = target;
    }
    if (column)
        m_store.setWidth(target, *m_dragStart + distance, false);
    else
        m_store.setHeight(target.toInt(), *m_dragStart + distance, false);
}

void SheetViewModel::resizeColumn(const QString& letter, double distance)
{
    resizeTo(letter, m_store.width(letter), distance, true);
}

void SheetViewModel::resizeRow(int row, double distance)
{
    resizeTo(QString::number(row), m_store.height(row), distance, false);
}

// The drag is cleared before the save, so whatever the save sets off finds resizing() false.
void SheetViewModel::endResize()
{
    m_dragStart.reset();
    m_dragTarget.clear();
    m_store.save(m_store.current());
}

// --- sheet commands ------------------------------------------------------------------

void SheetViewModel::switchSheet(const QUuid& id)
{
    // Stored before the current sheet changes. The closing select() also covers a switch to the
    // sheet already shown, where storeChanged() sees no new identifier.
    commit();
    m_store.setCurrentID(id);
    select(QStringLiteral("A1"));
}

void SheetViewModel::newSheet()
{
    commit();
    m_store.addSheet();
    select(QStringLiteral("A1"));
}

void SheetViewModel::renameSheet(const QString& name)
{
    m_store.rename(name);
}

// --- what the grid draws ----------------------------------------------------------------

void SheetViewModel::reportScroll(QPointF offset, QSizeF viewport)
{
    m_offset = offset;
    m_viewport = viewport;
}

const GridGeometry& SheetViewModel::geometry()
{
    // Row r lies at index r - 1. A store change discards this object, so the returned reference
    // must not be kept across one.
    if (!m_geometry) {
        std::array<double, kColumnCount> widths;
        for (int c = 0; c < kColumnCount; ++c)
            widths[c] = m_store.width(columnLetter(c));
        std::array<double, kLastRow> heights;
        for (int r = 1; r <= kLastRow; ++r)
            heights[r - 1] = m_store.height(r);
        m_geometry.emplace(widths, heights);
    }
    return *m_geometry;
}

SheetValues& SheetViewModel::values()
{
    // The cells are handed over on every call, so a switch of sheet is noticed here as well.
    m_values.setCells(m_store.current().cells);
    return m_values;
}
