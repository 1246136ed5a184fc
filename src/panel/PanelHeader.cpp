#include "panel/PanelHeader.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QHBoxLayout>
#include <QPainter>

PanelHeader::PanelHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panelHeader"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(10, 8, 10, 5);
    m_row->setSpacing(6);
    m_leading = new QHBoxLayout;
    m_leading->setSpacing(6);
    m_leading->setContentsMargins(0, 0, 0, 0);
    m_row->addLayout(m_leading, 0);
    m_row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setFixedHeight(kRowHeight + 8 + 5);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelHeader::addLeading(QWidget* widget)
{
    m_leading->addWidget(widget, 0, Qt::AlignVCenter);
}

void PanelHeader::addTrailing(QWidget* widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize full = QLabel::sizeHint();
    return {std::min(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2), full.height()};
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QColor ElidedLabel::textColor() const
{
    return PanelPalette::primary(palette());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(textColor());
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), shownText());
}

HeaderTitle::HeaderTitle(const QString& text, QWidget* parent)
    : ElidedLabel(text, parent)
{
    setFont(Fonts::rounded(13, QFont::Bold));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

HeaderSubtitle::HeaderSubtitle(const QString& text, QWidget* parent)
    : ElidedLabel(text, parent)
{
    setFont(Fonts::rounded(10.5));
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QColor HeaderSubtitle::textColor() const
{
    return PanelPalette::secondary(palette());
}

HeaderButton::HeaderButton(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    Kit::setAccessibleTraits(this, {});
    setFixedSize(22, 22);
    Kit::takeTabFocus(this);
    setLabel(label);
}

void HeaderButton::setSymbol(const QString& symbol)
{
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void HeaderButton::setLabel(const QString& label)
{
    m_label = label;
    Kit::setLabel(this, label);
}

void HeaderButton::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void HeaderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_opacity);
    Icons::paint(p, QRectF(rect()), m_symbol, 12, PanelPalette::withOpacity(PanelPalette::primary(palette()), 0.55));
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), 6, palette());
}

NewButton::NewButton(const QString& label, QWidget* parent)
    : HeaderButton(QStringLiteral("plus.circle"), label, parent)
{
}
