/*
 * Paints one icon, tinted from the palette, in a button of fixed size. Changes to symbol, tint or
 * opacity are stored and followed by a repaint, and paintEvent() works out the colour each time,
 * so a new palette needs no handling here.
 */
#include "panel/SymbolButton.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Icons.h"

#include <QPainter>

#include <algorithm>

SymbolButton::SymbolButton(const QString& symbol, double pointSize, Tint tint, QSize box, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_pointSize(pointSize)
    , m_tint(tint)
    , m_box(box)
{
    Kit::setAccessibleTraits(this, {});
    setFixedSize(box);
    Kit::takeTabFocus(this);
}

void SymbolButton::setSymbol(const QString& symbol, Tint tint)
{
    // Setting the same symbol and tint again costs no repaint.
    if (symbol == m_symbol && tint == m_tint)
        return;
    m_symbol = symbol;
    m_tint = tint;
    update();
}

void SymbolButton::setLabels(const QString& help, const QString& accessible)
{
    setToolTip(help);
    setAccessibleName(accessible);
}

void SymbolButton::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The factors multiply: opacity 0.5 on a held button that dims gives 0.35.
    p.setOpacity(m_opacity * (m_dimsWhenDown && isDown() ? 0.7 : 1));
    QColor color;
    switch (m_tint) {
    case Tint::accent: color = PanelPalette::accent(palette()); break;
    case Tint::secondary: color = PanelPalette::secondary(palette()); break;
    case Tint::faded: color = PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.55); break;
    }
    Icons::paint(p, QRectF(rect()), m_symbol, m_pointSize, color);
    // The mark's radius is a third of the height, at most 6: height 15 gives 5, height 24 gives 6.
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), std::min(6.0, height() / 3.0), palette());
}
