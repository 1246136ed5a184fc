/*
 * Paints a title line over a value line, left-aligned and centred vertically as one block.
 * setValue() stores the text, renews the accessible name and schedules a repaint, while
 * paintEvent() fits both fonts to the current width. The size hints measure the unfitted fonts, so
 * they don't depend on the text.
 */
#include "clock/view/ClockTile.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "panel/TabularText.h"
#include "platform/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr double kInsetX = 7;
constexpr double kSpacing = 1;
constexpr double kSmallestScale = 0.8;

QFont titleFont() { return Fonts::system(9.5); }
QFont valueFont() { return Fonts::rounded(13, QFont::Bold); }

} // namespace

ClockTile::ClockTile(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    Kit::setAccessibleTraits(this, {.role = QAccessible::StaticText});
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(m_title);
}

void ClockTile::setValue(const QString& value)
{
    // The stored value starts empty, so setting an empty one on a new tile returns here and leaves
    // the title alone as the accessible name.
    if (value == m_value)
        return;
    m_value = value;
    setAccessibleName(m_title + QStringLiteral(", ") + m_value);
    update();
}

QSize ClockTile::sizeHint() const
{
    const double height = QFontMetricsF(titleFont()).height() + kSpacing + QFontMetricsF(valueFont()).height();
    // The 8 extra pixels leave about four above and four below the centred block.
    return {78, int(std::ceil(height)) + 8};
}

QSize ClockTile::minimumSizeHint() const
{
    const double height = QFontMetricsF(titleFont()).height() + kSpacing + QFontMetricsF(valueFont()).height();
    return {20, int(std::ceil(height))};
}

void ClockTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tile 78 wide has 78 - 14 = 64 for its text; below 14 the width is held at zero.
    const double available = std::max(0.0, width() - 2 * kInsetX);
    const QFont title = TabularText::fitted(titleFont(), m_title, available, kSmallestScale);
    const QFont value = TabularText::fitted(valueFont(), m_value, available, kSmallestScale);
    const QFontMetricsF titleMetrics(title), valueMetrics(value);
    // Measured from the fitted fonts, so the block stays centred when a line has shrunk.
    const double height = titleMetrics.height() + kSpacing + valueMetrics.height();
    const double top = (this->height() - height) / 2;

    p.setPen(PanelPalette::secondary(palette()));
    p.setFont(title);
    p.drawText(QRectF(kInsetX, top, available, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(m_title, Qt::ElideRight, available));
    p.setPen(PanelPalette::primary(palette()));
    TabularText::drawLine(p, value,
                          QRectF(kInsetX, top + titleMetrics.height() + kSpacing, available, valueMetrics.height()),
                          m_value);
}
