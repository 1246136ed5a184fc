/*
 * Paints push buttons as capsules through two shared proxy styles, one plain and one prominent.
 * button() creates a push button and apply() gives it font, focus behaviour and style; from then
 * on Qt asks the style for its size and its painting. Other controls and content types fall
 * through to the base style.
 */
#include "panel/PillButtonStyle.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

constexpr double kPadX = 10;
constexpr double kPadY = 3.5;

} // namespace

PillButtonStyle::PillButtonStyle(bool prominent)
    : m_prominent(prominent)
{
    // QWidget::setStyle() does not take ownership, so the application object is made the owner; it
    // must exist before shared() is first called.
    setParent(qApp);
}

PillButtonStyle* PillButtonStyle::shared(bool prominent)
{
    static PillButtonStyle* plain = new PillButtonStyle(false);
    static PillButtonStyle* strong = new PillButtonStyle(true);
    return prominent ? strong : plain;
}

void PillButtonStyle::apply(QPushButton* button, bool prominent)
{
    button->setFont(Fonts::rounded(10.5, QFont::Bold));
    button->setAutoDefault(false);
    button->setDefault(false);
    // Pressing a pill never takes the keyboard away from a field; Tab
    // reaches it.
    Kit::takeTabFocus(button);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setStyle(shared(prominent));
}

QPushButton* PillButtonStyle::button(const QString& text, bool prominent, QWidget* parent)
{
    auto* b = new QPushButton(Kit::escapeMnemonic(text), parent);
    // The accessible name takes the unescaped text, since the escaping only serves the drawing
    // with TextShowMnemonic.
    b->setAccessibleName(text);
    apply(b, prominent);
    return b;
}

void PillButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    const auto* opt = qstyleoption_cast<const QStyleOptionButton*>(option);
    // Taking over CE_PushButton replaces the base style's bevel, label and focus rectangle
    // together, so all three are painted below.
    if (element != CE_PushButton || !opt) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const QPalette& pal = opt->palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(opt->state & State_Enabled))
        painter->setOpacity(0.4); // a button that can't be used now looks faded, as the platform's do
    else if (opt->state & State_Sunken)
        painter->setOpacity(0.7);
    const QRectF r = QRectF(opt->rect);
    QPainterPath capsule;
    // Half the height as the radius makes each end a half circle: a button 20 high gets radius 10.
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    painter->fillPath(capsule, m_prominent ? PanelPalette::accent(pal)
                                           : PanelPalette::withOpacity(PanelPalette::primary(pal), 0.09));
    painter->setPen(m_prominent ? PanelPalette::onAccent(pal) : PanelPalette::primary(pal));
    if (widget)
        painter->setFont(widget->font());
    painter->drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, opt->text);
    painter->restore();
    // Comes after restore(), so the mark is not dimmed by the 0.4 or 0.7 set above.
    if ((opt->state & State_HasFocus) && (!widget || Kit::showsFocusMark(widget))) {
        // On the prominent pill's accent fill the mark is drawn in onAccent.
        QPalette mark = pal;
        if (m_prominent)
            mark.setColor(QPalette::Highlight, PanelPalette::onAccent(pal));
        Kit::paintFocusMark(*painter, r.adjusted(m_prominent ? 1 : 0, m_prominent ? 1 : 0, m_prominent ? -1 : 0,
                                                 m_prominent ? -1 : 0),
                            r.height() / 2, mark);
    }
}

QSize PillButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                        const QWidget* widget) const
{
    if (type != CT_PushButton)
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    // Contents of 40 by 13 become 60 by 20. Both doubled paddings are whole numbers, so rounding
    // up only matters if the constants change.
    return QSize(int(std::ceil(contents.width() + 2 * kPadX)), int(std::ceil(contents.height() + 2 * kPadY)));
}
