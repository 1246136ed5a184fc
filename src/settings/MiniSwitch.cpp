#include "settings/MiniSwitch.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int kGap = 6;
}

MiniSwitch::MiniSwitch(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(label);
    setAccessibleName(label);
    Kit::takeTabFocus(this);
    // Never wider than it needs; narrower only by cutting the label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize MiniSwitch::sizeHint() const
{
    const QFontMetricsF fm(font());
    const int textWidth = text().isEmpty() ? 0 : int(std::ceil(fm.horizontalAdvance(text()))) + 1 + kGap;
    return {textWidth + kTrackWidth, std::max(kTrackHeight, int(std::ceil(fm.height())))};
}

QSize MiniSwitch::minimumSizeHint() const
{
    const QSize full = sizeHint();
    if (text().isEmpty())
        return full;
    return {std::min(full.width(), kTrackWidth + kGap + fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"))),
            full.height()};
}

QRect MiniSwitch::trackRect() const
{
    return {width() - kTrackWidth, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight};
}

bool MiniSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void MiniSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = PanelPalette::isDark(pal);

    if (!text().isEmpty()) {
        p.setPen(isEnabled() ? PanelPalette::primary(pal) : PanelPalette::tertiary(pal));
        const QRect textRect(0, 0, width() - kTrackWidth - kGap, height());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    const QRectF track = QRectF(trackRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? PanelPalette::accent(pal)
                              : PanelPalette::withOpacity(PanelPalette::primary(pal), dark ? 0.25 : 0.12);
    if (isDown())
        fill = fill.darker(110);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, radius, radius);

    const double knob = track.height() - 2;
    const double x = isChecked() ? track.right() - 1 - knob : track.left() + 1;
    const QRectF knobRect(x, track.top() + 1, knob, knob);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(knobRect.translated(0, 0.5));
    p.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xE8, 0xE8, 0xE8));
    p.drawEllipse(knobRect);

    if (Kit::showsFocusMark(this)) {
        p.setPen(QPen(PanelPalette::withOpacity(PanelPalette::accent(pal), 0.5), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), radius + 1.5, radius + 1.5);
    }
}
