#include "settings/ToneSwatch.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"

#include <QPainter>

ToneSwatch::ToneSwatch(Tone tone, QWidget* parent)
    : QAbstractButton(parent)
    , m_tone(tone)
{
    // The traits come first: assistive technology may look at the swatch as
    // soon as it has a name, and would keep a plain button's description.
    Kit::AccessibleTraits traits;
    traits.selectable = true;
    Kit::setAccessibleTraits(this, traits);
    // Checked means "the current tone"; the settings decide it, not a click.
    setCheckable(true);
    setAutoExclusive(false);
    setFixedSize(kSide, kSide);
    Kit::takeTabFocus(this);
    setCursor(Qt::ArrowCursor);
    Kit::setLabel(this, title(tone));
    setObjectName(QStringLiteral("settings.tone.") + rawValue(tone));
}

QString ToneSwatch::title(Tone tone)
{
    QString raw = rawValue(tone);
    raw[0] = raw[0].toUpper();
    return raw;
}

void ToneSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(accent(m_tone, PanelPalette::scheme(palette())));
    p.drawEllipse(centre, kDiameter / 2, kDiameter / 2);
    if (isChecked()) {
        // A 2 pt ring from 10 to 12 pt out, 1 pt clear of the swatch.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(PanelPalette::primary(palette()), 2));
        p.drawEllipse(centre, 11, 11);
    }
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), kSide / 2.0, palette());
}
