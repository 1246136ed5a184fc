#pragma once

#include "canvas/CanvasDoc.h"

#include <QList>
#include <QString>

#include <optional>

// What the canvas tool's strip offers: the canvas sizes, the twelve stickers,
// and the rule that sizes and centres a new item.
namespace CanvasStripChoices {

struct SizePreset {
    QString name; // "Story, 1080 × 1920"
    double width;
    double height;
};
const QList<SizePreset>& sizePresets();

// The emoji of the sticker picker, in order.
const QStringList& stickers();

// A new item of `kind` centred on `doc`, sized from its shorter side m:
// lines and arrows 0.4m long and level, text 0.6m by 0.12m reading "Text",
// stickers 0.22m square, every other kind 0.3m square. Only the id, kind,
// frame, colour and (for everything but text) the given text are set.
CanvasItem newItem(const CanvasDoc& doc, const QString& kind, const std::optional<QString>& text, qint64 color);

} // namespace CanvasStripChoices
