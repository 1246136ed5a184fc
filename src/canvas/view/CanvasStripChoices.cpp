/*
 * Supplies the strip's fixed lists and builds the items its buttons add. Each list is created on
 * first use and handed out by reference, so callers share one copy.
 */
#include "canvas/view/CanvasStripChoices.h"

#include <algorithm>

namespace CanvasStripChoices {

const QList<SizePreset>& sizePresets()
{
    static const QList<SizePreset> presets {
        {QStringLiteral("Square Post, 1080 × 1080"), 1080, 1080},
        {QStringLiteral("Portrait Post, 1080 × 1350"), 1080, 1350},
        {QStringLiteral("Story, 1080 × 1920"), 1080, 1920},
        {QStringLiteral("Landscape, 1920 × 1080"), 1920, 1080},
    };
    return presets;
}

const QStringList& stickers()
{
    static const QStringList list {
        QStringLiteral("\U0001F600"), QStringLiteral("\U0001F60D"),     QStringLiteral("\U0001F389"),
        QStringLiteral("\U0001F44D"), QStringLiteral("\u2764\uFE0F"),   QStringLiteral("\u2B50\uFE0F"),
        QStringLiteral("\U0001F525"), QStringLiteral("\u2705"),         QStringLiteral("\U0001F4A1"),
        QStringLiteral("\U0001F331"), QStringLiteral("\u2615\uFE0F"),   QStringLiteral("\U0001F436"),
    };
    return list;
}

CanvasItem newItem(const CanvasDoc& doc, const QString& kind, const std::optional<QString>& text, qint64 color)
{
    const double m = std::min(doc.width, doc.height);
    CanvasItem item;
    item.id = QUuid::createUuid();
    item.kind = kind;
    item.color = color;
    item.text = text;
    // Height 0 makes the line level; its length alone comes from m.
    if (kind == CanvasKind::line || kind == CanvasKind::arrow) {
        item.w = 0.4 * m;
        item.h = 0;
    } else if (kind == CanvasKind::text) {
        item.w = 0.6 * m;
        item.h = 0.12 * m;
        // Replaces whatever text the caller passed.
        item.text = QStringLiteral("Text");
    } else if (kind == CanvasKind::sticker) {
        item.w = 0.22 * m;
        item.h = 0.22 * m;
    } else {
        item.w = 0.3 * m;
        item.h = 0.3 * m;
    }
    // Centring needs the final size, so it comes last. On a 1080 × 1920 canvas m is 1080: a line
    // is 432 wide, so x is (1080 - 432) / 2 = 324, and with height 0 its y is 960.
    item.x = (doc.width - item.w) * 0.5;
    item.y = (doc.height - item.h) * 0.5;
    return item;
}

} // namespace CanvasStripChoices
