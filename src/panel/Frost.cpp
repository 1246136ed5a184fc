#include "panel/Frost.h"

#include "panel/PanelPalette.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

// Glass. Without a compositor that blurs what lies behind the window there is
// no backdrop to show, so the glass is a material colour of its own, light
// or dark with the appearance. The panel paints an opaque base under it, so
// the result looks the same with and without translucent windows.

namespace {

std::array<QColor, 3> layers(double strength, const QPalette& palette)
{
    const bool dark = PanelPalette::isDark(palette);
    QColor glass = Frost::glass(palette);
    glass.setAlphaF(strength < 1 ? 0.7f : 1.0f);
    const QColor tint = dark ? QColor::fromRgbF(0, 0, 0, float(0.18 * strength))
                             : QColor::fromRgbF(1, 1, 1, float(0.22 * strength));
    const QColor wash = PanelPalette::withOpacity(PanelPalette::accent(palette), 0.07 * strength);
    return {glass, tint, wash};
}

} // namespace

Frost::Frost(double strength, QWidget* parent)
    : QWidget(parent)
    , m_strength(strength)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QColor Frost::glass(const QPalette& palette)
{
    return PanelPalette::isDark(palette) ? QColor(0x2B, 0x2B, 0x30) : QColor(0xF1, 0xF1, 0xF4);
}

void Frost::paint(QPainter& painter, const QRectF& rect, double strength, const QPalette& palette)
{
    for (const QColor& c : layers(strength, palette))
        painter.fillRect(rect, c);
}

void Frost::paint(QPainter& painter, const QPainterPath& shape, double strength, const QPalette& palette)
{
    for (const QColor& c : layers(strength, palette))
        painter.fillPath(shape, c);
}

void Frost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_strength, palette());
}
