/*
 * Sets up toolbar drop-down buttons and draws the kind whose face is a ToolIcon. The free function
 * does the common setup on any QToolButton; ToolMenu passes itself to it, then fixes its own size
 * and replaces the painting.
 */
#include "panel/ToolMenuStyle.h"

#include "panel/KitSupport.h"
#include "panel/ToolButton.h"

#include <QMenu>
#include <QPainter>

void toolMenuStyle(QToolButton* button, const QString& label)
{
    // A menu set beforehand is kept with its actions; after this line there is always one to
    // configure.
    if (!button->menu())
        button->setMenu(Kit::menu(button));
    button->menu()->setAttribute(Qt::WA_WindowPropagation);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    Kit::takeTabFocus(button);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Kit::setLabel(button, label);
}

ToolMenu::ToolMenu(const QString& symbol, const QString& text, const QString& label, QWidget* parent)
    : QToolButton(parent)
    , m_symbol(symbol)
    , m_text(text)
    , m_label(label)
{
    toolMenuStyle(this, label);
    setFixedSize(sizeHint());
}

void ToolMenu::setLabel(const QString& label)
{
    m_label = label;
    Kit::setLabel(this, label);
}

void ToolMenu::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void ToolMenu::setFaceText(const QString& text)
{
    m_text = text;
    update();
}

QSize ToolMenu::sizeHint() const
{
    return ToolIcon::kSize;
}

void ToolMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The state is always off: opening the menu never brings up the accent plate.
    ToolIcon::paint(p, QRectF(rect()), m_symbol, m_text, false, palette());
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), 5, palette());
}
