/*
 * Paints small toolbar glyphs and the separator between groups of them. One static function draws
 * the plate and then the symbol or text; the plain icon and the clickable button both call it from
 * their paint events with their own state and palette, so they look the same. Changing a symbol or
 * text only stores it and asks for a repaint, since sizes are fixed in the constructors.
 */
#include "panel/ToolButton.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/RoundedBox.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QPainter>
#include <QPainterPath>

ToolIcon::ToolIcon(const QString& symbol, const QString& text, bool on, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_text(text)
    , m_on(on)
{
    setFixedSize(kSize);
}

void ToolIcon::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void ToolIcon::setText(const QString& text)
{
    m_text = text;
    update();
}

void ToolIcon::setOn(bool on)
{
    m_on = on;
    update();
}

void ToolIcon::paint(QPainter& painter, const QRectF& frame, const QString& symbol, const QString& text, bool on,
                     const QPalette& palette)
{
    // The painter belongs to the caller, which may go on drawing with it: pen, font and render
    // hint are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = PanelPalette::accent(palette);
    if (on)
        RoundedBox::fill(painter, frame, RoundedBox::Radii::all(5), PanelPalette::withOpacity(accent, 0.18));
    const QColor color = on ? accent : PanelPalette::withOpacity(PanelPalette::primary(palette), 0.7);
    // A symbol wins over text. With both empty, only the plate of the "on" state is drawn.
    if (!symbol.isEmpty()) {
        Icons::paint(painter, frame, symbol, 10, color);
    } else if (!text.isEmpty()) {
        // Made at the first text drawn, then shared by all later calls.
        static const QFont font = Fonts::rounded(9.5, QFont::Bold);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    painter.restore();
}

void ToolIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_symbol, m_text, m_on, palette());
}

ToolButton::ToolButton(const QString& symbol, const QString& text, const QString& label, bool on, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_text(text)
{
    Kit::setAccessibleTraits(this, {.selectable = true});
    // Must come before setChecked(), which does nothing on a button that is not checkable. Clicks
    // still do not toggle it, because nextCheckState() is empty.
    setCheckable(true);
    setChecked(on);
    setFixedSize(ToolIcon::kSize);
    Kit::takeTabFocus(this);
    setLabel(label);
}

void ToolButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void ToolButton::setFaceText(const QString& text)
{
    m_text = text;
    update();
}

void ToolButton::setLabel(const QString& label)
{
    m_label = label;
    Kit::setLabel(this, label);
}

void ToolButton::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void ToolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Still in force inside ToolIcon::paint(), whose save and restore keep the opacity set here.
    p.setOpacity(m_opacity);
    ToolIcon::paint(p, QRectF(rect()), m_symbol, m_text, isChecked(), palette());
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), 5, palette());
}

ToolDivider::ToolDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(7, 12);
    // Clicks on the separator go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Kit::setAccessibleTraits(this, {.hidden = true});
}

void ToolDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(3, 0, 1, 12), PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.15));
}
