#pragma once

#include "core/Alert.h"

#include <QString>

class SheetViewModel;

// The sheet tool's alerts: a fixed title, an optional fixed message, one "OK".
namespace SheetAlerts {
Alert openFailed();
Alert openCutOff();
Alert exportFailed();
Alert trashFailed(const Trash::Result& result);
} // namespace SheetAlerts

// The whole-sheet file commands without their dialogs: opening a CSV or
// tab-separated file as a new sheet, writing the current sheet out and
// deleting it.
namespace SheetFileCommands {

enum class OpenOutcome { failed, opened, cutOff };

// Stores the pending edit in the sheet that was current, then imports the
// file; a new sheet is shown from A1. A failure changes nothing else.
OpenOutcome openFile(SheetViewModel& model, const QString& path);

// The save dialog's second choice writes tabs; any other answer, commas.
QString separatorForFormat(int formatIndex);
// Writes the current sheet's values atomically as UTF-8; false on failure.
bool writeExport(const SheetViewModel& model, const QString& path, int formatIndex);

// Deletes the current sheet without storing the pending edit (it belonged to
// the deleted sheet) and shows A1 of the sheet that is current afterwards.
// A sheet the Trash refused stays as it is, pending edit and all.
Trash::Result deleteSheet(SheetViewModel& model);

} // namespace SheetFileCommands
