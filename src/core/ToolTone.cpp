/*
 * Turns tools and tones into the text, symbols and colours that stand for them, and raw text back
 * into enum values. Raw names and accents sit in constant tables indexed by the enumerator's
 * number, so giving a name is a lookup and reading one is a search of the same table. Labels and
 * symbols come from switches instead. Nothing here changes at run time, so the order of calls does
 * not matter.
 */
#include "core/Tone.h"
#include "core/Tool.h"

namespace {

// Each entry's place must equal its enumerator's number: `rawValue` indexes with it and `fromRaw`
// casts the index back, so reordering one side alone would swap names.
constexpr std::array<const char*, 8> kToolNames = {
    "browser", "calendar", "todo", "notes", "sheet", "canvas", "clock", "settings",
};
constexpr std::array<const char*, 6> kToneNames = {
    "blush", "citrus", "indigo", "mint", "tangerine", "graphite",
};
// Dark table first, light second, each in tone order.
constexpr std::array<QRgb, 6> kDarkAccents = {0xFFA3BC, 0xF2DC4A, 0x9EA4FF, 0x3FD9AC, 0xFFAB57, 0xD0D2DA};
constexpr std::array<QRgb, 6> kLightAccents = {0xD9577E, 0xE3B800, 0x4B4FC4, 0x0D9A74, 0xD9680D, 0x4A4D57};

template <typename E, std::size_t N>
std::optional<E> fromRaw(const std::array<const char*, N>& names, const QString& raw)
{
    // "notes" matches at index 3 and becomes `Tool::notes`; "Notes" or empty text matches no
    // entry.
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace

QString rawValue(Tool tool)
{
    return QString::fromLatin1(kToolNames[static_cast<std::size_t>(tool)]);
}

std::optional<Tool> toolFromRaw(const QString& raw)
{
    return fromRaw<Tool>(kToolNames, raw);
}

QString rawValue(Tone tone)
{
    return QString::fromLatin1(kToneNames[static_cast<std::size_t>(tone)]);
}

std::optional<Tone> toneFromRaw(const QString& raw)
{
    return fromRaw<Tone>(kToneNames, raw);
}

QColor accent(Tone tone, ColorScheme scheme)
{
    const auto& table = scheme == ColorScheme::dark ? kDarkAccents : kLightAccents;
    // The table values carry no alpha; `fromRgb` ignores that byte and makes the colour opaque.
    return QColor::fromRgb(table[static_cast<std::size_t>(tone)]);
}

QColor onAccent(Tone tone, ColorScheme scheme)
{
    // Citrus keeps the dark ink in the light scheme too, where the other tones get white.
    if (tone == Tone::citrus || scheme == ColorScheme::dark)
        return QColor::fromRgbF(0, 0, 0, 0.85f);
    return Qt::white;
}

QString toolLabel(Tool tool)
{
    switch (tool) {
    case Tool::browser: return QStringLiteral("Browser");
    case Tool::calendar: return QStringLiteral("Calendar");
    case Tool::todo: return QStringLiteral("To Do");
    case Tool::notes: return QStringLiteral("Notes");
    case Tool::sheet: return QStringLiteral("Sheet");
    case Tool::canvas: return QStringLiteral("Canvas");
    case Tool::clock: return QStringLiteral("Work clock");
    case Tool::settings: return QStringLiteral("Settings");
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return {};
}

QString toolSymbol(Tool tool)
{
    switch (tool) {
    case Tool::browser: return QStringLiteral("globe");
    case Tool::calendar: return QStringLiteral("calendar");
    case Tool::todo: return QStringLiteral("checklist");
    case Tool::notes: return QStringLiteral("doc.text");
    case Tool::sheet: return QStringLiteral("tablecells");
    case Tool::canvas: return QStringLiteral("paintpalette");
    case Tool::clock: return QStringLiteral("timer");
    case Tool::settings: return QStringLiteral("gearshape");
    }
    return {};
}
