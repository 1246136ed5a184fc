#pragma once

#include <QAccessible>
#include <QString>

class QAccessibleInterface;

// The grid is painted, so its cells and headers have no widgets of their own.
// Assistive technology and tests reach them through accessible children of
// the grid: one per visible cell, column header and row header, each with its
// label as the name and its fixed identifier ("sheet.cell.B2", "sheet.col.B",
// "sheet.row.2") as the identifier text below. Widgets carry the identifier as
// their object name; these children have no object, so they answer it here.
inline constexpr QAccessible::Text kAccessibleIdentifier = QAccessible::UserText;

// Registers the grid's accessibility factory once.
void installSheetAccessibility();

class SheetGrid;
// Tells assistive technology that the selected cell changed (when one listens).
void announceSelectedCell(SheetGrid* grid);

// The identifier of any accessible element: the text above for the grid's
// children, the object name for a widget.
QString accessibleIdentifier(QAccessibleInterface* element);
