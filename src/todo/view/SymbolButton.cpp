/*
 * Draws one symbol centred on stored state: a change of symbol or tint only schedules a repaint,
 * and the colour is worked out from the tint during that paint.
 */
#include "todo/view/SymbolButton.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Icons.h"

#include <QPainter>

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
    setCursor(Qt::ArrowCursor);
}

void SymbolButton::setSymbol(const QString& symbol, Tint tint)
{
    // Setting what already shows costs no repaint, so callers need not compare first.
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

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The opacity goes on before the symbol is painted, so a held button dims without a second
    // colour.
    if (isDown())
        p.setOpacity(0.7);
    const QColor color = m_tint == Tint::accent ? PanelPalette::accent(palette()) : PanelPalette::secondary(palette());
    Icons::paint(p, QRectF(rect()), m_symbol, m_pointSize, color);
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), 5, palette());
}
