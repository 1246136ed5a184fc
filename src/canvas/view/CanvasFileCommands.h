#pragma once

#include "core/PanelController.h"

#include <QList>
#include <QString>
#include <QStringList>

// The canvas tool's file rules without dialogs: what the open dialog offers,
// the export's formats and suggested name, the extension a chosen export
// path gets, and the texts of the tool's alerts.
namespace CanvasFileCommands {

inline const QString kOpenMessage = QStringLiteral("Choose a picture to put on the canvas");
inline const QString kNotAPicture = QStringLiteral("That file isn't a picture Tindelle can open.");
inline const QString kNotSaved = QStringLiteral("The picture couldn't be saved there.");
inline const QString kDeleteAction = QStringLiteral("Delete Canvas");

// Every picture type Qt's readers take here ("png", "jpg", ...).
QStringList imageExtensions();

// "PNG, keeps a transparent background (.png)" then "JPEG, smaller file (.jpeg)".
QList<SaveFormat> exportFormats();

// The path with the chosen format's extension added unless it already ends
// in it (".jpg" counts for JPEG). The save dialog adds its default suffix
// only to names without any: "Poster v1.2" would be saved as a file ending
// in ".2". A format index outside the list is written as PNG.
QString withExtension(const QString& path, int format);

} // namespace CanvasFileCommands
