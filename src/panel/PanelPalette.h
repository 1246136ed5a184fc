#pragma once

#include "core/Tone.h"

#include <QColor>
#include <QPalette>

// The panel's colours. A widget reads them from its own palette at paint
// time, so a change of tone or appearance reaches every component at once:
// `accent` is QPalette::Highlight and `onAccent` QPalette::HighlightedText,
// set by the root view on its content only.
namespace PanelPalette {

// The full palette of the light or dark appearance with the given accent.
QPalette forScheme(ColorScheme scheme, const QColor& accent, const QColor& onAccent);
// The accent wherever no tone sets one.
QColor standardPink(ColorScheme scheme);

ColorScheme scheme(const QPalette& palette);
inline bool isDark(const QPalette& palette) { return scheme(palette) == ColorScheme::dark; }

// The text colours of the appearance: labels, secondary and tertiary text.
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// The background behind editable text: white in the light appearance, dark grey in the dark one.
QColor textBackground(const QPalette& palette);

inline QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }
inline QColor onAccent(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::HighlightedText);
}

// The material of anything that floats over content (popup cards, a strip's
// arrows). With a blur behind it a card may let a little through; here
// nothing blurs what lies behind, so it is opaque and the card's text reads
// over whatever it covers.
QColor floatingMaterial(const QPalette& palette);

// `color` with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

} // namespace PanelPalette
