#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>

enum class ColorScheme { light, dark };

// The six colour tones of the panel; each gives an accent for light and dark.
enum class Tone { blush, citrus, indigo, mint, tangerine, graphite };

inline constexpr std::array<Tone, 6> kAllTones = {
    Tone::blush, Tone::citrus, Tone::indigo, Tone::mint, Tone::tangerine, Tone::graphite,
};

QString rawValue(Tone tone);
std::optional<Tone> toneFromRaw(const QString& raw);

QColor accent(Tone tone, ColorScheme scheme);
// Text and symbols drawn on the accent.
QColor onAccent(Tone tone, ColorScheme scheme);
