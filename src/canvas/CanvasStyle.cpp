/*
 * Looks up the colours, labels, widths and fonts that canvas items are drawn with. Each list is
 * built on the first call and handed out by const reference, so callers share one copy. Widths
 * follow the longer side of the document, with the item's key choosing the factor. Both font
 * functions set a family list first and then share one size conversion. A key that matches nothing
 * gets a default instead of an error.
 */
#include "canvas/CanvasStyle.h"

#include <QFontDatabase>

#include <algorithm>

namespace {

// The typefaces come from Debian packages that the setup script installs:
// fonts-quicksand (rounded), fonts-crosextra-caladea (serif),
// fonts-jetbrains-mono (monospaced) and fonts-comic-neue (handwriting);
// fonts-noto-color-emoji for stickers. Each list ends in a family that every
// system here has, and a missing face falls back to the system font.
QStringList familiesFor(const QString& key)
{
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (key == QLatin1String("regular"))
        return {system};
    if (key == QLatin1String("serif"))
        return {QStringLiteral("Caladea"), QStringLiteral("DejaVu Serif"), system};
    // The last resort here is the system's fixed-width font, not the general one, so columns still
    // line up when both named faces are missing.
    if (key == QLatin1String("mono"))
        return {QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
                QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    if (key == QLatin1String("hand"))
        return {QStringLiteral("Comic Neue"), system};
    return {QStringLiteral("Quicksand"), system};
}

void setCanvasSize(QFont& font, double size, int logicalDpi)
{
    // A typographic point is 1/72 inch, so size 16 at 96 dpi becomes 12 points, which is 16 pixels
    // again on that device. A dpi of zero or less counts as 96, which also avoids dividing by
    // zero.
    font.setPointSizeF(size * 72.0 / (logicalDpi > 0 ? logicalDpi : 96));
    // Hinting snaps advances to the size in device pixels, which would make a
    // line break differently on screen, at each zoom and in an export.
    font.setHintingPreference(QFont::PreferNoHinting);
}

} // namespace

const QList<CanvasPaletteEntry>& canvasPalette()
{
    static const QList<CanvasPaletteEntry> palette = [] {
        // A row's position is its palette index, so moving a row changes the colour an index
        // stands for.
        const std::pair<const char*, QRgb> table[kCanvasPaletteSize] = {
            {"Black", 0x1d1d1f}, {"White", 0xffffff}, {"Gray", 0x8e8e93}, {"Red", 0xff3b30},
            {"Orange", 0xff9500}, {"Yellow", 0xffcc00}, {"Green", 0x34c759}, {"Blue", 0x007aff},
            {"Purple", 0xaf52de}, {"Pink", 0xff2d95}, {"Light Gray", 0xd1d1d6}, {"Brown", 0xa2845e},
            {"Teal", 0x30b0c7}, {"Mint", 0x00c7be}, {"Sky", 0x64d2ff}, {"Indigo", 0x5856d6},
            {"Lavender", 0xd0b3f5}, {"Peach", 0xffcba4}, {"Lime", 0xb5e655}, {"Navy", 0x1c2e5c},
        };
        QList<CanvasPaletteEntry> list;
        for (const auto& [name, rgb] : table)
            list.append({QString::fromLatin1(name), QColor::fromRgb(rgb)});
        return list;
    }();
    return palette;
}

QColor paletteColor(qint64 index)
{
    // The clamp runs on 64 bits before the cast to int, so a huge index can't wrap round into the
    // range: -3 gives Black and 25 gives Navy.
    return canvasPalette().at(int(std::clamp<qint64>(index, 0, kCanvasPaletteSize - 1))).color;
}

const QList<CanvasChoice>& canvasFontChoices()
{
    // familiesFor tests these same keys; one added only here would be drawn in the rounded face.
    static const QList<CanvasChoice> choices = {
        {QStringLiteral("rounded"), QStringLiteral("Rounded")}, {QStringLiteral("regular"), QStringLiteral("Regular")},
        {QStringLiteral("serif"), QStringLiteral("Serif")},     {QStringLiteral("mono"), QStringLiteral("Mono")},
        {QStringLiteral("hand"), QStringLiteral("Handwritten")},
    };
    return choices;
}

const QList<CanvasChoice>& canvasThicknessChoices()
{
    static const QList<CanvasChoice> choices = {
        {QStringLiteral("thin"), QStringLiteral("Thin")},
        {QStringLiteral("medium"), QStringLiteral("Medium")},
        {QStringLiteral("thick"), QStringLiteral("Thick")},
    };
    return choices;
}

const QList<CanvasChoice>& canvasOutlineWidthChoices()
{
    static const QList<CanvasChoice> choices = {
        {QStringLiteral("thin"), QStringLiteral("Thin")},
        {QStringLiteral("thick"), QStringLiteral("Thick")},
    };
    return choices;
}

double canvasBaseUnit(const CanvasDoc& doc)
{
    return std::max(doc.width, doc.height) / 130;
}

double thicknessFactor(const CanvasItem& item)
{
    if (item.thickness == QLatin1String("thin"))
        return 0.5;
    if (item.thickness == QLatin1String("thick"))
        return 2;
    // "medium" has no test of its own and gets its factor here.
    return 1;
}

double strokeWidth(const CanvasItem& item, const CanvasDoc& doc)
{
    // With a longer side of 2600 the base unit is 20, so thin is 10, medium 20 and thick 40.
    return thicknessFactor(item) * canvasBaseUnit(doc);
}

double outlineWidth(const CanvasItem& item, const CanvasDoc& doc)
{
    const double longer = std::max(doc.width, doc.height);
    // A longer side of 2340 gives 26 for thick and 9 for any other key.
    return item.outlineWidth == QLatin1String("thick") ? longer / 90 : longer / 260;
}

QFont canvasFont(const CanvasItem& item, double size, int logicalDpi)
{
    QFont font;
    font.setFamilies(familiesFor(item.font.value_or(QString())));
    setCanvasSize(font, size, logicalDpi);
    font.setBold(isBold(item));
    font.setItalic(isItalic(item));
    return font;
}

QFont canvasStickerFont(double size, int logicalDpi)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji"),
                      QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    setCanvasSize(font, size, logicalDpi);
    return font;
}
