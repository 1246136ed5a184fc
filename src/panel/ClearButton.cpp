/*
 * Shows a cross while there is text to clear and either the active flag is set or the button has
 * the keyboard. Text, activity and focus changes all go through refresh(), which sets the enabled
 * state, mouse handling, accessibility and fade together. A click only emits cleared(); the
 * constructor taking a field connects that to emptying it, and the new text comes back through
 * setBoundText().
 */
#include "panel/ClearButton.h"

#include "panel/KitSupport.h"
#include "panel/PanelPalette.h"
#include "platform/Icons.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

ClearButton::ClearButton(QWidget* parent)
    : QAbstractButton(parent)
{
    Kit::setAccessibleTraits(this, {.hidden = true});
    setObjectName(QStringLiteral("clearButton"));
    setFixedSize(16, 16);
    // A Tab stop in the chain, reached only while enabled: while there is
    // something to clear (see refresh()).
    Kit::takeTabFocus(this);
    setEnabled(false);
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
        if (!m_shown)
            return;
        // Read before the signal: emptying the text runs refresh(), which disables this button,
        // and a disabled widget loses the keyboard.
        const bool fromKeyboard = hasFocus();
        Q_EMIT cleared();
        if (fromKeyboard && m_field)
            m_field->setFocus(Qt::OtherFocusReason);
    });
}

ClearButton::ClearButton(QLineEdit* field, QWidget* parent)
    : ClearButton(parent)
{
    setField(field);
    setBoundText(field->text());
    connect(field, &QLineEdit::textChanged, this, &ClearButton::setBoundText);
    connect(this, &ClearButton::cleared, field, [field] {
        field->setText(QString());
        // setText() emits textChanged but not textEdited, so the latter is emitted by hand for
        // listeners that follow only the user's edits.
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

void ClearButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    refresh();
    update();
}

void ClearButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    refresh();
    update();
}

void ClearButton::refresh()
{
    // The field usually stops being active as the keyboard leaves it for
    // this button: having the keyboard keeps the button shown.
    const bool shown = (m_active || hasFocus()) && !m_text.isEmpty();
    setEnabled(shown);
    // A second typed letter leaves the cross shown, so the fade is not restarted.
    if (shown == m_shown)
        return;
    m_shown = shown;
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    Kit::setAccessibleHidden(this, !shown);
    m_fade->stop();
    // Turning round midway starts from the present opacity, say from 0.4 to 0, so the cross does
    // not jump.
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
    if (Kit::showsFocusMark(this))
        Kit::paintFocusMark(p, QRectF(rect()), 8, palette());
}
