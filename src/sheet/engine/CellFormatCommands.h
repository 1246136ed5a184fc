#pragma once

#include "sheet/engine/Sheet.h"

#include <QMap>
#include <QStringList>

#include <functional>

// The toolbar's format commands. Each sets one field of every selected cell's
// format to a value worked out once from a reference format (the active
// cell's), so a command on a mixed selection leaves that field equal in all
// cells while their other fields stay as they were.
enum class FormatCommand {
    bold,
    italic,
    underline,
    strikethrough,
    border,
    alignLeft,
    alignCentre,
    alignRight,
    currency,
    percent,
    fewerDecimals,
    moreDecimals,
    fillColour,
    noFill,
    textColour,
    automaticTextColour,
};

// An edit of one format; built from a command, ready to apply to many cells.
using FormatEdit = std::function<void(CellFormat&)>;

// paletteIndex is used by fillColour and textColour only.
FormatEdit formatEdit(FormatCommand command, const CellFormat& reference, int paletteIndex = 0);

// The edit behind "clear formatting": back to the default.
FormatEdit clearFormatEdit();

// Applies the edit to each listed key in order; an entry that becomes the
// default is removed rather than stored.
QMap<QString, CellFormat> applyFormatEdit(QMap<QString, CellFormat> formats, const QStringList& keys,
                                          const FormatEdit& edit);
