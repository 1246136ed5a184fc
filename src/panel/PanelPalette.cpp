/*
 * Turns an appearance and an accent pair into a full QPalette, and answers colour questions from
 * such a palette later. The appearance is not stored as such: scheme() infers it from the Window
 * colour, and the secondary, tertiary, floating and text background colours depend on that answer.
 * A palette with a different Window colour can therefore switch them all.
 */
#include "panel/PanelPalette.h"

namespace PanelPalette {

namespace {

const QColor kLightWindow(0xEC, 0xEC, 0xEE);
const QColor kDarkWindow(0x2A, 0x2A, 0x2E);

} // namespace

QColor withOpacity(QColor color, double opacity)
{
    // Multiplies rather than replaces: a label at alpha 217 (about 0.85) with opacity 0.5 ends
    // near 0.43. The product should stay between 0 and 1.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPalette forScheme(ColorScheme scheme, const QColor& accent, const QColor& onAccent)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor label = dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
    const QColor window = dark ? kDarkWindow : kLightWindow;
    // Derives a whole palette from the window colour, so roles not set below still have a value.
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, label);
    p.setColor(QPalette::Text, label);
    p.setColor(QPalette::ButtonText, label);
    p.setColor(QPalette::ToolTipText, label);
    p.setColor(QPalette::Base, dark ? QColor(0x1E, 0x1E, 0x1E) : Qt::white);
    p.setColor(QPalette::AlternateBase, dark ? QColor(0x26, 0x26, 0x28) : QColor(0xF5, 0xF5, 0xF5));
    p.setColor(QPalette::ToolTipBase, dark ? QColor(0x3A, 0x3A, 0x3E) : QColor(0xFA, 0xFA, 0xFA));
    p.setColor(QPalette::Button, dark ? QColor(0x3A, 0x3A, 0x3E) : QColor(0xF4, 0xF4, 0xF5));
    p.setColor(QPalette::Light, dark ? QColor(0x55, 0x55, 0x5A) : Qt::white);
    p.setColor(QPalette::Midlight, dark ? QColor(0x44, 0x44, 0x48) : QColor(0xE3, 0xE3, 0xE5));
    p.setColor(QPalette::Mid, dark ? QColor(0x33, 0x33, 0x36) : QColor(0xB8, 0xB8, 0xBC));
    p.setColor(QPalette::Dark, dark ? QColor(0x22, 0x22, 0x24) : QColor(0x9F, 0x9F, 0xA3));
    p.setColor(QPalette::Shadow, dark ? Qt::black : QColor(0x76, 0x76, 0x7A));
    p.setColor(QPalette::BrightText, dark ? Qt::black : Qt::white);
    p.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 64));
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, onAccent);
    // Disabled text is the tertiary colour; the accent stays the accent.
    const QColor faded = dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 64);
    // Must follow the calls above: setColor without a group writes all groups and would overwrite
    // the disabled colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, faded);
    p.setColor(QPalette::Inactive, QPalette::Highlight, accent);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, onAccent);
    return p;
}

QColor standardPink(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(0xFF, 0x37, 0x5F) : QColor(0xFF, 0x2D, 0x55);
}

ColorScheme scheme(const QPalette& palette)
{
    // The two window colours from forScheme have lightness 237 and 44, well to either side of 128.
    // A new window colour has to stay on its side.
    return palette.color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

QColor primary(const QPalette& palette)
{
    // Reads the Active group whatever the widget's state, so a disabled control gets the full
    // label colour here and must fade it itself.
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QColor secondary(const QPalette& palette)
{
    return isDark(palette) ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

QColor tertiary(const QPalette& palette)
{
    return isDark(palette) ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66);
}

QColor floatingMaterial(const QPalette& palette)
{
    return isDark(palette) ? QColor(0x32, 0x32, 0x37) : QColor(0xF7, 0xF7, 0xF9);
}

QColor textBackground(const QPalette& palette)
{
    // Matches the Base role set in forScheme but is chosen from the appearance, so a widget that
    // changes its own Base does not affect it.
    return isDark(palette) ? QColor(0x1E, 0x1E, 0x1E) : Qt::white;
}

} // namespace PanelPalette
