#pragma once

#include "canvas/CanvasPictures.h"
#include "core/PanelController.h"

#include <QList>
#include <QString>
#include <QStringList>

// The canvas tool's file rules without dialogs: what the open dialog offers,
// the export's formats, and the texts of the tool's alerts.
namespace CanvasFileCommands {

inline const QString kOpenMessage = QStringLiteral("Choose a picture to put on the canvas");
inline const QString kNotAPicture = QStringLiteral("That file isn't a picture Tindelle can open.");
inline const QString kStillLoading = QStringLiteral("This canvas is still loading. Add the picture once it shows.");
inline const QString kNotSaved = QStringLiteral("The picture couldn't be saved there.");
// Duplicate, a picture or a paste that would make the canvas too large to save.
inline const QString kCanvasFull =
    QStringLiteral("That would make the canvas too large to save (64 MB at most). Delete something from it first.");
inline const QString kDeleteAction = QStringLiteral("Delete Canvas");

// What the tool says when a picture file could not be added: the file's
// name with what is wrong for a picture that is too large or damaged,
// kNotAPicture for anything else, kStillLoading for a canvas still read.
QString importProblem(const QString& path, const CanvasPictures::ImportResult& result);

// Every picture type Qt's readers take here ("png", "jpg", ...).
QStringList imageExtensions();

// "PNG, keeps a transparent background (.png)" then "JPEG, smaller file
// (.jpeg)", where a name ending in ".jpg" is a JPEG name too.
QList<SaveFormat> exportFormats();

} // namespace CanvasFileCommands
