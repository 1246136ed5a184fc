#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class SheetViewModel;

// A sheet-tool alert: a fixed title, an optional fixed message, one "OK".
struct SheetAlert {
    QString title;
    QString message;
    bool operator==(const SheetAlert&) const = default;

    static SheetAlert openFailed();
    static SheetAlert openCutOff();
    static SheetAlert exportFailed();
};

// The whole-sheet file commands without their dialogs: opening a CSV or
// tab-separated file as a new sheet, writing the current sheet out, deleting
// it, and choosing what a drop opens.
namespace SheetFileCommands {

enum class OpenOutcome { failed, opened, cutOff };

// Stores the pending edit in the sheet that was current, then imports the
// file; a new sheet is shown from A1. A failure changes nothing else.
OpenOutcome openFile(SheetViewModel& model, const QString& path);

// The name offered for the export: every "/" and ":" becomes "-".
QString exportName(const QString& sheetName);
// The save dialog's second choice writes tabs; any other answer, commas.
QString separatorForFormat(int formatIndex);
// Writes the current sheet's values atomically as UTF-8; false on failure.
bool writeExport(const SheetViewModel& model, const QString& path, int formatIndex);

// Deletes the current sheet without storing the pending edit (it belonged to
// the deleted sheet) and shows A1 of the sheet that is current afterwards.
void deleteSheet(SheetViewModel& model);

// What a drop opens: only the first dropped item counts; only a file on this
// computer is read, never an address that would have to be fetched.
struct DropChoice {
    enum Kind { refused, localFile, notLocal };
    Kind kind = refused;
    QString path;
};
DropChoice chooseDrop(const QList<QUrl>& urls);

} // namespace SheetFileCommands
