#include "panel/ClearButton.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Icons.h"

#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

ClearButton::ClearButton(QWidget* parent)
    : QAbstractButton(parent)
{
    Kit::setAccessibleTraits(this, {.hidden = true});
    setObjectName(QStringLiteral("clearButton"));
    setFixedSize(16, 16);
    setFocusPolicy(Qt::NoFocus);
    Kit::setLabel(this, QStringLiteral("Clear"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(150);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_opacity = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_shown)
            Q_EMIT cleared();
    });
}

ClearButton::ClearButton(QLineEdit* field, QWidget* parent)
    : ClearButton(parent)
{
    setBoundText(field->text());
    connect(field, &QLineEdit::textChanged, this, &ClearButton::setBoundText);
    connect(this, &ClearButton::cleared, field, [field] {
        field->setText(QString());
        Q_EMIT field->textEdited(QString());
    });
}

void ClearButton::setBoundText(const QString& text)
{
    m_text = text;
    refresh();
}

void ClearButton::setActive(bool active)
{
    m_active = active;
    refresh();
}

void ClearButton::refresh()
{
    const bool shown = m_active && !m_text.isEmpty();
    if (shown == m_shown)
        return;
    m_shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    Kit::setAccessibleHidden(this, !shown);
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    m_fade->start();
}

void ClearButton::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_opacity);
    Icons::paint(p, QRectF(rect()), QStringLiteral("xmark"), 8.5, PanelPalette::secondary(palette()));
}
