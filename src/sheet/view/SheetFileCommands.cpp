/*
 * Carries out the file commands on a whole sheet and supplies the alerts for their outcomes,
 * leaving it to the caller to show them. Opening and deleting store the pending edit first and
 * move the selection to A1 only on success; exporting writes what the store already holds.
 */
#include "sheet/view/SheetFileCommands.h"

#include "sheet/engine/CellKey.h"
#include "sheet/engine/SheetStore.h"
#include "sheet/view/SheetViewModel.h"

#include "platform/SafeFile.h"

namespace SheetAlerts {

Alert openFailed()
{
    return {QStringLiteral("That file couldn't be opened"),
            QStringLiteral("Tindelle opens CSV and tab-separated files up to 2 MB. Save Excel or Numbers files as "
                           "CSV first.")};
}

Alert openCutOff()
{
    return {QStringLiteral("Only part of the file fits"),
            QStringLiteral("A sheet holds %1 columns and %2 rows. The rest of the file was left out; the file itself "
                           "is unchanged.")
                .arg(CellKey::kColumnCount)
                .arg(CellKey::kRowCount)};
}

Alert exportFailed()
{
    return {QStringLiteral("The sheet couldn't be saved there"), {}};
}

Alert trashFailed(const Trash::Result& result)
{
    return Alert::trashFailed(QStringLiteral("sheet"), result);
}

} // namespace SheetAlerts

namespace SheetFileCommands {

OpenOutcome openFile(SheetViewModel& model, const QString& path)
{
    // The import can make another sheet current, so the draft has to reach its own sheet before
    // that. It stays stored even if the file is refused.
    model.commit();
    const SheetStore::ImportOutcome outcome = model.store().importFile(path);
    if (outcome == SheetStore::ImportOutcome::refused)
        return OpenOutcome::failed;
    model.select(QStringLiteral("A1"));
    // A cut-off import still counts as opened: its sheet is shown from A1 and only the outcome
    // differs.
    return outcome == SheetStore::ImportOutcome::cutOff ? OpenOutcome::cutOff : OpenOutcome::opened;
}

QString separatorForFormat(int formatIndex)
{
    // The index follows the order of the formats offered in SheetFiles::exportSheet(): 0 is CSV, 1
    // is tab-separated.
    return formatIndex == 1 ? QStringLiteral("\t") : QStringLiteral(",");
}

// A pending draft is not included, as the model is const here; the caller commits first.
bool writeExport(const SheetViewModel& model, const QString& path, int formatIndex)
{
    // Written beside the target and moved into place, so a failed write
    // leaves any earlier file whole.
    return bool(SafeFile::write(path, model.store().exportText(separatorForFormat(formatIndex)).toUtf8(),
                                SafeFile::Folders::mustExist));
}

Trash::Result deleteSheet(SheetViewModel& model)
{
    // What was typed goes with the sheet: its file in the Trash holds it.
    model.commit();
    const Trash::Result moved = model.store().deleteCurrent();
    // After a failure the sheet is still current, so the selection stays where it was.
    if (moved)
        model.select(QStringLiteral("A1"));
    return moved;
}

} // namespace SheetFileCommands
