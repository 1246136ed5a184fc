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

// The layers are uniform colours, so laying them one over another gives one
// colour: paint that, once, instead of three passes over the area.
QColor composite(const std::array<QColor, 3>& layers)
{
    double r = 0, g = 0, b = 0, a = 0; // premultiplied
    for (const QColor& c : layers) {
        const double ca = c.alphaF();
        r = c.redF() * ca + r * (1 - ca);
        g = c.greenF() * ca + g * (1 - ca);
        b = c.blueF() * ca + b * (1 - ca);
        a = ca + a * (1 - ca);
    }
    if (a <= 0)
        return Qt::transparent;
    return QColor::fromRgbF(float(r / a), float(g / a), float(b / a), float(a));
}

} // namespace

QColor Frost::color(double strength, const QPalette& palette)
{
    return composite(layers(strength, palette));
}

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
    painter.fillRect(rect, color(strength, palette));
}

void Frost::paint(QPainter& painter, const QPainterPath& shape, double strength, const QPalette& palette)
{
    painter.fillPath(shape, color(strength, palette));
}

void Frost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_strength, palette());
}
