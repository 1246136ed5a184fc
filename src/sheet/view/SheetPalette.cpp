/*
 * Holds one fixed colour table, built on the first call and shared by reference, and maps any
 * integer onto an entry.
 */
#include "sheet/view/SheetPalette.h"

const std::array<PaletteColor, 6>& sheetPalette()
{
    static const std::array<PaletteColor, 6> palette = {{
        {QStringLiteral("Red"), QColor(255, 59, 48), QColor(255, 69, 58)},
        {QStringLiteral("Orange"), QColor(255, 149, 0), QColor(255, 159, 10)},
        {QStringLiteral("Yellow"), QColor(255, 204, 0), QColor(255, 214, 10)},
        {QStringLiteral("Green"), QColor(52, 199, 89), QColor(48, 209, 88)},
        {QStringLiteral("Blue"), QColor(0, 122, 255), QColor(10, 132, 255)},
        {QStringLiteral("Purple"), QColor(175, 82, 222), QColor(191, 90, 242)},
    }};
    return palette;
}

const PaletteColor& paletteColor(int index)
{
    const int n = int(sheetPalette().size());
    // The remainder keeps the sign of the index, so -1 gives -1; adding 6 and reducing again makes
    // it 5, while 7 gives 1.
    return sheetPalette()[((index % n) + n) % n];
}
